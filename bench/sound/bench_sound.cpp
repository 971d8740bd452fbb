// The per-frame sound update of a running game: the sound design's easing and the engine's
// manager step, with 32 playing gameplay sources and the game music (a stream and three
// ambience loops, all with dynamic gains). Mixing is done outside the timed part.
#include <benchmark/benchmark.h>

#include <chrono>

#include "audio/testkit.hpp"
#include "sound/gameplay_sounds.hpp"
#include "sound/sound_design.hpp"

using namespace korvel;

namespace {

constexpr int kRate = 44100;

void SoundFrame(benchmark::State& state) {
    testkit::LoopbackRig rig{kRate};
    auto loop = testkit::make_wave(1, 16, kRate, testkit::to_pcm16(testkit::noise(1.0, kRate, 1)));
    for (const char* name : {"ambi-lp", "Amb_SpiritWindLoop3", "nuclear_revolutions", "icemerge-lp-1", "icemerge-lp-2",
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

}  // namespace

BENCHMARK_MAIN();
