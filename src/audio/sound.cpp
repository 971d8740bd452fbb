/*
 * Builds sound definitions and the player that turns an intro, a loop and an outro into queued
 * sounds. A sequence holds a maker function rather than a player, so sources can share one
 * definition while their players keep separate progress. A player moves forward through its steps
 * as it is called with the source's messages, and answers false when it has nothing left. A plain
 * sound reaches the same path by being wrapped as a one-sound sequence.
 */
#include "audio/sound.hpp"

#include "audio/al.hpp"
#include "audio/source.hpp"

namespace korvel {

SoundBuffer::SoundBuffer(ALuint buffer, std::weak_ptr<void> context_alive) { set_ready(buffer, std::move(context_alive)); }

SoundBuffer::~SoundBuffer() {
    // An OpenAL buffer belongs to its context, so once that is gone the name must not be passed to
    // alDelete any more.
    if (buffer_ && !context_alive_.expired()) {
        alDeleteOneBuffer(buffer_);
        al_check({"AudioSound", "delete-buffer"});
    }
}

// Buffer 0 is OpenAL's null name, so it turns the box to failed instead of ready.
void SoundBuffer::set_ready(ALuint buffer, std::weak_ptr<void> context_alive) {
    buffer_ = buffer;
    context_alive_ = std::move(context_alive);
    state_ = buffer ? State::ready : State::failed;
}

// Depth first; an empty list or a none gives no call, so f needs no check for either.
void AudioDefinition::for_each_leaf(const std::function<void(const AudioDefinition&)>& f) const {
    if (auto l = list()) {
        for (const auto& d : *l) d.for_each_leaf(f);
    } else if (!is_none()) {
        f(*this);
    }
}

AudioSoundPtr make_base_sound(std::string name, SoundOptions o, SoundBufferPtr box) {
    auto s = std::make_shared<AudioSound>();
    s->name = std::move(name);
    s->pitch = std::move(o.pitch);
    s->gain = std::move(o.gain);
    s->looping = o.looping;
    s->init_delay = o.init_delay;
    s->fader = std::move(o.fader);
    s->box = std::move(box);
    s->lock = std::move(o.lock);
    return s;
}

AudioSoundPtr make_sound(std::string name, SoundOptions options) { return make_base_sound(std::move(name), std::move(options), nullptr); }

namespace {

// Plays `in` once, `loop` until a stop or abort, then `out`. A sound whose file failed
// is skipped, so the source still ends (and releases its lock).
class SequenceSteps : public SequencePlayer {
public:
    SequenceSteps(AudioSoundPtr in, AudioSoundPtr loop, AudioSoundPtr out)
        : in_(std::move(in)), loop_(std::move(loop)), out_(std::move(out)) {
        step_ = in_ ? Step::in : loop_ ? Step::loop : out_ ? Step::out : Step::done;
    }

    bool step(bool need, const std::vector<AudioMessage>& messages, AudioSource& source) override {
        // Messages last for one update, so the stop is remembered: one that comes during the intro
        // still ends the loop later.
        for (AudioMessage m : messages)
            if (m == AudioMessage::stop || m == AudioMessage::abort) stopping_ = true;
        switch (step_) {
            case Step::in:
                // Tried whatever `need` says. While the file loads the step stays and is retried;
                // queued and failed both move on.
                if (source.queue(in_) != QueueResult::loading) next();
                return true;
            case Step::loop:
                // A failed loop counts as a stop, otherwise the player would stay in this step
                // without a sound.
                if (need && source.queue(loop_) == QueueResult::failed) stopping_ = true;
                if (stopping_) next();
                return true;
            case Step::out:
                if (need) {
                    source.queue(out_);
                    step_ = Step::done;
                }
                return true;
            case Step::done:
                return false;
        }
        return false;
    }

private:
    enum class Step { in, loop, out, done };
    void next() {
        // Absent sounds are passed over: with just `in`, the first successful queue leads straight
        // to done, and the following call answers false.
        if (step_ == Step::in) step_ = loop_ ? Step::loop : out_ ? Step::out : Step::done;
        else if (step_ == Step::loop) step_ = out_ ? Step::out : Step::done;
        else step_ = Step::done;
    }

    AudioSoundPtr in_, loop_, out_;
    Step step_;
    bool stopping_ = false;
};

}  // namespace

AudioSequencePtr make_sequence(SequenceOptions o) {
    auto seq = std::make_shared<AudioSequence>();
    // The sounds are copied, not moved, because `o.loop` is read again below.
    seq->update_maker = [in = o.in, loop = o.loop, out = o.out](AudioEngine&) -> std::unique_ptr<SequencePlayer> {
        return std::make_unique<SequenceSteps>(in, loop, out);
    };
    seq->fader = std::move(o.fader);
    seq->pitch = std::move(o.pitch);
    seq->gain = std::move(o.gain);
    seq->init_delay = o.init_delay;
    seq->lock = std::move(o.lock);
    seq->endless = o.loop != nullptr;
    return seq;
}

AudioSequencePtr to_audio_sequence(const AudioDefinition& leaf) {
    if (auto seq = leaf.sequence()) return *seq;
    auto sound = leaf.sound();
    if (!sound) return nullptr;
    const AudioSoundPtr& s = *sound;
    // Pitch and gain are left at their defaults here; the sound's own values stay on the sound
    // that gets queued.
    SequenceOptions o{.fader = s->fader, .init_delay = s->init_delay, .lock = s->lock};
    if (s->looping) o.loop = s;
    else o.in = s;
    return make_sequence(std::move(o));
}

}  // namespace korvel
