// A sound design over the loopback rig, with option signals the test can move, and a way
// to look at the leaves of a definition.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/asset_catalogue.hpp"
#include "audio/al.hpp"
#include "audio/testkit.hpp"
#include "sound/gameplay_sounds.hpp"
#include "sound/sound_design.hpp"

namespace korvel::sound_test {

struct Leaf {
    std::string name;  // the sound, or the sound a stream plays
    bool stream = false;
    Factor gain;
    Factor pitch;
    bool looping = false;
    std::optional<double> init_delay;
    FaderMaker fader;
    Lock lock;
};

inline std::vector<Leaf> leaves(const AudioDefinition& d) {
    std::vector<Leaf> out;
    d.for_each_leaf([&](const AudioDefinition& leaf) {
        if (auto s = leaf.sound()) {
            const AudioSound& x = **s;
            out.push_back({x.name, false, x.gain, x.pitch, x.looping, x.init_delay, x.fader, x.lock});
        } else if (auto q = leaf.sequence()) {
            const AudioSequence& x = **q;
            out.push_back({x.stream_name, true, x.gain, x.pitch, false, x.init_delay, x.fader, x.lock});
        }
    });
    return out;
}

// Whether the pack has a sound of this name, and with how many channels (0: none).
inline int pack_channels(const std::string& name) {
    for (const auto& spec : korvel::assets::sounds)
        if (spec.name == name) return spec.channels;
    return 0;
}

// A short mono WAVE standing in for a pack sound (the decoder takes either format).
inline std::vector<std::uint8_t> stand_in(double seconds, int channels = 1) {
    return testkit::make_wave(channels, 16, 22050, testkit::to_pcm16(testkit::tone(440, seconds, 22050, channels, 0.3)));
}

class SoundDesign : public ::testing::Test {
protected:
    SignalPtr<Value> music = make_signal<Value>(Value(0.5));
    SignalPtr<Value> soundfx = make_signal<Value>(Value(0.5));
    double fps = 60.0;
    testkit::LoopbackRig rig;
    KorvelSounds sounds{rig.engine(), {.music = music, .soundfx = soundfx, .frame_rate = [this] { return fps; },
                                       .marble_sounds_debug = [] { return false; }}};

    AudioEngine& engine() { return rig.engine(); }
    // One frame of the game: the design's update, then the engine's.
    void frame(double dt = 1.0 / 60.0) {
        sounds.update(dt);
        rig.frame(dt);
    }
    void run(double seconds, double dt = 1.0 / 60.0) {
        for (double t = 0; t < seconds - 1e-9; t += dt) frame(dt);
    }
};

}  // namespace korvel::sound_test
