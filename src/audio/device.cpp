/*
 * Opens an OpenAL device, creates a context on it, makes that current and hands both to an
 * AlDevice, whose destructor releases them. The loopback variant also keeps the extension's render
 * function, through which render pulls samples. A failed step releases what the earlier ones made
 * and gives nullptr, so an object returned here starts with its context current.
 */
#include "audio/device.hpp"

#include <AL/alext.h>
#include <AL/efx.h>

#include <cstdio>

namespace korvel {

AlDevice::~AlDevice() {
    // Only its own context is cleared; one that another device made current stays. The context
    // goes before the device because alcCloseDevice refuses a device that still has contexts.
    if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
    if (context_) alcDestroyContext(context_);
    if (device_) alcCloseDevice(device_);
}

std::unique_ptr<AlDevice> open_default_device(const char* name) {
    ALCdevice* device = alcOpenDevice(name);
    if (!device) {
        std::fputs("alcOpenDevice failed\n", stderr);
        return nullptr;
    }
    // Name and value pairs, ended by 0. The counts are requests: AudioEngine::init reads back what
    // the device reports.
    const ALCint attrs[] = {ALC_MONO_SOURCES, context_mono_sources, ALC_STEREO_SOURCES, context_stereo_sources,
                            ALC_MAX_AUXILIARY_SENDS, context_auxiliary_sends, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        std::fputs("alcMakeContextCurrent failed\n", stderr);
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    return std::make_unique<AlDevice>(device, context);
}

std::unique_ptr<LoopbackDevice> LoopbackDevice::open(int rate, int channels) {
    // Asked with a null device, since the extension is needed before a device can be opened.
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE) {
        std::fputs("ALC_SOFT_loopback is not available\n", stderr);
        return nullptr;
    }
    auto open_fn = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    void* render_fn = alcGetProcAddress(nullptr, "alcRenderSamplesSOFT");
    if (!open_fn || !render_fn) return nullptr;
    ALCdevice* device = open_fn(nullptr);
    if (!device) {
        std::fputs("alcLoopbackOpenDeviceSOFT failed\n", stderr);
        return nullptr;
    }
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, channels == 1 ? ALC_MONO_SOFT : ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY, rate,
                            ALC_MONO_SOURCES, context_mono_sources, ALC_STEREO_SOURCES, context_stereo_sources,
                            ALC_MAX_AUXILIARY_SENDS, context_auxiliary_sends, 0};
    ALCcontext* context = alcCreateContext(device, attrs);
    if (!context || alcMakeContextCurrent(context) != ALC_TRUE) {
        std::fputs("alcMakeContextCurrent failed\n", stderr);
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        return nullptr;
    }
    // A channel count other than 1 is stored as 2 to match the stereo format requested above. The
    // constructor is private, which rules out make_unique.
    return std::unique_ptr<LoopbackDevice>(new LoopbackDevice(device, context, rate, channels == 1 ? 1 : 2, render_fn));
}

std::vector<float> LoopbackDevice::render(int frames) {
    // One float per channel and frame: 441 stereo frames take 882. A negative count must not be
    // passed, as the cast would make it huge.
    std::vector<float> out(std::size_t(frames) * channels_);
    if (frames > 0) reinterpret_cast<LPALCRENDERSAMPLESSOFT>(render_fn_)(device(), out.data(), frames);
    return out;
}

}  // namespace korvel
