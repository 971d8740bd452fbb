// The collision shapes and the drawn meshes describe one surface: the collision solid is
// the drawn solid grown by the contact distance (the marble radius and the contact skin),
// so a marble resting on the collision surface touches the drawn planet.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/collision/collision_shape.hpp"
#include "physics/collision/ng3d.hpp"
#include "physics/dynamics/shapes.hpp"

using namespace korvel;

namespace {

using P = std::array<double, 3>;
P sub(const P& a, const P& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const P& a, const P& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
P cross(const P& a, const P& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
P axpy(double s, const P& a, const P& b) { return {s * a[0] + b[0], s * a[1] + b[1], s * a[2] + b[2]}; }

// The drawn mesh in planet space: the stored mesh times the shape's display scale.
struct Triangles {
    std::vector<std::array<P, 3>> tris;
    std::vector<P> centre;
    std::vector<double> radius;
    Triangles(const GraphicMeshResource& m, double scale) {
        for (std::size_t t = 0; t < m.triangle_count(); ++t) {
            std::array<P, 3> tri;
            for (int k = 0; k < 3; ++k) {
                const float* v = &m.vertices[6 * m.triangles[3 * t + k]];
                tri[k] = {v[0] * scale, v[1] * scale, v[2] * scale};
            }
            P c{(tri[0][0] + tri[1][0] + tri[2][0]) / 3, (tri[0][1] + tri[1][1] + tri[2][1]) / 3, (tri[0][2] + tri[1][2] + tri[2][2]) / 3};
            double r = 0;
            for (const auto& p : tri) r = std::max(r, std::sqrt(dot(sub(p, c), sub(p, c))));
            tris.push_back(tri), centre.push_back(c), radius.push_back(r);
        }
    }
    static double point_triangle(const P& p, const std::array<P, 3>& t) {
        // The closest point of a triangle, by the region of its plane p projects into.
        P a = t[0], b = t[1], c = t[2], ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
        double d1 = dot(ab, ap), d2 = dot(ac, ap);
        auto dist = [&](const P& q) { P d = sub(p, q); return std::sqrt(dot(d, d)); };
        if (d1 <= 0 && d2 <= 0) return dist(a);
        P bp = sub(p, b);
        double d3 = dot(ab, bp), d4 = dot(ac, bp);
        if (d3 >= 0 && d4 <= d3) return dist(b);
        double vc = d1 * d4 - d3 * d2;
        if (vc <= 0 && d1 >= 0 && d3 <= 0) return dist(axpy(d1 / (d1 - d3), ab, a));
        P cp = sub(p, c);
        double d5 = dot(ab, cp), d6 = dot(ac, cp);
        if (d6 >= 0 && d5 <= d6) return dist(c);
        double vb = d5 * d2 - d1 * d6;
        if (vb <= 0 && d2 >= 0 && d6 <= 0) return dist(axpy(d2 / (d2 - d6), ac, a));
        double va = d3 * d6 - d5 * d4;
        if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0) return dist(axpy((d4 - d3) / ((d4 - d3) + (d5 - d6)), sub(c, b), b));
        double denom = 1 / (va + vb + vc);
        return dist(axpy(vc * denom, ac, axpy(vb * denom, ab, a)));
    }
    double distance(const P& p) const {
        double best = 1e300;
        for (std::size_t t = 0; t < tris.size(); ++t) {
            double rough = std::sqrt(dot(sub(p, centre[t]), sub(p, centre[t]))) - radius[t];
            if (rough < best) best = std::min(best, point_triangle(p, tris[t]));
        }
        return best;
    }
    // Nearest ray parameter of a hit, or infinity.
    double ray(const P& o, const P& d) const {
        double best = INFINITY;
        for (const auto& t : tris) {
            P e1 = sub(t[1], t[0]), e2 = sub(t[2], t[0]), h = cross(d, e2);
            double det = dot(e1, h);
            if (std::fabs(det) < 1e-14) continue;
            P s = sub(o, t[0]);
            double u = dot(s, h) / det;
            if (u < 0 || u > 1) continue;
            P q = cross(s, e1);
            double v = dot(d, q) / det;
            if (v < 0 || u + v > 1) continue;
            double tt = dot(e2, q) / det;
            if (tt > 0) best = std::min(best, tt);
        }
        return best;
    }
};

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
