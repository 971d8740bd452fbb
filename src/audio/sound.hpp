// Sound definitions: what to play. An AudioSound names one sound file decoded into one
// OpenAL buffer; an AudioSequence makes, per source, a player that feeds sounds into the
// source over time (an intro, a loop and an outro, or a music stream decoded piece by
// piece). Definitions are plain shared values; sources (source.hpp) play them.
//
// Design names: AudioSound → make_sound, BaseAudioSound → make_base_sound,
// AudioSequence → make_sequence, AudioStream → make_stream, ->AudioSequence →
// to_audio_sequence, AudioSound:* → Factor's operator*.
#pragma once

#include <AL/al.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio/factor.hpp"
#include "audio/fader.hpp"
#include "audio/message.hpp"
#include "foundation/helpers.hpp"

namespace korvel {

class AudioEngine;
class AudioSource;

// The box of one sound file's buffer: loading while the file is read and decoded, then
// ready (holding the buffer) or failed (the file was missing or undecodable; every step
// skips it). The buffer is deleted with the box.
class SoundBuffer {
public:
    enum class State { loading, ready, failed };

    SoundBuffer() = default;
    // A box already holding a buffer (streamed pieces); the box owns it.
    SoundBuffer(ALuint buffer, std::weak_ptr<void> context_alive);
    ~SoundBuffer();
    SoundBuffer(const SoundBuffer&) = delete;
    SoundBuffer& operator=(const SoundBuffer&) = delete;

    State state() const { return state_; }
    ALuint buffer() const { return buffer_; }
    bool is_loading() const { return state_ == State::loading; }

    void set_ready(ALuint buffer, std::weak_ptr<void> context_alive);
    void set_failed() { state_ = State::failed; }

private:
    State state_ = State::loading;
    ALuint buffer_ = 0;
    std::weak_ptr<void> context_alive_;  // buffers outlive nothing: deleted only while the context lives
};
using SoundBufferPtr = std::shared_ptr<SoundBuffer>;

// A source takes its lock (foundation's Lock: acquire, then call k with the release) when
// it is made, and releases it when it ends.

struct AudioSound {
    std::string name{};  // turned into a file name by the engine's filename hook
    Factor pitch{};
    Factor gain{};
    bool looping = false;
    std::optional<double> init_delay{};  // seconds before playing starts
    FaderMaker fader{};
    SoundBufferPtr box{};  // set by the loader on first use, or given (streamed pieces)
    Lock lock{};
};
using AudioSoundPtr = std::shared_ptr<AudioSound>;

// What a sound can say when a source tries to queue it.
enum class QueueResult { queued, loading, failed };

// The per-source player of a sequence. Called at each source update with need (fewer
// than two buffers queued) and the update's messages; it queues sounds through the
// source and answers false once nothing more will come.
class SequencePlayer {
public:
    virtual ~SequencePlayer() = default;
    virtual bool step(bool need, const std::vector<AudioMessage>& messages, AudioSource& source) = 0;
    // The source has ended: stop reading and decoding, let go of every buffer held.
    virtual void absolute_stop() {}
    // How many of its sounds the source keeps queued ahead of the one playing.
    virtual std::size_t queue_depth() const { return 2; }
};

struct AudioSequence {
    std::function<std::unique_ptr<SequencePlayer>(AudioEngine&)> update_maker{};
    std::string stream_name{};  // the sound a stream plays; empty for other sequences
    FaderMaker fader{};
    Factor pitch{};
    Factor gain{};
    std::optional<double> init_delay{};
    Lock lock{};
    // Plays until stopped (a loop, a looping stream), not just to its end.
    bool endless = false;
};
using AudioSequencePtr = std::shared_ptr<AudioSequence>;

// A definition as the sound tables answer it: nothing, one sound, one sequence, or a
// (nested) list of definitions, each leaf of which plays as one source.
class AudioDefinition {
public:
    AudioDefinition() = default;
    AudioDefinition(std::nullptr_t) {}
    AudioDefinition(AudioSoundPtr s) : v_(std::move(s)) { normalise(); }
    AudioDefinition(AudioSequencePtr s) : v_(std::move(s)) { normalise(); }
    AudioDefinition(std::vector<AudioDefinition> list) : v_(std::move(list)) {}
    AudioDefinition(std::initializer_list<AudioDefinition> list) : v_(std::vector<AudioDefinition>(list)) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(v_); }
    explicit operator bool() const { return !is_none(); }
    const AudioSoundPtr* sound() const { return std::get_if<AudioSoundPtr>(&v_); }
    const AudioSequencePtr* sequence() const { return std::get_if<AudioSequencePtr>(&v_); }
    const std::vector<AudioDefinition>* list() const { return std::get_if<std::vector<AudioDefinition>>(&v_); }

    // Calls f on every sound and sequence leaf, in order.
    void for_each_leaf(const std::function<void(const AudioDefinition&)>& f) const;

private:
    void normalise() {
        if ((sound() && !*sound()) || (sequence() && !*sequence())) v_ = std::monostate{};
    }
    std::variant<std::monostate, AudioSoundPtr, AudioSequencePtr, std::vector<AudioDefinition>> v_;
};

struct SoundOptions {
    Factor pitch{};
    Factor gain{};
    bool looping = false;
    std::optional<double> init_delay{};
    FaderMaker fader{};
    Lock lock{};
};
AudioSoundPtr make_sound(std::string name, SoundOptions options = {});
// As make_sound, with the buffer box already given.
AudioSoundPtr make_base_sound(std::string name, SoundOptions options, SoundBufferPtr box);

struct SequenceOptions {
    AudioSoundPtr in{};
    AudioSoundPtr loop{};
    AudioSoundPtr out{};
    FaderMaker fader{};
    Factor pitch{};
    Factor gain{};
    std::optional<double> init_delay{};
    Lock lock{};
};
// Plays `in` once, then `loop` over and over until a stop or abort, then `out`.
AudioSequencePtr make_sequence(SequenceOptions options);

struct StreamOptions {
    bool looping = false;
    FaderMaker fader{};
    Factor pitch{};
    Factor gain{};
    std::optional<double> init_delay{};
    Lock lock{};
    std::size_t preload_size = 400000;  // decoded bytes kept ahead of the playing position
    // Bytes of the file read at a time: the decoder's input holds about two pieces, and a
    // piece of Vorbis decodes to some ten buffers of samples.
    std::size_t piece_size = 16384;
    // Decoded bytes per buffer queued on the source (0.37 s of 44.1 kHz stereo): a piece of
    // the file decodes to far more.
    std::size_t buffer_size = 65536;
    // Buffers queued on the source at a time: the source is fed once a frame, so what is
    // queued is what plays on through a frame that takes long (a screen loading), about
    // three seconds at the buffer size above.
    std::size_t queued_buffers = 8;
};
// Streams the sound's file (named by the engine's filename hook): decoded piece by piece
// as it is read, never whole.
AudioSequencePtr make_stream(std::string name, StreamOptions options = {});

// A sequence as it is; a looping sound as a sequence with only `loop`, any other sound
// with only `in` (both with the sound's init delay, fader and lock).
AudioSequencePtr to_audio_sequence(const AudioDefinition& leaf);

}  // namespace korvel
