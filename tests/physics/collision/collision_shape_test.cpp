/*
 * Tests the command-grid shapes on small scenes whose surfaces can be worked out by hand: a sphere
 * of radius 2 and two crossing tori. A scene writes its primitives into a pair of parallel arrays,
 * gets back packed command words, and fills every grid cell with one of them, so any point in the
 * box meets the same solid. The tests then compare sides, sweeps, point queries and rays with
 * exact geometry, and finally break one part of a scene at a time to see construction refuse it.
 */
#include "physics/collision/collision_shape.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <vector>

namespace korvel {
namespace {

// Writes commands into the two parallel arrays of a grid shape.
struct Commands {
    std::vector<std::uint32_t> words;
    std::vector<float> floats;

    // Returns a command word with the kind in the top 8 bits and the index of its first argument
    // below. Each float also pushes a filler word, so that one index serves both arrays and they
    // stay equally long. The sphere in sphere_grid is added first, so its command is 9 << 24 | 0
    // and its centre and radius sit at floats 0 to 3.
    std::uint32_t add(std::uint32_t kind, std::initializer_list<float> args) {
        auto at = std::uint32_t(words.size());
        for (float f : args) {
            words.push_back(0xFFFFFFFFu);
            floats.push_back(f);
        }
        return kind << 24 | at;
    }
    // Mirrors add with the roles swapped: the operands are command words, and the floats are
    // padding. Operands must be added first, since their words are needed here.
    std::uint32_t combine(std::uint32_t kind, std::initializer_list<std::uint32_t> commands) {
        auto at = std::uint32_t(words.size());
        for (std::uint32_t c : commands) {
            words.push_back(c);
            floats.push_back(0);
        }
        return kind << 24 | at;
    }
    // The last two arguments are derived from the radii and must agree with them: R = 3 and r = 2
    // give 9 - 4 = 5 and 4 * 9 = 36.
    std::uint32_t torus(float cx, Vec3f n, float h, float R, float r) {
        return add(12, {cx, 0, 0, n.x, n.y, n.z, h, R, r, R * R - r * r, 4 * R * R});
    }
};

struct Grid {
    Commands commands;
    std::vector<std::uint32_t> cells = std::vector<std::uint32_t>(CollisionShape::nb_cells, 0);
    float half = 4;

    void fill(std::uint32_t command) { std::fill(cells.begin(), cells.end(), command); }
    CollisionShapeData data() const {
        return {Vec3{-half, -half, -half}, Vec3{half, half, half}, cells, commands.words, commands.floats};
    }
};

Grid sphere_grid() {
    Grid g;
    g.fill(g.commands.add(9, {0, 0, 0, 2}));
    return g;
}

// The two crossing tori of the game's one union-of-two planet.
Grid two_tori() {
    Grid g;
    g.half = 8;
    std::uint32_t a = g.commands.torus(1.5f, {0, 0, 1}, 0, 3, 2);
    std::uint32_t b = g.commands.torus(-1.5f, {0, 1, 0}, 0, 3, 2);
    // Each torus takes 11 slots, so the first starts at 0, the second at 11, and the union's two
    // operand words at 22.
    g.fill(g.commands.combine(14, {a, b}));
    return g;
}

TEST(CollisionShape, SidesHaveADeadZone) {
    Grid g = sphere_grid();
    CollisionShape s(g.data());
    ASSERT_TRUE(s.has_data());
    EXPECT_EQ(s.side({0, 0, 0}), -1);
    // Only 0.005 outside the sphere still counts as on the surface, so side answers 0 rather than
    // 1.
    EXPECT_EQ(s.side({0, 0, 2.005f}), 0);
    EXPECT_EQ(s.side({0, 0, 3}), 1);
    EXPECT_EQ(s.side({0, 0, 5}), 1) << "outside the box";
}

TEST(CollisionShape, SweepsStopOnTheSurfaceAndSlideAlongIt) {
    Grid g = sphere_grid();
    CollisionShape s(g.data());
    ShapeContacts head_on = s.sweep({0, 0, 3}, {0, 0, 1});
    ASSERT_EQ(head_on.count, 1);
    EXPECT_TRUE(near(head_on.position, {0, 0, 2}, 1e-4f));
    EXPECT_TRUE(near(head_on.normals[0], {0, 0, 1}, 1e-4f));
    // A glancing motion keeps going along the tangent plane and never ends inside.
    ShapeContacts glancing = s.sweep({0, 0, 3}, {1, 0, 1});
    // The target (1, 0, 1) is only about 1.41 from the centre, so the sweep has to be stopped; the
    // bound allows it to end at most 0.011 below the surface.
    EXPECT_GE(length(glancing.position), 2.0f - 0.011f);
    EXPECT_GT(glancing.position.x, 0.1f);
    // From inside, the contact query resolves to the surface.
    ShapeContacts inside = s.sweep({0, 0, 1}, {0, 0, 1});
    ASSERT_EQ(inside.count, 1);
    EXPECT_TRUE(near(inside.position, {0, 0, 2}, 1e-4f));
    EXPECT_TRUE(s.point_query({0, 0, 1.5f}));
    EXPECT_FALSE(s.point_query({0, 0, 2.5f}));
}

TEST(CollisionShape, RaysWalkTheCellsFromOutsideTheBox) {
    Grid g = sphere_grid();
    CollisionShape s(g.data());
    ShapeHit inside_box = s.sweep_with_contact({0, 0, 3.5f}, {0, 0, -1}, {0, 0, 1});
    ASSERT_TRUE(inside_box.hit);
    EXPECT_NEAR(inside_box.distance, 1.5f, 1e-4f);
    EXPECT_TRUE(near(inside_box.normal, {0, 0, 1}, 1e-4f));
    ShapeHit from_far = s.sweep_with_contact({0.5f, 0, 10}, {0, 0, -1}, {0, 0, 1});
    ASSERT_TRUE(from_far.hit);
    // At x = 0.5 the sphere's surface is at z = sqrt(4 - 0.25), about 1.936, so the ray travels
    // about 8.064, starting well above the box top at z = 4.
    EXPECT_NEAR(from_far.distance, 10 - std::sqrt(4 - 0.25f), 1e-4f);
    EXPECT_FALSE(s.sweep_with_contact({0, 0, 10}, {0, 0, 1}, {0, 0, -1}).hit);
    EXPECT_FALSE(s.sweep_with_contact({3, 3, 0}, {0, 0, 1}, {0, 0, -1}).hit) << "misses the sphere";
}

TEST(CollisionShapeUnionOf2, SweepKeepsTheBallASkinInsideTheTubes) {
    Grid g = two_tori();
    CollisionShapeUnionOf2 s(0.4f, g.data());
    ASSERT_TRUE(s.has_data());
    // At x = 4.5 the first torus has the top of its tube at z = 2, while the second reaches only
    // to x = 3.5. The target lies 0.1 deep and comes back to z = 1.95, leaving the ball 0.05
    // inside.
    ShapeContacts c = s.sweep({4.5f, 0, 2.5f}, {4.5f, 0, 1.9f});
    ASSERT_EQ(c.count, 1);
    EXPECT_TRUE(near(c.normals[0], {0, 0, 1}, 1e-3f));
    EXPECT_TRUE(near(c.position, {4.5f, 0, 1.95f}, 1e-3f));
    EXPECT_TRUE(s.point_query(c.position)) << "found again by the next query";
    // A motion that ends outside arrives where it was going, with no contact.
    ShapeContacts free = s.sweep({0, 0, 7}, {0, 0.5f, 7});
    EXPECT_EQ(free.count, 0);
    EXPECT_EQ(free.position, (Vec3f{0, 0.5f, 7}));
}

TEST(CollisionShapeUnionOf2, RayFindsATorusByNewtonSteps) {
    Grid g = two_tori();
    CollisionShapeUnionOf2 s(0.4f, g.data());
    ShapeHit h = s.sweep_with_contact({4.5f, 0, 5}, {0, 0, -1}, {0, 0, 1});
    ASSERT_TRUE(h.hit);
    EXPECT_NEAR(h.distance, 3.0f, 0.01f);
    EXPECT_TRUE(near(h.position, {4.5f, 0, 2}, 0.01f));
    EXPECT_GT(h.normal.z, 0.99f);
}

TEST(CollisionShape, ConstructionRefusesBrokenCommands) {
    auto valid = [](Grid g) { return CollisionShape(g.data()).has_data(); };
    Grid ok = sphere_grid();
    EXPECT_TRUE(valid(ok));
    Grid short_args = sphere_grid();
    // Both arrays shrink together, so their lengths still match and only the missing radius is
    // wrong.
    short_args.commands.words.pop_back();
    short_args.commands.floats.pop_back();
    EXPECT_FALSE(valid(short_args)) << "a sphere without its radius";
    Grid unknown = sphere_grid();
    // One bad cell among otherwise good ones is enough to refuse the whole shape.
    unknown.cells[7] = 40u << 24;
    EXPECT_FALSE(valid(unknown)) << "unknown command kind";
    Grid cycle;
    std::uint32_t self = 14u << 24 | 0;  // a union whose operands are itself
    cycle.commands.words = {self, self};
    cycle.commands.floats = {0, 0};
    cycle.fill(self);
    EXPECT_FALSE(valid(cycle)) << "commands nested without end";
    Grid none = sphere_grid();
    none.commands.words.clear();
    none.commands.floats.clear();
    EXPECT_FALSE(valid(none)) << "no argument array";
    Grid flat = sphere_grid();
    flat.half = 0;
    EXPECT_FALSE(valid(flat)) << "an empty box";
    EXPECT_FALSE(CollisionShapeUnionOf2(0.4f, sphere_grid().data()).has_data()) << "no union cell";
}

}  // namespace
}  // namespace korvel
