/*
 * Keeps the volume groups, the situation's music and the loading of the listed sounds, all around
 * one shared state struct. Option changes recompute the groups, update() eases the ratios once a
 * frame, and the gain and pitch lambdas of looping music read both live while they play. Those
 * lambdas and the locks hold the state by shared pointer, so they stay valid after the
 * KorvelSounds object is gone. Loading runs either at once, through preload, or spread over
 * frames, through preload_sounds_step; both share the same sound lists.
 */
#include "sound/sound_design.hpp"

#include <algorithm>
#include <cstdio>

#include "foundation/config.hpp"
#include "foundation/curves.hpp"
#include "sound/levels.hpp"

namespace korvel {

namespace {

KorvelSounds* g_installed = nullptr;

// The option curve of both groups: 0, 0.2, 0.48, 0.72, 1 at 0, 0.25, 0.5, 0.75, 1.
double option_curve(double x) { return (*make_curveT(0.0, 1.0, 0.0, 1.0, "afmsz"))(x); }

}  // namespace

double KorvelSounds::change_volume_db(double db) { return change_volume(db); }

KorvelSounds::KorvelSounds(AudioEngine& engine, SoundDesignOptions options)
    : engine_(engine), s_(std::make_shared<SoundDesignState>()), options_(std::move(options)) {
    random_ = options_.random ? options_.random : &default_random();
    SoundDesignState& s = *s_;
    // Must come before the two group updates below, since both multiply by it.
    s.mastervolume = change_volume(0.0);

    // Listening only reports later changes here, so the current option values are applied by hand
    // first. Without this the groups would stay at their initial 0.
    update_music_volume(option_value(options_.music));
    update_gamefx_volume(option_value(options_.soundfx));
    if (options_.music)
        option_listeners_.push_back(options_.music->listen([this](const Value& v) { update_music_volume(v.is<std::int64_t>() || v.is<double>() ? v.to_number() : 0.5); }));
    if (options_.soundfx)
        option_listeners_.push_back(options_.soundfx->listen([this](const Value& v) { update_gamefx_volume(v.is<std::int64_t>() || v.is<double>() ? v.to_number() : 0.5); }));

    engine_.reset_load_sound_cache();
    keep_listed_sounds();

    anti_fader_ = make_fader({.out_delay = 30.0});
    // The counter's own level reads the group when it plays, so that a change of the SoundFX
    // option reaches it as it reaches every other sound.
    scoring_definition_ = make_sound("counter-lp-stereo", {.gain = Factor([st = s_](double) { return change_volume(-2.0) * st->menu_volume; }),
                                                           .looping = true,
                                                           .fader = make_fader({.in_delay = 0.2, .timeout = 1.8, .out_delay = 0.2})});

    engine_.distances.max_distance = 40.0;
    engine_.distances.reference_distance = 2.5;
    engine_.distances.rolloff_factor = 1.0;

    music_fader_ = make_fader({.in_delay = 2.6, .out_delay = 1.5});
    lightning_fader_ = make_fader({.in_delay = 0.1, .out_delay = 0.1});
    spark_fader_ = make_fader({.in_delay = 0.1, .out_delay = 0.1});
}

// The option listeners capture this, so they are removed before the object goes. The installed
// pointer is cleared only when it names this object, which leaves a newer installation in place.
KorvelSounds::~KorvelSounds() {
    for (auto& u : option_listeners_) u();
    if (g_installed == this) g_installed = nullptr;
}

void KorvelSounds::install(KorvelSounds* sounds) { g_installed = sounds; }
KorvelSounds* KorvelSounds::installed() { return g_installed; }

// A missing option and a value that is not a number both read 0.5, which the option curve turns
// into 0.48.
double KorvelSounds::option_value(const SignalPtr<Value>& option) const {
    if (!option) return 0.5;
    const Value& v = option->get();
    return v.is<std::int64_t>() || v.is<double>() ? v.to_number() : 0.5;
}

// The ambient group is derived from the music group, so it has to be computed second. It then
// follows the Music option without a listener of its own.
void KorvelSounds::update_music_volume(double x) {
    SoundDesignState& s = *s_;
    s.music_volume = option_curve(x) * change_volume(0.0) * s.mastervolume;
    s.ambient_volume = change_volume(-1.5) * s.music_volume;
}

// Menu and transition volumes are fractions of the gamefx group, so gamefx_volume is set first and
// a SoundFX option of 0 silences all three.
void KorvelSounds::update_gamefx_volume(double x) {
    SoundDesignState& s = *s_;
    s.gamefx_volume = option_curve(x) * change_volume(-1.0) * s.mastervolume;
    s.menu_volume = change_volume(-3.0) * s.gamefx_volume;
    s.transition_volume = change_volume(0.0) * s.gamefx_volume;
}

Factor KorvelSounds::slow_motion_pitch_factor() const {
    return Factor([s = s_](double) { return s->slow_motion_pitch_value; });
}

void KorvelSounds::music(std::string_view situation) {
    // Callers may repeat the same situation freely without restarting the music. An unknown name
    // is remembered too, so it stops the music once and further calls with it return here.
    if (situation_ && *situation_ == situation) return;
    situation_ = std::string(situation);
    auto s = s_;
    if (situation == "menu") {
        // The gain reads the group at each update, so the Music option is followed live.
        engine_.main_music(make_stream("music-menu-8-lp", {.looping = true,
                                                           .fader = music_fader_,
                                                           .gain = Factor([s](double) { return s->music_volume * change_volume(0.0); })}));
        return;
    }
    static const char* const streams[] = {"music-action-remix-2", "music-journey-fnl-001-lp", "music_puzzle"};
    int index;
    double g;
    if (situation == "action") index = 0, g = change_volume(-2.1);
    else if (situation == "strategy") index = 1, g = change_volume(-1.5);
    else if (situation == "puzzle") index = 2, g = change_volume(-4.5);
    else {
        engine_.main_music(nullptr);
        return;
    }
    // Shared by the three ambiences: they sink with the music under a music lock and fade out
    // while an effect runs. Each also multiplies by register_sound_lock_gain, so they are silent
    // unless a session holds the sound lock.
    auto base = [s] { return s->ambient_volume * s->music_fade_ratio * s->no_effect_ratio; };
    // The ambiences are loops of 12 to 16 seconds: streamed like the music, each holds a few
    // small buffers rather than its whole length decoded. They are quiet beds under it, so
    // less is kept decoded ahead.
    auto ambience = [this](const char* name, Factor pitch, Factor gain) {
        return make_stream(name, {.looping = true, .fader = music_fader_, .pitch = std::move(pitch), .gain = std::move(gain),
                                  .preload_size = ambience_preload_size});
    };
    auto ambi = ambience("ambi-lp", Factor([s](double) { return lerp(change_pitch(-12), change_pitch(0), s->game_speed_ratio); }),
                         Factor([s, base](double) { return base() * 0.32 * s->register_sound_lock_gain; }));
    // The wind is the inverse of game speed: at ratio 1 its gain is 0, and it is loudest at ratio
    // 0, in full slow motion.
    auto wind = ambience("Amb_SpiritWindLoop3", {}, Factor([s, base](double) {
                             return base() * change_volume(-2.0) * (1.0 - s->game_speed_ratio) * s->register_sound_lock_gain;
                         }));
    auto nuclear = ambience("nuclear_revolutions", {}, Factor([s, base](double) {
                                return base() * change_volume(-4.0) * s->rotation_speed_ratio * s->register_sound_lock_gain;
                            }));
    auto stream = make_stream(streams[index], {.looping = true,
                                               .fader = music_fader_,
                                               .gain = Factor([s, g](double) { return s->music_volume * s->music_fade_ratio * g * 0.68; })});
    engine_.main_music(AudioDefinition{ambi, wind, nuclear, stream});
}

// Answers false without playing anything unless d exceeds 19999; larger increases pick a pitch
// from their size.
bool KorvelSounds::scoring(double d) {
    double t, pitch;
    if (d <= 19999) return false;
    if (d <= 49999) t = d * 0.0001, pitch = lerp(-1.0, 1.0, t);
    else if (d <= 99999) t = d * 0.00001, pitch = lerp(1.0, 2.0, t);
    else t = d * 0.000001, pitch = lerp(2.0, 3.0, t);
    // Without a bound a huge score would pitch the counter out of hearing.
    pitch = std::min(pitch, 12.0);
    engine_.source(scoring_definition_, {.pitch = change_pitch(pitch), .gain = gain(-1.0, s_->menu_volume), .track = "gameWaveScore"});
    return true;
}

// The returned lock only counts itself and stores its fade settings; update() does the actual
// easing. Locks may overlap, and the music returns once the counter is back at 0.
Lock KorvelSounds::music_lock(MusicLockOptions o) const {
    auto s = s_;
    return [s, o](const std::function<void(Release)>& k) {
        // Each taking gets its own flag, so a release called twice lowers the counter once and
        // cannot cancel another holder's lock.
        auto held = std::make_shared<bool>(true);
        ++s->music_lock_counter;
        // These values stay after the release, so the fade back in uses the time given by the last
        // lock taken.
        s->music_lock_fade_out_dt = o.music_fade_out_dt;
        s->music_lock_fade_level = o.music_fade_level;
        s->music_lock_fade_in_dt = o.music_fade_in_dt;
        if (!o.msg.empty()) std::fprintf(stderr, "(KorvelSounds-music-lock! %s)\n", o.msg.c_str());
        k([s, held, msg = o.msg] {
            if (!*held) return;
            *held = false;
            --s->music_lock_counter;
            if (!msg.empty()) std::fprintf(stderr, "(KorvelSounds-music-unlock! %s)\n", msg.c_str());
        });
    };
}

// Counts holders, so when two sessions overlap the gain stays 1.0 until the second release. It
// switches at once, with no easing. The release holds the shared state and its own flag, so it may
// run late or twice.
std::function<void()> KorvelSounds::register_sound_lock() {
    auto s = s_;
    ++s->register_sound_lock_nb;
    if (s->register_sound_lock_nb > 0) s->register_sound_lock_gain = 1.0;
    auto held = std::make_shared<bool>(true);
    return [s, held] {
        if (!*held) return;
        *held = false;
        --s->register_sound_lock_nb;
        if (s->register_sound_lock_nb <= 0) s->register_sound_lock_gain = 0.0;
    };
}

// Each level has its own threshold and eases towards 0.003 per unit above it. For a value of 85
// the targets are 0.24, 0.075 and 0.015. The first level never falls below 0.0001, while the other
// two may reach 0.
void KorvelSounds::vibe_control(double& level1, double& level2, double& level3, double value, double dt) {
    level1 = std::max(0.0001, approach(level1, std::max(0.0, value - 5.0) * 0.003, 0.0567, 0.050567, dt));
    level2 = approach(level2, std::max(0.0, value - 60.0) * 0.003, 0.1, 0.051, dt);
    level3 = approach(level3, std::max(0.0, value - 80.0) * 0.003, 0.15, 0.052, dt);
}

void KorvelSounds::update(double dt) {
    SoundDesignState& s = *s_;
    double fps = options_.frame_rate ? options_.frame_rate() : 60.0;
    bool debug_off = options_.marble_sounds_debug ? options_.marble_sounds_debug()
                                                  : debug_value(debug_switch::marble_sounds_off).truthy();
    // Marble sounds are switched off below 50 frames per second, or by the debug switch at any
    // rate.
    s.marble_sounds_off = fps < 50.0 || debug_off;
    s.game_speed_ratio = approach(s.game_speed_ratio, s.slow_motion ? 0.0 : 1.0, 0.167, 0.167, dt);
    s.no_effect_ratio = approach(s.no_effect_ratio, s.doing_effect ? 0.0 : 1.0, 0.167, 0.167, dt);
    // The lock level is turned into a factor here: the default of -25 gives 10 to the power -2.5,
    // about 0.003, so the music is almost silent while locked.
    double music_target = s.music_lock_counter == 0 ? 1.0 : std::pow(10.0, 0.1 * s.music_lock_fade_level);
    s.music_fade_ratio = approach(s.music_fade_ratio, music_target, s.music_lock_fade_in_dt, s.music_lock_fade_out_dt, dt);
    s.pause_modified_gain = approach(s.pause_modified_gain, s.paused ? 0.0 : 1.0, 0.1, 0.1, dt);
    // The pause gain goes to the engine's global gain rather than into the groups, so the volume
    // groups keep their values through a pause.
    engine_.global_gain = s.pause_modified_gain;
    // Depends on the game_speed_ratio eased above: full slow motion gives 0.5, normal speed 1.0.
    s.slow_motion_pitch_value = lerp(0.5, 1.0, s.game_speed_ratio);
}

// The gamefx volume is read once, when the definition is built. A definition kept by the caller
// does not follow later option changes, so ask for a new one at each use.
AudioDefinition KorvelSounds::snd_lightning() const {
    double fx = s_->gamefx_volume;
    return AudioDefinition{make_sound("spark-pretrig-2", {.gain = gain(1.0, fx)}),
                           make_sound("spark-loop-3-lp", {.gain = gain(2.0, fx), .looping = true, .fader = lightning_fader_})};
}

AudioDefinition KorvelSounds::pre_launch_spark() const {
    return make_sound("marbles-prelaunch-spark", {.gain = gain(1.0, s_->gamefx_volume), .fader = spark_fader_});
}

void KorvelSounds::report_missing(const AudioSound& sound, const SoundBuffer& box) {
    // The name is inserted only after a failed state, so a sound still loading is not marked as
    // reported and can be reported later.
    if (box.state() == SoundBuffer::State::failed && reported_missing_.insert(sound.name).second)
        std::fprintf(stderr, "Sound %s is missing or unreadable; it stays silent.\n", engine_.filename(sound).c_str());
}

// Blocking is turned on for this one request and then put back to its former value, so other loads
// keep the mode the engine was in.
void KorvelSounds::load_now(AudioSound& sound) {
    bool was = engine_.blocking_loads;
    engine_.blocking_loads = true;
    SoundBufferPtr box = engine_.handle(sound);
    engine_.blocking_loads = was;
    report_missing(sound, *box);
}

// Every sound of the lists stays loaded once asked for. The screens' own sounds, and those
// nothing plays, are decoded when first asked for (a short effect decodes in one to four
// milliseconds, on the file service's workers), so that a wave holds only what waves play.
void KorvelSounds::keep_listed_sounds() {
    // The flag is set only once the engine is initialized, so calls made earlier do nothing and a
    // later one still registers the sounds.
    if (keeps_told_ || !engine_.is_initialized()) return;
    keeps_told_ = true;
    for (const auto* all : {&preload_a_names(), &preload_b_names()})
        for (const auto& n : *all) engine_.keep_loaded(engine_.filename(n));
}

void KorvelSounds::name_sounds(std::vector<AudioSoundPtr>& list, const std::vector<std::string>& names) {
    // Called before the early return, so a list named before the engine was ready still gets its
    // sounds kept.
    keep_listed_sounds();
    if (!list.empty()) return;
    static const std::set<std::string> lazy(first_play_sound_names().begin(), first_play_sound_names().end());
    for (const auto& n : names)
        if (!lazy.count(n)) list.push_back(make_sound(n));
}

// The names are made even without an initialized engine; only the loading is skipped.
void KorvelSounds::preload(std::vector<AudioSoundPtr>& list, const std::vector<std::string>& names) {
    name_sounds(list, names);
    if (!engine_.is_initialized()) return;
    for (auto& sound : list) load_now(*sound);
}

// Call it once a frame until it answers true. preload_next_ keeps the place between calls, and an
// uninitialized engine answers true at once, so the caller does not wait on it.
bool KorvelSounds::preload_sounds_step(int count) {
    name_sounds(preload_b_, preload_b_names());
    name_sounds(preload_a_, preload_a_names());
    const std::size_t total = preload_b_.size() + preload_a_.size();
    if (!engine_.is_initialized()) return true;
    // Sounds asked for in earlier steps leave the waiting list once their decoding ends, and a
    // failed one is reported at that point.
    std::erase_if(preload_waiting_, [this](const AudioSoundPtr& sound) {
        if (sound->box && sound->box->is_loading()) return false;
        if (sound->box) report_missing(*sound, *sound->box);
        return true;
    });
    for (; count > 0 && preload_next_ < total; --count, ++preload_next_) {
        const std::size_t i = preload_next_;
        // One index runs over both lists, b first: with 3 sounds in b, index 3 is the first sound
        // of a.
        const AudioSoundPtr& sound = i < preload_b_.size() ? preload_b_[i] : preload_a_[i - preload_b_.size()];
        SoundBufferPtr box = engine_.handle(*sound);
        if (box->is_loading()) preload_waiting_.push_back(sound);
        else report_missing(*sound, *box);
    }
    // Having asked for everything is not enough, since the last sounds may still be decoding.
    return preload_next_ >= total && preload_waiting_.empty();
}

void KorvelSounds::preload_sounds_a() { preload(preload_a_, preload_a_names()); }
void KorvelSounds::preload_sounds_b() { preload(preload_b_, preload_b_names()); }
void KorvelSounds::preload_sounds() {
    preload_sounds_a();
    preload_sounds_b();
}

}  // namespace korvel
