// A small NG3D planet built in code: a box with rounded edges and corners, already widened by
// the marble radius. It stands in for the compiled planet shapes in tests and benchmarks.
//
// Each axis is cut at -B, -(h - r), h - r, B (B the grid's half edge), giving 27 cells: the
// middle one buried, six face cells, twelve edge cells holding a cylinder along the remaining
// axis and eight corner cells holding a sphere. Breakpoints fall on whole bins, so the bin
// tables are exact.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "physics/collision/binding.hpp"
#include "physics/collision/shape_data.hpp"

namespace korvel::test {

struct RoundedBox {
    float half_extent = 2.975f;  // h: half the widened box's edge
    float radius = 1.475f;       // r: widened rounding radius (h - r = 1.5)
    float bound = 7.0f;          // B: half edge of the grid
    float bin = 0.05f;

    std::vector<std::uint16_t> grid;
    std::vector<float> primitives;
    std::vector<std::int32_t> bins;     // the same for the three axes
    std::vector<float> breakpoints;

    RoundedBox() { build(); }
    RoundedBox(float h, float r) : half_extent(h), radius(r) { build(); }

    void build() {
        float inner = half_extent - radius;
        breakpoints = {-bound, -inner, inner, bound};
        int nb_bins = int(std::lround(2.0 * bound / bin));
        bins.assign(std::size_t(nb_bins) + 1, 0);
        for (int b = 0; b < nb_bins; ++b) {
            double low = -double(bound) + double(b) * bin + 1e-6;
            int cell = 0;
            while (cell < 2 && low >= breakpoints[std::size_t(cell) + 1]) ++cell;
            bins[std::size_t(b)] = cell;
        }
        bins.back() = 3;  // never read: the lookup clamps the bin number
        primitives.assign(8, 0.0f);  // primitive 0: the buried cell's placeholder
        grid.assign(27, 0);
        for (int z = 0; z < 3; ++z)
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) {
                    int c[3] = {x, y, z};
                    int outer = 0;
                    float o[3], s[3];
                    for (int a = 0; a < 3; ++a) {
                        s[a] = c[a] == 0 ? -1.0f : 1.0f;
                        o[a] = c[a] == 1 ? 0.0f : s[a] * inner;
                        outer += c[a] != 1;
                    }
                    int kind = 1;
                    float r = radius;
                    if (outer == 1) {
                        for (int a = 0; a < 3; ++a)
                            if (c[a] != 1) {
                                kind = 2 + a;
                                o[a] = s[a] * half_extent;
                            }
                    } else if (outer == 2) {
                        for (int a = 0; a < 3; ++a)
                            if (c[a] == 1) kind = 9 + a;
                    } else if (outer == 3) {
                        kind = 19;
                    }
                    std::uint16_t entry = 1;
                    if (kind != 1) {
                        auto index = std::uint16_t(primitives.size() / 8);
                        primitives.insert(primitives.end(), {o[0], o[1], o[2], s[0], s[1], s[2], r, 1.0f / r});
                        entry = std::uint16_t(index << 5 | kind);
                    }
                    grid[std::size_t(x + 3 * y + 9 * z)] = entry;
                }
    }

    NG3DData data(float step = 0.4f) const {
        GridAxisData axis{bins, breakpoints};
        return {step, grid, primitives, axis, axis, axis};
    }
    NG3DArgs args() const {
        return {grid, primitives, bins, breakpoints, bins, breakpoints, bins, breakpoints};
    }

    // Signed distance of p from the widened solid's stored surface (negative inside).
    double distance(double x, double y, double z) const {
        double inner = half_extent - radius;
        double q[3] = {std::fabs(x) - inner, std::fabs(y) - inner, std::fabs(z) - inner};
        double out2 = 0, in = -1e9;
        for (double v : q) {
            if (v > 0) out2 += v * v;
            in = std::fmax(in, v);
        }
        return (out2 > 0 ? std::sqrt(out2) : std::fmin(in, 0.0)) - radius;
    }
};

}  // namespace korvel::test
