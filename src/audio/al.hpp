// The game-side OpenAL binding. The OpenAL 1.1 calls and constants are used by their own
// names from <AL/al.h>; this adds the one-object conveniences, the predicates, the error
// texts and the checked-call diagnostics the engine relies on.
//
// Every engine call site reads the OpenAL error state after its calls (al_check): a
// failure is written as one diagnostic list to standard output and playing goes on.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <initializer_list>
#include <string>
#include <string_view>

namespace korvel {

// A new source name, or 0 when OpenAL could not make one (out of sources); nothing is
// written, the caller decides what a missing source means.
ALuint alGenOneSource();
void alDeleteOneSource(ALuint source);
// A new buffer name, or 0 when OpenAL could not make one.
ALuint alGenOneBuffer();
void alDeleteOneBuffer(ALuint buffer);
void alSourceQueueOneBuffer(ALuint source, ALuint buffer);
// The buffer taken off the front of the source's queue, or 0 when none was processed.
ALuint alSourceUnqueueOneBuffer(ALuint source);

// Single-value getters that answer the value (0 when the call fails).
ALint alGetSourcei(ALuint source, ALenum param);
ALfloat alGetSourcef(ALuint source, ALenum param);
ALint alGetBufferi(ALuint buffer, ALenum param);
ALfloat alGetListenerf(ALenum param);

bool is_alEnabled(ALenum capability);
bool is_alExtensionPresent(const char* name);
bool is_alSource(ALuint name);
bool is_alBuffer(ALuint name);

// "AL_NO_ERROR" ... "AL_OUT_OF_MEMORY", else "AL_ERROR " and the code in decimal.
std::string alErrorString(ALenum code);
// "ALC_NO_ERROR" ... "ALC_OUT_OF_MEMORY", else "ALC_ERROR " and the code in decimal.
std::string alcErrorString(ALCenum code);

// Read and clear the error state; answer what it held.
ALenum alAssertNoError();
ALCenum alcAssertNoError(ALCdevice* device);

// Reads and clears the OpenAL error state; when it held an error, writes the list
// "(step... ERROR_NAME)" to standard output. Answers true when there was no error.
bool al_check(std::initializer_list<std::string_view> step);

// The number of diagnostics al_check has written since the program started (for tests).
int al_error_count();

}  // namespace korvel
