// The statistics are updated once a frame with the whole planet's kind list.
#include <benchmark/benchmark.h>

#include "game/session/wave_info.hpp"

namespace korvel {
namespace {

void BM_WaveInfoTick(benchmark::State& state) {
    KorvelWaveInfo info;
    info.send(SessionAction::wave_prestart);
    info.send(SessionAction::wave_start);
    TickReport tick;
    tick.dt = tick.actual_dt = 1.0 / 60.0;
    for (int i = 0; i < state.range(0); ++i) tick.marbles_on_planet.push_back(i % 6);
    tick.marbles_any = tick.marbles_on_planet;
    for (auto _ : state) {
        tick.camera_velocity.x += 0.001f;  // a value that changes every frame, as it does in play
        info.update(tick);
    }
}
BENCHMARK(BM_WaveInfoTick)->Arg(50)->Arg(250);

void BM_WaveInfoMarbleEvents(benchmark::State& state) {
    KorvelWaveInfo info;
    for (auto _ : state) {
        info.marble_ignited({1, MarbleMode::info, {}});
        info.marble_change_state({1, MarbleMode::info, {}, MarbleState::pop});
        info.marble_explode({1, ExplosionCause::electricity, {}});
    }
}
BENCHMARK(BM_WaveInfoMarbleEvents);

}  // namespace
}  // namespace korvel

BENCHMARK_MAIN();
