// Extracting every entry of the embedded pack: cold (a fresh directory, so every entry's
// checksum is checked once) and cached (checked entries answer views at once).
#include <benchmark/benchmark.h>

#include "assets/embedded_pack.hpp"
#include "assets/pack.hpp"

namespace {

using namespace korvel;

// Both benchmarks run the same extraction loop over the pack held in memory and differ only in how
// long their PakTable lives, since the table carries which entries have been checked.
PackSource embedded() {
    const auto bytes = embedded_pack_bytes();
    return PackInMemory{AssetBytes(bytes.data(), bytes.size(), nullptr)};
}

void extract_all(const PackSource& source, const PakTable& table, benchmark::State& state) {
    std::size_t bytes = 0;
    for (const auto& entry : table.entries()) {
        auto found = extract_from_pakfile(source, table, entry.name);
        // A missing entry marks the run as failed but does not leave this loop; it adds 0 bytes.
        if (!found) state.SkipWithError(("missing " + entry.name).c_str());
        bytes += found ? found->size() : 0;
        benchmark::DoNotOptimize(found);
    }
    state.counters["entries"] = static_cast<double>(table.size());
    // SetBytesProcessed replaces the total, so each pass adds to the earlier figure: two passes of
    // 10 MB report 20 MB.
    state.SetBytesProcessed(state.bytes_processed() + static_cast<std::int64_t>(bytes));
}

void BM_ExtractEveryEntryCold(benchmark::State& state) {
    const PackSource source = embedded();
    for (auto _ : state) {
        state.PauseTiming();
        // A table kept across iterations would make every pass after the first a cached one.
        PakTable table(embedded_pack_directory());
        state.ResumeTiming();
        extract_all(source, table, state);
    }
}
BENCHMARK(BM_ExtractEveryEntryCold)->Unit(benchmark::kMillisecond);

void BM_ExtractEveryEntryCached(benchmark::State& state) {
    const PackSource source = embedded();
    PakTable table(embedded_pack_directory());
    // This untimed pass checks each entry, so even the first timed iteration finds them checked.
    for (const auto& entry : table.entries()) extract_from_pakfile(source, table, entry.name);
    for (auto _ : state) extract_all(source, table, state);
}
BENCHMARK(BM_ExtractEveryEntryCached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
