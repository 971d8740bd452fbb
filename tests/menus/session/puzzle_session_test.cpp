// The puzzle session: what a solve saves (times, unlocks across level boundaries, level
// rewards), and the steps after a solve, a failure and the hidden final flag, on a real
// puzzle in a headless widget tree.
#include <gtest/gtest.h>

#include "data/catalogue/catalogue.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/session/puzzle_session.hpp"
#include "modes/local_data.hpp"
#include "staged_effects.hpp"
#include "../kit/kit_fixture.hpp"

namespace korvel {
namespace {

struct Puzzles : testing::Test {
    static void SetUpTestSuite() { install_catalogue(); }

    int saves = 0;
    KorvelLocalData data{KorvelLocalData::defaults(), [this](const SavedData&) {
                             ++saves;
                             return true;
                         }};
    KorvelLocalPlayer& player() { return *data.players_list().current_player(); }
    double best_time(const std::string& puzzle) {
        return player_get(player(), puzzle, "gameTime", version_best, Value(-1.0)).to_number(-1.0);
    }
    const GameMode& puzzle(const char* name) {
        const GameMode* m = the_game_mode(name);
        EXPECT_NE(m, nullptr) << name;
        return *m;
    }
};

TEST_F(Puzzles, ASlowerSolveKeepsTheFasterTime) {
    save_solved_puzzle(player(), puzzle("Enigma_Airborn_03"), 42.0);
    EXPECT_EQ(best_time("Enigma_Airborn_03"), 42.0);
    const PuzzleSave slower = save_solved_puzzle(player(), puzzle("Enigma_Airborn_03"), 50.0);
    EXPECT_EQ(slower.best_time, 42.0);
    EXPECT_EQ(best_time("Enigma_Airborn_03"), 42.0);
    save_solved_puzzle(player(), puzzle("Enigma_Airborn_03"), 30.5);
    EXPECT_EQ(best_time("Enigma_Airborn_03"), 30.5);
    EXPECT_EQ(saves, 3);  // once a solve
}

TEST_F(Puzzles, ASolveUnlocksTheNextThreeAcrossALevelBoundary) {
    struct Case {
        const char* solved;
        std::vector<std::string> unlocked;
    } cases[] = {
        {"Enigma_Airborn_05", {"Enigma_Airborn_06", "Enigma_Airborn_07", "Enigma_Airborn_08"}},
        {"Enigma_Airborn_09", {"Enigma_Airborn_10", "Enigma_Airborn_11", "Enigma_Airborn_12"}},
        {"Enigma_Airborn_10", {"Enigma_Airborn_11", "Enigma_Airborn_12", "Enigma_Airborn_13"}},
        // The last puzzle of the mode has nothing after it.
        {"Enigma_Airborn_86", {}},
    };
    for (const Case& c : cases) {
        const PuzzleSave s = save_solved_puzzle(player(), puzzle(c.solved), 10.0);
        EXPECT_EQ(s.unlocked, c.unlocked) << c.solved;
        for (const std::string& u : c.unlocked) EXPECT_TRUE(player_is_unlocked(player(), u)) << u;
    }
}

TEST_F(Puzzles, TheLastUntimedPuzzleOfALevelRunsTheLevelsUnlocking) {
    std::vector<std::string> unlocked_nodes;
    auto record = [&](const GameMode& node) { unlocked_nodes.push_back(node.name); };
    const std::vector<const GameMode*> level = children(puzzle("Enigma_L0"));
    ASSERT_EQ(level.size(), 10u);
    for (std::size_t i = 0; i + 1 < level.size(); ++i) {
        const PuzzleSave s = save_solved_puzzle(player(), *level[i], 20.0, record);
        EXPECT_FALSE(s.level_completed);
    }
    EXPECT_TRUE(unlocked_nodes.empty());
    const PuzzleSave s = save_solved_puzzle(player(), *level.back(), 20.0, record);
    EXPECT_TRUE(s.level_completed);
    EXPECT_EQ(s.nb_solved, 10);
    EXPECT_EQ(unlocked_nodes, std::vector<std::string>{"Enigma_L0"});
}

struct PuzzleRun : Puzzles {
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    WidgetPtr root = Widget::make(WidgetOptions{.name = "root", .size = {120, 75}});
    Setting<Widget*>::Bind bind_root{widget_root(), root.get()};
    int exits = 0, quits = 0, asks = 0;
    std::vector<std::pair<std::string, int>> nexts;
    Thunk yes, no;
    std::unique_ptr<PuzzleSession> session;

    void TearDown() override {
        session.reset();
        cheat_enigma_final() = false;
    }
    void start(const char* name) {
        PuzzleSessionOptions o;
        o.parent = root.get();
        o.game_mode = the_game_mode(name);
        o.player = &player();
        o.host = GameHostOptions{.resources = &resources, .input = &input};
        o.exit_game = [this] { ++exits; };
        o.quit_game = [this] { ++quits; };
        o.next_enigm = [this](const GameMode& m, int n) { nexts.emplace_back(m.name, n); };
        o.ask_retry = [this](Widget&, Thunk y, Thunk n) {
            ++asks;
            yes = y;
            no = n;
        };
        o.use_services = false;
        session = std::make_unique<PuzzleSession>(std::move(o));
    }
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60) root->update(1.0 / 60);
    }
    // Frames of a player's hand: the pointer moved by (dx, dy) pixels a frame (y up), the
    // left button held or not. The game reads the pointer's motion since the last frame.
    void play(int frames, double dx, double dy, bool left = false) {
        for (int i = 0; i < frames; ++i) {
            input.state = {.x = dx, .y = dy, .left = left};
            root->update(1.0 / 60);
        }
        input.state = {};
    }
    // What the session decided, or nothing while the puzzle goes on.
    std::optional<bool> outcome;
    Unregister watch;
};

// The first puzzle played by hand: the planet turned until the three frozen marbles face the
// marble waiting to go, one click sends it, it lands beside them and the four pop; not
// turned, the marble lands away from them and the puzzle is unsolved. The end check must
// wait for the marble sent last to land and its reaction to run: the puzzle is over as
// soon as no marble is left to send, and the sent one is still in the air then.
TEST_F(PuzzleRun, TheFirstPuzzlePlayedByHandEndsOnlyOnceTheSentMarbleHasLanded) {
    for (const auto& [pixels_up, solved] : {std::pair{340, true}, std::pair{0, false}}) {
        SCOPED_TRACE(pixels_up);
        outcome.reset();
        asks = 0;
        start("Enigma_Airborn_01");
        watch = session->puzzle_ended.listen([this](const GameMode*, bool s) { outcome = s; });
        run(4.0);  // the opening: the marble in action has moved in
        play(pixels_up / 4, 0, 4);
        play(12, 0, 0);
        play(3, 0, 0, true);  // the click
        for (int i = 0; i < 20 * 60 && !outcome; ++i) play(1, 0, 0);
        ASSERT_TRUE(outcome.has_value()) << "the puzzle never ended";
        EXPECT_EQ(*outcome, solved);
        EXPECT_EQ(asks, solved ? 0 : 1);  // "Retry?" only after a failure
        if (solved) {
            // The next puzzle takes nothing over from the hand that solved this one: it
            // waits for the player, its marbles unsent.
            outcome.reset();
            for (int i = 0; i < 30 * 60 && !outcome; ++i) play(1, 0, 0);
            EXPECT_FALSE(outcome.has_value()) << "the next puzzle ended by itself";
            EXPECT_EQ(session->puzzle()->name, "Enigma_Airborn_02");
            EXPECT_TRUE(session->is_running());
        }
        session.reset();
    }
}

// The same hand turns the planet as far whatever the frame rate: 900 pixels in half a
// second, read as 30 frames of 30 pixels at 60 frames a second down to one frame of 900 at
// two. The game caps its step at a twentieth of a second, and the pointer's speed limit
// must not take that cap for the time the motion came in over.
TEST_F(PuzzleRun, TheSameHandTurnsThePlanetAsFarAtAnyFrameRate) {
    std::optional<Quat> at_60;
    for (int fps : {60, 10, 4, 2}) {
        SCOPED_TRACE(fps);
        const double dt = 1.0 / fps;
        start("Enigma_Airborn_01");
        // The opening, in the game's own time (its step is at most 0.05 s a frame).
        for (double t = 0; t < 4.0; t += std::min(dt, 0.05)) {
            input.state = {};
            root->update(dt);
        }
        const Quat before = session->game().control().planet_pivot.Q;
        const int frames = fps / 2;
        for (int i = 0; i < frames; ++i) {
            input.state = {.x = 0, .y = 900.0 / frames};
            root->update(dt);
        }
        input.state = {};
        root->update(dt);
        const Quat turned = session->game().control().planet_pivot.Q * inverse(before);
        if (!at_60) {
            at_60 = turned;
            EXPECT_LT(std::abs(turned.w), 0.9) << "the hand did not turn the planet";
        }
        const double alike = std::abs(double(turned.w) * at_60->w + double(turned.x) * at_60->x + double(turned.y) * at_60->y +
                                      double(turned.z) * at_60->z);
        EXPECT_GT(alike, 0.9999) << "turned otherwise than at 60 frames a second";
        session.reset();
    }
}

TEST_F(PuzzleRun, ASolveSavesThenShowsSolvedAndMovesToTheNextPuzzle) {
    start("Enigma_Airborn_10");
    run(0.5);
    ASSERT_TRUE(session->is_running());
    EXPECT_EQ(session->enigm(), 1);
    session->end_puzzle(true);
    ASSERT_TRUE(session->last_save());
    EXPECT_TRUE(session->last_save()->saved);
    EXPECT_EQ(saves, 1);
    run(4.5);
    ASSERT_EQ(nexts.size(), 1u);
    EXPECT_EQ(nexts[0], std::make_pair(std::string("Enigma_Airborn_11"), 2));  // across the level boundary
    EXPECT_EQ(session->puzzle()->name, "Enigma_Airborn_11");
    EXPECT_TRUE(session->is_running());
    EXPECT_EQ(quits, 0);
}

TEST_F(PuzzleRun, WithTheFinalFlagAnySolveSavesAndRunsTheFinale) {
    cheat_enigma_final() = true;
    start("Enigma_Airborn_02");
    run(0.5);
    session->end_puzzle(true);
    // Saved before the finale: the last solve and its unlocks are kept.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(best_time("Enigma_Airborn_02") >= 0.0, true);
    EXPECT_TRUE(player_is_unlocked(player(), "Enigma_Airborn_05"));
    run(5.0);
    EXPECT_TRUE(nexts.empty());
    EXPECT_NE(FindChild(session->screen(), "continue"), nullptr);  // the finale's Continue
}

TEST_F(PuzzleRun, AnUnsolvedPuzzleAsksRetryYesReplaysNoLeaves) {
    start("Enigma_Airborn_04");
    run(0.5);
    session->end_puzzle(false);
    ASSERT_EQ(asks, 1);
    EXPECT_EQ(saves, 0);  // nothing is written for a failure
    yes();
    run(2.5);
    EXPECT_TRUE(session->is_running());
    EXPECT_EQ(session->puzzle()->name, "Enigma_Airborn_04");
    EXPECT_EQ(session->enigm(), 1);
    session->end_puzzle(false);
    ASSERT_EQ(asks, 2);
    no();
    run(2.5);
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(session->has_left());
}

// The "Unsolved" loop is the caption's: YES takes it away with the caption, and the replayed
// puzzle is not accompanied by it.
TEST_F(PuzzleRun, TheUnsolvedLoopStopsWhenRetryIsAnswered) {
    reset_korvel_scene_graph();
    kit_test::MenuSoundRig sound;
    sound.install({{"popup-out2", 0.3}}, {{"unsolved-loop-lp", 2.0}, {"x-puzzlegame-to-pmenu", 1.0}});
    auto frames = [&](double seconds) {
        sound.play(seconds, [&] {
            root->update(1.0 / 60);
            korvel_scene_graph().update(1.0 / 60);
        });
    };
    start("Enigma_Airborn_04");
    frames(0.5);
    session->end_puzzle(false);
    frames(3.0);
    EXPECT_EQ(kit_test::MenuSoundRig::playing(*root, "puzzle-unsolved"), 1) << "no Unsolved loop";
    yes();
    frames(12.0);
    EXPECT_EQ(kit_test::MenuSoundRig::playing(*root, "puzzle-unsolved"), 0) << "the Unsolved loop plays on after YES";
    EXPECT_TRUE(session->is_running());
    session.reset();
    reset_korvel_scene_graph();
    sound.uninstall();
}

// Leaving, the next puzzle and a replay each play the planet's light for its time and go on
// two seconds after it starts; leaving also takes the display and the planet away under it.
TEST_F(PuzzleRun, EachStepBetweenPuzzlesPlaysThePlanetsLightAndGoesOnTwoSecondsIn) {
    struct Case {
        const char* step;
        double light_at, light_for, goes_on_at;
    } cases[] = {{"leave", 0.0, 4.0, 2.0}, {"next", 2.0, 6.0, 4.0}, {"replay", 0.0, 8.0, 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        nexts.clear();
        exits = 0;
        start("Enigma_Airborn_04");
        run(0.5);
        ASSERT_TRUE(session->is_running());
        const std::string step = c.step;
        if (step == "leave") session->leave();
        if (step == "next") session->end_puzzle(true);
        if (step == "replay") {
            session->end_puzzle(false);
            yes();
        }
        StagedEffect light("transition-planet-success");
        std::optional<double> went_on;
        Widget& game = session->game_widget();
        for (double t = 0.0; t < 12.0; t += 1.0 / 60) {
            root->update(1.0 / 60);
            light.sample(*root, t);
            const bool on = step == "leave" ? exits > 0 : step == "next" ? !nexts.empty() : session->is_running();
            if (on && !went_on) went_on = t;
        }
        ASSERT_TRUE(light.started && light.ended && went_on);
        EXPECT_NEAR(*light.started, c.light_at, 0.05);
        EXPECT_NEAR(*light.ended - *light.started, c.light_for, 0.1);
        EXPECT_NEAR(*went_on, c.goes_on_at, 0.05);
        if (step == "leave") {
            EXPECT_LT(game.alpha, 0.01);
            EXPECT_LT(game.scale.x, 0.01);
        }
        session.reset();
    }
}

}  // namespace
}  // namespace korvel
