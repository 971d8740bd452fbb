// ESC and SPACE belong to the frame and the wave they were pressed in, in the real window
// under Xvfb: ESC answering a screen between waves (Restart in "Continue previous game?", a
// rules page, the options dialog on a world's start screen, a puzzle's Retry?) leads into a
// wave or puzzle that is still running twenty seconds of game time later, and ESC in that
// running wave still leaves it. The sessions are started in-process the way the world maps
// and the puzzle grid start them; the pictures go to the e2e folder.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "app/korvel_app.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/puzzle_session.hpp"
#include "menus/session/scenarios.hpp"
#include "menus/session/wave_session.hpp"
#include "modes/saved_file.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/window/glfw.hpp"

namespace korvel {
namespace {

using e2e::output_folder;

// A world like the first world, of two copies of its first wave of ten minutes each, under
// a root of its own and without the waves' titles (the keys do not depend on them).
void register_key_worlds() {
    GameModeRegistry& r = game_modes();
    if (r.has("TestKeysRoot")) return;
    const GameMode genesis = *the_game_mode("GameMode_Genesis");
    const GameMode wave = *the_game_mode("Genesis_L0_1CubicBaseNormal");
    r.add("TestKeysRoot", [genesis](const GameMode*) {
        auto m = std::make_unique<GameMode>(genesis);
        m->name = "TestKeysRoot";
        m->parent = nullptr;
        m->children_name = {"TestKeysWorld"};
        return m;
    });
    // The worlds stage their start as the first world does: its start screen and rules.
    const GameMode first = *the_game_mode("Genesis_L0");
    auto world = [&r, first](const std::string& name, std::vector<std::string> waves) {
        r.add(name, [name, waves, first](const GameMode* parent) {
            auto m = std::make_unique<GameMode>(first);
            m->name = name;
            m->parent = parent;
            m->children_name = waves;
            return m;
        });
    };
    world("TestKeysWorld", {"TestKeysWave1", "TestKeysWave2"});
    auto add_wave = [&r](const std::string& name, const GameMode& wave) {
        r.add(name, [name, wave](const GameMode* parent) {
            auto m = std::make_unique<GameMode>(wave);
            m->name = name;
            m->parent = parent;
            m->start_wave.reset();
            m->timeout = 600.0;
            return m;
        });
    };
    add_wave("TestKeysWave1", wave);
    add_wave("TestKeysWave2", wave);
    r.set_parent("TestKeysWorld", "TestKeysRoot");
    for (const char* w : {"TestKeysWave1", "TestKeysWave2"}) r.set_parent(w, "TestKeysWorld");
}

struct KeysE2E : e2e::WindowTest {
    KeysE2E() : WindowTest("keys-e2e-data") {}
    int left = 0;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(load_game_data());
        register_key_worlds();
        // Frames of a tenth of a second: twenty seconds of play cost two hundred frames.
        use_fixed_step(0.1);
        // The screens' own dialogs (rules pages, options) over the scenarios, as the game
        // installs them behind its first screen.
        open_window([](Widget&) { install_screens(); });
    }
    KorvelLocalPlayer& player() { return *the_korvel_local_data().players_list().current_player(); }
    // A world started as its map starts it; leaving it is counted on the way to the main menu.
    void play(const char* world) {
        auto leave = [this] {
            ++left;
            return MainMenu();
        };
        play_world(*the_game_mode(world), &player(), leave, leave);
    }
    void picture(const std::string& name) {
        e2e::write_png(output_folder() / ("keys-e2e-" + name + ".png"), width, height, screen.grab(xid, width, height));
    }
    // Where a text is shown, in virtual-screen units: the composed place of a visible text
    // widget saying it, on any layer.
    std::optional<Vec2> shown_at(const std::string& text) {
        std::optional<Vec2> at;
        for (int layer = KorvelEnvironmentLayer; layer <= KorvelTopLayer; ++layer)
            korvel_scene_graph().draw(layer, [&](Widget& w, const WidgetComposed& c) {
                if (!at && c.alpha > 0.5 && widget_text_object(w) && GetText(w) == text) at = c.position;
            }, {1, 1});
        return at;
    }
    // Every text shown, for a failure's message.
    std::string texts_shown() {
        std::string all;
        for (int layer = KorvelEnvironmentLayer; layer <= KorvelTopLayer; ++layer)
            korvel_scene_graph().draw(layer, [&](Widget& w, const WidgetComposed& c) {
                if (c.alpha > 0.1 && widget_text_object(w)) all += " \"" + GetText(w) + "\"";
            }, {1, 1});
        return all;
    }
    // Waits for the text to show, then clicks on it once whatever brings it in (links
    // slide in from the side) has settled.
    void click_text(const std::string& text) {
        ASSERT_TRUE(turn_until(60.0, [&] { return shown_at(text).has_value(); })) << "\"" << text << "\" never showed:" << texts_shown();
        turn(2.0);
        const std::optional<Vec2> at = shown_at(text);
        ASSERT_TRUE(at.has_value());
        click(at->x, at->y);
    }
    bool wave_running() { return app.session() && app.session()->is_running(); }
    // The puzzle of the running game, by what its statistics say.
    bool puzzle_playing() {
        Widget* g = Gameplay();
        GameWidget* game = g ? GameWidget::of(*g) : nullptr;
        return game && game->wave_info().get("playing?").truthy();
    }
};

TEST_F(KeysE2E, EscapeOnTheScreensBetweenWavesNeverEndsTheNextWaveAndEscapeInAWaveLeavesIt) {
    struct Row {
        const char* name;
        const char* world;
        std::function<void(KorvelLocalPlayer&)> progress;
        // From the session's start to the ESC on the screen, and on into the wave.
        std::function<void()> answer;
    };
    auto scored = [](std::int64_t world_score, std::optional<std::string> continue_wave) {
        return [=](KorvelLocalPlayer& p) {
            player_set(p, "TestKeysRoot", "score", Value(std::int64_t(5000)), version_best);
            player_set(p, "TestKeysWorld", "gameScore", Value(world_score), version_best);
            player_set(p, "TestKeysWorld", "continue", continue_wave ? Value(*continue_wave) : Value(false));
        };
    };
    const Row rows[] = {
        {"options", "TestKeysWorld", scored(5000, std::nullopt),
         [this] {
             click_text("Options");
             ASSERT_TRUE(turn_until(30.0, [&] { return shown_at("OPTIONS").has_value(); })) << "no options dialog";
             turn(1.0);
             keys({"Escape"});  // Done
             ASSERT_TRUE(turn_until(30.0, [&] { return !shown_at("OPTIONS").has_value(); })) << "ESC left the options open";
             click_text("Start");
         }},
        {"rules-page", "TestKeysWorld",
         [](KorvelLocalPlayer& p) { player_set(p, "TestKeysRoot", "score", Value(std::int64_t(0)), version_best); },
         [this] {
             // A new player reads the rules first: ESC there does nothing to be seen.
             ASSERT_TRUE(turn_until(60.0, [&] { return shown_at("Action Mode Rules").has_value(); })) << "no rules page:" << texts_shown();
             turn(1.5);
             keys({"Escape"});
             click_text("Continue");
         }},
        {"restart", "TestKeysWorld", scored(5000, std::string("TestKeysWave2")),
         [this] {
             click_text("Start");
             ASSERT_TRUE(turn_until(30.0, [&] { return shown_at("Restart").has_value(); })) << "no Continue previous game?";
             turn(1.0);
             picture("continue-or-restart");
             keys({"Escape"});  // Restart
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.progress(player());
        const int left_before = left;
        play(row.world);
        ASSERT_NO_FATAL_FAILURE(row.answer());
        ASSERT_TRUE(turn_until(60.0, [&] { return wave_running(); })) << "no wave began:" << texts_shown();
        WaveSession* s = app.session();
        const GameMode* wave = s->current_wave();
        turn(20.0);
        picture(std::string(row.name) + "-20s");
        EXPECT_EQ(app.session(), s) << "the session ended";
        if (app.session() == s) {
            EXPECT_TRUE(s->is_running()) << "the wave stopped";
            EXPECT_EQ(s->current_wave(), wave);
        }
        EXPECT_EQ(left, left_before) << "the session was left";
        // In a running wave ESC still leaves it.
        ASSERT_TRUE(wave_running());
        keys({"Escape"});
        EXPECT_TRUE(turn_until(30.0, [&] { return left > left_before; })) << "ESC in a running wave did not leave it";
        turn(1.0);
    }

    // A puzzle: its one marble sent where it pops nothing, "Retry?" answered with ESC (which
    // does nothing there) and then YES: the puzzle again, still running 20 s later.
    int puzzle_left = 0;
    KorvelEnigma_by_name("Enigma_Airborn_01", {.exit_game = [&] { ++puzzle_left; }, .quit_game = [&] { ++puzzle_left; }});
    ASSERT_TRUE(turn_until(60.0, [&] { return puzzle_playing(); })) << "the puzzle never began";
    turn(4.0);  // the marble in action has moved in
    click(0, 0);
    ASSERT_TRUE(turn_until(60.0, [&] { return shown_at("Retry?").has_value(); })) << "no Retry? for the puzzle";
    turn(1.0);
    picture("puzzle-retry");
    keys({"Escape"});
    click_text("YES");
    ASSERT_TRUE(turn_until(60.0, [&] { return puzzle_playing(); })) << "the puzzle did not begin again";
    turn(20.0);
    picture("puzzle-20s");
    EXPECT_TRUE(puzzle_playing()) << "the puzzle played again stopped";
    EXPECT_EQ(puzzle_left, 0) << "the puzzle played again was left";
}

}  // namespace
}  // namespace korvel
