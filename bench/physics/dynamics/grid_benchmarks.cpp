// The broad phase alone: a grid holding a full planet's marbles (as many of 250 as random
// places on a sphere of radius 5.2 take with none closer than a diameter: 223), asked for the
// boxes a crowded tick asks for about each ball: its contacts (reach 1.3775, room for 20), a slide's neighbours (reach
// 1.02) and a target's overlap (reach 0.99). Every box differs from the one before, so each
// query walks the tree; the figure is the time of one walk.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/random.hpp"
#include "physics/collision/ball_grid.hpp"

namespace korvel {
namespace {

std::vector<Vec3f> full_planet() {
    Random r(7);
    std::vector<Vec3f> balls;
    for (int tries = 0; tries < 200000 && balls.size() < 250; ++tries) {
        Vec3f p{float(r.real() * 2 - 1), float(r.real() * 2 - 1), float(r.real() * 2 - 1)};
        const float l = length(p);
        if (!(l > 0.1f && l <= 1.0f)) continue;
        p = (5.2f / l) * p;
        bool clear = true;
        for (const Vec3f& q : balls) clear = clear && length2(p - q) >= 1.0f;
        if (clear) balls.push_back(p);
    }
    return balls;
}

void BM_GridQueriesOnAFullPlanet(benchmark::State& state) {
    const std::vector<Vec3f> balls = full_planet();
    auto grid = std::make_unique<BallGrid>();
    for (std::size_t i = 0; i < balls.size(); ++i) grid->enter(int(i), BallGrid::key_of(balls[i]));
    struct Ask {
        float reach;
        std::size_t room;
    };
    constexpr std::array<Ask, 3> asks{{{1.3775f, 20}, {1.02f, 250}, {0.99f, 250}}};
    std::array<std::uint8_t, 250> out;
    std::int64_t queries = 0, found = 0;
    for (auto _ : state) {
        for (const Ask& ask : asks)
            for (const Vec3f& p : balls) {
                const Vec3f reach{ask.reach, ask.reach, ask.reach};
                found += grid->query_box(p - reach, p + reach, std::span(out.data(), ask.room));
                ++queries;
            }
        benchmark::DoNotOptimize(out);
    }
    state.counters["balls"] = double(balls.size());
    state.counters["found_per_query"] = double(found) / double(queries);
    state.counters["ns_per_query"] =
        benchmark::Counter(double(queries), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GridQueriesOnAFullPlanet)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel
