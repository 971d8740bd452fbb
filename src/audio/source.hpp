// A playing source: one OpenAL source fed by its definition's sequence player, with its
// own message box, fader, dynamic pitch and gain and, for positioned sounds, a position.
// The engine's manager updates every registered source once a frame.
#pragma once

#include <AL/al.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "audio/fader.hpp"
#include "audio/sound.hpp"
#include "foundation/maths.hpp"

namespace korvel {

// A fixed position, or a procedure asked at each update (a sound following a marble).
using SourcePosition = std::variant<Vec3, std::function<Vec3()>>;

class AudioSource : public std::enable_shared_from_this<AudioSource> {
public:
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

    // The OpenAL source name, 0 once the source has ended.
    ALuint handle() const { return handle_; }

    // Pushes a message read at the next update.
    void send(AudioMessage m) {
        if (m == AudioMessage::stop || m == AudioMessage::abort) asked_to_end_ = true;
        messages_.push_back(m);
    }
    // The pending messages, oldest first; the box is left empty.
    std::vector<AudioMessage> pop_messages();

    // True when the OpenAL source is gone or its state is AL_STOPPED.
    bool is_stopped() const;
    bool has_ended() const { return ended_; }

    // One update with the time step; answers true while the source lives.
    bool update(double dt);

    // Queues a sound on the OpenAL source (the sequence players' queueing procedure).
    QueueResult queue(const AudioSoundPtr& sound);

    // The played fraction of the buffer now playing, in [0, 1].
    double play_position() const;

    // Ends the source at once: lock released, OpenAL source deleted, player stopped.
    void end_now();

private:
    friend class AudioEngine;
    struct Private {};

public:
    AudioSource(Private, AudioEngine& engine, ALuint handle);

private:
    void apply_front();
    void apply_gain_and_pitch();
    void set_gain(double g);
    void set_pitch(double p);
    void delete_al_source();
    void end();

    AudioEngine* engine_;
    std::weak_ptr<void> engine_alive_;
    ALuint handle_ = 0;
    std::vector<AudioMessage> messages_{AudioMessage::start};
    std::unique_ptr<SequencePlayer> player_;
    std::optional<Fader> fader_;
    FactorBox fade_box_ = std::make_shared<double>(1.0);
    Factor pitch_;
    Factor gain_;
    std::function<void()> release_;  // the held lock
    std::deque<AudioSoundPtr> queued_;
    // The front sound's factors and size while they must be applied at every update.
    struct GainAndPitch {
        Factor pitch;
        Factor gain;
        ALint size = 0;
    };
    std::optional<GainAndPitch> gain_and_pitch_;
    bool start_pending_ = true;
    bool positioned_ = false;
    std::function<Vec3()> follow_;  // the position procedure, when given
    // What was last set on the OpenAL source: unchanged values are not set again.
    ALfloat set_gain_ = -1.0f;
    ALfloat set_pitch_ = -1.0f;
    Vec3 set_position_{};
    bool ended_ = false;
    // What decides which source gives way when no more can live (the engine's make_source).
    int importance_ = 0;
    std::uint64_t serial_ = 0;  // the order sources were made in
    bool asked_to_end_ = false;
};

using AudioSourcePtr = std::shared_ptr<AudioSource>;
// The sources made from one definition (one per leaf; empty without a device).
using AudioSources = std::vector<AudioSourcePtr>;

// Sends stop (play out) or abort (fade out) to every source.
void stop_politely(const AudioSources& sources);
void abort_politely(const AudioSources& sources);
// True when every source is stopped (an empty set counts as stopped).
bool is_stopped(const AudioSources& sources);

}  // namespace korvel
