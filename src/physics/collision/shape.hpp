// The solid a ball world resolves its balls against: the planet.
//
// Every shape describes the solid already widened by the ball radius, so a ball is a point
// (its centre). Each primitive's active surface lies `shape_skin` inside its stored surface,
// so that a ball resolved onto the shape is found touching it again on the next query.
// Shapes are immutable once built and allocate nothing when queried; all coordinates are
// planet space.
#pragma once

#include <array>

#include "physics/collision/vec3f.hpp"

namespace korvel {

inline constexpr float shape_skin = 0.05f;
// Distance answered by ray tests that hit nothing.
inline constexpr float shape_no_hit = 1e15f;
// Room for contact normals in one sweep answer (no shape reports more than three today).
inline constexpr int shape_max_normals = 6;

// The answer of a sweep: where the moving point ends and the unit contact normals there.
struct ShapeContacts {
    Vec3f position{};
    int count = 0;
    std::array<Vec3f, shape_max_normals> normals{};
};

// The answer of a ray test (sweep with contact). On a miss `hit` is false, `distance` is
// shape_no_hit and `normal` keeps the default the caller gave.
struct ShapeHit {
    bool hit = false;
    Vec3f position{};
    Vec3f normal{};
    float distance = shape_no_hit;
};

class Shape {
public:
    virtual ~Shape() = default;

    // Where a ray from `from` along the unit `direction` first meets the surface.
    virtual ShapeHit sweep_with_contact(const Vec3f& from, const Vec3f& direction,
                                        const Vec3f& default_normal) const = 0;
    // Moves a point from `from` towards `to` without letting it sink into the solid; a
    // zero-length sweep (from == to) is the contact query at a point.
    virtual ShapeContacts sweep(const Vec3f& from, const Vec3f& to) const = 0;
    // Whether the point touches the solid: a zero-length sweep there reports a contact.
    bool point_query(const Vec3f& p) const { return sweep(p, p).count > 0; }
    // False when construction failed (missing, short or inconsistent arrays); the ball
    // world refuses such a shape.
    virtual bool has_data() const = 0;
};

}  // namespace korvel
