// The marble-sending notation: short programs kept in the level catalogue that say how
// many marbles a wave or a set-up sends, which kinds in which rhythm, from where and in
// which mode. A description is a list of forms such as
//
//     (generate 150 popular "#A.a.#B.b.c.d" random-wave)
//
// whose arguments are told apart by their value: the marble count, the pattern string, the
// binding of the pattern's abstract letters to kinds (planet, popular, unpopular,
// (forced "colours"), (random "colours")) and the placement (wave, random-wave, drop,
// random-drop, pick-wave, pick-snapshot, or (random-wave low high) with height angles in
// degrees).
//
// A pattern is sequences separated by '|', each a list of steps separated by ':', each a
// list of alternatives separated by '?'. An alternative reads letter by letter: pattern
// letters send marbles (upper case: as a comet), '.' and ',' pause for a tempo and a quarter
// of one, and the command characters change the marble modes and move the sending position.
#pragma once

#include <iostream>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "game/session/marble_terms.hpp"
#include "signals/value.hpp"

namespace korvel {

// Pattern letters, numbered by their place: a to f are the abstract slots, x, y and z
// further slots, k the black kind and w the white kind.
inline constexpr std::string_view KDL_PatternLetters = "abcdefxyzkw";
inline constexpr int KDL_SlotX = 6, KDL_SlotK = 9, KDL_SlotW = 10;
// Colour letters: a letter's place is its marble kind.
inline constexpr std::string_view KDL_ColourLetters = "cmygrbowk";

struct PatternItem {
    enum class Kind {
        marble,       // a pattern letter
        pause,        // '.': one tempo
        short_pause,  // ',': a quarter of a tempo
        normal_mode,  // '~': following normal marbles in mode normal
        fire_mode,    // '%': following comets in mode fire
        ice_mode,     // '#': following comets in mode ice
        turn_left,    // '<'
        turn_right,   // '>'
        up,           // '^'
        down,         // 'v'
        origin,       // 'o': back to the form's base position
        digit,        // the numeric prefix of the moves
    };
    Kind kind = Kind::marble;
    int slot = 0;         // marble: the letter's number in KDL_PatternLetters
    bool is_comet = false;  // marble: written in upper case
    int digit = 0;
    friend bool operator==(const PatternItem&, const PatternItem&) = default;
};
using PatternAlternative = std::vector<PatternItem>;
using PatternStep = std::vector<PatternAlternative>;
using PatternSequence = std::vector<PatternStep>;
using SendingPattern = std::vector<PatternSequence>;

// Splits on '|', ':' and '?' and reads every character; characters of neither alphabet
// are ignored.
SendingPattern parse_sending_pattern(std::string_view text);
// Whether some alternative of the pattern holds a marble letter.
bool pattern_has_marble(const SendingPattern& p);

enum class SendingBinding { none, planet, popular, unpopular, forced, random };
enum class SendingPlacement { wave, random_wave, drop, random_drop, pick_wave, pick_snapshot };

struct SendingForm {
    std::optional<std::int64_t> count;  // absent only for the pick placements: the whole list
    std::string pattern_text;
    SendingPattern pattern;
    SendingBinding binding = SendingBinding::none;
    std::vector<int> colours;  // the kinds of the forced or random colour letters
    SendingPlacement placement = SendingPlacement::wave;
    double wave_height_min = 10.0, wave_height_max = 45.0;  // degrees, for random-wave
};

struct SendingDescription {
    std::string name;  // where it comes from, for messages
    std::vector<SendingForm> forms;
    std::vector<std::string> skipped;  // the arguments of no known kind, as written
};

// Reads a description: a list of generate forms (a single form is accepted as well). An
// argument of no known kind is written on `notices` as (KDL-MarbleSender unknown-argument
// ARG), kept in `skipped` and left out. Throws korvel::Error naming the description, the
// form, the argument and, inside a colour string, the character, for anything else it
// cannot read: another head than generate, one kind of argument given twice, a negative
// count, a missing count or pattern, or a pattern that can send no marble.
SendingDescription parse_sending_description(const Value& description, std::string_view name,
                                             std::ostream& notices = std::cout);
SendingDescription parse_sending_description(const ValueList& description, std::string_view name,
                                             std::ostream& notices = std::cout);

// The form the interpreter appends when asked for an ending.
const SendingForm& kdl_generate_ending_form();

// How many marbles a form or a description sends, given the sizes of the configuration's
// snapshot and wave lists (which the pick placements draw from).
std::int64_t kdl_form_nb_marbles(const SendingForm& form, std::size_t snapshot_size, std::size_t wave_size);
std::int64_t kdl_marble_sender_nb_marbles(const SendingDescription& d, std::size_t snapshot_size = 0,
                                          std::size_t wave_size = 0, bool use_generate_ending = false);

// The basic kinds present in a kind list, most frequent first, ties by the lower kind.
std::vector<int> kdl_popularity(std::span<const int> kinds);

}  // namespace korvel
