// One session of the Puzzle mode: one puzzle after another in one game widget. A puzzle is
// a fixed set-up loaded by its name; it is solved when every marble is cleared. The session
// shows "Solved" or "Unsolved" (with "Retry?"), keeps the best (lowest) time per puzzle,
// unlocks the next three puzzles (across level boundaries) and the rewards of completed
// levels, saves the profile, and goes on to the next puzzle, back to the grid, or into the
// finale after the last puzzle (or any puzzle while cheat_enigma_final() is set).
//
// How a screen starts it (the puzzle grid):
//     KorvelEnigma({.game_mode = the_game_mode("Enigma_Airborn_01"),
//                   .exit_game = [] { /* back to the grid */ },
//                   .quit_game = [] { /* to the main menu */ }});
// or by name: KorvelEnigma_by_name("Enigma_Airborn_01", {...}). KorvelEnigma installs the
// session as the current menu (SetMenu); the session is owned by its screen widget and
// goes with it. The game parts (resources, input, keys, music, sounds) come from
// session_services() unless the options give them. exit_game runs when the player leaves to
// the grid (ESC, the pause bar, or No after "Retry?"); next_enigm, when given, is told of
// each next puzzle the session moves on to; quit_game runs after the finale.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "menus/kit/bars.hpp"
#include "menus/session/game_widget.hpp"
#include "menus/session/scenarios.hpp"
#include "menus/session/session_services.hpp"

namespace korvel {

// The grid's hidden switch: while set, solving any puzzle runs the finale.
bool& cheat_enigma_final();

struct PuzzleSessionOptions {
    Widget* parent = nullptr;  // null: the widget root
    const GameMode* game_mode = nullptr;  // the puzzle to start with
    KorvelLocalPlayer* player = nullptr;  // null: the current player (none in tests)
    // Whether this is the mode's last puzzle; absent: when it has no next puzzle.
    std::optional<bool> last_enigm{};
    Thunk exit_game{};  // back to the puzzle grid
    Thunk quit_game{};  // after the finale
    std::function<void(const GameMode& puzzle, int enigm)> next_enigm{};
    // Absent: from session_services().
    std::optional<GameHostOptions> host{};
    std::function<bool(SessionKey)> key_pressed{};
    std::function<bool()> window_active{};
    std::function<void(PauseBarActions)> show_pause_bar{};  // absent: the kit's pause bar
    // Asks "Retry?"; absent: the kit's question bar.
    std::function<void(Widget& over, Thunk yes, Thunk no)> ask_retry{};
    std::function<void()> save_failed{};  // absent: an error box
    bool use_services = true;  // false: nothing of session_services() (tests)
};

// What saving a solved puzzle does to a profile: up to three following puzzles unlocked
// (the search crosses into the next level), the best (lowest) time kept, the level's
// unlocking when every puzzle of the level has a time, the mode's when 90 are solved.
// unlocking (may be empty) receives each node whose unlocking runs. Answers what the
// profile's save did.
struct PuzzleSave {
    std::vector<std::string> unlocked;  // the puzzles unlocked, in order
    double best_time = 0.0;
    bool level_completed = false;
    int nb_solved = 0;
    SaveResult saved = SaveResult::not_tried;
};
PuzzleSave save_solved_puzzle(KorvelLocalPlayer& player, const GameMode& puzzle, double time,
                              const std::function<void(const GameMode& node)>& unlocking = {});

// The next puzzle: the next child of the level, after the last the first of the next level.
const GameMode* next_puzzle(const GameMode& puzzle);

class PuzzleSession final : public SessionOwner {
public:
    explicit PuzzleSession(PuzzleSessionOptions options);
    ~PuzzleSession() override;
    PuzzleSession(const PuzzleSession&) = delete;
    PuzzleSession& operator=(const PuzzleSession&) = delete;

    // ---- SessionOwner
    Widget& screen() override { return *screen_; }
    GameWidget& game() override { return *game_; }
    Widget& game_widget() override { return *game_widget_; }
    KorvelLocalPlayer* player() override { return player_; }
    Widget* hud_great_circle() override { return nullptr; }
    Widget* hud_score() override { return nullptr; }
    std::vector<StatsLine> wave_information() override;
    void replay() override;
    void leave() override;  // back to the grid
    // What the end check decides once the puzzle may end and is over: solved when every
    // marble is cleared (tests decide it themselves).
    void end_puzzle(bool solved);

    KorvelWaveInfo& wave_info() { return game_->wave_info(); }
    const GameMode* puzzle() const { return puzzle_; }
    int enigm() const { return enigm_; }
    bool is_running() const { return running_; }
    bool has_left() const { return left_; }
    bool is_pause_bar_shown() const { return bool(pause_release_); }
    // The last solve's save, for tests and the grid.
    const std::optional<PuzzleSave>& last_save() const { return last_save_; }

    // Fired when a puzzle ends: solved or not.
    Event<const GameMode*, bool> puzzle_ended;

private:
    void start_puzzle(const GameMode* puzzle, int enigm);
    bool tick(double dt);
    void solved();
    void unsolved();
    void open_pause();
    void close_pause();
    void leave_to(const Thunk& then, double delay);
    bool key(SessionKey k) const { return key_pressed_ && key_pressed_(k); }

    PuzzleSessionOptions o_;
    KorvelLocalPlayer* player_ = nullptr;
    std::function<bool(SessionKey)> key_pressed_;
    std::function<bool()> window_active_;
    const GameMode* puzzle_ = nullptr;
    int enigm_ = 1;
    StatsTable initial_stats_;
    WidgetPtr screen_, game_widget_, hud_;
    GameWidget* game_ = nullptr;
    bool running_ = false;
    bool had_play_ = false;
    // Seconds the puzzle has been over with something still moving; past the limit it ends.
    static constexpr double settle_limit = 15.0;
    double unsettled_time_ = 0.0;
    bool left_ = false;
    bool told_save_failure_ = false;
    ReleaseOnce pause_release_;
    std::optional<PuzzleSave> last_save_;
    std::shared_ptr<void> sounds_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Installs a puzzle session as the current menu; answers its screen (which owns it).
WidgetPtr KorvelEnigma(PuzzleSessionOptions options);
WidgetPtr KorvelEnigma_by_name(const std::string& puzzle, PuzzleSessionOptions options);

}  // namespace korvel
