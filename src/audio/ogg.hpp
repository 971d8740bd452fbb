// The streaming decoder: a sound file arriving in any number of pieces is decoded as far as
// the bytes allow, and each flush moves what has been decoded so far into one OpenAL
// buffer. Ogg Vorbis is decoded by vorbisfile reading from the input memory file; any other
// data is kept whole and parsed as RIFF/WAVE at flush time.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "audio/memory_file.hpp"

namespace korvel {

class OggStreamDecoder {
public:
    // The output's first allocation, in bytes of decoded samples.
    static constexpr std::size_t kOutputStart = 65536;

    OggStreamDecoder();
    ~OggStreamDecoder();
    OggStreamDecoder(const OggStreamDecoder&) = delete;
    OggStreamDecoder& operator=(const OggStreamDecoder&) = delete;

    // Appends the bytes and decodes as far as possible. A piece shorter than the Ogg
    // headers is kept, and the open is tried again as more pieces arrive.
    void stream(std::span<const std::uint8_t> bytes);

    // Puts everything decoded so far into the buffer: 0 on success, −1 (Ogg) or 1 (WAVE)
    // after a printed line when the data cannot be loaded.
    int flush(ALuint buffer);

    // The same without OpenAL: the decoded samples not yet taken (16-bit signed
    // little-endian, interleaved), their channel count and rate. take() marks them read.
    struct Pcm {
        int channels = 0;
        long rate = 0;
        std::span<const std::uint8_t> bytes;
    };
    Pcm decoded();
    void take();

    bool is_ogg() const { return ogg_open_; }

private:
    enum class Kind { unknown, ogg, other };
    void try_open(bool final_attempt);
    void decode();

    struct Vorbis;
    std::unique_ptr<Vorbis> vorbis_;
    MemoryFile input_;
    MemoryFile output_;
    Kind kind_ = Kind::unknown;
    bool ogg_open_ = false;
    std::size_t last_attempt_ = 0;  // input size at the last failed open
};

// Decodes a whole sound file held in memory into the buffer (one decoder: stream, flush).
// Answers true when the buffer was filled.
bool alutLoadMemoryOGG(ALuint buffer, std::span<const std::uint8_t> bytes);

// Reads a file and loads it as above: 0, or −1 with "Error alutLoadOGG: Can't open ..."
// on standard error.
int alutLoadOGG(const std::string& filename, ALuint buffer);

}  // namespace korvel
