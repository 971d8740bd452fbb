// Awards: medals earned at the end of a chain of reactions for an outstanding result on
// one of twelve measured axes. An award is worth points, has a grade from 0 to 3, a
// picture in the medal sheet and a message; of two awards of one axis the better is kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "modes/game_mode.hpp"
#include "text/text.hpp"

namespace korvel {

// In their fixed order: the slots of an award list follow it.
enum class AwardAxis {
    final_time,
    final_nb_required,
    final_nb_explosions,
    black_clear_time,
    black_clear_nb_required,
    black_clear_nb_explosions,
    white_clear_time,
    white_clear_nb_required,
    white_clear_nb_explosions,
    seq_nb_cleared,
    seq_nb_extinctions,
    one_min_nb_extinctions,
};
inline constexpr int Korvel_NbAwardAxes = 12;

// The axis's name as it is stored ("final-time"), and back; nothing for an unknown name.
std::string_view to_string(AwardAxis axis);
std::optional<AwardAxis> award_axis_from_name(std::string_view name);
// Time axes measure seconds; the others count marbles, explosions or colours.
bool is_time_axis(AwardAxis axis);

// The medal sheet: 8 frames across and 8 down, the four grades of an axis in a 2x2 block.
inline constexpr std::string_view Korvel_AwardSheet = "FontsRewards";
inline constexpr int Korvel_AwardSheetDivisions = 8;

struct KorvelAward;
// One slot per axis, empty where nothing was earned.
using AwardList = std::array<std::optional<KorvelAward>, Korvel_NbAwardAxes>;

struct KorvelAward {
    AwardAxis axis = AwardAxis::final_time;
    double value = 0.0;  // a count, or a time in seconds

    // The award for a measured value, or nothing when the value does not earn one.
    static std::optional<KorvelAward> make(AwardAxis axis, double value);
    static bool is_earned(AwardAxis axis, double value);

    // Exact points; 0 when the value would not earn the award.
    std::int64_t score() const;
    // The grade, 0 to 3.
    int level() const;
    // The axis's place among the medals of its group (0 to 5).
    int axis_index() const;
    // The frame of the award's picture in the medal sheet.
    int frame() const;
    // The award's text, one entry per line, as text tags with their numbers.
    std::vector<TextRef> message() const;

    // The better of two awards of one axis (on equal values the second); for different
    // axes, which the game never compares, the second.
    static std::optional<KorvelAward> best(const std::optional<KorvelAward>& a, const std::optional<KorvelAward>& b);
    static AwardList best(const AwardList& a, const AwardList& b);

    friend bool operator==(const KorvelAward&, const KorvelAward&) = default;
};

// The award's message as language-following text signals, one per line.
std::vector<TextSignal> award_message_signals(const KorvelAward& award);

// What the end of a chain of reactions measured, from which its awards are made.
struct ChainMeasures {
    bool is_planet_cleared = false;  // no marble left on the planet
    bool is_black_cleared = false;   // the chain wiped out the black marbles
    bool is_white_cleared = false;   // the chain wiped out the white marbles
    double wave_time = 0.0;          // the wave clock, seconds
    std::int64_t nb_required = 0;    // marbles the player has paid for in this wave
    std::int64_t seq_nb_explosions = 0;
    std::int64_t seq_nb_cleared = 0;
    std::int64_t seq_nb_extinctions = 0;  // colours the chain wiped out
};

// The awards a chain earns, by axis.
AwardList award_chain(const ChainMeasures& m);

// How many slots hold an award.
int count_awards(const AwardList& list);

}  // namespace korvel
