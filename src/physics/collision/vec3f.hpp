// The ball world's own vector: single-precision storage and single-precision arithmetic.
//
// Vec3 (foundation) rounds double-precision arithmetic once per result; the ball world is
// defined in float arithmetic from end to end, which keeps its results, its hashes and its
// speed independent of how the game side computes. Vec3f converts to and from Vec3 at the
// world's public edge only.
#pragma once

#include <cmath>

#include "foundation/maths.hpp"

namespace korvel {

struct Vec3f {
    float x = 0, y = 0, z = 0;
    constexpr Vec3f() = default;
    constexpr Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit constexpr Vec3f(const Vec3& v) : x(v.x), y(v.y), z(v.z) {}
    constexpr Vec3 to_vec3() const { return {x, y, z}; }

    // Component by axis number 0, 1, 2 (the grids walk axes in loops).
    constexpr float operator[](int axis) const { return axis == 0 ? x : (axis == 1 ? y : z); }
    constexpr void set(int axis, float v) { (axis == 0 ? x : (axis == 1 ? y : z)) = v; }

    friend constexpr bool operator==(const Vec3f&, const Vec3f&) = default;
};

inline constexpr Vec3f operator+(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline constexpr Vec3f operator-(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline constexpr Vec3f operator-(const Vec3f& v) { return {-v.x, -v.y, -v.z}; }
// Scaling takes the number first, as in the rest of the game's formulas.
inline constexpr Vec3f operator*(float s, const Vec3f& v) { return {s * v.x, s * v.y, s * v.z}; }
inline constexpr Vec3f& operator+=(Vec3f& a, const Vec3f& b) { return a = a + b; }
inline constexpr Vec3f& operator-=(Vec3f& a, const Vec3f& b) { return a = a - b; }

inline constexpr float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Vec3f cross(const Vec3f& a, const Vec3f& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline constexpr float length2(const Vec3f& v) { return dot(v, v); }
inline float length(const Vec3f& v) { return std::sqrt(length2(v)); }

// The unit vector along v; (1, 0, 0) when |v| <= 1e-16, so that no degenerate input can
// turn into a NaN direction.
inline Vec3f unit(const Vec3f& v) {
    float l = length(v);
    return l > 1e-16f ? (1.0f / l) * v : Vec3f{1, 0, 0};
}

inline bool is_finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

inline bool near(const Vec3f& a, const Vec3f& b, float tol) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol;
}

}  // namespace korvel
