/*
 * Drives a BallWorld with a rounded box as its planet through its public calls, and checks ball
 * slots, contact pairs, step timing, motion, planet turns and ray queries. gtest builds a new
 * fixture for each test, so worlds share nothing between tests. Balls are kept in planet space,
 * and the world basis maps them to world space. A moving step goes in a set order: ball contacts,
 * step opening, turns or forces, velocity, position, then collisions. The first variable-rate step
 * after Init is not active, so tests that need motion open one step beforehand.
 */
#include "physics/collision/ball_world.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "physics/rounded_box.hpp"

namespace korvel {
namespace {

constexpr float dt60 = 1.0f / 60.0f;

class BallWorldTest : public ::testing::Test {
protected:
    // ASSERT_TRUE in SetUp keeps the test body from running when the shape is refused, since
    // without a shape create_ball answers no_ball and each later check would fail for that reason.
    void SetUp() override { ASSERT_TRUE(world->init_shape_ng3d(box.data())); }

    // Uses EXPECT because gtest's fatal checks return without a value and so need a void function.
    // A refused ball is recorded as a failure, but its id still reaches the caller.
    int ball(Vec3 p, Vec3 v = {}) {
        int id = world->create_ball({.position = p, .velocity = v});
        EXPECT_GE(id, 0);
        return id;
    }
    // The answer is dereferenced unchecked, so id must name a live ball; ball_get_position answers
    // empty for a destroyed or out-of-range one.
    Vec3 at(int id) { return *world->ball_get_position(id); }
    // One sub-step with no forces, after the opening step that is never active.
    void step(float dt = dt60) {
        // Equal contact and break distances leave no band in which an old pair outlives the reach
        // of a new one.
        world->update_ball_contacts(1.3775f, 1.3775f);
        world->begin_physic_step(false, false, dt);
        world->evaluate_velocity();
        world->evaluate_position();
        world->update_collisions(0.95f, 80.0f);
        world->end_physic_step(1.0f);
        EXPECT_EQ(world->validate(), "");
    }
    // Opens two steps because only the second can be active in a world fresh from Init. A test
    // calls this after update_ball_contacts and then runs the later phases itself, so it can move
    // a ball in the middle of a step.
    void open_variable_steps(float dt = dt60) {
        world->begin_physic_step(false, false, dt);
        world->begin_physic_step(false, false, dt);
        ASSERT_TRUE(world->step_active());
    }

    // Declared before the world, so it is built first and destroyed last, and its data is there
    // when SetUp hands it over.
    test::RoundedBox box;
    std::unique_ptr<BallWorld> world = BallWorld::create();
};

// sizeof counts only the object itself, so moving a large member to the heap would drop it below
// the lower bound.
TEST_F(BallWorldTest, IsOneFixedBlockOfTheExpectedSize) {
    EXPECT_GT(sizeof(BallWorld), 200u * 1024);
    EXPECT_LT(sizeof(BallWorld), 300u * 1024);
}

TEST_F(BallWorldTest, ReleasedSlotsComeBackOnlyAfterTheContactUpdate) {
    EXPECT_EQ(ball({0, 0, 5}), 0);
    EXPECT_EQ(ball({0, 2, 5}), 1);
    EXPECT_EQ(ball({0, 4, 5}), 2);
    EXPECT_TRUE(world->destroy_ball(1));
    EXPECT_FALSE(world->destroy_ball(1)) << "already gone";
    // Slot 1 is free by now, yet the new ball takes 3: a destroyed id is not handed out again
    // until update_ball_contacts has run, after which the next ball does get 1.
    EXPECT_EQ(ball({0, -2, 5}), 3);
    world->update_ball_contacts(1.3775f, 1.3775f);
    EXPECT_EQ(ball({0, -4, 5}), 1);
    EXPECT_EQ(world->validate(), "");
    // init() drops the balls and starts ids from 0 again but keeps the shape, so no second
    // init_shape_ng3d is needed.
    world->init();
    EXPECT_EQ(world->live_balls(), 0);
    EXPECT_EQ(world->validate(), "") << "nothing of the old balls is left in the grid";
    EXPECT_TRUE(world->has_shape());
    EXPECT_EQ(ball({0, 0, 5}), 0);
}

TEST_F(BallWorldTest, RefusesBallsWithoutShapeOrRoom) {
    auto bare = BallWorld::create();
    EXPECT_EQ(bare->create_ball({.position = {0, 0, 5}}), no_ball);
    // Ids come out in creation order. The balls lie only 0.01 apart, which shows that create_ball
    // does not refuse overlapping balls.
    for (int i = 0; i < ball_world_max_balls; ++i)
        ASSERT_EQ(world->create_ball({.position = {0, 0, 5 + 0.01 * i}}), i);
    EXPECT_EQ(world->create_ball({.position = {0, 0, 5}}), no_ball);
    EXPECT_EQ(world->create_ball({.position = {NAN, 0, 5}}), no_ball) << "never a NaN ball";
}

TEST_F(BallWorldTest, BadIdsAnswerFailuresAndChangeNothing) {
    int live = ball({0, 0, 5});
    int gone = ball({0, 2, 5});
    world->destroy_ball(gone);
    // One id for each way to be wrong: negative, destroyed, never created, one past the last slot,
    // and far beyond it.
    for (int id : {-1, gone, 7, ball_world_max_balls, 100000}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(world->ball_get_position(id));
        EXPECT_FALSE(world->ball_set_position(id, {1, 1, 1}));
        EXPECT_FALSE(world->ball_set_properties(id, BALL_FIXED, BALL_FIXED));
        EXPECT_FALSE(world->ball_colliding_with_planet(id));
        EXPECT_FALSE(world->destroy_ball(id));
        EXPECT_EQ(world->ball_ray_cast(id).nb_collisions, 0);
        EXPECT_FALSE(world->ball(id));
    }
    EXPECT_EQ(at(live), (Vec3{0, 0, 5}));
    EXPECT_FALSE(world->ball_set_position(live, {NAN, 0, 0}));
}

// Two distances give hysteresis. With 1.0 and 1.5, a gap of 1.3 makes no new pair, 0.9 makes one,
// 1.45 keeps it although no new pair would form there, and 1.5 ends it.
TEST_F(BallWorldTest, PairsFormWithinTheContactDistanceAndBreakAtTheBreakDistance) {
    int a = ball({0, 0, 5}), b = ball({1.3, 0, 5});
    world->update_ball_contacts(1.0f, 1.5f);
    EXPECT_EQ(world->pair_count(), 0) << "1.3 apart is beyond the contact distance";
    world->ball_set_position(b, {0.9, 0, 5});
    world->update_ball_contacts(1.0f, 1.5f);
    ASSERT_EQ(world->pair_count(), 1);
    world->update_ball_contacts(1.0f, 1.5f);
    EXPECT_EQ(world->pair_count(), 1) << "a pair exists once";
    world->ball_set_position(b, {1.45, 0, 5});
    world->update_ball_contacts(1.0f, 1.5f);
    EXPECT_EQ(world->pair_count(), 1) << "survives until the break distance";
    EXPECT_EQ(world->ball(a)->ball_contact_count, 1);
    // Exactly the break distance already counts as apart.
    world->ball_set_position(b, {1.5, 0, 5});
    world->update_ball_contacts(1.0f, 1.5f);
    EXPECT_EQ(world->pair_count(), 0);
    EXPECT_EQ(world->validate(), "");

    std::vector<std::pair<int, int>> seen;
    world->ball_set_position(b, {0.5, 0, 5});
    world->update_ball_contacts(1.3775f, 1.3775f);
    // Each pair is visited once, here with the earlier ball first, and the return value is the
    // number of pairs visited.
    EXPECT_EQ(world->for_each_ball_contact([&](int i, int j) { seen.emplace_back(i, j); }), 1);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{a, b}}));

    world->ball_set_position(b, {0.5, 0, 8});  // out of the grid
    // The balls are about 3.04 apart, well within 5, so only leaving the grid, which ends at 7 on
    // each axis, can account for the missing pair.
    world->update_ball_contacts(5.0f, 5.0f);
    EXPECT_EQ(world->pair_count(), 0);
    world->ball_set_position(b, {0.5, 0, 5});
    world->update_ball_contacts(1.3775f, 1.3775f);
    world->destroy_ball(a);
    world->update_ball_contacts(1.3775f, 1.3775f);
    EXPECT_EQ(world->pair_count(), 0) << "a destroyed ball leaves its pairs";
    EXPECT_EQ(world->validate(), "");
}

TEST_F(BallWorldTest, BallsSharingACellAreAllPaired) {
    int a = ball({0.1, 0.1, 5}), b = ball({0.15, 0.12, 5}), c = ball({0.12, 0.16, 5});
    world->update_ball_contacts(1.3775f, 1.3775f);
    // Three balls make 3 pairs, and each pair counts at both of its ends, so the contact counts
    // below add up to 6.
    EXPECT_EQ(world->pair_count(), 3);
    EXPECT_EQ(world->ball(a)->ball_contact_count + world->ball(b)->ball_contact_count + world->ball(c)->ball_contact_count, 6);
}

TEST_F(BallWorldTest, PositionArraysWriteThreeFloatsPerLiveSlot) {
    ball({0, 0, 5});
    int gone = ball({0, 2, 5});
    ball({0, 4, 5});
    world->destroy_ball(gone);
    world->update_ball_contacts(1.3775f, 1.3775f);
    // Slot i starts at float 4 * i, so out[9] is the y of slot 2. The fill of -7 shows which
    // floats were never written.
    std::vector<float> out(300 * 4, -7.0f);
    // The result counts slots covered, not live balls: two balls are alive here, and the array has
    // room for 300 slots.
    EXPECT_EQ(world->get_local_positions(out), 250);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[2], 5.0f);
    EXPECT_EQ(out[3], -7.0f) << "the fourth float is left alone";
    EXPECT_EQ(out[4], -7.0f) << "a free slot is left alone";
    EXPECT_EQ(out[9], 4.0f);
    // Eleven floats hold two whole slots of four. The three left over could take a position, but
    // only whole slots count.
    std::vector<float> tiny(2 * 4 + 3, -7.0f);
    EXPECT_EQ(world->get_local_positions(tiny), 2) << "never writes past the array";
    world->set_world_rotation({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(world->get_global_positions(out), 250);
    EXPECT_NEAR(out[8], -4.0f, 1e-6f);  // planet y is world -x
    EXPECT_NEAR(out[9], 0.0f, 1e-6f);
    std::vector<std::uint8_t> props(260, 0xEE);
    // One byte for each slot, with a free slot's byte left as it was.
    EXPECT_EQ(world->get_properties(props), 250);
    EXPECT_EQ(props[0], 0);
    EXPECT_EQ(props[1], 0xEE);
}

TEST_F(BallWorldTest, PropertiesChangeOnlyThroughTheirMaskAndNeverTheTouchingBit) {
    int id = ball({0, 0, 2.9});  // inside the skin: touching
    ASSERT_TRUE(world->ball_colliding_with_planet(id));
    // The second argument gives the new bits and the third the mask of bits that may change.
    world->ball_set_properties(id, 0xFF, 0xFF);
    EXPECT_EQ(world->ball(id)->flags, 0xFFu);
    world->ball_set_properties(id, 0, 0xFF);
    EXPECT_EQ(world->ball(id)->flags, BALL_TOUCHING_SHAPE) << "the world's own bit stays";
    // Fields not named leave their bits alone, so the later change to movable alone clears
    // BALL_FIXED and keeps BALL_AIR_MAGNET. Note that movable is the inverse of the flag.
    world->ball_set_properties(id, BallPropertyChange{.movable = false, .air_magnet = true});
    EXPECT_EQ(world->ball(id)->flags, BALL_TOUCHING_SHAPE | BALL_FIXED | BALL_AIR_MAGNET);
    world->ball_set_properties(id, BallPropertyChange{.movable = true});
    EXPECT_EQ(world->ball(id)->flags, BALL_TOUCHING_SHAPE | BALL_AIR_MAGNET);
}

TEST_F(BallWorldTest, StepOpeningFollowsFixedAndVariableRates) {
    // The first variable step after Init is not active, the next ones are.
    world->begin_physic_step(false, false, 0.02f);
    EXPECT_FALSE(world->step_active());
    world->begin_physic_step(false, false, 0.02f);
    EXPECT_TRUE(world->step_active());
    EXPECT_FLOAT_EQ(world->dt(), 0.02f);
    // Fixed rate at 1/120: every second step is active.
    world->init();
    std::vector<bool> active;
    for (int k = 0; k < 6; ++k) {
        // Each call brings half of a 1/60 step, so a whole one is ready at every second call.
        world->begin_physic_step(true, false, 1.0f / 120.0f);
        active.push_back(world->step_active());
    }
    EXPECT_EQ(active, (std::vector<bool>{false, true, false, true, false, true}));
    // At the fixed rate dt is the step length of 1/60, not the 1/120 passed in.
    EXPECT_FLOAT_EQ(world->dt(), dt60);
    // At 1/20 one step is active and the extra whole steps are dropped.
    world->begin_physic_step(true, false, 1.0f / 20.0f);
    EXPECT_TRUE(world->step_active());
    EXPECT_LT(world->accumulator(), 1.0f);
    // The first variable step after fixed-rate steps is not active.
    world->begin_physic_step(false, false, dt60);
    EXPECT_FALSE(world->step_active());
    world->begin_physic_step(false, false, dt60);
    EXPECT_TRUE(world->step_active());
    world->begin_physic_step(false, true, dt60);
    EXPECT_FALSE(world->step_active()) << "no step";
    // A step of no length would divide by zero: it is not active and keeps dt.
    for (float bad : {0.0f, -0.01f, NAN}) {
        world->begin_physic_step(false, false, bad);
        EXPECT_FALSE(world->step_active());
        EXPECT_FLOAT_EQ(world->dt(), dt60);
    }
}

TEST_F(BallWorldTest, RestingBallsNeedTheStartSpeedAndMovingOnesStopBelowTheStopSpeed) {
    struct Case {
        float dt, push;
        bool moves;
    };
    // start 4.0, stop 0.2 (per second); both shrink by dt * 60 below dt = 0.015.
    const Case start_cases[] = {{dt60, 0.98f * 4 * dt60, false},
                                {dt60, 1.02f * 4 * dt60, true},
                                {0.01f, 0.98f * 4 * 0.01f * 0.6f, false},
                                {0.01f, 1.02f * 4 * 0.01f * 0.6f, true}};
    for (const auto& c : start_cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " push " << c.push);
        world->init();
        int id = ball({0, 0, 2.925});
        ASSERT_TRUE(world->ball_colliding_with_planet(id));
        world->update_ball_contacts(1.3775f, 1.3775f);
        open_variable_steps(c.dt);
        // The ball stood at x = 0 when the step opened, so push is the distance it travels in that
        // step. At dt = 0.01 the start limit is 4 * 0.01 * 0.6 = 0.024: a push of 0.02352 is
        // undone and the ball returns to x = 0, while 0.02448 is kept.
        world->ball_set_position(id, {c.push, 0, 2.925});
        world->update_collisions(0.95f, 80.0f);
        EXPECT_EQ(world->ball(id)->moving, c.moves);
        EXPECT_NEAR(at(id).x, c.moves ? c.push : 0.0f, 1e-6f);
    }
    // Once moving, the ball goes on until its step falls to the stop speed.
    int id = ball({1, 0, 2.925});
    world->update_ball_contacts(1.3775f, 1.3775f);  // balls outside the grid always move
    world->ball_set_position(id, {1.2, 0, 2.925});
    world->update_collisions(0.95f, 80.0f);
    ASSERT_TRUE(world->ball(id)->moving);
    float x = float(at(id).x);
    // No step was opened since the loop, so dt is still 0.01 and the stop limit is 0.2 * 0.01 *
    // 0.6 = 0.0012. A move of 0.00126 keeps the ball going; the next one, 0.00114, stops it and is
    // undone. x is read again before each move because the collision pass may shift the ball.
    world->ball_set_position(id, {x + 1.05f * 0.2f * 0.01f * 0.6f, 0, 2.925});
    world->update_collisions(0.95f, 80.0f);
    EXPECT_TRUE(world->ball(id)->moving);
    x = float(at(id).x);
    world->ball_set_position(id, {x + 0.95f * 0.2f * 0.01f * 0.6f, 0, 2.925});
    world->update_collisions(0.95f, 80.0f);
    EXPECT_FALSE(world->ball(id)->moving);
    EXPECT_FLOAT_EQ(float(at(id).x), x);
}

TEST_F(BallWorldTest, PassThroughBallCrossesTheShapeOutwardAndTurnsSolidOnTheWayBack) {
    int id = world->create_ball({.position = {0.3, 0.2, 2}, .velocity = {0, 0, 10}, .pass_through = true});
    ASSERT_GE(id, 0);
    EXPECT_FALSE(world->ball_colliding_with_planet(id));
    world->update_ball_contacts(1.3775f, 1.3775f);
    // Uses up the step that is never active, so that the first pass of the loop already moves the
    // ball.
    world->begin_physic_step(false, false, dt60);
    float highest = 0;
    bool solid = false;
    for (int k = 0; k < 200; ++k) {
        world->update_ball_contacts(1.3775f, 1.3775f);
        world->begin_physic_step(false, false, dt60);
        // Under a constant pull of 40, a start at 10 rises 10 * 10 / 80 = 1.25, from z = 2 to
        // about 3.25. That clears the 3.0 asked for below, and the 200 steps leave ample time to
        // fall back.
        world->add_planet_attraction_forces({.airborn_cte = 40});
        world->evaluate_velocity();
        world->evaluate_position();
        world->update_collisions(0.95f, 80.0f);
        ASSERT_EQ(world->validate(), "");
        auto b = *world->ball(id);
        highest = std::fmax(highest, b.position.z);
        if (!solid && !(b.flags & BALL_PASS_THROUGH)) {
            solid = true;
            EXPECT_GT(b.position.z, 2.975f) << "turns solid only once outside, on its way in";
        }
        if (solid) { EXPECT_GT(b.position.z, 2.92f) << "then never sinks in"; }
    }
    EXPECT_TRUE(solid);
    EXPECT_GT(highest, 3.0f);
    EXPECT_NEAR(at(id).z, 2.925f, 1e-3f) << "lands on the top face";
    EXPECT_TRUE(world->ball_colliding_with_planet(id));
}

TEST_F(BallWorldTest, TurningPlanetLeavesRestingAndFlyingBallsInPlaceInWorldSpace) {
    // The basis holds the planet axes as seen in world space, so summing them weighted by the
    // planet coordinates gives the world position.
    auto world_of = [&](const Vec3& p) {
        auto b = world->basis();
        return p.x * b[0] + p.y * b[1] + p.z * b[2];
    };
    int rest = ball({1, 0, 2.925});
    int fly = ball({0, 0, 6.6}, {1.5, 0, 0});
    world->update_ball_contacts(1.3775f, 1.3775f);
    world->begin_physic_step(false, false, dt60);
    Vec3 rest_world = world_of(at(rest));
    for (int k = 1; k <= 10; ++k) {
        world->update_ball_contacts(1.3775f, 1.3775f);
        world->begin_physic_step(false, false, dt60);
        // The angle is the total since the start, not an increment: 5 degrees at the first pass
        // and 50 at the last.
        Quat q = quat_rotation(k * 5 * DEGREE, 0, 0, 1);
        world->change_world_rotation(transform(q, Vec3{1, 0, 0}), transform(q, Vec3{0, 1, 0}), transform(q, Vec3{0, 0, 1}));
        world->evaluate_velocity();
        world->evaluate_position();
        world->update_collisions(0.95f, 80.0f);
        ASSERT_EQ(world->validate(), "");
    }
    EXPECT_TRUE(near(world_of(at(rest)), rest_world, 2e-3)) << world_of(at(rest));
    // In planet space the resting ball has moved along a circle of radius 1 by 50 degrees, and the
    // chord of that arc is 2 * sin(25 degrees), about 0.845.
    EXPECT_NEAR(length(at(rest) - Vec3{1, 0, 2.925}), 2 * std::sin(25 * DEGREE), 2e-3) << "slid along the shape";
    // No forces act, so ten steps at 1.5 carry the flying ball 10 / 60 * 1.5 = 0.25 along world x.
    EXPECT_TRUE(near(world_of(at(fly)), Vec3{10 * dt60 * 1.5, 0, 6.6}, 1e-3)) << world_of(at(fly));
    EXPECT_TRUE(world->ball(fly)->unsupported);
}

TEST_F(BallWorldTest, BrokenTurnsLeaveTheBallsAlone) {
    int id = ball({1, 2, 5}, {0, 1, 0});
    world->ball_set_properties(id, BALL_AIR_MAGNET, BALL_AIR_MAGNET);
    world->update_ball_contacts(1.3775f, 1.3775f);
    open_variable_steps();
    // A basis other than the identity makes a refused turn that resets it show up. Setting the
    // rotation leaves the planet coordinates of the balls as they are, which the check of (1, 2,
    // 5) relies on.
    world->set_world_rotation({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    auto before = world->basis();
    world->change_world_rotation({NAN, 0, 0}, {0, 1, 0}, {0, 0, 1});
    world->change_world_rotation({1, 0, 0}, {2, 0, 0}, {0, 0, 1});  // no plane
    world->set_world_rotation({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    world->rotate_given_balls({INFINITY, 0, 0}, {0, 1, 0}, {0, 0, 1}, BALL_AIR_MAGNET);
    EXPECT_EQ(world->basis(), before);
    EXPECT_EQ(at(id), (Vec3{1, 2, 5}));
    // A real turn of the given balls turns them, and only them.
    world->rotate_given_balls({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, BALL_FIXED);
    EXPECT_EQ(at(id), (Vec3{1, 2, 5}));
    world->rotate_given_balls({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, BALL_AIR_MAGNET);
    // The turn sends x to y and y to -x, so (1, 2, 5) becomes (-2, 1, 5), and the velocity turns
    // with it.
    EXPECT_TRUE(near(at(id), {-2, 1, 5}, 1e-6));
    EXPECT_TRUE(near(world->ball(id)->velocity, {-1, 0, 0}, 1e-6));
}

TEST_F(BallWorldTest, QueriesAnswerInWorldSpace) {
    RayCast none = world->snap_on_planet(std::nullopt);
    EXPECT_EQ(none.nb_collisions, 0);
    EXPECT_EQ(none.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(none.distance, 0.0f);
    // A point already within the skin is put on the resting height of 2.925 at distance 0, whereas
    // a ray from outside stops at the skin's outer side, 2.975.
    RayCast band = world->snap_on_planet(Vec3{0.5, 0, 2.9});
    EXPECT_EQ(band.nb_collisions, 1);
    EXPECT_TRUE(near(band.position, {0.5, 0, 2.925}, 1e-6));
    EXPECT_EQ(band.distance, 0.0f);
    RayCast above = world->snap_on_planet(Vec3{0, 0, 5});
    ASSERT_TRUE(above.is_succeded());
    EXPECT_TRUE(near(above.position, {0, 0, 2.975}, 1e-5));
    // The distance is counted from z = 6, not from the point's own z of 5, which gives 3.025.
    EXPECT_NEAR(above.distance, 6 - 2.975, 1e-5);
    world->set_world_rotation({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    RayCast turned = world->ray_cast({10, 0.5, 0.2}, {-2, 0, 0});
    ASSERT_TRUE(turned.is_succeded());
    // The direction has length 2, yet the distance comes back in world units: 7.025.
    EXPECT_NEAR(turned.distance, 10 - 2.975, 1e-5);
    EXPECT_TRUE(near(turned.normal, {1, 0, 0}, 1e-5)) << turned.normal;
    int id = ball({0, 0, 5}, {0, 0, -3});
    RayCast fall = world->ball_ray_cast(id);
    ASSERT_TRUE(fall.is_succeded());
    EXPECT_NEAR(fall.distance, 5 - 2.975, 1e-5);
}

TEST_F(BallWorldTest, CoincidentBallsGetFiniteNormals) {
    int a = ball({0, 0, 5}), b = ball({0, 0, 5});
    world->update_ball_contacts(1.3775f, 1.3775f);
    ASSERT_EQ(world->pair_count(), 1);
    // At distance 0 the difference of the centres gives no direction, and normalising it would
    // divide zero by zero. Both balls must still get one surface each.
    world->add_surfaces_from_ball_contacts(1.0f);
    EXPECT_EQ(world->ball(a)->contact_count, 1);
    EXPECT_EQ(world->ball(b)->contact_count, 1);
    for (int k = 0; k < 3; ++k) step();  // validate() checks every value stays finite
}

TEST_F(BallWorldTest, BallsFlyingOutwardAreHeldAtRadius20) {
    int id = ball({0, 0, 21}, {0, 0, 30});
    world->update_ball_contacts(1.3775f, 1.3775f);
    open_variable_steps();
    // At 30 per second the ball would reach z = 21.5, but the collision pass puts it back on the
    // sphere of radius 20 and takes away its speed.
    world->evaluate_position();
    world->update_collisions(0.95f, 80.0f);
    EXPECT_TRUE(near(at(id), {0, 0, 20}, 1e-5));
    EXPECT_EQ(world->ball(id)->velocity, (Vec3{0, 0, 0}));
}

TEST_F(BallWorldTest, FixedBallsHoldTheirPlace) {
    int id = world->create_ball({.position = {0, 0, 4}, .velocity = {0, 0, -3}, .movable = false});
    world->update_ball_contacts(1.3775f, 1.3775f);
    open_variable_steps();
    world->add_planet_attraction_forces({.airborn_cte = 25});
    world->evaluate_velocity();
    world->evaluate_position();
    world->update_collisions(0.95f, 80.0f);
    // Compared exactly, since neither the pull nor the starting velocity of -3 may shift a fixed
    // ball even by a rounding error.
    EXPECT_EQ(at(id), (Vec3{0, 0, 4}));
    EXPECT_EQ(world->ball(id)->velocity, (Vec3{0, 0, 0}));
}

}  // namespace
}  // namespace korvel
