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

void rain(benchmark::State& state, const std::function<CompiledShapeArgs()>& planet) {
    CompiledShapeArgs shape = planet();
    std::uint64_t allocated = 0;
    double updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<test::RainScene>(shape);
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
}

void pile(benchmark::State& state, const std::function<CompiledShapeArgs()>& planet) {
    test::RainScene scene(planet());
    scene.run(rain_updates + settle_updates);
    state.counters["marbles"] = scene.dynamics().world().live_balls();
    std::uint64_t before = allocations();
    for (auto _ : state) scene.tick();
    report(state, allocations() - before, double(state.iterations()));
}

}  // namespace

void register_planet_benchmarks(const std::string& name, std::function<CompiledShapeArgs()> planet) {
    benchmark::RegisterBenchmark(("Rain250_" + name).c_str(), [planet](benchmark::State& s) { rain(s, planet); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Pile250_" + name).c_str(), [planet](benchmark::State& s) { pile(s, planet); })
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace korvel::bench
