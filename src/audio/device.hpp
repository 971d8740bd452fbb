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
