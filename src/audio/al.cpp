/*
 * Turns OpenAL's array and out-parameter calls into ones that take or give a single value, and its
 * error codes into text. An error stays pending in OpenAL until it is read, so callers make their
 * calls first and then al_check, which reports, counts and clears it. The getters and the delete,
 * queue and unqueue helpers leave that reading to the caller.
 */
#include "audio/al.hpp"

#include <cstdio>

namespace korvel {

namespace {
// Plain int with no lock, so al_check must not run on two threads at once.
int g_error_count = 0;
}

// Reads the error directly, not through al_check, so running out of sources is neither printed nor
// counted.
ALuint alGenOneSource() {
    ALuint s = 0;
    alGenSources(1, &s);
    if (alGetError() != AL_NO_ERROR) return 0;
    return s;
}

void alDeleteOneSource(ALuint source) {
    alDeleteSources(1, &source);
}

// Unlike in alGenOneSource, a failure here is printed and counted.
ALuint alGenOneBuffer() {
    ALuint b = 0;
    alGenBuffers(1, &b);
    if (!al_check({"alGenOneBuffer"})) return 0;
    return b;
}

void alDeleteOneBuffer(ALuint buffer) {
    alDeleteBuffers(1, &buffer);
}

void alSourceQueueOneBuffer(ALuint source, ALuint buffer) {
    alSourceQueueBuffers(source, 1, &buffer);
}

ALuint alSourceUnqueueOneBuffer(ALuint source) {
    ALuint b = 0;
    alSourceUnqueueBuffers(source, 1, &b);
    return b;
}

ALint alGetSourcei(ALuint source, ALenum param) {
    // A failed call leaves the variable alone, so this start value becomes the answer.
    ALint v = 0;
    ::alGetSourcei(source, param, &v);
    return v;
}

ALfloat alGetSourcef(ALuint source, ALenum param) {
    ALfloat v = 0;
    ::alGetSourcef(source, param, &v);
    return v;
}

ALint alGetBufferi(ALuint buffer, ALenum param) {
    ALint v = 0;
    ::alGetBufferi(buffer, param, &v);
    return v;
}

ALfloat alGetListenerf(ALenum param) {
    ALfloat v = 0;
    ::alGetListenerf(param, &v);
    return v;
}

bool is_alEnabled(ALenum capability) { return alIsEnabled(capability) == AL_TRUE; }
bool is_alExtensionPresent(const char* name) { return alIsExtensionPresent(name) == AL_TRUE; }
bool is_alSource(ALuint name) { return name != 0 && alIsSource(name) == AL_TRUE; }
bool is_alBuffer(ALuint name) { return alIsBuffer(name) == AL_TRUE; }

std::string alErrorString(ALenum code) {
    switch (code) {
        case AL_NO_ERROR: return "AL_NO_ERROR";
        case AL_INVALID_NAME: return "AL_INVALID_NAME";
        case AL_INVALID_ENUM: return "AL_INVALID_ENUM";
        case AL_INVALID_VALUE: return "AL_INVALID_VALUE";
        case AL_INVALID_OPERATION: return "AL_INVALID_OPERATION";
        case AL_OUT_OF_MEMORY: return "AL_OUT_OF_MEMORY";
        default: return "AL_ERROR " + std::to_string(code);
    }
}

// ALC reuses the AL numbers: 0xA001 is ALC_INVALID_DEVICE here but AL_INVALID_NAME above, so the
// call that gave the code decides which function fits.
std::string alcErrorString(ALCenum code) {
    switch (code) {
        case ALC_NO_ERROR: return "ALC_NO_ERROR";
        case ALC_INVALID_DEVICE: return "ALC_INVALID_DEVICE";
        case ALC_INVALID_CONTEXT: return "ALC_INVALID_CONTEXT";
        case ALC_INVALID_ENUM: return "ALC_INVALID_ENUM";
        case ALC_INVALID_VALUE: return "ALC_INVALID_VALUE";
        case ALC_OUT_OF_MEMORY: return "ALC_OUT_OF_MEMORY";
        default: return "ALC_ERROR " + std::to_string(code);
    }
}

ALenum alAssertNoError() { return alGetError(); }
ALCenum alcAssertNoError(ALCdevice* device) { return alcGetError(device); }

bool al_check(std::initializer_list<std::string_view> step) {
    // OpenAL keeps only the first error until it is read, so the steps name a group of calls, not
    // the one that failed.
    ALenum e = alGetError();
    if (e == AL_NO_ERROR) return true;
    ++g_error_count;
    std::string line = "(";
    for (std::string_view s : step) {
        line.append(s);
        line.push_back(' ');
    }
    line += alErrorString(e);
    line += ")\n";
    std::fputs(line.c_str(), stderr);
    return false;
}

int al_error_count() { return g_error_count; }

}  // namespace korvel
