#include "foundation/random.hpp"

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
        return double(1 + x % (std::uint64_t(m) - 1));
    };
    s10 = next(m1); s11 = next(m1); s12 = next(m1);
    s20 = next(m2); s21 = next(m2); s22 = next(m2);
}

double Random::real() {
    double p1 = a12 * s11 - a13n * s10;
    p1 -= m1 * std::floor(p1 / m1);
    s10 = s11; s11 = s12; s12 = p1;
    double p2 = a21 * s22 - a23n * s20;
    p2 -= m2 * std::floor(p2 / m2);
    s20 = s21; s21 = s22; s22 = p2;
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
