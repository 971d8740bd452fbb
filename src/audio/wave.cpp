/*
 * Turns WAVE bytes into the contents of an OpenAL buffer. alutLoadWAV() reads a whole file and
 * hands it to alutLoadWAVFromBuffer(), which has parse_wave() check it and then uploads the
 * samples. parse_wave() itself does not touch OpenAL: it answers either a description whose
 * samples point into the caller's bytes, or an error message. Both loaders return 0 on success and
 * 1 on failure.
 */
#include "audio/wave.hpp"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "audio/al.hpp"

namespace korvel {

namespace {

// Neither reader checks bounds: the caller makes sure the bytes are there.
std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    // The top byte is widened to unsigned first, since shifting it as an int could reach the sign
    // bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
bool word_at(std::span<const std::uint8_t> b, std::size_t at, const char* w) {
    return b.size() >= at + 4 && std::memcmp(b.data() + at, w, 4) == 0;
}

constexpr const char* kPrefix = "Error alutLoadWAVFromBuffer: ";

}  // namespace

std::variant<WaveData, std::string> parse_wave(std::span<const std::uint8_t> b) {
    // The chunks after the 12-byte RIFF header, walked in order: writers put others (LIST,
    // fact, ...) before or between "fmt " and "data". Each chunk is padded to an even size.
    std::size_t fmt = 0, fmt_size = 0, data = 0, data_size = 0;
    bool have_fmt = false, have_data = false;
    // A shorter input is not walked at all and gets the 'fmt ' error below. With a 44-byte header
    // that means at least 6 bytes of samples.
    if (b.size() >= 50) {
        for (std::size_t at = 12; at + 8 <= b.size() && !(have_fmt && have_data);) {
            std::size_t size = u32(b, at + 4);
            // A "data" chunk that comes before "fmt " is skipped like any other.
            if (!have_fmt && word_at(b, at, "fmt ")) {
                have_fmt = true;
                fmt = at + 8;
                fmt_size = size;
            } else if (have_fmt && word_at(b, at, "data")) {
                have_data = true;
                data = at + 8;
                data_size = size;
                // Leaves before the size check, so an oversized "data" chunk gets its own message
                // further down.
                break;
            }
            // Subtracting cannot wrap, as the loop ensures at + 8 <= b.size().
            if (size > b.size() - at - 8) break;
            // A 5-byte chunk takes 8 + 5 + 1 = 14 bytes.
            at += 8 + size + (size & 1);
        }
    }
    if (!have_fmt || fmt_size < 16 || fmt + 16 > b.size()) {
        // Bytes past the end of a short file show as '?'.
        char got[4];
        for (std::size_t i = 0; i < 4; ++i) got[i] = 12 + i < b.size() ? char(b[12 + i]) : '?';
        return std::string(kPrefix) + "Not 'fmt '  instead '" + std::string(got, 4) + "' :(\n";
    }
    if (u16(b, fmt) != 1) return std::string(kPrefix) + "Not PCM :(\n";
    WaveData w;
    w.channels = int(u16(b, fmt + 2));
    w.bits = int(u16(b, fmt + 14));
    if (w.channels == 1 && w.bits == 8) w.format = AL_FORMAT_MONO8;
    else if (w.channels == 2 && w.bits == 8) w.format = AL_FORMAT_STEREO8;
    else if (w.channels == 1 && w.bits == 16) w.format = AL_FORMAT_MONO16;
    else if (w.channels == 2 && w.bits == 16) w.format = AL_FORMAT_STEREO16;
    else
        return std::string(kPrefix) + "Incompatible format (" + std::to_string(w.channels) + ", " + std::to_string(w.bits) +
               ") :(\n";
    if (!have_data) return std::string(kPrefix) + "Not 'data' :(\n";
    // data is at most b.size(), so a size field larger than what is left is caught without
    // overflow.
    if (data_size > b.size() - data) return std::string(kPrefix) + "Chunk size too big!!! :(\n";
    // OpenAL refuses a size that is not whole frames; a cut-off last frame is dropped.
    std::size_t frame = std::size_t(w.channels) * (w.bits / 8);
    // 16-bit stereo has 4-byte frames, so 1003 bytes become 1000.
    data_size -= data_size % frame;
    w.rate = int(u32(b, fmt + 4));
    // No copy is made: the caller's bytes must outlive the result.
    w.samples = b.subspan(data, data_size);
    return w;
}

int alutLoadWAVFromBuffer(std::span<const std::uint8_t> bytes, ALuint buffer) {
    auto parsed = parse_wave(bytes);
    if (auto* message = std::get_if<std::string>(&parsed)) {
        std::fputs(message->c_str(), stderr);
        return 1;
    }
    const WaveData& w = std::get<WaveData>(parsed);
    // OpenAL copies the samples, so the bytes may be freed afterwards.
    alBufferData(buffer, w.format, w.samples.data(), ALsizei(w.samples.size()), w.rate);
    return al_check({"alutLoadWAVFromBuffer", "alBufferData"}) ? 0 : 1;
}

int alutLoadWAV(const std::string& filename, ALuint buffer) {
    std::ifstream in(filename, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "Error alutLoadWAV: Can't open %s\n", filename.c_str());
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        std::fputs("Error alutLoadWAV: Out of memory\n", stderr);
        return 1;
    }
    return alutLoadWAVFromBuffer(bytes, buffer);
}

}  // namespace korvel
