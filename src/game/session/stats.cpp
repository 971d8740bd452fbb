// The rules for keeping the best of two stored statistics, and the statistics panel.
#include <charconv>
#include <cmath>
#include <string>

#include "foundation/format.hpp"
#include "game/session/wave_info.hpp"

namespace korvel {

namespace {

using Combine = std::function<Value(const Value&, const Value&)>;

bool is_number(const Value& v) { return v.is<std::int64_t>() || v.is<double>(); }

// Keeps the larger or the smaller of two numbers. A value that is not a number gives way to the
// other one, and a tie returns b.
Combine by_number(bool larger) {
    return [larger](const Value& a, const Value& b) -> Value {
        if (!is_number(a)) return b;
        if (!is_number(b)) return a;
        double x = a.to_number(), y = b.to_number();
        return (larger ? x > y : x < y) ? a : b;
    };
}

std::string number_text(const Value& v) {
    if (auto i = v.get_if<std::int64_t>()) return std::to_string(*i);
    if (auto d = v.get_if<double>()) {
        char buf[32];
        // Writes the shortest digits that read back as the same double, which fit in 32
        // characters. No terminating zero is written, so the end comes from r.ptr.
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    return "";
}

}  // namespace

namespace KorvelStats {

// Picks the merge rule by the statistic's name. An unknown name gives an empty function, which the
// caller must test for before calling.
std::function<Value(const Value&, const Value&)> best(std::string_view name) {
    if (name == "gameBfEmblemWon")
        return [](const Value& a, const Value& b) -> Value {
            auto x = a.get_if<std::int64_t>(), y = b.get_if<std::int64_t>();
            if (!x) return b;
            if (!y) return a;
            // The union keeps ranks won on either side: 0b0011 and 0b0101 give 0b0111.
            return std::int64_t(KorvelEmblem::best_bf_emblem_won(BitSet(*x), BitSet(*y)));
        };
    if (name == "gameWords")
        return [](const Value& a, const Value& b) -> Value {
            auto x = words_from_value(a), y = words_from_value(b);
            if (!x) return b;
            if (!y) return a;
            // best_words_list returns a reference to one of its arguments, so the address tells
            // which side won and the stored value itself is handed back without being converted
            // again.
            return &KorvelEmblem::best_words_list(*x, *y) == &*x ? a : b;
        };
    if (name == "gameAwards")
        return [](const Value& a, const Value& b) -> Value {
            auto x = awards_from_value(a), y = awards_from_value(b);
            if (!x) return b;
            if (!y) return a;
            // Merged per axis, so the result can mix awards from both sides.
            return to_value(KorvelAward::best(*x, *y));
        };
    // For times and marbles spent, less is better: 95 seconds beats 120.
    for (std::string_view smaller : {"gameTime", "gameNbSent", "gameTimeWorld", "gameNbSentWorld"})
        if (name == smaller) return by_number(false);
    for (std::string_view larger :
         {"gameEnergy", "gameWaveScore", "gameNbCleared", "gameNbExplosions", "gameScore", "gameNbClearedWorld",
          "gameNbExplosionsWorld", "gameMaxSeqNbCleared", "gameMaxSeqNbExplosions", "gameMaxSeqNbClearedWorld",
          "gameMaxSeqNbExplosionsWorld"})
        if (name == larger) return by_number(true);
    // An empty function marks a statistic without a rule for keeping the best.
    return {};
}

}  // namespace KorvelStats

namespace {

// The written forms of a table's values; "" where the value is absent or not a number.
struct StatsText {
    // Held by reference, so the table must outlive this helper; both users build it on the stack
    // for one call.
    const StatsTable& table;
    const Value* find(std::string_view name) const {
        auto it = table.find(name);
        return it == table.end() ? nullptr : &it->second;
    }
    std::string plain(std::string_view name) const {
        const Value* v = find(name);
        return v ? number_text(*v) : std::string();
    }
    std::string time(std::string_view name) const {
        const Value* v = find(name);
        return v && is_number(*v) ? to_mm_ss(v->to_number()) : std::string();
    }
    std::string points(std::string_view name) const {
        const Value* v = find(name);
        if (!v || !is_number(*v)) return std::string();
        double x = std::ceil(v->to_number());
        // Rounds up, so 1234.2 is shown as 1235. The bound of 9.0e18 lies just under the largest
        // 64-bit integer; converting a double beyond that range, or one that is not finite, would
        // be undefined, so such values give an empty text.
        return std::isfinite(x) && std::fabs(x) < 9.0e18 ? to_ddd_ddd_ddd(std::int64_t(x)) : std::string();
    }
};

}  // namespace

std::vector<StatsLine> korvel_format_stats(const StatsTable& table) {
    const StatsText t{table};
    return {
        {"WaveRequired", t.plain("gameNbSent"), t.plain("gameNbSentWorld")},
        {"WaveCleared", t.plain("gameNbCleared"), t.plain("gameNbClearedWorld")},
        {"WaveStreak", t.plain("gameMaxSeqNbCleared"), t.plain("gameMaxSeqNbClearedWorld")},
        {"WaveExplosions", t.plain("gameNbExplosions"), t.plain("gameNbExplosionsWorld")},
        {"WaveStreak", t.plain("gameMaxSeqNbExplosions"), t.plain("gameMaxSeqNbExplosionsWorld")},
        {"WaveTime", t.time("gameTime"), t.plain("gameTimeWorld")},
        {"WavePoints", t.points("gameWaveScore"), t.plain("gameScore")},
    };
}

std::vector<StatsLine> korvel_format_world_stats(const StatsTable& table) {
    const StatsText t{table};
    std::vector<StatsLine> lines{
        {"WaveRequired", t.plain("gameNbSentWorld"), {}},
        {"WaveCleared", t.plain("gameNbClearedWorld"), {}},
        {"WaveStreak", t.plain("gameMaxSeqNbClearedWorld"), {}},
        {"WaveExplosions", t.plain("gameNbExplosionsWorld"), {}},
        {"WaveStreak", t.plain("gameMaxSeqNbExplosionsWorld"), {}},
        {"WaveTime", t.time("gameTimeWorld"), {}},
        {"WavePoints", t.points("gameScore"), {}},
    };
    // The world panel has one figure per row, so the same text fills both columns and a reader of
    // either one finds it.
    for (StatsLine& l : lines) l.world_value = l.value;
    return lines;
}

}  // namespace korvel
