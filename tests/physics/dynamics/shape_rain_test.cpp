// The scripted rain of 250 marbles on every planet shape: after 600 updates every marble is
// still in the world, has come to rest against the planet or the pile, and sits on the
// planet rather than in it: at the contact skin of the collision solid, a marble radius from
// the drawn planet.
//
// Two places are held to a looser bound, where the resting position is known to sit lower:
// cells of two or three crossing cylinders (the concave meeting of two rounded edges), whose
// resolve moves a marble to a blend of the cylinders' directions rather than onto both, and
// the finest stepped pyramid, whose step creases the grid can only approximate.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/dynamics/shape_mesh_distance.hpp"
#include "physics/scenes.hpp"

using namespace korvel;

namespace {

// The kind of the grid cell holding p (crossing cylinders: 12 to 15), or -1.
int cell_kind(const ConcreteShape& s, const Shape& shape, const Vec3& p) {
    if (!std::holds_alternative<CompiledShapeNG3D>(*s.compiled_shape(0))) return -1;
    int g = static_cast<const NG3D&>(shape).cell_of(Vec3f(p));
    return g < 0 ? -1 : g & 31;
}

class ShapeRain : public testing::TestWithParam<std::string> {};

}  // namespace

TEST_P(ShapeRain, TwoHundredFiftyMarblesSettleWithNoneLostOrBuried) {
    ConcreteShape* s = korvel_shapes().find(GetParam());
    ASSERT_NE(s, nullptr);
    test::RainScene scene(shape_test::driver_args(*s));
    scene.run(600);
    const BallWorld& w = scene.dynamics().world();
    auto shape = shape_test::collision_shape(*s);
    shape_test::Triangles drawn(*s->mesh_resource_cache, s->shape_scale_factor(0));
    int live = 0, resting = 0;
    for (int id = 0; id < ball_world_max_balls; ++id) {
        auto b = w.ball(id);
        if (!b) continue;
        ++live;
        SCOPED_TRACE(id);
        ASSERT_LT(length(b->position), 12.0) << "lost";
        // A marble resting on the planet sits at the skin; one that sank in is moved out.
        Vec3f at(b->position);
        ShapeContacts c = shape->sweep(at, at);
        double moved = length(c.position.to_vec3() - b->position), drawn_distance = drawn.distance({b->position.x, b->position.y, b->position.z});
        int kind = cell_kind(*s, *shape, b->position);
        bool loose = (kind >= 12 && kind <= 15) || s->name == "CubicPyramidC";
        EXPECT_LT(moved, loose ? 0.35 : 0.02) << "buried, in a cell of kind " << kind;
        EXPECT_GT(drawn_distance, loose ? 0.3 : 0.45) << "inside the drawn planet, in a cell of kind " << kind;
        resting += (w.ball_colliding_with_planet(id) || b->ball_contact_count > 0) && !b->moving;
    }
    EXPECT_EQ(live, 250);
    // The last marbles fall 1.7 s before the end: a few may still roll down a slope.
    EXPECT_GE(resting, 240);
}

INSTANTIATE_TEST_SUITE_P(EveryPlanet, ShapeRain, testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const auto& s : korvel_shapes().shapes()) names.push_back(s.name);
                             return names;
                         }()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });
