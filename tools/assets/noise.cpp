/*
 * Computes smooth random fields by hashing the corners of a unit grid into directions and blending
 * each corner's dot product with the offset to the point. The layered functions sum these
 * single-layer results, doubling the frequency and changing the seed for each layer, then divide
 * by the summed weights. No state is kept between calls, so equal arguments give equal values.
 * Only the planar functions can repeat over a period.
 */
#include "noise.hpp"

namespace korvel::gen {
namespace {

// Slope and curvature are both zero at t = 0 and t = 1, so neighbouring cells join without visible
// creases.
inline float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * t; }

// The remainder keeps the sign of i, so negatives are shifted up: with period 4, -1 becomes 3. A
// period of zero or less turns wrapping off.
inline int wrap(int i, int period) {
    if (period <= 0) return i;
    const int m = i % period;
    return m < 0 ? m + period : m;
}

// One of 16 unit directions in the plane.
inline float grad2(std::uint32_t h, float x, float y) {
    constexpr float dirs[16][2] = {{1, 0},         {0.9239f, 0.3827f},  {0.7071f, 0.7071f},   {0.3827f, 0.9239f},
                                   {0, 1},         {-0.3827f, 0.9239f}, {-0.7071f, 0.7071f},  {-0.9239f, 0.3827f},
                                   {-1, 0},        {-0.9239f, -0.3827f}, {-0.7071f, -0.7071f}, {-0.3827f, -0.9239f},
                                   {0, -1},        {0.3827f, -0.9239f}, {0.7071f, -0.7071f},  {0.9239f, -0.3827f}};
    const auto& d = dirs[h & 15];
    return d[0] * x + d[1] * y;
}

// The twelve edge directions of a cube (the classic choice for 3D gradient noise).
inline float grad3(std::uint32_t h, float x, float y, float z) {
    switch (h % 12) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        case 3: return -x - y;
        case 4: return x + z;
        case 5: return -x + z;
        case 6: return x - z;
        case 7: return -x - z;
        case 8: return y + z;
        case 9: return -y + z;
        case 10: return y - z;
        default: return -y - z;
    }
}

// Converting to unsigned first makes negative coordinates and overflowing products wrap in a
// defined way.
inline std::uint32_t corner2(int x, int y, std::uint32_t seed) {
    return hash32(static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed);
}
inline std::uint32_t corner3(int x, int y, int z, std::uint32_t seed) {
    return hash32(static_cast<std::uint32_t>(x) * 0x8da6b343u ^ static_cast<std::uint32_t>(y) * 0xd8163841u ^
                  static_cast<std::uint32_t>(z) * 0xcb1ab31fu ^ seed);
}

}  // namespace

float noise2(float x, float y, std::uint32_t seed, int period) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const float dx = x - fx, dy = y - fy;
    // The far corner is wrapped after adding 1, so the last cell meets the first: with period 4,
    // cell 3 uses columns 3 and 0.
    const int x0 = wrap(ix, period), x1 = wrap(ix + 1, period), y0 = wrap(iy, period), y1 = wrap(iy + 1, period);
    const float n00 = grad2(corner2(x0, y0, seed), dx, dy);
    const float n10 = grad2(corner2(x1, y0, seed), dx - 1, dy);
    const float n01 = grad2(corner2(x0, y1, seed), dx, dy - 1);
    const float n11 = grad2(corner2(x1, y1, seed), dx - 1, dy - 1);
    const float u = fade(dx), v = fade(dy);
    // At a cell's centre each corner contributes at most about 0.707, so the factor stretches the
    // result to roughly -1 to 1.
    return 1.41f * lerp(lerp(n00, n10, u), lerp(n01, n11, u), v);
}

float noise3(float x, float y, float z, std::uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
    const float dx = x - fx, dy = y - fy, dz = z - fz;
    const float u = fade(dx), v = fade(dy), w = fade(dz);
    auto g = [&](int a, int b, int c) { return grad3(corner3(ix + a, iy + b, iz + c, seed), dx - a, dy - b, dz - c); };
    const float x00 = lerp(g(0, 0, 0), g(1, 0, 0), u), x10 = lerp(g(0, 1, 0), g(1, 1, 0), u);
    const float x01 = lerp(g(0, 0, 1), g(1, 0, 1), u), x11 = lerp(g(0, 1, 1), g(1, 1, 1), u);
    return 0.95f * lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

// Needs at least one octave, as the total weight is otherwise zero.
float fbm2(float x, float y, std::uint32_t seed, int octaves, float gain, int period) {
    float sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * noise2(x, y, seed + 1013u * i, period);
        total += weight;
        weight *= gain;
        x *= 2, y *= 2;
        // The period counts grid cells, so it must double with the coordinates: a tile 4 wide
        // becomes 8 cells in the next octave and still repeats over the same input span.
        if (period > 0) period *= 2;
    }
    // The final factor raises contrast, so values can pass 1 and callers needing a fixed range
    // must clamp.
    return sum / total * 1.6f;
}

float fbm3(float x, float y, float z, std::uint32_t seed, int octaves, float gain) {
    float sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * noise3(x, y, z, seed + 1013u * i);
        total += weight;
        weight *= gain;
        x *= 2, y *= 2, z *= 2;
    }
    return sum / total * 1.6f;
}

float ridged2(float x, float y, std::uint32_t seed, int octaves, int period) {
    float sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        // Zero crossings of the noise become crests of height 1, and squaring narrows them: noise
        // of 0.5 gives only 0.25.
        const float n = 1.0f - std::abs(noise2(x, y, seed + 7919u * i, period));
        sum += weight * n * n;
        total += weight;
        weight *= 0.5f;
        x *= 2, y *= 2;
        if (period > 0) period *= 2;
    }
    return sum / total;
}

float ridged3(float x, float y, float z, std::uint32_t seed, int octaves) {
    float sum = 0, weight = 1, total = 0;
    for (int i = 0; i < octaves; ++i) {
        const float n = 1.0f - std::abs(noise3(x, y, z, seed + 7919u * i));
        sum += weight * n * n;
        total += weight;
        weight *= 0.5f;
        x *= 2, y *= 2, z *= 2;
    }
    return sum / total;
}

}  // namespace korvel::gen
