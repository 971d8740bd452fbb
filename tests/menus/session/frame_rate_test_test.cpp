// The lowering of the display settings: each report of the window's watch against the
// options, through a fake watch (an event the test sends) and options that count saves.
#include <gtest/gtest.h>

#include "data/catalogue/catalogue.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/session/frame_rate_test.hpp"
#include "menus/session/game_widget.hpp"
#include "modes/local_data.hpp"

namespace korvel {
namespace {

std::string name_of(const Value& v) {
    if (auto s = v.get_if<Symbol>()) return s->name;
    if (auto s = v.get_if<std::string>()) return *s;
    return {};
}

struct Lowering : testing::Test {
    int saves = 0;
    KorvelLocalData data{KorvelLocalData::defaults(), [this](const SavedData&) {
                             ++saves;
                             return true;
                         }};
    Event<bool> watch;
    std::vector<double> graces;
    int width = 1920;
    int continues = 0;
    int asked = 0;
    Thunk yes, no;
    SessionServices services;
    // A widget of its own, in no tree: its end is the test's to decide.
    Setting<Widget*>::Bind no_root{widget_root(), nullptr};
    WidgetPtr widget = Widget::make(WidgetOptions{.name = "test"});
    std::shared_ptr<LoweringTest> test;

    KorvelLocalOptions& options() { return data.options(); }
    std::string option(const char* key) { return name_of(options().get_signal(key)->get()); }
    double detail() { return options().get_signal("TexturesDetail", Value(1.0))->get().to_number(1.0); }

    void start(const char* auto_resolution = nullptr, bool forced = false) {
        if (auto_resolution) options().get_signal("AutoResolution")->set(Value(Symbol{auto_resolution}));
        services.low_frame_rate = &watch;
        services.reset_low_frame_rate = [this](double s) { graces.push_back(s); };
        services.window_width = [this] { return width; };
        services.video_mode_forced = forced;
        test = TestForLoweringResolution(*widget, {.options = &options(),
                                                   .continue_ = [this] { ++continues; },
                                                   .ask = [this](Widget&, Thunk y, Thunk n) {
                                                       ++asked;
                                                       yes = y;
                                                       no = n;
                                                   },
                                                   .services = &services});
    }
};

TEST_F(Lowering, ASufficientFirstReportChangesNothingAndFinishTurnsQuietIntoAsk) {
    start();
    EXPECT_EQ(graces, std::vector<double>{2.0});  // the first two seconds are not measured
    watch.send(false);
    EXPECT_EQ(continues, 1);
    EXPECT_EQ(option("VideoMode"), "fullscreen-default");
    EXPECT_EQ(detail(), 1.0);
    EXPECT_EQ(saves, 0);
    test->finish();
    EXPECT_EQ(option("AutoResolution"), "ask");
    EXPECT_EQ(saves, 1);
    // After the finish a report does nothing, and a second finish saves nothing more.
    watch.send(true);
    test->finish();
    EXPECT_EQ(continues, 1);
    EXPECT_EQ(detail(), 1.0);
    EXPECT_EQ(saves, 1);
}

TEST_F(Lowering, AWideDesktopLowersTheVideoModeFirstThenTheTextures) {
    width = 2560;
    start("quiet");
    watch.send(true);
    EXPECT_EQ(option("VideoMode"), "fullscreen-lowres");
    EXPECT_EQ(detail(), 1.0);
    EXPECT_EQ(graces.back(), 3.0);
    EXPECT_EQ(continues, 0);
    watch.send(true);
    EXPECT_EQ(detail(), 0.5);
    EXPECT_EQ(continues, 1);  // nothing is left to lower: the test goes on
    watch.send(true);
    EXPECT_EQ(continues, 2);
    EXPECT_EQ(option("VideoMode"), "fullscreen-lowres");
}

TEST_F(Lowering, AnOrdinaryDesktopLowersTheTexturesFirst) {
    start("quiet");
    watch.send(true);
    EXPECT_EQ(detail(), 0.5);
    EXPECT_EQ(option("VideoMode"), "fullscreen-default");
    EXPECT_EQ(continues, 0);
    watch.send(true);
    EXPECT_EQ(option("VideoMode"), "fullscreen-lowres");
    widget.reset();  // the widget's end finishes the test
    EXPECT_EQ(option("AutoResolution"), "ask");
    EXPECT_EQ(saves, 1);
}

TEST_F(Lowering, AskingYesLowersAndTurnsQuietNoTurnsIgnore) {
    start("ask");
    watch.send(true);
    ASSERT_EQ(asked, 1);
    EXPECT_EQ(detail(), 1.0);
    yes();
    EXPECT_EQ(detail(), 0.5);
    EXPECT_EQ(option("AutoResolution"), "quiet");
    watch.send(true);  // quiet now: lowers without asking
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(option("VideoMode"), "fullscreen-lowres");
}

// The watch keeps reporting a low rate while the question is open: one box, not one a second.
TEST_F(Lowering, LowReportsWhileTheQuestionIsOpenAskNothingMore) {
    start("ask");
    for (int i = 0; i < 4; ++i) watch.send(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(detail(), 1.0);
    no();
    watch.send(true);  // ignore now: goes on without asking
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(continues, 1);
}

TEST_F(Lowering, AnsweringNoSetsIgnoreWhichFinishKeeps) {
    start("ask");
    watch.send(true);
    ASSERT_EQ(asked, 1);
    no();
    EXPECT_EQ(option("AutoResolution"), "ignore");
    watch.send(true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(continues, 1);
    EXPECT_EQ(detail(), 1.0);
    test->finish();
    EXPECT_EQ(option("AutoResolution"), "ignore");
}

TEST_F(Lowering, AModeForcedOnTheCommandLineIsNeverLowered) {
    width = 2560;
    start("quiet", true);
    watch.send(true);
    EXPECT_EQ(detail(), 0.5);
    watch.send(true);
    EXPECT_EQ(continues, 2);
    EXPECT_EQ(option("VideoMode"), "fullscreen-default");
}

TEST_F(Lowering, ReportsTheSessionCannotUseAreIgnored) {
    bool can = false;
    services.low_frame_rate = &watch;
    test = TestForLoweringResolution(*widget, {.options = &options(),
                                               .continue_ = [this] { ++continues; },
                                               .can_do_test = [&can] { return can; },
                                               .services = &services});
    watch.send(true);
    watch.send(false);
    EXPECT_EQ(continues, 0);
    EXPECT_EQ(detail(), 1.0);
    can = true;
    watch.send(true);
    EXPECT_EQ(detail(), 0.5);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The test scene starts its wave with the wave start the game widget has (there is no game
// start to send), 0.1 s in, and shows the HUD over it.
TEST(FrameRateScene, TheTestWaveStartsAndTheHudIsOnIt) {
    install_catalogue();
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    SessionServices services{.resources = &resources, .input = &input};
    WidgetPtr root = Widget::make(WidgetOptions{.name = "root", .size = {120, 75}});
    WidgetPtr scene = KorvelFrameRateTest(*root, "TestFrameRate", &services);
    ASSERT_EQ(scene->name, "Gameplay");
    GameWidget& game = *GameWidget::of(*scene);
    int starts = 0;
    game.wave_info().get_event<>("start-wave")->listen([&] { ++starts; });
    for (int i = 0; i < 3; ++i) root->update(1.0 / 60);
    EXPECT_EQ(starts, 0);
    for (int i = 0; i < 12; ++i) root->update(1.0 / 60);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(game.get_field("GameMode"), Value(std::string("TestFrameRate")));
    EXPECT_NE(FindChild(*scene, "hud"), nullptr);
}

}  // namespace
}  // namespace korvel
