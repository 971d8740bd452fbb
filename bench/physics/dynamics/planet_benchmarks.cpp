#include "planet_benchmarks.hpp"

#include <benchmark/benchmark.h>

#include <memory>

#include "allocations.hpp"
#include "physics/scenes.hpp"

namespace korvel::bench {

namespace {

constexpr int rain_updates = 600;
constexpr int settle_updates = 300;

void report(benchmark::State& state, std::uint64_t allocations_during, double updates) {
    state.counters["update"] = benchmark::Counter(updates, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/update"] = double(allocations_during) / updates;
    state.counters["world_bytes"] = double(sizeof(BallWorld));
}

test::RainScript script_at(float dt) {
    test::RainScript s;
    s.dt = dt;
    return s;
}

void rain(benchmark::State& state, const std::function<CompiledShapeArgs()>& planet, float dt) {
    CompiledShapeArgs shape = planet();
    std::uint64_t allocated = 0;
    double updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<test::RainScene>(shape, script_at(dt));
        std::uint64_t before = allocations();
        state.ResumeTiming();
        scene->run(rain_updates);
        state.PauseTiming();
        allocated += allocations() - before;
        updates += rain_updates;
        benchmark::DoNotOptimize(scene->state_hash());
        scene.reset();
        state.ResumeTiming();
    }
    report(state, allocated, updates);
    state.counters["sub_steps"] = plan_sub_steps(dt).count;
}

void pile(benchmark::State& state, const std::function<CompiledShapeArgs()>& planet, float dt) {
    test::RainScene scene(planet(), script_at(dt));
    scene.run(rain_updates + settle_updates);
    state.counters["marbles"] = scene.dynamics().world().live_balls();
    std::uint64_t before = allocations();
    for (auto _ : state) scene.tick();
    report(state, allocations() - before, double(state.iterations()));
    state.counters["sub_steps"] = plan_sub_steps(dt).count;
}

}  // namespace

void register_planet_benchmarks(const std::string& name, std::function<CompiledShapeArgs()> planet, bool slow_frames) {
    for (const FrameRate& f : frame_rates) {
        if (!f.suffix.empty() && !slow_frames) continue;
        const float dt = f.dt;
        benchmark::RegisterBenchmark(("Rain250_" + name + f.suffix).c_str(),
                                     [planet, dt](benchmark::State& s) { rain(s, planet, dt); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Pile250_" + name + f.suffix).c_str(),
                                     [planet, dt](benchmark::State& s) { pile(s, planet, dt); })
            ->Unit(benchmark::kMicrosecond);
    }
}

}  // namespace korvel::bench
