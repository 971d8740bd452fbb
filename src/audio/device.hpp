// Opening and closing the audio device. The engine asks a DeviceOpener for its device, so
// tests hand it a loopback device that renders on demand, deterministically and faster
// than real time, while the game opens the default output.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <functional>
#include <memory>
#include <vector>

namespace korvel {

// What the context is asked for. The game plays at most about 33 sounds at once (a Strategy
// wave's marbles in flight), so twice that leaves room; past it the engine lets the least
// important sound give way (engine.hpp). Mono sources are the placed effects, stereo ones
// the music, ambiences and jingles. The game uses no effect slots: every effect send costs
// each voice of the mixer some 3 kB. (OpenAL-soft 1.19 makes 256 voices of about 30 kB with
// every context whatever it is asked for, and takes 256 sources for any smaller number.)
inline constexpr int context_mono_sources = 56;
inline constexpr int context_stereo_sources = 8;
inline constexpr int context_auxiliary_sends = 0;

// One open device with its context made current. Destroying it clears the current
// context, destroys the context and closes the device.
class AlDevice {
public:
    AlDevice(ALCdevice* device, ALCcontext* context) : device_(device), context_(context) {}
    AlDevice(const AlDevice&) = delete;
    AlDevice& operator=(const AlDevice&) = delete;
    virtual ~AlDevice();

    ALCdevice* device() const { return device_; }
    ALCcontext* context() const { return context_; }

private:
    ALCdevice* device_;
    ALCcontext* context_;
};

// A device of the loopback extension: nothing plays until render() asks for samples.
class LoopbackDevice : public AlDevice {
public:
    // Opens a loopback device rendering 32-bit float frames; nullptr (with a line on
    // standard error) when the extension is missing or the device cannot be made.
    static std::unique_ptr<LoopbackDevice> open(int rate = 44100, int channels = 2);

    int rate() const { return rate_; }
    int channels() const { return channels_; }
    // Mixes the next frames of every playing source: frames × channels samples.
    std::vector<float> render(int frames);

private:
    LoopbackDevice(ALCdevice* d, ALCcontext* c, int rate, int channels, void* render_fn)
        : AlDevice(d, c), rate_(rate), channels_(channels), render_fn_(render_fn) {}
    int rate_;
    int channels_;
    void* render_fn_;
};

// Opens the default output device (or the one named) and makes a context current on it.
// On failure writes "alcOpenDevice failed" or "alcMakeContextCurrent failed" to standard
// error and answers nullptr.
std::unique_ptr<AlDevice> open_default_device(const char* name = nullptr);

using DeviceOpener = std::function<std::unique_ptr<AlDevice>()>;

}  // namespace korvel
