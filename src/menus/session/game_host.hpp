// The heart of the game widget: one world with its own control record, statistics and
// game clock. The host advances the clock by the step it is given, ticks the world once a
// frame and clears the control's one-shot requests after the tick. Pauses are counted:
// while at least one holder keeps the game paused, the host asks for the paused time
// factor, which the game widget applies to itself, so the world and everything on the
// game view (the HUD among it) slow down together.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "game/core/world.hpp"
#include "game/session/control.hpp"
#include "game/session/wave_info.hpp"

namespace korvel {

// A release that acts once, however often it is called.
class ReleaseOnce {
public:
    ReleaseOnce() = default;
    explicit ReleaseOnce(std::function<void()> f) : f_(std::make_shared<std::function<void()>>(std::move(f))) {}
    void operator()() const {
        if (f_ && *f_) std::exchange(*f_, {})();
    }
    // Whether a call would still release.
    explicit operator bool() const { return f_ && *f_; }

private:
    std::shared_ptr<std::function<void()>> f_;
};

// The sender layouts the game modes name ("Korvel-stategy-mode-sender-position" and
// "Korvel-enigma-sender-position"), at the launching radius of the control's game mode;
// any other name answers no layout (the ring).
std::function<SenderPosition(const std::string&)> named_sender_positions(const KorvelControl& control);

struct GameHostOptions {
    KorvelR* resources = nullptr;
    GameInput* input = nullptr;       // required
    GameEffects* effects = nullptr;   // absent: nothing drawn
    std::shared_ptr<KorvelConfiguration> configuration{};
    std::function<SenderPosition(const std::string&)> sender_positions{};  // absent: the named layouts
    std::function<double()> texture_detail{};  // the texture detail option; absent: 1.0
};

class GameHost {
public:
    // The time factor while paused: the world keeps breathing, ever so slowly.
    static constexpr double paused_time_factor = 0.005;

    explicit GameHost(GameHostOptions options);
    ~GameHost();
    GameHost(const GameHost&) = delete;
    GameHost& operator=(const GameHost&) = delete;

    // One frame: the clock moves by dt (the view's step, already slowed by a pause), then
    // one tick.
    void update(double dt);
    // A frame in which the game does not run (its widget is hidden): only the step is kept.
    void record_step(double dt) { last_step_ = dt; }

    // Holds the pause; the answer releases this hold (once). The first hold asks for the
    // paused time factor, the release of the last for 1.0 again.
    ReleaseOnce pause();
    // Where the time factor goes when a pause asks for another (the game widget's own).
    void on_time_factor(std::function<void(double)> f) { on_time_factor_ = std::move(f); }
    ReleaseOnce lock_sending();
    void start_wave(double initial_wave_delay = 0.0);
    void end_wave();
    void end_game();
    void reload_snapshot();
    Marble* send_marble(const Marble::Options& options);
    void show_planet(bool on) { control_.is_show_shape = on; }

    bool is_paused() const { return paused_; }
    double time_factor() const { return time_factor_; }
    double game_time() const { return clock_; }
    double last_step() const { return last_step_; }
    KorvelControl& control() { return control_; }
    KorvelWaveInfo& wave_info() { return *control_.wave_info; }
    Korvel& world() { return *world_; }
    // Nothing on its way: no marble in the air or fresh from a sender, nothing burning or
    // reacting. The statistics' safe-to-end flag does not see a marble in flight, and the
    // last marble sent makes a game over while it still flies toward the marbles it may
    // clear.
    bool is_settled() const;

private:
    // Holds are released by whoever took them, which may outlive the host (the HUD's
    // widgets go after the game view that owns it): a release checks this first.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    KorvelControl control_;
    double clock_ = 0.0;
    double last_step_ = 1.0;
    double time_factor_ = 1.0;
    std::function<void(double)> on_time_factor_;
    bool paused_ = false;
    std::unique_ptr<Korvel> world_;
};

// How a finished wave ended.
struct WaveFacts {
    bool is_safe_to_end = false;
    bool is_game_over = false;
    bool is_no_hud = false;  // such a wave is won by reaching its end
    bool is_marbles_cleared = false;
    bool is_time_out = false;
    bool is_energy_out = false;
    bool is_marbles_out = false;
};
enum class WaveOutcome { playing, won, lost };
struct WaveDecision {
    WaveOutcome outcome = WaveOutcome::playing;
    std::string caption_tag;  // a lost wave's caption, as a text tag
};
// The end check: still playing until it may end and is over; then won when the wave is
// no-hud or cleared; otherwise lost with the first caption that applies.
WaveDecision decide_wave_end(const WaveFacts& facts);
// The English caption of a caption tag.
std::string_view caption_text(std::string_view tag);

}  // namespace korvel
