/*
 * Holds the catalogue of crest names and the arithmetic that turns a score and a bit set of ranks
 * won into a rank, and a rank into an emblem. Nothing is stored here: callers pass in the bits and
 * thresholds and keep the bit set that comes back. The emblem lookups both end in
 * korvel_embleme_index, so a name outside the catalogue gives nothing. The word functions build on
 * one another, from picking the best three to summing them to comparing two lists.
 */
#include "game/session/emblems.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <tuple>

namespace korvel {

namespace {

// A name here also forms the texture name and the text tags, so respelling one changes which
// resources are asked for. The size is written out: an added name needs a larger count to compile.
constexpr std::array<std::string_view, 59> emblem_names{
    "Andromeda", "Aquarius",  "Aquila",    "ArgoNavis", "Aries",        "Artemis",      "Cancer",   "CanisMajor",
    "Capricornus", "Cerberus", "Cetus",    "Chamaeleon", "Chimaera",    "Colossus",     "Cygnus",   "Delphinus",
    "Draco",     "Draco2",    "Equuleus",  "Gemini",    "GoldenFleece", "Griffin",      "Grus",     "Hercules",
    "Hydra",     "Hydrus",    "Kraken",    "Lacerta",   "Leo",          "Libra",        "Luna",     "Lupus",
    "Lynx",      "Mars",      "Medusa",    "Mercury",   "Mermaid",      "Minotaur",     "Monocerus", "Neptune",
    "Octopus",   "Pan",       "Panthera",  "Pegasus",   "Perseus",      "Phoenix",      "Pisces",   "Pluto",
    "Sagittarius", "Scorpius", "Sol",      "Spartan",   "Sphynx",       "Taurus",       "Turtle",   "UrsaMajor",
    "Venus",     "Virgo",     "Zeus"};

// Two emblems are told under another name than their crest's.
std::string_view text_name(std::string_view name) {
    // Only the text tags use the other name: Hercules keeps the texture hudCrestHercules but reads
    // its title from EmblemHeracles-0.
    if (name == "Monocerus") return "Unicorn";
    if (name == "Hercules") return "Heracles";
    return name;
}

}  // namespace

std::span<const std::string_view> korvel_emblem_names() { return emblem_names; }

std::optional<KorvelEmbleme> korvel_embleme_index(std::string_view name) {
    if (std::find(emblem_names.begin(), emblem_names.end(), name) == emblem_names.end()) return std::nullopt;
    std::string tag = "Emblem" + std::string(text_name(name));
    return KorvelEmbleme{std::string(name), "hudCrest" + std::string(name), TextRef::tag(tag + "-0"),
                         TextRef::tag(tag + "-1"), TextRef::tag(tag + "-2")};
}

namespace KorvelEmblem {

// Counting stops at the first threshold missed or bit not set. With thresholds 1000, 5000, 20000
// and score 6000, bits 0b11 give rank 2, but bits 0b01 give only 1.
int get_ranking(std::int64_t score, BitSet bits, std::span<const std::int64_t> thresholds) {
    int r = 0;
    while (std::size_t(r) < thresholds.size() && r < 64 && score >= thresholds[std::size_t(r)] && is_bit_set(bits, r)) ++r;
    return r;
}

// With thresholds 1000, 5000, 20000 and bits 0b011, bit 1 is set and bit 2 is not, so the answer
// is thresholds[1], 5000.
std::optional<std::int64_t> score_next_level(BitSet bits, std::span<const std::int64_t> thresholds) {
    for (std::size_t k = 0; k < thresholds.size() && k + 1 < 64; ++k)
        if (!is_bit_set(bits, int(k + 1))) return thresholds[k];
    return std::nullopt;
}

BitSet update_bf_emblem_won(BitSet bits, std::optional<int> rank) {
    // No rank, or one outside the 64 bits, leaves the set unchanged instead of shifting out of
    // range.
    if (!rank || *rank < 0 || *rank >= 64) return bits;
    return bit_set(bits, *rank);
}

std::optional<KorvelEmbleme> get_best(BitSet bits, std::span<const std::string> emblem_names) {
    if (bits == 0) return std::nullopt;
    // For bits 0b101 there are 61 leading zeros, so the highest rank is 2. Zero was turned away
    // above because it would give -1, a huge index once unsigned.
    std::size_t highest = std::size_t(63 - std::countl_zero(bits));
    if (highest >= emblem_names.size()) return std::nullopt;
    return korvel_embleme_index(emblem_names[highest]);
}

std::optional<KorvelEmbleme> get_emblem_won(int rank, const std::optional<std::vector<std::string>>& emblem_names) {
    if (!emblem_names || emblem_names->empty()) return std::nullopt;
    // A negative rank takes the first name. The empty list is excluded first because size() - 1
    // would wrap around.
    std::size_t i = std::min<std::size_t>(std::size_t(std::max(rank, 0)), emblem_names->size() - 1);
    return korvel_embleme_index((*emblem_names)[i]);
}

Words get_best_words(const Words& words) {
    // Compared as (length, letter sum, position) rather than packed into one integer, so
    // long words, large letter sums and long lists cannot spill into each other's field.
    using Key = std::tuple<std::size_t, std::int64_t, std::size_t>;
    std::vector<Key> keys;
    keys.reserve(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::int64_t sum = 0;
        for (int c : words[i]) sum += c;
        keys.emplace_back(words[i].size(), sum, i);
    }
    // The position makes each key distinct, so the order is fully determined although std::sort is
    // not stable.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a > b; });
    Words out;
    for (std::size_t k = 0; k < keys.size() && k < 3; ++k) out.push_back(words[std::get<2>(keys[k])]);
    return out;
}

// Words of 9, 6, 5 and 3 letters keep the first three and give 1 + 0 - 1/3. An empty list gives 0.
double get_float_ranking(const Words& words) {
    double sum = 0.0;
    for (const Word& w : get_best_words(words)) sum += (double(w.size()) - 6.0) / 3.0;
    return sum;
}

// Returns one of its own arguments by reference, so both must outlive the result;
// KorvelStats::best compares addresses to learn which one won.
const Words& best_words_list(const Words& a, const Words& b) {
    return get_float_ranking(a) > get_float_ranking(b) ? a : b;
}

}  // namespace KorvelEmblem

}  // namespace korvel
