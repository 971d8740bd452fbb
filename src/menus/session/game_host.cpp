/*
 * Runs one world against a control record and a clock that belong to the host, and judges how a
 * wave ended. The world gets the address of the control record and a function reading the clock,
 * so callers steer it by writing flags that the next tick picks up. Session actions go to the wave
 * statistics at once, while the matching control flags wait for that tick. Pausing and blocking
 * the sender are counted holds handed out as releases. The end check and its captions are plain
 * functions that touch no host.
 */
#include "menus/session/game_host.hpp"

#include "foundation/error.hpp"
#include "game/marbles/draw_marbles.hpp"

namespace korvel {

// The answer keeps a reference to control, which must outlive it. The radius is looked up whenever
// a position is computed, so a game mode set later still counts; with no mode, or a mode without a
// radius, it is 16.0.
std::function<SenderPosition(const std::string&)> named_sender_positions(const KorvelControl& control) {
    return [&control](const std::string& name) -> SenderPosition {
        auto radius = [&control] {
            const GameMode* m = control.game_mode;
            return m && m->wave_launching_radius ? *m->wave_launching_radius : 16.0;
        };
        if (name == "Korvel-stategy-mode-sender-position")
            return [radius](double rank, double) { return Korvel_strategy_mode_sender_position(rank, radius()); };
        if (name == "Korvel-enigma-sender-position")
            return [radius](double rank, double t) { return Korvel_enigma_sender_position(rank, t, radius()); };
        return {};
    };
}

// A missing input throws before any world exists. The world keeps pointers into this object, which
// is why a host cannot be copied.
GameHost::GameHost(GameHostOptions o) {
    if (!o.input) throw Error("GameHost: an input is required");
    // The game starts as a menu backdrop; the session switches it to play.
    control_.mode = "menu";
    KorvelOptions w;
    w.resources = o.resources;
    w.configuration = o.configuration ? o.configuration : std::make_shared<KorvelConfiguration>();
    w.game_control = &control_;
    w.input = o.input;
    w.effects = o.effects;
    w.time = [this] { return clock_; };
    w.texture_detail = std::move(o.texture_detail);
    w.sender_positions = o.sender_positions ? std::move(o.sender_positions) : named_sender_positions(control_);
    world_ = Korvel_new(w);
}

GameHost::~GameHost() {
    alive_.reset();  // a hold released from here on finds no host to release
    if (world_) Korvel_destroy(*world_);
}

// The clock moves first so that the tick sees the new time. Requests are cleared last: earlier,
// the world would never see them.
void GameHost::update(double dt) {
    last_step_ = dt;
    clock_ += dt;
    Korvel_update(*world_);
    control_.clear_msg();
}

// The lock is tested before this hold is added, so just the first hold changes the factor. With
// holds A and B, A sets 0.005, B changes nothing, releasing A changes nothing, and releasing B
// restores 1.0.
ReleaseOnce GameHost::pause() {
    if (!control_.is_paused_lock()) {
        time_factor_ = paused_time_factor;
        if (on_time_factor_) on_time_factor_(time_factor_);
        paused_ = true;
        wave_info().get_signal<bool>("paused?")->set(true);
    }
    control_.hold_paused_lock();
    return ReleaseOnce([this, alive = std::weak_ptr<const bool>(alive_)] {
        if (alive.expired()) return;
        control_.release_paused_lock();
        if (!control_.is_paused_lock()) {
            time_factor_ = 1.0;
            if (on_time_factor_) on_time_factor_(time_factor_);
            paused_ = false;
            wave_info().get_signal<bool>("paused?")->set(false);
        }
    });
}

ReleaseOnce GameHost::lock_sending() {
    control_.hold_sending_lock();
    return ReleaseOnce([this, alive = std::weak_ptr<const bool>(alive_)] {
        if (!alive.expired()) control_.release_sending_lock();
    });
}

void GameHost::start_wave(double initial_wave_delay) {
    control_.is_start_wave = true;
    control_.initial_wave_delay = initial_wave_delay;
    wave_info().send(SessionAction::wave_start);
}

void GameHost::end_wave() {
    control_.is_end_wave = true;
    wave_info().send(SessionAction::wave_end);
}

void GameHost::end_game() { wave_info().send(SessionAction::game_end); }

void GameHost::reload_snapshot() {
    wave_info().send(SessionAction::wave_prestart);
    control_.is_reload_snapshot = true;
}

bool GameHost::is_settled() const {
    const auto& t = world_->global->test;
    return !t.logic.is_any_airborn && t.marble_sender.nb_virgins == 0 && !t.logic.is_cannot_send.now &&
           !t.logic.is_cannot_end.now;
}

Marble* GameHost::send_marble(const Marble::Options& options) { return Korvel_Marble_create(*world_, options); }

// The order of the tests decides the caption: a wave out of both time and energy is reported as
// GameOver-TimeOut. A cleared wave is won even if time ran out too.
WaveDecision decide_wave_end(const WaveFacts& f) {
    if (!f.is_safe_to_end || !f.is_game_over) return {};
    if (f.is_no_hud || f.is_marbles_cleared) return {WaveOutcome::won, {}};
    const char* tag = f.is_time_out      ? "GameOver-TimeOut"
                      : f.is_energy_out  ? "GameOver-EnergyOut"
                      : f.is_marbles_out ? "GameOver-KorvelOut"
                                         : "GameOver-Incomplete";
    return {WaveOutcome::lost, tag};
}

std::string_view caption_text(std::string_view tag) {
    if (tag == "GameOver-TimeOut") return "Times Up";
    if (tag == "GameOver-EnergyOut") return "Out of Energy";
    if (tag == "GameOver-KorvelOut") return "Out of Korvel";
    if (tag == "GameOver-Incomplete") return "Incomplete";
    return {};
}

}  // namespace korvel
