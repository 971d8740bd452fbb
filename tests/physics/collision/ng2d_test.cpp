/*
 * Tests the shape that describes a solid of revolution by its profile in (rho, z), where rho is
 * the distance from the z axis. A hand-built pillar supplies the cells, primitives and bins.
 * Sweeps with equal start and end check how single points are resolved in each kind of cell, and
 * rays are checked both through the axis and beside it. The last test removes data and expects
 * construction to fail.
 */
#include "physics/collision/ng2d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace korvel {
namespace {

// A round pillar of radius 3 from z = -2 to 2 with edges rounded by 1: walls at rho = 3,
// faces at z = +-2 and torus sections about (rho, z) = (2, +-1) in the corners.
struct Pillar {
    std::vector<float> rho_breaks{0, 2, 4}, z_breaks{-4, -1, 1, 4};
    std::vector<std::int32_t> rho_bins, z_bins;
    std::vector<float> primitives;
    std::vector<std::uint16_t> grid;
    std::vector<float> up{-2}, down{2}, cylinders{3};

    // Builds a lookup from equal-width bins to the uneven cells between the breaks. For rho,
    // breaks 0, 2, 4 at width 0.5 give eight bins, four for cell 0 and four for cell 1, plus a
    // closing entry of 2. The small offset keeps a bin that starts exactly on a break from falling
    // into the cell below through rounding.
    static std::vector<std::int32_t> bins(const std::vector<float>& breaks, float width) {
        int n = int(std::lround((breaks.back() - breaks.front()) / width));
        std::vector<std::int32_t> b(std::size_t(n) + 1);
        for (int i = 0; i < n; ++i) {
            float low = breaks.front() + float(i) * width + 1e-4f;
            int c = 0;
            while (c + 2 < int(breaks.size()) && low >= breaks[std::size_t(c) + 1]) ++c;
            b[std::size_t(i)] = c;
        }
        b.back() = int(breaks.size()) - 1;
        return b;
    }
    // Packs the primitive's index above the low five bits, which hold the kind. Each primitive
    // takes eight floats, so the array's size gives the next index.
    std::uint16_t add(int kind, float rho0, float z0, float srho, float sz, float r) {
        auto index = std::uint16_t(primitives.size() / 8);
        primitives.insert(primitives.end(), {rho0, 0, z0, srho, 1, sz, r, 1 / r});
        return std::uint16_t(index << 5 | kind);
    }
    Pillar() {
        rho_bins = bins(rho_breaks, 0.5f);
        z_bins = bins(z_breaks, 0.5f);
        // Primitive 0 is a placeholder for the buried cell, whose entry 1 means index 0, kind 1.
        // It must be in place before the first add, which then gets index 1.
        primitives.assign(8, 1.0f);
        // Rho varies fastest: three rows of z with two cells each. Braced lists are evaluated left
        // to right, so the primitives are numbered in the order written.
        grid = {add(2, 0, -2, 1, -1, 1), add(5, 2, -1, 1, -1, 1),  // z below -1: bottom face, corner
                1, add(3, 3, 0, 1, 1, 1),                             // middle: buried, wall
                add(2, 0, 2, 1, 1, 1), add(5, 2, 1, 1, 1, 1)};        // top face, corner
    }
    NG2DData data() const {
        return {0.4f, grid, primitives, {rho_bins, rho_breaks}, {z_bins, z_breaks}, up, down, cylinders};
    }
};

TEST(NG2D, ResolvesAgainstItsProfile) {
    Pillar pillar;
    NG2D s(pillar.data());
    ASSERT_TRUE(s.has_data());
    struct Case {
        const char* name;
        Vec3f p;
        int contacts;
        Vec3f resolved, normal;
    };
    // The rounded edge is a circle of radius 1 about (2, 1); the point is pushed out along the
    // diagonal to 0.95 from that centre, which puts rho at about 2.672.
    float k = 0.95f * 0.70710677f;
    const Case cases[] = {
        {"top face", {1, 0, 1.5f}, 1, {1, 0, 1.95f}, {0, 0, 1}},
        {"bottom face", {0, 1, -1.5f}, 1, {0, 1, -1.95f}, {0, 0, -1}},
        {"wall", {0, 2.5f, 0}, 1, {0, 2.95f, 0}, {0, 1, 0}},
        {"rounded edge", {2.5f, 0, 1.5f}, 1, {2 + k, 0, 1 + k}, {0.70710677f, 0, 0.70710677f}},
        {"buried", {0.5f, 0, 0}, 1, {1.0f, 0, 0}, {1, 0, 0}},
        {"outside", {3.5f, 0, 0}, 0, {3.5f, 0, 0}, {}},
        {"outside the grid", {0, 0, 5}, 0, {0, 0, 5}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeContacts r = s.sweep(c.p, c.p);
        EXPECT_EQ(r.count, c.contacts);
        EXPECT_TRUE(near(r.position, c.resolved, 1e-4f)) << r.position.to_vec3();
        if (r.count) { EXPECT_TRUE(near(r.normals[0], c.normal, 1e-4f)) << r.normals[0].to_vec3(); }
    }
}

TEST(NG2D, RaysThroughTheAxisWalkTheProfileAndOthersTestThePlanes) {
    Pillar pillar;
    NG2D s(pillar.data());
    struct Case {
        const char* name;
        Vec3f from, dir;
        float distance;
        Vec3f normal;
    };
    // At y = 1 the wall of radius 3 is at x = 2 * sqrt(2), and this ray is expected 0.05 further
    // in, at about 2.778, after travelling 5 - 2.778 = 2.222. The expected normal divides that
    // point by 3 although it lies about 2.953 from the axis, so its length is slightly below 1.
    Vec3f off_axis_hit{2 * std::sqrt(2.0f) - 0.05f, 1, 0};
    const Case cases[] = {
        {"down the axis", {0, 0, 6}, {0, 0, -1}, 4, {0, 0, 1}},
        {"towards the axis", {6, 0, 0}, {-1, 0, 0}, 3, {1, 0, 0}},
        {"from inside, across the axis to the far wall", {0, -1, 0.5f}, {0, 1, 0}, 4, {0, 1, 0}},
        {"off the axis", {5, 1, 0}, {-1, 0, 0}, 2 * (2.5f - std::sqrt(2.0f)) + 0.05f,
         Vec3f{off_axis_hit.x / 3, 1.0f / 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeHit h = s.sweep_with_contact(c.from, c.dir, -c.dir);
        ASSERT_TRUE(h.hit);
        EXPECT_NEAR(h.distance, c.distance, 1e-4f);
        EXPECT_TRUE(near(h.normal, c.normal, 1e-3f)) << h.normal.to_vec3();
    }
    EXPECT_FALSE(s.sweep_with_contact({0, 0, 6}, {0, 0, 1}, {}).hit);
}

TEST(NG2D, ConstructionNeedsEveryArray) {
    Pillar pillar;
    NG2DData d = pillar.data();
    d.cylinders = {};
    EXPECT_FALSE(NG2D(d).has_data());
    d = pillar.data();
    // The pillar has 2 * 3 = 6 cells, so five entries leave the last one without a primitive.
    d.grid = std::span<const std::uint16_t>(pillar.grid).first(5);
    EXPECT_FALSE(NG2D(d).has_data());
}

}  // namespace
}  // namespace korvel
