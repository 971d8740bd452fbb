// MRG32k3a, our own: std:: distributions differ between standard libraries, and marble
// sending must be repeatable everywhere for a given seed.
#pragma once

#include <cstdint>

namespace korvel {

class Random {
public:
    // The default source starts from this fixed state and is never reseeded.
    Random() = default;
    explicit Random(std::uint64_t seed) { reseed(seed); }

    void reseed(std::uint64_t seed);
    // Uniform in the open interval (0, 1).
    double real();
    // Uniform integer in [0, n); 0 for n <= 0.
    std::int64_t integer(std::int64_t n);

private:
    double s10 = 12345, s11 = 12345, s12 = 12345, s20 = 12345, s21 = 12345, s22 = 12345;
};

// The one shared default generator of the game.
Random& default_random();

}  // namespace korvel
