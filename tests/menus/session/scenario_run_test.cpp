// The scenarios staging a real session (installed in the game's registry, so in a program
// of their own): the start of a world by what the player has done before, and "Click to
// continue" answering once.
#include <gtest/gtest.h>

#include "data/catalogue/catalogue.hpp"
#include "menus/kit/scene.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/session/wave_session.hpp"
#include "modes/local_data.hpp"

namespace korvel {
namespace {

struct Staged : testing::Test {
    static void SetUpTestSuite() {
        install_catalogue();
        install_scenarios();
    }
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    // The scene root: the scenarios' timed steps run on it.
    WidgetPtr root = [] {
        reset_korvel_scene_graph();
        return korvel_scene_graph_ptr();
    }();
    Setting<Widget*>::Bind bind_root{widget_root(), root.get()};
    bool left_button = false;
    Mouse mouse{.X = [] { return 0.0; },
                .Y = [] { return 0.0; },
                .Wheel = [] { return 0; },
                .BtnLeft = [this] { return left_button; },
                .BtnRight = [] { return false; },
                .Set = [](double, double) {},
                .ScreenRect = [] { return Rect(-640, -400, 640, 400); },
                .Lock = [](bool) {},
                .is_Lock = [] { return false; }};
    Setting<const Mouse*>::Bind bind_mouse{current_mouse(), &mouse};
    KorvelLocalData data{KorvelLocalData::defaults(), [](const SavedData&) { return true; }};
    KorvelLocalPlayer& player() { return *data.players_list().current_player(); }
    double clock = 0.0;
    std::vector<double> rules_at;
    std::unique_ptr<WaveSession> session;

    void SetUp() override {
        scenario_hooks().rules_window = [this](Widget&, const GameMode&, Thunk done) {
            rules_at.push_back(clock);
            done();
        };
    }
    void TearDown() override {
        session.reset();
        scenario_hooks() = {};
        reset_korvel_scene_graph();
    }
    void start(const char* universe) {
        WaveSessionOptions o;
        o.parent = root.get();
        o.host.resources = &resources;
        o.host.input = &input;
        o.universe = the_game_mode(universe);
        o.player = &player();
        session = std::make_unique<WaveSession>(std::move(o));
    }
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            root->update(1.0 / 60);
            clock += 1.0 / 60;
        }
    }
    void click() {
        left_button = true;
        run(0.05);
        left_button = false;
        run(0.05);
    }
};

TEST_F(Staged, ANewPlayerSeesTheRulesAboutTwoSecondsAfterTheSessionStarts) {
    start("Genesis_L0");
    run(3.0);
    ASSERT_EQ(rules_at.size(), 1u);
    EXPECT_NEAR(rules_at[0], 2.1, 0.1);  // the start step 0.1 s in, then 2.0 s
    EXPECT_NE(session->current_wave(), nullptr);  // closing the rules starts the first wave
}

TEST_F(Staged, APlayerWhoScoredInTheModeButNotInThisWorldStartsAtOnce) {
    player_set(player(), "GameMode_Genesis", "score", Value(std::int64_t(5000)), version_best);
    start("Genesis_L1");
    run(0.3);
    EXPECT_TRUE(rules_at.empty());
    ASSERT_NE(session->current_wave(), nullptr);
    EXPECT_EQ(session->current_wave()->parent->name, "Genesis_L1");
}

TEST_F(Staged, AWorldPlayedBeforeShowsItsStartScreenAndAGameToContinueIsAsked) {
    player_set(player(), "GameMode_Genesis", "score", Value(std::int64_t(5000)), version_best);
    player_set(player(), "Genesis_L0", "gameScore", Value(std::int64_t(5000)), version_best);
    player_set(player(), "Genesis_L0", "continue", Value(std::string("Genesis_L0_3CubicTops3x1ANormal")));
    start("Genesis_L0");
    run(1.0);
    EXPECT_TRUE(rules_at.empty());
    EXPECT_EQ(session->current_wave(), nullptr);  // the start screen waits for Start
    Widget* start_button = FindChild(session->screen(), "start");
    ASSERT_NE(start_button, nullptr);
    EXPECT_NE(session->continue_procedure(), nullptr);
    // Continue: the saved wave.
    session->continue_procedure()();
    run(0.2);
    ASSERT_NE(session->current_wave(), nullptr);
    EXPECT_EQ(session->current_wave()->name, "Genesis_L0_3CubicTops3x1ANormal");
}

TEST_F(Staged, ClickToContinueAnswersOnlyTheFirstClick) {
    int continued = 0;
    WidgetPtr t = Scenario_Click_To_Continue(*root, [&] { ++continued; });
    run(0.5);
    click();
    EXPECT_EQ(continued, 1);
    click();
    click();
    run(1.0);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(FindChild(*root, "click-to-continue"), nullptr);  // it faded out and went
}

}  // namespace
}  // namespace korvel
