// Whole-world checks on the scripted rain: 250 marbles dropped onto the turning rounded box.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/rounded_box.hpp"
#include "physics/scenes.hpp"

namespace korvel {
namespace {

// Changes when the solver's arithmetic changes: review the change, then update the value.
constexpr std::uint64_t rain_300_hash = 0xb3c43ec92ce09663;

TEST(RainScene, IsDeterministic) {
    test::RoundedBox box;
    test::RainScene first(box.args()), second(box.args());
    first.run(300);
    second.run(300);
    EXPECT_EQ(first.state_hash(), second.state_hash());
    EXPECT_EQ(first.state_hash(), rain_300_hash) << std::hex << first.state_hash();
}

// Throughout the rain no two marbles in the grid overlap by more than the skin (outside the
// grid's cube there is no broad phase, so marbles in flight may pass through each other),
// none sinks into the shape by more than the skin or flies off, and the world stays
// consistent. A marble still marked as in flight when it lands is turned with the planet
// once more, which can leave it a hair (under 0.002) deeper than the skin on a flat face.
TEST(RainScene, KeepsMarblesApartAndOnTheShape) {
    test::RoundedBox box;
    test::RainScene scene(box.args());
    const BallWorld& w = scene.dynamics().world();
    const double skin = shape_skin, diameter = physics_marble_diameter;
    for (int tick = 1; tick <= 600; ++tick) {
        scene.tick();
        if (tick % 10 != 0) continue;
        SCOPED_TRACE(tick);
        ASSERT_EQ(w.validate(), "");
        std::vector<BallState> balls;
        for (int id = 0; id < ball_world_max_balls; ++id)
            if (auto b = w.ball(id)) balls.push_back(*b);
        for (std::size_t i = 0; i < balls.size(); ++i) {
            const Vec3& p = balls[i].position;
            ASSERT_GE(box.distance(p.x, p.y, p.z), -skin - 0.002) << "marble " << i << " sank in";
            ASSERT_LE(length(p), 20.0);
            if (!balls[i].in_grid) continue;
            for (std::size_t j = i + 1; j < balls.size(); ++j) {
                if (!balls[j].in_grid) continue;
                ASSERT_GE(length(p - balls[j].position), diameter - skin) << "marbles " << i << " and " << j;
            }
        }
    }
    EXPECT_EQ(w.live_balls(), 250);
    // By the end the rain has landed: every marble rests on the shape or on other marbles.
    for (int id = 0; id < ball_world_max_balls; ++id) EXPECT_LT(length(w.ball(id)->position), 7.0);
}

}  // namespace
}  // namespace korvel
