// Compiles a shape's collision solid into the irregular primitive grid (NG3D) or, for the
// torus pair, into the 16 x 16 x 16 command grid of the union-of-two shape.
//
// The collision solid is the set of points within R = border * scale + 0.55 of the scaled
// cores (see solid.hpp). Inside one grid cell each core contributes a half space, a
// cylinder or a sphere (its face, edge or corner region), or fills the cell; contributions
// dominated by others are dropped, and what remains is one primitive of the grid: a face,
// a concave edge or corner of faces, a cylinder, two or three crossing cylinders, a
// cylinder capped by a face, or a sphere. A cell whose contributions no primitive can hold
// is split where their surfaces meet, until every cell is simple.
#pragma once

#include <string>

#include "physics/dynamics/shape_records.hpp"
#include "builders.hpp"
#include "solid.hpp"

namespace korvel::shapes {

// Breakpoints lie on multiples of this, so each bin of an axis table lies in one cell.
inline constexpr double grid_quantum = 1.0 / 64.0;

struct CompileStats {
    std::size_t cells = 0, primitives = 0;
    std::array<std::size_t, 3> breakpoints{};
    int split_rounds = 0;
    std::size_t approximated_cells = 0;
    double worst_approximation = 0;  // deepest part of the exact solid such a cell misses
    // Self-check: sampled points deeper than the skin that the grid leaves free, or clearly
    // outside that it claims.
    std::size_t check_samples = 0, check_mismatches = 0;
    double worst_mismatch = 0;
};

CompiledShapeNG3D compile_ng3d(const VoxelSolid& solid, double border, double scale, CompileStats* stats = nullptr);
CompiledShapeUnionOf2 compile_tori(const TorusPair& tori, double scale);

// Whether a point lies inside one grid primitive (kind and its eight floats), by the solid
// the primitive stands for shrunk by `shrink` (the contact skin: where the ball world
// starts reporting contacts); the exact tests of the compiler's self-check.
bool inside_grid_primitive(int kind, const float* primitive, const std::array<double, 3>& p, double shrink = 0);
// Whether a point lies inside a compiled grid (false outside the grid).
bool inside_ng3d(const CompiledShapeNG3D& shape, const std::array<double, 3>& p, double shrink = 0);

}  // namespace korvel::shapes
