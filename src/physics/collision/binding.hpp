// The checked way in for compiled shape arrays whose element types are known only at run
// time (arrays decoded from stored data). Each array is checked against the element type
// its parameter needs; the first that fails writes "Expecting: <predicate> <parameter>" on
// standard output, nothing is built or installed, and the call answers false. When every
// check passes the shape is built and installed (a shape whose arrays turn out short or
// inconsistent then reports no data and the world stays without one) and the call answers
// true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "physics/collision/ball_world.hpp"

namespace korvel {

// A view of one numeric array and the type of its elements.
class ArrayArg {
public:
    enum class Type { none, f32, u8, u16, s32, u32 };

    ArrayArg() = default;
    ArrayArg(std::span<const float> s) : type_(Type::f32), data_(s.data()), count_(s.size()) {}
    ArrayArg(std::span<const std::uint8_t> s) : type_(Type::u8), data_(s.data()), count_(s.size()) {}
    ArrayArg(std::span<const std::uint16_t> s) : type_(Type::u16), data_(s.data()), count_(s.size()) {}
    ArrayArg(std::span<const std::int32_t> s) : type_(Type::s32), data_(s.data()), count_(s.size()) {}
    ArrayArg(std::span<const std::uint32_t> s) : type_(Type::u32), data_(s.data()), count_(s.size()) {}
    template <class T>
    ArrayArg(const std::vector<T>& v) : ArrayArg(std::span<const T>(v)) {}

    Type type() const { return type_; }
    std::size_t count() const { return count_; }
    template <class T>
    std::span<const T> as() const {
        return {static_cast<const T*>(data_), count_};
    }

private:
    Type type_ = Type::none;
    const void* data_ = nullptr;
    std::size_t count_ = 0;
};

struct CollisionShapeArgs {
    ArrayArg in_Min{}, in_Max{};  // three floats each
    ArrayArg in_Grid{};           // u32: the 4096 cells
    ArrayArg in_u32Data{};        // u32: one word per argument slot
    ArrayArg in_f32Data{};        // f32: the float of each slot
};

struct NG3DArgs {
    ArrayArg in_grid{};        // u16
    ArrayArg in_primitives{};  // f32, eight a primitive
    ArrayArg in_table_x{}, in_coords_x{};  // s32 bins, f32 breakpoints
    ArrayArg in_table_y{}, in_coords_y{};
    ArrayArg in_table_z{}, in_coords_z{};
};

struct NG2DArgs {
    ArrayArg in_grid{};
    ArrayArg in_primitives{};
    ArrayArg in_table_r{}, in_coords_r{};
    ArrayArg in_table_z{}, in_coords_z{};
    ArrayArg in_f32up_planes{}, in_f32down_planes{}, in_f32cylinders{};
};

bool BallsCollisionPhysic_InitShape(BallWorld& world, const CollisionShapeArgs& args);
bool BallsCollisionPhysic_InitShapeUnionOf2(BallWorld& world, float step, const CollisionShapeArgs& args);
bool BallsCollisionPhysic_InitShapeNG2D(BallWorld& world, float step, const NG2DArgs& args);
bool BallsCollisionPhysic_InitShapeNG3D(BallWorld& world, float step, const NG3DArgs& args);

}  // namespace korvel
