// The collision shapes and the drawn meshes describe one surface: the collision solid is
// the drawn solid grown by the contact distance (the marble radius and the contact skin),
// so a marble resting on the collision surface touches the drawn planet. Every check runs
// as a table over the 43 shapes of the game.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "physics/dynamics/shape_mesh_distance.hpp"

using namespace korvel;
using namespace korvel::shape_test;

namespace {

// Where a ray from outside first touches the solid as the collision shape reports contacts
// (a zero-length sweep), found by stepping and then bisecting; negative when it never does.
double first_contact(const Shape& shape, const P& origin, const P& dir, double length) {
    auto touches = [&](double t) {
        Vec3f p{float(origin[0] + t * dir[0]), float(origin[1] + t * dir[1]), float(origin[2] + t * dir[2])};
        return shape.point_query(p);
    };
    double step = 0.01;
    for (double t = 0; t < length; t += step) {
        if (!touches(t)) continue;
        double lo = t - step, hi = t;
        for (int k = 0; k < 30; ++k) (touches((lo + hi) / 2) ? hi : lo) = (lo + hi) / 2;
        return hi;
    }
    return -1;
}

constexpr double marble_radius = 0.5, skin = 0.05;
// How far the drawn mesh may stand from the exact rounded solid: the chords of its rounded
// edges (inside) and the rounding of its vertices (outside).
constexpr double tessellation_inside = 0.04, tessellation_outside = 0.03;
constexpr int rays = 64;

// Ray i of `rays` from radius 16 towards the centre: directions spread evenly over the
// sphere, turned off the axes.
P ray_direction(int i) {
    double z = 1 - (2 * i + 1.0) / rays, r = std::sqrt(1 - z * z), a = i * 2.399963229728653 + 0.3;
    return {-r * std::cos(a), -r * std::sin(a), -z};
}
P ray_origin(const P& dir) { return {-16 * dir[0], -16 * dir[1], -16 * dir[2]}; }

class ShapeCollision : public testing::TestWithParam<std::string> {
protected:
    ConcreteShape& shape() {
        ConcreteShape* s = korvel_shapes().find(GetParam());
        EXPECT_NE(s, nullptr);
        return *s;
    }
};

}  // namespace

// A marble touching the collision surface touches the drawn mesh: the points where the
// shape starts reporting contacts lie a marble radius from the mesh, within the contact skin
// (and the tessellation of the mesh), and the mesh lies inside them.
TEST_P(ShapeCollision, AMarbleTouchingTheCollisionShapeTouchesTheDrawnMesh) {
    ConcreteShape& s = shape();
    auto collision = collision_shape(s);
    ASSERT_TRUE(collision && collision->has_data());
    Triangles mesh(*s.mesh_resource_cache, s.shape_scale_factor(0));
    for (int i = 0; i < rays; ++i) {
        P dir = ray_direction(i), origin = ray_origin(dir);
        double t = first_contact(*collision, origin, dir, 16);
        ASSERT_GT(t, 0) << "ray " << i << " never touches the shape";
        double d = mesh.distance(axpy(t, dir, origin));
        EXPECT_GE(d, marble_radius - tessellation_inside) << "ray " << i;
        EXPECT_LE(d, marble_radius + skin + tessellation_outside) << "ray " << i;
        EXPECT_GT(mesh.ray(origin, dir), t) << "ray " << i << ": the mesh reaches beyond the collision shape";
    }
}

// Ray casts into the ball world toward the centre (how the aiming mark finds the surface
// under a falling marble) meet the collision surface a marble radius and the skin off the
// drawn mesh: before the mesh along the ray, and just before the contact query touches.
TEST_P(ShapeCollision, RayCastsTowardTheCentreMeetTheSurfaceAMarbleRadiusOffTheMesh) {
    ConcreteShape& s = shape();
    MarbleDynamics dynamics;
    ASSERT_TRUE(dynamics.set_shape({.compiled_shape = driver_args(s), .surface_min_speed = 1.0f}));
    const BallWorld& world = dynamics.world();
    Triangles mesh(*s.mesh_resource_cache, s.shape_scale_factor(0));
    for (int i = 0; i < rays; ++i) {
        SCOPED_TRACE("ray " + std::to_string(i));
        P dir = ray_direction(i), origin = ray_origin(dir);
        RayCast hit = world.ray_cast({origin[0], origin[1], origin[2]}, {dir[0], dir[1], dir[2]});
        ASSERT_TRUE(hit.is_succeded());
        P at{hit.position.x, hit.position.y, hit.position.z};
        double along = dot(sub(at, origin), dir);
        EXPECT_NEAR(along, hit.distance, 1e-3);
        double d = mesh.distance(at);
        EXPECT_GE(d, marble_radius + skin - tessellation_inside);
        EXPECT_LE(d, marble_radius + skin + tessellation_outside);
        double on_mesh = mesh.ray(origin, dir);
        EXPECT_LT(along, on_mesh) << "the ray meets the drawn mesh first";
        // Contacts start the skin deeper, measured along the surface normal.
        P normal{hit.normal.x, hit.normal.y, hit.normal.z};
        EXPECT_NEAR(std::sqrt(dot(normal, normal)), 1.0, 1e-3);
        double facing = -dot(normal, dir);
        ASSERT_GT(facing, 0) << "the normal faces the ray";
        double contact = first_contact(*world.shape(), origin, dir, 16);
        EXPECT_GE(contact, along - 1e-3);
        EXPECT_LE(contact - along, skin / facing + 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryPlanet, ShapeCollision, testing::ValuesIn([] {
                             std::vector<std::string> names;
                             for (const auto& s : korvel_shapes().shapes()) names.push_back(s.name);
                             return names;
                         }()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });
