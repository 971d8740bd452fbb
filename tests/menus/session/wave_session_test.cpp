// The wave session played headless: a real world in a widget tree, ticked at 1/60 s with
// scripted keys, the player's profile saved through a counting saver.
#include <gtest/gtest.h>

#include <cmath>

#include "data/catalogue/catalogue.hpp"
#include "modes/local_data.hpp"
#include "foundation/config.hpp"
#include "menus/hud/hud.hpp"
#include "menus/kit/scene.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/session/wave_session.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

struct SessionFixture : ::testing::Test {
    static void SetUpTestSuite() { install_catalogue(); }

    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    WidgetPtr root = Widget::make(WidgetOptions{.name = "root", .size = {120, 75}});
    int saves = 0;
    bool can_save = true;
    KorvelLocalData data{KorvelLocalData::defaults(), [this](const SavedData&) {
                             ++saves;
                             return can_save;
                         }};
    bool pause_key = false, leave_key = false, active = true;
    int pause_bars = 0;
    PauseBarActions bar{};
    bool with_bar = false;
    int left = 0;
    std::vector<WaveEnd> ends;
    std::unique_ptr<WaveSession> session;

    KorvelLocalPlayer& player() { return *data.players_list().current_player(); }

    // A dialog the session shows (the error box of a failed save) makes the scene graph,
    // which every widget made after it would join: it goes with the test, while the input
    // and resources its widgets point to still live.
    void TearDown() override {
        session.reset();
        reset_korvel_scene_graph();
    }

    void start(const char* universe, const char* wave = nullptr) {
        WaveSessionOptions o;
        o.parent = root.get();
        o.host.resources = &resources;
        o.host.input = &input;
        o.universe = universe ? the_game_mode(universe) : nullptr;
        o.game_mode = wave ? the_game_mode(wave) : nullptr;
        o.player = &player();
        o.key_pressed = [this](SessionKey k) { return std::exchange(k == SessionKey::pause ? pause_key : leave_key, false); };
        o.window_active = [this] { return active; };
        if (with_bar)
            o.show_pause_bar = [this](PauseBarActions a) {
                ++pause_bars;
                bar = std::move(a);
            };
        o.back = o.quit_game = [this] { ++left; };
        session = std::make_unique<WaveSession>(std::move(o));
        session->wave_ended.listen([this](const WaveEnd& e) { ends.push_back(e); });
    }
    // Frames until a wave ends or the bound is reached; answers the frames run.
    int run(int bound, bool sway = true) {
        const std::size_t before = ends.size();
        int f = 0;
        for (; f < bound && ends.size() == before && !session->has_left(); ++f) {
            if (sway) {
                input.state.x = 6.0 * std::sin(f * 0.05);
                input.state.y = 3.0 * std::cos(f * 0.031);
            }
            root->update(1.0 / 60);
        }
        return f;
    }
};

// A world of two short waves under a root of its own, each wave won by reaching its end:
// the play of the frame-rate test, with no head-up display and a time limit of 3 s.
void register_short_world() {
    GameModeRegistry& r = game_modes();
    if (r.has("TestShortRoot")) return;
    const GameMode base = *the_game_mode("TestFrameRate");
    r.add("TestShortRoot", [base](const GameMode*) {
        auto m = std::make_unique<GameMode>(base);
        m->name = "TestShortRoot";
        m->parent = nullptr;
        m->children_name = {"TestShortWorld"};
        return m;
    });
    r.add("TestShortWorld", [](const GameMode* parent) {
        auto m = std::make_unique<GameMode>();
        m->name = "TestShortWorld";
        m->parent = parent;
        m->children_name = {"TestShortWave1", "TestShortWave2"};
        inherit_fields(*m);
        return m;
    });
    for (const char* name : {"TestShortWave1", "TestShortWave2"})
        r.add(name, [name](const GameMode* parent) {
            auto m = std::make_unique<GameMode>();
            m->name = name;
            m->parent = parent;
            m->is_no_hud = true;
            m->timeout = 3.0;
            inherit_fields(*m);
            return m;
        });
    r.set_parent("TestShortWorld", "TestShortRoot");
    r.set_parent("TestShortWave1", "TestShortWorld");
    r.set_parent("TestShortWave2", "TestShortWorld");
}

TEST_F(SessionFixture, ChoosesTheGivenWaveElseTheSavedOneElseTheFirst) {
    const GameMode* world = the_game_mode("Genesis_L0");
    const GameMode* third = the_game_mode("Genesis_L0_3CubicTops3x1ANormal");
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(WaveSession::choose_start(world, nullptr, &player())->name, "Genesis_L0_1CubicBaseNormal");
    player_set(player(), "Genesis_L0", "continue", Value(third->name));
    EXPECT_EQ(WaveSession::choose_start(world, nullptr, &player()), third);
    const GameMode* second = the_game_mode("Genesis_L0_2CubicBaseNormalDuo");
    EXPECT_EQ(WaveSession::choose_start(world, second, &player()), second);
    player_set(player(), "Genesis_L0", "continue", Value(false));
    EXPECT_EQ(WaveSession::choose_start(world, nullptr, &player())->name, "Genesis_L0_1CubicBaseNormal");
    EXPECT_EQ(WaveSession::choose_start(nullptr, nullptr, &player()), nullptr);
}

TEST_F(SessionFixture, ASessionWithoutWavesSaysSoAndGoesBack) {
    testing::internal::CaptureStderr();
    start(nullptr);
    run(20);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No games to play...\n");
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(ends.empty());
}

TEST_F(SessionFixture, ALostWaveSavesNothingAndIsPlayedAgainWithItsStartingScore) {
    start("Genesis_L0");
    run(20);
    ASSERT_TRUE(session->is_running());
    EXPECT_EQ(session->current_wave()->name, "Genesis_L0_1CubicBaseNormal");
    // Before the wave starts, the empty planet reads as over: the session must not end there.
    EXPECT_TRUE(ends.empty());
    // A player who never turns the planet and drops every marble at once runs out of energy.
    // Letting go of the button now and then keeps the player from counting as away.
    for (int k = 0; k < 80 && ends.empty(); ++k) {
        input.state.right = true;
        run(60 * 5, false);
        input.state.right = false;
        run(1, false);
    }
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_FALSE(ends[0].won);
    EXPECT_EQ(ends[0].caption_tag, "GameOver-EnergyOut");
    EXPECT_GT(ends[0].score, 0);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(player_get(player(), "Genesis_L0", "continue"), Value(false));
    // Unstaged, a lost wave is played again from its start, with the score it started with.
    run(20);
    EXPECT_TRUE(session->is_running());
    EXPECT_EQ(session->wave_number(), 1);
    EXPECT_EQ(session->wave_info().get("gameScore"), Value(std::int64_t(0)));
}

TEST_F(SessionFixture, AWonWaveIsSavedOnceAndLeadsToTheNextUntilTheWorldIsDone) {
    register_short_world();
    start("TestShortWorld");
    const int frames = run(60 * 10);
    // Won by reaching the end of its 3 s, not before it started.
    EXPECT_GT(frames, 3 * 60);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].won);
    EXPECT_EQ(ends[0].wave->name, "TestShortWave1");
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(player_get(player(), "TestShortWorld", "continue"), Value(std::string("TestShortWave2")));
    EXPECT_NE(player_get(player(), "TestShortWave1", "gameTime", version_best), Value(false));
    run(20);
    EXPECT_EQ(session->wave_number(), 2);
    EXPECT_EQ(session->current_wave()->name, "TestShortWave2");
    run(60 * 10);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(ends[1].won);
    EXPECT_EQ(saves, 2);
    // The world is done: nothing to continue, and the session leaves.
    EXPECT_EQ(player_get(player(), "TestShortWorld", "continue"), Value(false));
    EXPECT_TRUE(session->has_left());
    EXPECT_EQ(left, 1);
}

TEST_F(SessionFixture, AWonWaveThatCannotBeSavedIsToldOnceAndKeptInMemory) {
    register_short_world();
    can_save = false;
    start("TestShortWorld");
    auto boxes = [&] {
        int n = 0;
        // A long message is broken into lines: its first line begins it.
        const std::string told = get_translated_text("ErrorCantSavePlayer", "english").text;
        for (Widget* d : root->descendants())
            if (d->name == "message" && !GetText(*d).empty() && told.rfind(GetText(*d), 0) == 0) ++n;
        return n;
    };
    run(60 * 10);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(boxes(), 1);
    EXPECT_EQ(player_get(player(), "TestShortWorld", "continue"), Value(std::string("TestShortWave2")));
    run(60 * 10 + 20);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(boxes(), 1);  // not again for the next wave
}

TEST_F(SessionFixture, AContinuedGameStartsAtTheSavedWaveWithTheSavedStatistics) {
    register_short_world();
    player_set(player(), "TestShortWorld", "continue", Value(std::string("TestShortWave2")));
    player_set(player(), "TestShortWorld", "gameScore", Value(std::int64_t(1234)));
    start("TestShortWorld");
    run(20);
    ASSERT_TRUE(session->is_running());
    EXPECT_EQ(session->current_wave()->name, "TestShortWave2");
    EXPECT_EQ(session->wave_info().get("gameScore"), Value(std::int64_t(1234)));
}

TEST_F(SessionFixture, DamagedSavedStatisticsAreDroppedWithOneNoticeAndTheSessionStarts) {
    register_short_world();
    // A profile whose saved game holds a wrongly typed statistic beside a sound one.
    player_set(player(), "TestShortWorld", "continue", Value(std::string("TestShortWave2")));
    player_set(player(), "TestShortWorld", "gameScore", Value(std::int64_t(1234)));
    player_set(player(), "TestShortWorld", "gameWords", Value(std::string("garbage")));
    testing::internal::CaptureStderr();
    ASSERT_NO_THROW(start("TestShortWorld"));
    run(20);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(session->is_running());
    EXPECT_EQ(session->current_wave()->name, "TestShortWave2");
    EXPECT_EQ(session->wave_info().get("gameScore"), Value(std::int64_t(1234)));
    EXPECT_EQ(err, "Saved statistics that could not be read were dropped: gameWords\n");
}

TEST_F(SessionFixture, TheGreatCircleAndScoreLiveOnTheGameViewAndTheHudShowsWithTheWave) {
    start("Genesis_L0");
    Widget* circle = session->hud_great_circle();
    Widget* score = session->hud_score();
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(circle->parent(), &session->game_widget());
    EXPECT_EQ(score->parent(), &session->game_widget());
    // Before the wave the circle is there (the start screen shows it); the rest waits.
    EXPECT_TRUE(circle->visible);
    EXPECT_FALSE(session->hud().visible);
    EXPECT_FALSE(score->visible);
    run(20);
    ASSERT_TRUE(session->is_running());
    EXPECT_TRUE(session->hud().visible);
    EXPECT_TRUE(score->visible);
}

TEST_F(SessionFixture, WithTheHudSwitchedOffAWavePlaysWithAnEmptyStandIn) {
    register_short_world();
    debug_value_set(debug_switch::korvel_hud_off, Value(true));
    start("TestShortWorld");
    debug_value_set(debug_switch::korvel_hud_off, Value());
    EXPECT_EQ(session->hud().name, "hud");
    EXPECT_EQ(session->hud().parent(), &session->game_widget());
    EXPECT_TRUE(session->hud().children().empty());
    EXPECT_EQ(hud_state(session->hud()), nullptr);
    EXPECT_EQ(session->hud_great_circle(), nullptr);
    EXPECT_EQ(session->hud_score(), nullptr);
    for (Widget* d : root->descendants()) EXPECT_NE(d->name, "hudScoreFrame");
    run(60 * 10);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_TRUE(ends[0].won);
}

TEST_F(SessionFixture, PauseKeyInactiveWindowAndSilenceEachOpenOnePauseBar) {
    with_bar = true;
    start("Genesis_L0");
    run(20);
    ASSERT_TRUE(session->is_running());
    pause_key = true;
    run(1);
    EXPECT_EQ(pause_bars, 1);
    EXPECT_TRUE(session->game().control().is_paused_lock());
    const double t = session->game().host().game_time();
    pause_key = true;  // pressed again while paused: no second bar
    run(60);
    EXPECT_EQ(pause_bars, 1);
    EXPECT_NEAR(session->game().host().game_time() - t, GameHost::paused_time_factor, 1e-9);
    bar.resume();
    EXPECT_FALSE(session->game().control().is_paused_lock());
    bar.resume();  // a second call releases nothing more
    EXPECT_EQ(session->game().control().paused_lock, 0);
    active = false;
    run(1);
    EXPECT_EQ(pause_bars, 2);
    active = true;
    bar.resume();
    // A minute and a half without the mouse moving: the game pauses itself.
    run(60 * 90, false);
    EXPECT_EQ(pause_bars, 3);
    bar.quit();
    EXPECT_TRUE(session->has_left());
    EXPECT_EQ(left, 1);
}

// A pause slows the whole game view, the HUD on it with the world: 5 s paused, the score
// counter moves as 0.025 s of play would move it, and the world's clock by 0.025 s.
TEST_F(SessionFixture, APauseSlowsTheHudWithTheWorldByTheOneFactor) {
    with_bar = true;
    start("Genesis_L0");
    run(20);
    ASSERT_TRUE(session->is_running());
    const HudState* hud = hud_state(session->hud());
    ASSERT_NE(hud, nullptr);
    auto score = session->wave_info().get_signal<std::int64_t>("gameScore");
    pause_key = true;
    run(1);
    ASSERT_TRUE(session->game().control().is_paused_lock());
    const double from = hud->shown_score, clock = session->game().host().game_time();
    const double jump = 100000.0;
    score->set(std::int64_t(from + jump));
    run(5 * 60);
    const double paused_motion = hud->shown_score - from;
    EXPECT_GE(paused_motion, 0.0);
    EXPECT_LT(paused_motion, 0.05 * jump) << "unpaused, it would have counted the whole jump";
    EXPECT_NEAR(session->game().host().game_time() - clock, 5.0 * GameHost::paused_time_factor, 1e-6);
    bar.resume();
    run(2 * 60 + 5);
    EXPECT_EQ(hud->shown_score, from + jump) << "the count goes on at its own pace once the pause ends";
}

TEST_F(SessionFixture, WithoutAPauseBarThePauseKeyResumesAndTheLeaveKeyLeaves) {
    start("Genesis_L0");
    run(20);
    pause_key = true;
    run(1);
    EXPECT_TRUE(session->is_pause_bar_shown());
    pause_key = true;
    run(1);
    EXPECT_FALSE(session->game().control().is_paused_lock());
    int soon = 0, done = 0;
    auto l1 = session->wave_info().get_event<>("will-be-done-soon")->listen([&] { ++soon; });
    auto l2 = session->wave_info().get_event<>("done")->listen([&] { ++done; });
    leave_key = true;
    run(1);
    EXPECT_TRUE(session->has_left());
    EXPECT_EQ(left, 1);
    // The session's sounds hear that it ends, once, so they stop and free the sound lock.
    EXPECT_EQ(soon, 1);
    EXPECT_EQ(done, 1);
    session.reset();
    EXPECT_EQ(done, 1);
}

// A world of one step-mode wave laid out as the first puzzle: three frozen cyan marbles on
// top and one cyan marble to send, which pops them only once the planet has been turned.
void register_last_marble_world() {
    GameModeRegistry& r = game_modes();
    if (r.has("TestLastMarbleWorld")) return;
    KorvelConfiguration set_up;
    load_config(set_up, "Enigma_Airborn_01");
    set_up.name = "TestLastMarbleWave";
    korvel_configurations_table().save_config(set_up);
    const GameMode level = *the_game_mode("Enigma_L0");
    const GameMode puzzle = *the_game_mode("Enigma_Airborn_01");
    r.add("TestLastMarbleWorld", [level](const GameMode* parent) {
        auto m = std::make_unique<GameMode>(level);
        m->name = "TestLastMarbleWorld";
        m->parent = parent;
        m->children_name = {"TestLastMarbleWave"};
        return m;
    });
    r.add("TestLastMarbleWave", [puzzle](const GameMode* parent) {
        auto m = std::make_unique<GameMode>(puzzle);
        m->name = "TestLastMarbleWave";
        m->parent = parent;
        return m;
    });
    r.set_parent("TestLastMarbleWorld", level.parent->name);
    r.set_parent("TestLastMarbleWave", "TestLastMarbleWorld");
}

// The wave is out of marbles the moment its last one is sent, but that marble is still on
// its way: where it lands and what it pops decide the wave. Turned to face the frozen three,
// it clears the planet and the wave is won; not turned, it lands away from them and the wave
// is lost for want of marbles.
TEST_F(SessionFixture, TheLastMarbleSentDecidesTheWaveOnceItHasLanded) {
    register_last_marble_world();
    for (const auto& [pixels_up, won] : {std::pair{340, true}, std::pair{0, false}}) {
        SCOPED_TRACE(pixels_up);
        ends.clear();
        start("TestLastMarbleWorld");
        run(4 * 60, false);  // the opening: the marble to send has come in
        ASSERT_TRUE(ends.empty());
        for (int i = 0; i < pixels_up / 4; ++i) {
            input.state = {.y = 4};
            run(1, false);
        }
        input.state = {};
        run(12, false);
        input.state.left = true;  // the click
        run(3, false);
        input.state.left = false;
        run(20 * 60, false);
        ASSERT_EQ(ends.size(), 1u) << "the wave never ended";
        EXPECT_EQ(ends[0].won, won);
        EXPECT_EQ(ends[0].caption_tag, won ? "" : "GameOver-KorvelOut");
        session.reset();
    }
}

TEST(GameWidget, AHiddenWidgetHoldsItsWorldAndClockStill) {
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    WidgetPtr w = GameWidget::make({.name = "Gameplay"}, {.resources = &resources, .input = &input});
    GameWidget& g = *GameWidget::of(*w);
    w->update(0.25);
    EXPECT_DOUBLE_EQ(g.host().game_time(), 0.25);
    w->visible = false;
    w->update(0.5);
    EXPECT_DOUBLE_EQ(g.host().game_time(), 0.25);
    EXPECT_DOUBLE_EQ(g.host().last_step(), 0.5);
    w->visible = true;
    w->alpha = 0.5;
    w->update(0.25);
    EXPECT_DOUBLE_EQ(g.host().game_time(), 0.5);
    EXPECT_DOUBLE_EQ(g.control().global_alpha, 0.5);
}

TEST(GameWidget, ShapeFollowsTheSetUpThenTheGameModeThenTheDefault) {
    install_catalogue();
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    WidgetPtr w = GameWidget::make({}, {.resources = &resources, .input = &input});
    GameWidget& g = *GameWidget::of(*w);
    EXPECT_EQ(g.get_field("Shape"), Value(std::string("CubicBase")));
    g.set_field("GameMode", Value(std::string("Genesis_S2_1BlockTwinsNormal")));
    g.configuration().shape.reset();
    EXPECT_EQ(g.get_field("Shape"), Value(std::string("BlockTwins")));
    g.set_field("GameMode", Value(false));
    // Neither names one: the default shape, which the game's shape list has.
    EXPECT_EQ(g.get_field("Shape"), Value(std::string("CubicBase")));
    EXPECT_EQ(g.get_field("GameMode"), Value(false));
    g.set_field("Shape", Value(std::string("CubicWings")));
    EXPECT_EQ(g.get_field("ShapeScaleIndex"), Value(0));
    // Unknown names are the statistics'.
    g.set_field("gameScore", Value(std::int64_t(7)));
    EXPECT_EQ(g.get_field("gameScore"), Value(std::int64_t(7)));
}

TEST(GameWidget, EffectMakersAnimateTheControlRecord) {
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    WidgetPtr w = GameWidget::make({}, {.resources = &resources, .input = &input});
    GameWidget& g = *GameWidget::of(*w);
    g.control().blur_effect = 0.0;
    BluringEffect()(*w, {.duration = 1.0, .target = 1.0});
    OrbitCamera()(*w, {.duration = 1.0, .target = Vec3{0, 2, 0}});
    w->update(0.0);  // the animations start
    w->update(0.5);
    EXPECT_NEAR(g.control().blur_effect, 0.5, 1e-9);
    EXPECT_NEAR(g.control().camera_rotation_effect.y, 1.0, 1e-9);
    // A new blur animation replaces the running one.
    BluringEffect()(*w, {.duration = 1.0, .target = 0.0});
    w->update(0.0);
    w->update(1.0);
    EXPECT_NEAR(g.control().blur_effect, 0.0, 1e-9);
}

}  // namespace
}  // namespace korvel
