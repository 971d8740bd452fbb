// Meshes of the drawn solid (the box solid with convex edges rounded by the border).
//
// The boundary of the box solid is cut into quads along breakpoints shared by the whole
// shape (so neighbouring quads always meet vertex to vertex), with extra breakpoints in the
// band of each convex edge; each quad corner is then moved onto the rounded surface along
// the gradient of the distance to the cores that own its face. Where faces meet in a concave
// crease, the corner goes to the point the surfaces share. The result is closed by
// construction.
#pragma once

#include "physics/dynamics/shape_records.hpp"
#include "builders.hpp"
#include "solid.hpp"

namespace korvel::shapes {

struct MeshStats {
    std::size_t quads = 0;
    std::size_t degenerate_triangles = 0;
};

// Throws std::runtime_error for a solid whose boundary is not a manifold (two voxels
// meeting only along an edge) or a mesh of more than 65,536 vertices.
ShapeMeshResource mesh_solid(const VoxelSolid& solid, double border, int sub_divisions, MeshStats* stats = nullptr);

ShapeMeshResource mesh_tori(const TorusPair& tori, int ring_segments = 64, int tube_segments = 28);

}  // namespace korvel::shapes
