#include "foundation/maths.hpp"

#include <gtest/gtest.h>

using namespace korvel;

TEST(Maths, RotationAndTransform) {
    Vec3 r = transform(quat_gl_rotation(90, 0, 0, 1), Vec3{1, 0, 0});
    EXPECT_TRUE(near(r, Vec3{0, 1, 0}, 1e-6));
    EXPECT_EQ(quat_rotation(0.0, 1, 0, 0), quat_identity);
    EXPECT_EQ(quat_rotation(1.0, 0, 0, 0), quat_identity);
    EXPECT_EQ(quat_rotation(2 * PI, 0, 1, 0), quat_identity);
}

TEST(Maths, PowerBranches) {
    EXPECT_EQ(power(Quat{-1, 0, 0, 0}, 0.5), (Quat{-1, 0, 0, 0}));
    for (double t : {0.0, 0.3, 1.0}) EXPECT_EQ(power(quat_identity, t), quat_identity);
}

TEST(Maths, PivotInverseComposesToIdentity) {
    Pivot p{normalize(quat_rotation(0.7, 1, 2, 3)), Vec3{1, -2, 5}};
    EXPECT_TRUE(near(p * inverse(p), pivot_identity, 1e-6));
}

TEST(Maths, NormalizeLeavesDegenerateVectors) {
    EXPECT_EQ(normalize(Vec3{0, 0, 1e-12}), (Vec3{0, 0, 1e-12}));
}
