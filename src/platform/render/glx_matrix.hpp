// A 4 x 4 matrix with the fixed-function pipeline's conventions: column after column in
// memory, each operation multiplying the current matrix on the right, rotations in degrees
// about an axis that is normalised first. Code that must know where a vertex ends up
// without asking the driver (the draw batcher, the recording back end) keeps its matrices
// in this form, so both agree with the GL to float rounding.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

namespace korvel {

struct GlxMatrix {
    std::array<float, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

#if defined(__GNUC__)
    // A column of four floats worked on side by side: each row by the very products and
    // sums the scalar code makes, so the results are the same to the bit.
    using Lanes = float __attribute__((vector_size(16)));
    Lanes column(int c) const {
        Lanes l;
        std::memcpy(&l, &m[std::size_t(c * 4)], sizeof l);
        return l;
    }
#endif

    // this := this x other
    void multiply(const GlxMatrix& other);
    void translate(float x, float y, float z);
    void scale(float x, float y, float z);
    // A rotation about an axis shorter than 1e-4 changes nothing, as in the GL.
    void rotate(float degrees, float x, float y, float z);
    // The same rotation given by the cosine and sine of its angle.
    void rotate_by(float cosine, float sine, float x, float y, float z);
    // glxPivotv4fv3f: translate by t, then rotate by 2 acos(w) about (x, y, z), w clamped.
    void pivot(const float* q_wxyz, const float* t_xyz);

    // The transformed point (w taken as 1; the model-view matrices here are affine). Inline:
    // the batcher runs it for every corner it collects.
    void apply(float x, float y, float z, float out[3]) const {
        for (int row = 0; row < 3; ++row)
            out[row] = m[std::size_t(row)] * x + m[std::size_t(4 + row)] * y + m[std::size_t(8 + row)] * z + m[std::size_t(12 + row)];
    }
    // The same point, its three floats rounded exactly as apply's, with the fourth row's
    // figure after them (out holds four floats): the rows worked out side by side, each
    // by the same products and sums in the same order.
    void apply4(float x, float y, float z, float out[4]) const {
#if defined(__GNUC__)
        const Lanes r = column(0) * x + column(1) * y + column(2) * z + column(3);
        std::memcpy(out, &r, sizeof r);
#else
        for (int row = 0; row < 4; ++row)
            out[row] = m[std::size_t(row)] * x + m[std::size_t(4 + row)] * y + m[std::size_t(8 + row)] * z + m[std::size_t(12 + row)];
#endif
    }
};

}  // namespace korvel
