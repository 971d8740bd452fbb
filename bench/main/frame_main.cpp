// The game keeps what a frame frees for the next one; its frames are measured so here too.
#include <benchmark/benchmark.h>

#include "foundation/program.hpp"

int main(int argc, char** argv) {
    korvel::keep_freed_memory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
