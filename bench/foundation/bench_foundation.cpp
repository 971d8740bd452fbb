/*
 * Times single foundation and signal operations: pivot maths, curve lookup and creation, signal
 * delivery, fiber ticks and random numbers. Inputs are built before the timed loop, so setup stays
 * out of the figures, and DoNotOptimize keeps the compiler from dropping results nobody reads. The
 * pivot benchmarks feed each result into the next pass, so their calls wait for one another and
 * show latency rather than throughput.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/curves.hpp"
#include "foundation/fiber.hpp"
#include "foundation/maths.hpp"
#include "foundation/random.hpp"
#include "signals/signal.hpp"

using namespace korvel;

static void PivotCompose(benchmark::State& state) {
    Pivot a{normalize(quat_rotation(0.3, 1, 1, 0)), Vec3{1, 2, 3}}, b = a;
    for (auto _ : state) {
        b = a * b;
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(PivotCompose);

// What the physics driver does per marble per sub-step.
static void TransformPoint(benchmark::State& state) {
    Pivot p{normalize(quat_rotation(0.7, 0, 1, 1)), Vec3{0, 0, 5}};
    Vec3 v{1, 2, 3};
    for (auto _ : state) {
        v = transform(p, v);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(TransformPoint);

// A sender moving its launch point around the planet.
static void SphericMove(benchmark::State& state) {
    Pivot p = make_spheric_pivot(0.3, 0.2, 12.0);
    for (auto _ : state) {
        p = spheric_pivot_move(p, Vec3{0.01, 0.02, 0});
        benchmark::DoNotOptimize(p);
    }
}
BENCHMARK(SphericMove);

// Environments and particles evaluate hundreds of curves per frame.
static void CurveEvaluate(benchmark::State& state) {
    CurveTRef c = make_curveT(0, 2, -1, 1, "aabdhmqtvwxyzzyxwvtqmhdbaa");
    double x = 0;
    for (auto _ : state) {
        // The test looks at the old x, so the sweep can end up to one step of 0.001 above 2 before
        // it restarts at 0.
        x = x > 2 ? 0 : x + 0.001;
        benchmark::DoNotOptimize((*c)(x));
    }
}
BENCHMARK(CurveEvaluate);

// Data tables build curves at load time through the memo.
static void CurveMemoHit(benchmark::State& state) {
    CurveTRef keep = make_curveT(0, 1, 0, 1, "amzma");
    for (auto _ : state) benchmark::DoNotOptimize(make_curveT(0, 1, 0, 1, "amzma"));
}
BENCHMARK(CurveMemoHit);

// The session statistics change every frame; each change reaches HUD, sounds and awards.
static void SignalSetWithListeners(benchmark::State& state) {
    auto s = make_signal(0);
    std::vector<ListenerToken> tokens;
    long sum = 0;
    for (int i = 0; i < state.range(0); ++i) {
        // Odd listeners are plain, even ones weak with their tokens kept until the function ends.
        // An argument of 8 gives four of each; 1 gives a single weak one.
        if (i % 2)
            s->listen([&sum](const int& v) { sum += v; });
        else
            tokens.push_back(s->listen_weak([&sum](const int& v) { sum -= v; }));
    }
    int v = 0;
    for (auto _ : state) s->set(++v);
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(SignalSetWithListeners)->Arg(1)->Arg(8)->Arg(64);

static void EventSendDerived(benchmark::State& state) {
    auto a = make_signal(1), b = make_signal(2);
    auto sum = signal_funcall([](int x, int y) { return x + y; }, a, b);
    int v = 0;
    for (auto _ : state) {
        // Only a changes: b stays 2, so the first pass reads 1 + 2 = 3.
        a->set(++v);
        benchmark::DoNotOptimize(sum->get());
    }
}
BENCHMARK(EventSendDerived);

// A game tick ticks every sender's task.
static void FiberTick(benchmark::State& state) {
    long launched = 0;
    Fiber f([&](Fiber& self) -> FiberTask {
        for (;;) {
            ++launched;
            // At 1/60 s a tick, 0.05 s lasts about three ticks, so most timed ticks find the fiber
            // asleep. The endless loop keeps it from finishing.
            co_await self.sleep(0.05);
        }
    });
    for (auto _ : state) benchmark::DoNotOptimize(f.tick(1.0 / 60));
    benchmark::DoNotOptimize(launched);
}
BENCHMARK(FiberTick);

static void RandomReal(benchmark::State& state) {
    Random r(1);
    for (auto _ : state) benchmark::DoNotOptimize(r.real());
}
BENCHMARK(RandomReal);

BENCHMARK_MAIN();
