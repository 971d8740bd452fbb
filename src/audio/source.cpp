/*
 * Runs one OpenAL source from its first buffer to its deletion. update() is the frame step: it
 * takes the messages, steps the fader, unqueues played buffers, lets the player refill through
 * queue(), then refreshes position, gain and pitch. queued_ mirrors OpenAL's queue, so its front
 * is the sound whose factors apply. A source closes through end(), which does its work once;
 * end_now() deletes the OpenAL source before that.
 */
#include "audio/source.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/al.hpp"
#include "audio/engine.hpp"

namespace korvel {

// engine_ is a plain pointer, so code that follows it first checks that engine_alive_ has not
// expired.
AudioSource::AudioSource(Private, AudioEngine& engine, ALuint handle)
    : engine_(&engine), engine_alive_(engine.alive()), handle_(handle) {}

AudioSource::~AudioSource() {
    if (release_) {
        // Moved out and cleared before the call, so the lock is released once even if the call
        // leads back here. After end() it is already empty.
        auto r = std::move(release_);
        release_ = nullptr;
        r();
    }
    if (player_) player_->absolute_stop();
    delete_al_source();
}

std::vector<AudioMessage> AudioSource::pop_messages() {
    std::vector<AudioMessage> out;
    // The swap empties the box at once: a message sent while an update runs waits for the next
    // one.
    out.swap(messages_);
    return out;
}

bool AudioSource::is_stopped() const {
    // The handle and the engine are checked before OpenAL is asked. A source that was never played
    // is in the initial state, so it does not count as stopped.
    if (!handle_ || engine_alive_.expired() || !is_alSource(handle_)) return true;
    return alGetSourcei(handle_, AL_SOURCE_STATE) == AL_STOPPED;
}

void AudioSource::delete_al_source() {
    if (handle_ && !engine_alive_.expired() && is_alSource(handle_)) {
        alSourceStop(handle_);
        alDeleteOneSource(handle_);
        al_check({"AudioSource", "source", "delete"});
    }
}

void AudioSource::end() {
    if (ended_) return;
    // Set before anything is called, so a nested end() returns at once.
    ended_ = true;
    if (release_) {
        auto r = std::move(release_);
        release_ = nullptr;
        r();
    }
    // The player lets go of its read and buffers; the queue is dropped only after the
    // OpenAL source is gone, since a queued buffer cannot be deleted.
    if (player_) player_->absolute_stop();
    handle_ = 0;
    queued_.clear();
    gain_and_pitch_.reset();
    if (!engine_alive_.expired()) engine_->manager_remove(this);
}

void AudioSource::end_now() {
    if (ended_) return;
    // Must come before end(), which sets handle_ to 0 and would leave nothing to delete.
    delete_al_source();
    end();
}

double AudioSource::play_position() const {
    if (!gain_and_pitch_ || gain_and_pitch_->size <= 0 || !handle_) return 0.0;
    double offset = alGetSourcei(handle_, AL_BYTE_OFFSET);
    // The offset counts from the start of the whole queue, so it can pass the front's size before
    // that buffer is unqueued; hence the clamp. Byte 22050 of 88200 gives 0.25.
    return std::clamp(offset / gain_and_pitch_->size, 0.0, 1.0);
}

void AudioSource::set_gain(double g) {
    if (!(g >= 0.0)) g = 0.0;  // negative or not a number
    if (positioned_ && !engine_alive_.expired()) g *= engine_->global_3d_gain;
    if (ALfloat(g) == set_gain_) return;
    set_gain_ = ALfloat(g);
    alSourcef(handle_, AL_GAIN, set_gain_);
}

void AudioSource::set_pitch(double p) {
    // OpenAL refuses a pitch of 0 or less; one that is not a number counts as 1.
    p = std::isnan(p) ? 1.0 : std::clamp(p, 1e-3, 1e3);
    if (ALfloat(p) == set_pitch_) return;
    set_pitch_ = ALfloat(p);
    alSourcef(handle_, AL_PITCH, set_pitch_);
}

void AudioSource::apply_front() {
    // Callers make sure queued_ is not empty.
    const AudioSoundPtr& s = queued_.front();
    Factor pitch = s->pitch * pitch_;
    Factor gain = s->gain * gain_;
    ALuint buffer = s->box ? s->box->buffer() : 0;
    ALint size = buffer ? alGetBufferi(buffer, AL_SIZE) : 0;
    if (!buffer || size <= 0) {
        std::fprintf(stderr, "(\"No buffer available \" name: \"%s\" buffer: %u size: %d)\n", s->name.c_str(), unsigned(buffer), int(size));
        gain_and_pitch_.reset();
        return;
    }
    // Constant factors are set once and need no further work. Others are kept for update() to
    // evaluate each frame, and applied here too, so the sound does not begin with the previous
    // one's values.
    if (pitch.is_constant() && gain.is_constant()) {
        set_pitch(pitch.at(0.0));
        set_gain(gain.at(0.0));
        gain_and_pitch_.reset();
    } else {
        gain_and_pitch_ = GainAndPitch{std::move(pitch), std::move(gain), size};
        apply_gain_and_pitch();
    }
    al_check({"AudioSource", "source", "gain-and-pitch"});
}

void AudioSource::apply_gain_and_pitch() {
    const GainAndPitch& f = *gain_and_pitch_;
    // Boxes need no position; only procedures may read it.
    double p = f.gain.is_positional() || f.pitch.is_positional() ? play_position() : 0.0;
    set_gain(f.gain.at(p));
    set_pitch(f.pitch.at(p));
}

QueueResult AudioSource::queue(const AudioSoundPtr& sound) {
    if (!sound || !handle_ || engine_alive_.expired()) return QueueResult::failed;
    SoundBufferPtr box = engine_->handle(*sound);
    if (!box || box->state() == SoundBuffer::State::failed) return QueueResult::failed;
    if (box->is_loading()) return QueueResult::loading;
    alSourceQueueOneBuffer(handle_, box->buffer());
    if (!al_check({"AudioSource", "source", "queue"})) return QueueResult::failed;
    // Recorded only after OpenAL took the buffer, which keeps the two queues in step.
    queued_.push_back(sound);
    if (queued_.size() == 1) apply_front();
    // A source that ran dry does not resume by itself when a buffer is added, so it is played
    // again. The first start needs start_pending_, since the state is then initial, not stopped.
    bool play = start_pending_ || alGetSourcei(handle_, AL_SOURCE_STATE) == AL_STOPPED;
    start_pending_ = false;
    if (play) {
        alSourcePlay(handle_);
        if (alGetSourcei(handle_, AL_SOURCE_STATE) != AL_PLAYING) {
            // Nothing can play on it (an empty buffer); the next update ends the source.
            alDeleteOneSource(handle_);
            handle_ = 0;
        }
        al_check({"AudioSource", "source", "play"});
    }
    return QueueResult::queued;
}

bool AudioSource::update(double dt) {
    if (ended_) return false;
    std::vector<AudioMessage> messages = pop_messages();
    bool ending = false;
    *fade_box_ = fader_ ? fader_->step(messages, dt, ending) : 1.0;
    if (ending) {
        end_now();
        return false;
    }
    // The OpenAL source is this record's own: it is gone only once deleted here (handle 0),
    // and queued_ mirrors its queue, so neither needs asking OpenAL.
    if (!handle_) {
        end();
        return false;
    }
    if (!queued_.empty())
        for (ALint processed = alGetSourcei(handle_, AL_BUFFERS_PROCESSED); processed > 0; --processed) {
            // Each unqueued buffer takes its sound off queued_, and the new front's gain and pitch
            // replace the old ones.
            alSourceUnqueueOneBuffer(handle_);
            if (!queued_.empty()) queued_.pop_front();
            if (!queued_.empty()) apply_front();
        }
    // Without a player the depth is 2: one buffer plays while another waits, so there is no gap
    // between them.
    bool need = queued_.size() < (player_ ? player_->queue_depth() : 2);
    bool more = player_ ? player_->step(need, messages, *this) : false;
    // The player's step may have called queue(), which gives up the handle when nothing can play.
    if (!handle_) {
        end();
        return false;
    }
    // A player with nothing more to give does not end the source while buffers are still queued.
    if (!more && queued_.empty()) {
        end_now();
        return false;
    }
    if (follow_) {
        Vec3 p = follow_();
        // OpenAL refuses a position that is not finite: the source stays where it was.
        const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        if (finite && !(p == set_position_)) {
            set_position_ = p;
            alSource3f(handle_, AL_POSITION, p.x, p.y, p.z);
        }
    }
    if (gain_and_pitch_) apply_gain_and_pitch();
    al_check({"AudioSource", "source", "update"});
    return true;
}

void stop_politely(const AudioSources& sources) {
    for (const auto& s : sources)
        if (s) s->send(AudioMessage::stop);
}

void abort_politely(const AudioSources& sources) {
    for (const auto& s : sources)
        if (s) s->send(AudioMessage::abort);
}

// Null entries count as stopped, as does an empty set.
bool is_stopped(const AudioSources& sources) {
    return std::all_of(sources.begin(), sources.end(), [](const auto& s) { return !s || s->is_stopped(); });
}

}  // namespace korvel
