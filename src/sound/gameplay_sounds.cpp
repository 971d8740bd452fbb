/*
 * Plays the in-game sounds of one session. register_sounds builds the SessionSounds, reads the
 * current pause and mode, starts three looping spin sources and attaches listeners that own the
 * object. Each frame the update event moves the spin levels, the sound clock and the listener;
 * that clock drives the rate limits that thin out the game's reports. The spin loops and the
 * letter music read shared levels through gain functions, so they change loudness without a
 * restart. The free functions at the end choose sounds from a marble's mode and motion.
 */
#include "sound/gameplay_sounds.hpp"

#include <AL/al.h>

#include <algorithm>

#include "foundation/helpers.hpp"
#include "sound/levels.hpp"

namespace korvel {

namespace {

const std::vector<std::string> kContacts{"m-contact4-1", "m-contact4-2", "m-contact4-3", "m-contact4-4", "m-contact4-5",
                                         "m-contact4-6", "m-contact4-7", "m-contact4-8", "m-contact4-9"};
const std::vector<std::string> kIcePicks{"marble-ice-pick-1", "marble-ice-pick-2", "marble-ice-pick-3"};
const std::vector<std::string> kCometMerges{"cometmerge-1", "cometmerge-2", "cometmerge-3", "cometmerge-4"};

}  // namespace

SessionSounds::~SessionSounds() {
    abort_politely(spin_loops_);
    abort_politely(word_);
    if (release_lock_) release_lock_();
}

// Only a granted call moves r.last, so refused calls do not push the next one back: with the
// interval 0.15, a grant at 1.00 refuses 1.10 and allows 1.16. The clock stands still between
// ticks and in a pause, so a limit grants at most one call per tick. Clock and last both start at
// 0, so nothing passes during the first interval.
bool SessionSounds::ready(RateLimit& r) {
    if (!(clock_ > r.last + r.interval)) return false;
    r.last = clock_;
    return true;
}

// True when the position lies on the camera's side of the origin: with the eye at (0, 0, 10), the
// point (1, 0, 2) gives 20 and passes, (0, 0, -2) gives -20 and fails. Without a camera signal the
// product is 0, which silences both collision sounds.
bool SessionSounds::faces_camera(Vec3 position) const {
    auto pivot = camera_pivot_.lock();
    Vec3 eye = pivot ? pivot->get().T : Vec3{};
    return dot(eye, position) > 0.0;
}

// last_score_ moves only on an accepted call, so points from refused updates carry over: 100
// accepted, 120 refused, then 150 reports 50. A falling score reports 0 and becomes the new base.
// The puzzle mode keeps the base up to date but makes no scoring sound.
void SessionSounds::score_changed(std::int64_t value) {
    if (!ready(score_rate_)) return;
    std::int64_t d = std::max<std::int64_t>(0, value - last_score_);
    last_score_ = value;
    if (!puzzle_) sounds_.scoring(double(d));
}

void SessionSounds::tick_spin(double dt) {
    // A pause feeds in 0 and leaves spin_ alone, so the remembered spin is there again on resume.
    double v = sounds_.state().paused ? 0.0 : spin_;
    auto& l = *levels_;
    KorvelSounds::vibe_control(l[0], l[1], l[2], v, std::max(dt, 0.01));
}

void SessionSounds::tick_listener(double dt) {
    SoundDesignState& s = sounds_.state();
    if (!s.paused) clock_ += dt;
    auto velocity = camera_velocity_.lock();
    double speed = velocity ? length(velocity->get()) : 0.0;
    // At dt 0.0167 the ratio covers a tenth of the way: from 0 towards 0.5 (speed 15) it goes to
    // 0.05. A dt of 0.167 or more lands on the target.
    s.rotation_speed_ratio = approach(s.rotation_speed_ratio, speed / 30.0, 0.167, 0.167, dt);
    auto pivot = camera_pivot_.lock();
    sounds_.engine().listener_update_motion(pivot ? pivot->get() : pivot_identity, dt);
}

// The first letter of a word sets up the lists and the backing music. Later ones need more than
// 0.6 on the sound clock since the last accepted letter, or they are dropped before any list is
// read, so index, track and level advance together.
void SessionSounds::new_letter() {
    if (puzzle_) return;
    AudioEngine& engine = sounds_.engine();
    auto s = sounds_.shared_state();
    if (!word_started_) {
        word_started_ = true;
        next_index_ = make_rotating_list_extractor(list_permutation(sounds_.random(), std::vector<int>{0, 1, 2, 3, 4, 5}));
        next_track_ = make_rotating_list_extractor(std::vector<std::string>{"letter-appear1", "letter-appear2", "letter-appear3"});
        next_level_ = make_clamped_list_extractor(std::vector<double>{0.4, 0.65, 0.7, 0.75, 0.8, 0.83});
        *letter_music_level_ = 0.0;
        auto level = letter_music_level_;
        // The gain function shares ownership of the state and the level, so it stays valid while
        // the music fades, even after this object is gone. At a level of 0.4 it gives 1.38 * 0.4 =
        // 0.552 of gamefx_volume.
        auto music = engine.source(
            make_stream("letter-music-2", {.fader = make_fader({.in_delay = 0.1, .out_delay = 2.5}),
                                           .gain = Factor([s, level](double) { return 1.38 * s->gamefx_volume * *level; })}),
            {.lock = sounds_.music_lock({.music_fade_out_dt = 1.0, .music_fade_level = -25.0, .music_fade_in_dt = 3.0})});
        word_.insert(word_.end(), music.begin(), music.end());
    } else if (!(clock_ > last_letter_ + 0.6)) {
        return;
    }
    int i = next_index_().value_or(0);
    *letter_music_level_ = next_level_().value_or(0.83);
    last_letter_ = clock_;
    std::string name = "letter-witch-" + std::to_string(i + 1);
    // A quick swell from 0.2 to 1.0 and back within the first 2/76 of the sound, then flat.
    std::string swell = "az" + std::string(75, 'a');
    // The loop holds at 0.2, the level the swell returns to, so the gain does not jump where the
    // two parts join.
    auto letter = make_sequence({.in = make_sound(name, {.gain = tweak_curve(swell, 0.2, 1.0)}),
                                 .loop = make_sound(name, {.gain = 0.2}),
                                 .fader = letter_fader_});
    auto played = engine.source(letter, {.gain = 1.38 * s->gamefx_volume, .track = next_track_().value_or("letter-appear1")});
    word_.insert(word_.end(), played.begin(), played.end());
}

// Clearing the flag makes the next letter build fresh lists and music. Both the word's and the
// session's end lead here, so it can run with nothing left to stop.
void SessionSounds::word_end() {
    abort_politely(word_);
    word_.clear();
    word_started_ = false;
}

// The camera test comes first, so a hit on the far side does not use up the rate limit. Strength
// 10 gives 0.6 * 1.585 (2 dB) = 0.951 of gamefx_volume; from about 16.7 on the gain stays at
// 1.585.
void SessionSounds::planet_collision(Vec3 position, double strength) {
    if (!faces_camera(position) || !ready(planet_rate_)) return;
    const SoundDesignState& s = sounds_.state();
    if (strength > 1e-9 && !s.marble_sounds_off)
        sounds_.engine().source(make_sound("marble-cube-land8b", {.gain = change_volume(2.0) * s.gamefx_volume * clamp01(strength * 0.06)}),
                                {.position = position});
}

void SessionSounds::marble_collision(Vec3 position, double strength) {
    if (!faces_camera(position) || !ready(contact_rate_)) return;
    const SoundDesignState& s = sounds_.state();
    if (strength > 1e-9 && !s.marble_sounds_off) {
        Random& r = sounds_.random();
        const std::string& name = random_from_list(r, kContacts);
        double pitch = change_pitch(random_interval(r, -2.0, 2.0));
        sounds_.engine().source(make_sound(name, {.pitch = pitch, .gain = clamp01(strength * 0.01) * s.gamefx_volume}), {.position = position});
    }
}

void SessionSounds::marble_takeoff(std::function<Vec3()> position, Vec3 velocity) {
    if (!ready(takeoff_rate_)) return;
    // The korvel:: prefix is needed: inside the class the plain name finds this member, which
    // hides the free function.
    if (!sounds_.state().marble_sounds_off) korvel::marble_takeoff(sounds_, position, velocity);
}

void SessionSounds::marble_ignited(SoundMarbleMode mode, Vec3 position) {
    if (!ready(ignited_rate_)) return;
    double fx = sounds_.state().gamefx_volume;
    Random& r = sounds_.random();
    if (mode == SoundMarbleMode::info) {
        sounds_.engine().source(make_sound("marble-lock-angels", {.gain = change_volume(-6.0) * fx}), {.position = position});
    } else if (mode == SoundMarbleMode::ice) {
        const std::string& name = random_from_list(r, kIcePicks);
        double pitch = change_pitch(random_interval(r, 0.0, 3.0));
        sounds_.engine().source(make_sound(name, {.pitch = pitch, .gain = change_volume(-4.5) * fx}), {.position = position});
    }
}

void SessionSounds::marble_explode() {
    if (!ready(explode_rate_)) return;
    const std::string& name = random_from_list(sounds_.random(), kCometMerges);
    sounds_.engine().source(make_sound(name, {.gain = change_volume(-1.0) * sounds_.state().gamefx_volume}));
}

void SessionSounds::marble_popping(Vec3 position) {
    if (!ready(popping_rate_)) return;
    sounds_.engine().source(make_sound("marble-dissolve-2", {.gain = change_volume(-1.2) * sounds_.state().gamefx_volume}),
                            {.position = position});
}

std::shared_ptr<SessionSounds> register_sounds(KorvelSounds& sounds, const GameplaySoundSignals& g) {
    std::shared_ptr<SessionSounds> ss(new SessionSounds(sounds));
    // The listeners hold the sounds, so they live as long as the session's signals do.
    SoundDesignState& s = sounds.state();
    AudioEngine& engine = sounds.engine();
    ss->release_lock_ = sounds.register_sound_lock();

    // 1. Readers of the current values.
    ss->camera_pivot_ = g.camera_pivot;
    ss->camera_velocity_ = g.camera_velocity;
    // Read once here so that a session registered during a pause starts with its sound clock
    // stopped.
    if (g.paused) s.paused = g.paused->get();
    // 2. The listener.
    if (engine.is_initialized()) {
        alListenerf(AL_GAIN, 1.0f);
        alDistanceModel(AL_INVERSE_DISTANCE);
    }
    engine.global_3d_gain = 1.0;
    // 3. The puzzle mode; the mode may already be set when the session registers.
    if (g.mode) {
        ss->puzzle_ = g.mode->get() == "Enigma";
        g.mode->listen([ss](const std::string& m) { ss->puzzle_ = m == "Enigma"; });
    }
    // 4. The score counter.
    if (g.wave_score)
        g.wave_score->listen([ss](const std::int64_t& v) { ss->score_changed(v); });
    // 5. The three spin loops.
    auto st = sounds.shared_state();
    auto levels = ss->levels_;
    const std::pair<const char*, double> loops[] = {{"jcube-lo-lp", -9.0}, {"jcube-med-lp", -15.0}, {"jcube-hi-lp", -12.0}};
    // levels_ starts as three zeros, so the loops run silently at first and tick_spin only has to
    // change numbers. Each captured i ties a loop to its own level; -9 dB is a factor of about
    // 0.126.
    for (int i = 0; i < 3; ++i) {
        double level = change_volume(loops[i].second);
        auto src = engine.source(make_sound(loops[i].first, {.pitch = 1.0,
                                                             .gain = Factor([st, levels, level, i](double) { return level * (*levels)[std::size_t(i)] * st->gamefx_volume; }),
                                                             .looping = true}));
        ss->spin_loops_.insert(ss->spin_loops_.end(), src.begin(), src.end());
    }
    // 6. The planet's spin.
    if (g.planet_angular_impulse)
        g.planet_angular_impulse->listen([ss](const Vec3& impulse) { ss->spin_ = lerp(ss->spin_, length(impulse), 0.1); });
    // 7. The spin levels follow the spin each frame.
    if (g.update_actual_dt)
        g.update_actual_dt->listen([ss](const double& dt) { ss->tick_spin(dt); });
    // 8. The end of the session ends the spin loops, then lets the lock go.
    auto end_spin = [ss] { abort_politely(ss->spin_loops_); };
    if (g.will_be_done_soon) g.will_be_done_soon->listen(end_spin);
    if (g.done) {
        g.done->listen(end_spin);
        g.done->listen([ss] {
            if (ss->release_lock_) ss->release_lock_();
        });
    }
    // 9. Slow motion, effects and pause.
    KorvelSounds* design = &sounds;
    // These listeners hold a plain pointer, so the KorvelSounds must outlive the signals they are
    // attached to.
    if (g.slow_motion) g.slow_motion->listen([design](const bool& v) { design->state().slow_motion = v; });
    if (g.doing_effect) g.doing_effect->listen([design](const bool& v) { design->state().doing_effect = v; });
    if (g.paused) g.paused->listen([design](const bool& v) { design->state().paused = v; });
    // 10. The sound clock, the ambience's rotation level and the listener.
    if (g.update_actual_dt)
        g.update_actual_dt->listen([ss](const double& dt) { ss->tick_listener(dt); });
    // 11. Letters.
    if (g.new_letter)
        g.new_letter->listen([ss] { ss->new_letter(); });
    auto word_end = [ss] { ss->word_end(); };
    if (g.word_done) g.word_done->listen(word_end);
    if (g.done) g.done->listen(word_end);
    return ss;
}

// Only the outward part of the velocity counts: at p = (0, 0, 2) with velocity (0, 0, 10) it is 20
// / 2 = 10, and s = 10 / 25 = 0.4 picks the second row. An outward speed below 0.75 (s under 0.03)
// makes no sound.
void marble_takeoff(KorvelSounds& sounds, const std::function<Vec3()>& position, Vec3 velocity) {
    if (!position) return;
    Vec3 p = position();
    double r = length(p);
    if (!(r > 0.0)) return;  // at the centre there is no outward direction
    double s = dot(velocity, p) / r / 25.0;
    if (!(s >= 0.03)) return;
    // spread scales a random shift of up to three semitones: 0 keeps the first sound at its
    // recorded pitch, 8 lets it move up to 24 semitones, two octaves, either way.
    struct Row {
        const char* first;
        double first_db;
        double spread;
        std::vector<std::string> notes;
        double note_db;
        const char* envelope;
    };
    static const Row rows[] = {
        {"mout2-l1-r2", -3.0, 1.0, {"marblefall-F2", "marblefall-Bb2", "marblefall-C3", "marblefall-Eb3"}, -3.0, "zaaaa"},
        {"mout2-l2", -3.0, 0.0, {"marblefall-C3", "marblefall-Eb3", "marblefall-F3", "marblefall-Bb3"}, -3.0, "zzaaa"},
        {"mout2-l3", 0.0, 2.0, {"marblefall-F3", "marblefall-Bb3", "marblefall-C4", "marblefall-Eb4"}, -3.0, "zzzaa"},
        {"mout2-l3", 0.0, 8.0, {"marblefall-F4", "marblefall-Bb4", "marblefall-C5", "marblefall-F5"}, -6.0, "zzzzz"},
    };
    const Row& row = rows[s < 0.3 ? 0 : s < 0.6 ? 1 : s < 0.9 ? 2 : 3];
    double fx = sounds.state().gamefx_volume;
    Random& rnd = sounds.random();
    AudioEngine& engine = sounds.engine();
    double first_pitch = change_pitch(row.spread * random_interval(rnd, -3.0, 3.0));
    engine.source(make_sound(row.first, {.pitch = first_pitch, .gain = change_volume(row.first_db) * fx}), {.position = position});
    const std::string& note = random_from_list(rnd, row.notes);
    double g = change_volume(row.note_db) * fx;
    // The envelope runs over the note's length: "zaaaa" drops to 0 within the first quarter, while
    // "zzzzz" stays at g throughout.
    engine.source(make_sound(note, {.pitch = change_pitch(random_interval(rnd, -0.1, 0.1)), .gain = Factor(to_curve(make_curveT(0.0, 1.0, 0.0, g, row.envelope)))}),
                  {.position = position});
}

AudioDefinition snd_marble_travel(KorvelSounds& sounds, bool step_mode, SoundMarbleMode mode, int kind) {
    double fx = sounds.state().gamefx_volume;
    if (mode == SoundMarbleMode::ice)
        return AudioDefinition{make_sound("e-travel-ice2", {.gain = change_volume(-6.0) * fx}),
                               make_sound("launch-marble", {.pitch = 1.0, .gain = change_volume(-7.0) * fx})};
    if (mode != SoundMarbleMode::info) return nullptr;
    auto launcher = make_sound("launcher-x", {.pitch = 1.0, .gain = change_volume(-5.0) * fx});
    if (!step_mode) return launcher;
    // Kinds count from 0 and sample names from 1: kind 0 gives e-trvl-new-1 and 8 gives
    // e-trvl-new-9. Other values, negative ones included, share e-trvl-new-10.
    std::string travel = kind >= 0 && kind <= 8 ? "e-trvl-new-" + std::to_string(kind + 1) : "e-trvl-new-10";
    return AudioDefinition{launcher, make_sound(travel, {.gain = change_volume(-9.0) * fx})};
}

AudioSources sources_marble_ignited(KorvelSounds& sounds, SoundMarbleMode marble_mode, bool comet, std::function<Vec3()> position) {
    AudioEngine& engine = sounds.engine();
    Random& r = sounds.random();
    double fx = sounds.state().gamefx_volume;
    if (marble_mode == SoundMarbleMode::fire) {
        // Volume and slow-motion pitch sit in the source options, so they cover ignition and burn
        // alike; the definitions carry only their relative levels.
        SourceOptions o{.pitch = sounds.slow_motion_pitch_factor(), .gain = fx, .position = SourcePosition(std::move(position))};
        if (!comet) {
            static const std::vector<std::string> ignitions{"e_ignite_lvl_1b", "e_ignite_lvl_2b", "e_ignite_lvl_3b"};
            static const std::vector<std::string> burns{"e_burn_fire_1", "e_burn_fire_2B", "e_burn_fire_1_steam", "e_burn_fire_2_steam"};
            static const std::vector<double> burn_levels{-8.0, -7.0, -6.0, -5.0};
            o.fader = make_fader({.in_delay = 1.0, .out_delay = 1.0});
            const std::string& ignition = random_from_list(r, ignitions);
            const std::string& burn = random_from_list(r, burns);
            double burn_level = random_from_list(r, burn_levels);
            // The ignition plays once at a gain of 10 (10 dB) over a burn at about 0.16 to 0.32,
            // which loops until the caller stops it.
            return engine.source(AudioDefinition{make_sound(ignition, {.gain = change_volume(10.0)}),
                                                 make_sound(burn, {.gain = change_volume(burn_level), .looping = true})},
                                 o);
        }
        o.fader = make_fader({.in_delay = 0.0, .out_delay = 1.0});
        return engine.source(make_sound("marble-comet-lp", {.gain = change_volume(3.0), .looping = true}), o);
    }
    if (marble_mode == SoundMarbleMode::ice) {
        static const std::vector<std::string> loops{"icemerge-lp-1", "icemerge-lp-2", "icemerge-lp-3", "icemerge-lp-4"};
        return engine.source(make_sound(random_from_list(r, loops),
                                        {.gain = change_volume(-4.0) * fx, .looping = true, .fader = make_fader({.in_delay = 0.6, .out_delay = 0.6})}));
    }
    return {};
}

}  // namespace korvel
