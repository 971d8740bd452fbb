// The sounds of a running game: marble contacts, take-offs, ignitions, explosions and pops,
// the score counter, the letters of the word circle, the spin of the planet and the
// listener following the camera. register_sounds wires one session: it listens to the
// session's statistics signals, and the session forwards the game world's reports to the
// answer's report handlers.
//
// Design names: KorvelRegisterSounds → register_sounds, KorvelSounds-marble-takeoff →
// marble_takeoff, KorvelR-SndMarbleTravel → snd_marble_travel,
// KorvelR-SourcesMarbleIgnited → sources_marble_ignited.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/engine.hpp"
#include "foundation/maths.hpp"
#include "sound/sound_design.hpp"
#include "signals/signal.hpp"

namespace korvel {

// How a marble behaves, as far as its sounds go.
enum class SoundMarbleMode { other, fire, ice, info };

// The session's statistics the gameplay sounds read (names as the statistics register them).
// Any may be missing; its part of the sounds is then left out.
struct GameplaySoundSignals {
    SignalPtr<Pivot> camera_pivot{};             // camera-pivot
    SignalPtr<Vec3> camera_velocity{};           // camera-velocity
    SignalPtr<bool> paused{};                    // paused?
    SignalPtr<std::string> mode{};               // mode ("Enigma" in the puzzle mode)
    SignalPtr<std::int64_t> wave_score{};        // gameWaveScore
    SignalPtr<Vec3> planet_angular_impulse{};    // planet-angular-impulse
    std::shared_ptr<Event<double>> update_actual_dt{};  // update-actual-dt!, with the real frame time
    std::shared_ptr<Event<>> will_be_done_soon{};
    std::shared_ptr<Event<>> done{};
    SignalPtr<bool> slow_motion{};               // gameSlowMotion
    SignalPtr<bool> doing_effect{};              // doing-effect?
    std::shared_ptr<Event<>> new_letter{};       // gameNewLetter
    std::shared_ptr<Event<>> word_done{};        // gameWordDone
};

// One session's gameplay sounds. The report handlers are what the game world's reports
// (planet-collision, marble-collision, marble-takeoff, marble-ignited!, marble-explode!,
// marble-popping!) call. The listeners hold it: it lives as long as the session's signals.
class SessionSounds {
public:
    ~SessionSounds();

    void planet_collision(Vec3 position, double strength);
    void marble_collision(Vec3 position, double strength);
    void marble_takeoff(std::function<Vec3()> position, Vec3 velocity);
    void marble_ignited(SoundMarbleMode mode, Vec3 position);
    void marble_explode();
    void marble_popping(Vec3 position);
    // A letter of the word circle (gameNewLetter), and the end of the word (gameWordDone).
    void new_letter();
    void word_end();

    // The session's clock of sounds: real time, stopped while the game is paused.
    double sound_clock() const { return clock_; }
    bool is_puzzle() const { return puzzle_; }
    double spin() const { return spin_; }
    const double* spin_levels() const { return levels_->data(); }
    const AudioSources& spin_loops() const { return spin_loops_; }
    const AudioSources& word_sources() const { return word_; }

private:
    friend std::shared_ptr<SessionSounds> register_sounds(KorvelSounds&, const GameplaySoundSignals&);
    struct RateLimit {
        double interval;
        double last = 0.0;
    };
    explicit SessionSounds(KorvelSounds& sounds) : sounds_(sounds) {}
    bool ready(RateLimit& r);
    bool faces_camera(Vec3 position) const;
    void score_changed(std::int64_t value);
    void tick_spin(double dt);
    void tick_listener(double dt);

    KorvelSounds& sounds_;
    std::weak_ptr<Signal<Pivot>> camera_pivot_;
    std::weak_ptr<Signal<Vec3>> camera_velocity_;
    std::function<void()> release_lock_;
    double clock_ = 0.0;
    bool puzzle_ = false;
    std::int64_t last_score_ = 0;
    double spin_ = 0.0;
    std::shared_ptr<std::array<double, 3>> levels_ = std::make_shared<std::array<double, 3>>();
    AudioSources spin_loops_;
    // The word being spelt.
    bool word_started_ = false;
    AudioSources word_;
    double last_letter_ = 0.0;
    std::function<std::optional<int>()> next_index_;
    std::function<std::optional<std::string>()> next_track_;
    std::function<std::optional<double>()> next_level_;
    std::shared_ptr<double> letter_music_level_ = std::make_shared<double>(0.0);
    FaderMaker letter_fader_ = make_fader({.out_delay = 3.0});
    RateLimit score_rate_{0.1}, planet_rate_{0.01}, contact_rate_{0.01}, takeoff_rate_{0.01}, ignited_rate_{0.15},
        explode_rate_{0.05}, popping_rate_{0.1};
};

// Wires the sounds of one session; takes the session sound lock until the session's done.
std::shared_ptr<SessionSounds> register_sounds(KorvelSounds& sounds, const GameplaySoundSignals& signals);

// The two take-off sounds of a marble leaving the planet, following it; nothing when it
// falls inwards or barely rises.
void marble_takeoff(KorvelSounds& sounds, const std::function<Vec3()>& position, Vec3 velocity);

// The launch and travel sound of a new marble (step_mode in the Strategy and Puzzle modes).
AudioDefinition snd_marble_travel(KorvelSounds& sounds, bool step_mode, SoundMarbleMode mode, int kind);

// The burning, comet or freezing loop of an ignited marble, following its position; none for
// other modes. The world stops it politely when the marble goes out.
AudioSources sources_marble_ignited(KorvelSounds& sounds, SoundMarbleMode marble_mode, bool comet, std::function<Vec3()> position);

}  // namespace korvel
