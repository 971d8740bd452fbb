/*
 * Checks the element types of typed array arguments, packs the arrays into shape data and has the
 * world build a shape from it. Each entry point runs its checks through one Checker before it
 * reads an array, so a mismatch prints one message, answers false and leaves the installed shape
 * alone. True means that the types matched; world.has_shape() tells whether a shape came of the
 * data.
 */
#include "physics/collision/binding.hpp"

#include <cstdio>

namespace korvel {

namespace {

// Gives the predicate name printed in the mismatch message; a type without one prints as "?".
const char* predicate_of(ArrayArg::Type t) {
    switch (t) {
    case ArrayArg::Type::f32: return "f32vector?";
    case ArrayArg::Type::u8: return "u8vector?";
    case ArrayArg::Type::u16: return "u16vector?";
    case ArrayArg::Type::s32: return "s32vector?";
    case ArrayArg::Type::u32: return "u32vector?";
    default: return "?";
    }
}

// Checks arrays in parameter order; the first mismatch is reported and stops the call.
class Checker {
public:
    // After the first mismatch it returns without looking at the argument, so callers can list all
    // their checks and ask ok() once at the end.
    bool expect(const ArrayArg& arg, ArrayArg::Type type, const char* parameter) {
        if (!ok_ || arg.type() == type) return ok_;
        std::fprintf(stderr, "Expecting: %s %s\n", predicate_of(type), parameter);
        return ok_ = false;
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};

using T = ArrayArg::Type;

// The order of the calls decides what is reported: if in_Max and in_Grid are both wrong, only
// "Expecting: f32vector? in_Max" is printed.
bool check_csg(Checker& c, const CollisionShapeArgs& a) {
    c.expect(a.in_Min, T::f32, "in_Min");
    c.expect(a.in_Max, T::f32, "in_Max");
    c.expect(a.in_Grid, T::u32, "in_Grid");
    c.expect(a.in_u32Data, T::u32, "in_u32Data");
    c.expect(a.in_f32Data, T::f32, "in_f32Data");
    return c.ok();
}

// A corner array needs three floats; a short one reads as no box at all.
Vec3 corner(const ArrayArg& a) {
    auto s = a.as<float>();
    // Tested before indexing; elements after the third are ignored.
    if (s.size() < 3) return {};
    return {s[0], s[1], s[2]};
}

CollisionShapeData csg_data(const CollisionShapeArgs& a) {
    return {corner(a.in_Min), corner(a.in_Max), a.in_Grid.as<std::uint32_t>(), a.in_u32Data.as<std::uint32_t>(),
            a.in_f32Data.as<float>()};
}

// Joins the integer table and the float coordinates of one grid axis, which arrive as separate
// arguments.
GridAxisData axis(const ArrayArg& table, const ArrayArg& coords) {
    return {table.as<std::int32_t>(), coords.as<float>()};
}

}  // namespace

bool BallsCollisionPhysic_InitShape(BallWorld& world, const CollisionShapeArgs& args) {
    Checker c;
    if (!check_csg(c, args)) return false;
    // This drops the previous shape even if the new data turns out to be empty.
    world.init_shape(csg_data(args));
    return true;
}

bool BallsCollisionPhysic_InitShapeUnionOf2(BallWorld& world, float step, const CollisionShapeArgs& args) {
    Checker c;
    if (!check_csg(c, args)) return false;
    world.init_shape_union_of2(step, csg_data(args));
    return true;
}

bool BallsCollisionPhysic_InitShapeNG2D(BallWorld& world, float step, const NG2DArgs& a) {
    Checker c;
    c.expect(a.in_grid, T::u16, "in_grid");
    c.expect(a.in_primitives, T::f32, "in_primitives");
    c.expect(a.in_table_r, T::s32, "in_table_r");
    c.expect(a.in_coords_r, T::f32, "in_coords_r");
    c.expect(a.in_table_z, T::s32, "in_table_z");
    c.expect(a.in_coords_z, T::f32, "in_coords_z");
    c.expect(a.in_f32up_planes, T::f32, "in_f32up_planes");
    c.expect(a.in_f32down_planes, T::f32, "in_f32down_planes");
    c.expect(a.in_f32cylinders, T::f32, "in_f32cylinders");
    if (!c.ok()) return false;
    // The fields are filled by position, and several are float arrays, so swapping two of those
    // would still compile. Keep this order in step with NG2DData.
    world.init_shape_ng2d({step, a.in_grid.as<std::uint16_t>(), a.in_primitives.as<float>(),
                           axis(a.in_table_r, a.in_coords_r), axis(a.in_table_z, a.in_coords_z),
                           a.in_f32up_planes.as<float>(), a.in_f32down_planes.as<float>(),
                           a.in_f32cylinders.as<float>()});
    return true;
}

bool BallsCollisionPhysic_InitShapeNG3D(BallWorld& world, float step, const NG3DArgs& a) {
    Checker c;
    c.expect(a.in_grid, T::u16, "in_grid");
    c.expect(a.in_primitives, T::f32, "in_primitives");
    c.expect(a.in_table_x, T::s32, "in_table_x");
    c.expect(a.in_coords_x, T::f32, "in_coords_x");
    c.expect(a.in_table_y, T::s32, "in_table_y");
    c.expect(a.in_coords_y, T::f32, "in_coords_y");
    c.expect(a.in_table_z, T::s32, "in_table_z");
    c.expect(a.in_coords_z, T::f32, "in_coords_z");
    if (!c.ok()) return false;
    // Filled by position as well: the three axes have the same type, so only their order x, y, z
    // tells them apart.
    world.init_shape_ng3d({step, a.in_grid.as<std::uint16_t>(), a.in_primitives.as<float>(),
                           axis(a.in_table_x, a.in_coords_x), axis(a.in_table_y, a.in_coords_y),
                           axis(a.in_table_z, a.in_coords_z)});
    return true;
}

}  // namespace korvel
