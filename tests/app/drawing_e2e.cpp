// What a player changes in Options shows at once on the game behind, in the real window
// under Xvfb: the colour-blind aid turned on and off again from the pause bar's Options, in a
// puzzle and in a Strategy wave, shows on the marbles in the frames that follow; and the
// pause bar's hint takes its arrows with it when it goes. The pictures go to the e2e folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/screens/screens.hpp"
#include "modes/saved_file.hpp"

namespace korvel {
namespace {

using e2e::output_folder;

// The options dialog's colour-blind row and Done button, and the pause bar's Options link,
// on the virtual screen (120 x 75 units, origin at the centre).
constexpr double colour_blind_row_y = 37.5 * (-0.6 + 0.2 * 4), colour_blind_arrow_x = 25.0, done_y = 32.8;
// The second link of the bar's column, which starts lower in a wave than in a puzzle.
constexpr double options_link_x = 50.0, puzzle_options_link_y = -37.5 + 3.0 + 4.5, wave_options_link_y = -37.5 + 17.0 + 4.5;
// Around the first waiting marble of a puzzle, at the bottom left of the planet, and the
// planet of the first Strategy wave with the marbles it starts with.
const Rect waiting_marble{-13, 11, -6, 19}, planet{-15, -13.5, 13.5, 13.5};

struct DrawingE2E : e2e::WindowTest {
    // Saved data of its own: the tests run side by side, and one game holds its folder.
    DrawingE2E() : WindowTest(std::string("drawing-e2e-") + testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    Widget* find(std::string_view name) { return FindChild(korvel_scene_graph(), name); }
    bool dialog_shown() {
        Widget* frame = find("guiOptionsFrame");
        Widget* modal = frame ? frame->parent() : nullptr;
        return modal && modal->scale.x > 0.99 && modal->alpha > 0.99 && modal->is_input_active();
    }
    // The whitish pixels of a rectangle of the virtual screen: the aid's marks are white.
    int whitish(Rect r) {
        const std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
        int n = 0;
        for (int y = std::max(0, pixel_y(r.y0)); y < std::min(height, pixel_y(r.y1)); ++y)
            for (int x = std::max(0, pixel_x(r.x0)); x < std::min(width, pixel_x(r.x1)); ++x) {
                const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
                n += std::min({p[0], p[1], p[2]}) > 200;
            }
        return n;
    }
    // The pause bar opened, its Options dialog opened from its link, the colour-blind row
    // turned one step, the dialog closed by Done and the bar by SPACE. With watch_hint, the
    // hint the bar shows is first left to close itself, as it does a while after it came:
    // its arrows must go with it.
    void turn_colour_blind_aid_in_options(double options_link_y, bool watch_hint) {
        keys({"space"});
        ASSERT_TRUE(turn_until(30.0, [this] { return find("PauseBar") != nullptr; })) << "SPACE opened no pause bar";
        if (watch_hint) {
            Widget* hints = find("hints");
            ASSERT_NE(hints, nullptr) << "the pause bar shows no hint";
            EXPECT_NE(FindChild(*hints, "hint-arrow"), nullptr) << "the hint has no arrow to the next puzzle's";
            EXPECT_TRUE(turn_until(30.0, [hints] { return FindChild(*hints, "info-panel") == nullptr; })) << "the hint never closed";
            turn(1.0);
            screenshot("drawing-e2e-hint-closed");
            for (const WidgetPtr& c : hints->children())
                EXPECT_FALSE(c->name == "hint-arrow" && c->is_really_visible()) << "a hint arrow stayed without its hint";
        } else {
            // The links slide in a few seconds after the bar.
            turn(5.0);
        }
        click(options_link_x, options_link_y);
        ASSERT_TRUE(turn_until(30.0, [this] { return dialog_shown(); })) << "the pause bar's Options opened no dialog";
        click(colour_blind_arrow_x, colour_blind_row_y);
        click(0, done_y);
        ASSERT_TRUE(turn_until(30.0, [this] { return find("guiOptionsFrame") == nullptr; })) << "Done did not close the dialog";
        turn(0.5);
        keys({"space"});
        ASSERT_TRUE(turn_until(30.0, [this] { return find("PauseBar") == nullptr; })) << "SPACE did not resume";
        turn(1.0);
    }
    // The aid off, turned on, then off again in Options: its marks show on the marbles of
    // the area in the frames after each change, and go again. `least` is how many whitish
    // pixels the marks add at the least; the pictures go to the e2e folder under the name.
    void expect_the_aid_both_ways(const std::string& name, Rect area, int least, double options_link_y, bool watch_hint) {
        SignalPtr<Value> aid = the_korvel_local_data().options().get_signal("ColorBlind", Value(false));
        screenshot(name + "-plain");
        const int plain = whitish(area);
        ASSERT_NO_FATAL_FAILURE(turn_colour_blind_aid_in_options(options_link_y, watch_hint));
        EXPECT_TRUE(aid->get().truthy()) << "the row did not turn the aid on";
        screenshot(name + "-aid");
        const int marked = whitish(area);
        EXPECT_GT(marked, plain + least) << "no mark on the marbles (" << plain << " whitish pixels, then " << marked << ")";
        ASSERT_NO_FATAL_FAILURE(turn_colour_blind_aid_in_options(options_link_y, false));
        EXPECT_FALSE(aid->get().truthy()) << "the row did not turn the aid off";
        screenshot(name + "-plain-again");
        const int again = whitish(area);
        EXPECT_LT(again, marked - least) << "the marks stayed on the marbles (" << marked << " whitish pixels, then " << again << ")";
    }
};

TEST_F(DrawingE2E, TheColourBlindAidTurnedInOptionsShowsOnThePuzzlesMarblesAtOnceBothWays) {
    ASSERT_NO_FATAL_FAILURE(load_game_data());
    // Started as the puzzle grid starts it, with the pause bar the grid's puzzles have.
    open_window([](Widget&) {
        install_screens();
        screen_services().start_puzzle(*the_game_mode("Enigma_Airborn_01"), nullptr);
    });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(turn_until(30.0, [this] {
        Widget* hud = find("hud");
        return hud && hud->is_really_visible() && hud->alpha > 0.95;
    })) << "the puzzle never showed";
    turn(1.5);
    expect_the_aid_both_ways("drawing-e2e-puzzle", waiting_marble, 10, puzzle_options_link_y, true);
}

TEST_F(DrawingE2E, TheColourBlindAidTurnedInOptionsShowsOnAWavesMarblesAtOnceBothWays) {
    ASSERT_NO_FATAL_FAILURE(load_game_data());
    // The first Strategy world, played as its map plays it.
    open_window([](Widget&) {
        install_screens();
        play_world(*the_game_mode("Journey_L0"), nullptr, [] { return WidgetPtr(); }, [] { return WidgetPtr(); });
    });
    ASSERT_FALSE(HasFatalFailure());
    // The world's rules come first: Continue, once the page takes the pointer.
    ASSERT_TRUE(turn_until(30.0, [this] { return find("rules-page") != nullptr; })) << "no rules page";
    for (int k = 0; k < 10 && find("rules-page"); ++k) {
        turn(1.0);
        click(30, 31);
    }
    // The wave runs once its next marble is shown.
    const bool shown = turn_until(60.0, [this] {
        Widget* next = find("next-marble");
        return next && next->is_really_visible() && next->alpha > 0.95;
    });
    screenshot("drawing-e2e-wave-start");
    ASSERT_TRUE(shown) << "the wave never showed its next marble";
    turn(0.5);
    expect_the_aid_both_ways("drawing-e2e-wave", planet, 100, wave_options_link_y, false);
}

}  // namespace
}  // namespace korvel
