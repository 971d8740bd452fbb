// CollisionShape: a 16 x 16 x 16 grid of cells over a box, each cell naming a command of a
// small solid-modelling language; CollisionShapeUnionOf2: the same grid whose sweep always
// evaluates one union command in fixed sub-steps.
//
// A command reference holds its kind in the top 8 bits and the index of its first argument
// word in the low 24 bits. Kinds and their argument words (f: a float word, c: a command):
//    0  empty                                 -
//    1  full                                  -
//    2  half space n.p < d                    n (3 f), d (f)
//    3  x < a, normal +x     4  x > a, normal -x          a (f)
//    5  y < a, normal +y     6  y > a, normal -y          a (f)
//    7  z < a, normal +z     8  z > a, normal -z          a (f)
//    9  sphere                                centre (3 f), radius (f)
//   10  cylinder about the axis c + t n       c (3 f), n (3 f), offset (f, unused), radius (f)
//   11  cone about the axis c + t n           c (3 f), n (3 f), offset (f), slope (f): the
//       solid where the distance from the axis is below slope * (n.(p - c) - offset)
//   12  torus                                 c (3 f), n (3 f), h (f), R, r, R^2 - r^2, 4R^2
//   13  choice: then where cond is inside, else otherwise     cond, then, else (3 c)
//   14  union          15  intersection                       two commands (2 c)
//   16  complement                                            one command (c)
// Sides answer -1 inside, 0 on the surface (within 0.01), +1 outside. Stored surfaces are
// the real ones here; the union-of-two sweep applies the skin itself.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "physics/collision/shape.hpp"
#include "physics/collision/shape_data.hpp"

namespace korvel {

class CollisionShape : public Shape {
public:
    static constexpr int grid_size = 16;
    static constexpr int nb_cells = grid_size * grid_size * grid_size;

    explicit CollisionShape(const CollisionShapeData& data);

    ShapeHit sweep_with_contact(const Vec3f& from, const Vec3f& direction,
                                const Vec3f& default_normal) const override;
    ShapeContacts sweep(const Vec3f& from, const Vec3f& to) const override;
    bool has_data() const override { return valid_; }

    // Cell index of p (x | y << 4 | z << 8), or -1 outside the box.
    int cell_of(const Vec3f& p) const;
    // The side of p against its cell's command; +1 outside the box.
    int side(const Vec3f& p) const;

    // Command evaluation (the building blocks of sweeps, rays and the union's sub-steps).
    int command_side(std::uint32_t command, const Vec3f& p) const;
    // Moves a point that lies inside or on the command's solid onto its surface and writes up
    // to `room` normals; a point outside is left alone with no contact.
    int command_resolve(std::uint32_t command, Vec3f& p, Vec3f* normals, int room) const;
    // Moves a point near the surface onto it, from either side.
    int command_surface(std::uint32_t command, Vec3f& p, Vec3f* normals, int room) const;
    // Distance along a unit direction to the command's surface, shape_no_hit for none.
    float command_ray(std::uint32_t command, const Vec3f& from, const Vec3f& direction) const;

protected:
    std::uint32_t word(std::uint32_t index) const { return words_[index]; }
    float fword(std::uint32_t index) const;
    Vec3f vword(std::uint32_t index) const { return {fword(index), fword(index + 1), fword(index + 2)}; }
    std::uint32_t cell_command(int cell) const { return cells_[std::size_t(cell)]; }
    // Signed distance estimate (negative inside), used to choose between surfaces.
    float command_distance(std::uint32_t command, const Vec3f& p, int depth = 0) const;

    std::array<std::uint32_t, nb_cells> cells_{};
    std::vector<std::uint32_t> words_;
    Vec3f min_, max_, centre_, cell_size_, inverse_cell_;
    bool valid_ = false;

private:
    bool check_command(std::uint32_t command, int depth) const;
    int surface_of(std::uint32_t command, Vec3f& p, Vec3f* normals, int room, bool inside_only, int depth) const;
    float ray_of(std::uint32_t command, const Vec3f& from, const Vec3f& direction, int depth) const;
};

class CollisionShapeUnionOf2 final : public CollisionShape {
public:
    CollisionShapeUnionOf2(float step, const CollisionShapeData& data);

    ShapeContacts sweep(const Vec3f& from, const Vec3f& to) const override;
    std::uint32_t union_command() const { return union_command_; }

private:
    std::uint32_t union_command_ = 0;
    float step_ = 0.4f;
};

}  // namespace korvel
