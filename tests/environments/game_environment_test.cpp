// Environments where the game and the menus play them: the world's choice of background
// and its clock, the game's drawer, the environment widget and startFX.
#include <gtest/gtest.h>

#include "environments/environment_support.hpp"
#include "environments/environment_tables.hpp"
#include "environments/environment_widget.hpp"
#include "environments/game_environment.hpp"
#include "foundation/config.hpp"
#include "game/core/world.hpp"

namespace korvel {
namespace {

using namespace testing_env;

// One recorded call with its arguments copied. The name is held as a std::string because a
// string_view does not own its characters and may not outlast the call.
struct EnvironmentCall {
    std::string name;
    double time, alpha;
    Pivot background;
};

// Appends each call in order and draws nothing, so tests can read the first call, the latest one
// or the count.
struct RecordingEffects : GameEffects {
    std::vector<EnvironmentCall> calls;
    void environment(std::string_view name, double time, double alpha, const Pivot& background) override {
        calls.push_back({std::string(name), time, alpha, background});
    }
};

// Holds a world together with everything it is given by address. The destructor's body destroys
// the world while those members are still alive. Both modes name the same environment, so a
// restart after switching between them can only come from the change of mode.
struct World {
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    RecordingEffects effects;
    GameMode mode, other;
    double detail = 1.0;
    double now = 0.0;
    std::unique_ptr<Korvel> world;
    World() {
        mode.name = "a";
        mode.environment = "spyro";
        other.name = "b";
        other.environment = "spyro";
        // The two lambdas read now and detail each time they are called, so a test changes what
        // the world sees just by assigning the fields between ticks.
        world = Korvel_new({.resources = &resources,
                            .game_control = &control,
                            .input = &input,
                            .effects = &effects,
                            .time = [this] { return now; },
                            .texture_detail = [this] { return detail; }});
    }
    ~World() { Korvel_destroy(*world); }
    // The clock moves before the update, so the first update already sees now at dt, not at 0.
    void tick(double dt = 0.05) {
        now += dt;
        Korvel_update(*world);
        control.clear_msg();
    }
};

TEST(GameBackground, PlaysTheModesEnvironmentOnItsOwnClockTurningFiveDegreesASecond) {
    World w;
    w.tick();
    EXPECT_TRUE(w.effects.calls.empty());  // no game mode: no environment, the game plays on black
    w.control.game_mode = &w.mode;
    for (int i = 0; i < 5; ++i) w.tick();
    ASSERT_EQ(w.effects.calls.size(), 5u);
    EXPECT_EQ(w.effects.calls[0].name, "spyro");
    // The world's clock already reads 0.1 here, after two ticks of 0.05, so a time of 0 shows that
    // the environment counts from its own first frame. The fifth call comes four ticks later, at
    // 0.2.
    EXPECT_EQ(w.effects.calls[0].time, 0.0);
    EXPECT_EQ(w.effects.calls[0].background.Q, quat_identity);
    EXPECT_NEAR(w.effects.calls[4].time, 0.2, 1e-9);
    // Half the turning angle in radians, as a quaternion needs: 5 degrees a second for 0.2 s is 1
    // degree, so h is about 0.0087. The sine sits in the third component, which makes it a turn
    // about the y axis.
    const double h = 5.0 * 0.2 * PI / 180.0 * 0.5;
    EXPECT_TRUE(near(w.effects.calls[4].background.Q, Quat{std::cos(h), 0, std::sin(h), 0}, 1e-6));

    // Another mode, even with the same environment, starts it again.
    w.control.game_mode = &w.other;
    w.tick();
    EXPECT_EQ(w.effects.calls.back().time, 0.0);
    // Low texture detail plays the plain sky box, from its start.
    w.tick();
    // The tick just before took the environment's clock off 0, so the 0 expected below proves a
    // restart.
    w.detail = 0.5;
    w.tick();
    EXPECT_EQ(w.effects.calls.back().name, "skybox");
    EXPECT_EQ(w.effects.calls.back().time, 0.0);
    // A scene at opacity 0 draws no background.
    const std::size_t n = w.effects.calls.size();
    // The unchanged count shows that the effects are not called at all, rather than called with an
    // alpha of 0.
    w.control.global_alpha = 0.0;
    w.tick();
    EXPECT_EQ(w.effects.calls.size(), n);
}

TEST(GameBackground, TheDrawerKeepsOneInstanceUntilTheNameOrTheClockGoesBack) {
    record_drawing();
    GraphicContext context{test_context_options()};
    GameEnvironment background;
    install_pack_textures();
    for (double t : {0.0, 1.0, 2.0}) background.draw(context, "Token", t, 1.0, pivot_identity);
    EXPECT_EQ(background.instances_made(), 1);
    EXPECT_GT(context.queued(KorvelEnvironmentLayer), 0u);
    // Same name, but the time falls from 2.0 to 0.0, which alone calls for a new instance. The
    // later draws move time forward, so there only the name can be the cause.
    background.draw(context, "Token", 0.0, 1.0, pivot_identity);
    EXPECT_EQ(background.instances_made(), 2);
    background.draw(context, "Forest", 0.1, 1.0, pivot_identity);
    EXPECT_EQ(background.instances_made(), 3);
    EXPECT_EQ(background.instance()->name, "Forest");
    background.draw(context, "no-such-environment", 0.2, 1.0, pivot_identity);
    EXPECT_EQ(background.instance(), nullptr);  // nothing to draw, and no failure
    context.reset();
    reset_textures();
}

struct Widgets : ::testing::Test {
    Widgets() {
        record_drawing();
        current_context().set(&context);
    }
    // Runs before the members are destroyed, so the current context never points at a dead object.
    ~Widgets() override { current_context().set(nullptr); }
    // Sums over all layers, so a zero means nothing was queued anywhere.
    std::size_t queued() const {
        std::size_t n = 0;
        for (int l = 0; l < context.nb_layers(); ++l) n += context.queued(l);
        return n;
    }
    GraphicContext context{test_context_options()};
    WidgetPtr root = Widget::make({.name = "root", .size = {120, 75}});
};

TEST_F(Widgets, AStoppedEnvironmentAtItsStartDrawsNothingUntilStarted) {
    WidgetPtr w = WidgetKorvelEnvironment::make({.layer = KorvelMainMenuLayer, .parent = root.get()},
                                                {.environment = "whirl-dust"});
    auto* env = WidgetKorvelEnvironment::of(*w);
    ASSERT_TRUE(env && env->environment());
    root->update(0.1);
    EXPECT_EQ(queued(), 0u);
    w->exec_event("start");
    root->update(0.1);
    EXPECT_GT(context.queued(KorvelMainMenuLayer), 0u);
    EXPECT_LE(context.queued(KorvelMainMenuLayer), 56u);  // those out of view are not queued
    // Two updates of 0.1 have run, but only the one after the start event counts.
    EXPECT_NEAR(env->time(), 0.1, 1e-12);
    context.reset();
    w->exec_event("stop");
    root->update(0.1);
    EXPECT_NEAR(env->time(), 0.1, 1e-12);  // stopped: the clock stands, the scene still shows
    EXPECT_EQ(w->get_value("environment"), Value(Symbol{"whirl-dust"}));
    w->set_value("environment", Value(false));
    EXPECT_EQ(env->environment(), nullptr);
    context.reset();
}

// The widget should last 1 s of delay plus 2 s of play. At 2.5 s it must still be there, which
// fails if the duration is counted from creation. Six more updates reach 3.1 s, a step past the
// end, so rounding in the summed 0.1 steps cannot decide the result.
TEST_F(Widgets, StartFXDeletesItsWidgetOnItsOwnClockCountedFromTheStart) {
    WidgetPtr fx = startFX("transition-planet-success", {.init_delay = 1.0, .duration = 2.0, .parent = root.get()});
    for (int i = 0; i < 25; ++i) root->update(0.1);  // 1 s of delay, then 1.5 s of play
    EXPECT_EQ(root->children().size(), 1u);
    EXPECT_GT(queued(), 0u);
    for (int i = 0; i < 6; ++i) root->update(0.1);
    EXPECT_TRUE(root->children().empty());
    context.reset();
}

}  // namespace
}  // namespace korvel
