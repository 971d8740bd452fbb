// Many vectors, rotations or pivots in one float array, for bulk storage and for native
// code that reads the floats directly: a Vec3 or a Quat takes 4 floats (a Vec3's fourth is
// spare), a Pivot 8 (Q as w x y z, T as x y z, one spare).
#pragma once

#include <cassert>
#include <cstddef>
#include <vector>

#include "foundation/maths.hpp"

namespace korvel {

namespace packed_detail {
template <class T>
struct Layout;
template <>
struct Layout<Vec3> {
    static constexpr std::size_t stride = 4;
    static Vec3 read(const float* f) { return {f[0], f[1], f[2]}; }
    static void write(float* f, const Vec3& v) { f[0] = v.x, f[1] = v.y, f[2] = v.z; }
};
template <>
struct Layout<Quat> {
    static constexpr std::size_t stride = 4;
    static Quat read(const float* f) { return {f[0], f[1], f[2], f[3]}; }
    static void write(float* f, const Quat& q) { f[0] = q.w, f[1] = q.x, f[2] = q.y, f[3] = q.z; }
};
template <>
struct Layout<Pivot> {
    static constexpr std::size_t stride = 8;
    static Pivot read(const float* f) { return {Layout<Quat>::read(f), Layout<Vec3>::read(f + 4)}; }
    static void write(float* f, const Pivot& p) {
        Layout<Quat>::write(f, p.Q);
        Layout<Vec3>::write(f + 4, p.T);
    }
};
}  // namespace packed_detail

template <class T>
class PackedVector {
    using L = packed_detail::Layout<T>;

public:
    static constexpr std::size_t stride = L::stride;

    // n elements, every float 0 (so a Quat or Pivot element starts as all zeros, not the
    // identity, as native code expects of fresh storage).
    explicit PackedVector(std::size_t n = 0) : floats_(n * stride, 0.0f) {}

    std::size_t size() const { return floats_.size() / stride; }
    T ref(std::size_t i) const {
        assert(i < size());
        return L::read(floats_.data() + i * stride);
    }
    void set(std::size_t i, const T& v) {
        assert(i < size());
        L::write(floats_.data() + i * stride, v);
    }
    float* data() { return floats_.data(); }
    const float* data() const { return floats_.data(); }

private:
    std::vector<float> floats_;
};

using Vec3Vector = PackedVector<Vec3>;
using QuatVector = PackedVector<Quat>;
using PivotVector = PackedVector<Pivot>;

}  // namespace korvel
