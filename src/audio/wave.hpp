// RIFF/WAVE PCM files held in memory: the chunks are walked from offset 12 to the "fmt "
// chunk and the "data" chunk after it; other chunks are skipped.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace korvel {

struct WaveData {
    ALenum format = AL_FORMAT_MONO16;
    int channels = 1;
    int bits = 16;
    int rate = 0;
    std::span<const std::uint8_t> samples;  // whole frames only, inside the parsed bytes
};

// The samples of a PCM 8/16-bit mono/stereo file, or the refusal line (ending in a
// newline) that alutLoadWAVFromBuffer prints. Never reads outside the bytes.
std::variant<WaveData, std::string> parse_wave(std::span<const std::uint8_t> bytes);

// Parses the bytes into the buffer: 0 on success, 1 after printing the refusal (or an
// OpenAL error diagnostic) when the file cannot be loaded.
int alutLoadWAVFromBuffer(std::span<const std::uint8_t> bytes, ALuint buffer);

// Reads a whole file and loads it as above; 1 with "Error alutLoadWAV: Can't open ..."
// or "... Out of memory" on standard error when it cannot be read.
int alutLoadWAV(const std::string& filename, ALuint buffer);

}  // namespace korvel
