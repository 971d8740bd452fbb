/*
 * Post-multiplies a column-major matrix by translations, scalings and rotations, so the newest
 * step acts on a point first. Both rotate and pivot end in rotate_by; rotate derives the cosine
 * and sine from degrees, pivot from a quaternion's w once it has translated. The vector and plain
 * branches make the same products and sums in the same order, so a change to one needs the same
 * change in the other.
 */
#include "platform/render/glx_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvel {

void GlxMatrix::multiply(const GlxMatrix& o) {
    // Built apart from m, since each element needs a whole row of the old m, and o may be this
    // very matrix.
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
#if defined(__GNUC__)
    // With column 0 scaled by 2, moving by x = 3 adds 6 to the translation.
    const Lanes moved = column(3) + (column(0) * x + column(1) * y + column(2) * z);
    std::memcpy(&m[12], &moved, sizeof moved);
#else
    for (int row = 0; row < 4; ++row)
        m[std::size_t(12 + row)] += m[std::size_t(row)] * x + m[std::size_t(4 + row)] * y + m[std::size_t(8 + row)] * z;
#endif
}

void GlxMatrix::scale(float x, float y, float z) {
    for (int row = 0; row < 4; ++row) {
        m[std::size_t(row)] *= x;
        m[std::size_t(4 + row)] *= y;
        m[std::size_t(8 + row)] *= z;
    }
}

void GlxMatrix::rotate(float degrees, float x, float y, float z) {
    const float a = degrees * float(3.14159265358979323846 / 180.0);
    rotate_by(std::cos(a), std::sin(a), x, y, z);
}

void GlxMatrix::rotate_by(float c, float s, float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    // Negated so that a NaN length also returns here.
    if (!(len > 1e-4f)) return;
    x /= len, y /= len, z /= len;
    const float t = 1 - c;
    const float r[9] = {t * x * x + c,     t * x * y + s * z, t * x * z - s * y,
                        t * x * y - s * z, t * y * y + c,     t * y * z + s * x,
                        t * x * z + s * y, t * y * z - s * x, t * z * z + c};
    // this := this x rotation, whose last row and column are those of the identity: the
    // translation column stays.
#if defined(__GNUC__)
    const Lanes c0 = column(0), c1 = column(1), c2 = column(2);
    for (int col = 0; col < 3; ++col) {
        const Lanes out = c0 * r[col * 3] + c1 * r[col * 3 + 1] + c2 * r[col * 3 + 2];
        std::memcpy(&m[std::size_t(col * 4)], &out, sizeof out);
    }
#else
    std::array<float, 12> out;
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 4; ++row)
            out[std::size_t(col * 4 + row)] = m[std::size_t(row)] * r[col * 3] + m[std::size_t(4 + row)] * r[col * 3 + 1] +
                                              m[std::size_t(8 + row)] * r[col * 3 + 2];
    std::copy(out.begin(), out.end(), m.begin());
#endif
}

void GlxMatrix::pivot(const float* q, const float* t) {
    translate(t[0], t[1], t[2]);
    // The angle is 2 acos(w): its cosine and sine follow from w alone, with no trigonometry
    // (sprites are pivoted one by one, hundreds a frame).
    const double w = std::clamp(double(q[0]), -1.0, 1.0);
    // For w = 0.5 (120 degrees) the cosine is 2 * 0.25 - 1 = -0.5 and the sine 2 * 0.5 *
    // sqrt(0.75) = 0.866. The clamp keeps the root real.
    rotate_by(float(2 * w * w - 1), float(2 * w * std::sqrt(1 - w * w)), q[1], q[2], q[3]);
}

}  // namespace korvel
