// Creation structs of the collision shapes: views of the compiled arrays, read during
// construction only (every shape copies what it keeps).
#pragma once

#include <cstdint>
#include <span>

#include "foundation/maths.hpp"

namespace korvel {

// CollisionShape and CollisionShapeUnionOf2: a 16 x 16 x 16 grid over the box [min, max].
// cells[x | y << 4 | z << 8] is a command reference (kind << 24 | argument index); cells
// beyond cells.size() are empty. Argument word i is commands[i], or the bits of the float
// arguments[i] when commands[i] is 0xFFFFFFFF; both arrays have one entry per word.
struct CollisionShapeData {
    Vec3 min{};
    Vec3 max{};
    std::span<const std::uint32_t> cells{};
    std::span<const std::uint32_t> commands{};
    std::span<const float> arguments{};
};

// One axis of an irregular grid. `breakpoints` are the increasing cell boundaries (nb
// entries, nb - 1 cells). `bins` cut [first, last breakpoint] into bins.size() - 1 equal
// bins and give the cell index (0 .. nb - 2) of each; the last entry is never read.
struct GridAxisData {
    std::span<const std::int32_t> bins{};
    std::span<const float> breakpoints{};
};

// NG3D: grid[cx + cy * (nbx - 1) + cz * (nbx - 1) * (nby - 1)] = primitive << 5 | kind
// (0 is empty); primitives are records of eight floats: origin x, y, z, signs sx, sy, sz
// (each +1 or -1), radius r, 1 / r. The kinds are listed in ng3d.hpp.
struct NG3DData {
    float step = 0.4f;  // sweeps are cut into moves no longer than this per axis
    std::span<const std::uint16_t> grid{};
    std::span<const float> primitives{};
    GridAxisData x{}, y{}, z{};
};

// NG2D: a solid of revolution about the z axis, gridded over (rho, z) with rho the distance
// from the axis: grid[c_rho + c_z * (nb_rho - 1)]. Primitives as NG3D, read in the profile
// plane: origin x is the radius rho0, origin z the height z0; signs x and z orient them.
// The up planes (heights of faces that a rising ray meets), down planes and cylinder radii
// serve the ray test of rays that do not run in a plane through the axis.
struct NG2DData {
    float step = 0.4f;
    std::span<const std::uint16_t> grid{};
    std::span<const float> primitives{};
    GridAxisData rho{}, z{};
    std::span<const float> up_planes{};
    std::span<const float> down_planes{};
    std::span<const float> cylinders{};
};

}  // namespace korvel
