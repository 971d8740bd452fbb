// NG3D: an irregular 3-D grid whose cells each name one small primitive. The form of the
// compiled planet shapes.
//
// Primitive kinds (the low 5 bits of a grid entry). p is the point resolved, o, s, r the
// primitive's origin, signs and radius, skin = shape_skin. Face a of a primitive is the plane
// p_a = o_a with the solid on the side opposite s_a; it applies when p_a lies at or beyond
// its active surface o_a - s_a * skin (into the solid), and then sets p_a to that surface.
//    0        empty: no contact.
//    1        buried: p moves 0.5 outward along p/|p| (+z at the centre); that is the normal.
//    2, 3, 4  face normal to x, y, z: normal s_a along the axis.
//    5, 6, 7  edge of the faces x-y, y-z, x-z (an inside edge: the solid is the union of the
//             two half spaces): both faces apply, two normals; when one does not apply, the
//             other face alone.
//    8        corner of the faces x, y, z: all three apply, three normals; otherwise the edge
//             of the two others (which may fall back to one face).
//    9,10,11  cylinder along x, y, z through o: when p is nearer than r to the axis, it moves
//             to r - skin from the axis, its axis coordinate kept; the radial normal.
//   12,13,14  two crossing cylinders (x and y, y and z, z and x): inside both,
//             p = o + (r - skin) * unit(u1 + u2) with u1, u2 the two radial directions, which
//             are its normals; inside one, that cylinder; else no contact.
//    15       three cylinders: inside all three, p = o + (r - skin) * 0.70710677 * s with the
//             three face normals s_a; inside two or one, as 12 to 14 and 9 to 11.
//   16,17,18  cylinder along x, y, z capped by its face: nearer than r to the axis, p moves
//             radially to r - skin and onto the face's active surface (the axis coordinate
//             kept when that would move it against s_a); the radial normal. Farther, the face
//             alone.
//    19       sphere: nearer than r to o, p = o + (r - skin) * unit(p - o); normal unit(p - o).
// Ray tests: a face answers (o_a - from_a) / direction_a with its face normal; edges, corners
// and capped cylinders the nearest of their parts; cylinders and spheres the entering root
// against radius r, normal (hit - o across the axis) / r. Hits behind the ray's origin do
// not count, nor, in the grid walk, hits before the cell being tested.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "physics/collision/shape.hpp"
#include "physics/collision/shape_data.hpp"

namespace korvel {

// One axis of an irregular grid: locating a coordinate costs one multiplication and one
// table read instead of a search through the breakpoints.
struct GridAxis {
    std::vector<float> breakpoints;
    std::vector<std::int32_t> bins;          // cell index per uniform bin
    std::vector<std::int32_t> strided_bins;  // the same times the axis stride
    int nb_bins = 0;                         // bins.size() - 1
    int stride = 1;
    float x0 = 0, x1 = 0, scale = 0;

    // Checks and copies one axis; false for missing arrays, fewer than two breakpoints or
    // bins, breakpoints that do not increase, or bins naming no cell.
    bool build(const GridAxisData& data, int stride);
    int cells() const { return int(breakpoints.size()) - 1; }
    bool contains(float v) const { return v >= x0 && v <= x1; }
    // The axis cell index of an in-range coordinate.
    int index(float v) const {
        int b = int(std::floor((v - x0) * scale));
        b = b < 0 ? 0 : (b > nb_bins - 1 ? nb_bins - 1 : b);
        return bins[std::size_t(b)];
    }
    int strided_index(float v) const {
        int b = int(std::floor((v - x0) * scale));
        b = b < 0 ? 0 : (b > nb_bins - 1 ? nb_bins - 1 : b);
        return strided_bins[std::size_t(b)];
    }
};

// The eight floats of one grid primitive.
struct GridPrimitive {
    Vec3f origin;
    Vec3f sign;
    float radius = 0;
    float inverse_radius = 0;
};

class NG3D final : public Shape {
public:
    static constexpr int nb_kinds = 20;

    explicit NG3D(const NG3DData& data);

    ShapeHit sweep_with_contact(const Vec3f& from, const Vec3f& direction,
                                const Vec3f& default_normal) const override;
    ShapeContacts sweep(const Vec3f& from, const Vec3f& to) const override;
    bool has_data() const override { return valid_; }

    // The grid entry of the cell holding p, or -1 outside the grid.
    int cell_of(const Vec3f& p) const;
    // One resolve: moves p out of its cell's primitive and writes up to three normals;
    // answers their count (0 outside the grid or without contact, p unchanged).
    int resolve(Vec3f& p, Vec3f* normals) const;
    float step() const { return step_; }

private:
    std::array<GridAxis, 3> axes_;
    std::vector<std::uint16_t> grid_;
    std::vector<GridPrimitive> primitives_;
    float step_ = 0.4f;
    bool valid_ = false;
};

// Resolves p against one grid primitive of the given kind (shared with NG2D's tests).
int resolve_grid_primitive(int kind, const GridPrimitive& prim, Vec3f& p, Vec3f* normals);
// Ray distance to one grid primitive (shape_no_hit for none), and its normal at the hit;
// crossings nearer than `nearest` (behind the origin by default) do not count.
float ray_grid_primitive(int kind, const GridPrimitive& prim, const Vec3f& from, const Vec3f& direction,
                         Vec3f& normal, float nearest = 0);

}  // namespace korvel
