// NG2D: a solid of revolution about the z axis, as an irregular grid over the profile plane
// (rho = distance from the axis, z).
//
// Primitive kinds (profile coordinates: origin x = rho0, origin z = z0; signs x and z):
//    0  empty.
//    1  buried: p moves 0.5 outward along p/|p| (+z at the centre).
//    2  horizontal face z = z0: applies at or beyond z0 - s_z * skin, normal (0, 0, s_z).
//    3  cylinder wall rho = rho0: applies at or beyond rho0 - s_x * skin, normal s_x times
//       the radial direction (x / rho, y / rho, 0).
//    4  wall and face together: both apply, two normals; otherwise the one that applies.
//    5  torus section: a circle of radius r about (rho0, z0) in the profile; inside it the
//       point moves to r - skin from the circle's centre, the profile normal turned into 3-D.
// On the axis (rho below 1e-16) the radial direction is +x.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "physics/collision/ng3d.hpp"

namespace korvel {

class NG2D final : public Shape {
public:
    static constexpr int nb_kinds = 6;

    explicit NG2D(const NG2DData& data);

    ShapeHit sweep_with_contact(const Vec3f& from, const Vec3f& direction,
                                const Vec3f& default_normal) const override;
    ShapeContacts sweep(const Vec3f& from, const Vec3f& to) const override;
    bool has_data() const override { return valid_; }

    // The grid entry of the (rho, z) cell of p, or -1 outside the grid.
    int cell_of(const Vec3f& p) const;
    int resolve(Vec3f& p, Vec3f* normals) const;
    // Whether p lies inside the stored surface of its cell's primitive.
    bool inside(const Vec3f& p) const;

private:
    ShapeHit walk_profile(const Vec3f& from, const Vec3f& direction, const Vec3f& default_normal) const;

    std::array<GridAxis, 2> axes_;  // rho, z
    std::vector<std::uint16_t> grid_;
    std::vector<GridPrimitive> primitives_;
    std::vector<float> up_planes_, down_planes_, cylinders_;
    float step_ = 0.4f;
    bool valid_ = false;
};

}  // namespace korvel
