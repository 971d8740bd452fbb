/*
 * Supplies the longer rotation, ray and sphere routines. power underlies quaternion interpolation
 * and the half turn in spheric_pivot_look_at, while shortest_arc does the aligning for pivots. The
 * spheric moves take a pivot by value of its fields and return a new one, so nothing is shared
 * between calls. Inputs are expected to hold unit quaternions.
 */
#include "foundation/maths.hpp"

namespace korvel {

Quat power(const Quat& q, double t) {
    double w = q.w, x = q.x, y = q.y, z = q.z;
    if (w >= 0) {
        // Near the identity s approaches 0, so a linear blend replaces the division; this also
        // keeps acos away from w slightly above 1.
        if (w > 0.9999) return {t * w + (1 - t), t * x, t * y, t * z};
        double th = std::acos(w), s = std::sin(th);
        double k0 = std::sin((1 - t) * th) / s, k1 = std::sin(t * th) / s;
        // For a 90 degree turn and t = 0.5, th is 45 degrees and both factors are 0.541, giving w
        // = 0.924, the cosine of 22.5 degrees.
        return {k1 * w + k0, k1 * x, k1 * y, k1 * z};
    }
    // The shortest arc goes to -q; the negated result is the same rotation.
    if (w < -0.9999) return {t * w + t - 1, t * x, t * y, t * z};
    double th = std::acos(-w), s = std::sin(th);
    double k0 = std::sin((1 - t) * th) / s, k1 = std::sin(t * th) / s;
    return {k1 * w - k0, k1 * x, k1 * y, k1 * z};
}

}  // namespace korvel

namespace korvel {

Quat shortest_arc(const Vec3& u, const Vec3& v) {
    // (1 + u·v, u×v) is the half-angle quaternion up to scale; building it directly
    // keeps the short way round for turns past 90 degrees as well.
    double d = dot(u, v);
    if (1.0 + d < 1e-6) {
        Vec3 axis = cross(u, Vec3{1, 0, 0});
        // When u lies along x the first cross product vanishes, so y serves instead.
        if (length2(axis) < 1e-6) axis = cross(u, Vec3{0, 1, 0});
        return quatfv(0.0, normalize(axis));
    }
    Vec3 c = cross(u, v);
    double w = 1.0 + d;
    double l = std::sqrt(w * w + double(c.x) * c.x + double(c.y) * c.y + double(c.z) * c.z);
    return {w / l, c.x / l, c.y / l, c.z / l};
}

Pivot pivot_spheric_lerp(const Pivot& a, const Pivot& b, double t) {
    // A pivot facing the centre from distance 5 has local position (0, 0, -5), so blending these
    // positions blends the radii.
    Vec3 la = transform(inverse(a.Q), a.T), lb = transform(inverse(b.Q), b.T);
    Quat q = lerp(a.Q, b.Q, t);
    return {q, transform(q, lerp(la, lb, t))};
}

Pivot pivot_align_to_normal(const Pivot& p, const Vec3& n) {
    Vec3 u = transform(p.Q, Vec3{0, 0, 1});
    return {shortest_arc(u, n) * p.Q, p.T};
}

double ray3_t_to_sphere(const Ray3& r, const Vec3& centre, double radius2, bool closest_if_miss) {
    double t = ray3_t(r, centre);
    double d2 = length2(centre - point(r, t));
    // Steps back half a chord from the closest point: t = 10, radius2 = 25 and d2 = 9 give 6. The
    // result is negative when the crossing lies behind the origin.
    if (radius2 >= d2) return t - std::sqrt(radius2 - d2);
    return closest_if_miss ? t : HUGE_VAL;
}

Pivot make_spheric_pivot(double latitude, double longitude, double radius) {
    Vec3 t{radius * std::cos(latitude) * std::cos(longitude), radius * std::cos(latitude) * std::sin(longitude),
           radius * std::sin(latitude)};
    return spheric_pivot_normalize({quat_identity, t});
}

Pivot spheric_pivot_normalize(const Pivot& p) { return pivot_align_to_normal(p, normalize(-p.T)); }

namespace {
Pivot turn_about_local_axis(const Pivot& p, double d, const Vec3& local_axis) {
    if (d == 0) return p;
    Vec3 axis = transform(p.Q, local_axis);
    // Arc length over radius is the angle: 2 on radius 4 turns 0.5 radians. Multiplying from the
    // left turns T and Q together, so local +z still faces the centre.
    return pivot_mul(quat_rotation(d / spheric_pivot_radius(p), axis), p);
}
}  // namespace

Pivot spheric_pivot_move_x(const Pivot& p, double d) { return turn_about_local_axis(p, d, Vec3{0, 1, 0}); }
Pivot spheric_pivot_move_y(const Pivot& p, double d) { return turn_about_local_axis(p, d, Vec3{1, 0, 0}); }

Pivot spheric_pivot_move_z(const Pivot& p, double d) {
    if (d == 0) return p;
    double r = spheric_pivot_radius(p);
    if (r <= EPSILON) return p;
    // Positive d moves outward, against local +z.
    return {p.Q, ((r + d) / r) * p.T};
}

Pivot spheric_pivot_move(const Pivot& p, const Vec3& v) {
    // The radius changes last, so v.x and v.y are arcs on the starting sphere.
    return spheric_pivot_move_z(spheric_pivot_move_y(spheric_pivot_move_x(p, v.x), v.y), v.z);
}

Pivot spheric_pivot_new_radius(const Pivot& p, double r) { return {p.Q, r * normalize(p.T)}; }

// Multiplying from the right turns about the local z axis and leaves T alone.
Pivot spheric_pivot_rotate(const Pivot& p, double angle) { return p * quat_rotation(angle, 0, 0, 1); }

Pivot spheric_pivot_look_at(const Pivot& p, const Vec3& v) {
    Vec3 az = transform(p.Q, Vec3{0, 0, 1}), ax = transform(p.Q, Vec3{1, 0, 0});
    Vec3 c = cross(v, az);
    // With v parallel to local z, no spin is preferred, so p is returned as is.
    if (length(c) <= EPSILON) return p;
    Vec3 n = normalize(c);
    // Either direction of n is perpendicular to v and z; the half power takes the nearer.
    Quat h = power(quatfv(dot(ax, n), cross(ax, n)), 0.5);
    return {h * p.Q, p.T};
}

}  // namespace korvel
