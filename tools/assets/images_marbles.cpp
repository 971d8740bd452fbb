// Marble and particle art: the marble sprite sheets (plain, frozen, colour-blind, glare),
// the flare and spark sprites, trails, lightning, the planet's fall-off shading and the
// editor's marble icons. Cell meanings are in assets/asset_catalogue.hpp.
#include <array>

#include "art.hpp"
#include "noise.hpp"
#include "recipes.hpp"

namespace korvel::gen {
namespace {

Rgba kind_colour(int kind) {
    const auto& c = assets::marble_colours[static_cast<std::size_t>(kind)];
    return rgb8(c[0], c[1], c[2]);
}

// Light from the upper left, slightly in front (image coordinates: y grows downwards).
constexpr float light_x = -0.42f, light_y = -0.58f, light_z = 0.70f;

enum class Finish { glossy, pearl, obsidian, stone, frozen };

Finish finish_of(int kind, bool frozen) {
    if (frozen) return Finish::frozen;
    if (kind == 7) return Finish::pearl;
    if (kind == 8) return Finish::obsidian;
    if (kind == 9) return Finish::stone;
    return Finish::glossy;
}

// The game draws the window highlight as a separate additive glare over every marble, so
// the marble cells carry only a soft sheen; pictures drawn without the glare (icons,
// thumbnails) bake it in. Both put the highlight at one place: where the light reflects.
constexpr float highlight_x = -0.33f, highlight_y = -0.41f;

// How strongly a kind's marble shines (0 to 1): stone is matte.
float glare_strength(int kind) { return kind == 9 ? 0.3f : (kind == 7 || kind == 8) ? 1.0f : 0.85f; }

// The glare at (dx, dy) of a marble of unit radius, 0 to 1: a crisp window highlight
// stretched along the rim, a small hot spot in it, a faint bounce low on the far side and
// a thin rim of reflected light there.
float glare_at(float dx, float dy, float strength) {
    const float d = std::hypot(dx, dy);
    if (d >= 1.0f) return 0.0f;
    // Axes of the highlight: across the radius through it, and along it.
    const float hl = std::hypot(highlight_x, highlight_y);
    const float rx = highlight_x / hl, ry = highlight_y / hl;
    const float ox = dx - highlight_x, oy = dy - highlight_y;
    const float along = (ox * rx + oy * ry) / 0.15f, across = (-ox * ry + oy * rx) / 0.30f;
    const float window = 1.0f - smoothstep(0.55f, 1.0f, std::hypot(along, across));
    const float hot = std::exp(-(ox * ox + oy * oy) * 160.0f);
    const float bx = dx - 0.38f, by = dy - 0.44f;
    const float bounce = std::exp(-(bx * bx + by * by) * 18.0f);
    const float rim = smoothstep(0.80f, 0.95f, d) * (1.0f - smoothstep(0.95f, 1.0f, d)) * clamp01((dx * 0.55f + dy * 0.85f) * 1.6f);
    return clamp01(strength * (0.85f * window + 0.5f * hot + 0.22f * bounce + 0.35f * rim));
}

// The shaded sphere of radius r centred in a cell of the sheet. `seed` varies the stone and
// frost textures per cell. Read at small sizes against a bright planet, so every finish
// keeps its colour into the shadow side and darkens towards the rim, which outlines it.
void draw_marble(Image& img, float cx, float cy, float r, Rgba base, Finish finish, std::uint32_t seed, int kind,
                 bool baked_glare) {
    const float lx = light_x, ly = light_y, lz = light_z;
    img.each(int(cx - r - 2), int(cy - r - 2), int(cx + r + 3), int(cy + r + 3), [&](int x, int y) {
        const float px = x + 0.5f, py = y + 0.5f;
        const float cover = coverage(sd_circle(px, py, cx, cy, r));
        if (cover <= 0) return;
        const float dx = (px - cx) / r, dy = (py - cy) / r;
        const float d2 = std::min(1.0f, dx * dx + dy * dy), d = std::sqrt(d2);
        const float nz = std::sqrt(1.0f - d2);
        const float n_dot_l = dx * lx + dy * ly + nz * lz;
        const float diffuse = std::max(0.0f, n_dot_l);
        // Wrapped light: the side away from the light stays coloured instead of going black.
        const float wrap = clamp01((n_dot_l + 0.45f) / 1.45f);
        // Reflection of the light about the normal, seen from the front.
        const float rz = 2.0f * n_dot_l * nz - lz;
        const float sheen = std::pow(std::max(0.0f, rz), 9.0f);
        const float spec = std::pow(std::max(0.0f, rz), 70.0f);
        const float edge = std::pow(1.0f - nz, 2.2f);  // grows towards the rim
        const float outline = smoothstep(0.80f, 1.0f, d);
        // Light passing through the glass gathers on the side away from the light.
        const float caustic = std::exp(-((dx - 0.30f) * (dx - 0.30f) + (dy - 0.40f) * (dy - 0.40f)) * 6.0f);
        Rgba c{};
        switch (finish) {
            case Finish::glossy: {
                // Shadows deepen towards the pure hue, so that light colours do not turn muddy.
                const Rgba deep = rgb(base.r * base.r * 0.55f, base.g * base.g * 0.55f, base.b * base.b * 0.55f);
                const Rgba lit = mix(base, rgb(1, 1, 1), 0.10f);
                c = mix(deep, lit, 0.15f + 0.85f * wrap);
                c = c + 0.50f * caustic * mix(base, rgb(1, 1, 1), 0.30f);
                c = mix(c, scale_rgb(deep, 0.45f), 0.55f * edge + 0.35f * outline);
                c = c + (0.28f * sheen + 0.55f * spec) * rgb(1, 1, 1);
                break;
            }
            case Finish::pearl: {
                // Pearly: a faint warm and cool play of colour across the body.
                const Rgba nacre = mix(rgb(1.0f, 0.95f, 0.97f), rgb(0.90f, 0.97f, 1.0f), clamp01(0.5f + 0.6f * (dx - dy)));
                c = mix(rgb(0.58f, 0.62f, 0.74f), nacre, 0.25f + 0.75f * wrap);
                c = c + 0.14f * caustic * rgb(1.0f, 0.96f, 0.88f);
                c = mix(c, rgb(0.42f, 0.46f, 0.60f), 0.45f * edge + 0.35f * outline);
                c = c + (0.22f * sheen + 0.5f * spec) * rgb(1, 1, 1);
                break;
            }
            case Finish::obsidian: {
                c = mix(rgb(0.015f, 0.015f, 0.025f), rgb(0.17f, 0.17f, 0.22f), diffuse * diffuse);
                c = c + 0.30f * caustic * rgb(0.30f, 0.22f, 0.55f);
                // A cold reflected rim outlines it against dark backgrounds.
                c = c + (0.55f * edge + 0.15f * outline) * rgb(0.42f, 0.48f, 0.66f);
                c = c + (0.35f * sheen + 0.7f * spec) * rgb(1, 1, 1);
                break;
            }
            case Finish::stone: {
                const float grain = fbm2(dx * 4.0f, dy * 4.0f, seed, 5);
                const float pits = smoothstep(0.55f, 0.75f, fbm2(dx * 2.5f + 7, dy * 2.5f, seed + 9, 3));
                const float tone = 0.46f + 0.18f * grain - 0.2f * pits;
                c = scale_rgb(rgb(tone, tone * 0.96f, tone * 0.91f), 0.30f + 0.80f * wrap);
                c = mix(c, rgb(0.08f, 0.08f, 0.08f), 0.45f * edge + 0.3f * outline);
                c = c + 0.06f * sheen * rgb(1, 1, 1);
                break;
            }
            case Finish::frozen: {
                // The marble's own colour at the heart, seen through a shell of frosted ice.
                const float heart = 1.0f - smoothstep(0.36f, 0.68f, d);
                const Rgba core = mix(base, rgb(1, 1, 1), 0.12f);
                const Rgba inside = scale_rgb(core, 0.55f + 0.55f * wrap);
                // Ice is a clear blue, so that a frozen white marble is not taken for a plain one.
                const Rgba ice = mix(rgb(0.28f, 0.50f, 0.78f), rgb(0.70f, 0.88f, 1.0f), 0.25f + 0.75f * wrap);
                const float frost = smoothstep(0.15f, 0.85f, 0.5f + 0.5f * fbm2(dx * 5.0f, dy * 5.0f, seed, 4));
                const float crack = smoothstep(0.90f, 0.98f, ridged2(dx * 2.6f + 3, dy * 2.6f, seed + 5, 3));
                c = mix(ice, mix(inside, ice, 0.22f), heart);
                c = mix(c, rgb(0.88f, 0.96f, 1.0f), 0.35f * frost * smoothstep(0.45f, 1.0f, d));
                c = c + 0.45f * crack * smoothstep(0.2f, 0.6f, d) * rgb(1, 1, 1);
                // Ice lights up at the rim where the marbles darken.
                c = mix(c, rgb(0.72f, 0.90f, 1.0f), 0.45f * edge);
                c = mix(c, rgb(0.30f, 0.45f, 0.62f), 0.35f * outline);
                c = c + (0.3f * sheen + 0.6f * spec) * rgb(1, 1, 1);
                break;
            }
        }
        if (baked_glare) c = mix(c, rgb(1, 1, 1), glare_at(dx, dy, 0.9f * glare_strength(kind)));
        c.a = 1.0f;
        img.over(x, y, c, cover);
    });
}

// The colour-blind symbol of a kind, `grow` pixels fatter than its own shape.
void draw_symbol_shape(Image& img, int kind, float cx, float cy, float r, Rgba ink, float grow) {
    const float s = r * 0.42f;
    auto shape = [&](const std::function<float(float, float)>& d) {
        fill(img, int(cx - r), int(cy - r), int(cx + r + 1), int(cy + r + 1),
             [&](float x, float y) { return d(x, y) - grow; }, [&](float, float) { return ink; });
    };
    switch (kind) {
        case 0: stroke_circle(img, cx, cy, s * 0.8f, s * 0.35f + 2 * grow, ink); break;
        case 1: shape([&](float x, float y) { return sd_star(x, y, cx, cy + s * 0.15f, s, s * 0.5f, 3, 0); }); break;
        case 2: shape([&](float x, float y) { return sd_box(x, y, cx, cy, s * 0.7f, s * 0.7f, s * 0.1f); }); break;
        case 3: shape([&](float x, float y) { return sd_star(x, y, cx, cy, s, s * 0.45f, 5, 0); }); break;
        case 4:
            stroke_line(img, cx - s * 0.75f, cy - s * 0.75f, cx + s * 0.75f, cy + s * 0.75f, s * 0.38f + 2 * grow, ink);
            stroke_line(img, cx + s * 0.75f, cy - s * 0.75f, cx - s * 0.75f, cy + s * 0.75f, s * 0.38f + 2 * grow, ink);
            break;
        case 5: shape([&](float x, float y) { return sd_star(x, y, cx, cy, s, s * 0.7071f, 2, 0); }); break;
        case 6: shape([&](float x, float y) { return sd_star(x, y, cx, cy, s, s * 0.866f, 6, 0); }); break;
        default: break;  // white, black and rock are told apart by their look
    }
}

// The symbol light on the marble, edged in a dark line so that it reads on yellow and green.
void draw_symbol(Image& img, int kind, float cx, float cy, float r) {
    draw_symbol_shape(img, kind, cx, cy, r, rgb(0, 0, 0, 0.45f), r * 0.06f);
    draw_symbol_shape(img, kind, cx, cy, r, rgb(1, 1, 1, 0.9f), 0.0f);
}

void draw_glow_cell(Image& img, float cx, float cy, float r) { glow(img, cx, cy, r, rgb(1, 1, 1, 0.9f), 2.2f); }

void draw_ring_cell(Image& img, float cx, float cy, float r, bool frozen) {
    const Rgba hot = frozen ? rgb(0.75f, 0.9f, 1.0f) : rgb(1.0f, 0.85f, 0.55f);
    Image ring(img.width(), img.height());
    stroke_circle(ring, cx, cy, r * 0.8f, r * 0.09f, hot);
    Image halo = ring;
    halo.blur(r * 0.08f);
    img.draw(halo, 0, 0, 1.0f, false, 1.0f);
    img.draw(ring, 0, 0, 1.0f, false, 1.0f);
}

void draw_spark_cell(Image& img, float cx, float cy, float r) {
    glow(img, cx, cy, r * 0.55f, rgb(1, 1, 1, 0.8f), 3.0f);
    for (int k = 0; k < 4; ++k) {
        const float a = k * pi * 0.5f + pi * 0.25f;
        fill(img, int(cx - r), int(cy - r), int(cx + r), int(cy + r),
             [&](float x, float y) {
                 const float ux = std::cos(a), uy = std::sin(a);
                 const float along = (x - cx) * ux + (y - cy) * uy, across = -(x - cx) * uy + (y - cy) * ux;
                 if (along < 0) return 1e9f;
                 const float width = r * 0.08f * (1.0f - along / (r * 0.95f));
                 return std::abs(across) - std::max(width, 0.0f);
             },
             [&](float, float) { return rgb(1, 1, 1); });
    }
}

void draw_shadow_cell(Image& img, float cx, float cy, float r) {
    img.each(int(cx - r), int(cy - r), int(cx + r), int(cy + r), [&](int x, int y) {
        const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / r;
        if (d < 1.0f) img.over(x, y, rgb(0, 0, 0), 0.75f * std::pow(1.0f - d, 1.5f));
    });
}

void draw_mire_cell(Image& img, float cx, float cy, float r) {
    const Rgba ink = rgb(1, 1, 1);
    stroke_circle(img, cx, cy, r * 0.72f, r * 0.07f, ink);
    stroke_circle(img, cx, cy, r * 0.42f, r * 0.04f, with_alpha(ink, 0.7f));
    for (int k = 0; k < 4; ++k) {
        const float a = k * pi * 0.5f;
        const float ux = std::sin(a), uy = -std::cos(a);
        stroke_line(img, cx + ux * r * 0.55f, cy + uy * r * 0.55f, cx + ux * r * 0.92f, cy + uy * r * 0.92f, r * 0.07f, ink);
    }
    fill_circle(img, cx, cy, r * 0.06f, ink);
}

// The marble sheet: 4 x 4 cells, marbles drawn at 1/1.24 of the cell so that the game's
// borderless sprite size shows the whole ball.
Image marble_sheet(const ImageRequest& req, bool frozen, bool colour_blind) {
    Image img(req.width, req.height);
    const float cell = req.width / 4.0f;
    const float r = cell * 0.5f / 1.24f;
    for (int i = 0; i < 16; ++i) {
        const float cx = (i % 4 + 0.5f) * cell, cy = (i / 4 + 0.5f) * cell;
        const std::uint32_t seed = hash_name(req.name) + 31u * i;
        if (i < 10) {
            draw_marble(img, cx, cy, r, kind_colour(i), finish_of(i, frozen), seed, i, false);
            if (colour_blind) draw_symbol(img, i, cx, cy, r);
        } else if (i == assets::marble_cell_tintable) {
            draw_marble(img, cx, cy, r, rgb(0.92f, 0.92f, 0.95f), frozen ? Finish::frozen : Finish::glossy, seed, i, false);
        } else if (i == assets::marble_cell_glow) {
            draw_glow_cell(img, cx, cy, cell * 0.5f);
        } else if (i == assets::marble_cell_ring) {
            draw_ring_cell(img, cx, cy, cell * 0.5f, frozen);
        } else if (i == assets::marble_cell_spark) {
            draw_spark_cell(img, cx, cy, cell * 0.48f);
        } else if (i == assets::marble_cell_shadow) {
            draw_shadow_cell(img, cx, cy, cell * 0.48f);
        } else {
            draw_mire_cell(img, cx, cy, cell * 0.48f);
        }
    }
    return img;
}

// Highlights only, drawn additively over the marble of the same cell.
Image glare_sheet(const ImageRequest& req) {
    Image img(req.width, req.height);
    const float cell = req.width / 4.0f;
    const float r = cell * 0.5f / 1.24f;
    for (int i = 0; i < 16; ++i) {
        const float cx = (i % 4 + 0.5f) * cell, cy = (i / 4 + 0.5f) * cell;
        const float strength = glare_strength(i);
        img.each(int(cx - r), int(cy - r), int(cx + r + 1), int(cy + r + 1), [&](int x, int y) {
            const float g = glare_at((x + 0.5f - cx) / r, (y + 0.5f - cy) / r, strength);
            if (g > 0.0f) img.over(x, y, rgb(1, 1, 1), g);
        });
    }
    return img;
}

// ---- particles ----------------------------------------------------------------------------

// A soft glow with a hot core and four faint short rays. Sparks, bursts and the halo of a
// burning marble are all drawn with it, additively and tinted by the marble's colour, so
// its peak stays well under white: overlapping sparks build up colour before they burn
// out to white.
Image flare_sprite(int size) {
    Image img(size, size, rgb(0, 0, 0));
    const float c = size * 0.5f;
    img.each([&](int x, int y) {
        const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
        const float d = std::hypot(dx, dy);
        if (d >= 1.0f) return;
        const float fade = 1.0f - smoothstep(0.6f, 1.0f, d);
        const float halo = 0.42f * std::pow(1.0f - d, 2.4f);
        const float core = 0.45f * std::exp(-d * d * 55.0f);
        const float ax = std::abs(dx), ay = std::abs(dy);
        const float rays = 0.16f * (std::exp(-ay * ay * 900.0f) + std::exp(-ax * ax * 900.0f)) * std::pow(1.0f - d, 3.0f);
        const float k = (halo + core + rays) * fade;
        img.set(x, y, rgb(k, k, k));
    });
    return img;
}

Image particles_basic(const ImageRequest& req) {
    Image img(req.width, req.height);
    const int cell = req.width / 2;
    // Drawn on black and turned into alpha: the game tints these white sprites.
    Image flare = flare_sprite(cell);
    flare.alpha_from_brightness();
    img.draw(flare, 0, 0);
    Image dot(cell, cell, rgb(0, 0, 0));
    glow(dot, cell * 0.5f, cell * 0.5f, cell * 0.48f, rgb(1, 1, 1), 1.8f);
    dot.alpha_from_brightness();
    img.draw(dot, float(cell), 0);
    Image star(cell, cell, rgb(0, 0, 0));
    draw_spark_cell(star, cell * 0.5f, cell * 0.5f, cell * 0.48f);
    star.alpha_from_brightness();
    img.draw(star, 0, float(cell));
    Image puff(cell, cell);
    const std::uint32_t seed = hash_name("particlesBasic-smoke");
    puff.each([&](int x, int y) {
        const float dx = (x + 0.5f) / cell * 2 - 1, dy = (y + 0.5f) / cell * 2 - 1;
        const float d = std::hypot(dx, dy);
        const float n = 0.5f + 0.5f * fbm2(dx * 2.2f, dy * 2.2f, seed, 5);
        const float a = clamp01((1.0f - d) * 1.4f) * smoothstep(0.25f, 0.85f, n);
        puff.set(x, y, rgb(1, 1, 1, a * 0.85f));
    });
    img.draw(puff, float(cell), float(cell));
    return img;
}

// The environments' spark: four thin rays fading towards their tips, a small core and a
// faint halo. Transitions draw dozens at once, each far larger than the screen, so the
// picture is mostly dark: the rays streak across the view instead of washing it white.
Image spark_sprite(const ImageRequest& req) {
    Image img(req.width, req.height, rgb(0, 0, 0));
    const float c = req.width * 0.5f, r = c * 0.98f;
    glow(img, c, c, c, rgb(0.35f, 0.55f, 1.0f, 0.12f), 2.4f);
    for (int k = 0; k < 4; ++k) {
        const float a = k * pi * 0.5f + pi * 0.25f;
        const float ux = std::cos(a), uy = std::sin(a);
        fill(img, 0, 0, req.width, req.height,
             [&](float x, float y) {
                 const float along = (x - c) * ux + (y - c) * uy, across = -(x - c) * uy + (y - c) * ux;
                 if (along < 0) return 1e9f;
                 const float width = r * 0.035f * (1.0f - along / r);
                 return std::abs(across) - std::max(width, 0.0f);
             },
             [&](float x, float y) {
                 const float along = std::max(0.0f, (x - c) * ux + (y - c) * uy);
                 return rgb(0.85f, 0.92f, 1.0f, std::pow(std::max(0.0f, 1.0f - along / r), 1.6f));
             });
    }
    glow(img, c, c, c * 0.1f, rgb(1, 1, 1), 1.5f);
    return img;
}

Image energy_sprite(const ImageRequest& req) {
    Image img(req.width, req.height, rgb(0, 0, 0));
    const float c = req.width * 0.5f;
    const std::uint32_t seed = hash_name(req.name);
    img.each([&](int x, int y) {
        const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
        const float d = std::hypot(dx, dy);
        if (d >= 1.0f) return;
        const float a = std::atan2(dy, dx);
        const float swirl = 0.5f + 0.5f * noise2(std::cos(a + d * 4.0f) * 2.0f + 5, std::sin(a + d * 4.0f) * 2.0f, seed);
        const float core = std::pow(1.0f - d, 2.2f);
        const float k = core * (0.55f + 0.6f * swirl);
        img.add(x, y, mix(rgb(0.15f, 0.45f, 1.0f), rgb(0.85f, 0.95f, 1.0f), core), k);
    });
    return img;
}

Image fire_sprite(const ImageRequest& req) {
    Image img(req.width, req.height, rgb(0, 0, 0));
    const float c = req.width * 0.5f;
    const std::uint32_t seed = hash_name(req.name);
    const Ramp heat{rgb(0, 0, 0), rgb(0.55f, 0.06f, 0.0f), rgb(1.0f, 0.42f, 0.05f), rgb(1.0f, 0.82f, 0.3f), rgb(1, 1, 0.85f)};
    img.each([&](int x, int y) {
        const float dx = (x + 0.5f - c) / c, dy = (y + 0.5f - c) / c;
        const float d = std::hypot(dx * 1.05f, dy * 0.9f + 0.08f);
        const float turbulence = fbm2(dx * 2.8f, dy * 2.8f + 3, seed, 6);
        const float t = clamp01((1.0f - d) * 1.35f + 0.35f * turbulence - 0.1f);
        img.set(x, y, heat(t * t * (3 - 2 * t)));
    });
    return img;
}

Image trail_sprite(const ImageRequest& req) {
    Image img(req.width, req.height, rgb(0, 0, 0));
    const std::uint32_t seed = hash_name(req.name);
    img.each([&](int x, int y) {
        const float u = (x + 0.5f) / req.width, v = (y + 0.5f) / req.height;
        const float across = std::abs(v - 0.5f) * 2.0f;
        const float band = std::exp(-across * across * 5.0f);
        const float core = std::exp(-across * across * 40.0f);
        const float streak = 0.75f + 0.25f * noise2(u * 12.0f, v * 3.0f, seed, 12);
        const Rgba c = mix(rgb(0.3f, 0.5f, 1.0f), rgb(1, 1, 1), core);
        img.set(x, y, scale_rgb(c, clamp01(band * streak + 0.6f * core)));
    });
    return img;
}

Image arc_sprite(const ImageRequest& req) {
    Image img(req.width, req.height, rgb(0, 0, 0));
    const float w = static_cast<float>(req.width), h = static_cast<float>(req.height);
    Rng rng(req.name);
    // Two jagged bolts along the strip, each point displaced across it.
    for (int bolt = 0; bolt < 2; ++bolt) {
        Image line(req.width, req.height);
        const int points = 18;
        float px = 0, py = h * 0.5f;
        for (int i = 1; i <= points; ++i) {
            const float nx = w * i / points;
            const float ny = i == points ? h * 0.5f : h * (0.5f + rng.range(-0.28f, 0.28f) * (bolt ? 0.6f : 1.0f));
            stroke_line(line, px, py, nx, ny, bolt ? 1.6f : 2.6f, rgb(1, 1, 1));
            px = nx, py = ny;
        }
        Image halo = line;
        halo.blur(h * 0.12f);
        Image tinted(req.width, req.height);
        tinted.each([&](int x, int y) {
            const Rgba hc = halo.get(x, y), lc = line.get(x, y);
            tinted.set(x, y, rgb(0.45f * hc.a + lc.a, 0.65f * hc.a + lc.a, 1.0f * hc.a + lc.a, 1));
        });
        img.draw(tinted, 0, 0, 1.0f, true, bolt ? 0.6f : 1.0f);
    }
    return img;
}

Image electric_dot(const ImageRequest& req) {
    Image img(req.width, req.height, rgb(0, 0, 0));
    const float c = req.width * 0.5f;
    glow(img, c, c, c, rgb(0.3f, 0.5f, 1.0f, 0.8f), 2.0f);
    glow(img, c, c, c * 0.4f, rgb(0.8f, 0.9f, 1.0f), 1.5f);
    Rng rng(req.name);
    for (int k = 0; k < 7; ++k) {
        const float a = rng.range(0, 2 * pi), len = rng.range(0.5f, 0.95f) * c;
        Image ray(req.width, req.height);
        float px = c, py = c;
        for (int s = 1; s <= 4; ++s) {
            const float t = len * s / 4.0f, j = rng.range(-0.25f, 0.25f);
            const float nx = c + std::cos(a + j) * t, ny = c + std::sin(a + j) * t;
            stroke_line(ray, px, py, nx, ny, 1.3f, rgb(0.8f, 0.9f, 1.0f));
            px = nx, py = ny;
        }
        img.draw(ray, 0, 0, 1.0f, true, 0.8f);
    }
    glow(img, c, c, c * 0.16f, rgb(1, 1, 1), 1.0f);
    return img;
}

// The planet's fall-off textures, read as sphere maps: (u, v) is the normal's direction.
Image falloff(const ImageRequest& req, bool black) {
    Image img(req.width, req.height, rgb(0, 0, 0));
    img.each([&](int x, int y) {
        const float dx = (x + 0.5f) / req.width * 2 - 1, dy = (y + 0.5f) / req.height * 2 - 1;
        const float d = std::min(1.0f, std::hypot(dx, dy));
        if (black) {
            // Bright facing the viewer, dark at grazing angles.
            const float k = std::pow(1.0f - d * d, 0.8f);
            img.set(x, y, mix(rgb(0, 0, 0), rgb(0.85f, 0.9f, 1.0f), k));
        } else {
            // The x-ray rim: dark facing the viewer, glowing blue-white at the silhouette.
            const float k = std::pow(d, 3.0f);
            img.set(x, y, mix(rgb(0.0f, 0.02f, 0.06f), mix(rgb(0.2f, 0.55f, 1.0f), rgb(0.9f, 0.97f, 1.0f), k * k), k));
        }
    });
    return img;
}

// The editor's marble index: every cell a small marble of the kind (cell mod 10) with a
// ring of dots telling the rows apart.
Image editor_icons(const ImageRequest& req) {
    Image img(req.width, req.height);
    const float cell = static_cast<float>(req.width) / req.div_x;
    for (int i = 0; i < req.div_x * req.div_y; ++i) {
        const float cx = (i % req.div_x + 0.5f) * cell, cy = (i / req.div_x + 0.5f) * cell;
        const int kind = i % 10;
        draw_marble(img, cx, cy, cell * 0.34f, kind_colour(kind), finish_of(kind, false), 77u + i, kind, true);
        const int marks = (i / 10) % 8;
        for (int m = 0; m < marks; ++m) {
            const float a = m * 2 * pi / 8;
            fill_circle(img, cx + std::sin(a) * cell * 0.44f, cy - std::cos(a) * cell * 0.44f, cell * 0.04f, rgb(1, 1, 1, 0.9f));
        }
    }
    return img;
}

}  // namespace

void draw_marble_sprite(Image& img, float cx, float cy, float r, int kind, bool frozen) {
    kind = std::clamp(kind, 0, 9);
    draw_marble(img, cx, cy, r, kind_colour(kind), finish_of(kind, frozen), 1234u + static_cast<std::uint32_t>(kind), kind, true);
}

void register_marble_art(Recipes& recipes) {
    recipes.image("gameMarblesGG.png", [](const ImageRequest& r) { return marble_sheet(r, false, false); });
    recipes.image("gameMarblesGG-CB.png", [](const ImageRequest& r) { return marble_sheet(r, false, true); });
    recipes.image("gameMarblesGF.png", [](const ImageRequest& r) { return marble_sheet(r, true, false); });
    recipes.image("gameMarblesGF-CB.png", [](const ImageRequest& r) { return marble_sheet(r, true, true); });
    recipes.image("gameMarblesGX.png", glare_sheet);
    recipes.image("particlesBasic.png", particles_basic);
    recipes.image("particleSpark.jpg", spark_sprite);
    recipes.image("particleEnergy.jpg", energy_sprite);
    recipes.image("particleFire.jpg", fire_sprite);
    recipes.image("particleTrail.jpg", trail_sprite);
    recipes.image("particlesElectricArc.jpg", arc_sprite);
    recipes.image("particlesElectricDot.jpg", electric_dot);
    recipes.image("falloff-xray.jpg", [](const ImageRequest& r) { return falloff(r, false); });
    recipes.image("falloff-xray-black.jpg", [](const ImageRequest& r) { return falloff(r, true); });
    recipes.image("KorveleditorIcons.png", editor_icons);
}

}  // namespace korvel::gen
