// Single-precision geometry vocabulary: vectors, quaternions, rectangles, rigid
// transforms (pivots) and rays. Components are stored as float; arithmetic is done in
// double and rounded once when a result is stored, so results do not depend on the
// compiler keeping intermediates in wider registers.
//
// Every kind is its own type: mixing a Vec3 with a Quat is a compile error rather than a
// run-time "nothing". Plain == compares exactly; near() is the tolerant compare.
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <span>
#include <utility>

namespace korvel {

inline constexpr double EPSILON = 1e-10;
inline constexpr double PI = 3.141592653589793;
inline constexpr double DEGREE = 0.017453292519943295;   // radians per degree
inline constexpr double RADIAN = 57.29577951308232;      // degrees per radian

struct Vec2 {
    float x = 0, y = 0;
    constexpr Vec2() = default;
    constexpr Vec2(double x_, double y_) : x(float(x_)), y(float(y_)) {}
    friend constexpr bool operator==(const Vec2&, const Vec2&) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(double x_, double y_, double z_) : x(float(x_)), y(float(y_)), z(float(z_)) {}
    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    constexpr Vec4() = default;
    constexpr Vec4(double x_, double y_, double z_, double w_)
        : x(float(x_)), y(float(y_)), z(float(z_)), w(float(w_)) {}
    friend constexpr bool operator==(const Vec4&, const Vec4&) = default;
};

// w is the scalar part. The default is the identity rotation.
struct Quat {
    float w = 1, x = 0, y = 0, z = 0;
    constexpr Quat() = default;
    constexpr Quat(double w_, double x_, double y_, double z_)
        : w(float(w_)), x(float(x_)), y(float(y_)), z(float(z_)) {}
    friend constexpr bool operator==(const Quat&, const Quat&) = default;
};

// Two corners (x0, y0) and (x1, y1); nothing orders them.
struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    constexpr Rect() = default;
    constexpr Rect(double a, double b, double c, double d)
        : x0(float(a)), y0(float(b)), x1(float(c)), y1(float(d)) {}
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// A rigid transform: rotate by Q, then translate by T.
struct Pivot {
    Quat Q;
    Vec3 T;
    friend constexpr bool operator==(const Pivot&, const Pivot&) = default;
};

struct Ray3 {
    Vec3 origin;
    Vec3 direction;
    friend constexpr bool operator==(const Ray3&, const Ray3&) = default;
};

inline constexpr Quat quat_identity{1, 0, 0, 0};
inline constexpr Pivot pivot_identity{};

inline constexpr double degree_to_radian(double x) { return x * DEGREE; }
inline constexpr double radian_to_degree(double x) { return x * RADIAN; }
// Short forms used throughout the data tables: dg(30) is 30 degrees in radians.
inline constexpr double degree(double x) { return x * DEGREE; }
inline constexpr double dg(double x) { return x * DEGREE; }

// ---- Vec3 -------------------------------------------------------------------------

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
    return {double(a.x) + b.x, double(a.y) + b.y, double(a.z) + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
    return {double(a.x) - b.x, double(a.y) - b.y, double(a.z) - b.z};
}
inline Vec3 operator-(const Vec3& v) { return {-double(v.x), -double(v.y), -double(v.z)}; }
// Scaling takes the number first, as everywhere in the game's formulas.
inline Vec3 operator*(double s, const Vec3& v) { return {s * v.x, s * v.y, s * v.z}; }
inline double dot(const Vec3& a, const Vec3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
    return {double(a.y) * b.z - double(a.z) * b.y, double(a.z) * b.x - double(a.x) * b.z,
            double(a.x) * b.y - double(a.y) * b.x};
}
inline double length2(const Vec3& v) { return dot(v, v); }
inline double length(const Vec3& v) { return std::sqrt(length2(v)); }
inline Vec3 lerp(const Vec3& a, const Vec3& b, double t) {
    return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z};
}
// Vectors of length <= EPSILON come back unchanged.
inline Vec3 normalize(const Vec3& v) {
    double l = length(v);
    return l > EPSILON ? (1.0 / l) * v : v;
}
inline bool near(const Vec3& a, const Vec3& b, double tol) {
    return std::fabs(double(a.x) - b.x) <= tol && std::fabs(double(a.y) - b.y) <= tol &&
           std::fabs(double(a.z) - b.z) <= tol;
}

// ---- Vec2 -------------------------------------------------------------------------

inline Vec2 operator+(const Vec2& a, const Vec2& b) { return {double(a.x) + b.x, double(a.y) + b.y}; }
inline Vec2 operator-(const Vec2& a, const Vec2& b) { return {double(a.x) - b.x, double(a.y) - b.y}; }
inline Vec2 operator*(double s, const Vec2& v) { return {s * v.x, s * v.y}; }
inline double length2(const Vec2& v) { return double(v.x) * v.x + double(v.y) * v.y; }
inline double length(const Vec2& v) { return std::sqrt(length2(v)); }
inline Vec2 lerp(const Vec2& a, const Vec2& b, double t) {
    return {(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y};
}
inline double angle(const Vec2& v) { return std::atan2(double(v.y), double(v.x)); }
inline Vec2 normalize(const Vec2& v) {
    double l = length(v);
    return l > EPSILON ? (1.0 / l) * v : v;
}
inline Vec2 make_polar_vec2(double r, double a) { return {r * std::cos(a), r * std::sin(a)}; }
inline Vec2 comp_mul(const Vec2& a, const Vec2& b) { return {double(a.x) * b.x, double(a.y) * b.y}; }
inline Vec2 complex_mul(const Vec2& a, const Vec2& b) {
    return {double(a.x) * b.x - double(a.y) * b.y, double(a.x) * b.y + double(a.y) * b.x};
}
// Multiplies b by the conjugate of a: rotates b by minus the angle of a.
inline Vec2 complex_dual_mul(const Vec2& a, const Vec2& b) {
    return {double(a.x) * b.x + double(a.y) * b.y, double(a.x) * b.y - double(a.y) * b.x};
}
inline bool near(const Vec2& a, const Vec2& b, double tol) {
    return std::fabs(double(a.x) - b.x) <= tol && std::fabs(double(a.y) - b.y) <= tol;
}

// ---- Rect -------------------------------------------------------------------------

inline double width(const Rect& r) { return double(r.x1) - r.x0; }
inline double height(const Rect& r) { return double(r.y1) - r.y0; }
inline Vec2 global_to_local(const Rect& r, const Vec2& p) {
    return {(p.x - double(r.x0)) / width(r), (p.y - double(r.y0)) / height(r)};
}
inline Rect global_to_local(const Rect& r, const Rect& p) {
    Vec2 a = global_to_local(r, Vec2{p.x0, p.y0}), b = global_to_local(r, Vec2{p.x1, p.y1});
    return {a.x, a.y, b.x, b.y};
}
inline Vec2 local_to_global(const Rect& r, const Vec2& p) {
    return {r.x0 + p.x * width(r), r.y0 + p.y * height(r)};
}
inline Rect local_to_global(const Rect& r, const Rect& p) {
    Vec2 a = local_to_global(r, Vec2{p.x0, p.y0}), b = local_to_global(r, Vec2{p.x1, p.y1});
    return {a.x, a.y, b.x, b.y};
}
inline Vec2 inside_rect(const Rect& r, const Vec2& p) {
    auto clampf = [](double v, double a, double b) {
        double lo = a < b ? a : b, hi = a < b ? b : a;
        return v < lo ? lo : (v > hi ? hi : v);
    };
    return {clampf(p.x, r.x0, r.x1), clampf(p.y, r.y0, r.y1)};
}

// ---- Quat -------------------------------------------------------------------------

inline Quat operator*(const Quat& a, const Quat& b) {
    double aw = a.w, ax = a.x, ay = a.y, az = a.z, bw = b.w, bx = b.x, by = b.y, bz = b.z;
    return {aw * bw - ax * bx - ay * by - az * bz, aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw};
}
inline Quat to_quat(const Vec3& v) { return {0, v.x, v.y, v.z}; }
inline Vec3 to_vec3(const Quat& q) { return {q.x, q.y, q.z}; }
inline Quat quatfv(double w, const Vec3& v) { return {w, v.x, v.y, v.z}; }
// The conjugate: orientation quaternions are kept unit by their producers.
inline Quat inverse(const Quat& q) { return {q.w, -double(q.x), -double(q.y), -double(q.z)}; }
inline double length(const Quat& q) {
    return std::sqrt(double(q.w) * q.w + double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z);
}
inline Quat normalize(const Quat& q) {
    double l = length(q);
    if (l <= EPSILON) return q;
    return {q.w / l, q.x / l, q.y / l, q.z / l};
}
// Rotation by angle (radians) about an axis that need not be unit. A degenerate axis or a
// half-angle sine within EPSILON of zero gives the identity.
inline Quat quat_rotation(double angle, double x, double y, double z) {
    double s = std::sin(angle / 2), c = std::cos(angle / 2);
    double l = std::sqrt(x * x + y * y + z * z);
    if (l > EPSILON && std::fabs(s) > EPSILON) return {c, s * x / l, s * y / l, s * z / l};
    return quat_identity;
}
inline Quat quat_rotation(double angle, const Vec3& axis) {
    return quat_rotation(angle, axis.x, axis.y, axis.z);
}
// Rotation by |v| radians about v.
inline Quat quat_rotationv(const Vec3& v) { return quat_rotation(length(v), v.x, v.y, v.z); }
inline Quat quat_gl_rotation(double degrees, double x, double y, double z) {
    return quat_rotation(degrees * DEGREE, x, y, z);
}
inline Quat quat_gl_rotationv(const Vec3& v) { return quat_gl_rotation(length(v), v.x, v.y, v.z); }
inline double angle(const Quat& q) {
    double w = q.w < -1.0f ? -1.0 : (q.w > 1.0f ? 1.0 : double(q.w));
    return 2 * std::acos(w);
}
inline double angle_in_degree(const Quat& q) { return angle(q) * RADIAN; }
// q scaled to the fraction t along the shortest arc from the identity (not normalized).
Quat power(const Quat& q, double t);
inline Quat lerp(const Quat& a, const Quat& b, double t) { return a * power(inverse(a) * b, t); }
inline bool near(const Quat& a, const Quat& b, double tol) {
    return std::fabs(double(a.w) - b.w) <= tol && std::fabs(double(a.x) - b.x) <= tol &&
           std::fabs(double(a.y) - b.y) <= tol && std::fabs(double(a.z) - b.z) <= tol;
}

// The vector part of q·(0, v)·q⁻¹.
inline Vec3 transform(const Quat& q, const Vec3& v) { return to_vec3(q * to_quat(v) * inverse(q)); }

// Hamilton products where a Vec3 stands for the pure quaternion (0, v); two vectors give
// (-a·b, a×b). Named rather than operator* so that q * v never reads as a rotation.
inline Quat quat_mul(const Quat& a, const Vec3& b) { return a * to_quat(b); }
inline Quat quat_mul(const Vec3& a, const Quat& b) { return to_quat(a) * b; }
inline Quat quat_mul(const Vec3& a, const Vec3& b) { return quatfv(-dot(a, b), cross(a, b)); }

// The smallest rotation that turns the unit vector u onto the unit vector v. Opposite
// vectors turn half a circle about an axis perpendicular to u.
Quat shortest_arc(const Vec3& u, const Vec3& v);

// ---- Pivot ------------------------------------------------------------------------

inline Vec3 transform(const Pivot& p, const Vec3& v) { return transform(p.Q, v) + p.T; }
inline Vec3 transform_normal(const Pivot& p, const Vec3& n) { return transform(p.Q, n); }
inline Pivot make_pivot(const Quat& q, const Vec3& t) { return {q, t}; }
inline Pivot make_pivot(const Quat& q) { return {q, {}}; }
inline Pivot make_pivot(const Vec3& t) { return {quat_identity, t}; }
// a applied after b.
inline Pivot operator*(const Pivot& a, const Pivot& b) { return {a.Q * b.Q, a.T + transform(a.Q, b.T)}; }
inline Pivot operator*(const Pivot& a, const Quat& b) { return {a.Q * b, a.T}; }
inline Pivot operator*(const Pivot& a, const Vec3& b) { return {a.Q, a.T + transform(a.Q, b)}; }
inline Pivot operator*(const Quat& a, const Pivot& b) { return {a * b.Q, transform(a, b.T)}; }
inline Pivot operator*(const Vec3& a, const Pivot& b) { return {b.Q, a + b.T}; }
inline Pivot inverse(const Pivot& p) {
    Quat qi = inverse(p.Q);
    return {qi, transform(qi, -p.T)};
}
inline Pivot normalize(const Pivot& p) { return {normalize(p.Q), p.T}; }
inline double angle(const Pivot& p) { return angle(p.Q); }
inline double angle_in_degree(const Pivot& p) { return angle_in_degree(p.Q); }
inline Pivot lerp(const Pivot& a, const Pivot& b, double t) { return {lerp(a.Q, b.Q, t), lerp(a.T, b.T, t)}; }

// Composition of any two of pivot, rotation (Quat) and translation (Vec3), a applied after
// b; the answer is always a Pivot.
inline Pivot pivot_mul(const Pivot& a, const Pivot& b) { return a * b; }
inline Pivot pivot_mul(const Pivot& a, const Quat& b) { return a * b; }
inline Pivot pivot_mul(const Pivot& a, const Vec3& b) { return a * b; }
inline Pivot pivot_mul(const Quat& a, const Pivot& b) { return a * b; }
inline Pivot pivot_mul(const Quat& a, const Quat& b) { return {a * b, {}}; }
inline Pivot pivot_mul(const Quat& a, const Vec3& b) { return {a, transform(a, b)}; }
inline Pivot pivot_mul(const Vec3& a, const Pivot& b) { return a * b; }
inline Pivot pivot_mul(const Vec3& a, const Quat& b) { return {b, a}; }
inline Pivot pivot_mul(const Vec3& a, const Vec3& b) { return {quat_identity, a + b}; }

// Interpolates two pivots on a sphere about the origin: each position is taken in its own
// frame, so the pivot glides along the sphere instead of cutting through it.
Pivot pivot_spheric_lerp(const Pivot& a, const Pivot& b, double t);

// Turns p by the smallest rotation that brings its local +z axis onto the unit vector n.
Pivot pivot_align_to_normal(const Pivot& p, const Vec3& n);
inline bool near(const Pivot& a, const Pivot& b, double tol) { return near(a.Q, b.Q, tol) && near(a.T, b.T, tol); }

// ---- Ray3 -------------------------------------------------------------------------

inline Vec3 point(const Ray3& r, double t) { return r.origin + t * r.direction; }
inline Vec3 ray3_point(const Ray3& r, double t) { return point(r, t); }
// The parameter of the closest point to p, for a unit direction.
inline double ray3_t(const Ray3& r, const Vec3& p) { return dot(p - r.origin, r.direction); }
// The parameter of the first crossing of the sphere (centre, squared radius radius2).
// A ray that misses answers +infinity, or the closest approach when closest_if_miss.
double ray3_t_to_sphere(const Ray3& r, const Vec3& centre, double radius2, bool closest_if_miss = false);

// ---- Spheric pivots -----------------------------------------------------------------
// A pivot whose T lies on a sphere about the origin and whose local +z axis points at the
// centre. Angles are radians; "x" moves travel along the local y axis's great circle.

Pivot make_spheric_pivot(double latitude, double longitude, double radius);
inline double spheric_pivot_radius2(const Pivot& p) { return length2(p.T); }
inline double spheric_pivot_radius(const Pivot& p) { return length(p.T); }
inline double spheric_pivot_lattitude(const Pivot& p) {
    return std::atan2(double(p.T.z), std::sqrt(double(p.T.x) * p.T.x + double(p.T.y) * p.T.y));
}
inline double spheric_pivot_longitude(const Pivot& p) { return std::atan2(double(p.T.y), double(p.T.x)); }
// Turns p so that its local +z axis points at the centre; T is kept.
Pivot spheric_pivot_normalize(const Pivot& p);
// Moves by an arc of length d about the origin, turning the orientation with it.
Pivot spheric_pivot_move_x(const Pivot& p, double d);
Pivot spheric_pivot_move_y(const Pivot& p, double d);
// Changes the radius by d; a pivot at the centre stays there.
Pivot spheric_pivot_move_z(const Pivot& p, double d);
Pivot spheric_pivot_move(const Pivot& p, const Vec3& v);
Pivot spheric_pivot_new_radius(const Pivot& p, double r);
// Spins p in place about the direction to the centre.
Pivot spheric_pivot_rotate(const Pivot& p, double angle);
// Spins p about its own z axis so that its local x axis is perpendicular to v.
Pivot spheric_pivot_look_at(const Pivot& p, const Vec3& v);

// ---- Scalars ----------------------------------------------------------------------

// The two roots of a·x² + b·x + c = 0; a linear equation answers its root twice, and a
// constant one (0, 0). A negative discriminant gives not-a-number roots.
inline std::pair<double, double> solve_quadratic(double a, double b, double c) {
    if (std::fabs(a) > EPSILON) {
        double s = std::sqrt(b * b - 4 * a * c);
        return {(-b + s) / (2 * a), (-b - s) / (2 * a)};
    }
    if (std::fabs(b) > EPSILON) return {-c / b, -c / b};
    return {0.0, 0.0};
}

// Floored modulo: the result takes the sign of m.
inline double fmodulo(double x, double m) { return x - m * std::floor(x / m); }
// Integer floored modulo; m must not be 0.
template <std::integral I>
constexpr I fmodulo(I x, I m) {
    I r = x % m;
    return (r != 0 && ((r < 0) != (m < 0))) ? I(r + m) : r;
}

// Sums of the first three components of two float arrays.
inline double dot3(const float* a, const float* b) {
    return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}
inline double dot_f6(double x, double y, double z, double x2, double y2, double z2) {
    return x * x2 + y * y2 + z * z2;
}
// The three floats of a starting at index i.
inline Vec3 f32vector_index_to_vec3(std::span<const float> a, std::size_t i) { return {a[i], a[i + 1], a[i + 2]}; }

inline std::ostream& operator<<(std::ostream& o, const Vec2& v) { return o << "(" << v.x << " " << v.y << ")"; }
inline std::ostream& operator<<(std::ostream& o, const Vec3& v) {
    return o << "(" << v.x << " " << v.y << " " << v.z << ")";
}
inline std::ostream& operator<<(std::ostream& o, const Quat& q) {
    return o << "(" << q.w << " " << q.x << " " << q.y << " " << q.z << ")";
}
inline std::ostream& operator<<(std::ostream& o, const Rect& r) {
    return o << "(" << r.x0 << " " << r.y0 << " " << r.x1 << " " << r.y1 << ")";
}
inline std::ostream& operator<<(std::ostream& o, const Pivot& p) { return o << "{Q " << p.Q << " T " << p.T << "}"; }

}  // namespace korvel
