// Head-up display and world-map art: the time circle, the energy ball and its frame, the
// score plate, the great circles with their award sockets, the mandalas of the world maps,
// the 58 emblem crests and the medal sheet. Almost all of it is drawn additively, so it
// glows on black.
#include "art.hpp"
#include "noise.hpp"
#include "recipes.hpp"

namespace korvel::gen {
namespace {

const Rgba ice = rgb(0.55f, 0.8f, 1.0f);

// Lines drawn into a layer, then laid over the picture with a glow of their own.
void glowing(Image& img, const Image& lines, float radius, float glow_amount = 0.9f) {
    Image halo = lines;
    halo.blur(radius);
    img.draw(halo, 0, 0, 1.0f, true, glow_amount);
    img.draw(lines, 0, 0, 1.0f, true, 1.0f);
}

// Angle 0 points up and angles grow clockwise, because x takes the sine and y the negated cosine
// while y runs down the picture. With count 4 and start 0 the ticks sit at the top, right, bottom
// and left. A count of 0 draws nothing, as the loop ends before the division.
void ticks(Image& img, float cx, float cy, float r0, float r1, int count, float width, Rgba c, float start = 0) {
    for (int k = 0; k < count; ++k) {
        const float a = start + k * 2 * pi / count, ux = std::sin(a), uy = -std::cos(a);
        stroke_line(img, cx + ux * r0, cy + uy * r0, cx + ux * r1, cy + uy * r1, width, c);
    }
}

void arc(Image& img, float cx, float cy, float r, float a0, float a1, float width, Rgba c) {
    // One chord for about two pixels of arc, but at least eight so that tiny arcs stay round. A
    // quarter circle of radius 400 is about 628 pixels long and gets 314 chords. The absolute
    // value lets a1 lie before a0.
    const int steps = std::max(8, static_cast<int>(std::abs(a1 - a0) * r / 2));
    for (int i = 0; i < steps; ++i) {
        const float t0 = a0 + (a1 - a0) * i / steps, t1 = a0 + (a1 - a0) * (i + 1) / steps;
        stroke_line(img, cx + std::sin(t0) * r, cy - std::cos(t0) * r, cx + std::sin(t1) * r, cy - std::cos(t1) * r, width, c);
    }
}

Image time_circle(const ImageRequest& r) {
    const float s = static_cast<float>(r.width), c = s * 0.5f;
    Image img(r.width, r.height, rgb(0, 0, 0));
    Image lines(r.width, r.height);
    stroke_circle(lines, c, c, s * 0.38f, s * 0.012f, ice);
    stroke_circle(lines, c, c, s * 0.3f, s * 0.005f, with_alpha(ice, 0.6f));
    ticks(lines, c, c, s * 0.39f, s * 0.41f, 60, s * 0.004f, with_alpha(ice, 0.7f));
    ticks(lines, c, c, s * 0.385f, s * 0.42f, 12, s * 0.01f, ice);
    glowing(img, lines, s * 0.015f);
    glow(img, c, c, s * 0.32f, rgb(0.2f, 0.4f, 0.9f, 0.25f), 1.5f);
    return img;
}

Image energy_ball(const ImageRequest& r) {
    const float s = static_cast<float>(r.width), c = s * 0.5f;
    Image img(r.width, r.height, rgb(0, 0, 0));
    const std::uint32_t seed = hash_name(r.name);
    img.each([&](int x, int y) {
        const float dx = (x + 0.5f - c) / (s * 0.45f), dy = (y + 0.5f - c) / (s * 0.45f);
        const float d = std::hypot(dx, dy);
        // Besides leaving the surroundings black, this keeps 1 - d positive: std::pow of a
        // negative base with exponent 1.5 would give NaN.
        if (d >= 1) return;
        const float swirl = 0.5f + 0.5f * fbm2(dx * 2 + std::sin(dy * 3), dy * 2 + std::cos(dx * 3), seed, 5);
        // Two terms: a body that fades outwards and is modulated by the swirl, and a thin bright
        // shell around d = 0.85. With swirl at 0.5 the body is 0.9 at the centre but about 0.05 at
        // the shell, where the second term adds 0.5. At d = 1 the shell has dropped to about
        // 0.001, so the cut-off at the edge leaves no visible step.
        const float k = std::pow(1 - d, 1.5f) * (0.6f + 0.6f * swirl) + 0.5f * std::exp(-std::pow((d - 0.85f) / 0.06f, 2));
        img.add(x, y, mix(rgb(0.5f, 0.75f, 1.0f), rgb(1, 1, 1), std::pow(1 - d, 3)), k);
    });
    return img;
}

Image energy_frame(const ImageRequest& r, Rgba accent) {
    const float s = static_cast<float>(r.width), c = s * 0.5f;
    Image img(r.width, r.height, rgb(0, 0, 0));
    Image lines(r.width, r.height);
    stroke_circle(lines, c, c, s * 0.455f, s * 0.01f, accent);
    stroke_circle(lines, c, c, s * 0.3f, s * 0.006f, with_alpha(accent, 0.7f));
    // The slots of the twelve energy segments.
    for (int k = 0; k < 12; ++k) {
        const float a = k * pi / 6;
        // Count 1 draws a single divider at the given angle. The extra pi / 12 puts the dividers
        // at 15, 45, 75 degrees and so on, leaving the space from -15 to 15 degrees for a segment
        // centred at the top, which is where energy_section() draws its own.
        ticks(lines, c, c, s * 0.3f, s * 0.455f, 1, s * 0.006f, with_alpha(accent, 0.8f), a + pi / 12);
    }
    glowing(img, lines, s * 0.015f);
    return img;
}

// One energy segment, at the top; the HUD turns it into place.
Image energy_section(const ImageRequest& r) {
    const float s = static_cast<float>(r.width), c = s * 0.5f;
    Image img(r.width, r.height, rgb(0, 0, 0));
    // The segment stays a little inside the slot that energy_frame() draws, whose circles are at
    // 0.3 and 0.455 of the width. Half a slot is pi / 12, about 0.262 radians; taking off 0.03
    // leaves 0.232, so neighbours turned by pi / 6 are 0.06 radians apart. Change these numbers
    // together with the frame's.
    const float r0 = s * 0.31f, r1 = s * 0.445f, half = pi / 12 - 0.03f;
    img.each([&](int x, int y) {
        const float dx = x + 0.5f - c, dy = y + 0.5f - c;
        const float d = std::hypot(dx, dy), a = std::atan2(dx, -dy);
        // Both values are distances to the nearest border, positive inside. The angle difference
        // is multiplied by d to turn radians into pixels of arc, so the straight sides get the
        // same edge softness as the curved ones.
        const float radial = std::min(d - r0, r1 - d), angular = (half - std::abs(a)) * d;
        const float inside = coverage(-std::min(radial, angular));
        if (inside <= 0) return;
        const float t = (d - r0) / (r1 - r0);
        img.set(x, y, scale_rgb(mix(rgb(0.3f, 0.6f, 1.0f), rgb(0.9f, 0.97f, 1.0f), t), inside));
    });
    Image halo = img;
    halo.blur(s * 0.02f);
    img.draw(halo, 0, 0, 1.0f, true, 0.6f);
    return img;
}

Image plate(const ImageRequest& r, float slant) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    Image img(r.width, r.height, rgb(0, 0, 0));
    Image lines(r.width, r.height);
    const float m = h * 0.16f;
    // The slant is in pixels and moves the top left and bottom right corners inwards by the same
    // amount, so the left and right sides stay parallel. With 0 the plate is a rectangle; the
    // score frame passes 0.3 of its height.
    const std::vector<std::pair<float, float>> shape{{w * 0.1f + slant, m}, {w * 0.9f, m}, {w * 0.9f - slant, h - m}, {w * 0.1f, h - m}};
    fill(img, 0, 0, r.width, r.height, [&](float x, float y) { return sd_polygon(x, y, shape); },
         [&](float, float y) { return mix(rgb(0.1f, 0.2f, 0.45f), rgb(0.01f, 0.03f, 0.1f), y / h); });
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const auto& a = shape[i];
        const auto& b = shape[(i + 1) % shape.size()];
        stroke_line(lines, a.first, a.second, b.first, b.second, std::max(1.5f, h * 0.025f), ice);
    }
    glowing(img, lines, h * 0.05f);
    return img;
}

Image enigma_ramp(const ImageRequest& r) {
    const float s = static_cast<float>(r.width);
    Image img(r.width, r.height, rgb(0, 0, 0));
    Image lines(r.width, r.height);
    // A sweeping band along a quarter circle, with graduations.
    const float cx = s * 0.95f, cy = s * 0.95f, rad = s * 0.8f;
    // From -pi / 2 to 0 the arc climbs from the left of the centre to the top of it. As the centre
    // is near the lower right corner, the outermost arc runs from (0.15, 0.95) to (0.95, 0.15) in
    // shares of the width. The two inner arcs are 0.03 and 0.06 further in, half as thick and
    // fainter.
    for (int i = 0; i < 3; ++i) arc(lines, cx, cy, rad - i * s * 0.03f, -pi * 0.5f, 0.0f, s * (i == 0 ? 0.008f : 0.004f), with_alpha(ice, 1.0f - i * 0.3f));
    for (int k = 0; k <= 24; ++k) {
        const float a = -pi * 0.5f + k * (pi * 0.5f) / 24;
        // Marks 0, 6, 12, 18 and 24 are long. Their 0.06 reaches exactly to the innermost arc and
        // the short 0.03 to the middle one, so these lengths belong to the arc spacing above.
        const float len = k % 6 == 0 ? s * 0.06f : s * 0.03f;
        stroke_line(lines, cx + std::sin(a) * rad, cy - std::cos(a) * rad, cx + std::sin(a) * (rad - len), cy - std::cos(a) * (rad - len),
                    s * 0.004f, with_alpha(ice, 0.8f));
    }
    glowing(img, lines, s * 0.012f);
    return img;
}

// The great circle n (0-8): the ring the chain's letters sit on, its award sockets, and an
// ornament of its own.
Image great_circle(const ImageRequest& r, int n) {
    const float s = static_cast<float>(r.width), c = s * 0.5f, k = s / 1024.0f;
    Image img(r.width, r.height, rgb(0, 0, 0));
    Image lines(r.width, r.height);
    const float ring = static_cast<float>(assets::great_circle_letter_radius) * c;
    stroke_circle(lines, c, c, ring, 3.0f * k, ice);
    stroke_circle(lines, c, c, ring + 26 * k, 1.5f * k, with_alpha(ice, 0.6f));
    stroke_circle(lines, c, c, ring - 26 * k, 1.5f * k, with_alpha(ice, 0.6f));
    ticks(lines, c, c, ring + 14 * k, ring + 24 * k, 12 + 4 * n, 2.0f * k, with_alpha(ice, 0.7f));
    // An inscribed star of its own and arcs that break the symmetry a little.
    const int points = 5 + n;
    for (int i = 0; i < points; ++i) {
        // Integer division picks how far each line reaches: (5 - 1) / 2 = 2 joins every second of
        // five points into a pentagram. With six points the step is also 2, which gives two
        // overlapping triangles instead of one unbroken line.
        const float a0 = i * 2 * pi / points, a1 = (i + (points - 1) / 2) * 2 * pi / points;
        stroke_line(lines, c + std::sin(a0) * (ring - 30 * k), c - std::cos(a0) * (ring - 30 * k), c + std::sin(a1) * (ring - 30 * k),
                    c - std::cos(a1) * (ring - 30 * k), 1.3f * k, with_alpha(ice, 0.35f));
    }
    for (int i = 0; i < 3; ++i) {
        const float a = i * 2 * pi / 3 + n * 0.4f;
        arc(lines, c, c, ring + 60 * k + 10 * k * (n % 3), a, a + 0.9f, 4.0f * k, with_alpha(ice, 0.5f));
    }
    // The award sockets, joined to the ring.
    for (const auto& p : assets::great_circle_sockets[static_cast<std::size_t>(n)]) {
        const float x = p.x * k, y = p.y * k;
        stroke_circle(lines, x, y, 44 * k, 3.0f * k, ice);
        stroke_circle(lines, x, y, 36 * k, 1.2f * k, with_alpha(ice, 0.6f));
        const float dx = x - c, dy = y - c, d = std::hypot(dx, dy);
        // A socket at the centre has no direction to draw a spoke in, and with d = 0 the division
        // below would give NaN.
        if (d > 1) {
            const float from = d > ring ? ring : ring;  // the spoke meets the ring
            const float ux = dx / d, uy = dy / d;
            // The spoke stops at the socket's outer circle, 44 units from its centre, on the side
            // facing the ring. At full scale with a ring of 300, a socket 450 out gets a spoke
            // from 300 to 406, and one 200 out a spoke from 300 to 244.
            const float a_end = d > ring ? d - 44 * k : d + 44 * k;
            stroke_line(lines, c + ux * from, c + uy * from, c + ux * a_end, c + uy * a_end, 1.6f * k, with_alpha(ice, 0.6f));
        }
    }
    glowing(img, lines, 6.0f * k);
    return img;
}

Image circle_rim(const ImageRequest& r) {
    const float s = static_cast<float>(r.width), c = s * 0.5f;
    Image img(r.width, r.height, rgb(0, 0, 0));
    Image lines(r.width, r.height);
    stroke_circle(lines, c, c, s * 0.42f, s * 0.012f, ice);
    stroke_circle(lines, c, c, s * 0.36f, s * 0.004f, with_alpha(ice, 0.6f));
    ticks(lines, c, c, s * 0.43f, s * 0.46f, 24, s * 0.004f, with_alpha(ice, 0.7f));
    glowing(img, lines, s * 0.02f);
    return img;
}

// The world map's mandala: twelve medallions (one per world) round a planet-shaped hub,
// petals between them, and rings. The map shows it 90 units wide on a screen 75 high, so
// everything is drawn within the middle 81 % of its width (36.5 units from the centre),
// and the screen's top and bottom edges never cut a ring.
Image mandala(const ImageRequest& r, Rgba accent, bool glass) {
    const float s = static_cast<float>(r.width), c = s * 0.5f, k = s / 1024.0f;
    Image img(r.width, r.height, glass ? rgb(0, 0, 0, 0) : rgb(0, 0, 0));
    Image lines(r.width, r.height);
    // Seats are at about 0.689 of the half width. A medallion of radius 0.1 thus spans 0.589 to
    // 0.789, between the ring at 0.56 and the rim at 0.81.
    const float seat = c * 31.0f / 45.0f;  // where the world symbols sit
    constexpr float rim = 0.81f;           // the outer ring, just outside the medallions
    for (float rr : {0.18f, 0.42f, 0.56f, rim}) stroke_circle(lines, c, c, rr * c, (rr == rim ? 4.0f : 2.0f) * k, accent);
    for (int i = 0; i < 12; ++i) {
        const float a = i * pi / 6, ux = std::sin(a), uy = -std::cos(a);
        stroke_circle(lines, c + ux * seat, c + uy * seat, c * 0.1f, 2.5f * k, accent);
        stroke_line(lines, c + ux * c * 0.18f, c + uy * c * 0.18f, c + ux * (seat - c * 0.1f), c + uy * (seat - c * 0.1f), 1.5f * k,
                    with_alpha(accent, 0.7f));
        // Petals between the medallions.
        const float b = a + pi / 12;
        // The petal is one closed outline: up one side from the ring at 0.42 to the rim, then back
        // down the other. Its centre line b is 15 degrees from the medallions on both sides; a
        // medallion covers about 0.146 radians of those 0.262, and the petal needs at most 0.09 of
        // the rest.
        std::vector<std::pair<float, float>> petal;
        for (int t = 0; t <= 24; ++t) {
            // w is the half width as an angle. The sine makes it 0 at both ends and 0.09 radians
            // midway, so the two sides meet in points.
            const float q = static_cast<float>(t) / 24, w = std::sin(q * pi) * 0.09f;
            const float rr = c * (0.42f + (rim - 0.42f) * q);
            petal.emplace_back(c + std::sin(b + w) * rr, c - std::cos(b + w) * rr);
        }
        for (int t = 24; t >= 0; --t) {
            const float q = static_cast<float>(t) / 24, w = std::sin(q * pi) * 0.09f;
            const float rr = c * (0.42f + (rim - 0.42f) * q);
            petal.emplace_back(c + std::sin(b - w) * rr, c - std::cos(b - w) * rr);
        }
        for (std::size_t p = 1; p < petal.size(); ++p) {
            stroke_line(lines, petal[p - 1].first, petal[p - 1].second, petal[p].first, petal[p].second, 1.5f * k, with_alpha(accent, 0.6f));
        }
    }
    ticks(lines, c, c, c * 0.2f, c * 0.24f, 72, 1.5f * k, with_alpha(accent, 0.6f));
    if (glass) {
        // Translucent glass over the rings with a soft shine, then the lines.
        fill(img, 0, 0, r.width, r.height, [&](float x, float y) { return sd_circle(x, y, c, c, c * rim); },
             [&](float x, float y) {
                 const float shine = std::exp(-std::pow((x - c * 0.65f) / (c * 0.5f), 2) - std::pow((y - c * 0.55f) / (c * 0.35f), 2));
                 return with_alpha(mix(scale_rgb(accent, 0.25f), rgb(1, 1, 1), 0.5f * shine), 0.18f + 0.3f * shine);
             });
        // glowing() would add light, which suits a black ground. This picture has to blend over
        // the scene, so halo and lines are painted normally.
        Image halo = lines;
        halo.blur(5 * k);
        img.draw(halo, 0, 0, 1.0f, false, 0.7f);
        img.draw(lines, 0, 0);
    } else {
        glowing(img, lines, 5 * k);
        glow(img, c, c, c * 0.4f, with_alpha(accent, 0.25f), 1.5f);
    }
    return img;
}

Image mandala_section(const ImageRequest& r) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    Image img(r.width, r.height, rgb(0, 0, 0));
    // A piece of the ring the symbols sit on, seen from the mandala's centre below it.
    const float cx = w * 0.5f, cy = h * 3.4f, r0 = h * 2.6f, r1 = h * 3.3f;
    // With the centre at 3.4 heights and radii of 2.6 and 3.3, the band lies between 0.1 and 0.8
    // of the height on the middle axis.
    img.each([&](int x, int y) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        const float d = std::hypot(dx, dy), a = std::atan2(dx, -dy);
        const float half = 0.2f;
        const float inside = coverage(-std::min(std::min(d - r0, r1 - d), (half - std::abs(a)) * d), 2.0f);
        if (inside <= 0) return;
        const float t = (d - r0) / (r1 - r0);
        img.set(x, y, scale_rgb(mix(rgb(1.0f, 0.55f, 0.2f), rgb(1.0f, 0.9f, 0.6f), t), inside * (0.5f + 0.5f * std::sin(t * pi))));
    });
    Image halo = img;
    halo.blur(h * 0.08f);
    img.draw(halo, 0, 0, 1.0f, true, 0.7f);
    return img;
}

// An emblem crest: a medallion of its own shape and colours, holding a constellation drawn
// from the name.
Image crest(const ImageRequest& r) {
    const float s = static_cast<float>(r.width), c = s * 0.5f;
    // One generator seeded with the name supplies the shape, the star count, the positions and
    // then the star sizes, in that order. An extra draw in between shifts the numbers for whatever
    // follows it, and so changes the existing crests.
    Rng rng(r.name);
    static const Rgba colours[6] = {rgb(1.0f, 0.8f, 0.35f), rgb(0.45f, 0.8f, 1.0f), rgb(0.5f, 1.0f, 0.7f),
                                    rgb(1.0f, 0.5f, 0.45f), rgb(0.8f, 0.6f, 1.0f), rgb(1.0f, 0.65f, 0.9f)};
    const Rgba accent = colours[hash_name(r.name, 77u) % 6];
    const int shape = rng.integer(4);
    Image img(r.width, r.height, rgb(0, 0, 0));
    Image lines(r.width, r.height);
    // A signed distance in pixels, negative inside. The fill and both border lines below call it,
    // so the lines follow whichever shape was chosen.
    auto outline = [&](float x, float y) {
        switch (shape) {
            case 0: return sd_circle(x, y, c, c, s * 0.44f);
            case 1: return sd_star(x, y, c, c, s * 0.46f, s * 0.4f, 6, 0);
            case 2: return sd_star(x, y, c, c, s * 0.47f, s * 0.36f, 8, pi / 8);
            default: {
                // A shield: a box whose lower half narrows to a point.
                const std::vector<std::pair<float, float>> shield{{c - s * 0.38f, c - s * 0.42f}, {c + s * 0.38f, c - s * 0.42f},
                                                                  {c + s * 0.38f, c + s * 0.05f}, {c, c + s * 0.46f},
                                                                  {c - s * 0.38f, c + s * 0.05f}};
                return sd_polygon(x, y, shield);
            }
        }
    };
    fill(img, 0, 0, r.width, r.height, outline, [&](float x, float y) {
        const float d = std::hypot(x - c, y - c) / (s * 0.45f), a = std::atan2(y - c, x - c);
        const float rays = 0.5f + 0.5f * std::cos(a * 16.0f);
        return scale_rgb(accent, 0.34f * (1.0f - 0.7f * d) + 0.05f * rays * d);
    });
    fill(lines, 0, 0, r.width, r.height, [&](float x, float y) { return std::abs(outline(x, y) + 4) - 2.5f; },
         [&](float, float) { return accent; });
    fill(lines, 0, 0, r.width, r.height, [&](float x, float y) { return std::abs(outline(x, y) + 13) - 1.0f; },
         [&](float, float) { return with_alpha(accent, 0.6f); });
    // The constellation: a few stars joined in order, kept well inside the medallion.
    const int count = 5 + rng.integer(4);
    std::vector<std::pair<float, float>> stars;
    for (int i = 0; i < count; ++i) {
        // The square root spreads the stars evenly over the disc; a plain random radius would
        // crowd them in the middle.
        const float a = rng.range(0, 2 * pi), d = std::sqrt(rng.real()) * s * 0.26f;
        stars.emplace_back(c + std::cos(a) * d, c + std::sin(a) * d * 0.9f);
    }
    // Pairs sort by x first, so the joining line runs from left to right and can't cross itself.
    std::sort(stars.begin(), stars.end());
    for (std::size_t i = 1; i < stars.size(); ++i) {
        stroke_line(lines, stars[i - 1].first, stars[i - 1].second, stars[i].first, stars[i].second, 1.4f, with_alpha(accent, 0.55f));
    }
    for (const auto& star : stars) {
        const float x = star.first, y = star.second, size = rng.range(3.0f, 7.0f);
        fill(lines, int(x - size * 2), int(y - size * 2), int(x + size * 2), int(y + size * 2),
             [&](float px, float py) { return sd_star(px, py, x, y, size * 1.6f, size * 0.45f, 4, 0); },
             [&](float, float) { return rgb(1, 1, 1); });
    }
    glowing(img, lines, s * 0.02f);
    return img;
}

// The medal sheet: four quadrants of 4 x 4 medals, one quadrant per grade (bronze, silver,
// gold, platinum), one medal design per award axis.
void medal_symbol(Image& img, int design, float cx, float cy, float r, Rgba ink) {
    auto poly = [&](int points, float inner, float turn) {
        fill(img, int(cx - r), int(cy - r), int(cx + r + 1), int(cy + r + 1),
             [&](float x, float y) { return sd_star(x, y, cx, cy, r, r * inner, points, turn); }, [&](float, float) { return ink; });
    };
    switch (design % 8) {
        case 0: poly(5, 0.42f, 0); break;
        case 1: poly(4, 0.35f, pi / 4); break;
        case 2: stroke_circle(img, cx, cy, r * 0.75f, r * 0.22f, ink); break;
        case 3: poly(3, 0.5f, 0); break;
        case 4: poly(6, 0.55f, 0); break;
        case 5: poly(2, 0.45f, 0); break;
        case 6:
            stroke_line(img, cx - r * 0.7f, cy + r * 0.3f, cx, cy - r * 0.5f, r * 0.25f, ink);
            stroke_line(img, cx, cy - r * 0.5f, cx + r * 0.7f, cy + r * 0.3f, r * 0.25f, ink);
            break;
        default: poly(8, 0.6f, pi / 8); break;
    }
    if (design >= 8) fill_circle(img, cx, cy, r * 0.18f, scale_rgb(ink, 0.4f));  // the second eight carry a centre
}

Image medals(const ImageRequest& r) {
    Image img(r.width, r.height, rgb(0, 0, 0));
    const int cell = r.width / 8;
    for (int i = 0; i < 64; ++i) {
        const int col = i % 8, row = i / 8;
        // Integer division finds the quadrant: grades 0 and 1 on top, 2 and 3 below. Cell 29 is
        // row 3, column 5, which makes it grade 1 and design 1 + 4 * 3 = 13.
        const int grade = (col / 4) + 2 * (row / 4);
        const int design = (col % 4) + 4 * (row % 4);
        // Each medal is drawn in a picture of its own cell, so that its glow stays inside it.
        const float cx = cell * 0.5f, cy = cell * 0.5f, rad = cell * 0.36f;
        Image medal(cell, cell);
        // Rays behind the higher grades.
        for (int k = 0; k < 4 * grade; ++k) {
            // Grade 0 never gets here, so the divisor isn't 0. Half a step of turn puts the four
            // rays of grade 1 on the diagonals.
            const float a = k * 2 * pi / (4 * grade) + pi / (4 * grade);
            stroke_line(medal, cx, cy, cx + std::sin(a) * cell * 0.48f, cy - std::cos(a) * cell * 0.48f, cell * 0.02f,
                        with_alpha(metal(grade, 0.9f), 0.35f));
        }
        // The shade falls from the upper left to the lower right: the expression comes to 0.6 at
        // the centre, about 0.81 at the upper left edge and 0.39 at the lower right.
        fill(medal, int(cx - rad - 2), int(cy - rad - 2), int(cx + rad + 3), int(cy + rad + 3),
             [&](float x, float y) { return sd_circle(x, y, cx, cy, rad); },
             [&](float x, float y) { return metal(grade, 0.85f - 0.6f * ((x - cx) + (y - cy)) / (2 * rad) * 0.5f - 0.25f); });
        stroke_circle(medal, cx, cy, rad * 0.86f, rad * 0.05f, metal(grade, 0.25f));
        stroke_circle(medal, cx, cy, rad - 1, rad * 0.06f, metal(grade, 1.0f));
        // The brightest grade is nearly white: its symbol is cut in deep steel blue so it reads.
        medal_symbol(medal, design, cx, cy, rad * 0.55f, grade == 3 ? rgb(0.22f, 0.32f, 0.62f) : metal(grade, 1.0f));
        glow(medal, cx - rad * 0.35f, cy - rad * 0.4f, rad * 0.45f, rgb(1, 1, 1, 0.35f), 2.0f);
        Image halo = medal;
        halo.blur(cell * 0.03f);
        const float x0 = static_cast<float>(col * cell), y0 = static_cast<float>(row * cell);
        img.draw(halo, x0, y0, 1.0f, true, 0.4f + 0.15f * grade);
        img.draw(medal, x0, y0, 1.0f, false);
    }
    return img;
}

}  // namespace

void register_hud_art(Recipes& recipes) {
    recipes.image("hudCircle.jpg", time_circle);
    recipes.image("hudEnergyBall.jpg", energy_ball);
    recipes.image("hudEnergyFrame.jpg", [](const ImageRequest& r) { return energy_frame(r, ice); });
    recipes.image("hudEnergyFrameB.jpg", [](const ImageRequest& r) { return energy_frame(r, rgb(0.5f, 1.0f, 0.75f)); });
    recipes.image("hudEnergyNext.jpg", [](const ImageRequest& r) { return plate(r, 0.0f); });
    recipes.image("hudEnergySection.jpg", energy_section);
    recipes.image("hudEnigmaRamp.jpg", enigma_ramp);
    for (int n = 0; n < 9; ++n) {
        recipes.image(std::string("hudGreatCircle") + static_cast<char>('A' + n) + ".jpg",
                      [n](const ImageRequest& r) { return great_circle(r, n); });
    }
    recipes.image("hudGreatCircleRim.jpg", circle_rim);
    recipes.image("hudMandala.jpg", [](const ImageRequest& r) { return mandala(r, rgb(0.35f, 0.9f, 0.95f), false); });
    recipes.image("hudMandalaG.jpg", [](const ImageRequest& r) { return mandala(r, rgb(1.0f, 0.78f, 0.35f), false); });
    recipes.image("hudMandalaGlass.png", [](const ImageRequest& r) { return mandala(r, rgb(0.35f, 0.9f, 0.95f), true); });
    recipes.image("hudMandalaGlassG.png", [](const ImageRequest& r) { return mandala(r, rgb(1.0f, 0.78f, 0.35f), true); });
    recipes.image("hudMandalaSectionR.jpg", mandala_section);
    recipes.image("hudScoreFrame.jpg", [](const ImageRequest& r) { return plate(r, r.height * 0.3f); });
    recipes.image("FontsRewards.jpg", medals);
    for (const auto& spec : assets::shared_images) {
        // rfind with start 0 can match at the very beginning only, which makes it a prefix test.
        // The crests share one function, since crest() takes its differences from the requested
        // name. Table names have no extension, so it is added here.
        if (spec.name.rfind("hudCrest", 0) == 0) recipes.image(std::string(spec.name) + ".jpg", crest);
    }
}

}  // namespace korvel::gen
