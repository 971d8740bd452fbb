// Deterministic randomness for the generated assets: integer hashes, a small generator
// seeded from a name, and gradient noise in two and three dimensions with fractal sums.
// Nothing here depends on the standard library's distributions, which differ between
// implementations.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace korvel::gen {

constexpr std::uint32_t hash32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

constexpr std::uint32_t hash_name(std::string_view name, std::uint32_t seed = 0x9e3779b9u) {
    std::uint32_t h = 2166136261u ^ seed;
    for (char c : name) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return hash32(h);
}

// A tiny generator (xorshift-multiply) for picking shapes and colours.
class Rng {
public:
    explicit Rng(std::uint32_t seed) : state_(hash32(seed) | 1u) {}
    explicit Rng(std::string_view name) : Rng(hash_name(name)) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return hash32(state_);
    }
    // Uniform in [0, 1).
    float real() { return static_cast<float>(next() >> 8) / 16777216.0f; }
    float range(float a, float b) { return a + (b - a) * real(); }
    int integer(int n) { return n <= 0 ? 0 : static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state_;
};

// Gradient noise, about [-1, 1], with period `period` cells when period > 0 (so a picture
// can tile), and its fractal sums.
float noise2(float x, float y, std::uint32_t seed, int period = 0);
float noise3(float x, float y, float z, std::uint32_t seed);

// Sum of octaves of noise; each octave doubles the frequency and multiplies the weight by
// `gain`. The result stays about [-1, 1].
float fbm2(float x, float y, std::uint32_t seed, int octaves, float gain = 0.5f, int period = 0);
float fbm3(float x, float y, float z, std::uint32_t seed, int octaves, float gain = 0.5f);
// Ridged sums: sharp bright filaments, [0, 1].
float ridged2(float x, float y, std::uint32_t seed, int octaves, int period = 0);
float ridged3(float x, float y, float z, std::uint32_t seed, int octaves);

}  // namespace korvel::gen
