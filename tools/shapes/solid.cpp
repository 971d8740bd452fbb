/*
 * Turns an ordered list of box operations into a voxel grid and derives from it the boxes that
 * drive rounding. build() must run first, since it fills the coordinates and voxels that the other
 * members read. maximal_boxes() then finds the largest solid boxes, which may overlap, and
 * cores_of() shrinks each one by the rounding radius. Points at that radius from a core, measured
 * with box_distance(), form the rounded surface.
 */
#include "solid.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

namespace korvel::shapes {

// Zero for a point inside the box; nearest may be null. For a box from 0 to 2 on each axis and p =
// (3, 1, 6), the nearest point is (2, 1, 2) and the distance is the root of 17. std::clamp needs
// lo <= hi on each axis.
double box_distance(const Box& b, const std::array<double, 3>& p, std::array<double, 3>* nearest) {
    double d2 = 0;
    for (int a = 0; a < 3; ++a) {
        double c = std::clamp(p[a], b.lo[a], b.hi[a]);
        if (nearest) (*nearest)[a] = c;
        d2 += (p[a] - c) * (p[a] - c);
    }
    return std::sqrt(d2);
}

void VoxelSolid::build() {
    for (int a = 0; a < 3; ++a) {
        std::vector<double> c;
        for (const auto& op : ops_) {
            c.push_back(op.box.lo[a]);
            c.push_back(op.box.hi[a]);
        }
        std::sort(c.begin(), c.end());
        std::vector<double> u;
        // Faces meant to coincide may differ by rounding error; merging values within 1e-9 avoids
        // paper-thin voxels between them.
        for (double x : c)
            if (u.empty() || x - u.back() > 1e-9) u.push_back(x);
        coords_[a] = u;
    }
    voxels_.assign(std::size_t(size(0)) * size(1) * size(2), 0);
    for (int k = 0; k < size(2); ++k)
        for (int j = 0; j < size(1); ++j)
            for (int i = 0; i < size(0); ++i) {
                // Testing the centre keeps the comparisons away from the box faces, where rounding
                // error could tip them.
                std::array<double, 3> c{(coords_[0][i] + coords_[0][i + 1]) / 2, (coords_[1][j] + coords_[1][j + 1]) / 2,
                                        (coords_[2][k] + coords_[2][k + 1]) / 2};
                bool in = false;
                for (const auto& op : ops_) {
                    bool inside = true;
                    for (int a = 0; a < 3; ++a) inside = inside && c[a] > op.box.lo[a] && c[a] < op.box.hi[a];
                    // Later operations override earlier ones. Adding 0 to 4 and then cutting 1 to
                    // 2 along x gives cells with centres 0.5, 1.5 and 3, of which the middle one
                    // ends up empty.
                    if (inside) in = op.add;
                }
                voxels_[index(i, j, k)] = in;
            }
}

bool VoxelSolid::solid(int i, int j, int k) const {
    // Everything outside the grid counts as empty, so callers can probe neighbours of border
    // voxels without checking bounds.
    if (i < 0 || j < 0 || k < 0 || i >= size(0) || j >= size(1) || k >= size(2)) return false;
    return voxels_[index(i, j, k)] != 0;
}

// Finds each solid box that cannot be extended in any direction. The upper indices are exclusive.
// An L of three cells gives two boxes of two cells that overlap in the corner cell.
std::vector<VoxelSolid::VoxelBox> VoxelSolid::maximal_boxes() const {
    const int nx = size(0), ny = size(1), nz = size(2);
    auto full = [&](const std::array<int, 3>& lo, const std::array<int, 3>& hi) {
        for (int k = lo[2]; k < hi[2]; ++k)
            for (int j = lo[1]; j < hi[1]; ++j)
                for (int i = lo[0]; i < hi[0]; ++i)
                    if (!solid(i, j, k)) return false;
        return true;
    };
    std::vector<VoxelBox> out;
    std::set<std::array<int, 6>> seen;
    std::vector<std::uint8_t> column(nz);
    // For every x range and y range, the z runs that are solid over the whole rectangle are
    // boxes maximal in z; keep those that cannot grow in x or y either.
    for (int x0 = 0; x0 < nx; ++x0)
        for (int x1 = x0 + 1; x1 <= nx; ++x1)
            for (int y0 = 0; y0 < ny; ++y0)
                for (int y1 = y0 + 1; y1 <= ny; ++y1) {
                    bool any = false;
                    for (int k = 0; k < nz; ++k) {
                        bool all = true;
                        for (int j = y0; j < y1 && all; ++j)
                            for (int i = x0; i < x1 && all; ++i) all = solid(i, j, k);
                        // Marks the layers in which the whole x-y rectangle is solid; runs of
                        // marked layers become the candidate boxes.
                        column[k] = all;
                        any = any || all;
                    }
                    if (!any) continue;
                    for (int k = 0; k < nz;) {
                        if (!column[k]) {
                            ++k;
                            continue;
                        }
                        int z0 = k;
                        while (k < nz && column[k]) ++k;
                        int z1 = k;
                        std::array<int, 3> lo{x0, y0, z0}, hi{x1, y1, z1};
                        bool maximal = true;
                        // Only x and y need testing, because a run already ends at an empty spot
                        // or the grid's border in z.
                        for (int a = 0; a < 2 && maximal; ++a) {
                            for (int dir : {-1, 1}) {
                                // l and h describe the one-voxel-thick slab next to the box on one
                                // side. For an x range of 2 to 5 and dir -1 that is x from 1 to 2;
                                // if the slab is entirely solid, a larger box contains this one.
                                std::array<int, 3> l = lo, h = hi;
                                if (dir < 0) {
                                    // At the grid's border there is nothing to grow into, so this
                                    // side cannot disqualify the box.
                                    if (lo[a] == 0) continue;
                                    l[a] = lo[a] - 1;
                                    h[a] = lo[a];
                                } else {
                                    if (hi[a] == size(a)) continue;
                                    l[a] = hi[a];
                                    h[a] = hi[a] + 1;
                                }
                                if (full(l, h)) {
                                    maximal = false;
                                    break;
                                }
                            }
                        }
                        if (maximal && seen.insert({lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}).second) out.push_back({lo, hi});
                    }
                }
    return out;
}

Box VoxelSolid::to_box(const VoxelBox& v) const {
    Box b;
    for (int a = 0; a < 3; ++a) {
        b.lo[a] = coords_[a][v.lo[a]];
        // An exclusive voxel index is also the index of the coordinate where the box ends, so no +
        // 1 is needed.
        b.hi[a] = coords_[a][v.hi[a]];
    }
    return b;
}

std::vector<Box> cores_of(const VoxelSolid& solid, double by, double scale) {
    // A box thinner than twice the rounding has no core: rounding removes it, and what it
    // covers must then be covered by thicker boxes.
    std::vector<Box> out;
    for (const auto& v : solid.maximal_boxes()) {
        Box b = solid.to_box(v);
        bool thin = false;
        for (int a = 0; a < 3; ++a) {
            // Scaling comes first, so by is in scaled units: 0 to 10 with scale 0.5 and by 1
            // becomes 1 to 4.
            b.lo[a] = b.lo[a] * scale + by;
            b.hi[a] = b.hi[a] * scale - by;
            // A box exactly twice the rounding thick still counts: 0 to 2 with by 1 shrinks to the
            // flat core 1 to 1. The tolerance keeps rounding error from rejecting it, and the next
            // line restores lo <= hi.
            if (b.hi[a] < b.lo[a] - 1e-9) thin = true;
            if (b.hi[a] < b.lo[a]) b.hi[a] = b.lo[a];
        }
        // A thin box keeps its slot as a far-away marker, so that positions in the result still
        // match those in maximal_boxes().
        out.push_back(thin ? Box{{1e300, 1e300, 1e300}, {1e300, 1e300, 1e300}} : b);
    }
    return out;
}

// Recognises that marker by its first coordinate, with the threshold set below 1e300 and far above
// real coordinates.
bool is_core(const Box& b) { return b.lo[0] < 1e299; }

}  // namespace korvel::shapes
