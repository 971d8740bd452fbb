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

std::uint32_t u16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}
bool word_at(std::span<const std::uint8_t> b, std::size_t at, const char* w) {
    return b.size() >= at + 4 && std::memcmp(b.data() + at, w, 4) == 0;
}

constexpr const char* kPrefix = "Error alutLoadWAVFromBuffer: ";

}  // namespace

std::variant<WaveData, std::string> parse_wave(std::span<const std::uint8_t> b) {
    if (b.size() < 50 || !word_at(b, 12, "fmt ")) {
        // Bytes past the end of a short file show as '?'.
        char got[4];
        for (std::size_t i = 0; i < 4; ++i) got[i] = 12 + i < b.size() ? char(b[12 + i]) : '?';
        return std::string(kPrefix) + "Not 'fmt '  instead '" + std::string(got, 4) + "' :(\n";
    }
    if (u16(b, 20) != 1) return std::string(kPrefix) + "Not PCM :(\n";
    WaveData w;
    w.channels = int(u16(b, 22));
    w.bits = int(u16(b, 34));
    if (w.channels == 1 && w.bits == 8) w.format = AL_FORMAT_MONO8;
    else if (w.channels == 2 && w.bits == 8) w.format = AL_FORMAT_STEREO8;
    else if (w.channels == 1 && w.bits == 16) w.format = AL_FORMAT_MONO16;
    else if (w.channels == 2 && w.bits == 16) w.format = AL_FORMAT_STEREO16;
    else
        return std::string(kPrefix) + "Incompatible format (" + std::to_string(w.channels) + ", " + std::to_string(w.bits) +
               ") :(\n";
    if (!word_at(b, 36, "data")) return std::string(kPrefix) + "Not 'data' :(\n";
    std::size_t size = u32(b, 40);
    if (size > b.size() - 44) return std::string(kPrefix) + "Chunk size too big!!! :(\n";
    // OpenAL refuses a size that is not whole frames; a cut-off last frame is dropped.
    std::size_t frame = std::size_t(w.channels) * (w.bits / 8);
    size -= size % frame;
    w.rate = int(u32(b, 24));
    w.samples = b.subspan(44, size);
    return w;
}

int alutLoadWAVFromBuffer(std::span<const std::uint8_t> bytes, ALuint buffer) {
    auto parsed = parse_wave(bytes);
    if (auto* message = std::get_if<std::string>(&parsed)) {
        std::fputs(message->c_str(), stderr);
        return 1;
    }
    const WaveData& w = std::get<WaveData>(parsed);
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
