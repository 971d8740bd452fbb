// The reaction and life rules on small scenes: marbles held still on the rounded test box,
// described to the driver as the world would, or one marble's life stepped by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/core/tick.hpp"
#include "game/core/world.hpp"
#include "game/marbles/reactions.hpp"
#include "physics/rounded_box.hpp"

namespace korvel {
namespace {

struct RecordingEffects : ReactionEffects {
    int sparks = 0, stops = 0;
    int spark_sound(const Vec3&) override { return ++sparks; }
    void stop_sound(int) override { ++stops; }
};

// What the world and the reactions report to the session.
struct SessionRecorder : SessionReports {
    std::vector<StateChangeReport> changes;
    std::vector<MarbleSentReport> sent;
    std::vector<ExplosionReport> explosions;
    std::vector<PoppingReport> poppings;
    void update(const TickReport&) override {}
    void marble_sent(const MarbleSentReport& r) override { sent.push_back(r); }
    void marble_landed(const MarbleReport&) override {}
    void marble_ignited(const MarbleReport&) override {}
    void marble_explode(const ExplosionReport& r) override { explosions.push_back(r); }
    void marble_change_state(const StateChangeReport& r) override { changes.push_back(r); }
    void marble_popping(const PoppingReport& r) override { poppings.push_back(r); }
    void planet_collision(const ContactReport&) override {}
    void marble_collision(const ContactReport&) override {}
    void marble_takeoff(const TakeoffReport&) override {}
    void marble_apex(const ApexReport&) override {}
};

// An exploded red marble with a number of burning green marbles touching it.
struct ExplodedCentre {
    test::RoundedBox box;
    MarbleDynamics d;
    RecordingEffects effects;
    int centre = -1;

    explicit ExplodedCentre(int burning_neighbours) {
        EXPECT_TRUE(d.set_shape({.compiled_shape = box.args()}));
        centre = ball({0, 0, 5}, {.type = Korvel_RedMarble, .exploded = true, .ignited = true});
        const Vec3 around[] = {{0.95, 0, 5}, {-0.95, 0, 5}, {0, 0.95, 5}, {0, -0.95, 5}};
        for (int i = 0; i < burning_neighbours; ++i)
            ball(around[i], {.type = Korvel_GreenMarble, .ignited = true});
        d.update({});
    }
    int ball(Vec3 p, MarbleFacts facts) {
        int id = d.create_ball({.position = p, .movable = false});
        EXPECT_GE(id, 0);
        d.ball_set_info(id, facts);
        return id;
    }
    // Runs the reactions in fire mode for a number of ticks; answers the centre's change.
    std::optional<StateChange> run(int ticks) {
        ChainReactions reactions(d.expose_marble_info(), {.effects = &effects});
        for (int i = 0; i < ticks; ++i)
            reactions.tick({.marble_mode = MarbleMode::fire, .is_reset_ignition = false, .dt = 1.0 / 60});
        return d.ball_get_new_state(centre);
    }
};

TEST(Reactions, ThreeBurningNeighboursSetOffTheExplodedMarbleTwoDoNot) {
    struct Case {
        int neighbours;
        int sparks;
        bool ignites;
    };
    for (const Case c : {Case{2, 0, false}, Case{3, 1, true}, Case{4, 1, true}}) {
        SCOPED_TRACE(c.neighbours);
        ExplodedCentre scene(c.neighbours);
        const auto change = scene.run(60);  // past the half second of arcs
        EXPECT_EQ(scene.effects.sparks, c.sparks);
        EXPECT_EQ(scene.effects.stops, c.sparks) << "every spark stops with its reaction";
        EXPECT_EQ(change == std::optional<StateChange>{StateName::ignite}, c.ignites);
    }
}

// The ends of a reaction, by the airborne level, the comet rule and the centre's kind: a
// plain one sets the centre burning and reports only the electricity; otherwise the centre
// is a pop target, a comet goes up (reported as sent) or, with comets refused, a volatile
// one (not reported).
TEST(Reactions, AReactionEndsPlainInACometOrInAVolatileComet) {
    struct Case {
        const char* name;
        int airborne;
        bool refused;
        int centre_kind;
        StateName state;
        ExplosionAction action;
        std::size_t sent;
    } cases[] = {
        {"nothing airborne", 0, false, Korvel_RedMarble, StateName::ignite, ExplosionAction::none, 0},
        {"airborne", 1, false, Korvel_RedMarble, StateName::pop_target, ExplosionAction::create_comet, 1},
        {"comets refused", 1, true, Korvel_RedMarble, StateName::pop_target, ExplosionAction::create_volatile_comet, 0},
        {"a white centre", 2, false, Korvel_WhiteMarble, StateName::ignite, ExplosionAction::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExplodedCentre scene(3);
        scene.d.ball_set_info(scene.centre, {.type = c.centre_kind, .exploded = true, .ignited = true});
        SessionRecorder reports;
        std::vector<ExplosionAction> made;
        ChainReactions reactions(scene.d.expose_marble_info(),
                                 {.wave_info = &reports,
                                  .is_game_cant_generate_comet = [&] { return c.refused; },
                                  .game_generated_comet_speed = [] { return 7.0; },
                                  .game_airborn_level = [&] { return c.airborne; },
                                  .make_explosion = [&](ExplosionAction a, const Vec3&, double speed, int kind) {
                                      made.push_back(a);
                                      EXPECT_EQ(speed, 7.0);
                                      EXPECT_EQ(kind, c.centre_kind);
                                  },
                                  .effects = &scene.effects});
        for (int i = 0; i < 60; ++i) reactions.tick({.marble_mode = MarbleMode::fire, .dt = 1.0 / 60});
        EXPECT_EQ(scene.d.ball_get_new_state(scene.centre), std::optional<StateChange>{c.state});
        EXPECT_EQ(made, std::vector<ExplosionAction>{c.action});
        EXPECT_EQ(reports.sent.size(), c.sent);
        ASSERT_EQ(reports.explosions.size(), 1u);
        EXPECT_EQ(reports.explosions[0].cause, ExplosionCause::electricity);
    }
}

// Three burning neighbours of each of two kinds: two sparks and two arc phases for one
// centre, each spark stopped at its end.
TEST(Reactions, TwoKindsAroundOneCentreGiveTwoSparks) {
    ExplodedCentre scene(0);
    for (int i = 0; i < 6; ++i) {
        const double a = double(i) * std::numbers::pi / 3.0;
        scene.ball({0.95 * std::cos(a), 0.95 * std::sin(a), 5}, {.type = i % 2 ? Korvel_BlueMarble : Korvel_GreenMarble, .ignited = true});
    }
    scene.d.update({});
    SessionRecorder reports;
    ChainReactions reactions(scene.d.expose_marble_info(), {.wave_info = &reports, .effects = &scene.effects});
    for (int i = 0; i < 60; ++i) reactions.tick({.marble_mode = MarbleMode::fire, .dt = 1.0 / 60});
    EXPECT_EQ(scene.effects.sparks, 2);
    EXPECT_EQ(scene.effects.stops, 2);
    EXPECT_EQ(reports.explosions.size(), 2u) << "each arc phase ends in its own explosion";
}

// A centre that goes during its arc phase: its spark still stops, nothing is reported, and
// the reaction is over two ticks after it noticed.
TEST(Reactions, ACentreGoneDuringItsArcsStopsItsSparkAndReportsNothing) {
    ExplodedCentre scene(3);
    SessionRecorder reports;
    int explosions = 0;
    ChainReactions reactions(scene.d.expose_marble_info(),
                             {.wave_info = &reports,
                              .make_explosion = [&](ExplosionAction, const Vec3&, double, int) { ++explosions; },
                              .effects = &scene.effects});
    const ReactionTick fire{.marble_mode = MarbleMode::fire, .dt = 1.0 / 60};
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(reactions.tick(fire));
    ASSERT_EQ(scene.effects.sparks, 1);
    EXPECT_EQ(scene.effects.stops, 0);
    ASSERT_TRUE(scene.d.destroy_ball(scene.centre));
    int ticks = 0;
    while (reactions.tick(fire) && ticks < 10) ++ticks;
    EXPECT_EQ(ticks, 2) << "the continuation runs two ticks after the finish";
    EXPECT_EQ(scene.effects.stops, 1);
    EXPECT_TRUE(reports.explosions.empty());
    EXPECT_TRUE(reports.sent.empty());
    EXPECT_EQ(explosions, 0);
}

// In info mode the fourth distinct burning marble makes a chain; from then on each burning
// marble pops along its timeline: popping from -0.5 s, reported once it reaches 0.0, and
// popped for good past 0.5 s.
TEST(Reactions, TheFourthBurningMarbleMakesAChainAndBurningMarblesThenPopOnTheirTimeline) {
    test::RoundedBox box;
    MarbleDynamics d;
    ASSERT_TRUE(d.set_shape({.compiled_shape = box.args()}));
    std::vector<int> marbles;
    for (int i = 0; i < 4; ++i) marbles.push_back(d.create_ball({.position = {3.0 * (i - 1.5), 0, 5}, .movable = false}));
    for (int id : marbles) d.ball_set_info(id, {.type = Korvel_GreenMarble});
    d.update({});
    SessionRecorder reports;
    ChainReactions reactions(d.expose_marble_info(), {.wave_info = &reports});
    const ReactionTick info{.marble_mode = MarbleMode::info, .dt = 1.0 / 60};
    for (int i = 0; i < 4; ++i) {
        d.ball_set_info(marbles[std::size_t(i)], {.type = Korvel_GreenMarble, .ignited = true});
        reactions.tick(info);
        EXPECT_EQ(reactions.is_chain(), i == 3) << i + 1 << " burning";
        EXPECT_FALSE(d.ball_get_new_state(marbles[0])) << "a burning marble popped before the chain";
    }
    // From the next tick the four pop on their timelines.
    int ticks = 0, popping_reported_at = -1, popped_at = -1;
    for (; ticks < 120 && popped_at < 0; ++ticks) {
        reactions.tick(info);
        const std::optional<StateChange> s = d.ball_get_new_state(marbles[0]);
        if (popping_reported_at < 0 && !reports.poppings.empty()) popping_reported_at = ticks;
        if (s == std::optional<StateChange>{StateName::pop}) popped_at = ticks;
        else EXPECT_EQ(s, std::optional<StateChange>{StateName::popping}) << ticks;
    }
    EXPECT_NEAR(popping_reported_at, 30, 1) << "the popping report at 0.0 s of the timeline";
    EXPECT_NEAR(popped_at, 61, 1) << "popped past 0.5 s";
    EXPECT_EQ(reports.poppings.size(), 4u) << "one popping report a marble";
}

// In fire mode a group strike arcs from the struck marble to the marbles joined to it
// through touching marbles of its kind, never to another group of that kind.
TEST(Reactions, AGroupStrikeArcsOnlyOverTheStruckMarblesOwnGroup) {
    struct Arcs : ReactionEffects {
        std::vector<std::pair<Vec3, Vec3>> drawn;
        void lightning_arc(const Vec3& from, const Vec3& to, int, double, std::uint64_t) override { drawn.push_back({from, to}); }
    };
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE(seed);
        ExplodedCentre scene(0);
        // Two red chains of three, far apart: the exploded centre begins one of them.
        for (const Vec3& p : {Vec3{0.95, 0, 5}, Vec3{1.9, 0, 5}, Vec3{0, 0, -5}, Vec3{0.95, 0, -5}, Vec3{1.9, 0, -5}})
            scene.ball(p, {.type = Korvel_RedMarble});
        scene.d.update({});
        Arcs arcs;
        Random random(seed);
        GroupLightning lightning(scene.d.expose_marble_info(), &arcs, &random);
        for (int i = 0; i < 120; ++i) lightning.tick(pivot_identity, 1.0, 1.0 / 60);
        ASSERT_FALSE(arcs.drawn.empty()) << "a group was struck";
        for (const auto& [from, to] : arcs.drawn) {
            EXPECT_EQ(from.z > 0, to.z > 0) << "an arc to the other group";
            EXPECT_LT(length(to - from), 2.0);
        }
        EXPECT_EQ(arcs.drawn.size() % 2, 0u) << "one arc a tick to each of the two others of its chain";
    }
}

// One marble's life stepped by hand, with its surroundings set as the contact phase would.
struct LifeFixture {
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    std::unique_ptr<Korvel> world;

    LifeFixture() {
        auto c = std::make_shared<KorvelConfiguration>();
        c->name = "life";
        c->shape = "CubicBase";
        c->snapshot = std::vector<SnapshotItem>{};
        world = Korvel_new({.resources = &resources,
                            .configuration = c,
                            .game_control = &control,
                            .input = &input,
                            .time = [this] { return now; }});
        control.is_reload_snapshot = true;
        now += 1.0 / 60;
        Korvel_update(*world);
        control.clear_msg();
    }
    // A landed marble of the kind, not yet in a burn.
    Marble& landed(int kind) {
        Marble* m = Korvel_Marble_create(*world, {.type = kind, .local_pos = Vec3{0, 6, 0}});
        EXPECT_NE(m, nullptr);
        m->test.logic.type.is_virgin.now = false;
        m->test.logic.type.is_virgin.past = false;
        m->test.motion.is_touching_planet = true;
        auto& g = world->global->test;
        g.logic.is_reset_ignition = false;
        g.logic.is_reset_marble_mode = false;
        g.dt_handler.value = 1.0 / 60;
        return *m;
    }
};

TEST(Life, ThreeBurningMarblesOfOtherKindsExplodeAMarbleButNeverARock) {
    for (int kind : {Korvel_RedMarble, Korvel_RockMarble}) {
        SCOPED_TRACE(kind);
        LifeFixture f;
        Marble& m = f.landed(kind);
        for (int i = 0; i < 30; ++i) {  // half a second among three fires
            m.test.motion.any_fire_count = 3;
            marble_life(*f.world, m);
        }
        const bool rock = kind == Korvel_RockMarble;
        EXPECT_EQ(m.test.logic.life.is_exploded.now, !rock);
        if (rock) {
            EXPECT_EQ(m.test.logic.around.any_fire_time_above_3, 0.0);
        }
    }
}

TEST(Life, TwoFiresAroundDoNotStartTheExplosionTimer) {
    LifeFixture f;
    Marble& m = f.landed(Korvel_RedMarble);
    for (int i = 0; i < 60; ++i) {
        m.test.motion.any_fire_count = 2;
        marble_life(*f.world, m);
    }
    EXPECT_EQ(m.test.logic.around.any_fire_time_above_3, 0.0);
    EXPECT_FALSE(m.test.logic.life.is_exploded.now);
}

TEST(Life, AWhiteMarbleTouchingRedTakesRedInTheSameTick) {
    struct Case {
        const char* name;
        bool touching;
        int expected;
    };
    for (const Case c : {Case{"touching", true, Korvel_RedMarble}, Case{"contact gone", false, Korvel_WhiteMarble}}) {
        SCOPED_TRACE(c.name);
        LifeFixture f;
        SessionRecorder reports;
        f.world->global->wave_info = &reports;
        Marble& m = f.landed(Korvel_WhiteMarble);
        m.test.logic.type.id.now = Korvel_WhiteMarble;
        m.test.logic.type.previous_id = Korvel_WhiteMarble;
        m.test.motion.is_touching_marble = c.touching;
        m.test.motion.new_state = NewKind{Korvel_RedMarble};
        marble_life(*f.world, m);
        EXPECT_EQ(m.test.logic.type.id.now, c.expected);
        // The change of kind is told to the session once, with the kind taken.
        ASSERT_EQ(reports.changes.size(), 1u);
        EXPECT_EQ(reports.changes[0].state, MarbleState::other);
        EXPECT_EQ(reports.changes[0].taken_kind, std::optional<int>(Korvel_RedMarble));
        if (c.touching) {
            // The blend from white lasts a hundredth of a second of game time.
            EXPECT_NEAR(m.test.logic.type.id_change_ratio, 100.0 / 60, 1e-12);
            m.test.motion.new_state.reset();
            marble_life(*f.world, m);
            EXPECT_EQ(m.test.logic.type.previous_id, Korvel_RedMarble);
            EXPECT_EQ(reports.changes.size(), 1u);
        }
        f.world->global->wave_info = nullptr;
    }
}

TEST(Life, APopAskedByTheReactionsAfterTheContactReadEndsTheMarbleInThatTick) {
    LifeFixture f;
    Marble& m = f.landed(Korvel_CyanMarble);
    m.test.motion.new_state.reset();  // the contact read found nothing
    MarbleDynamics& d = *f.world->global->test.motion.dynamics;
    ASSERT_TRUE(d.ball_set_info(m.test.motion.id, {.type = Korvel_CyanMarble}));
    // The popping timeline asks for the pop later in the tick, through the driver.
    ASSERT_TRUE(d.expose_marble_info().marble_state_change(m.test.motion.id, StateName::pop));
    marble_life(*f.world, m);
    EXPECT_FALSE(m.test.logic.life.is_active);
    EXPECT_FALSE(m.test.is_alive);
}

TEST(Life, OnlyTheWavesMarblesSetOffTheirGroupWhereTheyLand) {
    for (auto [origin, sets_off] : {std::pair{MarbleOrigin::wave, true}, std::pair{MarbleOrigin::snapshot, false}}) {
        LifeFixture f;
        Marble& m = f.landed(Korvel_CyanMarble);
        m.parameter.mode = MarbleMode::info;
        m.parameter.origin = origin;
        m.test.logic.type.is_virgin.past = true;  // it lands in this tick
        auto& g = f.world->global->test.logic;
        g.marble_mode.now = g.marble_mode.past = MarbleMode::info;
        marble_life(*f.world, m);
        // Nothing of its kind burns near it: only the wave's marble starts its countdown at 0.
        EXPECT_EQ(m.test.logic.around.ignition_delay.now == 0.0, sets_off) << int(origin);
    }
}

double turned_degrees(const Pivot& p) {
    const double s = std::sqrt(double(p.Q.x) * p.Q.x + double(p.Q.y) * p.Q.y + double(p.Q.z) * p.Q.z);
    return 2.0 * std::asin(std::min(1.0, s)) * 180.0 / PI;
}

TEST(Rotation, APausedPlanetStillTurnsButThirteenThousandTimesMoreSlowly) {
    for (bool paused : {false, true}) {
        SCOPED_TRACE(paused);
        LifeFixture f;
        f.control.is_doing_effect = true;
        f.control.planet_rotation_effect = Vec3{0, 45, 0};  // one degree a tick unpaused
        if (paused) f.control.hold_paused_lock();
        Pivot before = planet_pivot(*f.world);
        for (int i = 0; i < 10; ++i) {
            f.now += 1.0 / 60;
            Korvel_update(*f.world);
        }
        const Pivot after = planet_pivot(*f.world);
        const double turned = turned_degrees(after * inverse(before));
        EXPECT_NEAR(turned, paused ? 10 * 45.0 / 600000 : 10.0, paused ? 1e-5 : 1e-3);
    }
}

TEST(Sending, QuickDropWithNothingInFlightRunsTheWaveSenderTenTimesFaster) {
    struct Case {
        const char* name;
        bool quick;
        int virgins;
        bool step_mode, airborne;
        double factor;
    };
    const Case cases[] = {
        {"plain", false, 0, false, false, 1.0},
        {"quick drop", true, 0, false, false, 10.0},
        {"quick drop, a marble in flight", true, 1, false, false, 1.0},
        {"step mode, a marble airborne", false, 0, true, true, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(wave_sender_step(0.02, c.quick, c.virgins, c.step_mode, c.airborne), 0.02 * c.factor, 1e-12);
    }
}

}  // namespace
}  // namespace korvel
