#include <benchmark/benchmark.h>

#include "foundation/maths.hpp"

using namespace korvel;

static void PivotCompose(benchmark::State& state) {
    Pivot a{normalize(quat_rotation(0.3, 1, 1, 0)), Vec3{1, 2, 3}}, b = a;
    for (auto _ : state) {
        b = a * b;
        benchmark::DoNotOptimize(b);
    }
}
BENCHMARK(PivotCompose);

BENCHMARK_MAIN();
