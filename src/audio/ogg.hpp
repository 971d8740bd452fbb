// The streaming decoder: a sound file arriving in any number of pieces is decoded as far as
// the bytes allow, and each flush moves what has been decoded so far into one OpenAL
// buffer. Ogg Vorbis is decoded by vorbisfile reading from the input memory file; any other
// data is kept whole and parsed as RIFF/WAVE at flush time.
//
// vorbisfile reads an unseekable input forwards and takes "no more bytes" for the end of the
// file. Within one logical stream that is harmless (it goes on when more arrive), but while
// it reads the headers of the next stream of a chained file it would give the stream up. So
// it is shown only whole pages, and never the start of a stream before all its headers have
// arrived; the end of the input is shown at the last decoding. Whatever the pieces, the
// samples are those of decoding the whole file at once.
#pragma once

#include <AL/al.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "audio/memory_file.hpp"

namespace korvel {

class OggStreamDecoder {
public:
    // The output's first allocation, in bytes of decoded samples.
    static constexpr std::size_t kOutputStart = 65536;
    // Decoding pauses once this many decoded bytes wait to be taken, and goes on at the next
    // stream() or decoded() after a take(). A few bytes of Vorbis can stand for thousands of
    // samples, so a piece of the input alone says nothing about the memory it decodes to.
    static constexpr std::size_t kDecodeAhead = std::size_t(1) << 20;
    // A sound decoded whole into one buffer holds at most this many bytes (over six
    // minutes of 44.1 kHz stereo); the rest is cut.
    static constexpr std::size_t kWholeLimit = std::size_t(64) << 20;

    OggStreamDecoder();
    ~OggStreamDecoder();
    OggStreamDecoder(const OggStreamDecoder&) = delete;
    OggStreamDecoder& operator=(const OggStreamDecoder&) = delete;

    // Appends the bytes and decodes as far as possible. A piece shorter than the Ogg
    // headers is kept, and the open is tried again as more pieces arrive.
    void stream(std::span<const std::uint8_t> bytes);

    // Puts everything decoded so far into the buffer, or of Ogg Vorbis at most `at_most`
    // bytes (whole frames; the rest stays for the next flush): 0 on success, −1 (Ogg) or
    // 1 (WAVE) after a printed line when the data cannot be loaded.
    int flush(ALuint buffer, std::size_t at_most = SIZE_MAX);

    // The same without OpenAL: the decoded samples not yet taken (16-bit signed
    // little-endian, interleaved), their channel count and rate. take() marks them read.
    // Empty when nothing more can be decoded from the bytes given so far.
    struct Pcm {
        int channels = 0;
        long rate = 0;
        std::span<const std::uint8_t> bytes;
    };
    Pcm decoded();
    void take();

    // Decoding pauses once this many decoded bytes wait (kDecodeAhead unless set): a stream
    // that flushes small buffers keeps no more than a few of them decoded ahead.
    void decode_ahead(std::size_t bytes) { decode_ahead_ = bytes; }

    bool is_ogg() const { return ogg_open_; }
    // vorbisfile's read callback over the decoder's visible input.
    static std::size_t read_callback(void* destination, std::size_t elem, std::size_t count, void* decoder);
    // The data is known not to be Ogg (it does not begin with an Ogg page).
    bool is_not_ogg() const { return kind_ == Kind::other; }

    // The input ends here: what remains is decoded at the next decoded() or flush(). A
    // decoder that is never told so finishes at its first flush, as a whole file does.
    void finish() { final_ = true; }

    // The file goes into one buffer at the first flush: decoding does not pause, up to
    // `limit` bytes. cut() answers whether a longer sound was cut there.
    void decode_whole(std::size_t limit = kWholeLimit) { whole_limit_ = limit; }
    bool cut() const { return cut_; }

private:
    enum class Kind { unknown, ogg, other };
    void try_open();
    void decode();
    void scan(std::span<const std::uint8_t> bytes);
    // The bytes vorbisfile may read now, from the input's start.
    std::size_t window() const;
    std::size_t read_visible(void* destination, std::size_t elem, std::size_t count);
    void compact_input();
    void append(std::span<const std::uint8_t> pcm, int channels);

    struct Vorbis;
    std::unique_ptr<Vorbis> vorbis_;
    MemoryFile input_;
    MemoryFile output_;
    Kind kind_ = Kind::unknown;
    bool ogg_open_ = false;
    bool final_ = false;
    bool failed_ = false;           // the decoder gave an error: nothing more is decoded
    bool cut_ = false;              // a whole sound reached the limit: nothing more is decoded
    std::size_t whole_limit_ = 0;   // decode_whole()'s limit; 0 while streaming
    std::size_t decode_ahead_ = kDecodeAhead;
    std::size_t last_attempt_ = 0;  // visible bytes at the last failed open
    // Page scanning, in offsets from the file's start. base_ is the offset of the input's
    // first byte (consumed bytes are dropped from the input).
    std::size_t base_ = 0;
    std::size_t scanned_ = 0;          // end of the last whole page (or skipped junk)
    std::size_t gate_ = SIZE_MAX;      // start of streams whose headers are incomplete
    bool gate_has_vorbis_ = false;
    std::vector<std::pair<int, int>> pending_;  // (serial, header packets seen) behind the gate
    // The format of the samples given out: the first stream's. A later stream of other
    // channels is converted to it, since one source plays one format.
    int channels_ = 0;
    long rate_ = 0;
};

// Decodes a whole sound file held in memory into the buffer (one decoder: stream, flush).
// Answers true when the buffer was filled.
bool alutLoadMemoryOGG(ALuint buffer, std::span<const std::uint8_t> bytes);

// Reads a file and loads it as above: 0, or −1 with "Error alutLoadOGG: Can't open ..."
// on standard error.
int alutLoadOGG(const std::string& filename, ALuint buffer);

}  // namespace korvel
