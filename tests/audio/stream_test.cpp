// Streamed music: decoded piece by piece, bounded read-ahead, loops, and a stopped stream
// letting go of its read and its buffers.
#include <gtest/gtest.h>

#include "audio/al.hpp"
#include "audio/engine.hpp"
#include "audio/testkit.hpp"

using namespace korvel;
using testkit::LoopbackRig;

namespace {

constexpr int kRate = 22050;

// Decoded bytes held in OpenAL buffers right now (the names are small integers).
long live_buffer_bytes(int* count = nullptr, long* largest = nullptr) {
    long bytes = 0;
    int n = 0;
    for (ALuint b = 1; b < 4096; ++b)
        if (alIsBuffer(b)) {
            long size = alGetBufferi(b, AL_SIZE);
            bytes += size;
            ++n;
            if (largest) *largest = std::max(*largest, size);
        }
    if (count) *count = n;
    return bytes;
}

class Stream : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.engine().is_initialized());
        rig.add_sound("music", testkit::encode_ogg(testkit::noise(12.0, kRate, 2), 2, kRate));
        rig.add_sound("short", testkit::encode_ogg(testkit::tone(330, 1.0, kRate, 2, 0.3), 2, kRate));
    }
    AudioEngine& engine() { return rig.engine(); }
    LoopbackRig rig;
};

TEST_F(Stream, PlaysInPiecesWithTheDecodedMusicAheadHeldNearThePreloadSize) {
    const std::size_t preload = 60000;
    auto s = engine().source(make_stream("music", {.preload_size = preload, .piece_size = 4096}));
    long most = 0, piece = 0;
    float loud = 0;
    double t = 0;
    for (; t < 14 && !s[0]->has_ended(); t += 1.0 / 60) {
        loud = std::max(loud, testkit::peak(rig.frame()));
        most = std::max(most, live_buffer_bytes(nullptr, &piece));
    }
    EXPECT_GT(loud, 0.05f);
    // Two pieces queued on the source, and waiting ones up to one piece past the bound.
    EXPECT_LT(piece, 100000);
    EXPECT_LE(most, long(preload) + 3 * piece);
    EXPECT_LT(most, 12 * kRate * 4 / 3);
    EXPECT_GT(t, 11.5);  // the whole music played
    EXPECT_TRUE(s[0]->has_ended());
    EXPECT_EQ(live_buffer_bytes(), 0);
}

TEST_F(Stream, ALoopingStreamReadsItsFileAgain) {
    auto s = engine().source(make_stream("short", {.looping = true}));
    rig.run(3.5);
    EXPECT_FALSE(s[0]->has_ended());
    EXPECT_EQ(alGetSourcei(s[0]->handle(), AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_GE(rig.files().reads_started(), 3);
}

TEST_F(Stream, AnEndedStreamCancelsItsReadAndFreesItsBuffers) {
    for (int change = 0; change < 4; ++change) {
        engine().main_music(make_stream("music", {.looping = true, .fader = make_fader({.out_delay = 0.3}), .piece_size = 8192}));
        rig.run(0.5);
        EXPECT_EQ(rig.files().reads_active(), 1);
    }
    engine().main_music(nullptr);
    rig.run(0.5);
    EXPECT_EQ(rig.files().reads_active(), 0);
    EXPECT_EQ(engine().manager_size(), 0u);
    int count = 0;
    EXPECT_EQ(live_buffer_bytes(&count), 0);
    EXPECT_EQ(count, 0);
}

TEST_F(Stream, AMissingStreamEndsItsSource) {
    auto s = engine().source(make_stream("nowhere"));
    rig.run(0.2);
    EXPECT_TRUE(s[0]->has_ended());
}

}  // namespace
