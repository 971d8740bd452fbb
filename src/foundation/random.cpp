/*
 * Draws come down to Random::real(), which steps two three-word recurrences and combines them.
 * integer() scales that to an index, and the set, permutation and vector makers build on these
 * two. Each call moves the state on, so adding, dropping or reordering a draw changes what follows
 * for a seed.
 */
#include "foundation/random.hpp"

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {
constexpr double m1 = 4294967087.0, m2 = 4294944443.0;
constexpr double a12 = 1403580.0, a13n = 810728.0, a21 = 527612.0, a23n = 1370589.0;
constexpr double norm = 2.328306549295728e-10;  // 1 / (m1 + 1)
}  // namespace

void Random::reseed(std::uint64_t seed) {
    // Spread the seed over the six state words; each must be non-zero and below its modulus.
    std::uint64_t x = seed ^ 0x9E3779B97F4A7C15ull;
    auto next = [&x](double m) {
        x ^= x >> 33; x *= 0xff51afd7ed558ccdull; x ^= x >> 33; x *= 0xc4ceb9fe1a85ec53ull; x ^= x >> 33;
        // The remainder is 0 to m - 2, so adding 1 gives 1 to m - 1.
        return double(1 + x % (std::uint64_t(m) - 1));
    };
    s10 = next(m1); s11 = next(m1); s12 = next(m1);
    s20 = next(m2); s21 = next(m2); s22 = next(m2);
}

double Random::real() {
    // Both products stay below 2^53 (1403580 · 2^32 is about 6.0e15), so doubles hold them
    // exactly; floor then brings a negative difference into [0, m1).
    double p1 = a12 * s11 - a13n * s10;
    p1 -= m1 * std::floor(p1 / m1);
    s10 = s11; s11 = s12; s12 = p1;
    double p2 = a21 * s22 - a23n * s20;
    p2 -= m2 * std::floor(p2 / m2);
    s20 = s21; s21 = s22; s22 = p2;
    // Equal values take the second branch and give m1 · norm, just under 1, so 0 never comes out.
    return p1 > p2 ? (p1 - p2) * norm : (p1 - p2 + m1) * norm;
}

std::int64_t Random::integer(std::int64_t n) {
    if (n <= 0) return 0;
    auto r = std::int64_t(real() * double(n));
    return r < n ? r : n - 1;
}

Random& default_random() {
    static Random r;
    return r;
}

}  // namespace korvel

namespace korvel {

std::optional<int> random_bit(Random& r, BitSet s) {
    if (s == 0) return std::nullopt;
    return nth_bit_set(s, int(r.integer(bit_count(s))) + 1);
}

namespace {
// Draws members of a sorted list of distinct indices the way repeated random_bit draws
// would, and answers them last drawn first.
std::vector<int> permute_members(Random& r, std::vector<int> members) {
    std::vector<int> drawn;
    drawn.reserve(members.size());
    while (!members.empty()) {
        auto k = std::size_t(r.integer(std::int64_t(members.size())));
        drawn.push_back(members[k]);
        // Erasing keeps the rest sorted, as random_bit counts them: from {2, 5, 7}, k = 1, 1, 0
        // draws 5, 7, 2 and returns {2, 7, 5}.
        members.erase(members.begin() + std::ptrdiff_t(k));
    }
    return {drawn.rbegin(), drawn.rend()};
}
}  // namespace

std::vector<int> bitfield_to_permutation(Random& r, BitSet s) {
    std::vector<int> members;
    bitset_for_each([&](int i) { members.push_back(i); }, s);
    return permute_members(r, std::move(members));
}

std::vector<int> index_list_permutation(Random& r, std::span<const int> indices) {
    std::vector<int> members(indices.begin(), indices.end());
    // Sorting makes the result independent of the caller's order and puts duplicates side by side
    // for unique.
    std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    return permute_members(r, std::move(members));
}

std::vector<int> position_permutation(Random& r, std::size_t n) {
    std::vector<int> members(n);
    for (std::size_t i = 0; i < n; ++i) members[i] = int(i);
    return permute_members(r, std::move(members));
}

Vec3 random_vector_inside_unit_sphere(Random& r) {
    for (;;) {
        double x = 2 * r.real() - 1, y = 2 * r.real() - 1, z = 2 * r.real() - 1;
        if (x * x + y * y + z * z < 1.0) return {x, y, z};
    }
}

Vec3 random_vector_on_unit_sphere(Random& r) {
    for (;;) {
        double x = 2 * r.real() - 1, y = 2 * r.real() - 1, z = 2 * r.real() - 1;
        double l2 = x * x + y * y + z * z;
        // The lower bound keeps the division below away from a near-zero length.
        if (l2 > 0.01 && l2 < 1.0) {
            double l = std::sqrt(l2);
            return {x / l, y / l, z / l};
        }
    }
}

}  // namespace korvel
