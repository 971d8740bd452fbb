// The engine's per-frame work: the manager step over playing sources with a streaming music,
// and decoding one piece of a stream. Rendering (OpenAL's mixing, on its own thread in the
// game) is done outside the timed part.
#include <benchmark/benchmark.h>

#include <chrono>

#include "audio/al.hpp"
#include "audio/engine.hpp"
#include "audio/ogg.hpp"
#include "audio/testkit.hpp"

using namespace korvel;

namespace {

constexpr int kRate = 44100;

// 32 looping positioned sounds with dynamic gains, and a looping music stream.
struct Scene {
    testkit::LoopbackRig rig{kRate};
    std::vector<AudioSources> sources;

    Scene(int n, bool music) {
        rig.add_sound("loop", testkit::make_wave(1, 16, kRate, testkit::to_pcm16(testkit::noise(1.0, kRate, 1))));
        rig.add_sound("music", testkit::encode_ogg(testkit::noise(30.0, kRate, 2), 2, kRate));
        if (music) rig.engine().main_music(make_stream("music", {.looping = true}), 0.5);
        for (int i = 0; i < n; ++i) {
            Vec3 at{double(i % 8), 2.0, double(i / 8)};
            sources.push_back(rig.engine().source(make_sound("loop", {.gain = Factor([](double p) { return 0.5 + 0.5 * p; }), .looping = true}),
                                                  {.position = std::function<Vec3()>([at] { return at; })}));
        }
        rig.run(1.0);  // loaded and playing
    }
};

void ManagerUpdate(benchmark::State& state) {
    Scene scene(int(state.range(0)), state.range(1) != 0);
    auto* device = dynamic_cast<LoopbackDevice*>(scene.rig.engine().device());
    for (auto _ : state) {
        scene.rig.advance(1.0 / 60.0);
        auto start = std::chrono::steady_clock::now();
        scene.rig.files().tick();
        scene.rig.engine().manager_update();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        device->render(kRate / 60);
    }
    state.counters["sources"] = double(scene.rig.engine().manager_size());
}
// Arguments: sources, and whether a music streams (its decoding, spread over the frames,
// is most of the cost).
BENCHMARK(ManagerUpdate)->Args({32, 1})->Args({32, 0})->UseManualTime()->Unit(benchmark::kMicrosecond);

// Argument: the piece size (the game reads 40960 bytes at a time; small pieces show the
// cost of keeping the input as it arrives).
void DecodeStreamPiece(benchmark::State& state) {
    auto file = testkit::encode_ogg(testkit::noise(10.0, kRate, 2), 2, kRate);
    const std::size_t piece = std::size_t(state.range(0));
    std::size_t decoded = 0;
    for (auto _ : state) {
        OggStreamDecoder d;
        for (std::size_t at = 0; at < file.size(); at += piece) {
            d.stream(std::span(file).subspan(at, std::min<std::size_t>(piece, file.size() - at)));
            decoded += d.decoded().bytes.size();
            d.take();
        }
    }
    state.SetBytesProcessed(std::int64_t(decoded));
}
BENCHMARK(DecodeStreamPiece)->Arg(40960)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
