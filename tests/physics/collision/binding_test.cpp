/*
 * Checks how the two shape-installing functions treat bad arguments on a live world. An array of
 * the wrong type, or one left out, makes the call return false, print the expected type to stderr
 * and keep the old shape. Arrays of the right type with unusable contents make it return true, yet
 * the world ends up with no shape. Each test first installs a good rounded box, so that keeping a
 * shape and losing it can be told apart.
 */
#include "physics/collision/binding.hpp"

#include <gtest/gtest.h>

#include "physics/rounded_box.hpp"

namespace korvel {
namespace {

TEST(Binding, WrongArrayTypesAreNamedAndInstallNothing) {
    test::RoundedBox box;
    auto world = BallWorld::create();
    ASSERT_TRUE(BallsCollisionPhysic_InitShapeNG3D(*world, 0.4f, box.args()));
    const Shape* installed = world->shape();
    ASSERT_NE(installed, nullptr);

    std::vector<float> grid_as_floats(box.grid.begin(), box.grid.end());
    std::vector<std::uint32_t> bins_unsigned(box.bins.begin(), box.bins.end());
    struct Case {
        NG3DArgs args;
        const char* message;
    };
    NG3DArgs wrong_grid = box.args(), wrong_table = box.args(), missing = box.args();
    wrong_grid.in_grid = grid_as_floats;
    wrong_table.in_table_z = bins_unsigned;
    missing.in_coords_y = {};
    const Case cases[] = {{wrong_grid, "Expecting: u16vector? in_grid\n"},
                          {wrong_table, "Expecting: s32vector? in_table_z\n"},
                          {missing, "Expecting: f32vector? in_coords_y\n"}};
    for (const auto& c : cases) {
        // Capture starts anew for each case because GetCapturedStderr ends it. The exact
        // comparison also fails if a second message is printed.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(BallsCollisionPhysic_InitShapeNG3D(*world, 0.4f, c.args));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(world->shape(), installed) << "the previous shape stays";
    }

    testing::internal::CaptureStderr();
    std::vector<float> corner{1, 2};
    std::vector<std::uint32_t> cells(4096, 0), words{0};
    std::vector<float> floats{0};
    // box.bins holds signed integers where the grid must be unsigned, and that mismatch is what
    // gets reported, not the two-float corners before it.
    EXPECT_FALSE(BallsCollisionPhysic_InitShapeUnionOf2(*world, 0.4f, {corner, corner, box.bins, words, floats}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Expecting: u32vector? in_Grid\n");
    EXPECT_EQ(world->shape(), installed);
}

TEST(Binding, WellTypedButBrokenArraysLeaveTheWorldWithoutAShape) {
    test::RoundedBox box;
    auto world = BallWorld::create();
    ASSERT_TRUE(BallsCollisionPhysic_InitShapeNG3D(*world, 0.4f, box.args()));
    // Five entries are too few for the box's cells, but the element type is right, so the type
    // check lets them through.
    std::vector<std::uint16_t> short_grid(box.grid.begin(), box.grid.begin() + 5);
    NG3DArgs broken = box.args();
    broken.in_grid = short_grid;
    EXPECT_TRUE(BallsCollisionPhysic_InitShapeNG3D(*world, 0.4f, broken)) << "the checks passed";
    EXPECT_FALSE(world->has_shape());
    EXPECT_EQ(world->create_ball({.position = {0, 0, 5}}), no_ball);
    // A corner array too short for a point makes an empty box: no data either.
    std::vector<float> corner{1, 2};
    std::vector<std::uint32_t> cells(4096, 14u << 24), words{0, 0};
    std::vector<float> floats{0, 0};
    EXPECT_TRUE(BallsCollisionPhysic_InitShapeUnionOf2(*world, 0.4f, {corner, corner, cells, words, floats}));
    EXPECT_FALSE(world->has_shape());
}

}  // namespace
}  // namespace korvel
