// CPU time of one game tick with a full planet: 250 marbles of the six basic kinds dropped
// around the cube planet, settled for two seconds, then ticked at 1/60 s with the mouse
// swaying the planet. Nothing is drawn: the world's effects are absent.
#include <benchmark/benchmark.h>

#include <cmath>

#include "foundation/random.hpp"
#include "game/core/world.hpp"

namespace korvel {
namespace {

std::shared_ptr<KorvelConfiguration> full_planet(int count) {
    auto c = std::make_shared<KorvelConfiguration>();
    c->name = "bench";
    c->shape = "CubicBase";
    Random r(20261215);
    std::vector<SnapshotItem> s;
    for (int i = 0; i < count; ++i) {
        const double z = 2.0 * r.real() - 1.0, a = 2.0 * PI * r.real();
        const double q = std::sqrt(std::fmax(0.0, 1.0 - z * z)), radius = 5.0 + 3.0 * r.real();
        s.push_back({false, int(r.integer(6)), Vec3{radius * q * std::cos(a), radius * q * std::sin(a), radius * z}});
    }
    c->snapshot = s;
    return c;
}

void BM_TickWith250Marbles(benchmark::State& state) {
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    auto world = Korvel_new({.resources = &resources,
                             .configuration = full_planet(250),
                             .game_control = &control,
                             .input = &input,
                             .time = [&now] { return now; }});
    int tick = 0;
    auto step = [&] {
        control.is_reload_snapshot = tick == 0;
        input.state.x = 6.0 * std::sin(tick * 0.05);
        now += 1.0 / 60;
        Korvel_update(*world);
        control.clear_msg();
        ++tick;
    };
    for (int i = 0; i < 120; ++i) step();
    for (auto _ : state) step();
    state.counters["marbles"] = double(world->Marble_.size());
    Korvel_destroy(*world);
}
BENCHMARK(BM_TickWith250Marbles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvel
BENCHMARK_MAIN();
