/*
 * Checks the geometry, number, bit set and packed storage helpers against results worked out by
 * hand or against properties that must hold, such as a constant radius or a facing axis. Rotations
 * and pivots are mostly judged by what they do to a vector, within a tolerance because their
 * components are stored as floats. Exact equality is kept for values that must pass through
 * unchanged, for special cases, and for the last test, where the final bit is the subject.
 */
#include "foundation/bits.hpp"
#include "foundation/maths.hpp"
#include "foundation/packed.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

using namespace korvel;

TEST(Maths, RotationAndTransform) {
    // This rotation takes its angle in degrees, whereas quat_rotation below takes radians. A
    // quarter turn about z carries the x axis onto y.
    Vec3 r = transform(quat_gl_rotation(90, 0, 0, 1), Vec3{1, 0, 0});
    EXPECT_TRUE(near(r, Vec3{0, 1, 0}, 1e-6));
    EXPECT_EQ(quat_rotation(0.0, 1, 0, 0), quat_identity);
    // An axis of zero length has no direction, and must give the identity instead of a division by
    // zero.
    EXPECT_EQ(quat_rotation(1.0, 0, 0, 0), quat_identity);
    // The cosine of half this angle is -1, so the plain formula would give the negated quaternion,
    // which is the same rotation but not equal to the identity.
    EXPECT_EQ(quat_rotation(2 * PI, 0, 1, 0), quat_identity);
}

TEST(Maths, PowerBranches) {
    // With a zero vector part there is no axis to scale the angle about, so the input comes back
    // unchanged.
    EXPECT_EQ(power(Quat{-1, 0, 0, 0}, 0.5), (Quat{-1, 0, 0, 0}));
    for (double t : {0.0, 0.3, 1.0}) EXPECT_EQ(power(quat_identity, t), quat_identity);
}

TEST(Maths, PivotInverseComposesToIdentity) {
    Pivot p{normalize(quat_rotation(0.7, 1, 2, 3)), Vec3{1, -2, 5}};
    EXPECT_TRUE(near(p * inverse(p), pivot_identity, 1e-6));
}

TEST(Maths, NormalizeLeavesDegenerateVectors) {
    // Scaling so short a vector would magnify rounding noise into a direction, so it is left as it
    // is and not turned into (0, 0, 1).
    EXPECT_EQ(normalize(Vec3{0, 0, 1e-12}), (Vec3{0, 0, 1e-12}));
}

// Every combination of pivot, rotation and translation composes as "a after b".
TEST(Maths, PivotMulComposesEveryKind) {
    using Op = std::variant<Pivot, Quat, Vec3>;
    // Composing with a zero translation changes nothing about the operation but turns any of the
    // three kinds into a Pivot.
    auto as_pivot = [](const Op& o) {
        return std::visit([](const auto& v) { return pivot_mul(v, Vec3{}); }, o);
    };
    Quat q1 = quat_rotation(0.4, 1, 0, 0), q2 = quat_rotation(-1.1, 0, 1, 1);
    Op ops[] = {Pivot{q1, Vec3{1, 2, 3}}, q2, Vec3{-4, 0.5, 2}};
    Vec3 p{0.3, -0.7, 1.9};
    for (const Op& a : ops)
        for (const Op& b : ops) {
            // Visiting two variants at once selects the overload for the actual pair of kinds, so
            // the loops cover all nine.
            Pivot ab = std::visit([](const auto& x, const auto& y) { return pivot_mul(x, y); }, a, b);
            Vec3 expect = transform(as_pivot(a), transform(as_pivot(b), p));
            EXPECT_TRUE(near(transform(ab, p), expect, 1e-5)) << a.index() << " after " << b.index();
        }
    EXPECT_EQ(pivot_mul(Vec3{1, 2, 3}, Vec3{1, 1, 1}), (Pivot{quat_identity, Vec3{2, 3, 4}}));
    // Vectors are multiplied as quaternions with a zero real part, which comes first: i times j is
    // k.
    EXPECT_EQ(quat_mul(Vec3{1, 0, 0}, Vec3{0, 1, 0}), (Quat{0, 0, 0, 1}));
}

TEST(Maths, RayToSphere) {
    Ray3 r{Vec3{0, 0, -10}, Vec3{0, 0, 1}};
    // Radius 2 puts the near surface at z = -2, which is 8 away from the start at z = -10.
    EXPECT_DOUBLE_EQ(ray3_t_to_sphere(r, Vec3{0, 0, 0}, 4.0), 8.0);  // squared radius 4
    Ray3 miss{Vec3{5, 0, -10}, Vec3{0, 0, 1}};
    EXPECT_EQ(ray3_t_to_sphere(miss, Vec3{0, 0, 0}, 4.0), std::numeric_limits<double>::infinity());
    // This ray passes 5 from the centre and misses. With the last argument true the answer is the
    // point of closest approach, 10 along the ray, instead of infinity.
    EXPECT_DOUBLE_EQ(ray3_t_to_sphere(miss, Vec3{0, 0, 0}, 4.0, true), 10.0);
}

TEST(Maths, SphericPivotFacesTheCentreAtEveryLatitude) {
    for (double lat : {-90.0, -60.0, -5.0, 0.0, 30.0, 60.0, 89.0, 90.0})
        for (double lon : {0.0, 100.0, -170.0}) {
            Pivot p = make_spheric_pivot(dg(lat), dg(lon), 7.0);
            Vec3 z = transform_normal(p, Vec3{0, 0, 1});
            // The centre is the origin, so the direction from the pivot to it is -p.T.
            EXPECT_TRUE(near(z, normalize(-p.T), 1e-5)) << lat << " " << lon << " z " << z;
            EXPECT_NEAR(spheric_pivot_radius(p), 7.0, 1e-5);
            EXPECT_NEAR(spheric_pivot_lattitude(p), dg(lat), 1e-5);
            // At a pole all longitudes meet in one point, so the longitude cannot be read back
            // from the position.
            if (std::fabs(lat) < 90) {
                EXPECT_NEAR(spheric_pivot_longitude(p), dg(lon), 1e-5);
            }
            EXPECT_NEAR(length(p.Q), 1.0, 1e-6);
        }
}

TEST(Maths, AlignToNormalTurnsPastNinetyDegrees) {
    // The first normal is exactly opposite to the z axis, where a cross product gives no rotation
    // axis; the next two lie beyond ninety degrees and the last is right at it.
    for (Vec3 n : {Vec3{0, 0, -1}, normalize(Vec3{-1, 0, -1}), normalize(Vec3{0, 1, -3}), Vec3{0, 1, 0}}) {
        Pivot p = pivot_align_to_normal(Pivot{quat_identity, Vec3{1, 2, 3}}, n);
        EXPECT_TRUE(near(transform_normal(p, Vec3{0, 0, 1}), n, 1e-5)) << n;
        EXPECT_EQ(p.T, (Vec3{1, 2, 3}));
    }
}

TEST(Maths, SphericMovesTravelArcsAndKeepFacingTheCentre) {
    Pivot p = make_spheric_pivot(dg(20), dg(40), 5.0);
    for (Pivot m : {spheric_pivot_move_x(p, 1.5), spheric_pivot_move_y(p, -0.8)}) {
        EXPECT_NEAR(spheric_pivot_radius(m), 5.0, 1e-5);
        EXPECT_TRUE(near(transform_normal(m, Vec3{0, 0, 1}), normalize(-m.T), 1e-5));
    }
    // A move is a length along the arc, so the angle seen from the centre is length over radius:
    // 1.5 / 5 = 0.3 radians. The arc cosine drops the sign, hence the positive 0.8 for the move by
    // -0.8.
    EXPECT_NEAR(std::acos(dot(normalize(p.T), normalize(spheric_pivot_move_x(p, 1.5).T))), 1.5 / 5.0, 1e-5);
    EXPECT_NEAR(std::acos(dot(normalize(p.T), normalize(spheric_pivot_move_y(p, -0.8).T))), 0.8 / 5.0, 1e-5);
    EXPECT_EQ(spheric_pivot_move_x(p, 0), p);
    // The x and y parts keep the radius and the z part adds to it: 5 + 2 = 7.
    EXPECT_NEAR(spheric_pivot_radius(spheric_pivot_move(p, Vec3{0.3, 0.2, 2})), 7.0, 1e-5);
    EXPECT_NEAR(spheric_pivot_radius(spheric_pivot_new_radius(p, 2.5)), 2.5, 1e-5);
    Pivot centre{quat_identity, Vec3{}};
    // At the centre itself there is no outward direction to move along, so the pivot must stay as
    // it is.
    EXPECT_EQ(spheric_pivot_move_z(centre, 3), centre);

    // The turn is about the line to the centre, so neither the position nor the z axis may change.
    Pivot spun = spheric_pivot_rotate(p, 0.9);
    EXPECT_EQ(spun.T, p.T);
    EXPECT_TRUE(near(transform_normal(spun, Vec3{0, 0, 1}), transform_normal(p, Vec3{0, 0, 1}), 1e-5));

    Vec3 v{1, -2, 0.5};
    Pivot looking = spheric_pivot_look_at(p, v);
    Vec3 ax = transform_normal(looking, Vec3{1, 0, 0});
    // The x axis is perpendicular to v, so v, taken from the centre, lies in the plane of the
    // pivot's y and z axes.
    EXPECT_NEAR(dot(ax, v), 0, 1e-5);
    EXPECT_NEAR(dot(ax, transform_normal(looking, Vec3{0, 0, 1})), 0, 1e-5);
}

TEST(Maths, SphericLerpStaysOnTheSphere) {
    Pivot a = make_spheric_pivot(dg(10), dg(0), 4.0), b = make_spheric_pivot(dg(-30), dg(70), 4.0);
    // Interpolating the positions in a straight line would cut through the sphere and shorten the
    // radius between the ends.
    for (double t : {0.0, 0.25, 0.5, 1.0}) EXPECT_NEAR(spheric_pivot_radius(pivot_spheric_lerp(a, b, t)), 4.0, 1e-4);
    EXPECT_TRUE(near(pivot_spheric_lerp(a, b, 1.0).T, b.T, 1e-4));
}

TEST(Maths, SolveQuadratic) {
    // For these cases the larger root comes first. With a = 0 the equation is linear and its root
    // is given twice: 2x + 4 = 0 gives -2, -2. With b = 0 as well the answer is 0, 0.
    struct Case {
        double a, b, c, r1, r2;
    } cases[] = {{1, -3, 2, 2, 1}, {0, 0, 5, 0, 0}, {0, 2, 4, -2, -2}, {2, 0, -8, 2, -2}};
    for (auto c : cases) {
        auto [x1, x2] = solve_quadratic(c.a, c.b, c.c);
        EXPECT_DOUBLE_EQ(x1, c.r1);
        EXPECT_DOUBLE_EQ(x2, c.r2);
    }
    // x * x + 1 has a negative discriminant, which shows as NaN and not as an exception.
    EXPECT_TRUE(std::isnan(solve_quadratic(1, 0, 1).first));
}

TEST(Maths, FlooredModulo) {
    EXPECT_DOUBLE_EQ(fmodulo(5.5, 2.0), 1.5);
    // The result takes the sign of the divisor, where the built-in remainder follows the dividend:
    // -1 modulo 3 is 2, not -1.
    EXPECT_DOUBLE_EQ(fmodulo(-1.0, 3.0), 2.0);
    EXPECT_DOUBLE_EQ(fmodulo(1.0, -3.0), -2.0);
    EXPECT_EQ(fmodulo(-7, 3), 2);
    EXPECT_EQ(fmodulo(7, -3), -2);
    EXPECT_EQ(fmodulo(6, 3), 0);
}

TEST(Maths, BitSets) {
    BitSet s = index_list_to_bitfield({1, 4, 9});
    EXPECT_EQ(s, two_pow(1) | two_pow(4) | two_pow(9));
    EXPECT_EQ(bit_reset(bit_set(s, 2), 4), index_list_to_bitfield({1, 2, 9}));
    // Members are visited in ascending order: 0 becomes 1, then 14, then 149.
    EXPECT_EQ(bitset_foldl([](int acc, int i) { return acc * 10 + i; }, 0, s), 149);
    EXPECT_EQ(nth_bit_set(s, 1), 1);
    // Counting starts at 1, and a smaller n is clamped to the first member, but an n beyond the
    // last gives nothing.
    EXPECT_EQ(nth_bit_set(s, -3), 1);
    EXPECT_EQ(nth_bit_set(s, 3), 9);
    EXPECT_EQ(nth_bit_set(s, 4), std::nullopt);
    EXPECT_EQ(nth_bit_set(two_pow(63), 1), 63);
}

TEST(Maths, PackedVectorsUseTheNativeLayout) {
    PivotVector pv(3);
    Pivot p{Quat{0.5, 0.5, 0.5, 0.5}, Vec3{7, 8, 9}};
    pv.set(1, p);
    EXPECT_EQ(pv.ref(1), p);
    // Each pivot takes 8 floats, with the quaternion first and the translation from the fifth, so
    // element 1 starts at 8 and its translation at 12.
    EXPECT_EQ(pv.data()[8], 0.5f);
    EXPECT_EQ(pv.data()[12], 7.0f);
    Vec3Vector vv(2);
    vv.set(1, Vec3{1, 2, 3});
    // A Vec3 takes 4 floats, not 3, so element 1 starts at 4.
    EXPECT_EQ(vv.data()[4], 1.0f);
    EXPECT_EQ(vv.size(), 2u);
}

// A value stored in a vector is rounded to float, and arithmetic on it starts from that
// float: k * normalize(v) scales the stored unit vector, not the exact one. An optimiser that
// keeps the product in double across the store (GCC's basic-block vectoriser did, for the
// two components it packs together) gives another last bit, and over minutes of play
// another game. The inputs reach the arithmetic through calls it cannot see into, so the
// results are computed at run time by the code the build made.
namespace {
[[gnu::noinline]] Vec3 scaled_unit(double k, const Vec3& v) { return k * normalize(v); }
// The parentheses matter: s * v is stored as floats first, while (k * s) * v would round
// differently.
[[gnu::noinline]] Vec3 scaled_twice(double k, double s, const Vec3& v) { return k * (s * v); }
}  // namespace

TEST(Maths, StoredComponentsAreRoundedBeforeTheNextProduct) {
    struct Case {
        double k, s;  // s == 0: k * normalize(v); else k * (s * v)
        Vec3 v;
        float x, y, z;  // the float products of the stored floats
    };
    const Case cases[] = {
        // float(0.6) * 3 rounds up to 1.8000001; the product of the exact 0.6 is 1.7999999.
        {3, 0, {3, 4, 0}, 0x1.cccccep+0f, 0x1.333334p+1f, 0},
        {7, 0, {1, 2, 2}, 0x1.2aaaacp+1f, 0x1.2aaaacp+2f, 0x1.2aaaacp+2f},
        {10, 0, {1, 1, 1}, 0x1.71811p+2f, 0x1.71811p+2f, 0x1.71811p+2f},
        {7, 0, {3, 5, 7}, 0x1.270bdcp+1f, 0x1.ebbe6ep+1f, 0x1.583882p+2f},
        {7, 1.0 / 3, {1, 2, 5}, 0x1.2aaaacp+1f, 0x1.2aaaacp+2f, 0x1.755554p+3f},
        {3, 0.3, {2, 7, 0.5}, 0x1.cccccep+0f, 0x1.933332p+2f, 0x1.cccccep-2f},
    };
    for (const Case& c : cases) {
        const Vec3 r = c.s == 0 ? scaled_unit(c.k, c.v) : scaled_twice(c.k, c.s, c.v);
        // The comparison is exact on purpose, and hexfloat shows a difference in the last bit that
        // decimal output could hide.
        EXPECT_EQ(r, (Vec3{c.x, c.y, c.z})) << c.k << " " << c.s << " " << c.v << " gave " << std::hexfloat << r;
    }
}
