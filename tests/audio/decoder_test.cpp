// The native loaders: the WAVE parser, the memory file and the streaming Ogg decoder.
#include <gtest/gtest.h>

#include <cstring>

#include "audio/al.hpp"
#include "audio/device.hpp"
#include "audio/memory_file.hpp"
#include "audio/ogg.hpp"
#include "audio/testkit.hpp"
#include "audio/wave.hpp"

using namespace korvel;
using testkit::make_wave;

namespace {

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t v = 0) { return std::vector<std::uint8_t>(n, v); }

std::string refusal(const std::vector<std::uint8_t>& file) {
    auto r = parse_wave(file);
    auto* s = std::get_if<std::string>(&r);
    return s ? *s : std::string();
}

TEST(WaveParser, RefusesWhatItCannotLoadWithItsMessage) {
    const std::string e = "Error alutLoadWAVFromBuffer: ";
    auto pcm6 = bytes_of(6);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::string message;
    } cases[] = {
        {"49 bytes", make_wave(1, 16, 8000, bytes_of(5)), e + "Not 'fmt '  instead 'fmt ' :(\n"},
        {"short header is not read past", bytes_of(14, 'x'), e + "Not 'fmt '  instead 'xx?" "?' :(\n"},
        {"not PCM", make_wave(1, 16, 8000, pcm6, -1, 3), e + "Not PCM :(\n"},
        {"24-bit stereo", make_wave(2, 24, 8000, pcm6), e + "Incompatible format (2, 24) :(\n"},
        {"three channels", make_wave(3, 16, 8000, pcm6), e + "Incompatible format (3, 16) :(\n"},
        {"size one past the end", make_wave(1, 16, 8000, pcm6, 6 + 1), e + "Chunk size too big!!! :(\n"},
    };
    for (auto& c : cases) EXPECT_EQ(refusal(c.file), c.message) << c.what;

    auto no_data = make_wave(1, 16, 8000, pcm6);
    std::memcpy(no_data.data() + 36, "junk", 4);
    EXPECT_EQ(refusal(no_data), e + "Not 'data' :(\n");
}

TEST(WaveParser, AcceptsWholeFramesAndCutsAPartialOne) {
    // 50 bytes with a zero-length data chunk: an empty sound.
    auto empty = make_wave(1, 16, 8000, bytes_of(6), 0);
    ASSERT_EQ(empty.size(), 50u);
    auto r = parse_wave(empty);
    ASSERT_TRUE(std::holds_alternative<WaveData>(r)) << std::get<std::string>(r);
    EXPECT_EQ(std::get<WaveData>(r).samples.size(), 0u);

    // 7 bytes of 16-bit stereo: one whole frame of 4 bytes.
    auto partial = make_wave(2, 16, 22050, bytes_of(7));
    r = parse_wave(partial);
    ASSERT_TRUE(std::holds_alternative<WaveData>(r));
    const WaveData& w = std::get<WaveData>(r);
    EXPECT_EQ(w.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(w.rate, 22050);
    EXPECT_EQ(w.samples.size(), 4u);
}

TEST(MemoryFile, CopiesWhatItIsGivenAndCompacts) {
    MemoryFile f;
    std::vector<std::uint8_t> piece = {1, 2, 3, 4};
    ASSERT_TRUE(f.write(piece));
    piece.assign(4, 9);  // the caller reuses its piece
    ASSERT_TRUE(f.write(std::vector<std::uint8_t>{5, 6}));
    std::uint8_t out[4];
    EXPECT_EQ(f.read(out, 2, 2), 2u);  // two whole 2-byte elements
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(f.read(out, 3, 1), 0u);  // 2 bytes left: no whole 3-byte element
    f.compact();
    EXPECT_EQ(f.index(), 0u);
    ASSERT_EQ(f.unread().size(), 2u);
    EXPECT_EQ(f.unread()[0], 5);
}

class OggDecoder : public ::testing::Test {
protected:
    static std::vector<std::uint8_t> decode(const std::vector<std::uint8_t>& file, std::size_t piece) {
        OggStreamDecoder d;
        std::vector<std::uint8_t> out;
        for (std::size_t at = 0; at < file.size(); at += piece) {
            d.stream(std::span(file).subspan(at, std::min(piece, file.size() - at)));
            auto pcm = d.decoded();
            out.insert(out.end(), pcm.bytes.begin(), pcm.bytes.end());
            d.take();
        }
        d.finish();
        for (auto pcm = d.decoded(); !pcm.bytes.empty(); pcm = d.decoded()) {
            out.insert(out.end(), pcm.bytes.begin(), pcm.bytes.end());
            d.take();
        }
        return out;
    }
    static std::vector<std::uint8_t> chain(std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
};

TEST_F(OggDecoder, OneByteAtATimeGivesTheSameSamplesAsTheWhole) {
    auto file = testkit::encode_ogg(testkit::noise(0.5, 22050, 2), 2, 22050);
    auto whole = decode(file, file.size());
    EXPECT_EQ(whole.size(), std::size_t(0.5 * 22050) * 2 * 2);
    EXPECT_EQ(decode(file, 1), whole);
    EXPECT_EQ(decode(file, 4097), whole);
}

// Several logical streams one after another, as common tools write them: every cut gives
// all of them, and the same samples as the whole file, whether the next stream's headers
// fall within one piece or across several.
TEST_F(OggDecoder, ChainedStreamsCutAnywhereGiveEveryStream) {
    using testkit::OggShape;
    const int rate = 22050;
    auto first = testkit::encode_ogg(testkit::tone(440, 0.3, rate, 2), 2, rate, OggShape{.serial = 1});
    auto second = testkit::encode_ogg(testkit::noise(0.4, rate, 2), 2, rate, OggShape{.serial = 2, .page_per_packet = true});
    auto third = testkit::encode_ogg(testkit::tone(660, 0.2, rate, 2), 2, rate, OggShape{.serial = 3});
    auto file = chain({first, second, third});
    auto whole = decode(file, file.size());
    EXPECT_EQ(whole.size(), (std::size_t(0.3 * rate) + std::size_t(0.4 * rate) + std::size_t(0.2 * rate)) * 2 * 2);
    for (std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(100), std::size_t(4096), first.size(),
                              first.size() + 30, first.size() + 1})
        EXPECT_EQ(decode(file, piece), whole) << "pieces of " << piece;
}

// A mono stream chained after a stereo one plays in the first stream's format: one source
// plays one format.
TEST_F(OggDecoder, AChainedStreamOfOtherChannelsTakesTheFirstOnesFormat) {
    using testkit::OggShape;
    const int rate = 22050;
    auto file = chain({testkit::encode_ogg(testkit::tone(440, 0.2, rate, 2), 2, rate, OggShape{.serial = 5}),
                       testkit::encode_ogg(testkit::tone(440, 0.2, rate, 1), 1, rate, OggShape{.serial = 6})});
    OggStreamDecoder d;
    d.stream(file);
    d.finish();
    auto pcm = d.decoded();
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.bytes.size(), std::size_t(0.2 * rate) * 2 * 2 * 2);
    EXPECT_EQ(decode(file, 333), decode(file, file.size()));
}

// Silence takes a few bytes a packet and decodes to thousands of samples: what one piece
// decodes to waits in bounded parts, each given once the one before has been taken, and
// a sound decoded whole stops at its limit with one line.
TEST_F(OggDecoder, ALittleInputDecodesToBoundedParts) {
    const int rate = 22050;
    auto file = testkit::encode_ogg(testkit::tone(440, 20.0, rate, 2, 0.0), 2, rate);
    const std::size_t total = std::size_t(20 * rate) * 2 * 2;
    ASSERT_LT(file.size(), OggStreamDecoder::kDecodeAhead / 50);
    OggStreamDecoder d;
    d.stream(file);
    d.finish();
    std::size_t parts = 0, got = 0;
    for (auto pcm = d.decoded(); !pcm.bytes.empty(); pcm = d.decoded(), ++parts) {
        // Past the bound by at most one packet's samples.
        EXPECT_LE(pcm.bytes.size(), OggStreamDecoder::kDecodeAhead + 8192 * 2);
        got += pcm.bytes.size();
        d.take();
    }
    EXPECT_EQ(got, total);
    EXPECT_GE(parts, 2u);
    EXPECT_EQ(decode(file, 1000), decode(file, file.size()));

    auto device = LoopbackDevice::open();
    ASSERT_TRUE(device);
    ALuint b = alGenOneBuffer();
    OggStreamDecoder whole;
    whole.decode_whole(100000);
    whole.stream(file);
    whole.finish();
    testing::internal::CaptureStderr();
    EXPECT_EQ(whole.flush(b), 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(whole.cut());
    EXPECT_GE(alGetBufferi(b, AL_SIZE), 100000);
    EXPECT_LT(alGetBufferi(b, AL_SIZE), 100000 + 8192 * 2);
    EXPECT_EQ(said, "Error alutLoadOGG: Sound cut after " + std::to_string(alGetBufferi(b, AL_SIZE)) + " bytes of samples\n");
    alDeleteOneBuffer(b);
}

// Only mono and stereo play: a stream of more channels is refused before anything is
// decoded, the same whole or in pieces.
TEST_F(OggDecoder, MoreThanTwoChannelsAreRefusedUndecoded) {
    auto file = testkit::encode_ogg(testkit::tone(440, 0.5, 22050, 3), 3, 22050);
    EXPECT_TRUE(decode(file, 100).empty());
    EXPECT_TRUE(decode(file, file.size()).empty());
    auto device = LoopbackDevice::open();
    ASSERT_TRUE(device);
    ALuint b = alGenOneBuffer();
    OggStreamDecoder d;
    d.stream(file);
    d.finish();
    testing::internal::CaptureStderr();
    EXPECT_EQ(d.flush(b), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error alutLoadOGG: Incompatible format (3 channels) :(\n");
    alDeleteOneBuffer(b);
}

TEST_F(OggDecoder, ATruncatedFileGivesWhatItHolds) {
    auto file = testkit::encode_ogg(testkit::noise(4.0, 22050, 1), 1, 22050);
    file.resize(file.size() / 2);
    auto got = decode(file, 1000);
    EXPECT_GT(got.size(), 0u);
    EXPECT_LT(got.size(), std::size_t(4 * 22050) * 2);
}

TEST_F(OggDecoder, FlushesIntoBuffersAndTakesWaveFilesToo) {
    auto device = LoopbackDevice::open();
    ASSERT_TRUE(device);
    ALuint b = alGenOneBuffer();

    OggStreamDecoder ogg;
    ogg.stream(testkit::encode_ogg(testkit::tone(440, 0.25, 22050, 1), 1, 22050));
    EXPECT_EQ(ogg.flush(b), 0);
    EXPECT_EQ(alGetBufferi(b, AL_CHANNELS), 1);
    EXPECT_EQ(alGetBufferi(b, AL_FREQUENCY), 22050);
    EXPECT_EQ(alGetBufferi(b, AL_SIZE), int(0.25 * 22050) * 2);
    // Flushing again with nothing new gives an empty buffer.
    EXPECT_EQ(ogg.flush(b), 0);
    EXPECT_EQ(alGetBufferi(b, AL_SIZE), 0);

    // Not Ogg: kept whole, in pieces, and parsed as WAVE at the flush.
    auto wave = make_wave(2, 16, 11025, bytes_of(400));
    OggStreamDecoder other;
    for (std::size_t at = 0; at < wave.size(); at += 3) other.stream(std::span(wave).subspan(at, std::min<std::size_t>(3, wave.size() - at)));
    EXPECT_EQ(other.flush(b), 0);
    EXPECT_EQ(alGetBufferi(b, AL_SIZE), 400);
    EXPECT_EQ(alGetBufferi(b, AL_CHANNELS), 2);

    // Neither: refused by the WAVE parser.
    OggStreamDecoder junk;
    junk.stream(bytes_of(100, 'j'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(junk.flush(b), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Not 'fmt '"), std::string::npos);

    // An empty file tells no kind: nothing is decoded and the WAVE parser refuses it.
    OggStreamDecoder empty;
    empty.finish();
    EXPECT_TRUE(empty.decoded().bytes.empty());
    EXPECT_FALSE(empty.is_ogg());
    testing::internal::CaptureStderr();
    EXPECT_EQ(empty.flush(b), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    alDeleteOneBuffer(b);
}

// Writers put other chunks before and between "fmt " and "data": they are walked past,
// odd sizes padded.
TEST(WaveParser, WalksPastOtherChunks) {
    auto base = make_wave(2, 16, 11025, bytes_of(400, 7));
    auto chunk = [](const char* id, std::size_t size) {
        std::vector<std::uint8_t> c(id, id + 4);
        for (int i = 0; i < 4; ++i) c.push_back(std::uint8_t(size >> (8 * i)));
        c.resize(8 + size + (size & 1), 'x');
        return c;
    };
    auto list = chunk("LIST", 27), fact = chunk("fact", 4);
    std::vector<std::uint8_t> file(base.begin(), base.begin() + 12);
    file.insert(file.end(), list.begin(), list.end());
    file.insert(file.end(), base.begin() + 12, base.begin() + 36);  // "fmt "
    file.insert(file.end(), fact.begin(), fact.end());
    file.insert(file.end(), base.begin() + 36, base.end());  // "data"
    auto r = parse_wave(file);
    ASSERT_TRUE(std::holds_alternative<WaveData>(r)) << std::get<std::string>(r);
    const WaveData& w = std::get<WaveData>(r);
    EXPECT_EQ(w.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(w.rate, 11025);
    ASSERT_EQ(w.samples.size(), 400u);
    EXPECT_EQ(w.samples[0], 7);
    // A chunk claiming more bytes than the file holds ends the walk: no "data" is found.
    std::vector<std::uint8_t> cut(file.begin(), file.begin() + 12 + 8 + 28 + 24);
    auto huge = chunk("fact", 0);
    huge[4] = huge[5] = huge[6] = huge[7] = 0xff;
    cut.insert(cut.end(), huge.begin(), huge.end());
    cut.insert(cut.end(), 40, 0);
    EXPECT_EQ(refusal(cut), "Error alutLoadWAVFromBuffer: Not 'data' :(\n");
}

TEST(WaveLoader, EmptyDataLoadsAnEmptyBufferAndABadRateIsAnError) {
    auto device = LoopbackDevice::open();
    ASSERT_TRUE(device);
    ALuint b = alGenOneBuffer();
    EXPECT_EQ(alutLoadWAVFromBuffer(make_wave(1, 16, 8000, bytes_of(6), 0), b), 0);
    EXPECT_EQ(alGetBufferi(b, AL_SIZE), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(alutLoadWAVFromBuffer(make_wave(1, 16, 0, bytes_of(6)), b), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("AL_INVALID_VALUE"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(alutLoadWAV("/nonexistent/x.wav", b), 1);
    EXPECT_EQ(alutLoadOGG("/nonexistent/x.ogg", b), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Error alutLoadWAV: Can't open /nonexistent/x.wav\nError alutLoadOGG: Can't open /nonexistent/x.ogg\n");
    alDeleteOneBuffer(b);
}

TEST(AlBinding, ErrorTexts) {
    EXPECT_EQ(alErrorString(AL_NO_ERROR), "AL_NO_ERROR");
    EXPECT_EQ(alErrorString(AL_INVALID_OPERATION), "AL_INVALID_OPERATION");
    EXPECT_EQ(alErrorString(40970), "AL_ERROR 40970");
    EXPECT_EQ(alcErrorString(ALC_INVALID_DEVICE), "ALC_INVALID_DEVICE");
    EXPECT_EQ(alcErrorString(7), "ALC_ERROR 7");
}

}  // namespace
