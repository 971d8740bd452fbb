// Distances and rays against a drawn planet (the stored mesh at the display scale), and a
// planet's compiled shape built as the collision library or the physics driver takes it.
#pragma once

#include <array>
#include <cmath>
#include <memory>
#include <variant>
#include <vector>

#include "graphics/mesh.hpp"
#include "physics/collision/collision_shape.hpp"
#include "physics/collision/ng3d.hpp"
#include "physics/dynamics/marble_dynamics.hpp"
#include "physics/dynamics/shapes.hpp"

namespace korvel::shape_test {

using P = std::array<double, 3>;
inline P sub(const P& a, const P& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline double dot(const P& a, const P& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline P cross(const P& a, const P& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
inline P axpy(double s, const P& a, const P& b) { return {s * a[0] + b[0], s * a[1] + b[1], s * a[2] + b[2]}; }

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

// The shape's first compiled shape as a collision shape (null when it has none).
inline std::unique_ptr<Shape> collision_shape(const ConcreteShape& s) {
    const CompiledShapeAny* c = s.compiled_shape(0);
    if (auto* g = std::get_if<CompiledShapeNG3D>(c)) return std::make_unique<NG3D>(to_shape_data(*g, 0.4f));
    if (auto* u = std::get_if<CompiledShapeUnionOf2>(c)) return std::make_unique<CollisionShapeUnionOf2>(0.4f, to_shape_data(*u));
    return nullptr;
}

// The same as the game hands it to the physics driver.
inline CompiledShapeArgs driver_args(const ConcreteShape& s) {
    const CompiledShapeAny* c = s.compiled_shape(0);
    if (auto* g = std::get_if<CompiledShapeNG3D>(c)) return to_shape_args(*g);
    if (auto* u = std::get_if<CompiledShapeUnionOf2>(c)) return UnionOf2Args{to_shape_args(*u)};
    return {};
}

}  // namespace korvel::shape_test
