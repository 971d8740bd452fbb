// The per-frame sound update of a running game: the sound design's easing and the engine's
// manager step, with 32 playing gameplay sources and the game music (four streams: the music
// and three ambience loops, all with dynamic gains). Mixing is done outside the timed part.
//   DecodePackSound   what a sound decoded at its first play costs: the pack's file decoded
//                     whole, as the file service's workers do it (a contact, a launch, a
//                     screen's click, the longest burning loop)
#include <benchmark/benchmark.h>

#include <chrono>

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "audio/ogg.hpp"
#include "audio/testkit.hpp"
#include "sound/gameplay_sounds.hpp"
#include "sound/sound_design.hpp"

using namespace korvel;

namespace {

constexpr int kRate = 44100;

void SoundFrame(benchmark::State& state) {
    testkit::LoopbackRig rig{kRate};
    auto loop = testkit::make_wave(1, 16, kRate, testkit::to_pcm16(testkit::noise(1.0, kRate, 1)));
    auto ambience = testkit::encode_ogg(testkit::noise(4.0, kRate, 2), 2, kRate);
    for (const char* name : {"ambi-lp", "Amb_SpiritWindLoop3", "nuclear_revolutions"}) rig.add_sound(name, ambience);
    for (const char* name : {"icemerge-lp-1", "icemerge-lp-2",
                             "icemerge-lp-3", "icemerge-lp-4", "marble-comet-lp", "e_burn_fire_1", "e_burn_fire_2B",
                             "e_burn_fire_1_steam", "e_burn_fire_2_steam", "e_ignite_lvl_1b", "e_ignite_lvl_2b", "e_ignite_lvl_3b"})
        rig.add_sound(name, loop);
    rig.add_sound("music-action-remix-2", testkit::encode_ogg(testkit::noise(30.0, kRate, 2), 2, kRate));
    KorvelSounds sounds(rig.engine(), {.frame_rate = [] { return 60.0; }, .marble_sounds_debug = [] { return false; }});
    auto release = sounds.register_sound_lock();
    sounds.music("action");
    // Burning, comet and freezing loops: 32 sources besides the music.
    std::vector<AudioSources> burning;
    std::size_t made = 0;
    for (int i = 0; made < 32; ++i) {
        Vec3 at{double(i % 4), 3.0, double(i / 4)};
        burning.push_back(sources_marble_ignited(sounds, i % 2 ? SoundMarbleMode::fire : SoundMarbleMode::ice, i % 4 == 1,
                                                 [at] { return at; }));
        made += burning.back().size();
    }
    for (int i = 0; i < 60; ++i) {
        sounds.update(1.0 / 60);
        rig.frame();
    }
    auto* device = dynamic_cast<LoopbackDevice*>(rig.engine().device());
    for (auto _ : state) {
        rig.advance(1.0 / 60);
        auto start = std::chrono::steady_clock::now();
        sounds.update(1.0 / 60);
        rig.files().tick();
        rig.engine().manager_update();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        device->render(kRate / 60);
    }
    state.counters["sources"] = double(rig.engine().manager_size());
    release();
}
BENCHMARK(SoundFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

void DecodePackSound(benchmark::State& state, const char* name) {
    register_embedded_pack();
    auto bytes = extract("data/sounds/" + std::string(name) + ".ogg");
    if (!bytes) {
        state.SkipWithError("the pack lacks the sound");
        return;
    }
    std::size_t samples = 0;
    for (auto _ : state) {
        OggStreamDecoder decoder;
        decoder.decode_whole();
        decoder.stream(bytes->bytes());
        decoder.finish();
        samples = decoder.decoded().bytes.size();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["decoded_kB"] = double(samples) / 1024.0;
}
BENCHMARK_CAPTURE(DecodePackSound, contact, "m-contact4-1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePackSound, launch, "launcher-x")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePackSound, travel, "e-trvl-new-1")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePackSound, click, "mmenu_select2")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DecodePackSound, burning, "e_burn_fire_1")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
