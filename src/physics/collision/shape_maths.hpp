// Small single-precision helpers shared by the shapes and the solver.
#pragma once

#include <cmath>

#include "physics/collision/shape.hpp"

namespace korvel::shape_maths {

// The smallest root of q2 s^2 + q1 s + q0 = 0: min of the two roots, the single root of a
// degenerate (linear) equation, or shape_no_hit when there is none.
inline float smallest_root(float q2, float q1, float q0) {
    float disc = q1 * q1 - 4.0f * q2 * q0;
    if (disc < 0) return shape_no_hit;
    if (std::fabs(q2) > 1e-16f) {
        float sq = std::sqrt(disc);
        float s1 = (-q1 + sq) / (2.0f * q2), s2 = (-q1 - sq) / (2.0f * q2);
        return s1 < s2 ? s1 : s2;
    }
    if (std::fabs(q1) > 1e-16f) return -q0 / q1;
    return shape_no_hit;
}

// The largest root (the leaving crossing), or shape_no_hit.
inline float largest_root(float q2, float q1, float q0) {
    float disc = q1 * q1 - 4.0f * q2 * q0;
    if (disc < 0) return shape_no_hit;
    if (std::fabs(q2) > 1e-16f) {
        float sq = std::sqrt(disc);
        float s1 = (-q1 + sq) / (2.0f * q2), s2 = (-q1 - sq) / (2.0f * q2);
        return s1 > s2 ? s1 : s2;
    }
    if (std::fabs(q1) > 1e-16f) return -q0 / q1;
    return shape_no_hit;
}

inline Vec3f axis_vector(int axis, float s) {
    Vec3f v;
    v.set(axis, s);
    return v;
}

// Runs `resolve` on the way from `from` to `to` in moves of at most `step` along the
// largest axis of the motion, each move starting from the previous resolved point, so that
// a long motion cannot pass through a thin wall. Answers the final point and its normals.
template <class Resolve>
ShapeContacts stepped_sweep(const Vec3f& from, const Vec3f& to, float step, Resolve&& resolve) {
    Vec3f d = to - from;
    float m = std::fmax(std::fabs(d.x), std::fmax(std::fabs(d.y), std::fabs(d.z)));
    ShapeContacts out;
    Vec3f r = from;
    if (m >= step) {
        // Bounded: a motion of absurd length (or an infinite one) must not spin for ever.
        constexpr int max_moves = 4096;
        float f = step / m, covered = 0;
        Vec3f ignored[shape_max_normals];
        for (int k = 0; k < max_moves && covered + f < 1.0f; ++k) {
            r = r + f * d;
            resolve(r, ignored);
            covered += f;
        }
        r = r + (1.0f - covered) * d;
    } else {
        r = to;
    }
    out.count = resolve(r, out.normals.data());
    out.position = r;
    return out;
}

}  // namespace korvel::shape_maths
