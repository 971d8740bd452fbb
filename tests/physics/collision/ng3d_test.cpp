/*
 * Tests the three-dimensional grid shape from its parts up to the whole. Single primitives are
 * resolved directly against a table of points. A one-cell grid that pushes every point then
 * exposes the stops a sweep makes, and a rounded box checks sweeps, point queries and rays on
 * faces, edges and corners. A two-cell grid pins down which surfaces a ray may hit, and the last
 * test breaks the input arrays one by one and checks that a shape without data stays inert.
 */
#include "physics/collision/ng3d.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/rounded_box.hpp"

namespace korvel {
namespace {

constexpr float eps = 1e-5f;

struct PrimitiveCase {
    const char* name;
    int kind;
    GridPrimitive primitive;
    Vec3f point;
    int contacts;
    Vec3f resolved;
    Vec3f first_normal;
};

// Centre at the origin, all signs positive, then the radius and its inverse, both 1. With these
// values the resolved distances in the table read directly as fractions of the radius.
const GridPrimitive plus_signs{{0, 0, 0}, {1, 1, 1}, 1.0f, 1.0f};

TEST(NG3DPrimitives, ResolveTable) {
    // Points settle 0.05 inside a surface of radius 1. Flat faces ignore a point in that band, so
    // z = -0.03 gives no contact while -0.06 comes back to -0.05. The cylinder does report one
    // there: 0.97 is drawn in to 0.95. A buried point moves 0.5 away from the centre, so (3, 0,
    // 4), at distance 5, grows by a tenth to (3.3, 0, 4.4); at the centre itself, which has no
    // outward direction, +z is used.
    const PrimitiveCase cases[] = {
        {"face inside the skin band", 4, plus_signs, {0, 0, -0.03f}, 0, {0, 0, -0.03f}, {}},
        {"face deeper than the skin", 4, plus_signs, {0, 0, -0.06f}, 1, {0, 0, -0.05f}, {0, 0, 1}},
        {"face exactly on its active surface", 4, plus_signs, {0, 0, -0.05f}, 1, {0, 0, -0.05f}, {0, 0, 1}},
        {"face outside", 4, plus_signs, {0, 0, 0.5f}, 0, {0, 0, 0.5f}, {}},
        {"face with a negative sign", 2, {{1, 0, 0}, {-1, 1, 1}, 1, 1}, {1.5f, 0, 0}, 1, {1.05f, 0, 0}, {-1, 0, 0}},
        {"inside edge, both faces", 5, plus_signs, {-0.2f, -0.3f, 1}, 2, {-0.05f, -0.05f, 1}, {1, 0, 0}},
        {"inside edge, one face", 5, plus_signs, {0.2f, -0.3f, 1}, 1, {0.2f, -0.05f, 1}, {0, 1, 0}},
        {"inside edge, free", 5, plus_signs, {0.2f, 0.3f, 1}, 0, {0.2f, 0.3f, 1}, {}},
        {"corner, three faces", 8, plus_signs, {-1, -1, -1}, 3, {-0.05f, -0.05f, -0.05f}, {1, 0, 0}},
        {"corner falls back to an edge", 8, plus_signs, {0.5f, -1, -1}, 2, {0.5f, -0.05f, -0.05f}, {0, 1, 0}},
        {"cylinder along z, deep", 11, plus_signs, {0.5f, 0, 3}, 1, {0.95f, 0, 3}, {1, 0, 0}},
        {"cylinder along z, in the skin band", 11, plus_signs, {0, 0.97f, 3}, 1, {0, 0.95f, 3}, {0, 1, 0}},
        {"cylinder along z, outside", 11, plus_signs, {1.2f, 0, 3}, 0, {1.2f, 0, 3}, {}},
        {"sphere", 19, plus_signs, {0, 0.3f, 0}, 1, {0, 0.95f, 0}, {0, 1, 0}},
        {"sphere, outside", 19, plus_signs, {0, 1.1f, 0}, 0, {0, 1.1f, 0}, {}},
        {"buried", 1, plus_signs, {3, 0, 4}, 1, {3.3f, 0, 4.4f}, {0.6f, 0, 0.8f}},
        {"buried at the centre", 1, plus_signs, {0, 0, 0}, 1, {0, 0, 0.5f}, {0, 0, 1}},
        {"capped cylinder, inside the radius", 18, plus_signs, {0.5f, 0, -0.5f}, 1, {0.95f, 0, -0.05f}, {1, 0, 0}},
        {"capped cylinder, beyond the radius", 18, plus_signs, {2, 0, -0.5f}, 1, {2, 0, -0.05f}, {0, 0, 1}},
        {"three cylinders, inside all", 15, plus_signs, {0.2f, 0.2f, 0.2f}, 3,
         {0.95f * 0.70710677f, 0.95f * 0.70710677f, 0.95f * 0.70710677f}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3f p = c.point, normals[shape_max_normals];
        // The call moves p in place and fills normals, of which only the first n entries may be
        // read.
        int n = resolve_grid_primitive(c.kind, c.primitive, p, normals);
        EXPECT_EQ(n, c.contacts);
        EXPECT_TRUE(near(p, c.resolved, eps)) << p.to_vec3();
        if (n > 0) { EXPECT_TRUE(near(normals[0], c.first_normal, eps)) << normals[0].to_vec3(); }
        for (int k = 0; k < n; ++k) EXPECT_NEAR(length(normals[k]), 1.0f, eps);
    }
}

TEST(NG3DPrimitives, CrossingCylindersLandOnTheirBlend) {
    // The point is equally far from all three axes. The two normals expected below point straight
    // away from the x axis and from the y axis, and both contacts share the one resolved position
    // at distance 0.95 from the centre.
    Vec3f p{0.3f, 0.3f, 0.3f}, normals[shape_max_normals];
    ASSERT_EQ(resolve_grid_primitive(12, plus_signs, p, normals), 2);
    EXPECT_NEAR(length(p), 0.95f, eps);
    EXPECT_TRUE(near(normals[0], unit(Vec3f{0, 1, 1}), eps));
    EXPECT_TRUE(near(normals[1], unit(Vec3f{1, 0, 1}), eps));
}

// One cell over the whole grid, every point in it buried: each resolve pushes 0.5 outward,
// which makes the sweep's intermediate stops visible.
NG3D buried_everywhere(float step) {
    // Entry 1 means primitive 0 of kind 1, the buried kind. The arrays are static so that they
    // outlive this function, whatever the returned shape keeps of them.
    static const std::uint16_t grid[] = {1};
    static const float primitives[] = {0, 0, 0, 1, 1, 1, 1, 1};
    static const std::int32_t bins[] = {0, 0};
    static const float breakpoints[] = {-8, 8};
    GridAxisData axis{bins, breakpoints};
    return NG3D({step, grid, primitives, axis, axis, axis});
}

// Restates the buried push independently of the shape: half a unit along the direction from the
// origin. The point must not be the origin, where the division has no result.
Vec3f pushed(const Vec3f& p) { return p + 0.5f * (1.0f / length(p)) * p; }

TEST(NG3D, SweepResolvesAtEachStepOfTheMotion) {
    NG3D shape = buried_everywhere(0.4f);
    ASSERT_TRUE(shape.has_data());
    Vec3f from{5, 0, 0}, d{0, 1, 0};
    // A motion of length 1.0 stops at 0.4, 0.8 and 1.0 of it.
    Vec3f r1 = pushed(from + 0.4f * d), r2 = pushed(r1 + 0.4f * d), r3 = pushed(r2 + (1.0f - 0.8f) * d);
    ShapeContacts c = shape.sweep(from, from + d);
    // Three stops each push the point, yet the answer holds one contact: they are not added up.
    EXPECT_EQ(c.count, 1);
    EXPECT_TRUE(near(c.position, r3, 1e-4f)) << c.position.to_vec3() << " vs " << r3.to_vec3();
    // A motion shorter than the step resolves once, at its end.
    ShapeContacts s = shape.sweep(from, from + 0.3f * d);
    EXPECT_TRUE(near(s.position, pushed(from + 0.3f * d), eps));
    // Outside the grid nothing collides.
    EXPECT_EQ(shape.sweep({9, 0, 0}, {9, 0, 0}).count, 0);
}

TEST(NG3D, RoundedBoxSweepsStopOnTheActiveSurface) {
    test::RoundedBox box;
    NG3D shape(box.data());
    ASSERT_TRUE(shape.has_data());
    ShapeContacts top = shape.sweep({0.2f, -0.3f, 3.5f}, {0.2f, -0.3f, 2.0f});
    ASSERT_EQ(top.count, 1);
    // The top face is at z = 3 and its primitive has radius 1.5, so the resting depth is 0.05 *
    // 1.5 = 0.075, which gives 2.925.
    EXPECT_TRUE(near(top.position, {0.2f, -0.3f, 2.925f}, eps));
    EXPECT_TRUE(near(top.normals[0], {0, 0, 1}, eps));
    // Over a rounded edge the normal is radial from the edge's axis.
    ShapeContacts edge = shape.sweep({2.6f, 0, 2.6f}, {2.4f, 0, 2.4f});
    ASSERT_EQ(edge.count, 1);
    EXPECT_TRUE(near(edge.normals[0], unit(Vec3f{1, 0, 1}), eps));
    // The edge's axis passes through x = z = 1.5. The target is about 1.27 from it and is moved
    // out to 0.95 * 1.5 = 1.425.
    EXPECT_NEAR(length(edge.position - Vec3f{1.5f, 0, 1.5f}), 1.425f, eps);
    EXPECT_TRUE(shape.point_query({0, 0, 2.9f}));
    EXPECT_FALSE(shape.point_query({0, 0, 3.0f}));
}

TEST(NG3D, RayCastsHitFacesEdgesAndCorners) {
    test::RoundedBox box;
    NG3D shape(box.data());
    struct RayCase {
        const char* name;
        Vec3f from, dir;
        bool hit;
        float distance;
        Vec3f normal;
    };
    Vec3f diagonal = unit(Vec3f{-1, -1, -1});
    // Rays stop 0.025 below the true surface, less deep than the 0.075 where sweeps come to rest:
    // a face at 3 is met at 2.975. The corner is a sphere of radius 1.5 about (1.5, 1.5, 1.5), so
    // the diagonal ray covers 8.5 * sqrt(3) - 1.475, about 13.247.
    const RayCase cases[] = {
        {"down onto the top face from outside the grid", {0.5f, 0.5f, 10}, {0, 0, -1}, true, 10 - 2.975f, {0, 0, 1}},
        {"onto a corner", {10, 10, 10}, diagonal, true, 8.5f * std::sqrt(3.0f) - 1.475f, -diagonal},
        {"onto a side from inside the grid", {5, 0.2f, 0}, {-1, 0, 0}, true, 5 - 2.975f, {1, 0, 0}},
        {"pointing away from outside the grid", {0, 0, 10}, {0, 0, 1}, false, 0, {}},
        // The face plane lies behind the origin: no hit rather than a negative distance.
        {"pointing away from inside the grid", {0, 0, 4}, {0, 0, 1}, false, 0, {}},
        {"passing over the box", {0, 0, 4}, {1, 0, 0}, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShapeHit h = shape.sweep_with_contact(c.from, c.dir, -c.dir);
        EXPECT_EQ(h.hit, c.hit);
        if (!c.hit) {
            // A miss is marked by the distance value, and the normal is simply the fallback passed
            // as the third argument.
            EXPECT_EQ(h.distance, shape_no_hit);
            EXPECT_EQ(h.normal, -c.dir);
            continue;
        }
        EXPECT_GE(h.distance, 0);
        EXPECT_NEAR(h.distance, c.distance, 1e-4f);
        EXPECT_TRUE(near(h.normal, c.normal, 1e-4f)) << h.normal.to_vec3();
        EXPECT_TRUE(near(h.position, c.from + h.distance * c.dir, 1e-4f));
    }
}

// Two cells along x, [-4, 0] empty and [0, 4] holding one primitive whose surface lies
// wholly in the empty cell: a ray along +x crosses that surface before it reaches the cell.
struct TwoCells {
    std::uint16_t grid[2];
    float primitive[8];
    // Two bins along x, one for each cell, followed by a closing entry; y and z have a single
    // cell, so all their bins name cell 0.
    std::int32_t x_bins[3] = {0, 1, 1}, bins[2] = {0, 0};
    float x_breakpoints[3] = {-4, 0, 4}, breakpoints[2] = {-4, 4};
    NG3D shape() const { return NG3D({0.4f, grid, primitive, {x_bins, x_breakpoints}, {bins, breakpoints}, {bins, breakpoints}}); }
};

TEST(NG3D, RayCastsCountOnlyTheSurfaceOfTheCellTheyCross) {
    // A cylinder along z about (-2, 0): the second cell holds none of it.
    TwoCells cylinder{{0, 0 << 5 | 11}, {-2, 0, 0, 1, 1, 1, 1, 1}};
    NG3D free = cylinder.shape();
    ASSERT_TRUE(free.has_data());
    EXPECT_FALSE(free.sweep_with_contact({-8, 0, 0}, {1, 0, 0}, {}).hit);
    // The face x = -1 with the solid beyond it: the second cell is solid throughout, so a
    // ray stepping into it meets the solid where it enters the cell.
    TwoCells face{{0, 0 << 5 | 2}, {-1, 0, 0, -1, 1, 1, 1, 1}};
    NG3D solid = face.shape();
    ShapeHit h = solid.sweep_with_contact({-8, 0.5f, 0.5f}, {1, 0, 0}, {});
    ASSERT_TRUE(h.hit);
    // The face itself would be met after 7, at x = -1, but that cell is empty; the hit is counted
    // at x = 0, where the solid cell begins, after 8.
    EXPECT_NEAR(h.distance, 8, 1e-4f);
    EXPECT_TRUE(near(h.position, {0, 0.5f, 0.5f}, 1e-4f)) << h.position.to_vec3();
    EXPECT_TRUE(near(h.normal, {-1, 0, 0}, eps));
    // From inside that cell the ray leaves the solid and answers no hit, as before.
    EXPECT_FALSE(solid.sweep_with_contact({2, 0, 0}, {1, 0, 0}, {}).hit);
}

TEST(NG3D, ConstructionRefusesBrokenArrays) {
    test::RoundedBox box;
    std::vector<std::uint16_t> short_grid(box.grid.begin(), box.grid.end() - 1);
    std::vector<std::uint16_t> bad_primitive = box.grid;
    // Grid entries hold the primitive index above five bits of kind. Here the index is out of
    // range with a valid kind; the next one has a valid index and an unknown kind.
    bad_primitive[0] = std::uint16_t(99 << 5 | 2);
    std::vector<std::uint16_t> bad_kind = box.grid;
    bad_kind[0] = std::uint16_t(1 << 5 | 25);
    std::vector<std::int32_t> bad_bins = box.bins;
    bad_bins[3] = 7;
    std::vector<float> unordered = {-7, 1.5f, -1.5f, 7};
    std::vector<float> one_breakpoint = {-7};
    // Replaces only the y axis of a good box, so a refusal can come from nothing but the bins or
    // breakpoints given.
    auto with_axis = [&](std::span<const std::int32_t> bins, std::span<const float> bp) {
        NG3DData d = box.data();
        d.y = {bins, bp};
        return NG3D(d).has_data();
    };
    NG3DData d = box.data();
    EXPECT_TRUE(NG3D(d).has_data());
    d.grid = short_grid;
    EXPECT_FALSE(NG3D(d).has_data()) << "grid shorter than the cells";
    // Starting again from good data before each change keeps the faults apart, so each refusal has
    // a single cause.
    d = box.data();
    d.grid = bad_primitive;
    EXPECT_FALSE(NG3D(d).has_data()) << "grid entry naming a missing primitive";
    d.grid = bad_kind;
    EXPECT_FALSE(NG3D(d).has_data()) << "unknown primitive kind";
    d = box.data();
    d.primitives = {};
    EXPECT_FALSE(NG3D(d).has_data()) << "no primitives";
    d = box.data();
    d.step = 0;
    EXPECT_FALSE(NG3D(d).has_data()) << "a step that would never advance";
    EXPECT_FALSE(with_axis(bad_bins, box.breakpoints)) << "bin naming no cell";
    EXPECT_FALSE(with_axis(box.bins, unordered)) << "breakpoints out of order";
    EXPECT_FALSE(with_axis(box.bins, one_breakpoint)) << "a single breakpoint";
    EXPECT_FALSE(with_axis({}, box.breakpoints)) << "no bins";
    // A shape without data never collides or answers a hit.
    d.grid = short_grid;
    NG3D broken(d);
    EXPECT_EQ(broken.sweep({0, 0, 0}, {0, 0, 0}).count, 0);
    EXPECT_FALSE(broken.sweep_with_contact({0, 0, 10}, {0, 0, -1}, {}).hit);
}

}  // namespace
}  // namespace korvel
