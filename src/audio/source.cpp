#include "audio/source.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio/al.hpp"
#include "audio/engine.hpp"

namespace korvel {

AudioSource::AudioSource(Private, AudioEngine& engine, ALuint handle)
    : engine_(&engine), engine_alive_(engine.alive()), handle_(handle) {}

AudioSource::~AudioSource() {
    if (release_) {
        auto r = std::move(release_);
        release_ = nullptr;
        r();
    }
    if (player_) player_->absolute_stop();
    delete_al_source();
}

std::vector<AudioMessage> AudioSource::pop_messages() {
    std::vector<AudioMessage> out;
    out.swap(messages_);
    return out;
}

bool AudioSource::is_stopped() const {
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
    delete_al_source();
    end();
}

double AudioSource::play_position() const {
    if (!gain_and_pitch_ || gain_and_pitch_->size <= 0 || !handle_) return 0.0;
    double offset = alGetSourcei(handle_, AL_BYTE_OFFSET);
    return std::clamp(offset / gain_and_pitch_->size, 0.0, 1.0);
}

void AudioSource::set_gain(double g) {
    if (!(g >= 0.0)) g = 0.0;  // negative or not a number
    if (positioned_ && !engine_alive_.expired()) g *= engine_->global_3d_gain;
    alSourcef(handle_, AL_GAIN, ALfloat(g));
}

namespace {
// OpenAL refuses a pitch of 0 or less; a pitch that is not a number leaves it unchanged.
double safe_pitch(double p) { return std::isnan(p) ? 1.0 : std::clamp(p, 1e-3, 1e3); }
}  // namespace

void AudioSource::apply_front() {
    const AudioSoundPtr& s = queued_.front();
    Factor pitch = s->pitch * pitch_;
    Factor gain = s->gain * gain_;
    ALuint buffer = s->box ? s->box->buffer() : 0;
    ALint size = buffer ? alGetBufferi(buffer, AL_SIZE) : 0;
    if (!buffer || size <= 0) {
        std::printf("(\"No buffer available \" name: \"%s\" buffer: %u size: %d)\n", s->name.c_str(), unsigned(buffer), int(size));
        gain_and_pitch_.reset();
        return;
    }
    if (pitch.is_constant() && gain.is_constant()) {
        alSourcef(handle_, AL_PITCH, ALfloat(safe_pitch(pitch.at(0.0))));
        set_gain(gain.at(0.0));
        gain_and_pitch_.reset();
    } else {
        gain_and_pitch_ = GainAndPitch{std::move(pitch), std::move(gain), size};
        apply_gain_and_pitch();
    }
    al_check({"AudioSource", "source", "gain-and-pitch"});
}

void AudioSource::apply_gain_and_pitch() {
    double p = play_position();
    set_gain(gain_and_pitch_->gain.at(p));
    alSourcef(handle_, AL_PITCH, ALfloat(safe_pitch(gain_and_pitch_->pitch.at(p))));
}

QueueResult AudioSource::queue(const AudioSoundPtr& sound) {
    if (!sound || !handle_ || engine_alive_.expired()) return QueueResult::failed;
    SoundBufferPtr box = engine_->handle(*sound);
    if (!box || box->state() == SoundBuffer::State::failed) return QueueResult::failed;
    if (box->is_loading()) return QueueResult::loading;
    alSourceQueueOneBuffer(handle_, box->buffer());
    if (!al_check({"AudioSource", "source", "queue"})) return QueueResult::failed;
    queued_.push_back(sound);
    if (queued_.size() == 1) apply_front();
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
    if (!is_alSource(handle_)) {
        end();
        return false;
    }
    for (ALint processed = alGetSourcei(handle_, AL_BUFFERS_PROCESSED); processed > 0; --processed) {
        alSourceUnqueueOneBuffer(handle_);
        if (!queued_.empty()) queued_.pop_front();
        if (!queued_.empty()) apply_front();
    }
    al_check({"AudioSource", "source", "before-update"});
    bool need = alGetSourcei(handle_, AL_BUFFERS_QUEUED) < 2;
    bool more = player_ ? player_->step(need, messages, *this) : false;
    if (!is_alSource(handle_)) {
        end();
        return false;
    }
    if (!more && alGetSourcei(handle_, AL_BUFFERS_QUEUED) == 0) {
        end_now();
        return false;
    }
    if (follow_) {
        Vec3 p = follow_();
        alSource3f(handle_, AL_POSITION, p.x, p.y, p.z);
    }
    if (gain_and_pitch_) apply_gain_and_pitch();
    al_check({"AudioSource", "source", "after-update"});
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

bool is_stopped(const AudioSources& sources) {
    return std::all_of(sources.begin(), sources.end(), [](const auto& s) { return !s || s->is_stopped(); });
}

}  // namespace korvel
