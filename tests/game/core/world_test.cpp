#include <gtest/gtest.h>

#include "game/core/tick.hpp"
#include "game/core/world.hpp"

namespace korvel {
namespace {

struct WorldFixture {
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    std::unique_ptr<Korvel> world;

    explicit WorldFixture(std::shared_ptr<KorvelConfiguration> config = nullptr) {
        world = Korvel_new({.resources = &resources,
                            .configuration = std::move(config),
                            .game_control = &control,
                            .input = &input,
                            .time = [this] { return now; }});
    }
    void tick(double dt) {
        now += dt;
        Korvel_update(*world);
        control.clear_msg();
    }
};

std::shared_ptr<KorvelConfiguration> ring_of_marbles() {
    auto c = std::make_shared<KorvelConfiguration>();
    c->name = "test";
    c->shape = "CubicBase";
    std::vector<SnapshotItem> s;
    for (int i = 0; i < 12; ++i) s.push_back({false, i % 3, Vec3{4.0 * std::cos(i * 0.5), 4.0, 4.0 * std::sin(i * 0.5)}});
    c->snapshot = s;
    return c;
}

TEST(BurnTime, GrowsByATenthPerFireLevel) {
    const double expected[] = {1.1, 1.21, 1.331, 1.4641};
    for (int level = 1; level <= 4; ++level) {
        EXPECT_NEAR(burn_time(level, MarbleMode::normal), expected[level - 1], 1e-12) << level;
        EXPECT_NEAR(burn_time(level, MarbleMode::fire), expected[level - 1], 1e-12) << level;
    }
    EXPECT_EQ(burn_time(3, MarbleMode::info), 1.0);
    EXPECT_EQ(burn_time(4, MarbleMode::ice), 1.0);
}

TEST(Clock, ALongFrameAdvancesTheGameByAtMostATwentieth) {
    WorldFixture f;
    f.tick(0.0);
    EXPECT_EQ(f.world->global->actual_dt.now, 0.0);  // first tick: no previous time
    f.tick(0.1);
    EXPECT_DOUBLE_EQ(f.world->global->actual_dt.now, 0.05);
    EXPECT_DOUBLE_EQ(f.world->global->test.dt_handler.value, 0.05);
}

// What one physics step hands the marble driver, by what the game is doing. The pull of
// the planet where no level gravity applies is always asked for: grounded marbles keep
// their hold under the cursor and in the editor.
TEST(Physics, TheDriverIsToldWhatTheGameIsDoing) {
    struct Case {
        const char* name;
        const char* mode;
        bool is_paused, is_editing, left, right;
        bool use_level_gravity, set_rotation, fixed_rate, no_step, magnet_override;
        double step_ratio;
    };
    const Case cases[] = {
        {"playing", "playing", false, false, false, false, true, false, false, false, false, 1.0},
        {"paused", "playing", true, false, false, false, true, false, false, true, false, 1.0},
        {"slow motion", "playing", false, false, true, false, true, false, true, false, false, 0.01},
        {"quick drop", "playing", false, false, false, true, true, false, false, false, true, 1.0},
        {"cursor shown", "menu", false, false, true, false, false, false, false, false, false, 1.0},
        {"editing", "playing", false, true, false, false, false, true, false, false, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorldFixture f;
        f.control.mode = c.mode;
        f.control.is_editing = c.is_editing;
        if (c.is_paused) f.control.hold_paused_lock();
        f.input.state.left = c.left;
        f.input.state.right = c.right;
        f.tick(0.0);
        f.tick(1.0 / 60);
        const UpdateParams u = physics_update_params(*f.world);
        EXPECT_EQ(u.use_level_gravity, c.use_level_gravity);
        EXPECT_EQ(u.set_rotation, c.set_rotation);
        EXPECT_TRUE(u.strong_attraction) << "the editor's gravity is always on";
        EXPECT_EQ(u.fixed_rate, c.fixed_rate) << "deep slow motion steps at the fixed rate";
        EXPECT_EQ(u.no_step, c.no_step);
        EXPECT_EQ(u.magnet_override, c.magnet_override);
        EXPECT_FLOAT_EQ(u.dt, float(c.step_ratio / 60.0));
        EXPECT_EQ(u.damping, 0.0f) << "a fresh set-up stands still for its first second";
        ASSERT_TRUE(u.gravity && u.friction) << "the defaults without a game mode";
        EXPECT_EQ(u.gravity->grounded, default_gravity_param.grounded);
        EXPECT_EQ(u.friction->terminal_velocity, default_friction_param.terminal_velocity);
    }
}

TEST(Creation, ARefusedBallMakesNoMarbleAndTellsNobody) {
    WorldFixture f;  // no shape installed yet: the physics refuses every ball
    EXPECT_EQ(Korvel_Marble_create(*f.world, {.type = 1, .pos = Vec3{0, 0, 5}}), nullptr);
    EXPECT_TRUE(f.world->new_Marble.empty());
    EXPECT_EQ(f.world->global->test.logic.box_count, 0);
}

TEST(Planet, AShapeNameThatIsNoShapeGivesTheDefaultPlanet) {
    auto c = ring_of_marbles();
    c->shape = "CubicShape";
    WorldFixture f(c);
    f.control.is_reload_snapshot = true;
    f.tick(1.0 / 60);
    ASSERT_NE(f.world->Planet_->test.shape.now, nullptr);
    EXPECT_EQ(f.world->Planet_->test.shape_name, "CubicBase");
    Korvel_destroy(*f.world);
}

TEST(AimMark, AFallingMarbleMarksWhereItWillLandOnTheSideFacingTheViewer) {
    struct Marks : GameEffects {
        std::vector<AimMarkDrawing> marks;
        void aim_mark(const AimMarkDrawing& m) override { marks.push_back(m); }
    } marks;
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    auto config = ring_of_marbles();
    config->snapshot = std::vector<SnapshotItem>{};
    auto world = Korvel_new({.resources = &resources, .configuration = config, .game_control = &control,
                             .input = &input, .effects = &marks, .time = [&now] { return now; }});
    control.is_reload_snapshot = true;
    auto tick = [&] {
        now += 1.0 / 60;
        Korvel_update(*world);
        control.clear_msg();
    };
    tick();
    // A marble in the sending mode above the face towards the camera, and one behind.
    Korvel_Marble_create(*world, {.type = 2, .pos = Vec3{0, 0, 12}, .vel = Vec3{}, .mode = MarbleMode::info});
    Korvel_Marble_create(*world, {.type = 1, .pos = Vec3{0, 0, -12}, .vel = Vec3{}, .mode = MarbleMode::info});
    tick();
    tick();
    ASSERT_EQ(marks.marks.size(), 1u);
    const AimMarkDrawing& m = marks.marks.back();
    EXPECT_EQ(m.kind, 2);
    EXPECT_GT(m.normal.z, 0.9);
    EXPECT_LT(m.position.z, 6.0);
    EXPECT_GT(m.position.z, 1.0);
    EXPECT_GT(m.size, 1.2);  // a long way to fall: near the largest mark
    EXPECT_LE(m.size, 1.5);
    Korvel_destroy(*world);
}

// A trail is given only to a marble made in mode info, and it shows only while that marble
// is an active comet in a world whose marble mode is no longer info.
TEST(Trail, OnlyAnInfoMarbleHasOneAndItShowsWhileItIsAnActiveCometOutOfInfo) {
    struct Trails : GameEffects {
        std::vector<std::shared_ptr<const TrailHead>> heads;
        int shown = 0;
        EffectDraw trail(std::shared_ptr<const TrailHead> head) override {
            heads.push_back(head);
            return [this, head](double) {
                shown += head->is_active;
                return !head->is_gone;
            };
        }
    } trails;
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    auto world = Korvel_new({.resources = &resources, .configuration = ring_of_marbles(), .game_control = &control,
                             .input = &input, .effects = &trails, .time = [&now] { return now; }});
    auto tick = [&](int n) {
        for (int i = 0; i < n; ++i) {
            now += 1.0 / 60;
            Korvel_update(*world);
            control.clear_msg();
        }
    };
    control.is_reload_snapshot = true;
    tick(2);
    // Comets thrown by a fire reaction and launched in ice, and a plain marble: no trail.
    Korvel_Marble_create(*world, {.type = 1, .pos = Vec3{0, 9, 9}, .mode = MarbleMode::fire, .is_comet = true});
    Korvel_Marble_create(*world, {.type = 2, .pos = Vec3{9, 9, 0}, .mode = MarbleMode::ice, .is_comet = true});
    Korvel_Marble_create(*world, {.type = 0, .pos = Vec3{9, 0, 9}, .mode = MarbleMode::normal});
    EXPECT_TRUE(trails.heads.empty());
    // A comet made in info: its trail waits while the world is in info...
    Korvel_Marble_create(*world, {.type = 0, .pos = Vec3{-9, 9, 0}, .mode = MarbleMode::info, .is_comet = true});
    ASSERT_EQ(trails.heads.size(), 1u);
    tick(10);
    EXPECT_EQ(trails.shown, 0);
    // ... and shows once the world's marble mode has moved on.
    Korvel_Marble_create(*world, {.type = 1, .pos = Vec3{0, -9, 9}, .mode = MarbleMode::fire});
    tick(10);
    EXPECT_GT(trails.shown, 5);
    EXPECT_EQ(trails.heads.size(), 1u);
    Korvel_destroy(*world);
    EXPECT_TRUE(trails.heads[0]->is_gone);
}

TEST(Creation, MarblesJoinAtTheEndOfTheTickAndTeardownFreesEveryBall) {
    WorldFixture f(ring_of_marbles());
    f.control.is_reload_snapshot = true;
    f.tick(1.0 / 60);
    EXPECT_EQ(f.world->Marble_.size(), 12u);
    EXPECT_TRUE(f.world->new_Marble.empty());
    MarbleDynamics& d = *f.world->global->test.motion.dynamics;
    const int id = f.world->Marble_.front()->test.motion.id;
    EXPECT_TRUE(d.ball_get_position(id).has_value());
    Korvel_destroy(*f.world);
    EXPECT_TRUE(f.world->Marble_.empty());
    for (int i = 0; i < MarbleDynamics::nb_max_marbles; ++i) EXPECT_FALSE(d.ball_get_position(i).has_value()) << i;
}

TEST(Creation, AStationaryMarbleIsFrozenAndNotMovable) {
    WorldFixture f(ring_of_marbles());
    f.control.is_reload_snapshot = true;
    f.tick(1.0 / 60);
    Marble* m = Korvel_Marble_create(*f.world, {.type = 2, .local_pos = Vec3{0, 6, 0}, .is_stationary = true});
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->test.logic.life.is_frozen_solid);
    EXPECT_FALSE(m->test.motion.is_movable.now);
}

// One marble on an empty planet whose flights the test decides: before each tick it is put
// where a marble rests on the top face (it touches the planet) or high above it (it touches
// nothing); it is held still there, so the physics keeps it where it is put. The take-off
// and apex reports are heard where the sound design hears them, on the session's events,
// with the tick each came in.
struct FlightScene {
    WorldFixture f{[] {
        auto c = std::make_shared<KorvelConfiguration>();
        c->name = "empty";
        c->shape = "CubicBase";
        c->snapshot = std::vector<SnapshotItem>{};
        return c;
    }()};
    Marble* marble = nullptr;
    Vec3 rest{};
    int tick_number = 0;
    std::vector<int> takeoffs, apexes;

    FlightScene() {
        f.control.mode = "playing";
        f.control.is_reload_snapshot = true;
        step();
        KorvelWaveInfo& info = *f.control.wave_info;
        info.get_event<TakeoffReport>("marble-takeoff")->listen([this](const TakeoffReport&) { takeoffs.push_back(tick_number); });
        info.get_event<ApexReport>("marble-apex")->listen([this](const ApexReport&) { apexes.push_back(tick_number); });
    }
    void step() {
        ++tick_number;
        f.tick(1.0 / 60);
    }
    // A sent marble: it leaves upwards and is virgin until it first touches the planet.
    void send() {
        marble = Korvel_Marble_create(*f.world, {.type = 1, .local_pos = Vec3{0, 6, 0}, .vel = Vec3{0, 6, 0}});
        ASSERT_NE(marble, nullptr);
        step();
    }
    // A landed marble, held where one comes to rest.
    void land() {
        Marble* settling = Korvel_Marble_create(*f.world, {.type = 1, .local_pos = Vec3{0, 4, 0}, .is_not_virgin = true});
        ASSERT_NE(settling, nullptr);
        for (int i = 0; i < 120; ++i) step();
        rest = *settling->test.motion.position.now;
        settling->test.editor.is_alive = false;
        step();
        marble = Korvel_Marble_create(*f.world, {.type = 1, .pos = rest, .is_stationary = true, .is_not_virgin = true});
        // It joins at the end of the tick, and the next one finds it on the planet.
        ASSERT_NE(marble, nullptr);
        step();
        step();
        ASSERT_FALSE(marble->test.motion.is_airborn);
    }
    // A change of place is a slide there in one tick: up off the planet, or down into it,
    // which stops where the planet is. Otherwise the marble is held with no speed where it
    // is, so that it neither falls back nor bounces.
    void tick_at(bool airborne) {
        MarbleDynamics& d = *f.world->global->test.motion.dynamics;
        const int id = marble->test.motion.id;
        const bool move = airborne != marble->test.motion.is_airborn;
        d.ball_set_properties(id, {.movable = move});
        if (move) d.ball_set_position(id, rest + Vec3{0, airborne ? 1.0 : -2.0, 0});
        step();
        ASSERT_EQ(marble->test.motion.is_airborn, airborne) << "the scene is not what the test says at tick " << tick_number;
    }
};

// A landed marble thrown up reports one take-off a flight, on the flight's second airborne
// tick, however long the flight lasts: a flight of one tick is none.
TEST(Flight, ALandedMarbleTakesOffOnceAFlightOnItsSecondAirborneTick) {
    for (const int length : {1, 2, 3, 4, 30}) {
        SCOPED_TRACE(length);
        FlightScene s;
        s.land();
        s.takeoffs.clear();
        std::vector<int> expected;
        for (int flight = 0; flight < 2; ++flight) {
            const int first = s.tick_number + 1;
            for (int i = 0; i < length; ++i) s.tick_at(true);
            for (int i = 0; i < 3; ++i) s.tick_at(false);
            if (length >= 2) expected.push_back(first + 1);
        }
        EXPECT_EQ(s.takeoffs, expected);
        EXPECT_TRUE(s.apexes.empty()) << "only a sent marble has an apex";
    }
}

// A sent marble has its apex and no take-off, however long it flies.
TEST(Flight, ASentMarbleReportsItsApexAndNoTakeOff) {
    FlightScene s;
    s.send();
    int ticks = 0;
    while (s.marble->test.logic.type.is_virgin.now.value_or(true) && ticks < 600) s.step(), ++ticks;
    ASSERT_LT(ticks, 600) << "it lands";
    EXPECT_GT(ticks, 20) << "a flight of some length";
    EXPECT_EQ(s.apexes.size(), 1u);
    EXPECT_TRUE(s.takeoffs.empty());
}

TEST(Mouse, LockCounterCountsTicksSinceTheLock) {
    WorldFixture f;
    for (int i = 0; i < 3; ++i) f.tick(1.0 / 60);
    EXPECT_TRUE(f.input.locked);
    EXPECT_EQ(f.world->global->mouse.localreturning_counter, 3);
    f.control.hold_paused_lock();
    f.tick(1.0 / 60);
    EXPECT_FALSE(f.input.locked);
    EXPECT_EQ(f.world->global->mouse.localreturning_counter, 0);
}

// A set-up played headless at a fixed step gives the same world twice.
TEST(Determinism, TheSameRunTwiceGivesTheSameMarbles) {
    auto run = [] {
        WorldFixture f(ring_of_marbles());
        f.control.is_reload_snapshot = true;
        std::vector<float> out;
        for (int i = 0; i < 240; ++i) {
            f.input.state.x = (i % 20 < 10) ? 3.0 : -3.0;
            f.tick(1.0 / 60);
        }
        for (auto& m : f.world->Marble_) {
            Vec3 p = m->test.motion.position.now.value_or(Vec3{});
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        return out;
    };
    const auto a = run();
    EXPECT_EQ(a.size(), 36u);
    EXPECT_EQ(a, run());
}

// A comet bursts out of the pack around the marble that exploded: touching that pack as it
// leaves is not a landing, so it flies, and it lands once it comes down again.
TEST(Comet, AnExplosionCometLeavesThePackItBurstFromAndLandsLater) {
    auto c = std::make_shared<KorvelConfiguration>();
    c->name = "pack";
    c->shape = "CubicBase";
    // A ring stays where it is put on the top face; its far half (from the viewer, toward
    // whom comets fly) is the pack beside the place of the marble that exploded.
    std::vector<SnapshotItem> s;
    for (int i = 0; i < 6; ++i) s.push_back({false, 2, Vec3{std::cos(i * 1.0472), 3.5, std::sin(i * 1.0472)}});
    c->snapshot = s;
    WorldFixture f(c);
    f.control.mode = "playing";
    f.control.is_reload_snapshot = true;
    for (int i = 0; i < 150; ++i) f.tick(1.0 / 60);
    Vec3 centre{};
    for (const auto& m : f.world->Marble_) centre = centre + (1.0 / 6) * *m->test.motion.position.now;
    for (int i = 0; i < 3; ++i) f.world->Marble_[std::size_t(i)]->test.editor.is_alive = false;
    f.tick(1.0 / 60);
    ASSERT_EQ(f.world->Marble_.size(), 3u);
    make_explosion(*f.world, ExplosionAction::create_comet, centre, 52.0, 1);
    f.tick(1.0 / 60);
    ASSERT_EQ(f.world->Marble_.size(), 4u);
    const Marble* comet = f.world->Marble_.back().get();
    ASSERT_TRUE(comet->test.logic.type.is_comet.now);
    for (int i = 0; i < 12; ++i) f.tick(1.0 / 60);
    EXPECT_TRUE(comet->test.logic.type.is_virgin.now.value_or(true)) << "still in flight a fifth of a second later";
    EXPECT_GT(length(*comet->test.motion.position.now), length(centre) + 2.0) << "clear of the pack";
    int ticks = 0;
    while (comet->test.logic.type.is_virgin.now.value_or(true) && ticks < 600) f.tick(1.0 / 60), ++ticks;
    EXPECT_LT(ticks, 600) << "it comes down within ten seconds";
}

}  // namespace
}  // namespace korvel
