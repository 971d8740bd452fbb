/*
 * Checks the curves that turn a time or position into a value, given as letters or as points, and
 * the small blending helpers. Letter curves are shared through a cache, so equal arguments must
 * give the same object. Outside their range, both kinds hold their end values.
 */
#include "foundation/curves.hpp"

#include "foundation/error.hpp"

#include <gtest/gtest.h>

using namespace korvel;

TEST(Curves, LetterCurvesInterpolateAndClampToTheEnds) {
    struct Case {
        double x0, x1, y0, y1;
        const char* letters;
        double x, expect;
    } cases[] = {
        {0, 1, 0, 10, "az", 0, 0},      {0, 1, 0, 10, "az", 0.5, 5},  {0, 1, 0, 10, "az", 1, 10},
        {0, 1, 0, 10, "az", -3, 0},     {0, 1, 0, 10, "az", 7, 10},   {0, 1, 0, 10, "AZ", 0.5, 5},
        {0, 1, 0, 1, "aza", 0.5, 1},    {0, 1, 0, 1, "aza", 1, 0},    {0, 1, 0, 1, "aza", 0.25, 0.5},
        {0, 4, 0, 1, "m", 2.2, 0.48},   {2, 2, 0, 1, "za", 2, 1},     {0, 1, 0, 1, "by", 0, 0.04},
        {0, 1, 0, 1, "by", 1, 0.96},    {10, 20, 5, 6, "az", 12.5, 5.25},
    };
    // Letters are evenly spaced heights, a = 0 to z = 1, so m is 12/25 = 0.48. They are stretched
    // over x0..x1 and y0..y1: "az" from 10 to 20 and 5 to 6 gives 5.25 at 12.5. With x0 equal to
    // x1, the first letter counts.
    for (const Case& c : cases)
        EXPECT_NEAR((*make_curveT(c.x0, c.x1, c.y0, c.y1, c.letters))(c.x), c.expect, 1e-6)
            << c.letters << " at " << c.x;
}

TEST(Curves, LetterCurvesAreMemoized) {
    CurveTRef a = make_curveT(0, 1, 0, 2, "amz"), b = make_curveT(0, 1, 0, 2, "amz");
    // Compares the references, not the curves' values: the second call must return the object made
    // by the first.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, make_curveT(0, 1, 0, 3, "amz"));
    EXPECT_EQ(make_curveT01("az"), make_curveT(0.0, 1.0, 0.0, 1.0, "az"));
    EXPECT_THROW(make_curveT(0, 1, 0, 1, ""), Error);
}

TEST(Curves, PointCurves) {
    // The list holds x and y in turn, so an odd count or an empty list is an error, and one pair
    // makes a constant.
    Curve c = make_curve({0, 0, 1, 10, 2, 0});
    EXPECT_DOUBLE_EQ(c(0.5), 5.0);
    EXPECT_DOUBLE_EQ(c(1.5), 5.0);
    EXPECT_DOUBLE_EQ(c(-1), 0.0);
    EXPECT_DOUBLE_EQ(c(3), 0.0);
    EXPECT_DOUBLE_EQ(make_curve({4, 7})(100), 7.0);
    EXPECT_THROW(make_curve({1, 2, 3}), Error);
    EXPECT_THROW(make_curve({}), Error);
}

TEST(Curves, BlendsAndClamps) {
    EXPECT_DOUBLE_EQ(clamp(5, 0, 3), 3);
    EXPECT_DOUBLE_EQ(clamp(-1, 0, 3), 0);
    EXPECT_DOUBLE_EQ(clamp01(1.5), 1.0);
    EXPECT_DOUBLE_EQ(from_to(2.0, 4.0)(0.25), 2.5);
    EXPECT_EQ(from_to(Vec3{0, 0, 0}, Vec3{2, 4, 6})(0.5), (Vec3{1, 2, 3}));
    EXPECT_DOUBLE_EQ(lerp(1.0, 3.0, 0.5), 2.0);
    // One second at 4 samples a second gives 5 values, because both ends are included.
    auto samples = resample([](double t) { return t * 2; }, {.duration = 1.0, .sampling_rate = 4});
    EXPECT_EQ(samples, (std::vector<double>{0, 0.5, 1, 1.5, 2}));
}
