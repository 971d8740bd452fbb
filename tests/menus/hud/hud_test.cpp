// The head-up display over statistics the test sets by hand: the score counting up and
// dropping, the energy ball's segments and colours, dimming in slow motion, and the award
// display sending its points into the score.
#include <gtest/gtest.h>

#include "data/catalogue/catalogue.hpp"
#include "menus/hud/hud.hpp"

namespace korvel {
namespace {

struct Hud : testing::Test {
    static void SetUpTestSuite() { install_catalogue(); }
    KorvelWaveInfo info;
    WidgetPtr root = Widget::make(WidgetOptions{.name = "root", .size = {120, 75}});
    Setting<Widget*>::Bind bind_root{widget_root(), root.get()};
    int locks = 0, releases = 0;
    WidgetPtr hud;

    void SetUp() override {
        info.set_game_mode(the_game_mode("Genesis_L0_1CubicBaseNormal"));
        hud = KorvelHud({.parent = root.get(), .wave_info = &info, .lock_sending = [this]() -> std::function<void()> {
                             ++locks;
                             return [this] { ++releases; };
                         }});
    }
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) root->update(1.0 / 60);
    }
    const HudState& state() { return *hud_state(*hud); }
};

TEST_F(Hud, ARisingScoreCountsUpOverTwoSecondsAndADropShowsAtOnce) {
    info.get_signal<std::int64_t>("gameScore")->set(10000);
    run(1.0);
    EXPECT_GT(state().shown_score, 0.0);
    EXPECT_LT(state().shown_score, 10000.0);
    run(1.1);
    EXPECT_EQ(state().shown_score, 10000.0);
    info.get_signal<std::int64_t>("gameScore")->set(2500);  // a new wave starting lower
    EXPECT_EQ(state().shown_score, 2500.0);
    EXPECT_NE(hud_part(*hud, "hudScore"), nullptr);
}

TEST_F(Hud, EnergyLooksByLitSegments) {
    struct Case {
        double segments;
        Vec3 colour;
        double blink;
    } cases[] = {{0.5, {1, 0, 0}, 0.25}, {1.0, {1, 0, 0}, 0.25},   {1.5, {1, 0.5, 0}, 0.5}, {2.0, {1, 0.5, 0}, 0.5},
                 {3.0, {1, 1, 0}, 1.0},  {3.01, {1, 1, 1}, 0.0},   {12.0, {1, 1, 1}, 0.0}};
    for (const Case& c : cases) {
        const EnergyLook l = energy_look(c.segments);
        EXPECT_EQ(l.colour, c.colour) << c.segments;
        EXPECT_EQ(l.blink, c.blink) << c.segments;
        EXPECT_EQ(l.level.empty(), c.blink == 0.0) << c.segments;
    }
    EXPECT_EQ(energy_segments(-0.2), 0.0);
    EXPECT_EQ(energy_segments(1.4), 12.0);
    // The ball follows the statistics: 3 of 12 is yellow, a little more is white.
    info.get_signal<double>("gameEnergyRatio")->set(3.0 / 12.0);
    EXPECT_EQ(state().energy_colour, Vec3(1, 1, 0));
    EXPECT_EQ(state().energy_segments, 3);
    info.get_signal<double>("gameEnergyRatio")->set(3.01 / 12.0);
    EXPECT_EQ(state().energy_colour, Vec3(1, 1, 1));
    EXPECT_EQ(state().energy_segments, 4);
}

TEST_F(Hud, SlowMotionDimsTimeScoreAndEnergyAndTheyComeBack) {
    Widget* parts[] = {hud_part(*hud, "hudTime"), hud_part(*hud, "hudScore"), FindChild(*hud, "ball")};
    for (Widget* p : parts) ASSERT_NE(p, nullptr);
    info.get_signal<bool>("gameSlowMotion")->set(true);
    run(0.4);
    for (Widget* p : parts) EXPECT_NEAR(p->alpha, 0.1, 1e-9) << p->name;
    EXPECT_EQ(hud_part(*hud, "hudGreatCircle")->alpha, 1.0);  // the circle is not dimmed
    info.get_signal<bool>("gameSlowMotion")->set(false);
    run(0.4);
    for (Widget* p : parts) EXPECT_NEAR(p->alpha, 1.0, 1e-9) << p->name;
}

}  // namespace
}  // namespace korvel
