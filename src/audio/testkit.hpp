// Test and benchmark kit: made-up sound files (WAVE and Ogg Vorbis) and a loopback rig
// that drives the engine frame by frame with a virtual clock and renders what it plays.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/engine.hpp"
#include "audio/memory_files.hpp"

namespace korvel::testkit {

// A canonical 44-byte-header RIFF/WAVE file. data_size overrides the size field.
std::vector<std::uint8_t> make_wave(int channels, int bits, int rate, const std::vector<std::uint8_t>& samples,
                                    long long data_size = -1, int format_tag = 1);
// 16-bit samples of a sine tone, interleaved (every channel the same).
std::vector<float> tone(double frequency, double seconds, int rate, int channels, double amplitude = 0.5);
// Deterministic noise under a slow tone: compresses like real sound, not like a sine.
std::vector<float> noise(double seconds, int rate, int channels, double amplitude = 0.3, unsigned seed = 1);
std::vector<std::uint8_t> to_pcm16(const std::vector<float>& samples);
// Ogg Vorbis of interleaved samples in [−1, 1].
std::vector<std::uint8_t> encode_ogg(const std::vector<float>& interleaved, int channels, int rate, float quality = 0.3f);
// The same with the stream's serial number, and optionally one page per packet (tiny pages,
// headers spread over three pages). Chained files are such files written one after another.
struct OggShape {
    int serial = 12345;
    bool page_per_packet = false;
    float quality = 0.3f;
};
std::vector<std::uint8_t> encode_ogg(const std::vector<float>& interleaved, int channels, int rate, const OggShape& shape);

// The engine on a loopback device with a virtual clock and in-memory files named
// "data/sounds/" name ".ogg".
class LoopbackRig {
public:
    explicit LoopbackRig(int rate = 44100);
    ~LoopbackRig();

    AudioEngine& engine() { return engine_; }
    MemorySoundFiles& files() { return files_; }
    double time() const { return *time_; }

    // Adds a sound under its name (the file "data/sounds/" name ".ogg").
    void add_sound(const std::string& name, std::vector<std::uint8_t> bytes);

    // One frame: the clock moves by dt, file callbacks run, the manager steps, and dt
    // seconds are rendered (answered as interleaved stereo samples).
    std::vector<float> frame(double dt = 1.0 / 60.0);
    // Moves the clock only (benchmarks time the manager step apart from the mixing).
    void advance(double dt) { *time_ += dt; }
    // Frames until `seconds` have passed; answers the peak absolute sample rendered.
    float run(double seconds, double dt = 1.0 / 60.0);

private:
    std::shared_ptr<double> time_ = std::make_shared<double>(0.0);
    MemorySoundFiles files_;
    AudioEngine engine_;
    int rate_;
    double owed_frames_ = 0.0;
};

float peak(const std::vector<float>& samples);
double rms(const std::vector<float>& samples);

}  // namespace korvel::testkit
