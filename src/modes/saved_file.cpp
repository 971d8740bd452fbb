/*
 * Turns the in-memory saved content into scrambled bytes on disk and back, and holds the one
 * KorvelLocalData of the process. A save builds a Datum tree from SavedData, serializes it and
 * scrambles the bytes; a load goes the other way, leaving out single bad values but refusing a
 * file whose structure is wrong. A load tries the main file, then the backup, then the defaults,
 * and a save first copies a readable main file to the backup. The data, the notice, the field
 * checks and the folder hold are function-local statics shared by the public functions, so field
 * checks have to be set before the first access to the data to apply to that load.
 */
#include "modes/saved_file.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <unordered_set>

#include "foundation/error.hpp"
#include "encoding/serialize.hpp"
#include "modes/saved_file_io.hpp"
#include "platform/window/desktop.hpp"

namespace korvel {

namespace {

// The scramble key. Fixed for ever: a file written with other bytes does not decode.
constexpr std::array<std::uint8_t, 1024> scramble_key{
    0x51, 0x3a, 0xf0, 0x80, 0xd3, 0x69, 0x7b, 0x26, 0x70, 0x34, 0xfd, 0x0b, 0xcf, 0xa8, 0xe4, 0xbb,
    0x0a, 0x4f, 0xc8, 0x57, 0xd2, 0x60, 0x24, 0x12, 0x1d, 0x31, 0xc9, 0x7f, 0x4b, 0x70, 0x05, 0x5a,
    0x61, 0x4f, 0xe6, 0x2a, 0xf3, 0x3a, 0x5f, 0xb8, 0x90, 0xe0, 0xe2, 0x65, 0xb9, 0x21, 0xef, 0x42,
    0x52, 0xcc, 0x59, 0x18, 0x05, 0x71, 0xe5, 0xc9, 0xdf, 0xa4, 0x5e, 0x40, 0x46, 0xc2, 0xb5, 0x0c,
    0xa6, 0xf2, 0x17, 0x7b, 0xb5, 0xfd, 0x85, 0xc3, 0x33, 0xdd, 0x57, 0x0d, 0xce, 0x26, 0x90, 0x67,
    0xb2, 0xff, 0xe2, 0xab, 0x95, 0xd0, 0xa4, 0xb2, 0xf7, 0x74, 0xb5, 0x14, 0x67, 0x8b, 0x07, 0x81,
    0x49, 0xe4, 0x28, 0x3f, 0x6c, 0xf2, 0x1b, 0x74, 0x8b, 0xfc, 0x0b, 0xa8, 0xe6, 0xc2, 0x53, 0x9f,
    0x90, 0xf4, 0xda, 0xe8, 0x41, 0x76, 0x52, 0x7c, 0xd6, 0xec, 0x19, 0x97, 0xae, 0x79, 0x9f, 0xed,
    0x01, 0x96, 0xcf, 0x28, 0x90, 0x91, 0x65, 0xcc, 0x61, 0x32, 0xca, 0x62, 0x77, 0xef, 0x83, 0x28,
    0x80, 0x4f, 0x27, 0xd0, 0xf7, 0x0b, 0x74, 0x9d, 0xb8, 0x49, 0x9b, 0xc2, 0x1d, 0x4e, 0x03, 0x86,
    0x7d, 0x77, 0x9d, 0x1b, 0xeb, 0xdb, 0xab, 0xcb, 0x37, 0xcc, 0xa3, 0xd3, 0xe8, 0x19, 0x51, 0x49,
    0x36, 0x36, 0x83, 0x25, 0x56, 0xa6, 0xba, 0xe6, 0x2f, 0x92, 0xb2, 0x83, 0xd5, 0x3d, 0xf8, 0x62,
    0x97, 0x3b, 0xdd, 0x42, 0x3c, 0x6b, 0x7d, 0xe2, 0x03, 0x13, 0x24, 0x74, 0x22, 0xcb, 0xb8, 0x33,
    0x7b, 0x42, 0x82, 0x85, 0xca, 0x18, 0x47, 0x64, 0xef, 0xe1, 0xc9, 0x16, 0xa9, 0x63, 0x99, 0x3f,
    0x7f, 0x31, 0x9e, 0x2a, 0x98, 0xfe, 0x21, 0x95, 0xed, 0x18, 0x14, 0xe5, 0x27, 0x7a, 0x6a, 0x7e,
    0x63, 0x88, 0x23, 0xd8, 0x3b, 0x24, 0xea, 0x63, 0xbf, 0x17, 0xd3, 0x31, 0x44, 0xc2, 0x28, 0x8b,
    0x07, 0xcb, 0x17, 0xb9, 0xf5, 0x32, 0x61, 0x1e, 0x79, 0x3d, 0x1d, 0x03, 0x82, 0x71, 0xcf, 0x58,
    0x93, 0x08, 0xce, 0xca, 0x27, 0xdd, 0x26, 0xf6, 0x42, 0x76, 0xd2, 0xd3, 0x7e, 0xbb, 0xe0, 0xbd,
    0xdf, 0xaa, 0x8c, 0xbe, 0x37, 0xc3, 0x86, 0x0b, 0xb3, 0xe1, 0x4a, 0x3c, 0xdc, 0xa2, 0x52, 0x1d,
    0x29, 0xac, 0x1a, 0x60, 0xb7, 0x24, 0x8c, 0x60, 0x18, 0x1d, 0x50, 0xa0, 0xe3, 0x34, 0x7e, 0xca,
    0x4b, 0x84, 0x5d, 0x90, 0x1e, 0x53, 0x30, 0x75, 0x49, 0x4e, 0x05, 0x4f, 0xde, 0xa8, 0x05, 0xa1,
    0x41, 0xea, 0x8b, 0xee, 0xad, 0x3c, 0x1b, 0x7e, 0xf6, 0x7d, 0x01, 0xd3, 0x30, 0x35, 0xea, 0x9f,
    0x5b, 0x0b, 0x90, 0x2f, 0xe1, 0x5c, 0x74, 0xd7, 0x4b, 0x9c, 0x65, 0xdd, 0x41, 0x9f, 0x70, 0xd5,
    0x81, 0x44, 0xd7, 0x25, 0x58, 0x5a, 0xd5, 0x3c, 0x60, 0xbb, 0x65, 0x0e, 0x1f, 0x61, 0xe1, 0xa1,
    0x6e, 0x44, 0x70, 0x9f, 0x4a, 0xf9, 0xc5, 0x80, 0xe8, 0x13, 0x52, 0xfe, 0xbb, 0x44, 0x2f, 0x9e,
    0xf1, 0x3d, 0x45, 0x99, 0xa7, 0x0f, 0x1f, 0x1f, 0xe9, 0x45, 0x5d, 0x7c, 0x75, 0x66, 0x5b, 0x6a,
    0x65, 0x4c, 0x14, 0x83, 0xd8, 0x58, 0x41, 0x2b, 0xbe, 0x0c, 0xbb, 0x96, 0x98, 0xfa, 0xb4, 0xe2,
    0xe6, 0x72, 0xa3, 0xa5, 0x3b, 0x5a, 0x5d, 0x19, 0x56, 0x6a, 0xfd, 0x7a, 0x80, 0x2c, 0x55, 0x9c,
    0x14, 0x90, 0xec, 0xb6, 0x15, 0x7d, 0x48, 0x0d, 0x40, 0x59, 0xbb, 0xbe, 0x19, 0xb8, 0xf6, 0x17,
    0xf2, 0x32, 0x7a, 0x1a, 0xe3, 0x1c, 0x80, 0xd4, 0xea, 0xae, 0xb9, 0xad, 0x67, 0x7c, 0x37, 0x93,
    0x2f, 0x60, 0xa3, 0x5b, 0x96, 0x35, 0xcb, 0x43, 0x11, 0x7a, 0x32, 0x03, 0xee, 0x63, 0x7f, 0xa3,
    0xbc, 0xc9, 0x5d, 0xdf, 0x05, 0x23, 0xad, 0xad, 0x09, 0xb9, 0xc8, 0x5f, 0xb8, 0xa0, 0xd7, 0x16,
    0x36, 0x5a, 0x45, 0x16, 0x05, 0xb9, 0xf0, 0x69, 0xe2, 0x6c, 0x59, 0xc5, 0x00, 0x11, 0x23, 0xc4,
    0x50, 0xbb, 0xbb, 0xd8, 0x72, 0xcf, 0x96, 0x7d, 0xe7, 0x37, 0x7f, 0x01, 0xc4, 0xb8, 0x6f, 0xd4,
    0x7b, 0xea, 0x7c, 0xa3, 0x93, 0x5a, 0x96, 0x44, 0xf7, 0xb1, 0xf0, 0x47, 0x5f, 0x38, 0x99, 0x27,
    0xb4, 0x20, 0x65, 0xb5, 0xec, 0x12, 0x2b, 0x8e, 0x4f, 0x62, 0xca, 0xd6, 0xda, 0xd4, 0xa5, 0x1d,
    0x99, 0x40, 0x51, 0xe9, 0xa0, 0x58, 0x41, 0xc7, 0x3c, 0xd0, 0xc1, 0x70, 0x02, 0xc9, 0xa4, 0xbe,
    0x8b, 0x2f, 0x5e, 0x72, 0xde, 0x7f, 0x4d, 0xa3, 0x40, 0x3d, 0xd3, 0x02, 0x9b, 0x52, 0xf6, 0xaf,
    0x9b, 0xdd, 0x13, 0xcb, 0x16, 0xe9, 0xbb, 0x05, 0xac, 0xf5, 0x19, 0xed, 0xb2, 0xab, 0xa3, 0x6e,
    0xb3, 0xa9, 0x96, 0x65, 0xc2, 0x88, 0x82, 0x91, 0x8d, 0x33, 0x0e, 0x00, 0x16, 0xec, 0x05, 0xe8,
    0xfe, 0x78, 0x7d, 0xca, 0x09, 0x2f, 0x3e, 0x90, 0xf0, 0x5a, 0x96, 0x7a, 0x92, 0x83, 0xad, 0x4b,
    0xae, 0x3b, 0x7f, 0x46, 0x96, 0xf2, 0x1c, 0x2e, 0x29, 0x88, 0xe0, 0x6e, 0x8a, 0x92, 0x7d, 0xc7,
    0x05, 0x7c, 0xa5, 0xa2, 0xa1, 0x87, 0xa4, 0x85, 0xb9, 0x1c, 0x4b, 0xa7, 0xf4, 0xc9, 0xf1, 0xb8,
    0x72, 0xbb, 0x62, 0xcc, 0x17, 0xad, 0x26, 0xe4, 0x1e, 0x68, 0x17, 0x03, 0x13, 0x60, 0x53, 0xad,
    0x00, 0x60, 0x48, 0xda, 0x0c, 0x57, 0x88, 0xbe, 0x83, 0x25, 0x67, 0x29, 0xe7, 0x28, 0x56, 0xd6,
    0x00, 0xbb, 0xc5, 0x42, 0xd3, 0xa5, 0xbd, 0x00, 0x17, 0x59, 0xa8, 0x92, 0x0d, 0x3c, 0x9a, 0x78,
    0x2c, 0x8f, 0x92, 0x8a, 0x02, 0xf1, 0x35, 0x9c, 0xba, 0xad, 0x88, 0xd4, 0x20, 0xd8, 0x99, 0xce,
    0xe5, 0x2e, 0xad, 0x14, 0x38, 0xdc, 0x3e, 0x0f, 0xeb, 0x6a, 0x0d, 0x16, 0xd9, 0xa8, 0x0f, 0x88,
    0xf9, 0xf8, 0x2f, 0x4a, 0x06, 0xe0, 0x8d, 0xf2, 0x37, 0x1c, 0xa2, 0x55, 0xf3, 0x6d, 0x4b, 0x60,
    0x13, 0x6d, 0x84, 0xfc, 0x06, 0x79, 0x5e, 0xf1, 0xaa, 0x31, 0xda, 0x4d, 0x64, 0x2d, 0xe2, 0x66,
    0x19, 0xd2, 0x6e, 0xa6, 0x7c, 0x26, 0x09, 0xa0, 0x60, 0x92, 0x7b, 0xf8, 0x04, 0xb5, 0xe1, 0x62,
    0x83, 0x3e, 0xe8, 0xca, 0xe3, 0xcb, 0xdf, 0x34, 0x8a, 0xad, 0xc3, 0x66, 0xf1, 0x86, 0x67, 0xb1,
    0x4c, 0x9b, 0x9c, 0x75, 0x55, 0xd2, 0x75, 0xa2, 0xba, 0xe6, 0xea, 0xbc, 0x5d, 0x89, 0x37, 0x69,
    0xbe, 0x7d, 0x66, 0x6a, 0xb9, 0x4e, 0xb9, 0xe7, 0x5e, 0x15, 0x7a, 0xc8, 0xcc, 0x2a, 0x3a, 0x4b,
    0xc4, 0x89, 0xb1, 0xf7, 0xe2, 0xbc, 0x8d, 0x59, 0xac, 0x0d, 0x5b, 0xf0, 0xcb, 0x10, 0x45, 0xff,
    0x6d, 0x81, 0xba, 0x23, 0x1b, 0x3b, 0xe9, 0xdd, 0x41, 0xf3, 0x5b, 0xa8, 0xc4, 0x0e, 0x22, 0xdb,
    0x43, 0x2f, 0xd3, 0x97, 0xbb, 0x40, 0x64, 0xea, 0xd9, 0xb7, 0xc3, 0xfa, 0xbb, 0x84, 0x1b, 0x75,
    0x07, 0x1e, 0xc2, 0x22, 0xd1, 0x2b, 0x4d, 0x1f, 0x2e, 0x51, 0x45, 0xf6, 0x44, 0xdc, 0xa6, 0x06,
    0x22, 0xde, 0xbb, 0x6b, 0xee, 0x6c, 0x05, 0x66, 0x61, 0xdb, 0xa9, 0x5d, 0x90, 0xde, 0x6d, 0x36,
    0x23, 0x87, 0x35, 0x06, 0x46, 0xbf, 0x38, 0x3f, 0x83, 0xc7, 0x59, 0x96, 0x3e, 0x49, 0xdd, 0x7b,
    0x6c, 0x74, 0x00, 0x39, 0x17, 0xe4, 0x88, 0xc6, 0x0a, 0xa7, 0x78, 0x7c, 0xd3, 0x69, 0xde, 0xf6,
    0x25, 0x0d, 0x95, 0x89, 0x57, 0x8f, 0x7a, 0x1b, 0xbc, 0xf1, 0x5a, 0xbd, 0xba, 0x12, 0x1b, 0x86,
    0x7a, 0xe6, 0xe9, 0x76, 0x21, 0xa5, 0x94, 0xab, 0x4e, 0xde, 0x2b, 0x13, 0x11, 0xc3, 0xfc, 0x2f,
    0x9a, 0x1c, 0x52, 0x00, 0x21, 0xb0, 0x91, 0xb4, 0x64, 0x11, 0x5a, 0xd9, 0xf7, 0x3a, 0x1d, 0xf6,
};

// While this is null, step only counts.
saved_file_testing::StepHook step_hook = nullptr;

// The count is shared by the whole save, including the callbacks handed to the atomic writes, so a
// hook sees 1, 2, 3 and so on. The same number can mean another point in another save, because the
// backup is written only when there is a readable previous file.
void step(int& n) {
    ++n;
    if (step_hook) step_hook(n);
}

// A saved file is a few kilobytes; anything this large is not ours and is not read in whole.
constexpr std::uintmax_t max_saved_file_size = 16u << 20;

// checked_option accepts exactly these three sets of names. An entry renamed or removed here makes
// a file that holds the old name lose that option at its next load.
const char* const option_languages[] = {"english", "french", "spanish", "german", "italian", "russian", "japanese"};
const char* const option_video_modes[] = {"fullscreen-default", "fullscreen-hires", "fullscreen-lowres", "window"};
const char* const option_auto_resolutions[] = {"quiet", "ask", "ignore"};

// ---- values <-> the encoding

Datum to_datum(const Value& v) {
    // std::visit needs a call that fits each alternative of the value, and to_value has to read
    // back whatever kind is produced here.
    struct Visitor {
        Datum operator()(std::monostate) const { return Datum::nothing(); }
        Datum operator()(bool b) const { return Datum(b); }
        Datum operator()(std::int64_t i) const {
            // The encoding holds integers of 32 bits. A larger one (a best score, a sum of
            // world scores) is stored as the encoding's real, exact up to 2^53, so that no
            // score can make the saved data unsavable; its readers take either kind.
            if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
                return Datum(double(i));
            // An integer within 32 bits comes back as an integer. 3000000000 is stored as the real
            // 3000000000.0 and comes back as a double, so the kind can change over a save and a
            // load.
            return Datum(i);
        }
        Datum operator()(double d) const { return Datum(d); }
        Datum operator()(const std::string& s) const { return Datum(s); }
        Datum operator()(const Symbol& s) const {
            // A trailing colon marks a keyword and is not stored: the symbol "score:" becomes the
            // keyword score, and to_value puts the colon back. The size test keeps a lone ":" a
            // plain name, since it would otherwise give an empty keyword.
            if (s.name.size() > 1 && s.name.back() == ':') return Datum::keyword(s.name.substr(0, s.name.size() - 1));
            return Datum::name(s.name);
        }
        // Only the length of the array tells a Vec2 from a Vec3 when it is read back.
        Datum operator()(const Vec2& p) const { return Datum::numbers(std::vector<float>{p.x, p.y}); }
        Datum operator()(const Vec3& p) const { return Datum::numbers(std::vector<float>{p.x, p.y, p.z}); }
        Datum operator()(const ValueList& l) const {
            DatumVector items;
            items.reserve(l.size());
            for (const auto& x : l) items.push_back(to_datum(x));
            return make_list(std::move(items));
        }
    };
    return std::visit(Visitor{}, v.data);
}

// Thrown for a fault that makes the whole content unusable and caught in decode_saved_data. A
// fault in one value is reported with an empty optional instead, so that the caller can drop that
// value alone.
struct Unreadable {
    std::string why;
};

[[noreturn]] void unreadable(std::string why) { throw Unreadable{std::move(why)}; }

// The encoding shares structure, so a few bytes can denote a value of any size once it is
// unfolded into plain values. What a file may unfold to is bounded by its size: far more
// than any file the game writes (which shares nothing), far less than memory.
struct ReadBudget {
    // One node is spent for each datum visited, and a shared datum is paid for again at each
    // visit.
    std::size_t nodes;
    // Spent on the characters of texts and on the elements of numeric arrays, the latter counted
    // one by one whatever their width.
    std::size_t bytes;
    // An input of 1000 bytes may unfold to 16 * 1000 + 4096 = 20096 nodes and 16 * 1000 + 65536 =
    // 81536 bytes. The fixed parts give very small files room as well.
    explicit ReadBudget(std::size_t input) : nodes(16 * input + 4096), bytes(16 * input + 65536) {}
    void spend(std::size_t n, std::size_t b) {
        // Tested before subtracting, because the counters are unsigned and would wrap round to a
        // huge budget. Running out refuses the whole content, not just the value at hand.
        if (n > nodes || b > bytes) unreadable("it unfolds to more values than its size can hold");
        nodes -= n;
        bytes -= b;
    }
};

// A short printed form of d for messages: shared structure is not unfolded.
std::string brief(const Datum& d) {
    constexpr std::size_t limit = 60;
    std::string out;
    // Each visited datum costs one, so the walk ends after 24 of them however much the structure
    // repeats itself.
    std::size_t budget = 24;
    auto put = [&](const std::string& s) { out += s.size() > limit ? s.substr(0, limit) + "..." : s; };
    // A std::function, since the lambda has to call itself for nested elements.
    std::function<void(const Datum&)> walk = [&](const Datum& x) {
        if (out.size() > limit || budget == 0) return;
        --budget;
        if (x.is_pair()) {
            out += '(';
            const Datum* at = &x;
            bool first = true;
            // The tail of a list is followed in a loop and only its elements recurse, so a long
            // flat list does not deepen the stack.
            while (at->is_pair() && out.size() <= limit && budget > 0) {
                if (!first) out += ' ';
                first = false;
                walk(at->car());
                at = &at->cdr();
            }
            // Marks a list that was cut short and also one with a dotted tail: (a . b) prints as
            // (a ...).
            if (!at->is_empty_list()) out += " ...";
            out += ')';
        } else if (x.is_vector()) {
            out += "#(...)";
        } else if (x.is_numeric_array()) {
            out += "#(" + std::to_string(x.numeric_array().size()) + " numbers)";
        } else {
            put(to_string(x));
        }
    };
    walk(d);
    // The slack of 8 keeps an already shortened text whole: a string of 80 characters leaves put
    // as 60 plus "...", 63 in all, and is not cut a second time.
    if (out.size() > limit + 8) out = out.substr(0, limit) + "...";
    return out;
}

// The value of d, or nothing for a kind saved data never holds.
std::optional<Value> to_value(const Datum& d, ReadBudget& budget) {
    // Paid before anything is converted, so a list pays for itself before its elements are
    // reached. The one budget goes through the whole decode, which bounds the sum over all players
    // and options.
    budget.spend(1, d.is_name() || d.is_keyword() || d.is_string() ? d.text().size() : 0);
    switch (d.kind()) {
        case Datum::Kind::nothing: return Value();
        case Datum::Kind::empty_list: return Value(ValueList{});
        case Datum::Kind::boolean: return Value(d.as_boolean());
        case Datum::Kind::integer: return Value(d.as_integer());
        case Datum::Kind::real: {
            // A saved time or score is never infinite or NaN; such a value is damage.
            double r = d.as_number();
            if (!std::isfinite(r)) return std::nullopt;
            return Value(r);
        }
        case Datum::Kind::name: return Value(Symbol{d.text()});
        // Undoes the split made in to_datum, so a keyword read from the file equals the symbol
        // that was saved.
        case Datum::Kind::keyword: return Value(Symbol{d.text() + ":"});
        case Datum::Kind::string: return Value(d.text());
        case Datum::Kind::pair: {
            // A pair that does not end in the empty list has no counterpart among the plain values
            // and is refused.
            if (!is_list(d)) return std::nullopt;
            ValueList out;
            for (const Datum& x : list_to_vector(d)) {
                auto v = to_value(x, budget);
                // One bad element refuses the list around it, and so on outwards, until the caller
                // drops the entire field or option.
                if (!v) return std::nullopt;
                out.push_back(std::move(*v));
            }
            return Value(std::move(out));
        }
        case Datum::Kind::numeric_array: {
            budget.spend(0, d.numeric_array().size());
            // Null when the elements are not floats. Such an array falls through to the refusal
            // below, as does a float array of any length other than 2 or 3.
            const auto* f = d.numeric_array().get<float>();
            // A saved position has finite coordinates; anything else is damage.
            if (f && !std::all_of(f->begin(), f->end(), [](float x) { return std::isfinite(x); })) return std::nullopt;
            if (f && f->size() == 2) return Value(Vec2{(*f)[0], (*f)[1]});
            if (f && f->size() == 3) return Value(Vec3{(*f)[0], (*f)[1], (*f)[2]});
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

bool symbol_in(const Value& v, std::span<const char* const> allowed) {
    // The value has to be a symbol; a string with the same characters does not match.
    auto s = v.get_if<Symbol>();
    if (!s) return false;
    for (const char* a : allowed)
        if (s->name == a) return true;
    return false;
}

// The option's value as the game uses it, or nothing when its type or range is wrong.
// Options the game does not know are kept as they are.
std::optional<Value> checked_option(const std::string& key, const Value& v) {
    // Takes an integer or a real and always hands back a real, so a stored 1 becomes 1.0 and
    // readers of these options meet a single kind.
    auto unit_real = [&]() -> std::optional<Value> {
        if (!v.is<double>() && !v.is<std::int64_t>()) return std::nullopt;
        double d = v.to_number();
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        if (!(d >= 0.0 && d <= 1.0)) return std::nullopt;
        return Value(d);
    };
    if (key == "Music" || key == "SoundFX" || key == "TexturesDetail") return unit_real();
    if (key == "MouseSpeed") {
        // Whole numbers from -4 to 4 only: a real 2.0 is refused although its value lies in the
        // range.
        auto i = v.get_if<std::int64_t>();
        if (!i || *i < -4 || *i > 4) return std::nullopt;
        return v;
    }
    if (key == "Language") return symbol_in(v, option_languages) ? std::optional(v) : std::nullopt;
    if (key == "VideoMode") return symbol_in(v, option_video_modes) ? std::optional(v) : std::nullopt;
    if (key == "AutoResolution") return symbol_in(v, option_auto_resolutions) ? std::optional(v) : std::nullopt;
    if (key == "ColorBlind") return v.is<bool>() ? std::optional(v) : std::nullopt;
    return v;
}

// For the places where a list is required by the format. Anything else ends the decoding, with
// what as the start of the message.
DatumVector proper_list(const Datum& d, const char* what) {
    if (!is_list(d)) unreadable(std::string(what) + " is not a list");
    return list_to_vector(d);
}

// The check a stored field's key calls for, or null.
const SavedFieldCheck* check_of(const Value& key, const SavedFieldKinds* kinds) {
    // A null answer means that no check applies and the value is accepted as it was read. A
    // pointer that is returned points into kinds, so the map has to stay unchanged while the check
    // is used.
    if (!kinds || kinds->empty()) return nullptr;
    const std::string* name = nullptr;
    // The name is compared as it stands in the symbol, so a key read from a keyword is looked up
    // with its trailing colon.
    if (auto s = key.get_if<Symbol>()) name = &s->name;
    // A key may also be a list of exactly three elements, and then the middle one names the kind:
    // (a Score b) is looked up as Score. Lists of other lengths have no check.
    if (auto l = key.get_if<ValueList>(); l && l->size() == 3)
        if (auto s = (*l)[1].get_if<Symbol>()) name = &s->name;
    if (!name) return nullptr;
    auto it = kinds->find(*name);
    return it == kinds->end() || !it->second ? nullptr : &it->second;
}

// Works at two levels: a player or field of the wrong shape throws and refuses the file, while a
// field whose key or value cannot be used is noted in dropped and the player keeps the rest.
std::vector<SavedProfile> players_of(const Datum& d, std::vector<std::string>& dropped, ReadBudget& budget,
                                     const SavedFieldKinds* kinds) {
    std::vector<SavedProfile> out;
    for (const Datum& p : proper_list(d, "the players list")) {
        if (!p.is_pair() || !p.car().is_string()) unreadable("a player is not (name . fields)");
        SavedProfile profile{p.car().text(), {}};
        for (const Datum& f : proper_list(p.cdr(), "a player's fields")) {
            if (!f.is_pair()) unreadable("a player's field is not (key . value)");
            // Both halves are converted before either is judged, and each may throw when the
            // budget runs out, which is not the same as being dropped.
            auto key = to_value(f.car(), budget);
            auto value = to_value(f.cdr(), budget);
            // The check is looked up only for a usable key. It runs on the converted value, so it
            // sees what the game would see.
            const SavedFieldCheck* check = key ? check_of(*key, kinds) : nullptr;
            if (!key || !value || (check && !(*check)(*value))) {
                // Built from the stored data and not from the converted values, since one of those
                // may be empty here.
                dropped.push_back("a field of " + profile.name + " (" + brief(f.car()) + " " + brief(f.cdr()) + ")");
                continue;
            }
            profile.fields.emplace_back(std::move(*key), std::move(*value));
        }
        out.push_back(std::move(profile));
    }
    return out;
}

std::vector<std::pair<std::string, Value>> options_of(const Datum& d, std::vector<std::string>& dropped,
                                                      ReadBudget& budget) {
    std::vector<std::pair<std::string, Value>> out;
    std::unordered_set<std::string> seen;
    for (const Datum& o : proper_list(d, "the options list")) {
        if (!o.is_pair() || !o.car().is_name()) unreadable("an option is not (name . value)");
        const std::string& key = o.car().text();
        auto value = to_value(o.cdr(), budget);
        // A value that cannot be converted and one outside its option's range end up the same way:
        // dropped, with the option missing from the result.
        std::optional<Value> checked = value ? checked_option(key, *value) : std::nullopt;
        if (!checked) {
            dropped.push_back("the option " + key + " (" + brief(o.cdr()) + ")");
            continue;
        }
        // The first valid entry for a name wins and later ones are skipped without a report. A
        // name is marked as seen only once its value passed, so Music 7 followed by Music 0.5
        // drops the first and keeps 0.5.
        if (seen.insert(key).second) out.emplace_back(key, std::move(*checked));
    }
    return out;
}

// Keywords may come in any order and may be absent: a missing one leaves the empty players list,
// no current name or no options. An unknown or repeated keyword refuses the file.
SavedData saved_data_of(const Datum& d, std::vector<std::string>& dropped, ReadBudget& budget,
                        const SavedFieldKinds* kinds) {
    DatumVector items = proper_list(d, "the saved value");
    // Has to come before the loop, which reads items[i + 1] without a further test.
    if (items.size() % 2) unreadable("the saved value is not keyword value pairs");
    SavedData out;
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        if (!items[i].is_keyword()) unreadable("expected a keyword, found " + brief(items[i]));
        const std::string& k = items[i].text();
        if (!seen.insert(k).second) unreadable("the keyword " + k + ": is given twice");
        const Datum& v = items[i + 1];
        if (k == "players-list") {
            out.players = players_of(v, dropped, budget, kinds);
        } else if (k == "current-player-name") {
            if (v.is_string())
                out.current_player_name = v.text();
            else if (!v.is_false())
                unreadable("the current player's name is not a string");
        } else if (k == "options-list") {
            out.options = options_of(v, dropped, budget);
        } else {
            unreadable("unexpected keyword " + brief(items[i]));
        }
    }
    return out;
}

// ---- files

// Renames an unreadable file to a name of its own beside it; the name, or nothing when it
// cannot be moved.
std::optional<std::filesystem::path> move_aside(const std::filesystem::path& file) {
    for (int i = 0; i < 1000; ++i) {
        // The names tried are file.unreadable, file.unreadable-1 and so on up to
        // file.unreadable-999, so files set aside earlier are kept.
        std::filesystem::path aside = file;
        aside += i == 0 ? std::string(".unreadable") : ".unreadable-" + std::to_string(i);
        std::error_code ec;
        // A name whose state cannot be found out is skipped like a taken one.
        if (std::filesystem::exists(aside, ec) || ec) continue;
        if (saved_io::rename_aside(file, aside)) return aside;
        // A failed rename ends the search at once; only taken names lead to another try.
        return std::nullopt;
    }
    return std::nullopt;
}

std::filesystem::path backup_of(const std::filesystem::path& file) {
    std::filesystem::path b = file;
    b += saved_data_backup_suffix;
    return b;
}

// Null until the first load. As a function-local static it is built on first use, so callers do
// not depend on the order in which other files' globals are set up.
std::unique_ptr<KorvelLocalData>& the_data() {
    static std::unique_ptr<KorvelLocalData> data;
    return data;
}

// The tag of the message left by the last load; it stays until take_saved_data_notice fetches it
// or another load replaces it.
std::optional<std::string>& the_notice() {
    static std::optional<std::string> notice;
    return notice;
}

SavedFieldKinds& the_kinds() {
    static SavedFieldKinds kinds;
    return kinds;
}

// The hold on the saved-data folder, for the whole run: one game per folder.
struct FolderHold {
    std::filesystem::path folder;
    std::unique_ptr<saved_io::FileLock> lock;
};

FolderHold& the_hold() {
    static FolderHold hold;
    return hold;
}

// Temporaries of saves that never finished (the program was killed): nobody else writes
// the folder while we hold it, so any temporary of ours in it is dead.
void remove_dead_temporaries(const std::filesystem::path& folder) {
    // The error_code overloads keep a folder that cannot be listed from throwing: the loop just
    // ends, and the load goes on.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::string ours = saved_data_file_name;
        // The name must start with the saved file's name, and the mark is looked for only after
        // it, so a mark that happened to be part of the name itself would not match.
        if (name.rfind(ours, 0) == 0 && name.find(saved_io::temporary_mark, ours.size()) != std::string::npos) {
            // Kept apart from ec, because a file that cannot be removed must not end the loop.
            std::error_code ignored;
            std::filesystem::remove(it->path(), ignored);
        }
    }
}

// The answer decides both whether the files may be moved aside and whether the run gets a saver.
// The value ours also covers a folder used without a lock.
enum class Hold { ours, elsewhere, no_folder };

// Takes the folder of file for this run, unless this run holds it already. Another game's
// hold is decided once, here: a game that found the folder held never takes it over later,
// or it would write what it read at its start over what the other saved since. A folder
// that cannot be locked at all (a file system without locks) is used unlocked, as before,
// and said once.
Hold hold_folder(const std::filesystem::path& file) {
    FolderHold& hold = the_hold();
    const std::filesystem::path folder = file.parent_path();
    // Reloading from the same folder keeps the lock that is held instead of releasing it and
    // competing for it again.
    if (hold.lock && hold.folder == folder) return Hold::ours;
    // The old folder's lock is let go before the new folder is tried, so a run holds at most one
    // folder.
    hold.lock.reset();
    hold.folder = folder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // This test decides, not the error from making the folder, which the same ec then overwrites.
    if (!std::filesystem::is_directory(folder, ec)) {
        std::fprintf(stderr, "Korvel: the folder for saved data %s cannot be made; nothing will be saved in this run\n",
                     folder.string().c_str());
        return Hold::no_folder;
    }
    std::string why;
    switch (saved_io::FileLock::take(folder / saved_data_lock_name, hold.lock, why)) {
        // The clean-up runs only under the lock; without it a temporary could belong to a save
        // that another game is making right now.
        case saved_io::FileLock::Result::taken: remove_dead_temporaries(folder); return Hold::ours;
        case saved_io::FileLock::Result::held_elsewhere:
            std::fprintf(stderr,
                         "Korvel: another Korvel is running on the saved data in %s; this one will not save, "
                         "even after the other one ends. Start this one again then to save.\n",
                         folder.string().c_str());
            return Hold::elsewhere;
        case saved_io::FileLock::Result::failed:
            std::fprintf(stderr, "Korvel: the saved data is used without a lock (%s)\n", why.c_str());
            return Hold::ours;
    }
    return Hold::ours;
}

void load_the_data(const std::filesystem::path& file) {
    // An empty path has no folder to hold and counts as ours. The run then starts from the
    // defaults and does get a saver, whose saves fail with a message.
    const Hold hold = file.empty() ? Hold::ours : hold_folder(file);
    // Without a folder there is no file to read: the defaults, and the player is told that
    // nothing will be kept, not that something was set aside.
    SavedDataLoad load = hold == Hold::no_folder ? SavedDataLoad{.data = KorvelLocalData::defaults()}
                                                 : load_saved_data(file, the_kinds(), hold != Hold::ours);
    // When another game holds the folder or there is none, that message replaces whatever the load
    // itself had to tell.
    the_notice() = hold == Hold::ours        ? load.notice
                   : hold == Hold::elsewhere ? std::optional<std::string>("SavedData-InUse")
                                             : std::optional<std::string>("SavedData-NoFolder");
    // A run that was told nothing will be saved tries no save, so that no save of it is
    // told as a failure again.
    Saver saver;
    // The path is captured by copy, since the saver lives on in the data after this call has
    // returned.
    if (hold == Hold::ours) saver = [file](const SavedData& d) { return save_saved_data(file, d); };
    // Destroys the data loaded before, so references to it, its profiles or its lists must not be
    // kept across a reload.
    the_data() = std::make_unique<KorvelLocalData>(std::move(load.data), std::move(saver));
}

}  // namespace

std::filesystem::path saved_data_path() {
    std::string folder = korvel_user_data_folder();
    // The empty path is passed on as it is: a load answers with the defaults and a save refuses.
    if (folder.empty()) return {};
    return std::filesystem::path(folder).lexically_normal() / saved_data_file_name;
}

void scramble(std::span<std::uint8_t> bytes, bool add) {
    // The key repeats every 1024 bytes and always starts with the first byte of the span, so
    // content has to be scrambled whole, not in pieces. Arithmetic wraps at 256: a byte 200 with a
    // key byte 100 becomes 300 - 256 = 44, and 44 - 100 wraps back to 200.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t k = scramble_key[i & 1023];
        bytes[i] = std::uint8_t(add ? bytes[i] + k : bytes[i] - k);
    }
}

std::vector<std::uint8_t> encode_saved_data(const SavedData& data) {
    DatumVector players;
    for (const auto& p : data.players) {
        DatumVector fields;
        // With a list as value the pair reads as one longer list, (key 1 2) for the value (1 2).
        // players_of gets the value back because it takes the whole cdr.
        for (const auto& [k, v] : p.fields) fields.push_back(cons(to_datum(k), to_datum(v)));
        players.push_back(cons(Datum(p.name), make_list(std::move(fields))));
    }
    DatumVector options;
    for (const auto& [k, v] : data.options) options.push_back(cons(Datum::name(k), to_datum(v)));
    // The keywords have to match those in saved_data_of exactly, since an unknown one there
    // refuses the whole file.
    Datum whole = make_list({Datum::keyword("players-list"), make_list(std::move(players)),
                             Datum::keyword("current-player-name"),
                             data.current_player_name ? Datum(*data.current_player_name) : Datum(false),
                             Datum::keyword("options-list"), make_list(std::move(options))});
    std::vector<std::uint8_t> bytes = object_to_u8vector(whole);
    scramble(bytes, true);
    return bytes;
}

// On failure the answer is empty and why gets the reason; dropped is filled only on success, so it
// never describes a refused file.
std::optional<SavedData> decode_saved_data(std::span<const std::uint8_t> bytes, std::string* why,
                                           std::vector<std::string>* dropped, const SavedFieldKinds* kinds) {
    std::vector<std::string> local_dropped;
    try {
        // scramble works in place and the input is read-only, hence the copy.
        std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
        scramble(plain, false);
        ReadBudget budget(bytes.size());
        SavedData data = saved_data_of(u8vector_to_object(plain), local_dropped, budget, kinds);
        if (dropped) *dropped = std::move(local_dropped);
        return data;
    } catch (const std::bad_alloc&) {
        // Memory ran out while reading: the file is treated as damaged, never as a crash.
        if (why) *why = "out of memory while reading it";
    } catch (const DeserializationError& e) {
        if (why) *why = std::string("deserialization error (") + e.reason() + ")";
    } catch (const Unreadable& e) {
        if (why) *why = e.why;
    } catch (const Error& e) {
        if (why) *why = e.what();
    }
    return std::nullopt;
}

SavedDataLoad load_saved_data(const std::filesystem::path& file, const SavedFieldKinds& kinds, bool read_only) {
    SavedDataLoad out;
    // trouble separates damaged files from absent ones: a first run finds nothing and gets the
    // defaults without a notice.
    bool trouble = false, left_in_place = false;
    auto try_file = [&](const std::filesystem::path& path, SavedDataLoad::Source source) {
        std::vector<std::uint8_t> bytes;
        std::string why;
        saved_io::ReadResult r = saved_io::read_bytes(path, bytes, why, max_saved_file_size);
        if (r == saved_io::ReadResult::missing) return false;
        std::vector<std::string> dropped;
        std::optional<SavedData> data;
        // A file that exists but cannot be read, for instance because it is over the size limit,
        // leaves data empty and is treated below like one that does not decode.
        if (r == saved_io::ReadResult::ok) data = decode_saved_data(bytes, &why, &dropped, &kinds);
        if (!data) {
            trouble = true;
            // A read-only load moves nothing, because the files belong to the game that holds the
            // folder.
            auto aside = read_only ? std::nullopt : move_aside(path);
            if (aside) out.moved_aside.push_back(*aside);
            // Remembered for the notice, since a file that stayed under its own name is
            // overwritten by the next successful save, without becoming the backup.
            left_in_place = left_in_place || (!read_only && !aside);
            std::fprintf(stderr, "Korvel: the saved data %s cannot be read (%s); %s\n", path.string().c_str(), why.c_str(),
                         aside ? ("it was moved to " + aside->string()).c_str() : "it was left where it is");
            return false;
        }
        if (!dropped.empty()) {
            // One line, however many values were bad; the rest of the file is kept.
            std::string list;
            // With 7 values dropped, the line names the first 5 and ends with "and 2 more".
            for (std::size_t i = 0; i < dropped.size() && i < 5; ++i) list += (i ? "; " : "") + dropped[i];
            if (dropped.size() > 5) list += "; and " + std::to_string(dropped.size() - 5) + " more";
            std::fprintf(stderr, "Korvel: %zu value%s in %s %s not valid and %s left out, the rest was kept: %s\n",
                         dropped.size(), dropped.size() == 1 ? "" : "s", path.string().c_str(), dropped.size() == 1 ? "was" : "were",
                         dropped.size() == 1 ? "was" : "were", list.c_str());
            // Set while the file is being tried; if that file is the backup, the caller below
            // replaces this notice with the restored one.
            out.notice = "SavedData-Repaired";
        }
        out.data = std::move(*data);
        out.source = source;
        return true;
    };
    if (file.empty()) {
        out.data = KorvelLocalData::defaults();
        return out;
    }
    if (try_file(file, SavedDataLoad::Source::file)) return out;
    // The main file is not written again here. The next save finds it missing or unreadable, so it
    // leaves this good backup alone and writes a new main file.
    if (try_file(backup_of(file), SavedDataLoad::Source::backup)) {
        out.notice = "SavedData-Restored";
        return out;
    }
    out.data = KorvelLocalData::defaults();
    out.source = SavedDataLoad::Source::defaults;
    if (trouble) out.notice = left_in_place ? "SavedData-NotSetAside" : "SavedData-Reset";
    return out;
}

bool save_saved_data(const std::filesystem::path& file, const SavedData& data) {
    // A save that fails says why on standard error; the caller tells the player.
    auto failed = [&](const std::string& why) {
        std::fprintf(stderr, "Korvel: the saved data %s was not saved (%s)\n", file.string().c_str(), why.c_str());
        return false;
    };
    if (file.empty()) return failed("there is no folder for saved data");
    int steps = 0;
    std::vector<std::uint8_t> bytes;
    try {
        // Encoded before the disk is touched, so content that cannot be encoded leaves both files
        // as they were.
        bytes = encode_saved_data(data);
    } catch (const Error& e) {
        return failed(e.what());
    }
    // Only the folders of the path are made; the file itself is written below.
    std::error_code ec;
    std::filesystem::path folder = file.parent_path();
    std::filesystem::create_directories(folder, ec);
    if (ec) return failed("cannot make the folder " + folder.string() + ": " + ec.message());
    step(steps);
    // The previous file becomes the backup, unless it is itself unreadable: a good backup is
    // never replaced by a bad one.
    std::vector<std::uint8_t> previous;
    std::string why;
    // Decoded without field checks, so a file with some invalid values still counts as readable.
    // The backup gets its bytes unchanged, not a re-encoded copy.
    if (saved_io::read_bytes(file, previous, why, max_saved_file_size) == saved_io::ReadResult::ok && decode_saved_data(previous))
        if (!saved_io::write_file_atomically(backup_of(file), previous, [&] { step(steps); }, why)) return failed(why);
    step(steps);
    if (!saved_io::write_file_atomically(file, bytes, [&] { step(steps); }, why)) return failed(why);
    step(steps);
    // Its outcome does not change the answer: by now the new file has been written and the save
    // counts as stored.
    saved_io::sync_folder(folder);
    return true;
}

// Used by the next load only; data already in memory is not checked again.
void set_saved_field_kinds(SavedFieldKinds kinds) { the_kinds() = std::move(kinds); }

KorvelLocalData& the_korvel_local_data() {
    // The first call does the real work: it takes the folder, may move damaged files aside and
    // leaves the notice. Later calls return the same object until a reload.
    if (!the_data()) load_the_data(saved_data_path());
    return *the_data();
}

std::optional<std::string> take_saved_data_notice() {
    // Called for its effect, since the notice exists only once the data has been loaded.
    the_korvel_local_data();
    // A copy, because the_notice returns a reference to what the next line clears. Each notice is
    // thus handed out once.
    auto n = the_notice();
    the_notice().reset();
    return n;
}

void reload_the_korvel_local_data(const std::filesystem::path& file) { load_the_data(file); }

namespace saved_file_testing {
// Passing null removes the hook.
void set_step_hook(StepHook hook) { step_hook = hook; }
}  // namespace saved_file_testing

}  // namespace korvel
