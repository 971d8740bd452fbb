#include "audio/engine.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "audio/al.hpp"
#include "audio/ogg.hpp"
#include "foundation/error.hpp"

namespace korvel {

AudioEngine::AudioEngine() = default;

AudioEngine::~AudioEngine() { terminate(); }

bool AudioEngine::init(AudioInit init) {
    terminate();
    if (init.compute_filename) compute_filename_ = std::move(init.compute_filename);
    if (init.first_file_or_more_recent_in_debug) choose_file_ = std::move(init.first_file_or_more_recent_in_debug);
    files_ = init.files;
    clock_ = std::move(init.clock);
    previous_time_.reset();
    paused_ = false;
    if (init.off || !init.open_device) return false;
    device_ = init.open_device();
    if (!device_) {
        std::fputs("No sound device: the game runs without sound.\n", stderr);
        return false;
    }
    alive_ = std::make_shared<int>(0);
    alGetError();
    // Mono and stereo sources share one pool on common devices; ours may use either.
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(device_->device(), ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(device_->device(), ALC_STEREO_SOURCES, 1, &stereo);
    alcGetError(device_->device());
    // No more than the context was asked for, even where the library gives more (OpenAL-soft
    // 1.19 never gives fewer than 256): the game then plays alike whatever the library.
    const long asked = long(context_mono_sources) + long(context_stereo_sources);
    const long total = long(std::max(mono, 0)) + long(std::max(stereo, 0));
    source_limit_ = std::size_t(total > 0 ? std::min(total, asked) : asked);
    given_way_ = 0;
    peak_live_ = 0;
    return true;
}

void AudioEngine::terminate() {
    if (!device_) return;
    // Sources first (they hold buffers), then the cached buffers, then the device.
    auto sources = sources_;
    for (auto& d : delayed_) sources.push_back(d.source);
    delayed_.clear();
    for (auto& s : sources) s->end_now();
    sources_.clear();
    tracks_.clear();
    main_music_.clear();
    kept_.clear();
    for (auto& [name, weak] : cache_)
        if (auto box = weak.lock()) {
            if (box->buffer()) alDeleteOneBuffer(box->buffer());
            box->set_failed();
        }
    cache_.clear();
    alive_.reset();
    device_.reset();
}

std::string AudioEngine::filename(const std::string& sound_name) const {
    if (!compute_filename_) throw Error("AudioSound system not initialized yet");
    return compute_filename_(sound_name);
}

SoundBufferPtr AudioEngine::handle(AudioSound& sound) {
    if (!sound.box) sound.box = load_sound(filename(sound));
    return sound.box;
}

std::optional<int> AudioEngine::size(AudioSound& sound) {
    SoundBufferPtr box = handle(sound);
    if (!box || box->state() != SoundBuffer::State::ready || !is_initialized()) return std::nullopt;
    int n = alGetBufferi(box->buffer(), AL_SIZE);
    if (n <= 0) return std::nullopt;
    return n;
}

void AudioEngine::reset_load_sound_cache() {
    cache_.clear();
    kept_.clear();
}

void AudioEngine::keep_loaded(const std::string& filename) { keep_names_.insert(filename); }

SoundBufferPtr AudioEngine::load_sound(const std::string& filename) {
    if (auto it = cache_.find(filename); it != cache_.end())
        if (auto box = it->second.lock()) return box;
    // Entries of sounds nobody holds any more are dropped from time to time.
    if (cache_.size() >= 2 * cache_pruned_at_ + 64) {
        std::erase_if(cache_, [](const auto& e) { return e.second.expired(); });
        cache_pruned_at_ = cache_.size();
    }
    auto& slot = cache_[filename];
    auto box = std::make_shared<SoundBuffer>();
    slot = box;
    if (!is_initialized()) return box;
    if (keep_names_.count(filename)) kept_[filename] = box;
    if (!files_) {
        box->set_failed();
        return box;
    }
    // The file is decoded whole where the reader does its work (the file service's
    // workers), and only handed to OpenAL on the main thread: a frame waits for no decoding.
    // Completions reach the main thread one a frame, so many sounds may wait at once: a
    // sound that decoded cleanly waits as its samples alone, at their size, and its decoder
    // (the file's bytes, Vorbis's tables, an output grown by doubling) goes at once. Any
    // other outcome keeps the decoder, whose flush says what went wrong.
    struct Decoding {
        std::unique_ptr<OggStreamDecoder> decoder = std::make_unique<OggStreamDecoder>();
        std::vector<std::uint8_t> samples;
        int channels = 0;
        long rate = 0;
    };
    auto job = std::make_shared<Decoding>();
    job->decoder->decode_whole();
    std::weak_ptr<SoundBuffer> weak_box = box;
    std::weak_ptr<void> alive = alive_;
    SoundFiles::WholeReader reader;
    reader.work = [job](std::span<const std::uint8_t> bytes) {
        OggStreamDecoder& d = *job->decoder;
        d.stream(bytes);
        d.finish();
        const OggStreamDecoder::Pcm pcm = d.decoded();
        if (!d.is_ogg() || d.cut() || pcm.bytes.empty() || pcm.channels < 1 || pcm.channels > 2) return;
        try {
            job->samples.assign(pcm.bytes.begin(), pcm.bytes.end());
        } catch (const std::bad_alloc&) {
            return;  // the decoder keeps them
        }
        job->channels = pcm.channels;
        job->rate = pcm.rate;
        job->decoder.reset();
    };
    reader.done = [job, weak_box, alive] {
        auto b = weak_box.lock();
        if (!b || alive.expired()) return;
        ALuint buffer = alGenOneBuffer();
        bool loaded = false;
        if (buffer && job->decoder) {
            loaded = job->decoder->flush(buffer) == 0;
        } else if (buffer) {
            alBufferData(buffer, job->channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, job->samples.data(),
                         ALsizei(job->samples.size()), ALsizei(job->rate));
            loaded = al_check({"alutStreamMemoryOGG_Flush", "alBufferData"});
        }
        job->decoder.reset();
        std::vector<std::uint8_t>().swap(job->samples);
        if (loaded) {
            b->set_ready(buffer, alive);
        } else {
            if (buffer) alDeleteOneBuffer(buffer);
            b->set_failed();
        }
    };
    reader.failed = [weak_box] {
        if (auto b = weak_box.lock()) b->set_failed();
    };
    std::string chosen = choose_file_ ? choose_file_(filename) : filename;
    files_->read_whole(chosen, std::move(reader), blocking_loads);
    return box;
}

std::vector<AudioSourcePtr> AudioEngine::live_track(const std::string& track) {
    std::vector<AudioSourcePtr> out;
    auto it = tracks_.find(track);
    if (it == tracks_.end()) return out;
    for (auto& w : it->second)
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

AudioSources AudioEngine::source(const AudioDefinition& definition, const SourceOptions& options) {
    std::vector<AudioSourcePtr> previous;
    if (!options.track.empty()) {
        previous = live_track(options.track);
        if (options.only_one && !previous.empty() && !is_stopped(previous)) return previous;
    }
    AudioSources made;
    definition.for_each_leaf([&](const AudioDefinition& leaf) {
        if (!is_initialized()) return;
        if (auto s = make_source(leaf, options)) made.push_back(std::move(s));
    });
    if (!options.track.empty()) {
        abort_politely(previous);
        auto& slot = tracks_[options.track];
        slot.assign(made.begin(), made.end());
    }
    return made;
}

AudioSourcePtr AudioEngine::make_source(const AudioDefinition& leaf, const SourceOptions& o) {
    AudioSequencePtr seq = to_audio_sequence(leaf);
    if (!seq) return nullptr;
    // A sound that ends by itself matters less than one that plays until stopped, and a
    // placed effect less than one at the listener (the interface, music, ambience).
    const int importance = (seq->endless ? 2 : 0) + (o.position ? 0 : 1);
    ALuint handle = new_al_source(importance);
    ++sources_made_;
    auto src = std::make_shared<AudioSource>(AudioSource::Private{}, *this, handle);
    src->importance_ = importance;
    src->serial_ = sources_made_;
    // The lock is held from the moment the source exists, delays and loading included.
    Lock lock = combine_locks(seq->lock, o.lock);
    if (lock) lock([&](Release release) { src->release_ = std::move(release); });
    if (!handle) {
        src->end();  // no source free: nothing plays, nothing is held
        return src;
    }
    src->pitch_ = seq->pitch * o.pitch;
    src->gain_ = seq->gain * o.gain * Factor(src->fade_box_);
    src->fader_.emplace(o.fader ? o.fader : seq->fader ? seq->fader : default_fader);
    if (seq->update_maker) src->player_ = seq->update_maker(*this);
    if (!o.position) {
        alSourcei(handle, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(handle, AL_POSITION, 0.0f, 0.0f, 0.0f);
    } else {
        src->positioned_ = true;
        alSourcei(handle, AL_SOURCE_RELATIVE, AL_FALSE);
        Vec3 p;
        if (auto v = std::get_if<Vec3>(&*o.position)) {
            p = *v;
        } else if (auto f = std::get_if<std::function<Vec3()>>(&*o.position); f && *f) {
            src->follow_ = *f;
            p = (*f)();
        }
        src->set_position_ = p;
        alSource3f(handle, AL_POSITION, p.x, p.y, p.z);
        alSourcef(handle, AL_MAX_DISTANCE, ALfloat(distances.max_distance));
        alSourcef(handle, AL_ROLLOFF_FACTOR, ALfloat(distances.rolloff_factor));
        alSourcef(handle, AL_REFERENCE_DISTANCE, ALfloat(distances.reference_distance));
    }
    al_check({"AudioSource", "source", "make"});
    double delay = seq->init_delay.value_or(0.0);
    if (delay > 0.0) delayed_.push_back({src, delay});
    else manager_add(src);
    return src;
}

std::size_t AudioEngine::live_sources() const {
    std::size_t n = 0;
    for (const auto& s : sources_) n += s->handle() != 0;
    for (const auto& d : delayed_) n += d.source->handle() != 0;
    return n;
}

// An OpenAL source for a new sound of this importance, or 0 when none may be had. Running
// out is part of play in a crowded game, so it is said nowhere: the sound is counted as
// given way and the game goes on.
ALuint AudioEngine::new_al_source(int importance) {
    auto room = [&] {
        while (live_sources() >= source_limit_)
            if (!make_room(importance)) return false;
        return true;
    };
    ALuint handle = room() ? alGenOneSource() : 0;
    if (!handle && live_sources() > 0 && live_sources() < source_limit_) {
        // The device holds fewer sources than it said: what lives now is its real number.
        source_limit_ = live_sources();
        if (room()) handle = alGenOneSource();
    }
    if (!handle) ++given_way_;
    else peak_live_ = std::max(peak_live_, live_sources() + 1);
    return handle;
}

// Ends the least important live source to free its OpenAL source for a new sound: first one
// already asked to stop (it is fading or playing out), then a placed sound that ends by
// itself, one at the listener that ends by itself, a placed loop, a loop at the listener
// (music, ambience); the oldest of equals. A source gives way only to a more important
// sound, or to a newer one of its kind that ends by itself (a crowd of contacts or cursor
// stars keeps the latest); answers false when none may give way.
bool AudioEngine::make_room(int importance) {
    AudioSource* victim = nullptr;
    int least = 0;
    auto consider = [&](const AudioSourcePtr& s) {
        if (!s->handle() || s->has_ended()) return;
        const int i = s->asked_to_end_ ? -1 : s->importance_;
        if (!victim || i < least || (i == least && s->serial_ < victim->serial_)) {
            victim = s.get();
            least = i;
        }
    };
    for (const auto& s : sources_) consider(s);
    for (const auto& d : delayed_) consider(d.source);
    if (!victim || least > importance || (least == importance && importance >= 2)) return false;
    victim->end_now();
    ++given_way_;
    return true;
}

void AudioEngine::main_music(const AudioDefinition& definition, Factor gain) {
    abort_politely(main_music_);
    main_music_.clear();
    if (definition) main_music_ = source(definition, {.gain = std::move(gain)});
}

void AudioEngine::manager_add(const AudioSourcePtr& source) {
    if (source && std::find(sources_.begin(), sources_.end(), source) == sources_.end()) sources_.push_back(source);
}

void AudioEngine::manager_remove(const AudioSource* source) {
    std::erase_if(sources_, [source](const AudioSourcePtr& s) { return s.get() == source; });
    std::erase_if(delayed_, [source](const Delayed& d) { return d.source.get() == source; });
}

void AudioEngine::manager_exec_handle_list(const std::function<void(std::span<const ALuint>)>& f) const {
    std::vector<ALuint> names;
    names.reserve(sources_.size());
    for (const auto& s : sources_)
        if (s->handle()) names.push_back(s->handle());
    f(names);
}

void AudioEngine::manager_update() {
    // A blocking load inside a source's update feeds the other sources between its pieces
    // through this same step; the sources are mid-update then, so that inner step is skipped.
    if (!is_initialized() || updating_) return;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(updating_);
    alListenerf(AL_GAIN, ALfloat(global_gain));
    double now = this->now();
    if (previous_time_ && is_playing()) {
        double dt = now - *previous_time_;
        if (paused_)
            for (const auto& s : sources_)
                if (s->handle() && alGetSourcei(s->handle(), AL_SOURCE_STATE) == AL_PAUSED) alSourcePlay(s->handle());
        previous_time_ = now;
        paused_ = false;
        // Delayed sources join once their delay has passed, and play from this step.
        for (auto& d : delayed_) d.remaining -= dt;
        for (auto it = delayed_.begin(); it != delayed_.end();) {
            if (it->remaining <= 0.0) {
                manager_add(it->source);
                it = delayed_.erase(it);
            } else {
                ++it;
            }
        }
        // The list as it was at the start of the step: sources end and are made meanwhile.
        auto list = sources_;
        for (const auto& s : list) s->update(dt);
    } else {
        if (!paused_)
            for (const auto& s : sources_)
                if (s->handle()) alSourcePause(s->handle());
        previous_time_ = now;
        paused_ = true;
    }
    al_check({"AudioSource-manager-update"});
}

void AudioEngine::listener_update_motion(const Pivot& pivot, double) {
    if (!is_initialized()) return;
    Vec3 at = transform(pivot.Q, Vec3{0, 0, 1});
    Vec3 up = transform(pivot.Q, Vec3{0, -1, 0});
    const ALfloat velocity[3] = {0, 0, 0};
    const ALfloat orientation[6] = {at.x, at.y, at.z, up.x, up.y, up.z};
    const ALfloat position[3] = {pivot.T.x, pivot.T.y, pivot.T.z};
    alListenerfv(AL_VELOCITY, velocity);
    alListenerfv(AL_ORIENTATION, orientation);
    alListenerfv(AL_POSITION, position);
    al_check({"AudioListener-update-motion"});
}

AudioEngine& audio_engine() {
    static AudioEngine engine;
    return engine;
}

}  // namespace korvel
