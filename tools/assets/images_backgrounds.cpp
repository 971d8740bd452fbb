// Backgrounds: the fractal-like sprites the environments are built from (drawn additively, so
// they glow on black and fade out before their edges), nebulae, veils, smoke, the old
// script, the main-menu and credits backgrounds, and the sky boxes.
#include <array>
#include <map>

#include "noise.hpp"
#include "recipes.hpp"

namespace korvel::gen {
namespace {

// Turns a picture's name into finished pixels. Each drawing recipe hashes that name or a given one
// for its noise or random draws, except the plain gradient, so the same request repeats the same
// picture. Recipes work with densities or strokes on black or on a transparent layer, then colour
// them, usually through a palette and the density ramp, and add a blurred copy where they want
// glow. The fractal sprites share one dispatcher, which fades the edges after painting and makes
// PNG alpha last. The registration function at the end binds file names to recipes.
struct Palette {
    Rgba deep, mid, bright, accent;
};

// Colours by the words in a name, so that "Blue", "Green", "Red"... read as they say.
Palette palette_for(std::string_view name) {
    // The search is case-sensitive and the first match wins, so the order of the tests is part of
    // the result. "RedBlue" has to come before "Red" and "Blue", or a red-blue name would take the
    // plain red set. "Credits" contains "red" but not "Red", so it passes the red test by.
    auto has = [&](std::string_view word) { return name.find(word) != std::string_view::npos; };
    if (has("RedBlue")) return {rgb(0.10f, 0.0f, 0.12f), rgb(0.75f, 0.08f, 0.18f), rgb(1.0f, 0.65f, 0.45f), rgb(0.2f, 0.45f, 1.0f)};
    if (has("Pink")) return {rgb(0.12f, 0.0f, 0.10f), rgb(0.85f, 0.2f, 0.6f), rgb(1.0f, 0.75f, 0.9f), rgb(0.45f, 0.3f, 1.0f)};
    if (has("Purple") || has("purple") || has("Bat") || has("bat")) {
        return {rgb(0.06f, 0.0f, 0.12f), rgb(0.5f, 0.15f, 0.85f), rgb(0.9f, 0.75f, 1.0f), rgb(1.0f, 0.4f, 0.8f)};
    }
    if (has("Red") || has("fire") || has("Fire") || has("Strident") || has("Spiky")) {
        return {rgb(0.12f, 0.01f, 0.0f), rgb(0.9f, 0.2f, 0.04f), rgb(1.0f, 0.8f, 0.4f), rgb(1.0f, 0.45f, 0.1f)};
    }
    if (has("Green") || has("green") || has("Forest") || has("Pine")) {
        return {rgb(0.0f, 0.07f, 0.04f), rgb(0.1f, 0.7f, 0.35f), rgb(0.8f, 1.0f, 0.75f), rgb(0.2f, 0.9f, 0.85f)};
    }
    if (has("Ice") || has("ice") || has("Glass") || has("Bubble") || has("bubble")) {
        return {rgb(0.0f, 0.05f, 0.1f), rgb(0.25f, 0.7f, 0.95f), rgb(0.9f, 0.98f, 1.0f), rgb(0.6f, 0.4f, 1.0f)};
    }
    if (has("Sun") || has("Token") || has("Shrimp") || has("Octo") || has("Star5") || has("Genesis")) {
        return {rgb(0.1f, 0.04f, 0.0f), rgb(0.95f, 0.55f, 0.1f), rgb(1.0f, 0.95f, 0.7f), rgb(1.0f, 0.3f, 0.2f)};
    }
    if (has("Journey") || has("journey") || has("borg") || has("Mystic")) {
        return {rgb(0.0f, 0.04f, 0.08f), rgb(0.1f, 0.55f, 0.7f), rgb(0.85f, 1.0f, 0.95f), rgb(0.95f, 0.75f, 0.3f)};
    }
    if (has("Blue") || has("blue") || has("Web") || has("ellipses") || has("Ellipses") || has("spyro") || has("Spyro")) {
        return {rgb(0.0f, 0.02f, 0.1f), rgb(0.1f, 0.35f, 0.95f), rgb(0.75f, 0.9f, 1.0f), rgb(0.4f, 0.2f, 1.0f)};
    }
    // Anything else: one of a few harmonious sets, picked by the name.
    static const std::array<Palette, 4> others{{
        {rgb(0.03f, 0.0f, 0.09f), rgb(0.35f, 0.2f, 0.9f), rgb(0.85f, 0.85f, 1.0f), rgb(0.95f, 0.4f, 0.7f)},
        {rgb(0.0f, 0.05f, 0.07f), rgb(0.1f, 0.6f, 0.75f), rgb(0.85f, 1.0f, 1.0f), rgb(0.9f, 0.6f, 0.2f)},
        {rgb(0.08f, 0.0f, 0.04f), rgb(0.8f, 0.2f, 0.4f), rgb(1.0f, 0.85f, 0.8f), rgb(0.3f, 0.4f, 1.0f)},
        {rgb(0.02f, 0.04f, 0.0f), rgb(0.5f, 0.75f, 0.15f), rgb(0.95f, 1.0f, 0.8f), rgb(0.2f, 0.6f, 1.0f)},
    }};
    // The remainder picks one of the four sets, so a hash of 7 gives index 3, the last. Adding or
    // reordering sets recolours names that reach this line.
    return others[hash_name(name) % others.size()];
}

// Colour of a density in [0, 1] and above through a palette: deep, mid, bright, white.
Rgba tone(const Palette& p, float d) {
    // Each cut is the density at which the stop of the same index is reached in full. A density of
    // 0.55 lies between 0.35 and 0.75, so t is 0.5, the easing leaves it at 0.5, and the colour is
    // halfway from mid to bright.
    static const float cuts[4] = {0.0f, 0.35f, 0.75f, 1.3f};
    // The first stop is pure black, so zero density adds no light when a sprite is drawn
    // additively.
    const Rgba stops[4] = {rgb(0, 0, 0), p.mid, p.bright, rgb(1, 1, 1)};
    d = std::max(0.0f, d);
    // This return also bounds the search below: with d under 1.3 the loop stops at index 2 at the
    // latest and does not read past the end of cuts.
    if (d >= cuts[3]) return stops[3];
    int i = 0;
    while (d > cuts[i + 1]) ++i;
    const float t = (d - cuts[i]) / (cuts[i + 1] - cuts[i]);
    // The easing has zero slope at both ends of a section, so the ramp shows no crease where it
    // passes from one stop to the next.
    return mix(stops[i], stops[i + 1], t * t * (3 - 2 * t));
}

// How an additive sprite fades out before its square edge.
float edge_fade(float dx, float dy, float start = 0.55f) {
    // The arguments run from -1 to 1 across the picture, so this is 0 at the centre, 1 at the
    // middle of a side and about 1.41 in a corner. The fade ends at 0.98 because the outermost
    // pixel centres sit at 1 - 1/w, which is past that from 50 pixels up. With the default start,
    // a distance of 0.765 gives one half. The start has to stay below 0.98.
    const float d = std::hypot(dx, dy);
    return 1.0f - smoothstep(start, 0.98f, d);
}

// ---- an accumulation canvas for glowing curves -------------------------------------------

class Light {
public:
    // The buffer holds three unbounded sums per pixel and no alpha. Curves are added first and
    // developed afterwards; developing leaves the sums as they are. The cast comes before the
    // product so that large sizes are multiplied as size_t.
    Light(int w, int h) : w_(w), h_(h), acc_(static_cast<std::size_t>(w) * h * 3, 0.0f) {}
    void splat(float x, float y, Rgba c, float weight = 1.0f) {
        // Pixel centres lie at half coordinates, so the shift makes a point at 3.5 fall wholly on
        // pixel 3. The four weights below add up to the given weight, which lets a curve move by
        // fractions of a pixel without flickering in brightness.
        x -= 0.5f, y -= 0.5f;
        // Floor matters left of and above the first centre: 0.2 becomes -0.3, which floors to -1
        // with a fraction of 0.7. A plain cast would give 0 and a fraction of -0.3, and so
        // negative light.
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        const float fx = x - ix, fy = y - iy;
        put(ix, iy, c, weight * (1 - fx) * (1 - fy));
        put(ix + 1, iy, c, weight * fx * (1 - fy));
        put(ix, iy + 1, c, weight * (1 - fx) * fy);
        put(ix + 1, iy + 1, c, weight * fx * fy);
    }
    // A curve through the points, drawn densely enough to look continuous.
    void polyline(const std::vector<std::pair<float, float>>& pts, Rgba c, float weight) {
        // Starting at 1 pairs each point with the one before it, so an empty list or a single
        // point draws nothing.
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const float dx = pts[i].first - pts[i - 1].first, dy = pts[i].second - pts[i - 1].second;
            // About one and a half splats per pixel of length: a 3-pixel piece gets 4, at t = 0,
            // 0.25, 0.5 and 0.75. The end point is left to the next piece, so joints are not lit
            // twice. Points closer than 1.33 pixels still get one splat per piece, which means
            // that sampling a curve more finely also makes it brighter.
            const int steps = std::max(1, static_cast<int>(std::hypot(dx, dy) * 1.5f));
            for (int s = 0; s < steps; ++s) {
                const float t = static_cast<float>(s) / steps;
                splat(pts[i - 1].first + dx * t, pts[i - 1].second + dy * t, c, weight);
            }
        }
    }
    // Light to colour: soft saturation keeps dense crossings bright without clipping hard,
    // plus a blurred copy for the glow.
    Image develop(float exposure, float glow_radius, float glow_amount) const {
        Image sharp(w_, h_, rgb(0, 0, 0));
        for (int y = 0; y < h_; ++y) {
            for (int x = 0; x < w_; ++x) {
                const float* a = &acc_[(static_cast<std::size_t>(y) * w_ + x) * 3];
                // The exponential maps any sum from 0 upwards into the range below 1. At an
                // exposure of 1.2, a sum of 1 becomes about 0.70 and a sum of 3 about 0.97, so
                // crossings still stand out from single lines.
                sharp.set(x, y, rgb(1 - std::exp(-a[0] * exposure), 1 - std::exp(-a[1] * exposure), 1 - std::exp(-a[2] * exposure)));
            }
        }
        // The copy is taken before the blur so that the crisp lines survive underneath. Adding the
        // halo back can lift a component above 1.
        Image halo = sharp;
        halo.blur(glow_radius);
        sharp.draw(halo, 0, 0, 1.0f, true, glow_amount);
        return sharp;
    }

private:
    void put(int x, int y, Rgba c, float k) {
        // Light outside the canvas is dropped, not pushed onto the border. Splats rely on this,
        // since their four pixels may straddle an edge and curves may run outside.
        if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
        float* a = &acc_[(static_cast<std::size_t>(y) * w_ + x) * 3];
        a[0] += c.r * k, a[1] += c.g * k, a[2] += c.b * k;
    }
    int w_, h_;
    std::vector<float> acc_;
};

// ---- sprite styles ------------------------------------------------------------------------

enum class Style {
    // The dispatcher in sprite sends these to nebula, flame, curves, per_pixel or starscape, and
    // the rest to geometric. A new value without a case there ends up in geometric, whose own
    // default draws no shape and leaves just the faint haze.
    nebula, flame, spirograph, rose, ellipses, web, spiral, star_loop, hex_rings, bubbles, tunnel, sun, cross,
    globe, gems, chevrons, forest, cubes, structure, spiked, token, plasma, dust, starscape
};

// Faint stars, sharp or soft, scattered by the seed.
void stars(Image& img, std::uint32_t seed, int count, float brightness) {
    // The draws are taken in a fixed order: x, y, brightness, radius, tint. Adding or removing one
    // shifts the whole sequence after it and so moves the later stars.
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        const float x = rng.real() * img.width(), y = rng.real() * img.height();
        // The powers favour small values: a draw of 0.5 gives an eighth of the brightness and adds
        // just 0.03 to the radius of 0.8. Many dim points and a few large bright ones result.
        const float b = brightness * std::pow(rng.real(), 3.0f);
        const float r = 0.8f + 2.2f * std::pow(rng.real(), 6.0f);
        glow(img, x, y, r * 2.5f, rgb(0.85f + 0.15f * rng.real(), 0.9f, 1.0f, b), 2.0f);
    }
}

// Cloud density comes from noise read at positions that other noise has displaced, which bends the
// clouds into curls. Turn fade on for sprites that must die out before their border and off for
// pictures that fill the frame. Offsets from the seed give the layers their own patterns.
Image nebula(int w, int h, const Palette& p, std::uint32_t seed, float scale, bool fade) {
    // The clouds are smooth: they are worked out at half size and interpolated (a quarter of
    // the work); the stars are added at full size.
    const int cw = w > 128 ? w / 2 : w, ch = h > 128 ? h / 2 : h;
    Image clouds(cw, ch, rgb(0, 0, 0));
    clouds.each([&](int x, int y) {
        const float u = (x + 0.5f) / cw * 2 - 1, v = (y + 0.5f) / ch * 2 - 1;
        const float wx = fbm2(u * scale + 11, v * scale, seed + 1, 4), wy = fbm2(u * scale, v * scale + 7, seed + 2, 4);
        const float d = fbm2(u * scale + wx * 1.2f, v * scale + wy * 1.2f, seed, 6);
        const float filaments = ridged2(u * scale * 1.5f + wy, v * scale * 1.5f + wx, seed + 3, 5);
        // Cubing thins the ridges to threads: 0.5 drops to 0.125. With d at 0.9 or more and
        // filaments at 1 the density is 0.8 + 0.45 = 1.25, and the factor 1.1 below makes that
        // 1.375, past the ramp's white point of 1.3.
        float density = smoothstep(-0.2f, 0.9f, d) * 0.8f + 0.45f * std::pow(filaments, 3.0f);
        // Fading the density instead of the finished colour lets the rim pass through the
        // palette's darker colours on its way to black.
        if (fade) density *= edge_fade(u, v, 0.35f);
        Rgba c = tone(p, density * 1.1f);
        const float tint = 0.5f + 0.5f * fbm2(u * 1.3f, v * 1.3f, seed + 4, 3);
        // The accent is scaled by the density before mixing, so empty sky stays black instead of
        // taking on a tint.
        c = mix(c, scale_rgb(p.accent, density * 1.2f), 0.35f * tint);
        clouds.set(x, y, c);
    });
    Image img(w, h);
    img.each([&](int x, int y) {
        // This maps a full-size pixel centre into the small picture's own pixel coordinates: at
        // 512 from 256, column 10 reads position 10.5 / 2 = 5.25.
        Rgba c = clouds.sample((x + 0.5f) * cw / w, (y + 0.5f) * ch / h);
        c.a = 1;
        img.set(x, y, c);
    });
    // The count follows the area, so a 512 x 512 picture gets 291 stars. They ignore the fade
    // flag; in a sprite, the dispatcher's final fade dims those near the border.
    stars(img, seed + 5, w * h / 900, 0.9f);
    return img;
}

Image flame(int w, int h, const Palette& p, std::uint32_t seed, int folds, float twist, float sharpness) {
    Image img(w, h, rgb(0, 0, 0));
    img.each([&](int x, int y) {
        const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / h * 2 - 1;
        const float r = std::hypot(u, v), a = std::atan2(v, u);
        const float warp = 0.35f * fbm2(u * 2.5f, v * 2.5f, seed, 4);
        // Twist turns the petals further the farther out they are: with a twist of 5, the rim is
        // swung by 5 radians against the centre. The noise warp makes their edges ragged.
        const float angle = a + twist * r + warp;
        // The absolute value gives exactly as many petals as folds. It also hides the seam where
        // atan2 jumps by a full turn, since an odd fold count would flip the cosine's sign there.
        // Sharpness narrows the petals: where the cosine is 0.9, a power of 3 leaves 0.73 and a
        // power of 24 leaves 0.08.
        const float petals = std::pow(std::abs(std::cos(folds * angle * 0.5f)), sharpness);
        // The noise is read at the twisted position turned back into x and y, so the wisps bend
        // with the petals and meet without a seam.
        const float wisps = 0.5f + 0.5f * fbm2(std::cos(angle) * r * 6.0f, std::sin(angle) * r * 6.0f, seed + 1, 5);
        // The Gaussian still leaves about 0.018 at r = 1, so the second factor brings the light
        // down to exactly zero there.
        const float envelope = std::exp(-r * r * 4.0f) * (1.0f - smoothstep(0.75f, 1.0f, r));
        const float core = std::exp(-r * r * 60.0f);
        // At the centre the envelope and core are both 1, so even without petal light the density
        // is 0.25 + 0.9 = 1.15. Times 1.2 that is 1.38, which the ramp shows as white.
        const float density = envelope * (0.25f + 1.05f * petals * wisps) + 0.9f * core;
        img.set(x, y, tone(p, density * 1.2f));
    });
    return img;
}

Image curves(int w, int h, const Palette& p, std::uint32_t seed, Style style) {
    Light light(w, h);
    Rng rng(seed);
    // Curves are written in units where 1 is 0.42 of the shorter side, which leaves a margin. The
    // spirograph reaches 0.63 + 0.62 = 1.25 units, or 0.525 of the side, so on a square picture
    // its outermost tips fall outside and are dropped.
    const float cx = w * 0.5f, cy = h * 0.5f, scale = std::min(w, h) * 0.42f;
    auto add_curve = [&](const std::function<std::pair<float, float>(float)>& f, float t1, int samples, Rgba c, float weight) {
        std::vector<std::pair<float, float>> pts;
        // Both ends are included, so a closed curve comes back to its start. The sample count
        // affects the brightness as well as the smoothness, so change it together with the weight.
        for (int i = 0; i <= samples; ++i) {
            const auto [x, y] = f(t1 * i / samples);
            pts.emplace_back(cx + x * scale, cy + y * scale);
        }
        light.polyline(pts, c, weight);
    };
    const int copies = 9;
    for (int k = 0; k < copies; ++k) {
        // Jitter is drawn once per copy and shared by that copy's lines. The nine copies, each a
        // little larger or smaller and turned by up to 0.096 radians, lie side by side as a bundle
        // of threads.
        const float jitter = rng.range(-0.04f, 0.04f), spin = k * 0.012f;
        const Rgba c = mix(p.mid, p.accent, static_cast<float>(k) / copies);
        switch (style) {
            case Style::spirograph: {
                // A point on a circle of radius r rolling inside one of radius R. At r = 0.37 the
                // inner term makes 37 x 0.63 / 0.37 = 63 whole turns while t makes 37, so the
                // figure closes; the small change in r moves the loops of each copy slightly
                // apart.
                const float R = 1.0f, r = 0.37f + jitter * 0.2f, d = 0.62f;
                add_curve([&](float t) {
                    const float x = (R - r) * std::cos(t) + d * std::cos((R - r) / r * t);
                    const float y = (R - r) * std::sin(t) - d * std::sin((R - r) / r * t);
                    return std::pair(x * std::cos(spin) - y * std::sin(spin), x * std::sin(spin) + y * std::cos(spin));
                }, 2 * pi * 37, 12000, c, 0.25f);
                break;
            }
            case Style::rose: {
                add_curve([&](float t) {
                    // The absolute value of cos(3.5 t) peaks seven times per turn, hence seven
                    // petals, and the 0.25 keeps the line off the centre. The second of the two
                    // turns retraces the first and doubles its light.
                    const float rr = (0.25f + 0.75f * std::abs(std::cos(3.5f * t))) * (0.95f + jitter);
                    return std::pair(rr * std::cos(t + spin), rr * std::sin(t + spin));
                }, 4 * pi, 6000, c, 0.35f);
                break;
            }
            case Style::ellipses: {
                for (int e = 0; e < 6; ++e) {
                    // An ellipse looks the same after half a turn, so six of them spaced over half
                    // a turn are evenly spread.
                    const float a0 = e * pi / 6 + spin * 3;
                    add_curve([&](float t) {
                        const float x = std::cos(t) * (0.95f + jitter), y = std::sin(t) * 0.38f;
                        return std::pair(x * std::cos(a0) - y * std::sin(a0), x * std::sin(a0) + y * std::cos(a0));
                    }, 2 * pi, 2000, c, 0.3f);
                }
                break;
            }
            case Style::web: {
                for (int s = 0; s < 12; ++s) {
                    const float a0 = s * pi / 6 + spin;
                    add_curve([&](float t) { return std::pair(std::cos(a0) * t, std::sin(a0) * t); }, 0.95f, 400, c, 0.35f);
                }
                add_curve([&](float t) {
                    // The thread winds outwards from 0.08 to 0.93 over nine turns, just inside the
                    // spokes' length of 0.95.
                    const float rr = 0.08f + t / (2 * pi * 9) * 0.85f;
                    // sin(6 t) is zero at multiples of 30 degrees, which is where the twelve
                    // spokes stand, and the thread dips by 6 percent midway between them. Spokes
                    // and thread get the same spin; turning one alone would move the sag off its
                    // place.
                    const float sag = 1.0f - 0.06f * std::abs(std::sin(6 * t));  // threads sag between spokes
                    return std::pair(rr * sag * std::cos(t + spin), rr * sag * std::sin(t + spin));
                }, 2 * pi * 9, 9000, c, 0.3f);
                break;
            }
            case Style::spiral: {
                for (int arm = 0; arm < 3; ++arm) {
                    add_curve([&](float t) {
                        // Growth by a constant factor per radian: from 0.04 at the start to 0.04 x
                        // e^3.15, about 0.93, after 15 radians or some 2.4 turns.
                        const float rr = 0.04f * std::exp(0.21f * t) * (1 + jitter);
                        const float a = t + arm * 2 * pi / 3 + spin;
                        return std::pair(rr * std::cos(a), rr * std::sin(a));
                    }, 15.0f, 4000, c, 0.4f);
                }
                break;
            }
            case Style::star_loop: {
                add_curve([&](float t) {
                    // The squared radius works out as 0.4825 + 0.42 cos(5 t), so the loop has five
                    // tips at 0.95 and comes no nearer to the centre than 0.25.
                    const float x = std::cos(t) * 0.6f + std::cos(4 * t) * 0.35f;
                    const float y = std::sin(t) * 0.6f - std::sin(4 * t) * 0.35f;
                    const float s = 1 + jitter;
                    return std::pair(s * (x * std::cos(spin) - y * std::sin(spin)), s * (x * std::sin(spin) + y * std::cos(spin)));
                }, 2 * pi, 5000, c, 0.4f);
                break;
            }
            default: break;
        }
    }
    Image img = light.develop(1.2f, w * 0.015f, 0.8f);
    glow(img, cx, cy, scale * 0.35f, with_alpha(p.bright, 0.35f), 2.0f);
    return img;
}

Image geometric(int w, int h, const Palette& p, std::uint32_t seed, Style style) {
    Image img(w, h, rgb(0, 0, 0));
    const float cx = w * 0.5f, cy = h * 0.5f, s = std::min(w, h) * 0.5f;
    Rng rng(seed);
    // Shapes go onto a transparent layer first, so that one blurred copy can serve as the glow for
    // whatever the switch has drawn. The random draws matter just to bubbles, cubes and structure;
    // for the other shapes the seed shows in the haze alone.
    Image lines(w, h);
    switch (style) {
        case Style::hex_rings: {
            const float step = s * 0.28f;
            for (int j = -4; j <= 4; ++j) {
                for (int i = -4; i <= 4; ++i) {
                    // Odd rows shift by half a step and rows lie 0.866 of a step apart, which puts
                    // neighbours at equal distances. The bit test also works for negative rows: -3
                    // & 1 is 1.
                    const float x = cx + (i + (j & 1) * 0.5f) * step, y = cy + j * step * 0.866f;
                    const float d = std::hypot(x - cx, y - cy) / s;
                    if (d > 0.95f) continue;
                    const float k = 1.0f - d;
                    stroke_circle(lines, x, y, step * 0.45f, 2.0f, with_alpha(mix(p.bright, p.mid, d), k));
                    stroke_circle(lines, x, y, step * 0.22f, 1.2f, with_alpha(p.accent, k * 0.8f));
                }
            }
            break;
        }
        case Style::bubbles: {
            for (int i = 0; i < 34; ++i) {
                // The square root spreads the bubbles evenly over the disc; without it they would
                // crowd at the centre.
                const float a = rng.range(0, 2 * pi), d = std::sqrt(rng.real()) * 0.75f;
                // Bubbles shrink towards the rim. The farthest case is d = 0.75 with the largest
                // factor: 0.75 + 0.2 x 0.35 = 0.82, exactly the enclosing circle drawn below.
                // Changing one of these numbers alone lets bubbles cross it or leaves a gap.
                const float r = s * rng.range(0.05f, 0.2f) * (1.1f - d);
                const float x = cx + std::cos(a) * d * s, y = cy + std::sin(a) * d * s;
                stroke_circle(lines, x, y, r, 1.6f, with_alpha(p.bright, 0.8f));
                glow(lines, x - r * 0.35f, y - r * 0.35f, r * 0.45f, with_alpha(rgb(1, 1, 1), 0.55f), 2.0f);
                glow(lines, x, y, r, with_alpha(p.mid, 0.25f), 1.0f);
            }
            stroke_circle(lines, cx, cy, s * 0.82f, 2.5f, with_alpha(p.mid, 0.8f));
            break;
        }
        case Style::tunnel: {
            for (int i = 1; i < 26; ++i) {
                const float t = static_cast<float>(i) / 26;
                // Squaring t crowds the rings towards the centre, which reads as depth: halfway
                // through the loop the radius is about a quarter of its full size. The sideways
                // sway shrinks as t grows, so the mouth stays centred.
                const float r = s * 0.95f * t * t;
                const float ox = std::sin(t * 5.0f) * s * 0.06f * (1 - t), oy = std::cos(t * 4.0f) * s * 0.05f * (1 - t);
                stroke_circle(lines, cx + ox, cy + oy, r, 1.0f + 3.0f * t, with_alpha(mix(p.bright, p.mid, t), 0.35f + 0.5f * t));
            }
            glow(lines, cx, cy, s * 0.3f, with_alpha(p.bright, 0.9f), 2.5f);
            break;
        }
        case Style::cross: {
            for (int k = 0; k < 4; ++k) {
                const float a = k * pi * 0.5f;
                for (float wdt : {s * 0.16f, s * 0.06f}) {
                    fill(lines, 0, 0, w, h,
                         [&](float x, float y) {
                             const float ux = std::cos(a), uy = std::sin(a);
                             const float along = (x - cx) * ux + (y - cy) * uy, across = -(x - cx) * uy + (y - cy) * ux;
                             // An arm covers one direction from the centre. The huge distance
                             // switches off the half behind it, which the opposite arm draws;
                             // otherwise both would add light to the same pixels.
                             if (along < 0) return 1e9f;
                             // The half-width tapers evenly, from 0.16 s at the centre to 0.08 s
                             // at 0.475 s. Past 0.95 s it turns negative, so the distance stays
                             // positive and the arm ends in a point.
                             return std::abs(across) - wdt * (1.0f - along / (s * 0.95f));
                         },
                         [&](float, float) { return with_alpha(wdt > s * 0.1f ? p.mid : p.bright, 0.6f); }, true, 2.0f);
                }
            }
            glow(lines, cx, cy, s * 0.5f, with_alpha(p.bright, 0.8f), 2.2f);
            break;
        }
        case Style::cubes:
        case Style::structure: {
            const int n = style == Style::cubes ? 7 : 12;
            for (int i = 0; i < n; ++i) {
                const float a = i * pi / n, r = s * (style == Style::cubes ? rng.range(0.3f, 0.8f) : 0.85f);
                const int sides = style == Style::cubes ? 4 : 3;
                std::vector<std::pair<float, float>> corners;
                // Running to k = sides repeats the first corner, which closes the outline when the
                // corners are joined in pairs below.
                for (int k = 0; k <= sides; ++k) {
                    const float b = a + k * 2 * pi / sides;
                    corners.emplace_back(cx + std::cos(b) * r, cy + std::sin(b) * r);
                }
                for (std::size_t k = 1; k < corners.size(); ++k) {
                    stroke_line(lines, corners[k - 1].first, corners[k - 1].second, corners[k].first, corners[k].second, 1.6f,
                                with_alpha(mix(p.mid, p.bright, rng.real()), 0.7f));
                }
            }
            break;
        }
        case Style::chevrons: {
            for (int i = 0; i < 7; ++i) {
                // From the first chevron to the last, y goes from 0.55 s past the centre to 0.47 s
                // before it, the half-width shrinks from 0.5 s to 0.2 s and the alpha from 0.9 to
                // 0.42, leading the eye to the glow.
                const float y = cy + s * (0.55f - i * 0.17f), half = s * (0.5f - i * 0.05f);
                stroke_line(lines, cx - half, y + half * 0.5f, cx, y, 3.0f, with_alpha(p.bright, 0.9f - i * 0.08f));
                stroke_line(lines, cx + half, y + half * 0.5f, cx, y, 3.0f, with_alpha(p.bright, 0.9f - i * 0.08f));
            }
            glow(lines, cx, cy - s * 0.4f, s * 0.35f, with_alpha(p.bright, 0.8f), 2.0f);
            break;
        }
        case Style::gems: {
            for (int i = 0; i < 8; ++i) {
                const float a = i * pi / 4;
                const float x = cx + std::cos(a) * s * 0.45f, y = cy + std::sin(a) * s * 0.45f;
                // The box has to hold the whole shape, since pixels outside it are not painted. It
                // reaches 0.2 s from the middle for tips at 0.16 s, and the added 1 makes up for
                // the cast cutting off the fraction.
                fill(lines, int(x - s * 0.2f), int(y - s * 0.2f), int(x + s * 0.2f) + 1, int(y + s * 0.2f) + 1,
                     [&](float px, float py) { return sd_star(px, py, x, y, s * 0.16f, s * 0.12f, 6, a); },
                     [&](float, float py) { return with_alpha(mix(p.mid, p.bright, clamp01(0.5f - (py - y) / (s * 0.3f))), 0.8f); });
            }
            fill(lines, int(cx - s * 0.35f), int(cy - s * 0.35f), int(cx + s * 0.35f) + 1, int(cy + s * 0.35f) + 1,
             [&](float px, float py) { return sd_star(px, py, cx, cy, s * 0.3f, s * 0.24f, 8, 0); },
                 [&](float px, float) { return with_alpha(mix(p.accent, p.bright, clamp01((px - cx + s * 0.3f) / (s * 0.6f))), 0.9f); });
            break;
        }
        case Style::token: {
            stroke_circle(lines, cx, cy, s * 0.8f, s * 0.05f, with_alpha(p.mid, 0.9f));
            stroke_circle(lines, cx, cy, s * 0.68f, s * 0.015f, with_alpha(p.bright, 0.9f));
            for (int k = 0; k < 24; ++k) {
                const float a = k * pi / 12;
                // The 24 ticks run from 0.72 s to 0.77 s, in the gap between the inner ring, which
                // ends at 0.6875 s, and the outer one, which begins at 0.775 s.
                stroke_line(lines, cx + std::cos(a) * s * 0.72f, cy + std::sin(a) * s * 0.72f, cx + std::cos(a) * s * 0.77f,
                            cy + std::sin(a) * s * 0.77f, 2.0f, with_alpha(p.bright, 0.8f));
            }
            fill(lines, int(cx - s * 0.5f), int(cy - s * 0.5f), int(cx + s * 0.5f) + 1, int(cy + s * 0.5f) + 1,
                 [&](float px, float py) { return sd_star(px, py, cx, cy, s * 0.45f, s * 0.2f, 5, 0); },
                 [&](float, float) { return with_alpha(p.bright, 0.8f); });
            break;
        }
        case Style::spiked: {
            fill(lines, 0, 0, w, h, [&](float px, float py) { return sd_star(px, py, cx, cy, s * 0.85f, s * 0.32f, 14, 0.1f); },
                 [&](float px, float py) {
                     const float d = std::hypot(px - cx, py - cy) / s;
                     return with_alpha(mix(p.bright, p.mid, d), 0.75f);
                 });
            // The dark disc has a radius of 0.3 s, just under the star's inner radius of 0.32 s,
            // so the spikes stay joined around it. The glow follows it, set off-centre as a
            // highlight, because the disc would otherwise cover it.
            fill_circle(lines, cx, cy, s * 0.3f, with_alpha(p.deep, 0.9f));
            glow(lines, cx - s * 0.08f, cy - s * 0.08f, s * 0.28f, with_alpha(p.bright, 0.7f), 2.0f);
            break;
        }
        default: break;
    }
    // The halo has to be copied once the shapes are finished. It and the sharp layer are both
    // added to the black picture, so lines sit on their own glow.
    Image halo = lines;
    halo.blur(std::min(w, h) * 0.02f);
    img.draw(halo, 0, 0, 1.0f, true, 0.9f);
    img.draw(lines, 0, 0, 1.0f, true, 1.0f);
    // A faint nebula behind every geometric piece gives it depth.
    Image haze = nebula(w / 4, h / 4, p, seed + 17, 2.0f, true);
    // The scale of 4 undoes the division of the size by 4 above; change both together, or the haze
    // no longer fills the picture.
    img.draw(haze, 0, 0, 4.0f, true, 0.3f);
    return img;
}

Image per_pixel(int w, int h, const Palette& p, std::uint32_t seed, Style style) {
    Image img(w, h, rgb(0, 0, 0));
    img.each([&](int x, int y) {
        const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / h * 2 - 1;
        const float r = std::hypot(u, v), a = std::atan2(v, u);
        float d = 0;
        switch (style) {
            case Style::sun: {
                // Noise read around a circle meets itself after a full turn, so the rays show no
                // seam. The r term shifts the reading point with distance, which keeps the rays
                // from being perfectly straight.
                const float corona = std::pow(0.5f + 0.5f * fbm2(std::cos(a) * 3 + r * 2, std::sin(a) * 3, seed, 5), 2.0f);
                d = std::exp(-r * r * 30.0f) * 1.4f + std::exp(-r * 3.5f) * (0.4f + 0.9f * corona) * (1 - smoothstep(0.7f, 1, r));
                break;
            }
            case Style::globe:
            case Style::plasma: {
                // The ball is solid up to a radius of 0.6 and gone by 0.64; the rim's peak at 0.62
                // covers that soft border.
                const float inside = 1.0f - smoothstep(0.6f, 0.64f, r);
                const float swirl = fbm2(u * 3 + std::sin(v * 4) * 0.6f, v * 3 + std::cos(u * 4) * 0.6f, seed, 5);
                const float plasma = std::sin(u * 9 + swirl * 3) + std::sin(v * 7 - swirl * 2) + std::sin((u + v) * 6 + swirl * 4);
                const float rim = std::exp(-std::pow((r - 0.62f) / 0.03f, 2.0f));
                const float shade = style == Style::globe ? inside * (0.3f + 0.5f * (0.5f + 0.5f * swirl)) * (1.2f - r)
                                                          : inside * (0.2f + 0.25f * plasma * plasma);
                d = shade + 0.9f * rim + 0.25f * std::exp(-r * 2.5f) * (1 - inside);
                break;
            }
            case Style::forest: {
                // The noise runs about six times faster along u than along v, so its ridges
                // stretch into tall stalks, and the inner noise makes them lean.
                const float stalks = ridged2(u * 7.0f, v * 1.2f + fbm2(u * 3, v * 2, seed + 3, 3) * 0.4f, seed, 4);
                d = std::pow(stalks, 4.0f) * (0.8f - 0.35f * v) * edge_fade(u, v, 0.45f) * 1.4f;
                break;
            }
            case Style::dust: {
                const float cloud = smoothstep(-0.3f, 0.9f, fbm2(u * 2.2f, v * 2.2f, seed, 6));
                // The high power keeps just the noise peaks: noise of 1 gives 3.0, noise of 0.5
                // gives about 0.1. The sum below multiplies the grains by the cloud, so they
                // sparkle inside the dust and not in empty space.
                const float grains = std::pow(0.5f + 0.5f * noise2(u * 90, v * 90, seed + 2), 12.0f) * 3.0f;
                d = (cloud * 0.7f + grains * cloud) * edge_fade(u, v, 0.3f);
                break;
            }
            default: break;
        }
        img.set(x, y, tone(p, d));
    });
    return img;
}

Image starscape(int w, int h, const Palette& p, std::uint32_t seed) {
    Image img = nebula(w, h, p, seed, 1.6f, true);
    // Dimming comes before the second set of stars, so those keep their full brightness over a
    // quiet nebula. The nebula's own stars are dimmed with it.
    img.scale_colours(0.55f);
    stars(img, seed + 9, w * h / 350, 1.0f);
    return img;
}

// Folds, twist and sharpness reach flame alone; the other styles ignore them. A second file with
// the same style still looks different if its name hashes differently, because the seed and
// perhaps the palette change.
Image sprite(const ImageRequest& req, Style style, int folds = 6, float twist = 0.0f, float sharpness = 6.0f) {
    const Palette p = palette_for(req.name);
    const std::uint32_t seed = hash_name(req.name);
    const int w = req.width, h = req.height;
    Image img;
    switch (style) {
        case Style::nebula: img = nebula(w, h, p, seed, 1.8f, true); break;
        case Style::flame: img = flame(w, h, p, seed, folds, twist, sharpness); break;
        case Style::spirograph:
        case Style::rose:
        case Style::ellipses:
        case Style::web:
        case Style::spiral:
        case Style::star_loop: img = curves(w, h, p, seed, style); break;
        case Style::sun:
        case Style::globe:
        case Style::plasma:
        case Style::forest:
        case Style::dust: img = per_pixel(w, h, p, seed, style); break;
        case Style::starscape: img = starscape(w, h, p, seed); break;
        default: img = geometric(w, h, p, seed, style); break;
    }
    // Whatever the style, nothing may reach the square's edge: the sprites are drawn
    // additively and overlap.
    img.each([&](int x, int y) {
        const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / h * 2 - 1;
        // This multiplies with whatever fade the style has already applied. It changes colour and
        // leaves alpha alone, which is why the PNG step has to follow: alpha worked out from the
        // faded brightness falls away at the border too.
        img.set(x, y, scale_rgb(img.get(x, y), edge_fade(u, v, 0.7f)));
    });
    if (req.kind == assets::AssetKind::png) img.alpha_from_brightness(1.2f);
    return img;
}

// ---- veils, smoke, script, lightning, wormhole, wide backgrounds --------------------------

Image veil(const ImageRequest& req, bool blurred, bool wrap) {
    const int w = req.width, h = req.height;
    // The palette is fixed instead of taken from the name, so the veil variants share their
    // colours and differ in folds and finish.
    const Palette p{rgb(0, 0.02f, 0.08f), rgb(0.15f, 0.45f, 0.95f), rgb(0.8f, 0.92f, 1.0f), rgb(0.55f, 0.3f, 1.0f)};
    const std::uint32_t seed = hash_name(req.name);
    Image img(w, h, rgb(0, 0, 0));
    img.each([&](int x, int y) {
        const float u = (x + 0.5f) / w, v = (y + 0.5f) / h;
        // Curtains: folds that run down the picture and sway; the wrapped veil tiles
        // across its width.
        const int period = wrap ? 4 : 0;
        // With wrap, u * 4 runs from 0 to 4 across the width, which matches the period of 4; the
        // two have to change together. A period of 0 is passed for the veil that does not tile.
        const float sway = fbm2(u * 4.0f, v * 1.5f, seed, 4, 0.5f, period) * 0.5f;
        const float folds = 0.5f + 0.5f * std::sin((u * (wrap ? 4.0f : 3.0f) + sway) * 2 * pi);
        // The sheen is three times as fine as the folds and sways with them. It is multiplied by
        // the folds below, so it shows on lit cloth and vanishes in the dark gaps.
        const float sheen = 0.5f + 0.5f * std::sin((u * (wrap ? 12.0f : 9.0f) + sway * 2.0f) * 2 * pi);
        const float fall = (0.55f * std::pow(folds, 1.6f) + 0.25f * sheen * folds) *
                           (0.55f + 0.45f * (0.5f + 0.5f * fbm2(u * 3, v * 4, seed + 1, 5, 0.5f, period)));
        const float vertical = smoothstep(0.0f, 0.25f, v) * (1.0f - smoothstep(0.7f, 1.0f, v));
        // The wrapped veil fades at its sides too, over less of its width: the environments
        // draw it as a sprite of its own, and folds cut off at its sides would end in the
        // straight edges of its square.
        const float fade = wrap ? 0.12f : 0.2f;
        const float side = smoothstep(0.0f, fade, u) * (1.0f - smoothstep(1.0f - fade, 1.0f, u));
        img.set(x, y, tone(p, fall * vertical * side * 1.1f));
    });
    // The blur comes after the fades and the colouring, so it softens the finished picture; its
    // radius follows the width, about 10 pixels at 512.
    if (blurred) img.blur(w * 0.02f);
    return img;
}

Image smoke(const ImageRequest& req) {
    Image img(req.width, req.height);
    const std::uint32_t seed = hash_name(req.name);
    img.each([&](int x, int y) {
        const float u = (x + 0.5f) / req.width * 2 - 1, v = (y + 0.5f) / req.height * 2 - 1;
        const float d = std::hypot(u, v);
        const float n = 0.5f + 0.5f * fbm2(u * 2.0f + 3, v * 2.0f, seed, 6);
        const float wisps = ridged2(u * 3.0f, v * 3.0f, seed + 1, 4);
        // The first factor is full out to a distance of 0.375 and reaches zero at 1, so the puff
        // ends before the square does. The second tears holes where noise and wisps are low. The
        // shape lives in alpha, while the colour stays a light grey.
        const float a = clamp01((1.0f - d) * 1.6f) * smoothstep(0.3f, 0.85f, n * 0.8f + wisps * 0.35f);
        const float shade = 0.75f + 0.25f * n;
        img.set(x, y, rgb(shade, shade, shade, a * 0.9f));
    });
    return img;
}

// Lines of an old, unreadable script: runes of a few strokes between the points of a 3 x 3
// grid, with the odd ring or dot, in lines that fill a disc, glowing amber.
Image old_script(const ImageRequest& req) {
    const int w = req.width, h = req.height;
    Image ink(w, h);
    Rng rng(req.name);
    const int lines = 8;
    const float glyph_h = h * 0.07f;
    for (int l = 0; l < lines; ++l) {
        // Dividing by lines - 1 puts the first line at 0.18 of the height and the last at 0.82.
        const float base = h * (0.18f + 0.64f * l / (lines - 1));
        // Half the width of the ellipse at this height, which gives the text block its round
        // outline. The first line is 0.32 from the middle, so the root gives 0.77 and the
        // half-width is 0.34 of the picture.
        const float half = w * 0.44f * std::sqrt(std::max(0.0f, 1.0f - std::pow((base - h * 0.5f) / (h * 0.5f), 2.0f)));
        float x = w * 0.5f - half;
        while (x + glyph_h * 0.6f < w * 0.5f + half) {
            const float gw = glyph_h * rng.range(0.45f, 0.75f);
            // The integer division is intended: it gives the row, and the remainder gives the
            // column. Point 5 is column 2, row 1, so it lies at the glyph's right side, half its
            // height from the base line.
            auto point = [&](int i) { return std::pair(x + gw * (i % 3) * 0.5f, base - glyph_h * (i / 3) * 0.5f); };
            const int strokes = 2 + rng.integer(3);
            int at = rng.integer(9);
            for (int k = 0; k < strokes; ++k) {
                int to = rng.integer(9);
                // Moving on by 4 modulo 9 cannot land on the same point, so no stroke has zero
                // length: 7 becomes 2.
                if (to == at) to = (to + 4) % 9;
                const auto [ax, ay] = point(at);
                const auto [bx, by] = point(to);
                stroke_line(ink, ax, ay, bx, by, glyph_h * 0.07f, rgb(1, 1, 1));
                // Often the next stroke starts where this one ended, which makes a rune look
                // written in one go; otherwise the pen jumps.
                at = rng.real() < 0.6f ? to : rng.integer(9);
            }
            if (rng.real() < 0.25f) {
                const auto [cx, cy] = point(rng.integer(9));
                stroke_circle(ink, cx, cy, glyph_h * 0.12f, glyph_h * 0.05f, rgb(1, 1, 1));
            }
            // Each glyph advances x by at least 0.45 + 0.25 = 0.7 of the glyph height, which is
            // what brings the loop to its end.
            x += gw + glyph_h * rng.range(0.25f, 0.45f);
            if (rng.real() < 0.12f) x += glyph_h * 0.6f;  // a word gap
        }
    }
    Image halo = ink;
    halo.blur(glyph_h * 0.18f);
    Image img(w, h, rgb(0, 0, 0));
    img.each([&](int px, int py) {
        const float u = (px + 0.5f) / w * 2 - 1, v = (py + 0.5f) / h * 2 - 1;
        const float a = halo.get(px, py).a, l = ink.get(px, py).a;
        // Just the alpha of the two layers is used. The blurred one is weighted towards red for
        // the amber glow, and the sharp one adds a paler core on top.
        const Rgba c = rgb(1.0f * a * 0.9f + l * 1.0f, 0.55f * a * 0.9f + l * 0.85f, 0.15f * a + l * 0.55f);
        img.set(px, py, scale_rgb(c, edge_fade(u, v, 0.7f)));
    });
    return img;
}

Image lightning_burst(const ImageRequest& req) {
    const int w = req.width, h = req.height;
    Image lines(w, h);
    Rng rng(req.name);
    const float cx = w * 0.5f, cy = h * 0.5f;
    // A std::function lets the lambda call itself by name. Position and angle are passed by value,
    // so a branch does not disturb the bolt it leaves. The generator is shared, however, so a
    // branch changes the draws for what is drawn after it.
    std::function<void(float, float, float, float, int)> bolt = [&](float x, float y, float angle, float length, int depth) {
        const int segments = 7;
        for (int s = 0; s < segments; ++s) {
            angle += rng.range(-0.5f, 0.5f);
            const float step = length / segments;
            const float nx = x + std::cos(angle) * step, ny = y + std::sin(angle) * step;
            stroke_line(lines, x, y, nx, ny, std::max(0.8f, 2.6f - depth * 0.8f), rgb(0.85f, 0.92f, 1.0f, 1.0f - depth * 0.25f));
            // The depth limit ends the recursion after three generations. Each is 0.45 as long as
            // its parent, and their widths are 2.6, 1.8 and 1.0 with alpha 1, 0.75 and 0.5.
            if (depth < 2 && rng.real() < 0.3f) bolt(nx, ny, angle + rng.range(-0.9f, 0.9f), length * 0.45f, depth + 1);
            x = nx, y = ny;
        }
    };
    for (int b = 0; b < 9; ++b) bolt(cx, cy, b * 2 * pi / 9 + rng.range(-0.2f, 0.2f), w * rng.range(0.3f, 0.45f), 0);
    Image img(w, h, rgb(0, 0, 0));
    Image halo = lines;
    halo.blur(w * 0.02f);
    img.each([&](int x, int y) {
        const float a = halo.get(x, y).a, l = lines.get(x, y).a;
        // The core adds equally to the three components and so turns white, while the halo favours
        // blue.
        img.set(x, y, rgb(0.3f * a + l, 0.5f * a + l, 1.0f * a + l));
    });
    glow(img, cx, cy, w * 0.18f, rgb(0.7f, 0.85f, 1.0f, 0.9f), 2.0f);
    return img;
}

Image wormhole(const ImageRequest& req) {
    const int w = req.width, h = req.height;
    const Palette p = palette_for("purple");
    const std::uint32_t seed = hash_name(req.name);
    Image img(w, h, rgb(0, 0, 0));
    img.each([&](int x, int y) {
        const float u = (x + 0.5f) / w * 2 - 1, v = (y + 0.5f) / h * 2 - 1;
        const float r = std::hypot(u, v), a = std::atan2(v, u);
        // The logarithm winds the arms tighter towards the centre, and the 0.02 keeps it finite at
        // r = 0. The factor of 2 gives two arms and makes atan2's jump a whole number of turns, so
        // no seam shows.
        const float spiral = a * 2.0f + std::log(r + 0.02f) * 5.0f;
        const float arms = std::pow(0.5f + 0.5f * std::sin(spiral), 2.0f);
        const float detail = 0.6f + 0.4f * fbm2(std::cos(spiral) * 2 + r * 4, std::sin(spiral) * 2, seed, 4);
        const float throat = 1.0f - smoothstep(0.0f, 0.12f, r);
        // The throat cuts the arms to a tenth of their light at the very centre, and a thin bright
        // ring at 0.12 marks its lip.
        const float d = arms * detail * std::exp(-r * 2.2f) * 1.3f * (1 - throat * 0.9f) + std::exp(-std::pow((r - 0.12f) / 0.03f, 2)) * 0.8f;
        img.set(x, y, scale_rgb(tone(p, d), edge_fade(u, v, 0.6f)));
    });
    return img;
}

Image wide_nebula(const ImageRequest& req, std::string_view palette_name, float darkness) {
    const Palette p = palette_for(palette_name);
    Image img = nebula(req.width, req.height, p, hash_name(req.name), 0.9f, false);
    // This runs after the stars are in, so they darken along with the clouds.
    img.scale_colours(darkness);
    if (req.kind == assets::AssetKind::png) {
        // The main-menu background stays opaque; only its corners darken.
        img.each([&](int x, int y) {
            const float u = (x + 0.5f) / req.width * 2 - 1, v = (y + 0.5f) / req.height * 2 - 1;
            Rgba c = img.get(x, y);
            // The darkening starts at a distance of 0.6 and reaches its full 45 percent at 1.4,
            // about the corners. The middle of a side, at 1, keeps 0.775 of its light.
            c = scale_rgb(c, 1.0f - 0.45f * smoothstep(0.6f, 1.4f, std::hypot(u, v)));
            c.a = 1.0f;
            img.set(x, y, c);
        });
    }
    return img;
}

Image plain_background(const ImageRequest& req) {
    Image img(req.width, req.height);
    img.shade([](float u, float v) {
        // The light sits slightly off the middle in v. The factor of 1.6 makes the colour reach
        // its darkest at a distance of 0.625, and the clamp holds it there out to the corners.
        const float d = std::hypot(u - 0.5f, v - 0.45f);
        return mix(rgb(0.07f, 0.1f, 0.22f), rgb(0.01f, 0.01f, 0.04f), clamp01(d * 1.6f));
    });
    return img;
}

// ---- sky boxes ------------------------------------------------------------------------------

// The direction a face's texel looks along, in the cube of the environment engine: up is
// z = +1 with (u, v) along (x, y); front y = -1 along (x, z); down z = -1 along (x, -y); back
// y = +1 along (x, -z); left x = -1 along (z, y); right x = +1 along (-z, y).
std::array<float, 3> face_direction(std::string_view face, float u, float v) {
    // One component is 1 or -1, so the result lies on the cube's surface and is not of unit
    // length. Neighbouring faces agree on their shared edge: "up" at v = 0 and "front" at v = 1
    // both give {s, -1, 1}. A sign changed on one face breaks that.
    const float s = 2 * u - 1, t = 2 * v - 1;
    if (face == "up") return {s, t, 1};
    if (face == "front") return {s, -1, t};
    if (face == "down") return {s, -t, -1};
    if (face == "back") return {s, 1, -t};
    if (face == "left") return {-1, t, s};
    return {1, t, -s};  // right
}

Image sky_face(std::string_view sky, std::string_view face, int size) {
    // Palette and seed come from the sky's name and not the face's, so the six faces belong to one
    // sky.
    const Palette p = palette_for(sky);
    const std::uint32_t seed = hash_name(sky);
    // The clouds are smooth, so they are worked out on a coarser grid and interpolated;
    // stars are added at full size.
    const int coarse = size / 2;
    Image clouds(coarse, coarse);
    clouds.each([&](int x, int y) {
        auto d = face_direction(face, (x + 0.5f) / coarse, (y + 0.5f) / coarse);
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The noise is read in three dimensions along the unit direction, scaled by 1.6. Two faces
        // that look the same way at an edge therefore get the same clouds, with no need to know
        // about each other.
        const float dx = d[0] / len * 1.6f, dy = d[1] / len * 1.6f, dz = d[2] / len * 1.6f;
        const float warp = fbm3(dx + 5, dy, dz, seed + 1, 3);
        const float density = smoothstep(-0.15f, 0.95f, fbm3(dx + warp, dy - warp, dz + warp * 0.5f, seed, 5));
        const float veins = std::pow(ridged3(dx * 1.7f + warp, dy * 1.7f, dz * 1.7f, seed + 2, 4), 4.0f);
        const float band = std::exp(-std::pow(dz / len * 2.2f + 0.3f * warp, 2.0f));  // a milky band about the horizon
        // The band works as a multiplier from 0.45 far from it to 1.2 at its middle, so it
        // brightens clouds that are there and adds none to empty sky.
        Rgba c = tone(p, (0.55f * density + 0.5f * veins) * (0.45f + 0.75f * band));
        c = mix(c, scale_rgb(p.accent, density * 0.6f), 0.3f * (0.5f + 0.5f * warp));
        clouds.set(x, y, c);
    });
    Image img(size, size, rgb(0, 0, 0));
    img.each([&](int x, int y) {
        Rgba c = clouds.sample((x + 0.5f) * coarse / size, (y + 0.5f) * coarse / size);
        c.a = 1;
        img.set(x, y, c);
    });
    // Stars from a hash of the direction's cell, so that they agree across face edges.
    img.each([&](int x, int y) {
        auto d = face_direction(face, (x + 0.5f) / size, (y + 0.5f) / size);
        const float m = std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])});
        // Face coordinates span -1 to 1, so multiplying by half the size makes a cell one pixel
        // wide and a star a single pixel.
        const int gx = static_cast<int>(std::floor(d[0] / m * size * 0.5f)), gy = static_cast<int>(std::floor(d[1] / m * size * 0.5f));
        const int gz = static_cast<int>(std::floor(d[2] / m * size * 0.5f));
        const std::uint32_t h = hash32(static_cast<std::uint32_t>(gx * 73856093) ^ static_cast<std::uint32_t>(gy * 19349663) ^
                                       static_cast<std::uint32_t>(gz * 83492791) ^ seed);
        // The low ten bits decide whether there is a star: 3 values of 1024, or about 0.3 percent
        // of the pixels. The brightness comes from the eight bits above them, so it does not
        // depend on that test, and runs from 0.35 to 1.
        if ((h & 1023u) < 3u) {
            const float b = 0.35f + 0.65f * static_cast<float>((h >> 10) & 255u) / 255.0f;
            img.add(x, y, rgb(0.9f, 0.93f, 1.0f, b));
        }
    });
    return img;
}

}  // namespace

void register_backgrounds(Recipes& recipes) {
    struct Entry {
        const char* file;
        Style style;
        int folds = 6;
        float twist = 0;
        float sharpness = 6;
    };
    // The three numbers after a style are folds, twist and sharpness, given for the flames. The
    // table settles the shape; palette and seed are worked out in sprite from the request's name.
    const Entry entries[] = {
        {"FracBatStar.jpg", Style::flame, 2, 1.2f, 3},
        {"FracBlueEllipses.jpg", Style::ellipses},
        {"FracBlueSpyroB.jpg", Style::spirograph},
        {"FracBlueSun.jpg", Style::sun},
        {"FracBlueWeb.jpg", Style::web},
        {"FracBubbleSPhere.jpg", Style::bubbles},
        {"FracBubbleSPhere.png", Style::bubbles},
        {"FracEtheralFlower.jpg", Style::rose},
        {"FracForest.jpg", Style::forest},
        {"FracGlassCubes.jpg", Style::cubes},
        {"FracGreenCross.jpg", Style::cross},
        {"FracGreenMysticGlobe.jpg", Style::globe},
        {"FracGreenPlasmaFlower.jpg", Style::plasma},
        {"FracGreenRubis.jpg", Style::gems},
        {"FracHexCircles.jpg", Style::hex_rings},
        {"FracHexCircles.png", Style::hex_rings},
        {"FracMysticArrowIceGlow.jpg", Style::chevrons},
        {"FracMysticMarble.jpg", Style::globe},
        {"FracNebula.jpg", Style::nebula},
        {"FracOcto.jpg", Style::flame, 8, 0.6f, 4},
        {"FracPineStar.jpg", Style::flame, 12, 0.2f, 14},
        {"FracPinkNebula.jpg", Style::nebula},
        {"FracPurpleDust.jpg", Style::dust},
        {"FracPurpleDust.png", Style::dust},
        {"FracRedBlueNebula.jpg", Style::nebula},
        {"FracRedTunnel.jpg", Style::tunnel},
        {"FracRedTunnel.png", Style::tunnel},
        {"FracRopyStar.jpg", Style::flame, 5, 3.5f, 5},
        {"FracRopyStar.png", Style::flame, 5, 3.5f, 5},
        {"FracShrimp.jpg", Style::spiral},
        {"FracSpikedSphere.jpg", Style::spiked},
        {"FracSpiky.jpg", Style::flame, 18, 0.0f, 24},
        {"FracStar5Loop.jpg", Style::star_loop},
        {"FracStarStructure.jpg", Style::structure},
        {"FracStarStructure.png", Style::structure},
        {"FracStarTwist.jpg", Style::flame, 6, 5.0f, 8},
        {"FracStarscapeGreen.png", Style::starscape},
        {"FracStrident.jpg", Style::flame, 3, 0.4f, 20},
        {"FracToken.jpg", Style::token},
    };
    for (const auto& e : entries) {
        // The entry is captured by value, because the table is local to this function and a
        // reference would dangle if the recipe ran after it returns.
        recipes.image(e.file, [e](const ImageRequest& r) { return sprite(r, e.style, e.folds, e.twist, e.sharpness); });
    }
    recipes.image("envFracVoile.jpg", [](const ImageRequest& r) { return veil(r, false, false); });
    recipes.image("envFracVoileBlur.jpg", [](const ImageRequest& r) { return veil(r, true, false); });
    recipes.image("envFracVoileWrap.jpg", [](const ImageRequest& r) { return veil(r, false, true); });
    recipes.image("envLightningA.jpg", lightning_burst);
    recipes.image("envSmokeA.png", smoke);
    recipes.image("oldScript.jpg", old_script);
    recipes.image("particlesWormhole.jpg", wormhole);
    // The palette word is given apart from the file name. "Credits" matches none of the colour
    // words and takes a set by its hash, while "blue menu" below selects the blue one. The last
    // number is the share of brightness that is kept.
    recipes.image("CreditsBG.jpg", [](const ImageRequest& r) { return wide_nebula(r, "Credits", 0.9f); });
    recipes.image("guiMainMenuFractalBG.png", [](const ImageRequest& r) { return wide_nebula(r, "blue menu", 0.55f); });
    recipes.image("background.png", plain_background);
    recipes.sky(sky_face);
}

}  // namespace korvel::gen
