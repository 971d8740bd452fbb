#include "platform/render/glx_matrix.hpp"

#include <cmath>

#include "platform/render/opengl_backend.hpp"

namespace korvel {

void GlxMatrix::multiply(const GlxMatrix& o) {
    std::array<float, 16> r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += m[std::size_t(k * 4 + row)] * o.m[std::size_t(c * 4 + k)];
            r[std::size_t(c * 4 + row)] = s;
        }
    m = r;
}

void GlxMatrix::translate(float x, float y, float z) {
    for (int row = 0; row < 4; ++row)
        m[std::size_t(12 + row)] += m[std::size_t(row)] * x + m[std::size_t(4 + row)] * y + m[std::size_t(8 + row)] * z;
}

void GlxMatrix::scale(float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        m[std::size_t(row)] *= x;
        m[std::size_t(4 + row)] *= y;
        m[std::size_t(8 + row)] *= z;
    }
}

void GlxMatrix::rotate(float degrees, float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    if (!(len > 1e-4f)) return;
    x /= len, y /= len, z /= len;
    const float a = degrees * float(3.14159265358979323846 / 180.0);
    const float s = std::sin(a), c = std::cos(a), t = 1 - c;
    GlxMatrix r;
    r.m = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y, 0,
           t * x * y - s * z, t * y * y + c,     t * y * z + s * x, 0,
           t * x * z + s * y, t * y * z - s * x, t * z * z + c,     0,
           0,                 0,                 0,                 1};
    multiply(r);
}

void GlxMatrix::pivot(const float* q, const float* t) {
    translate(t[0], t[1], t[2]);
    rotate(float(opengl_pivot_angle_degrees(q[0])), q[1], q[2], q[3]);
}

}  // namespace korvel
