// The physics benchmarks: the ball world on the test planet (a rounded box), and the same
// scenes in Bullet. Planet shapes register their own scenes with register_planet_benchmarks.
#include <benchmark/benchmark.h>

#include "bullet_benchmarks.hpp"
#include "physics/rounded_box.hpp"
#include "planet_benchmarks.hpp"

int main(int argc, char** argv) {
    static const korvel::test::RoundedBox box;
    korvel::bench::register_planet_benchmarks("Korvel", [] { return korvel::CompiledShapeArgs{box.args()}; }, true);
    korvel::bench::register_bullet_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
