// The marble and particle pictures of the generated pack keep the promises the drawing
// relies on: every kind reads apart from the others at the size a marble is drawn, plain
// or frozen; the glare stays inside its marble; additive sprites fade out before the edge
// of their cell, where a square would show.
#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"

namespace korvel {
namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgba;
    float alpha(int x, int y) const { return rgba[(std::size_t(y) * w + x) * 4 + 3] / 255.0f; }
    std::array<float, 3> colour(int x, int y) const {
        const std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
        return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f};
    }
};

Picture load(const std::string& name) {
    register_embedded_pack();
    Picture p;
    auto bytes = extract("data/images/" + name);
    if (!bytes) {
        ADD_FAILURE() << "the pack has no " << name;
        return p;
    }
    int n = 0;
    unsigned char* px = stbi_load_from_memory(bytes->pointer(), int(bytes->size()), &p.w, &p.h, &n, 4);
    if (!px) {
        ADD_FAILURE() << name << " does not decode";
        return p;
    }
    p.rgba.assign(px, px + std::size_t(p.w) * p.h * 4);
    stbi_image_free(px);
    return p;
}

// The 4 x 4 marble sheets draw each marble at 1 / 1.24 of its cell.
constexpr int sheet_cells = 4;
constexpr float marble_fraction = 0.5f / 1.24f;

// The alpha-weighted mean colour of the part of a cell's marble within `radius` (a fraction
// of the marble's radius) of its centre: what the marble looks like once it is small.
std::array<float, 3> mean_colour(const Picture& p, int cell, float radius) {
    const float size = float(p.w) / sheet_cells;
    const float cx = (cell % sheet_cells + 0.5f) * size, cy = (cell / sheet_cells + 0.5f) * size;
    const float r = size * marble_fraction * radius;
    std::array<float, 3> sum{};
    float weight = 0;
    for (int y = int(cy - r); y <= int(cy + r); ++y)
        for (int x = int(cx - r); x <= int(cx + r); ++x) {
            if (std::hypot(x + 0.5f - cx, y + 0.5f - cy) > r) continue;
            const float a = p.alpha(x, y);
            const auto c = p.colour(x, y);
            for (int i = 0; i < 3; ++i) sum[std::size_t(i)] += a * c[std::size_t(i)];
            weight += a;
        }
    for (float& s : sum) s /= std::max(weight, 1e-6f);
    return sum;
}

// Mean colours closer than this (in RGB from 0 to 1) blur into one at a glance; orange and
// yellow are the closest pair.
constexpr float min_difference = 0.12f;

float distance(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

TEST(MarbleArt, EveryKindReadsApartFromTheOthersPlainOrFrozen) {
    struct Sheet {
        const char* file;
        float radius;  // a frozen marble shows its kind at its heart
    };
    for (const Sheet& sheet : {Sheet{"gameMarblesGG.png", 1.0f}, Sheet{"gameMarblesGF.png", 0.45f},
                               Sheet{"gameMarblesGG-CB.png", 1.0f}}) {
        SCOPED_TRACE(sheet.file);
        const Picture p = load(sheet.file);
        if (p.rgba.empty()) continue;
        std::array<std::array<float, 3>, 10> kinds;
        for (int k = 0; k < 10; ++k) kinds[std::size_t(k)] = mean_colour(p, k, sheet.radius);
        for (int a = 0; a < 10; ++a)
            for (int b = a + 1; b < 10; ++b) {
                EXPECT_GT(distance(kinds[std::size_t(a)], kinds[std::size_t(b)]), min_difference) << "kinds " << a << " and " << b;
            }
    }
    // Frozen, a marble must not pass for a plain one of any kind.
    const Picture plain = load("gameMarblesGG.png"), frozen = load("gameMarblesGF.png");
    if (plain.rgba.empty() || frozen.rgba.empty()) return;
    for (int a = 0; a < 10; ++a)
        for (int b = 0; b < 10; ++b) {
            EXPECT_GT(distance(mean_colour(frozen, a, 1.0f), mean_colour(plain, b, 1.0f)), min_difference) << "frozen " << a << ", plain " << b;
        }
}

TEST(MarbleArt, GlareStaysInsideItsMarble) {
    const Picture p = load("gameMarblesGX.png");
    if (p.rgba.empty()) return;
    const float size = float(p.w) / sheet_cells, r = size * marble_fraction;
    for (int cell = 0; cell < 10; ++cell) {
        const float cx = (cell % sheet_cells + 0.5f) * size, cy = (cell / sheet_cells + 0.5f) * size;
        float inside = 0, outside = 0;
        for (int y = int(cy - size / 2); y < int(cy + size / 2); ++y)
            for (int x = int(cx - size / 2); x < int(cx + size / 2); ++x)
                (std::hypot(x + 0.5f - cx, y + 0.5f - cy) <= r + 1 ? inside : outside) += p.alpha(x, y);
        EXPECT_GT(inside, 0.0f) << "cell " << cell;
        EXPECT_EQ(outside, 0.0f) << "cell " << cell;
    }
}

// Sparks, bursts, glows and arc ends are drawn additively with these cells, overlapping.
TEST(MarbleArt, AdditiveSpritesFadeOutBeforeTheEdgeOfTheirCell) {
    const Picture p = load("particlesBasic.png");
    if (p.rgba.empty()) return;
    const int size = p.w / 2;
    for (int cell : {0, 1}) {
        const int x0 = (cell % 2) * size, y0 = (cell / 2) * size;
        float border = 0, peak = 0;
        for (int i = 0; i < size; ++i) {
            border = std::max({border, p.alpha(x0 + i, y0), p.alpha(x0 + i, y0 + size - 1), p.alpha(x0, y0 + i),
                               p.alpha(x0 + size - 1, y0 + i)});
            peak = std::max(peak, p.alpha(x0 + i, y0 + i));
        }
        EXPECT_LT(border, 2.5f / 255) << "cell " << cell;
        EXPECT_GT(peak, 0.5f) << "cell " << cell;
    }
}

}  // namespace
}  // namespace korvel
