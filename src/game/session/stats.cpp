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
        auto r = std::to_chars(buf, buf + sizeof buf, *d);
        return std::string(buf, r.ptr);
    }
    return "";
}

}  // namespace

namespace KorvelStats {

std::function<Value(const Value&, const Value&)> best(std::string_view name) {
    if (name == "gameBfEmblemWon")
        return [](const Value& a, const Value& b) -> Value {
            auto x = a.get_if<std::int64_t>(), y = b.get_if<std::int64_t>();
            if (!x) return b;
            if (!y) return a;
            return std::int64_t(KorvelEmblem::best_bf_emblem_won(BitSet(*x), BitSet(*y)));
        };
    if (name == "gameWords")
        return [](const Value& a, const Value& b) -> Value {
            auto x = words_from_value(a), y = words_from_value(b);
            if (!x) return b;
            if (!y) return a;
            return &KorvelEmblem::best_words_list(*x, *y) == &*x ? a : b;
        };
    if (name == "gameAwards")
        return [](const Value& a, const Value& b) -> Value {
            auto x = awards_from_value(a), y = awards_from_value(b);
            if (!x) return b;
            if (!y) return a;
            return to_value(KorvelAward::best(*x, *y));
        };
    for (std::string_view smaller : {"gameTime", "gameNbSent", "gameTimeWorld", "gameNbSentWorld"})
        if (name == smaller) return by_number(false);
    for (std::string_view larger :
         {"gameEnergy", "gameWaveScore", "gameNbCleared", "gameNbExplosions", "gameScore", "gameNbClearedWorld",
          "gameNbExplosionsWorld", "gameMaxSeqNbCleared", "gameMaxSeqNbExplosions", "gameMaxSeqNbClearedWorld",
          "gameMaxSeqNbExplosionsWorld"})
        if (name == larger) return by_number(true);
    return {};
}

}  // namespace KorvelStats

std::vector<StatsLine> korvel_format_stats(const StatsTable& table) {
    auto find = [&](std::string_view name) -> const Value* {
        auto it = table.find(name);
        return it == table.end() ? nullptr : &it->second;
    };
    auto plain = [&](std::string_view name) {
        const Value* v = find(name);
        return v ? number_text(*v) : std::string();
    };
    auto time = [&](std::string_view name) {
        const Value* v = find(name);
        return v && is_number(*v) ? to_mm_ss(v->to_number()) : std::string();
    };
    auto points = [&](std::string_view name) {
        const Value* v = find(name);
        if (!v || !is_number(*v)) return std::string();
        double x = std::ceil(v->to_number());
        return std::isfinite(x) && std::fabs(x) < 9.0e18 ? to_ddd_ddd_ddd(std::int64_t(x)) : std::string();
    };
    return {
        {"WaveRequired", plain("gameNbSent"), plain("gameNbSentWorld")},
        {"WaveCleared", plain("gameNbCleared"), plain("gameNbClearedWorld")},
        {"WaveStreak", plain("gameMaxSeqNbCleared"), plain("gameMaxSeqNbClearedWorld")},
        {"WaveExplosions", plain("gameNbExplosions"), plain("gameNbExplosionsWorld")},
        {"WaveStreak", plain("gameMaxSeqNbExplosions"), plain("gameMaxSeqNbExplosionsWorld")},
        {"WaveTime", time("gameTime"), plain("gameTimeWorld")},
        {"WavePoints", points("gameWaveScore"), plain("gameScore")},
    };
}

}  // namespace korvel
