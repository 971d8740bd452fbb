// The solid of a planet shape before rounding: a union of axis-aligned boxes (some
// builders also cut boxes away), held as voxels on the grid of all box coordinates.
//
// The drawn solid is this solid with its convex edges rounded by the border b and its
// concave edges kept sharp. That is the set of points within b of the "cores": every
// maximal box inside the solid, shrunk by b on each side. The collision solid is the set of
// points within b + 0.55 of the same cores (scaled), so both surfaces come from one
// distance function and agree everywhere.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvel::shapes {

struct Box {
    std::array<double, 3> lo{}, hi{};
};

// Distance from p to a box (0 inside), and the nearest point of the box.
double box_distance(const Box& b, const std::array<double, 3>& p, std::array<double, 3>* nearest = nullptr);

class VoxelSolid {
public:
    void add(const Box& b) { ops_.push_back({b, true}); }
    void cut(const Box& b) { ops_.push_back({b, false}); }
    // Makes the voxel grid from the boxes given so far.
    void build();

    const std::vector<double>& coords(int axis) const { return coords_[axis]; }
    int size(int axis) const { return int(coords_[axis].size()) - 1; }
    // Voxel (i, j, k); false outside the grid.
    bool solid(int i, int j, int k) const;
    bool solid(const std::array<int, 3>& v) const { return solid(v[0], v[1], v[2]); }
    std::size_t index(int i, int j, int k) const { return (std::size_t(k) * size(1) + j) * size(0) + i; }

    // Every box of voxels that lies in the solid and cannot grow in any direction, as voxel
    // index ranges [lo, hi).
    struct VoxelBox {
        std::array<int, 3> lo, hi;
    };
    std::vector<VoxelBox> maximal_boxes() const;
    Box to_box(const VoxelBox& v) const;

private:
    struct Op {
        Box box;
        bool add;
    };
    std::vector<Op> ops_;
    std::array<std::vector<double>, 3> coords_;
    std::vector<std::uint8_t> voxels_;
};

// The maximal boxes (scaled) shrunk by `by` on every side: the cores of the rounded solid,
// in the order of maximal_boxes(). A box thinner than 2 * by has no core (rounding removes
// it); its entry is a placeholder that is_core() refuses.
std::vector<Box> cores_of(const VoxelSolid& solid, double by, double scale = 1.0);
bool is_core(const Box& b);

}  // namespace korvel::shapes
