// The start-up frame-rate test and the lowering of the display settings.
//
// How a screen starts it (the maker splash):
//     run_frame_rate_test(*screen, {.done = [] { /* the test's game widget is gone; go on */ }});
// It plays the TestFrameRate mode in a game widget named "Gameplay" under the screen for as
// long as the window's reports ask for lowering, and calls done once, at the first report
// that needs no (further) lowering. The lower parts are there for the sessions:
//     KorvelFrameRateTest(parent)              the test scene alone (a game widget);
//     TestForLoweringResolution(widget, {...}) the decisions, listening to the window's
//                                              low-frame-rate reports until finished.
//
// The decisions. Each report the window layer sends (a measured second: low or not):
// not low → continue; low and something can be lowered → by the option AutoResolution:
// `quiet` lowers one step, `ask` asks "Switch to low resolution ?" (Yes lowers and turns
// quiet, No turns ignore), `ignore` continues. A step, first that applies: a desktop at
// least 2000 pixels wide in fullscreen-default goes to fullscreen-lowres; full texture
// detail goes to 0.5; fullscreen-default goes to fullscreen-lowres. A video mode forced on
// the command line belongs to this run only: it is never lowered (so never saved).
// Finishing (once, by the done procedure or the widget's deletion) turns AutoResolution
// into `ask` unless it is `ignore`, saves the options when anything changed, and stops
// listening: a report after that does nothing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "menus/kit/vocabulary.hpp"
#include "menus/session/session_services.hpp"
#include "modes/local_data.hpp"

namespace korvel {

struct LoweringOptions {
    KorvelLocalOptions* options = nullptr;  // null: the game's saved options
    Thunk continue_{};                       // a report that needs no (further) lowering
    // Asked at each report; false: the report is ignored. Absent: every report counts.
    std::function<bool()> can_do_test{};
    // Holds the game while the player is asked: calls run with the resume procedure.
    // Absent: run with a resume that does nothing.
    std::function<void(std::function<void(Thunk resume)> run)> pause{};
    // On each of its changes the watch restarts with 0.2 s of grace.
    SignalPtr<bool> signal_reset{};
    // Called at once with the finish procedure.
    std::function<void(Thunk finish)> receive_done{};
    // Asks the question (tag switch-to-lowres) with Yes and No. Absent: a message box
    // over the widget.
    std::function<void(Widget& over, Thunk yes, Thunk no)> ask{};
    const SessionServices* services = nullptr;  // null: the game's
};

// The state of one test, answered for tests; the widget keeps it alive.
class LoweringTest : public std::enable_shared_from_this<LoweringTest> {
public:
    bool is_active() const { return active_; }
    bool is_changed() const { return changed_; }
    void finish();
    // One report of the window's watch, as the listener receives it.
    void report(bool low);

private:
    friend std::shared_ptr<LoweringTest> TestForLoweringResolution(Widget& widget, LoweringOptions o);
    bool can_lower() const;
    void lower_step();
    std::string video_mode() const;
    double textures_detail() const;

    Widget* widget_ = nullptr;
    LoweringOptions o_;
    KorvelLocalOptions* options_ = nullptr;
    SessionServices services_;
    SignalPtr<Value> auto_resolution_, video_mode_, textures_detail_;
    Unregister listener_{}, reset_listener_{};
    bool active_ = true;
    bool changed_ = false;
    bool asking_ = false;  // the question is open: reports wait for its answer
};

std::shared_ptr<LoweringTest> TestForLoweringResolution(Widget& widget, LoweringOptions o = {});

// The watch of a play session, on its screen: a report counts while the game's statistics
// allow a test, while it plays, or while it is held; the watch restarts when the statistics'
// test flag changes, and the question holds the game. Nothing without the window's reports.
void watch_session_frame_rate(Widget& screen, Widget& game_widget);

// The test scene: a game widget named "Gameplay" under parent playing the mode with its
// HUD; the wave starts 0.1 s later. Answers the game widget.
WidgetPtr KorvelFrameRateTest(Widget& parent, const std::string& game_mode = "TestFrameRate",
                              const SessionServices* services = nullptr);

struct FrameRateTestOptions {
    Thunk done{};                           // once, after the test scene is deleted
    KorvelLocalOptions* options = nullptr;  // null: the game's saved options
    std::function<void(Widget& over, Thunk yes, Thunk no)> ask{};
    const SessionServices* services = nullptr;
};
// The scene and the decisions together, as the maker splash runs them: the first report
// that needs no (further) lowering finishes the test, deletes the scene and calls done.
// Answers the scene's game widget.
WidgetPtr run_frame_rate_test(Widget& parent, FrameRateTestOptions o = {});

}  // namespace korvel
