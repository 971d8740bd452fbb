// One session of the Action or Strategy mode: a world of the mode tree played wave after
// wave in one game widget. The session picks the wave to start with, lays each wave out,
// lets the game modes' scenarios stage every step, watches each frame for pause, leave and
// the end of the wave, decides whether the wave was won (and with which caption it was
// lost) and writes a won wave's results into the player's profile.
//
// How a screen starts it (a world map):
//     KorvelQuestPlay({.universe = the_game_mode("Genesis_L3"), .back = ..., .quit_game = ...});
// installs the session as the current menu (SetMenu) and fills what the options leave
// empty (game parts, keys, music, sounds, the current player) from session_services().
//
// Steps are staged through wrap_cont: a scenario that no layer registered continues at
// once, so a session plays unstaged. A scenario receives the session as its owner and may
// call replay() or leave() in place of its continuation.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modes/game_mode.hpp"
#include "modes/local_data.hpp"
#include "game/session/wave_info.hpp"
#include "graphics/texture.hpp"
#include "menus/session/game_widget.hpp"
#include "menus/session/scenarios.hpp"
#include "menus/session/session_services.hpp"
#include "signals/signal.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {

// How a wave ended, as the session reports it when the wave is over.
struct WaveEnd {
    const GameMode* wave = nullptr;
    int number = 1;
    bool won = false;
    std::string caption_tag;  // a lost wave's caption
    std::int64_t score = 0;
};

struct WaveSessionOptions {
    Widget* parent = nullptr;  // the screen's parent; null: the widget root
    GameHostOptions host{};    // resources, input, effects and sender layout of the game
    const GameMode* universe = nullptr;   // the world to play
    const GameMode* game_mode = nullptr;  // the wave to start with
    // Whose progress is read and saved; absent: nothing is read or saved.
    KorvelLocalPlayer* player = nullptr;
    // Whether the key went down since the previous frame; absent: no key is ever pressed.
    std::function<bool(SessionKey)> key_pressed{};
    std::function<bool()> window_active{};  // absent: always active
    // Shows the pause bar. Absent (before the menus provide one): while paused, the pause
    // key resumes and the leave key leaves.
    std::function<void(PauseBarActions)> show_pause_bar{};
    std::function<void(std::string_view situation)> music{};  // "menu" or a wave's music
    // Tells the player that a won wave's results could not be saved (once a session);
    // absent: an error box over the session's screen.
    std::function<void()> save_failed{};
    std::function<void()> back{};       // leaves the session
    std::function<void()> quit_game{};  // leaves the session after the exit-game step
};

class WaveSession final : public SessionOwner {
public:
    // Seconds without a player's input after which the game pauses itself.
    static constexpr double inactivity_pause = 30.0;
    // Seconds between building the session and its start step.
    static constexpr double start_delay = 0.1;

    explicit WaveSession(WaveSessionOptions options);
    ~WaveSession() override;
    WaveSession(const WaveSession&) = delete;
    WaveSession& operator=(const WaveSession&) = delete;

    // The wave a session would start with: the given wave; else the player's saved
    // `continue` wave of the universe; else the universe's first wave.
    static const GameMode* choose_start(const GameMode* universe, const GameMode* game_mode,
                                        const KorvelLocalPlayer* player);

    GameWidget& game() override { return *game_; }
    Widget& game_widget() override { return *game_widget_; }
    Widget& screen() override { return *screen_; }
    KorvelLocalPlayer* player() override { return options_.player; }
    Widget* hud_great_circle() override;
    Widget* hud_score() override;
    Widget& hud() { return *hud_; }
    std::vector<StatsLine> wave_information() override;
    std::function<void()> continue_procedure() override;
    void music(std::string_view situation) override {
        if (options_.music) options_.music(situation);
    }
    KorvelWaveInfo& wave_info() { return game_->wave_info(); }
    const GameMode* universe() const { return universe_; }
    const GameMode* start_mode() const { return start_mode_; }
    const GameMode* current_wave() const { return wave_; }
    int wave_number() const { return number_; }
    bool is_running() const { return running_; }
    bool is_pause_bar_shown() const { return bool(pause_release_); }
    bool has_left() const { return left_; }

    // Steps a scenario may take in place of its continuation.
    void replay() override;  // the current wave again, with the score and statistics it started with
    void leave() override;   // the exit-game step, then the caller's quit procedure
    void back() override;    // the exit-game step, then the caller's back procedure

    // Fired once at the end of every wave, won or lost.
    Event<WaveEnd> wave_ended;

private:
    void start_step();
    void continue_saved_game();
    void wave_loop(const GameMode* wave, int number, std::int64_t score, StatsTable stats);
    void begin_wave();
    bool tick(double dt);
    void end_check(double dt);
    void finish_wave(bool won, std::string caption_tag);
    void save_won_wave(std::int64_t score, const StatsTable& game_stats, const StatsTable& wave_stats);
    void after_won_wave(std::int64_t score, StatsTable game_stats);
    void open_pause();
    void close_pause();
    void leave_through(const std::function<void()>& done);
    // Tells the session's listeners (its sounds) that it ends: once, however it ends.
    void send_done();
    bool key(SessionKey k) const { return options_.key_pressed && options_.key_pressed(k); }

    WaveSessionOptions options_;
    const GameMode* universe_ = nullptr;
    const GameMode* mode_root_ = nullptr;
    const GameMode* start_mode_ = nullptr;
    const GameMode* wave_ = nullptr;
    int number_ = 1;
    std::int64_t start_score_ = 0;
    StatsTable start_stats_;
    WidgetPtr screen_;
    WidgetPtr game_widget_;
    WidgetPtr hud_;
    Widget* great_circle_ = nullptr;  // parts of the HUD moved onto the game view; null
    Widget* score_ = nullptr;         // when the HUD has none
    GameWidget* game_ = nullptr;
    bool running_ = false;    // the tick runs and may decide the end
    std::vector<GraphicTexturePtr> play_pictures_;  // held from the first wave on: see wave_loop
    bool had_play_ = false;   // the wave has had something to clear since it started
    // Seconds the wave has been out of marbles with the last one sent still moving; past the
    // limit it is judged as it stands.
    static constexpr double settle_limit = 15.0;
    double unsettled_time_ = 0.0;
    bool left_ = false;
    bool replaying_ = false;  // the replay step is staging the wave's next try
    bool done_sent_ = false;
    bool told_save_failure_ = false;
    ReleaseOnce pause_release_;
    bool can_continue_ = false;  // the start step offers the saved game in progress
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Installs a wave session as the current menu; answers its screen (which keeps it).
WidgetPtr KorvelQuestPlay(WaveSessionOptions options);

}  // namespace korvel
