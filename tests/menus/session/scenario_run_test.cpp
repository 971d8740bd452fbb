// The scenarios staging a real session (installed in the game's registry, so in a program
// of their own): the start of a world by what the player has done before, its emblems and
// sparks, a world's trophy in its order, and "Click to continue" answering once.
#include <gtest/gtest.h>

#include "data/catalogue/catalogue.hpp"
#include "environments/environment_widget.hpp"
#include "menus/session/game_widget.hpp"
#include "menus/kit/scene.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/session/wave_session.hpp"
#include "modes/local_data.hpp"
#include "staged_effects.hpp"
#include "../kit/kit_fixture.hpp"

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
    std::vector<std::pair<double, std::string>> music;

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
        o.music = [this](std::string_view m) { music.emplace_back(clock, std::string(m)); };
        session = std::make_unique<WaveSession>(std::move(o));
    }
    // With sound: the scenarios' sounds play on the loopback device, frame by frame.
    kit_test::MenuSoundRig* sound = nullptr;
    void run(double seconds, StagedEffect* watch = nullptr, StagedEffect* watch2 = nullptr) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            root->update(1.0 / 60);
            if (sound) sound->rig.frame();
            clock += 1.0 / 60;
            for (StagedEffect* w : {watch, watch2})
                if (w) w->sample(*root, clock);
        }
    }
    // Runs until the condition holds or the time is up; answers the clock then.
    template <class F>
    double until(F done, double seconds, StagedEffect* watch = nullptr) {
        const double end = clock + seconds;
        while (!done() && clock < end) run(1.0 / 60, watch);
        return clock;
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
    // Start asks; Continue: the saved wave, and the start screen goes with the question.
    run(3.5);
    start_button->exec_event("click");
    run(0.5);
    Widget* ok = FindChild(*root, "ok");
    ASSERT_NE(ok, nullptr);
    ok->exec_event("click");
    run(2.5);  // the question closes, then the screen fades out
    ASSERT_NE(session->current_wave(), nullptr);
    EXPECT_EQ(session->current_wave()->name, "Genesis_L0_3CubicTops3x1ANormal");
    EXPECT_EQ(FindChild(session->screen(), "start"), nullptr);
    EXPECT_EQ(FindChild(session->screen(), "best-crest"), nullptr);
    // The circle is back around the planet and no longer breathes with the screen.
    Widget* circle = session->hud_great_circle();
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->position.x, 0.0, 0.01);
    EXPECT_NEAR(circle->position.y, 0.0, 0.01);
    run(6.0);
    EXPECT_LE(circle->alpha, 1.0);
}

// A player who has played the first world and won its first two emblems.
void played_first_world(KorvelLocalPlayer& p) {
    player_set(p, "GameMode_Genesis", "score", Value(std::int64_t(5000)), version_best);
    player_set(p, "Genesis_L0", "gameScore", Value(std::int64_t(5000)), version_best);
    player_set(p, "Genesis_L0", "gameBfEmblemWon", Value(std::int64_t(3)), version_best);
}

TEST_F(Staged, AWorldsStartScreenShowsItsBestCrestItsEmblemsAndSparks) {
    played_first_world(player());
    start("Genesis_L0");
    run(0.3);
    // The world's name as its title (its title field is the map's one-letter sign).
    Widget* title = FindChild(session->screen(), "world-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(GetText(*title), "Alpha World");
    Widget* best = FindChild(session->screen(), "best-crest");
    ASSERT_NE(best, nullptr);
    // Bits 0 and 1: the second of the world's emblems (Spartan, Andromeda, Monocerus).
    EXPECT_EQ(widget_image_object(*best)->texture->name(), "hudCrestAndromeda");
    for (auto [name, won] : {std::pair{"emblem-Spartan", true}, {"emblem-Andromeda", true}, {"emblem-Monocerus", false}}) {
        Widget* e = FindChild(session->screen(), name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->dictionary_get_value("won").truthy(), won) << name;
        EXPECT_EQ(widget_image_object(*e)->texture->name(), won ? "hudCrest" + std::string(name + 7) : "hudGreatCircleRim");
        EXPECT_TRUE(e->mouse_event) << name;  // a menu screen: each tells its story under the pointer
    }
    auto sparks = [this] {
        int n = 0;
        for (Widget* d : session->screen().descendants())
            if (WidgetKorvelEnvironment* env = WidgetKorvelEnvironment::of(*d); env && env->environment()) ++n;
        return n;
    };
    run(2.5);
    EXPECT_EQ(sparks(), 0);  // with the screen's fade-in, after 3 s
    run(1.5);
    EXPECT_GE(sparks(), 1);
    run(8.0);
    // One a second, each for 6 s.
    EXPECT_GE(sparks(), 5);
    EXPECT_LE(sparks(), 7);
}

// Every link of a world's start screen tells under the pointer what it does, as the same
// links of the map and the pause bar do.
TEST_F(Staged, EveryLinkOfAWorldsStartScreenShowsItsTip) {
    played_first_world(player());
    start("Genesis_L0");
    run(5.0);
    auto shown_tips = [this] {
        std::vector<std::string> out;
        for (Widget* d : root->descendants())
            if (d->name == "tip" && d->visible)
                for (const auto& line : d->children()) out.push_back(GetText(*line));
        return out;
    };
    // Held: the frames run between hovers delete widgets of the screen.
    std::vector<WidgetPtr> links;
    for (Widget* d : session->screen().descendants())
        if (d->name == "hyperlink") links.push_back(d->shared());
    std::vector<std::string> tips;
    for (const WidgetPtr& link : links) {
        link->exec_event("hoverIn");
        run(0.5);
        const std::vector<std::string> shown = shown_tips();
        EXPECT_EQ(shown.size(), 1u) << GetText(*link);
        tips.insert(tips.end(), shown.begin(), shown.end());
        link->exec_event("hoverOut");
        run(1.5);
    }
    EXPECT_EQ(tips, (std::vector<std::string>{"Return to Portal", "Modify game options", "Show Game Rules", "Back to Main Menu"}));
}

TEST_F(Staged, AWorldsTrophyShowsTheCrestFlashesCallsTheGuardianAndEndsInTheUnlocking) {
    played_first_world(player());
    start("Genesis_L0");
    run(0.3);
    for (const WidgetPtr& c : std::vector<WidgetPtr>(session->screen().children()))
        if (c->name == "scenario") c->remove_from_parent();
    std::vector<double> unlocked_at;
    scenario_hooks().game_mode_unlocking = [&](Widget&, const GameMode& m, bool save) {
        EXPECT_EQ(m.name, "Genesis_L0");
        EXPECT_TRUE(save);
        unlocked_at.push_back(clock);
    };
    session->wave_info().get_signal<Words>("gameWords")->set({{13, 4, 1}, {14, 17}});
    session->game().show("planet");
    const GameMode* world = the_game_mode("Genesis_L0");
    double done_at = -1, crest_at = -1, flash_at = -1, guardian_at = -1, planet_at = -1, letter_at = -1;
    const double t0 = clock;
    run_scenario("Scenario-game-success", *session, *the_game_mode(world->children_name.back()), [&] { done_at = clock; });
    Widget* crest = FindChild(session->screen(), "trophy");
    ASSERT_NE(crest, nullptr);
    EXPECT_EQ(widget_image_object(*crest)->texture->name(), "hudCrestSpartan");  // rank 0 of a fresh wave
    while (done_at < 0 && clock - t0 < 30.0) {
        run(1.0 / 60);
        const double t = clock - t0;
        if (crest_at < 0 && crest->alpha > 0.0) crest_at = t;
        if (flash_at < 0 && FindChild(session->screen(), "flash")) flash_at = t;
        if (guardian_at < 0 && crest->alpha > 1.0) guardian_at = t;  // it blinks with the guardian's call
        if (planet_at < 0 && !session->game().control().is_show_shape) planet_at = t;
        if (letter_at < 0)
            if (Widget* w = FindChild(*root, "lit-letter"); w && w->alpha > 0.0) letter_at = t;
    }
    ASSERT_EQ(unlocked_at.size(), 1u);
    const double unlock = unlocked_at[0] - t0;
    EXPECT_NEAR(crest_at, 1.0, 0.05);
    EXPECT_NEAR(letter_at, 1.0, 0.05);
    EXPECT_NEAR(flash_at, 2.0, 0.05);
    EXPECT_GT(guardian_at, 3.0);
    EXPECT_LT(guardian_at, 4.0);
    EXPECT_NEAR(planet_at, 4.0, 0.05);
    EXPECT_NEAR(unlock, 10.0, 0.05);
    EXPECT_NEAR(done_at - t0, 22.0, 0.1);
    EXPECT_LT(flash_at, guardian_at);
    EXPECT_LT(planet_at, unlock);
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

// ---- the staged transitions ----------------------------------------------------------------

void scored_in_mode(KorvelLocalPlayer& p) {
    player_set(p, "GameMode_Genesis", "score", Value(std::int64_t(5000)), version_best);
}

TEST_F(Staged, StartOnAWorldsStartScreenHandsOverUnderTheTransitionInSixSeconds) {
    played_first_world(player());
    start("Genesis_L0");
    run(3.5);
    Widget* start_button = FindChild(session->screen(), "start");
    ASSERT_NE(start_button, nullptr);
    StagedEffect light("transition-menu-gameplay");
    const double t0 = clock;
    start_button->exec_event("click");
    const double wave_at = until([this] { return session->current_wave() != nullptr; }, 10.0, &light) - t0;
    run(9.0, &light);
    EXPECT_EQ(FindChild(session->screen(), "start"), nullptr);  // the screen went at once
    ASSERT_TRUE(light.started && light.ended);
    EXPECT_NEAR(*light.started - t0, 0.0, 0.05);
    EXPECT_NEAR(*light.ended - *light.started, 12.0, 0.1);
    EXPECT_NEAR(wave_at, 6.0, 0.1);
    Widget* circle = session->hud_great_circle();
    ASSERT_NE(circle, nullptr);
    EXPECT_NEAR(circle->position.y, 0.0, 0.01);
}

TEST_F(Staged, AReplayPlaysThePlanetsLightAndPlaysTheWaveAgainTwoSecondsIn) {
    scored_in_mode(player());
    start("Genesis_L1");
    run(0.3);
    ASSERT_NE(session->current_wave(), nullptr);
    auto steps = [this] {
        int n = 0;
        for (const WidgetPtr& c : session->screen().children()) n += c->name == "scenario";
        return n;
    };
    const int before = steps();
    StagedEffect light("transition-planet-success");
    const double t0 = clock;
    session->replay();
    session->replay();  // a second press while the first is staged changes nothing
    const double again_at = until([&] { return steps() > before; }, 5.0, &light) - t0;
    run(10.0, &light);
    EXPECT_EQ(steps(), before + 1);
    ASSERT_TRUE(light.started && light.ended);
    EXPECT_NEAR(*light.started - t0, 0.0, 0.05);
    EXPECT_NEAR(*light.ended - *light.started, 10.0, 0.1);
    EXPECT_NEAR(again_at, 2.0, 0.05);
}

TEST_F(Staged, ANextWaveOnAnotherShapePlaysThePlanetsLightBeforeItGoesOn) {
    scored_in_mode(player());
    start("Genesis_L1");
    run(0.3);
    const GameMode* changing = nullptr;
    for (const GameMode* world : children(*the_game_mode("GameMode_Genesis")))
        for (const GameMode* wave : children(*world))
            if (const GameMode* n = next(*wave); !changing && n && n->shape != wave->shape) changing = wave;
    ASSERT_NE(changing, nullptr);
    double went_on = -1;
    run_scenario("Scenario-next-wave", *session, *changing, [&] { went_on = clock; });
    run(2.5);
    StagedEffect light("transition-planet-success");
    const double t0 = clock;
    click();
    run(16.0, &light);
    ASSERT_TRUE(light.started && light.ended);
    EXPECT_NEAR(*light.started - t0, 0.3, 0.05);
    EXPECT_NEAR(*light.ended - *light.started, 15.0, 0.1);
    EXPECT_NEAR(went_on - t0, 1.5, 0.05);
}

TEST_F(Staged, ThePuzzleFinaleOpensAndClosesWithItsLightsAndTheEndOfAModeReturnsToTheMenuMusic) {
    scored_in_mode(player());
    start("Genesis_L1");
    run(0.3);
    StagedEffect opening("finale-enigma-start"), closing("finale-enigma-quit");
    double done = -1;
    const double t0 = clock;
    run_scenario("Scenario-game-success-end-enigma", *session, *the_game_mode("GameMode_Enigma"), [&] { done = clock; });
    run(3.0, &opening, &closing);
    Widget* cont = FindChild(session->screen(), "continue");
    ASSERT_NE(cont, nullptr);
    const double t1 = clock;
    cont->exec_event("click");
    run(14.0, &opening, &closing);
    ASSERT_TRUE(opening.started && opening.ended && closing.started && closing.ended);
    EXPECT_NEAR(*opening.started - t0, 0.0, 0.05);
    EXPECT_NEAR(*opening.ended - *opening.started, 12.0, 0.1);
    EXPECT_NEAR(*closing.started - t1, 0.0, 0.05);
    EXPECT_NEAR(*closing.ended - *closing.started, 12.0, 0.1);
    EXPECT_NEAR(done - t1, 2.0, 0.05);

    music.clear();
    double ended = -1;
    const double t2 = clock;
    run_scenario("Scenario-game-success-end", *session, *the_game_mode("GameMode_Genesis"), [&] { ended = clock; });
    run(8.0);
    ASSERT_FALSE(music.empty());
    EXPECT_EQ(music.back().second, "menu");
    EXPECT_NEAR(music.back().first - t2, 6.0, 0.05);
    EXPECT_NEAR(ended - t2, 6.0, 0.05);
}

// ---- the staged sounds ----------------------------------------------------------------------

// A staged session whose sounds play on the loopback device: tones long enough to be heard
// where they are counted.
struct StagedSounds : Staged {
    kit_test::MenuSoundRig rig;
    void SetUp() override {
        Staged::SetUp();
        rig.install({{"medalwind-1", 3.0}, {"medalwind-2", 3.0}, {"medalwind-3", 3.0}, {"button-small-1b", 1.0}},
                    {{"trophy-level-1-rev6", 6.0}, {"trophy-level-2-rev5", 6.0}, {"trophy-level-3-rev2", 6.0},
                     {"game-over-loop", 2.0}, {"start-level-v2", 2.0}, {"spiroschling-5", 1.0}});
        sound = &rig;
    }
    void TearDown() override {
        Staged::TearDown();
        sound = nullptr;
        rig.uninstall();
    }
    int playing(std::string_view event) { return kit_test::MenuSoundRig::playing(*root, event); }
};

// A won world's trophy: its music by the emblem's rank, a wind for each best word lit, and
// no sound of its own for the guardian (the trophy music is his).
TEST_F(StagedSounds, AWorldsTrophyPlaysItsMusicAndEachHighlightedWordSounds) {
    played_first_world(player());
    start("Genesis_L0");
    run(0.3);
    for (const WidgetPtr& c : std::vector<WidgetPtr>(session->screen().children()))
        if (c->name == "scenario") c->remove_from_parent();
    scenario_hooks().game_mode_unlocking = [](Widget&, const GameMode&, bool) {};
    session->wave_info().get_signal<Words>("gameWords")->set({{13, 4, 1}, {14, 17}});
    const GameMode* world = the_game_mode("Genesis_L0");
    run_scenario("Scenario-game-success", *session, *the_game_mode(world->children_name.back()), [] {});
    run(0.9);
    EXPECT_EQ(playing("trophy-sequence"), 0) << "the music waits for the crest";
    int most_words = 0;
    for (double t = 0; t < 5.0; t += 0.1) {
        run(0.1);
        most_words = std::max(most_words, playing("word-highlighting"));
        EXPECT_EQ(playing("gardian-entrance"), 0);
        if (t > 0.2) EXPECT_EQ(playing("trophy-sequence"), 1) << "no trophy music at " << t;
    }
    EXPECT_GE(most_words, 1) << "the lit words were silent";
}

// The game-over loop belongs to its panel: Retry takes it away with the panel, the music
// comes back up, and a second loss plays one loop again, not two.
TEST_F(StagedSounds, TheGameOverLoopStopsWithItsPanelAndGivesTheMusicBack) {
    scored_in_mode(player());
    start("Genesis_L1");
    run(8.0);  // the wave's start has lowered the music for its jingle, and let it go
    const GameMode* wave = session->current_wave();
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(rig.music_locks(), 0);
    for (int loss = 0; loss < 2; ++loss) {
        SCOPED_TRACE(loss);
        run_scenario("Scenario-game-over", *session, *wave, [] {}, ValueList{Value(std::string("GameOver-TimeOut")), Value(std::int64_t(1))});
        run(2.0);
        EXPECT_EQ(playing("game-over"), 1);
        EXPECT_EQ(rig.music_locks(), 1) << "the loop lowers the music";
        Widget* yes = FindChild(session->screen(), "yes");
        ASSERT_NE(yes, nullptr);
        yes->exec_event("click");
        run(28.0);
        EXPECT_EQ(playing("game-over"), 0) << "the loop plays on after Retry";
        EXPECT_EQ(rig.music_locks(), 0) << "the music stays lowered after Retry";
        ASSERT_NE(session->current_wave(), nullptr);
    }
}

}  // namespace
}  // namespace korvel
