/*
 * Turns the measures of a finished chain into awards and rates them. award_chain offers a value
 * for each axis whose condition holds, and make keeps it only if is_earned accepts it. An award
 * stores just its axis and value; points, grade, picture and message are worked out from these on
 * demand. The axes table ties names and frames to the enum, and best merges two awards, or two
 * lists slot by slot.
 */
#include "game/session/awards.hpp"

#include <cmath>
#include <string>

namespace korvel {

namespace {

struct AxisInfo {
    std::string_view name;
    int frame_base;
    int axis_index;
};

// Indexed by the enum's value, so the rows must stay in the order of AwardAxis; a row out of place
// would give an axis another one's name and picture.
constexpr std::array<AxisInfo, Korvel_NbAwardAxes> axes{{
    {"final-time", 2, 5},
    {"final-nb-required", 9, 4},
    {"final-nb-explosions", 17, 3},
    {"black-clear-time", 16, 2},
    {"black-clear-nb-required", 19, 1},
    {"black-clear-nb-explosions", 11, 0},
    {"white-clear-time", 1, 2},
    {"white-clear-nb-required", 10, 1},
    {"white-clear-nb-explosions", 27, 0},
    {"seq-nb-cleared", 8, 2},
    {"seq-nb-extinctions", 0, 1},
    {"one-min-nb-extinctions", 24, 0},
}};

const AxisInfo& info(AwardAxis a) { return axes[std::size_t(a)]; }

// Both tables are indexed by the number of marbles required minus one: 1 marble gives 1000000
// points and grade 3, 10 marbles give 20000 points and grade 0.
constexpr std::array<std::int64_t, 10> required_points{1000000, 500000, 250000, 150000, 100000,
                                                       70000,   50000,  40000,  30000,  20000};
constexpr std::array<int, 10> required_grades{3, 2, 1, 1, 1, 0, 0, 0, 0, 0};

// The floor is taken on the real quotient, then the arithmetic is exact.
std::int64_t time_points(std::int64_t unit, double limit, double t) {
    // Each full 15 seconds left before the limit adds one unit to a base of two. A final time of
    // 10 s has 171 s left of 181, which is 11 full steps, so 13 units of 10000 make 130000.
    return unit * (std::int64_t(std::floor((limit - t) / 15.0)) + 2);
}

// The bounds are exclusive: 29.9 s is grade 3, 30 s is grade 2 and 120 s is grade 0.
int time_grade(double t) { return t < 30 ? 3 : t < 60 ? 2 : t < 120 ? 1 : 0; }

// Explosion and colour counts of most axes: more than 6, 4 or 2.
int count_grade_642(std::int64_t v) { return v > 6 ? 3 : v > 4 ? 2 : v > 2 ? 1 : 0; }
// Counts that are rare to reach: more than 3, exactly 3, exactly 2.
int count_grade_432(std::int64_t v) { return v > 3 ? 3 : v == 3 ? 2 : v == 2 ? 1 : 0; }

std::int64_t count(double v) { return std::int64_t(std::floor(v)); }

// Numbers the lines from 0: a tag "x" with 2 lines gives "x-0" and "x-1".
std::vector<TextRef> text_list(const std::string& tag, int lines) {
    std::vector<TextRef> out;
    for (int i = 0; i < lines; ++i) out.push_back(TextRef::tag(tag + "-" + std::to_string(i)));
    return out;
}

// Started minutes: 61 s is told as 2 minutes.
std::int64_t started_minutes(double t) { return std::int64_t(std::floor(t / 60.0 + 0.9999)); }

}  // namespace

std::string_view to_string(AwardAxis axis) { return info(axis).name; }

std::optional<AwardAxis> award_axis_from_name(std::string_view name) {
    for (std::size_t i = 0; i < axes.size(); ++i)
        if (axes[i].name == name) return AwardAxis(i);
    return std::nullopt;
}

bool is_time_axis(AwardAxis axis) {
    return axis == AwardAxis::final_time || axis == AwardAxis::black_clear_time || axis == AwardAxis::white_clear_time;
}

// The one gate for awards, used by make and again by score. The white axes are refused whatever
// the value, so their slots in a list made by award_chain stay empty. For final_nb_required the
// lower bound of 1 also protects the table lookup in score.
bool KorvelAward::is_earned(AwardAxis axis, double v) {
    switch (axis) {
        case AwardAxis::final_time: return v < 180.0;
        case AwardAxis::final_nb_required: return v >= 1 && v <= 10;
        case AwardAxis::final_nb_explosions: return v >= 2;
        case AwardAxis::black_clear_time: return v < 301.0;
        // None sent is the best of all: 1000 x 25 squared at the top grade.
        case AwardAxis::black_clear_nb_required: return v >= 0 && v <= 20;
        case AwardAxis::black_clear_nb_explosions: return v >= 2;
        case AwardAxis::white_clear_time:
        case AwardAxis::white_clear_nb_required:
        case AwardAxis::white_clear_nb_explosions: return false;
        case AwardAxis::seq_nb_cleared: return v >= 30;
        case AwardAxis::seq_nb_extinctions: return v >= 2;
        case AwardAxis::one_min_nb_extinctions: return v >= 1;
    }
    return false;
}

std::optional<KorvelAward> KorvelAward::make(AwardAxis axis, double value) {
    if (!is_earned(axis, value)) return std::nullopt;
    return KorvelAward{axis, value};
}

// The fields are public and an award can be built without make, hence the test before the points.
// Examples: 3 colours in a chain give 5000 x 9 = 45000, 35 cleared marbles give 2000 x 20 = 40000.
std::int64_t KorvelAward::score() const {
    if (!is_earned(axis, value)) return 0;
    std::int64_t v = count(value);
    switch (axis) {
        case AwardAxis::final_time: return time_points(10000, 181.0, value);
        // is_earned has limited the value to 1 to 10, so the index is 0 to 9.
        case AwardAxis::final_nb_required: return required_points[std::size_t(v - 1)];
        case AwardAxis::black_clear_time: return time_points(20000, 301.0, value);
        case AwardAxis::black_clear_nb_required: return 1000 * (25 - v) * (25 - v);
        case AwardAxis::final_nb_explosions:
        case AwardAxis::black_clear_nb_explosions:
        case AwardAxis::seq_nb_extinctions: return 5000 * v * v;
        case AwardAxis::seq_nb_cleared: return 2000 * (v - 15);
        case AwardAxis::one_min_nb_extinctions: return 20000 * v * v;
        default: return 0;
    }
}

// Unlike score, this does not ask is_earned, so it has to cope with values that earn nothing.
// Grade 0 is still an award: 30 cleared marbles earn one, but grade 1 starts at 40.
int KorvelAward::level() const {
    std::int64_t v = count(value);
    switch (axis) {
        case AwardAxis::final_time:
        case AwardAxis::black_clear_time: return time_grade(value);
        // Checks the range itself, because nothing before it keeps v - 1 inside the table.
        case AwardAxis::final_nb_required: return v >= 1 && v <= 10 ? required_grades[std::size_t(v - 1)] : 0;
        case AwardAxis::black_clear_nb_required: return v <= 5 ? 3 : v <= 10 ? 2 : v <= 15 ? 1 : 0;
        case AwardAxis::final_nb_explosions:
        case AwardAxis::seq_nb_extinctions: return count_grade_642(v);
        case AwardAxis::black_clear_nb_explosions:
        case AwardAxis::one_min_nb_extinctions: return count_grade_432(v);
        case AwardAxis::seq_nb_cleared: return v >= 50 ? 3 : v >= 45 ? 2 : v >= 40 ? 1 : 0;
        default: return 0;
    }
}

int KorvelAward::axis_index() const { return info(axis).axis_index; }

int KorvelAward::frame() const {
    // In a sheet 8 frames wide, 4 means four columns to the right and 32 four rows down, so each
    // grade has its own quarter and the bases all lie in the first. A final time of 45 s is grade
    // 2: frame 2 + 32 = 34.
    static constexpr int offsets[4] = {0, 4, 32, 36};
    int g = level();
    g = g < 0 ? 0 : g > 3 ? 3 : g;
    return info(axis).frame_base + offsets[g];
}

// Builds the tags from the axis name, so renaming an axis in the table also changes which texts
// are looked up. The singular or plural form is chosen on the raw value, while the number shown is
// rounded down.
std::vector<TextRef> KorvelAward::message() const {
    const std::string base = "AwardsMessage-" + std::string(to_string(axis));
    const std::string n = std::to_string(count(value));
    // Plural forms: the first line carries the number (counts) or the second does
    // (marbles required, started minutes).
    auto number_first = [&](const std::string& number) {
        return std::vector<TextRef>{TextRef::tag(base + "-more-0", {number}), TextRef::tag(base + "-more-1")};
    };
    auto number_second = [&](const std::string& number) {
        return std::vector<TextRef>{TextRef::tag(base + "-more-0"), TextRef::tag(base + "-more-1", {number})};
    };
    switch (axis) {
        case AwardAxis::one_min_nb_extinctions: return value <= 1 ? text_list(base + "-first", 2) : number_first(n);
        case AwardAxis::seq_nb_extinctions:
        case AwardAxis::seq_nb_cleared: return value <= 1 ? text_list(base + "-1", 1) : number_first(n);
        case AwardAxis::final_nb_explosions:
            if (value <= 1) return text_list(base + "-1", 1);
            return {TextRef::tag(base + "-more", {n})};
        case AwardAxis::white_clear_nb_explosions:
            if (value == 1) return text_list(base + "-1", 1);
            return {TextRef::tag(base + "-more", {n})};
        case AwardAxis::black_clear_nb_explosions: return {TextRef::tag(base + "-more", {n})};
        case AwardAxis::final_nb_required:
        case AwardAxis::white_clear_nb_required:
        case AwardAxis::black_clear_nb_required: return value <= 1 ? text_list(base + "-1", 2) : number_second(n);
        case AwardAxis::final_time:
        case AwardAxis::white_clear_time:
        case AwardAxis::black_clear_time:
            // Up to here the text without a number is used, so the other form starts at 2 minutes:
            // 75 s gives 1.25 + 0.9999, rounded down to 2.
            if (value < 61.0) return text_list(base + "-1", 2);
            return number_second(std::to_string(started_minutes(value)));
    }
    return text_list("AwardsMessage-void", 1);
}

// An empty side loses to a filled one, and two empty sides give an empty result.
std::optional<KorvelAward> KorvelAward::best(const std::optional<KorvelAward>& a, const std::optional<KorvelAward>& b) {
    if (!a) return b;
    if (!b) return a;
    if (a->axis != b->axis) return b;
    // On these axes less is better: of two final times, 40 s beats 55 s, while of two explosion
    // counts the higher is kept.
    bool smaller_wins = is_time_axis(a->axis) || a->axis == AwardAxis::final_nb_required ||
                        a->axis == AwardAxis::black_clear_nb_required || a->axis == AwardAxis::white_clear_nb_required;
    bool a_better = smaller_wins ? a->value < b->value : a->value > b->value;
    return a_better ? a : b;
}

AwardList KorvelAward::best(const AwardList& a, const AwardList& b) {
    AwardList out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = best(a[i], b[i]);
    return out;
}

std::vector<TextSignal> award_message_signals(const KorvelAward& award) {
    std::vector<TextSignal> out;
    for (const TextRef& line : award.message()) out.push_back(text_signal(line));
    return out;
}

// A slot stays empty when its condition is false or its value falls short. With nothing cleared, a
// wave time of 50 s, 35 marbles cleared in the sequence and 2 extinctions, three slots are filled:
// seq_nb_cleared, seq_nb_extinctions and one_min_nb_extinctions.
AwardList award_chain(const ChainMeasures& m) {
    AwardList out;
    auto put = [&](AwardAxis axis, bool measured, double value) {
        if (measured) out[std::size_t(axis)] = KorvelAward::make(axis, value);
    };
    // The planet, black and white groups read the same three measures under different conditions,
    // so one chain can fill slots in more than one group.
    put(AwardAxis::final_time, m.is_planet_cleared, m.wave_time);
    put(AwardAxis::final_nb_required, m.is_planet_cleared, double(m.nb_required));
    put(AwardAxis::final_nb_explosions, m.is_planet_cleared, double(m.seq_nb_explosions));
    put(AwardAxis::black_clear_time, m.is_black_cleared, m.wave_time);
    put(AwardAxis::black_clear_nb_required, m.is_black_cleared, double(m.nb_required));
    put(AwardAxis::black_clear_nb_explosions, m.is_black_cleared, double(m.seq_nb_explosions));
    put(AwardAxis::white_clear_time, m.is_white_cleared, m.wave_time);
    put(AwardAxis::white_clear_nb_required, m.is_white_cleared, double(m.nb_required));
    put(AwardAxis::white_clear_nb_explosions, m.is_white_cleared, double(m.seq_nb_explosions));
    put(AwardAxis::seq_nb_cleared, true, double(m.seq_nb_cleared));
    put(AwardAxis::seq_nb_extinctions, true, double(m.seq_nb_extinctions));
    // Within the wave's first minute, the colours this chain wiped out.
    put(AwardAxis::one_min_nb_extinctions, m.wave_time <= 60.0, double(m.seq_nb_extinctions));
    return out;
}

// Counts filled slots whatever their grade, so awards of grade 0 are included.
int count_awards(const AwardList& list) {
    int n = 0;
    for (const auto& a : list) n += a ? 1 : 0;
    return n;
}

}  // namespace korvel
