// Emblems: the 59 crests a player wins by reaching score ranks in a game mode, the rank
// arithmetic over the bit set of ranks won, and the ranking of the words formed at the end
// of chains.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/bits.hpp"
#include "modes/game_mode.hpp"

namespace korvel {

struct KorvelEmbleme {
    std::string name;
    std::string texture;  // image name of the crest picture
    TextRef title, desc1, desc2;
    friend bool operator==(const KorvelEmbleme&, const KorvelEmbleme&) = default;
};

// Every emblem name, in catalogue order.
std::span<const std::string_view> korvel_emblem_names();

// The emblem of a name; nothing for an unknown name.
std::optional<KorvelEmbleme> korvel_embleme_index(std::string_view name);

// A word is a list of letter codes; a word list is a list of words.
using Word = std::vector<int>;
using Words = std::vector<Word>;

namespace KorvelEmblem {

// The rank reached: how many leading thresholds the score reaches with their rank bit set.
int get_ranking(std::int64_t score, BitSet bits, std::span<const std::int64_t> thresholds);
// The score that opens the next rank (threshold k goes with bit k + 1); nothing once
// every rank is won.
std::optional<std::int64_t> score_next_level(BitSet bits, std::span<const std::int64_t> thresholds);
BitSet update_bf_emblem_won(BitSet bits, std::optional<int> rank);
inline BitSet best_bf_emblem_won(BitSet a, BitSet b) { return a | b; }
// The emblem of the highest rank won; nothing for no rank or a rank beyond the names.
std::optional<KorvelEmbleme> get_best(BitSet bits, std::span<const std::string> emblem_names);
// The emblem of a rank, the last one for ranks beyond the list; nothing without a list.
std::optional<KorvelEmbleme> get_emblem_won(int rank, const std::optional<std::vector<std::string>>& emblem_names);

// At most three words, best first: longer words, then the larger letter sum, then the
// later word.
Words get_best_words(const Words& words);
// The sum over the best words of (length - 6) / 3.
double get_float_ranking(const Words& words);
// a when it ranks strictly higher than b, else b.
const Words& best_words_list(const Words& a, const Words& b);

}  // namespace KorvelEmblem

}  // namespace korvel
