// A wave with its head-up display in the real window under Xvfb: the HUD's score, time and
// energy are to be seen, SPACE opens the pause bar (and SPACE resumes), and a lost wave asks
// "Retry?". A puzzle shows its own HUD, and ESC leaves it for the puzzle grid.
// The sessions are started in-process the way the world maps and the puzzle grid start
// them (KorvelQuestPlay and KorvelEnigma over the program's session services), so these
// tests stay the same when menus come before the game: they never go through the
// program's first screen. The pictures go to the e2e folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "app/korvel_app.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/session/puzzle_session.hpp"
#include "menus/session/wave_session.hpp"
#include "modes/saved_file.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/window/glfw.hpp"
#include "text/text.hpp"
#include "window/x_screen.hpp"

namespace korvel {
namespace {

using e2e::output_folder;
using e2e::run;

// A world of one first-world wave under a root of its own, without introduction. Its time
// limit is long (a short one would make the time circle blink): the test cuts it short
// once the HUD and the pause are checked.
void register_e2e_world() {
    GameModeRegistry& r = game_modes();
    if (r.has("TestHudRoot")) return;
    const GameMode genesis = *the_game_mode("GameMode_Genesis");
    const GameMode wave = *the_game_mode("Genesis_L0_1CubicBaseNormal");
    r.add("TestHudRoot", [genesis](const GameMode*) {
        auto m = std::make_unique<GameMode>(genesis);
        m->name = "TestHudRoot";
        m->parent = nullptr;
        m->start_game.reset();
        m->start_wave.reset();
        m->children_name = {"TestHudWorld"};
        return m;
    });
    r.add("TestHudWorld", [](const GameMode* parent) {
        auto m = std::make_unique<GameMode>();
        m->name = "TestHudWorld";
        m->parent = parent;
        m->children_name = {"TestHudWave"};
        inherit_fields(*m);
        return m;
    });
    r.add("TestHudWave", [wave](const GameMode* parent) {
        auto m = std::make_unique<GameMode>(wave);
        m->name = "TestHudWave";
        m->parent = parent;
        m->start_game.reset();
        m->start_wave.reset();
        m->timeout = 600.0;
        return m;
    });
    r.set_parent("TestHudWorld", "TestHudRoot");
    r.set_parent("TestHudWave", "TestHudWorld");
}

struct HudE2E : e2e::WindowTest {
    HudE2E() : WindowTest("hud-e2e-data") {}
    int left = 0;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load_game_data());
        register_e2e_world();
        open_window([this](Widget&) { open(); });
    }
    // The session the test plays first, started as a world map starts it.
    void open() {
        KorvelQuestPlay({.universe = the_game_mode("TestHudWorld"), .back = [this] { ++left; }, .quit_game = [this] { ++left; }});
    }
    // The window saved under the name; answers the lit share of a rectangle of the virtual
    // screen (120 x 75 units, origin at the centre).
    double picture(const std::string& name, Rect area) {
        const std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
        e2e::write_png(output_folder() / (name + ".png"), width, height, rgb);
        return lit(rgb, area);
    }
    Widget* find(std::string_view name) { return FindChild(korvel_scene_graph(), name); }
};

TEST_F(HudE2E, AWaveShowsItsHudPausesAndAsksRetryAndAPuzzleShowsItsOwn) {
    // The wave runs once its HUD is shown and faded in.
    ASSERT_TRUE(turn_until(60.0, [this] {
        Widget* hud = find("hud");
        return hud && hud->is_really_visible() && hud->alpha > 0.95;
    })) << "the HUD never showed";
    turn(1.0);
    const std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
    e2e::write_png(output_folder() / "hud-e2e-wave.png", width, height, rgb);
    // The time circle (top left), the score frame (top right) and the energy ball (bottom
    // right) glow on the dark scene.
    EXPECT_GT(lit(rgb, Rect(-60, -37.5, -40, -18)), 0.01) << "no time circle";
    EXPECT_GT(lit(rgb, Rect(28, -37.5, 60, -28)), 0.01) << "no score frame";
    EXPECT_GT(lit(rgb, Rect(36, 14, 60, 37.5)), 0.01) << "no energy ball";

    keys({"space"});
    ASSERT_TRUE(turn_until(30.0, [this] { return find("PauseBar") != nullptr; })) << "SPACE opened no pause bar";
    turn(1.5);
    picture("hud-e2e-pause", Rect(-60, -37.5, 60, 37.5));
    keys({"space"});
    EXPECT_TRUE(turn_until(30.0, [this] { return find("PauseBar") == nullptr; })) << "SPACE did not resume";

    // The time runs out: the wave is lost and the game-over panel asks to retry.
    Widget* game = find("Gameplay");
    ASSERT_NE(game, nullptr);
    KorvelWaveInfo& info = GameWidget::of(*game)->wave_info();
    info.get_signal<std::optional<double>>("timeout")->set(info.get("gameTime").to_number() + 3.0);
    ASSERT_TRUE(turn_until(30.0, [this] { return find("retry") != nullptr; })) << "no Retry? after the lost wave";
    turn(2.5);
    picture("hud-e2e-retry", Rect(-60, -37.5, 60, 37.5));
    EXPECT_EQ(left, 0);
    keys({"Return"});  // Yes: the wave again, under the planet's light
    EXPECT_TRUE(turn_until(30.0, [this] { return find("retry") == nullptr; }));
    turn(0.5);
    picture("hud-e2e-replay", Rect(-60, -37.5, 60, 37.5));
    EXPECT_EQ(left, 0);

    // A puzzle, started in place of the running session as the puzzle grid starts one (one
    // program a test: the window opens once a process).
    KorvelEnigma_by_name("Enigma_Airborn_01", {.exit_game = [this] { left += 10; }, .quit_game = [this] { left += 10; }});
    ASSERT_TRUE(turn_until(30.0, [this] {
        Widget* hud = find("hud");
        return find("KorvelQuestPlay") == nullptr && hud && hud->is_really_visible() && hud->alpha > 0.95;
    })) << "the puzzle HUD never showed";
    turn(1.5);
    const std::vector<std::uint8_t> puzzle = screen.grab(xid, width, height);
    e2e::write_png(output_folder() / "puzzle-e2e.png", width, height, puzzle);
    EXPECT_GT(lit(puzzle, Rect(-60, -37.5, -40, -18), true), 0.01) << "no time circle";
    keys({"Escape"});
    // The display and the planet go under the light of the leave.
    turn(1.0);
    picture("puzzle-e2e-leave", Rect(-60, -37.5, 60, 37.5));
    EXPECT_TRUE(turn_until(30.0, [this] { return left == 10; })) << "ESC did not leave the puzzle";
}

}  // namespace
}  // namespace korvel
