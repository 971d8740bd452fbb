// Streamed music: decoded piece by piece, bounded read-ahead, loops, and a stopped stream
// letting go of its read and its buffers.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/al.hpp"
#include "audio/engine.hpp"
#include "audio/ogg.hpp"
#include "audio/testkit.hpp"

using namespace korvel;
using testkit::LoopbackRig;

namespace {

constexpr int kStreamRate = 22050;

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
        rig.add_sound("music", testkit::encode_ogg(testkit::noise(12.0, kStreamRate, 2), 2, kStreamRate));
        rig.add_sound("short", testkit::encode_ogg(testkit::tone(330, 1.0, kStreamRate, 2, 0.3), 2, kStreamRate));
    }
    AudioEngine& engine() { return rig.engine(); }
    LoopbackRig rig;
};

TEST_F(Stream, PlaysInPiecesWithTheDecodedMusicAheadHeldNearThePreloadSize) {
    const std::size_t preload = 60000;
    auto s = engine().source(make_stream("music", {.preload_size = preload, .piece_size = 4096, .queued_buffers = 2}));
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
    EXPECT_LT(most, 12 * kStreamRate * 4 / 3);
    EXPECT_GT(t, 11.5);  // the whole music played
    EXPECT_TRUE(s[0]->has_ended());
    EXPECT_EQ(live_buffer_bytes(), 0);
}

// Long silence is a few bytes of file: one piece holds far more samples than the preload,
// and they are decoded into bounded buffers as the music plays, to its last sound.
TEST_F(Stream, APieceOfSilencePlaysInBoundedBuffersToTheEnd) {
    auto silence = testkit::tone(440, 20.0, kStreamRate, 2, 0.0);
    auto end = testkit::tone(330, 0.5, kStreamRate, 2, 0.5);
    silence.insert(silence.end(), end.begin(), end.end());
    rig.add_sound("quiet", testkit::encode_ogg(silence, 2, kStreamRate));
    auto s = engine().source(make_stream("quiet", {.preload_size = 60000}));
    long largest = 0;
    float loud = 0;
    double t = 0;
    for (; t < 24 && !s[0]->has_ended(); t += 1.0 / 60) {
        float p = testkit::peak(rig.frame());
        if (t > 19) loud = std::max(loud, p);
        live_buffer_bytes(nullptr, &largest);
    }
    EXPECT_LE(largest, long(OggStreamDecoder::kDecodeAhead) + 8192 * 2);
    EXPECT_GT(loud, 0.05f);
    EXPECT_GT(t, 20.0);
    EXPECT_TRUE(s[0]->has_ended());
}

// A loop streamed in small buffers sounds as the file looped whole: every refill and every
// new read of the file joins on the next sample, with no gap and no repeat, and nothing
// beyond a few small buffers is decoded at a time.
TEST(StreamLoop, AStreamedLoopJoinsSeamlesslyAcrossItsRefillsAndRereads) {
    constexpr int rate = 44100;
    LoopbackRig rig(rate);
    ASSERT_TRUE(rig.engine().is_initialized());
    const auto file = testkit::encode_ogg(testkit::noise(0.7, rate, 1, 0.5, 7), 1, rate);
    rig.add_sound("loop", file);
    OggStreamDecoder whole;
    whole.decode_whole();
    whole.stream(file);
    whole.finish();
    const auto pcm = whole.decoded();
    std::vector<float> ref(pcm.bytes.size() / 2);
    for (std::size_t i = 0; i < ref.size(); ++i)
        ref[i] = float(std::int16_t(pcm.bytes[2 * i] | (pcm.bytes[2 * i + 1] << 8))) / 32768.0f;
    ASSERT_GT(ref.size(), std::size_t(rate / 2));

    const std::size_t buffer = 8192, preload = 16384;
    auto s = rig.engine().source(make_stream("loop", {.looping = true, .preload_size = preload, .piece_size = 2048, .buffer_size = buffer}));
    std::vector<float> left;
    long largest = 0, most = 0;
    for (int f = 0; f < 60 * 4; ++f) {  // four seconds: five passes, over a hundred buffers
        auto out = rig.frame();
        for (std::size_t i = 0; i < out.size(); i += 2) left.push_back(out[i]);
        most = std::max(most, live_buffer_bytes(nullptr, &largest));
    }
    EXPECT_LE(largest, long(buffer));
    // The buffers queued on the source, and one decoded ahead past the bound.
    EXPECT_LE(most, long(preload + (StreamOptions{}.queued_buffers + 1) * buffer));
    EXPECT_GE(rig.files().reads_started(), 5);
    // The output is the file over and over, at one gain, from the first sample heard.
    std::size_t start = 0;
    while (start < left.size() && left[start] == 0.0f) ++start;
    ASSERT_LT(start, std::size_t(rate / 10)) << "the stream starts within a few frames";
    double num = 0, den = 0;
    for (std::size_t t = 2000; t < 6000; ++t) num += double(left[start + t]) * ref[t], den += double(ref[t]) * ref[t];
    const double gain = num / den;
    EXPECT_GT(gain, 0.3);
    double worst = 0;
    std::size_t worst_at = 0;
    const std::size_t end = left.size() - std::size_t(rate / 10);
    for (std::size_t t = 2000; start + t < end; ++t) {
        const double e = std::fabs(left[start + t] - gain * ref[t % ref.size()]);
        if (e > worst) worst = e, worst_at = t;
    }
    EXPECT_LT(worst, 0.002) << "at sample " << worst_at << " of " << ref.size() << " per pass";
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

// A file in a music slot that is not Ogg Vorbis (a WAVE, a picture), or Ogg that gives no
// sound, is named once on standard error and its looping stream ends instead of reading the
// file again every frame.
TEST_F(Stream, AFileThatGivesNoMusicIsToldOnceAndNotReadAgain) {
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.resize(3000, 0x42);
    auto ogg_junk = testkit::encode_ogg(testkit::tone(440, 0.5, kStreamRate, 1), 1, kStreamRate);
    ogg_junk.resize(58);  // the first page only: no headers after it
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* said;
    } cases[] = {
        {"wave", testkit::make_wave(1, 16, kStreamRate, std::vector<std::uint8_t>(8000, 1)), "is not Ogg Vorbis"},
        {"picture", png, "is not Ogg Vorbis"},
        {"cut-ogg", ogg_junk, "cannot be decoded"},
    };
    for (auto& c : cases) {
        rig.add_sound(c.name, c.bytes);
        int reads = rig.files().reads_started();
        testing::internal::CaptureStderr();
        auto s = engine().source(make_stream(c.name, {.looping = true, .piece_size = 1024}));
        rig.run(1.0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(s[0]->has_ended()) << c.name;
        EXPECT_EQ(rig.files().reads_started() - reads, 1) << c.name;
        EXPECT_NE(err.find(c.said), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << c.name << ": one line, got " << err;
    }
}

// Chained music plays every part, not only the first.
TEST_F(Stream, ChainedMusicPlaysEveryPart) {
    auto a = testkit::encode_ogg(testkit::tone(330, 1.0, kStreamRate, 2, 0.3), 2, kStreamRate, testkit::OggShape{.serial = 1});
    auto b = testkit::encode_ogg(testkit::tone(550, 1.0, kStreamRate, 2, 0.3), 2, kStreamRate, testkit::OggShape{.serial = 2, .page_per_packet = true});
    a.insert(a.end(), b.begin(), b.end());
    rig.add_sound("chained", a);
    auto s = engine().source(make_stream("chained", {.piece_size = 777}));
    double t = 0;
    float late = 0;
    for (; t < 4 && !s[0]->has_ended(); t += 1.0 / 60) {
        float p = testkit::peak(rig.frame());
        if (t > 1.3 && t < 1.8) late = std::max(late, p);
    }
    EXPECT_GT(late, 0.05f);  // the second part is heard
    EXPECT_GT(t, 1.9);
    EXPECT_TRUE(s[0]->has_ended());
}

TEST_F(Stream, AMissingStreamEndsItsSource) {
    auto s = engine().source(make_stream("nowhere"));
    rig.run(0.2);
    EXPECT_TRUE(s[0]->has_ended());
}

}  // namespace
