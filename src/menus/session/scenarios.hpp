// The scenario procedures: what stages each step of a play session (the start screen of a
// world, the introduction of a wave, the pause between waves, the trophy of a finished
// world, the finales, the game-over panel, replay and exit), registered under the names
// the catalogue's game modes give them.
//
// How a screen uses them: the program calls install_scenarios() once after the catalogue
// (a session whose scenarios are not installed plays unstaged: every step continues at
// once). The screens layer lends what only it can draw through scenario_hooks() (the
// rules window, hints, the world tour, the unlocking of modes); a hook left empty is
// skipped and the step goes on. A screen may also run one directly:
//     run_scenario("Scenario-game-success-end-enigma", owner, mode, [] { /* after */ });
//
// Every scenario builds its widgets in one container under the owner's screen, which
// fades out and deletes itself when the owner's screen receives `wave-ending`, and calls
// its continuation exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/session/wave_info.hpp"
#include "graphics/texture.hpp"
#include "menus/kit/vocabulary.hpp"
#include "modes/game_mode.hpp"
#include "modes/local_data.hpp"

namespace korvel {

class GameWidget;

// A session as its scenarios see it (the wave and the puzzle controllers).
class SessionOwner : public ScenarioOwner {
public:
    // The session's screen: scenario containers go under it, and it receives wave-ending.
    virtual Widget& screen() = 0;
    virtual GameWidget& game() = 0;
    virtual Widget& game_widget() = 0;
    // Whose progress the session reads; null when none.
    virtual KorvelLocalPlayer* player() = 0;
    // The HUD's great circle and score frame (null when the HUD has none).
    virtual Widget* hud_great_circle() = 0;
    virtual Widget* hud_score() = 0;
    // The statistics of the wave just played, as the panels show them.
    virtual std::vector<StatsLine> wave_information() = 0;
    // Steps a scenario may take in place of its continuation.
    virtual void replay() = 0;  // the current wave (puzzle) again
    virtual void leave() = 0;   // the exit-game step, then the caller's quit
    virtual void back() { leave(); }  // back to the screen that started the session
    // Offered by the world's start screen as "Continue previous game?"; empty when there
    // is nothing to continue.
    virtual std::function<void()> continue_procedure() { return {}; }
    // Switches the music to a situation ("menu", a wave's music); any other stops it.
    virtual void music(std::string_view /*situation*/) {}
};

// What the screens layer lends the scenarios; each may stay empty.
struct ScenarioHooks {
    // Opens the mode's rules window over a widget and calls done when it closes.
    std::function<void(Widget& over, const GameMode& mode, Thunk done)> rules_window{};
    // Shows a hint (a text tag) in a frame (guiHintFrame or guiHintFrameEnigma) under the
    // container; done runs when it closes.
    std::function<void(Widget& container, const std::string& message_tag, const std::string& frame, double close_delay,
                       Thunk done)>
        show_hint{};
    // The world tour after every world of a mode is done; done runs after it.
    std::function<void(const GameMode& mode_root, Thunk done)> explore_worlds{};
    // Unlocks what a finished node unlocks (without saving when save is false).
    std::function<void(Widget& over, const GameMode& mode, bool save)> game_mode_unlocking{};
    // The options dialog, opened from a world's start screen.
    std::function<void(Widget& over)> options{};
    // The unlock panel of one message (a new rank of the player panel).
    std::function<void(Widget& over, const std::string& message_tag)> show_unlock{};
};
ScenarioHooks& scenario_hooks();

// The nine names, in the order of the steps.
const std::vector<std::string>& scenario_names();
// Registers every scenario in the registry (the game's by default). Idempotent.
void install_scenarios(GameModeRegistry& registry = game_modes());
// Runs a named scenario now; continuation at once for an unknown name.
void run_scenario(const std::string& name, SessionOwner& owner, const GameMode& mode, Thunk continuation,
                  const ValueList& extra = {}, const std::vector<TextRef>& texts = {});

// ---- helpers the scenarios share ------------------------------------------------------

// A container under the owner that fades out and deletes itself when owner gets event.
WidgetPtr ScenarioWidget(Widget& owner, const std::string& event = "wave-ending");

// The statistics panel in the bottom-left corner: a title and one row per line.
WidgetPtr ShowWaveInformation(Widget& parent, WidgetArg<TextValue> title, const std::vector<StatsLine>& lines,
                              double offset_y = -12.0);
// A world's records: the best statistics the player keeps for it, as panel lines. What is
// never kept as a best (the marbles sent, the time) has no line.
std::vector<StatsLine> world_record_lines(const KorvelLocalPlayer& player, const GameMode& world);
// The pictures the end-of-wave steps draw (the statistics panel, the cinema strips and
// their lines, the flash): a session holds them from its first wave on, so that no wave's
// end reads them while its last frames play.
std::vector<GraphicTexturePtr> end_of_wave_pictures();
// Black bars along the top and bottom edges (and thin lines when asked).
WidgetPtr movie_strips(Widget& parent, double alpha = 0.5, bool lines = false);
// A white flash over the screen.
WidgetPtr Flash(Widget& parent, double init_delay = 0.0, double duration = 1.0);

struct ClickToContinueOptions {
    double height = 18.0;
    double line_height = 6.0;
    double message_delay = 0.0;
    Vec3 color{1.0, 1.0, 0.4};
    std::optional<WidgetArg<GraphicFontPtr>> font{};  // default: the HUD font
};
// "Click to continue" at (0, height): the first click anywhere (or ESC) removes it and
// calls the continuation, once; later clicks do nothing.
WidgetPtr Scenario_Click_To_Continue(Widget& parent, Thunk continuation, ClickToContinueOptions o = {});

// The caption of a lost wave, as the game-over panel receives it in its extras.
std::string caption_of(const ValueList& extra);

}  // namespace korvel
