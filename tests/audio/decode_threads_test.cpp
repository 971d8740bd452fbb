// Sounds decoded away from the main thread, as the file service's workers decode them, and
// handed to the device on the main thread: a sound asked for before its decoding has ended
// waits, then plays whole; many decode at once while others play, and a sound given up
// while it decodes is dropped quietly. The ThreadSanitizer build runs these (label tsan).
#include <gtest/gtest.h>

#include <thread>

#include "audio/al.hpp"
#include "audio/engine.hpp"
#include "audio/testkit.hpp"

using namespace korvel;
using testkit::LoopbackRig;

namespace {

constexpr int kRate = 44100;

std::vector<std::uint8_t> ogg_tone(double seconds, double frequency) {
    return testkit::encode_ogg(testkit::tone(frequency, seconds, kRate, 1, 0.5), 1, kRate);
}

void wait_for_work(LoopbackRig& rig) {
    while (rig.files().work_unfinished() > 0) std::this_thread::yield();
}

TEST(DecodeThreads, ASoundAskedForBeforeItsDecodingEndsWaitsThenPlaysWhole) {
    LoopbackRig rig(kRate);
    rig.files().set_threads(true);
    rig.add_sound("tone", ogg_tone(0.5, 440));
    rig.files().hold_work(true);
    AudioSources s = rig.engine().source(make_sound("tone"));
    ASSERT_EQ(s.size(), 1u);
    for (int i = 0; i < 10; ++i) EXPECT_LT(testkit::peak(rig.frame()), 1e-4f) << "frame " << i;
    EXPECT_FALSE(s[0]->has_ended()) << "a sound still decoding waits";

    rig.files().hold_work(false);
    wait_for_work(rig);
    float loudest = 0;
    int sounding = 0;
    for (int i = 0; i < 90; ++i) {
        const float p = testkit::peak(rig.frame());
        loudest = std::max(loudest, p);
        sounding += p > 0.05f ? 1 : 0;
    }
    EXPECT_GT(loudest, 0.2f);
    EXPECT_NEAR(sounding, 30, 3) << "the whole half second plays, once";
    EXPECT_TRUE(s[0]->has_ended());
}

TEST(DecodeThreads, ManySoundsDecodeAtOnceWhileOthersPlayAndAGivenUpOneIsDropped) {
    LoopbackRig rig(kRate);
    rig.files().set_threads(true);
    rig.add_sound("loop", ogg_tone(0.3, 220));
    AudioSoundPtr looping = make_sound("loop", {.looping = true});
    rig.engine().handle(*looping);  // a source asks for its sound at its first step only
    wait_for_work(rig);
    AudioSources loop = rig.engine().source(looping);
    // A source starts within a few manager steps of its sound coming in.
    for (int i = 0; i < 10 && alGetSourcei(loop[0]->handle(), AL_SOURCE_STATE) != AL_PLAYING; ++i) rig.frame();
    ASSERT_EQ(alGetSourcei(loop[0]->handle(), AL_SOURCE_STATE), AL_PLAYING);

    constexpr int n = 12;
    for (int i = 0; i < n; ++i) rig.add_sound("s" + std::to_string(i), ogg_tone(0.2 + 0.05 * i, 300 + 40 * i));
    rig.add_sound("dropped", ogg_tone(1.0, 500));
    std::vector<AudioSoundPtr> sounds;
    for (int i = 0; i < n; ++i) {
        sounds.push_back(make_sound("s" + std::to_string(i)));
        rig.engine().handle(*sounds.back());
    }
    {
        AudioSoundPtr given_up = make_sound("dropped");
        rig.engine().handle(*given_up);
    }
    // The main thread goes on playing while the threads decode.
    for (int frame = 0; frame < 600 && rig.files().work_unfinished() > 0; ++frame) EXPECT_GT(testkit::peak(rig.frame()), 0.05f);
    wait_for_work(rig);
    rig.frame();
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(sounds[std::size_t(i)]->box->state(), SoundBuffer::State::ready) << i;
        // The buffer holds the whole sound: 2 bytes a sample.
        EXPECT_NEAR(alGetBufferi(sounds[std::size_t(i)]->box->buffer(), AL_SIZE), 2 * kRate * (0.2 + 0.05 * i), 4096) << i;
    }
    EXPECT_EQ(alGetSourcei(loop[0]->handle(), AL_SOURCE_STATE), AL_PLAYING);
}

}  // namespace
