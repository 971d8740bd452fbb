/*
 * Checks the generator and the draws built on it without naming a single expected random number.
 * Generators with equal seeds are run side by side to prove repeatability, and other results are
 * tested for range, spread or membership, with permutations sorted first. Each test makes its own
 * generators, so a failure repeats on every run.
 */
#include "foundation/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace korvel;

TEST(Random, FreshGeneratorsRepeatAndSeedsDiffer) {
    Random a, b, c(42), d(42), e(43);
    for (int i = 0; i < 100; ++i) {
        double x = a.real();
        EXPECT_EQ(x, b.real());
        EXPECT_GT(x, 0.0);
        EXPECT_LT(x, 1.0);
        EXPECT_EQ(c.real(), d.real());
    }
    // A new generator is needed because c has already advanced by 100 draws; this compares the
    // first draws of two seeds.
    EXPECT_NE(Random(42).real(), e.real());
}

TEST(Random, IntegersAreUniformEnough) {
    Random r(7);
    int counts[6] = {};
    for (int i = 0; i < 60000; ++i) ++counts[r.integer(6)];
    // 60000 draws over 6 values average 10000 each, with a standard deviation of about 91, so 500
    // leaves ample room.
    for (int c : counts) EXPECT_NEAR(c, 10000, 500);
    // An empty range still answers 0.
    EXPECT_EQ(r.integer(0), 0);
}

TEST(Random, BitsAndPermutationsDrawMembers) {
    Random r(3);
    BitSet s = index_list_to_bitfield({2, 5, 11, 40});
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) seen.insert(*random_bit(r, s));
    EXPECT_EQ(seen, (std::set<int>{2, 5, 11, 40}));
    EXPECT_EQ(random_bit(r, 0), std::nullopt);

    std::vector<int> p = bitfield_to_permutation(r, s);
    std::sort(p.begin(), p.end());
    EXPECT_EQ(p, (std::vector<int>{2, 5, 11, 40}));

    int idx[] = {3, 1, 3, 0};
    std::vector<int> q = index_list_permutation(r, idx);
    std::sort(q.begin(), q.end());
    // The indices are treated as a set, so the repeated 3 comes out once.
    EXPECT_EQ(q, (std::vector<int>{0, 1, 3}));

    // Lists longer than a bit set can hold are permuted too.
    std::vector<int> big(150);
    for (int i = 0; i < 150; ++i) big[i] = i;
    std::vector<int> shuffled = list_permutation(r, big);
    EXPECT_NE(shuffled, big);
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, big);
}

TEST(Random, PermutationDrawsMatchRandomBitDraws) {
    // The permutation is the sequence of random_bit draws, last drawn first.
    BitSet s = index_list_to_bitfield({1, 3, 6, 8});
    // With equal seeds the results match only if the permutation makes the same draws in the same
    // order as the loop.
    Random a(99), b(99);
    std::vector<int> expect;
    for (BitSet t = s; t;) {
        int i = *random_bit(b, t);
        // Inserting at the front puts the last draw first.
        expect.insert(expect.begin(), i);
        t = bit_reset(t, i);
    }
    EXPECT_EQ(bitfield_to_permutation(a, s), expect);
}

TEST(Random, IntervalsListsAndVectors) {
    Random r(5);
    for (int i = 0; i < 100; ++i) {
        double x = random_interval(r, -2, 3);
        EXPECT_GT(x, -2);
        EXPECT_LT(x, 3);
        EXPECT_LT(length(random_vector_inside_unit_sphere(r)), 1.0);
        EXPECT_NEAR(length(random_vector_on_unit_sphere(r)), 1.0, 1e-6);
    }
    std::vector<std::string> names{"red", "blue"};
    EXPECT_TRUE(random_from_list(r, names) == "red" || random_from_list(r, names) == "blue");
    EXPECT_THROW(random_from_list(r, std::vector<int>{}), Error);
}
