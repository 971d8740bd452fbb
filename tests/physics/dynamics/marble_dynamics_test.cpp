/*
 * Checks how the marble driver splits a frame into sub steps, picks attraction constants from the
 * update flags, and reports on its marbles. The driver tests share one path: a shape is set, balls
 * are created, facts are given with ball_set_info, an update runs, and the getters tell what the
 * contacts decided. The shape has to come first, because create_ball answers -1 without one.
 * Refusals come back as false, -1 or an empty optional.
 */
#include "physics/dynamics/marble_dynamics.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "physics/rounded_box.hpp"

namespace korvel {
namespace {

// The table sits on the edges of the split: 0.019 stays whole, 0.02 is cut in two, 0.04 in three,
// and 0.1 still gets three, so its steps grow to about 0.0333 instead. Count times length must
// give back dt, or the world would drift from the frame time.
TEST(SubSteps, CoverTheWholeFrame) {
    struct Case {
        float dt;
        int count;
        // Share of the frame done at the end of each sub step; entries past count stay at 1.
        std::array<float, 3> fractions;
    };
    const Case cases[] = {{0.1f, 3, {1 / 3.0f, 2 / 3.0f, 1}}, {0.04f, 3, {1 / 3.0f, 2 / 3.0f, 1}},
                          {0.039f, 2, {0.5f, 1, 1}},          {0.02f, 2, {0.5f, 1, 1}},
                          {0.019f, 1, {1, 1, 1}},             {1 / 60.0f, 1, {1, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dt);
        SubStepPlan plan = plan_sub_steps(c.dt);
        EXPECT_EQ(plan.count, c.count);
        EXPECT_NEAR(plan.count * plan.length, c.dt, 1e-7f);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(plan.fractions[std::size_t(k)], c.fractions[std::size_t(k)], 1e-7f);
    }
    EXPECT_NEAR(plan_sub_steps(0.04f).length, 0.013333f, 1e-6f);
    EXPECT_NEAR(plan_sub_steps(0.039f).length, 0.0195f, 1e-7f);
}

TEST(Attraction, VariantsFollowTheFlags) {
    struct Case {
        const char* name;
        UpdateParams params;
        float air, magnet, grounded, solo, radius, magnetic;
    };
    UpdateParams level{.use_level_gravity = true};
    UpdateParams air_sent = level, half_magnet = level, override_all = level, strong{}, plain{};
    air_sent.air_blend = 1;
    half_magnet.magnet_blend = 0.5f;
    override_all.magnet_override = true;
    strong.strong_attraction = true;
    // The half-way magnet row blends the reciprocals of 15 and 120: (0.066667 + 0.008333) / 2 =
    // 0.0375, and 1 / 0.0375 is about 26.67. A plain average would give 67.5.
    const Case cases[] = {
        {"level gravity", level, 15, 15, 600, 200, 6, 18.75f},
        {"level gravity, air blended to the magnet", air_sent, 120, 15, 600, 200, 6, 18.75f},
        {"level gravity, magnet half way on the reciprocals", half_magnet, 15, 1 / ((1 / 15.0f + 1 / 120.0f) / 2), 600, 200, 6, 18.75f},
        {"magnet override", override_all, 120, 120, 600, 200, 6, 18.75f},
        {"strong attraction", strong, 25, 25, 25, 25, 5, 5},
        // Without either flag grounded marbles are not attracted at all.
        {"neither", plain, 25, 25, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = attraction_for(c.params);
        ASSERT_TRUE(a);
        EXPECT_NEAR(a->airborn_cte, c.air, 1e-4f);
        EXPECT_NEAR(a->airborn_magnet_cte.value_or(a->airborn_cte), c.magnet, 1e-3f);
        EXPECT_EQ(a->grounded_cte, c.grounded);
        EXPECT_EQ(a->solo_grounded_cte.value_or(a->grounded_cte), c.solo);
        EXPECT_EQ(a->magnetic_radius, c.radius);
        EXPECT_EQ(a->magnetic_cte, c.magnetic);
    }
    // The flags still ask for level gravity, but without a gravity record the answer must be
    // empty, not a set of zeros.
    UpdateParams no_record = level;
    no_record.gravity.reset();
    EXPECT_FALSE(attraction_for(no_record));
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(d.set_shape({.compiled_shape = box.args(), .surface_min_speed = 1.0f})); }

    // A fixed marble, described as the gameplay core would.
    int marble(Vec3 p, MarbleFacts facts) {
        int id = d.create_ball({.position = p, .movable = false});
        EXPECT_GE(id, 0);
        d.ball_set_info(id, facts);
        return id;
    }
    UpdateResult update() { return d.update({.use_level_gravity = true}); }

    test::RoundedBox box;
    MarbleDynamics d;
};

// The expected values fit frames of 1/60. The inward speed becomes 15 / 60 = 0.25, moving the
// marble 0.004167 to 9.995833. The next frame keeps 0.925 of that speed (1 - 4.5 / 60) and adds
// 0.25, giving 0.48125 and 9.987813, so drag acts on the old speed before the new pull is added.
TEST_F(DriverTest, FreeFallFollowsTheAirborneAttractionAndDrag) {
    int id = d.create_ball({.position = {10, 0, 0}});
    ASSERT_GE(id, 0);
    // The first step after creation is not active; then 15 inward against a drag of 4.5.
    const float expected[] = {10.0f, 9.995833f, 9.987813f, 9.976227f};
    for (float x : expected) {
        UpdateResult r = update();
        EXPECT_EQ(r.nb_positions, 250);
        EXPECT_EQ(r.nb_sub_steps, 1);
        // The flat array holds four floats a marble, x first, and must agree with the getter that
        // is asked by id.
        EXPECT_NEAR(d.get_local_positions()[std::size_t(4 * id)], x, 2e-6f);
        EXPECT_NEAR(d.ball_get_position(id)->x, x, 2e-6f);
    }
}

TEST_F(DriverTest, BadIdsNeverCrashAndAnswerFailures) {
    // Covers a negative id, slots in range but never filled (3 and 255), the first id past the 256
    // slots, and one far beyond. An empty optional keeps a missing marble apart from a real count
    // of 0.
    for (int id : {-1, 3, 255, 256, 100000}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(d.destroy_ball(id));
        EXPECT_FALSE(d.ball_set_position(id, {0, 0, 5}));
        EXPECT_FALSE(d.ball_set_properties(id, {}));
        EXPECT_FALSE(d.ball_get_position(id));
        EXPECT_FALSE(d.ball_is_colliding_with_planet(id));
        EXPECT_FALSE(d.ball_get_nb_marble_collisions(id));
        EXPECT_FALSE(d.ball_get_any_fire_count(id));
        EXPECT_FALSE(d.ball_get_neighbor_ignition_delay(id));
        EXPECT_FALSE(d.ball_get_new_state(id));
        EXPECT_FALSE(d.ball_get_ignited_contacts(id));
    }
    EXPECT_FALSE(d.ball_set_info(-1, {}));
    EXPECT_FALSE(d.ball_set_info(256, {}));
    MarbleDynamics bare;
    EXPECT_EQ(bare.create_ball({.position = {0, 0, 5}}), -1) << "no shape";
    EXPECT_FALSE(bare.last_marble_created());
    bare.update({});  // a world without shape or balls steps quietly
}

TEST_F(DriverTest, ShapeProblemsPrintOneLineAndLeaveNoShape) {
    MarbleDynamics fresh;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fresh.set_shape({}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "BallsCollisionPhysic_InitShape - No compiled shape...\n");
    NG3DArgs wrong = box.args();
    // The same grid values widened to 32 bits: only the element type is wrong, so the refusal must
    // come from a type check and name the field.
    std::vector<std::int32_t> grid_as_ints(box.grid.begin(), box.grid.end());
    wrong.in_grid = grid_as_ints;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(fresh.set_shape({.compiled_shape = wrong}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Expecting: u16vector? in_grid\nBallsCollisionPhysic_InitShapeNG3D - Wrong arguments...\n");
    EXPECT_EQ(fresh.create_ball({.position = {0, 0, 5}}), -1);
}

// The second marble takes over the slot of the first, whose position may not show through. No
// update runs after the second creation, so the view and the getter both have to answer with what
// create_ball was given.
TEST_F(DriverTest, ANewBallReportsItsOwnPositionBeforeTheNextUpdate) {
    int first = d.create_ball({.position = {0, 0, 5}});
    update();
    d.destroy_ball(first);
    update();
    int second = d.create_ball({.position = {0, 4, 4}});
    ASSERT_EQ(second, first);
    EXPECT_EQ(*d.expose_marble_info().marble_local_position(second), (Vec3{0, 4, 4}));
    EXPECT_EQ(*d.ball_get_position(second), (Vec3{0, 4, 4}));
    EXPECT_EQ(d.last_marble_created(), second);
}

const MarbleFacts red{.type = Korvel_RedMarble};
const MarbleFacts green{.type = Korvel_GreenMarble};
const MarbleFacts white{.type = Korvel_WhiteMarble};
const MarbleFacts black{.type = Korvel_BlackMarble};
// Takes the facts by value, so the shared constants above stay unchanged. Lambdas passed in must
// capture nothing, or they would not convert to this function pointer.
MarbleFacts with(MarbleFacts f, void (*change)(MarbleFacts&)) {
    change(f);
    return f;
}

// Being paired and touching differ: at 1.0 the pair still counts as one collision, yet the white
// marble keeps its kind, while at 0.9 it turns red. Black and white neighbours do not hand their
// kind on.
TEST_F(DriverTest, WhiteMarblesTakeTheKindOfAColouredMarbleTheyReallyTouch) {
    struct Case {
        const char* name;
        MarbleFacts other;
        float distance;
        std::optional<StateChange> change;
    };
    const Case cases[] = {
        {"red, near", red, 0.9f, StateChange{NewKind{Korvel_RedMarble}}},
        {"red, paired but 1.0 away", red, 1.0f, std::nullopt},
        {"black", black, 0.9f, std::nullopt},
        {"white", white, 0.9f, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarbleDynamics fresh;
        fresh.set_shape({.compiled_shape = box.args()});
        int w = fresh.create_ball({.position = {0, 0, 5}, .movable = false});
        int o = fresh.create_ball({.position = {c.distance, 0, 5}, .movable = false});
        fresh.ball_set_info(w, white);
        fresh.ball_set_info(o, c.other);
        fresh.update({});
        EXPECT_EQ(fresh.ball_get_new_state(w), c.change);
        EXPECT_EQ(*fresh.ball_get_nb_marble_collisions(w), 1);
        EXPECT_FALSE(fresh.ball_get_new_state(o)) << "the other keeps its kind";
    }
}

TEST_F(DriverTest, FireRulesCountBurningNeighbours) {
    auto ignited = [](MarbleFacts& f) { f.ignited = true; };
    auto delayed = [](MarbleFacts& f) { f.ignition_delay = 0.7f; };
    auto comet = [](MarbleFacts& f) { f.ignited = true, f.comet = true; };
    auto exploded = [](MarbleFacts& f) { f.ignited = true, f.exploded = true; };
    auto virgin = [](MarbleFacts& f) { f.virgin = true; };
    struct Case {
        const char* name;
        MarbleFacts neighbour;
        int any_fire, collisions, ignited_contacts;
        float delay;
    };
    // The delay reads 0 when a neighbour of the same kind burns, that neighbour's own delay when
    // it is about to (0.7), and otherwise -1. A burning neighbour of another kind raises any_fire
    // instead. The exploded marbles and the comet count as collisions but not as fire, though
    // flagged ignited; the virgin one is left out of the collision count too.
    const Case cases[] = {
        {"same kind, burning", with(red, ignited), 0, 1, 1, 0.0f},
        {"same kind, about to burn", with(red, delayed), 0, 1, 0, 0.7f},
        {"same kind, exploded", with(red, exploded), 0, 1, 0, -1.0f},
        {"other kind, burning", with(green, ignited), 1, 1, 1, -1.0f},
        {"other kind, burning comet", with(green, comet), 0, 1, 0, -1.0f},
        {"other kind, exploded", with(green, exploded), 0, 1, 0, -1.0f},
        {"virgin neighbour", with(green, virgin), 0, 0, 0, -1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarbleDynamics fresh;
        fresh.set_shape({.compiled_shape = box.args()});
        int a = fresh.create_ball({.position = {0, 0, 5}, .movable = false});
        int b = fresh.create_ball({.position = {0.95, 0, 5}, .movable = false});
        fresh.ball_set_info(a, red);
        fresh.ball_set_info(b, c.neighbour);
        fresh.update({});
        EXPECT_EQ(*fresh.ball_get_any_fire_count(a), c.any_fire);
        EXPECT_EQ(*fresh.ball_get_nb_marble_collisions(a), c.collisions);
        EXPECT_EQ(*fresh.ball_get_ignited_contacts(a), c.ignited_contacts);
        EXPECT_EQ(*fresh.ball_get_neighbor_ignition_delay(a), c.delay);
    }
}

TEST_F(DriverTest, TheSmallestIgnitionDelayAroundWinsAndSetInfoStartsOver) {
    MarbleFacts soon = red, later = red;
    soon.ignition_delay = 0.3f;
    later.ignition_delay = 0.7f;
    int a = marble({0, 0, 5}, red);
    int b = marble({0.95, 0, 5}, later);
    int c = marble({-0.95, 0, 5}, soon);
    update();
    EXPECT_FLOAT_EQ(*d.ball_get_neighbor_ignition_delay(a), 0.3f);
    EXPECT_EQ(*d.ball_get_nb_marble_collisions(a), 2);
    // Giving the same facts again clears what the last update found, though no marble moved: the
    // count drops from 2 to 0 and the delay from 0.3 to -1.
    d.ball_set_info(a, red);
    EXPECT_EQ(*d.ball_get_nb_marble_collisions(a), 0);
    EXPECT_EQ(*d.ball_get_neighbor_ignition_delay(a), -1.0f);
    (void)b, (void)c;
}

TEST_F(DriverTest, TheInfoViewReadsAndMarksMarbles) {
    int a = marble({0, 0, 5}, red);
    int b = marble({0.95, 0, 5}, with(green, [](MarbleFacts& f) { f.comet = true; }));
    update();
    MarbleInfoView v = d.expose_marble_info();
    EXPECT_EQ(v.marbles_vector_length(), 256);
    EXPECT_TRUE(v.marble_exists(a));
    EXPECT_FALSE(v.marble_exists(7));
    EXPECT_EQ(v.marble_type(b), Korvel_GreenMarble);
    EXPECT_FALSE(v.marble_type(7));
    EXPECT_TRUE(v.is_marble_comet(b));
    EXPECT_TRUE(v.is_marble_colliding(a));
    EXPECT_EQ(v.last_marble_created(), b);
    std::vector<std::pair<int, int>> pairs;
    // Returns the number of pairs visited; the one contact is given once as (a, b), not again as
    // (b, a).
    EXPECT_EQ(v.for_each_marble_contact([&](int i, int j) { pairs.emplace_back(i, j); }), 1);
    EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{a, b}}));
    // The mark goes through the view into the driver, where ball_get_new_state reads it back; an
    // empty slot such as 9 refuses it.
    EXPECT_TRUE(v.marble_state_change(a, StateName::pop));
    EXPECT_FALSE(v.marble_state_change(9, StateName::pop));
    EXPECT_EQ(d.ball_get_new_state(a), StateChange{StateName::pop});
}

}  // namespace
}  // namespace korvel
