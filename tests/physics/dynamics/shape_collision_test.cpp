// The collision shapes and the drawn meshes describe one surface: the collision solid is
// the drawn solid grown by the contact distance (the marble radius and the contact skin),
// so a marble resting on the collision surface touches the drawn planet.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/collision/collision_shape.hpp"
#include "physics/collision/ng3d.hpp"
#include "physics/dynamics/shapes.hpp"
#include "physics/dynamics/shape_mesh_distance.hpp"

using namespace korvel;
using namespace korvel::shape_test;

namespace {

std::unique_ptr<Shape> collision_shape(const ConcreteShape& s) {
    const CompiledShapeAny* c = s.compiled_shape(0);
    if (auto* g = std::get_if<CompiledShapeNG3D>(c)) return std::make_unique<NG3D>(to_shape_data(*g, 0.4f));
    if (auto* u = std::get_if<CompiledShapeUnionOf2>(c)) return std::make_unique<CollisionShapeUnionOf2>(0.4f, to_shape_data(*u));
    return nullptr;
}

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

}  // namespace

// A marble touching the collision surface touches the drawn mesh: the points where the
// shape starts reporting contacts lie a marble radius from the mesh, within the contact skin
// (and the tessellation of the mesh), and the mesh lies inside them.
TEST(ShapeCollision, AMarbleTouchingTheCollisionShapeTouchesTheDrawnMesh) {
    const int rays = 64;
    for (ConcreteShape& s : korvel_shapes().shapes()) {
        SCOPED_TRACE(s.name);
        auto shape = collision_shape(s);
        ASSERT_TRUE(shape && shape->has_data());
        Triangles mesh(*s.mesh_resource_cache, s.shape_scale_factor(0));
        double lo = 1e9, hi = 0;
        for (int i = 0; i < rays; ++i) {
            // Directions spread evenly over the sphere, turned off the axes.
            double z = 1 - (2 * i + 1.0) / rays, r = std::sqrt(1 - z * z), a = i * 2.399963229728653 + 0.3;
            P dir{-r * std::cos(a), -r * std::sin(a), -z};
            P origin{-16 * dir[0], -16 * dir[1], -16 * dir[2]};
            double t = first_contact(*shape, origin, dir, 16);
            ASSERT_GT(t, 0) << "ray " << i << " never touches the shape";
            double d = mesh.distance(axpy(t, dir, origin));
            lo = std::min(lo, d), hi = std::max(hi, d);
            EXPECT_GE(d, marble_radius - 0.04) << "ray " << i;
            EXPECT_LE(d, marble_radius + skin + 0.03) << "ray " << i;
            EXPECT_GT(mesh.ray(origin, dir), t) << "ray " << i << ": the mesh reaches beyond the collision shape";
        }
        RecordProperty(s.name, std::to_string(lo) + " to " + std::to_string(hi));
    }
}
