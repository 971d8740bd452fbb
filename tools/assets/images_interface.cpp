// Interface art: panels and frames of the menus and dialogs, buttons, arrows, the cursor,
// the hint icons, and the game's and the maker's logos. Frames drawn additively (JPEG) glow
// on black; frames drawn over the scene (PNG) carry their own translucency.
#include "art.hpp"
#include "noise.hpp"
#include "recipes.hpp"

namespace korvel::gen {
namespace {

const Rgba cyan = rgb(0.35f, 0.75f, 1.0f);
const Rgba green = rgb(0.35f, 1.0f, 0.6f);
const Rgba gold = rgb(1.0f, 0.78f, 0.35f);
const Rgba violet = rgb(0.75f, 0.5f, 1.0f);

Image solid(const ImageRequest& r, Rgba c) { return Image(r.width, r.height, c); }

// A dialog frame; `additive` frames have a black inside so that only the lines glow.
Image frame(const ImageRequest& r, Rgba accent, bool additive, float corner_share = 0.08f) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    Image img(r.width, r.height, additive ? rgb(0, 0, 0) : rgb(0, 0, 0, 0));
    // titled_frame() repeats this margin to find the panel again, so both have to change together.
    // It is 6 % of the shorter side, which leaves room around the border for its glow of 2.5 %.
    const float m = std::min(w, h) * 0.06f;
    PanelStyle style;
    style.corner = std::min(w, h) * corner_share;
    style.border = accent;
    style.border_width = std::max(2.0f, std::min(w, h) * 0.012f);
    style.glow = std::min(w, h) * 0.025f;
    style.inner_line = with_alpha(accent, 0.45f);
    // Where the frame is added to the scene, the fill is a faint tint of the accent, 16 % at the
    // top and 4 % at the bottom. Otherwise it is a nearly opaque dark blue, so the scene shows
    // through weakly.
    if (additive) {
        style.top = mix(rgb(0, 0, 0), accent, 0.16f);
        style.bottom = mix(rgb(0, 0, 0), accent, 0.04f);
    } else {
        style.top = rgb(0.05f, 0.08f, 0.16f, 0.86f);
        style.bottom = rgb(0.01f, 0.02f, 0.06f, 0.92f);
    }
    draw_panel(img, m, m, w - m, h - m, style);
    // The studs sit 0.4 of the corner size in from the panel's edges. With a shorter side of 500
    // and the default share, the margin is 30 and the corner 40, which puts the first stud at (46,
    // 46).
    draw_corner_studs(img, m + style.corner * 0.4f, m + style.corner * 0.4f, w - m - style.corner * 0.4f,
                      h - m - style.corner * 0.4f, std::min(w, h) * 0.022f, mix(accent, rgb(1, 1, 1), 0.5f));
    return img;
}

// A frame with a title band along its top (hints, tips, unlocks); band_share is the band's
// height over the frame's.
Image titled_frame(const ImageRequest& r, Rgba accent, bool additive, float band_share = 0.22f) {
    Image img = frame(r, accent, additive, 0.12f);
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const float m = std::min(w, h) * 0.06f;
    // The band's height is a share of the whole picture but is counted from the panel's top. In a
    // square of 400 with 0.22 it is 88 high, and the line below it lies at 24 + 88 = 112.
    const float band = h * band_share;
    fill(img, int(m), int(m), int(w - m), int(m + band + 2),
         [&](float x, float y) { return sd_box(x, y, w * 0.5f, m + band * 0.5f + 2, w * 0.5f - m - 10, band * 0.32f, band * 0.3f); },
         [&](float x, float) {
             // t is 0 in the middle and 1 at the sides, so the tint ends softly: half way out it
             // still has three quarters of its strength.
             const float t = std::abs(x / w - 0.5f) * 2;
             return with_alpha(accent, 0.35f * (1 - t * t));
         });
    stroke_line(img, m * 2.5f, m + band, w - m * 2.5f, m + band, 1.5f, with_alpha(accent, 0.7f));
    return img;
}

Image command_bar(const ImageRequest& r) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    Image img(r.width, r.height, rgb(0, 0, 0));
    img.each([&](int x, int y) {
        const float v = (y + 0.5f) / h, u = (x + 0.5f) / w;
        // Two sines of different pace multiplied give uneven stripes instead of a regular pattern.
        // The product lies between -1 and 1, so the sheen stays between 0.01 and 0.11.
        const float metal_sheen = 0.06f + 0.05f * std::sin(u * 40.0f) * std::sin(u * 7.0f);
        const float top_edge = std::exp(-std::pow((v - 0.12f) / 0.04f, 2.0f));
        const float ends = smoothstep(0.0f, 0.03f, u) * (1 - smoothstep(0.97f, 1.0f, u));
        Rgba c = mix(rgb(0.03f, 0.05f, 0.1f), rgb(0.01f, 0.01f, 0.03f), v);
        c = c + metal_sheen * (1 - v) * rgb(0.4f, 0.6f, 1.0f) + 0.8f * top_edge * ends * cyan;
        img.set(x, y, c);
    });
    for (int k = 1; k < 8; ++k) stroke_line(img, w * k / 8, h * 0.3f, w * k / 8, h * 0.8f, 1.0f, with_alpha(cyan, 0.25f));
    return img;
}

Image button(const ImageRequest& r) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    Image img(r.width, r.height);
    PanelStyle style;
    style.top = rgb(0.08f, 0.1f, 0.16f, 0.95f);
    style.bottom = rgb(0.0f, 0.0f, 0.02f, 0.95f);
    style.border = rgb(0.55f, 0.65f, 0.8f);
    style.border_width = 2.0f;
    style.corner = h * 0.3f;
    style.glow = 3.0f;
    draw_panel(img, 6, 6, w - 6, h - 6, style);
    // A glassy highlight across the upper half.
    fill(img, 10, 10, int(w - 10), int(h * 0.5f),
         [&](float x, float y) { return sd_box(x, y, w * 0.5f, h * 0.3f, w * 0.5f - 14, h * 0.14f, h * 0.12f); },
         [&](float, float y) { return rgb(1, 1, 1, 0.12f * (1 - (y - 10) / (h * 0.4f))); });
    return img;
}

Image selection_frame(const ImageRequest& r) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    Image img(r.width, r.height);
    // A corner radius of 0.45 of the height rounds the short sides almost into half circles. The
    // outline below repeats this box, so a change to one has to be made in both.
    fill(img, 0, 0, r.width, r.height, [&](float x, float y) { return sd_box(x, y, w * 0.5f, h * 0.5f, w * 0.5f - 3, h * 0.5f - 4, h * 0.45f); },
         [&](float x, float y) {
             const float u = x / w, v = y / h;
             const float fade = smoothstep(0.0f, 0.15f, u) * (1 - smoothstep(0.85f, 1.0f, u)) * 0.6f + 0.2f;
             return rgb(0.15f + 0.25f * (1 - v), 0.6f, 0.35f + 0.1f * v, 0.55f * fade + 0.15f);
         });
    fill(img, 0, 0, r.width, r.height,
         [&](float x, float y) { return std::abs(sd_box(x, y, w * 0.5f, h * 0.5f, w * 0.5f - 3, h * 0.5f - 4, h * 0.45f)) - 1.0f; },
         [&](float, float) { return with_alpha(green, 0.9f); });
    return img;
}

void arrow(Image& img, float cx, float cy, float size, bool right, bool lit) {
    // d mirrors the x offsets, so one set of points serves both directions. With size 100 the
    // right arrow has its tip 55 to the right of the centre, its two wings 35 to the left and 50
    // up and down, and a notch 15 to the left.
    const float d = right ? 1.0f : -1.0f;
    const std::vector<std::pair<float, float>> shape{
        {cx + d * size * 0.55f, cy}, {cx - d * size * 0.35f, cy - size * 0.5f}, {cx - d * size * 0.15f, cy},
        {cx - d * size * 0.35f, cy + size * 0.5f}};
    // The arrow gets a layer of its own, so the blur doesn't touch arrows already in the picture.
    Image layer(img.width(), img.height());
    fill(layer, int(cx - size), int(cy - size), int(cx + size), int(cy + size), [&](float x, float y) { return sd_polygon(x, y, shape); },
         [&](float, float y) {
             const Rgba base = lit ? rgb(1.0f, 0.95f, 0.7f) : rgb(0.65f, 0.85f, 1.0f);
             return mix(base, scale_rgb(base, 0.6f), clamp01((y - cy + size * 0.5f) / size));
         });
    Image halo = layer;
    halo.blur(size * 0.12f);
    img.draw(halo, 0, 0, 1.0f, false, lit ? 0.9f : 0.5f);
    img.draw(layer, 0, 0);
}

Image selection_arrows(const ImageRequest& r) {
    Image img(r.width, r.height);
    const float cell = r.width / 2.0f;
    // i / 2 is an integer division and gives the row. Columns hold left and right, rows plain and
    // lit: i = 3 is the lit right arrow in the lower right cell.
    for (int i = 0; i < 4; ++i) arrow(img, (i % 2 + 0.5f) * cell, (i / 2 + 0.5f) * cell, cell * 0.62f, i % 2 == 1, i >= 2);
    return img;
}

Image cursor(const ImageRequest& r) {
    const float s = static_cast<float>(r.width);
    Image img(r.width, r.height);
    const std::vector<std::pair<float, float>> shape{{s * 0.08f, s * 0.06f}, {s * 0.08f, s * 0.78f}, {s * 0.27f, s * 0.6f},
                                                     {s * 0.42f, s * 0.92f}, {s * 0.53f, s * 0.87f}, {s * 0.39f, s * 0.56f},
                                                     {s * 0.64f, s * 0.56f}};
    Image shadow(r.width, r.height);
    // Sampling at x - 3, y - 4 shifts the shadow 3 to the right and 4 down. Subtracting 2.5 from
    // the distance makes it that many pixels larger all round.
    fill(shadow, 0, 0, r.width, r.height, [&](float x, float y) { return sd_polygon(x - 3, y - 4, shape) - 2.5f; },
         [&](float, float) { return rgb(0, 0, 0, 0.55f); });
    shadow.blur(3.0f);
    img.draw(shadow, 0, 0);
    // The dark shape is 2 pixels larger than the light one painted over it next, and what remains
    // visible is the outline. In the other order the light arrow would vanish.
    fill(img, 0, 0, r.width, r.height, [&](float x, float y) { return sd_polygon(x, y, shape) - 2.0f; },
         [&](float, float) { return rgb(0.05f, 0.1f, 0.25f); });
    fill(img, 0, 0, r.width, r.height, [&](float x, float y) { return sd_polygon(x, y, shape); },
         [&](float x, float y) { return mix(rgb(1, 1, 1), rgb(0.6f, 0.8f, 1.0f), clamp01((x + y) / (s * 1.2f))); });
    return img;
}

// ---- hint icons -------------------------------------------------------------------------

void mouse_body(Image& img, float cx, float cy, float s, int lit_button) {
    const float w = s * 0.36f, h = s * 0.5f;
    fill(img, int(cx - w - 4), int(cy - h - 4), int(cx + w + 5), int(cy + h + 5),
         [&](float x, float y) { return sd_box(x, y, cx, cy, w, h, w * 0.95f); },
         [&](float x, float) { return mix(rgb(0.85f, 0.9f, 1.0f), rgb(0.45f, 0.55f, 0.75f), clamp01((x - cx + w) / (2 * w))); });
    stroke_line(img, cx, cy - h, cx, cy - h * 0.15f, 2.0f, rgb(0.2f, 0.25f, 0.4f));
    stroke_line(img, cx - w, cy - h * 0.15f, cx + w, cy - h * 0.15f, 2.0f, rgb(0.2f, 0.25f, 0.4f));
    if (lit_button != 0) {
        const float bx = cx + (lit_button < 0 ? -w * 0.5f : w * 0.5f);
        // The largest of several signed distances is their intersection. It leaves the part within
        // the body, within one half and above the cross line; the added 3 and 2 pixels pull it in
        // so that the dividing lines stay visible.
        fill(img, int(cx - w), int(cy - h), int(cx + w), int(cy), [&](float x, float y) {
            return std::max(sd_box(x, y, cx, cy, w, h, w * 0.95f) + 3, std::max(std::abs(x - bx) - w * 0.5f + 2, y - (cy - h * 0.15f) + 2));
        }, [&](float, float) { return rgb(1.0f, 0.75f, 0.25f); });
    }
}

void motion_arrows(Image& img, float cx, float cy, float s) {
    for (int k = 0; k < 4; ++k) {
        // (ux, uy) points outwards and (-uy, ux) at a right angle to it, which gives the two back
        // corners. The upper and lower heads start 0.3 s out while the body in the MouseMove icon
        // reaches 0.35 s, so they have to be drawn after it.
        const float a = k * pi * 0.5f, ux = std::cos(a), uy = std::sin(a);
        const float tip = s * 0.42f, base = s * 0.3f;
        const std::vector<std::pair<float, float>> head{{cx + ux * tip, cy + uy * tip},
                                                        {cx + ux * base - uy * s * 0.06f, cy + uy * base + ux * s * 0.06f},
                                                        {cx + ux * base + uy * s * 0.06f, cy + uy * base - ux * s * 0.06f}};
        fill(img, int(cx - s), int(cy - s), int(cx + s), int(cy + s), [&](float x, float y) { return sd_polygon(x, y, head); },
             [&](float, float) { return gold; });
    }
}

void drag_arc(Image& img, float cx, float cy, float s) {
    for (int i = 0; i < 40; ++i) {
        // The angle goes from 27 to about 150 degrees, that is from right to left over the top.
        // Opacity rises along the way from 0.4 to almost 1, so the dots read as a movement to the
        // left.
        const float t = static_cast<float>(i) / 40, a = pi * (0.15f + 0.7f * t);
        fill_circle(img, cx + std::cos(a) * s * 0.42f, cy - std::sin(a) * s * 0.2f - s * 0.28f, s * 0.018f, with_alpha(gold, 0.4f + 0.6f * t));
    }
}

Image hint_icons(const ImageRequest& r, const FontFiles& fonts) {
    // JPEG has no alpha channel, so that sheet gets a black ground while the PNG starts out fully
    // transparent.
    Image img(r.width, r.height, r.kind == assets::AssetKind::jpeg ? rgb(0, 0, 0) : rgb(0, 0, 0, 0));
    const float cell = r.width / 4.0f;
    for (int i = 0; i < 16; ++i) {
        const float cx = (i % 4 + 0.5f) * cell, cy = (i / 4 + 0.5f) * cell, s = cell * 0.8f;
        Image icon(r.width, r.height);
        // The table's order decides which cell an icon lands in. A name that none of the tests
        // below matches leaves its cell empty.
        const auto& name = assets::hint_icons[static_cast<std::size_t>(i)];
        if (name == "Mouse") mouse_body(icon, cx, cy, s, 0);
        if (name == "MouseLeftClick") mouse_body(icon, cx, cy, s, -1);
        if (name == "MouseRightClick") mouse_body(icon, cx, cy, s, 1);
        if (name == "MouseMove") {
            mouse_body(icon, cx, cy, s * 0.7f, 0);
            motion_arrows(icon, cx, cy, s);
        }
        if (name == "MouseLeftDrag" || name == "MouseRightDrag") {
            // Moved down and made smaller to free the space for the arc: the body's top is 0.275 s
            // above the centre, the lowest dots about 0.37 s.
            mouse_body(icon, cx, cy + s * 0.1f, s * 0.75f, name == "MouseLeftDrag" ? -1 : 1);
            drag_arc(icon, cx, cy, s);
        }
        if (name == "Bonus") {
            fill(icon, int(cx - s), int(cy - s), int(cx + s), int(cy + s), [&](float x, float y) { return sd_star(x, y, cx, cy, s * 0.42f, s * 0.18f, 5, 0); },
                 [&](float, float y) { return mix(rgb(1, 1, 0.8f), gold, clamp01((y - cy + s * 0.4f) / (s * 0.8f))); });
        }
        if (name == "Hint") {
            stroke_circle(icon, cx, cy, s * 0.36f, s * 0.05f, cyan);
            draw_title(icon, fonts, TitleFont::serif_bold, U"?", cx, cy + s * 0.16f, s * 0.5f, rgb(1, 1, 1), cyan, rgb(0, 0, 0, 0), 0);
        }
        if (name == "Target") {
            for (float k : {0.4f, 0.26f, 0.12f}) stroke_circle(icon, cx, cy, s * k, s * 0.035f, rgb(1.0f, 0.4f, 0.35f));
            fill_circle(icon, cx, cy, s * 0.04f, rgb(1, 0.9f, 0.8f));
        }
        if (name == "RulePopUp" || name == "RulePopUpExplosion") {
            // Three touching marbles of one colour, bursting in the second icon.
            for (int m = 0; m < 3; ++m) {
                const float a = m * 2 * pi / 3 - pi / 2;
                draw_marble_sprite(icon, cx + std::cos(a) * s * 0.17f, cy + std::sin(a) * s * 0.17f, s * 0.16f, 0);
            }
            if (name == "RulePopUpExplosion") glow(icon, cx, cy, s * 0.48f, rgb(0.6f, 0.85f, 1.0f, 0.9f), 2.0f);
        }
        if (name == "RuleFire" || name == "RuleFireExplosion") {
            draw_marble_sprite(icon, cx, cy, s * 0.22f, 6);
            glow(icon, cx, cy, s * 0.45f, rgb(1.0f, 0.45f, 0.1f, name == "RuleFire" ? 0.7f : 1.0f), 1.6f);
            if (name == "RuleFireExplosion") {
                for (int k = 0; k < 8; ++k) {
                    const float a = k * pi / 4;
                    stroke_line(icon, cx + std::cos(a) * s * 0.28f, cy + std::sin(a) * s * 0.28f, cx + std::cos(a) * s * 0.44f,
                                cy + std::sin(a) * s * 0.44f, s * 0.03f, rgb(1.0f, 0.85f, 0.4f));
                }
            }
        }
        if (name == "RuleFrozenMarble") draw_marble_sprite(icon, cx, cy, s * 0.3f, 0, true);
        if (name == "RuleWhiteMarble") draw_marble_sprite(icon, cx, cy, s * 0.3f, 7);
        if (name == "RuleBlackMarble") draw_marble_sprite(icon, cx, cy, s * 0.3f, 8);
        img.draw(icon, 0, 0);
    }
    return img;
}

// ---- logos ---------------------------------------------------------------------------------

// The game's name in a glowing serif, with a marble sitting in its "O".
Image game_logo(const ImageRequest& r, const FontFiles& fonts) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const bool png = r.kind == assets::AssetKind::png;
    Image img(r.width, r.height, png ? rgb(0, 0, 0, 0) : rgb(0, 0, 0));
    const float size = title_size_to_fit(fonts, TitleFont::serif_bold, U"KORVEL", w * 0.8f, h * 0.42f);
    draw_title(img, fonts, TitleFont::serif_bold, U"KORVEL", w * 0.5f, h * 0.62f, size, rgb(1.0f, 0.98f, 0.9f), rgb(0.55f, 0.8f, 1.0f),
               rgb(0.3f, 0.6f, 1.0f, 0.8f), h * 0.04f);
    // The orbit that underlines the name.
    for (int i = 0; i < 600; ++i) {
        const float t = static_cast<float>(i) / 600, a = t * 2 * pi;
        const float x = w * 0.5f + std::cos(a) * w * 0.44f, y = h * 0.62f + std::sin(a) * h * 0.12f + h * 0.08f;
        // y grows downwards, so a positive sine is the lower, front part of the ellipse. Dropping
        // the dots whose sine is -0.2 or less leaves the back open behind the name. Opacity rises
        // from about 0.38 at the cut to 0.96 at the lowest point.
        if (std::sin(a) > -0.2f) fill_circle(img, x, y, h * 0.006f, rgb(0.5f, 0.8f, 1.0f, 0.8f * (0.4f + 0.6f * std::sin(a) + 0.2f)));
    }
    // At this x the orbit's own y is about 0.76 of the height, so the marble sits near its right
    // end; it comes last and covers the dots there.
    draw_marble_sprite(img, w * 0.5f + w * 0.38f, h * 0.74f, h * 0.07f, 0);
    return img;
}

Image maker_logo(const ImageRequest& r, const FontFiles& fonts, std::u32string_view name, bool alternate) {
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const bool png = r.kind == assets::AssetKind::png;
    Image img(r.width, r.height, png ? rgb(0, 0, 0, 0) : rgb(0, 0, 0));
    const Rgba top = alternate ? rgb(1.0f, 0.9f, 0.7f) : rgb(0.92f, 0.96f, 1.0f);
    const Rgba bottom = alternate ? rgb(1.0f, 0.6f, 0.25f) : rgb(0.5f, 0.7f, 1.0f);
    const float size = title_size_to_fit(fonts, TitleFont::sans_bold, name, w * 0.84f, h * 0.3f);
    draw_title(img, fonts, TitleFont::sans_bold, name, w * 0.5f, h * 0.6f, size, top, bottom, with_alpha(bottom, 0.6f), h * 0.03f);
    stroke_line(img, w * 0.2f, h * 0.72f, w * 0.8f, h * 0.72f, std::max(1.5f, h * 0.008f), with_alpha(bottom, 0.8f));
    return img;
}

Image maker_planet(const ImageRequest& r, bool alternate) {
    const float w = static_cast<float>(r.width);
    Image img(r.width, r.height, rgb(0, 0, 0));
    const float c = w * 0.5f, rad = w * 0.3f;
    // The seed follows the picture's name, so the two planets differ in their land as well as in
    // colour.
    const std::uint32_t seed = hash_name(r.name);
    const Rgba ocean = alternate ? rgb(0.9f, 0.45f, 0.15f) : rgb(0.15f, 0.4f, 0.95f);
    img.each([&](int x, int y) {
        const float dx = (x + 0.5f - c) / rad, dy = (y + 0.5f - c) / rad;
        const float d2 = dx * dx + dy * dy;
        if (d2 < 1.0f) {
            // nz is the height of a unit sphere above the picture's plane, 1 in the middle and 0
            // at the edge. The test above keeps the root's argument positive.
            const float nz = std::sqrt(1 - d2);
            // The constants are a light direction of length close to 1, from the upper left and
            // towards the viewer; clamping leaves the far side dark.
            const float light = clamp01(-0.5f * dx - 0.45f * dy + 0.75f * nz);
            // Dividing by nz + 0.4 packs the pattern more tightly towards the left and right
            // edges, as on a ball. The 0.4 keeps the divisor from reaching 0: it goes from 1.4 in
            // the middle to 0.4 at the edge.
            const float land = smoothstep(0.05f, 0.2f, fbm2(dx * 2.5f / (nz + 0.4f), dy * 2.5f, seed, 5));
            const Rgba surface = mix(ocean, mix(ocean, rgb(1, 1, 1), 0.55f), land);
            img.set(x, y, scale_rgb(surface, 0.15f + 0.85f * light));
        }
        // The atmosphere's rim light.
        const float d = std::sqrt(d2);
        // Runs for sky and planet alike, after the surface is set. The first term is a narrow ring
        // on both sides of the edge, the second a wide haze outside it: at d = 1.1 they give about
        // 0.016 and 0.14.
        img.add(x, y, ocean, 0.9f * std::exp(-std::pow((d - 1.0f) / 0.05f, 2.0f)) + 0.25f * std::exp(-std::max(0.0f, d - 1.0f) * 6.0f) * (d > 1 ? 1 : 0));
    });
    return img;
}

}  // namespace

void register_interface_art(Recipes& recipes) {
    // The lambdas below copy the fonts, because this local is gone by the time the recipes run.
    const FontFiles fonts = recipes.fonts();
    recipes.image("guiBlack.jpg", [](const ImageRequest& r) { return solid(r, rgb(0, 0, 0)); });
    recipes.image("guiBlack.png", [](const ImageRequest& r) { return solid(r, rgb(0, 0, 0)); });
    recipes.image("guiBlackTransparent.png", [](const ImageRequest& r) { return solid(r, rgb(0, 0, 0, 0)); });
    recipes.image("guiWhite.png", [](const ImageRequest& r) { return solid(r, rgb(1, 1, 1)); });
    recipes.image("guiBlueFrame.jpg", [](const ImageRequest& r) { return frame(r, cyan, true); });
    recipes.image("guiGreenFrame.jpg", [](const ImageRequest& r) { return frame(r, green, true); });
    recipes.image("guiCommandBar.jpg", command_bar);
    recipes.image("guiCommandButtonBlack.png", button);
    recipes.image("guiEnigmaUI.jpg", [](const ImageRequest& r) { return frame(r, violet, true, 0.2f); });
    recipes.image("guiHintFrame.png", [](const ImageRequest& r) { return titled_frame(r, cyan, false); });
    recipes.image("guiHintFrameEnigma.png", [](const ImageRequest& r) { return titled_frame(r, violet, false); });
    recipes.image("guiHintFrameJourney.jpg", [](const ImageRequest& r) { return titled_frame(r, rgb(0.3f, 0.95f, 0.85f), true); });
    recipes.image("guiHintIcons.jpg", [fonts](const ImageRequest& r) { return hint_icons(r, fonts); });
    // The same function serves both formats and picks its ground from the request's kind.
    recipes.image("guiHintIcons.png", [fonts](const ImageRequest& r) { return hint_icons(r, fonts); });
    recipes.image("guiInfoFrameEnigma.jpg", [](const ImageRequest& r) { return titled_frame(r, violet, true); });
    recipes.image("guiInfoFrameGenesis.jpg", [](const ImageRequest& r) { return titled_frame(r, gold, true); });
    recipes.image("guiInfoFrameJourney.jpg", [](const ImageRequest& r) { return titled_frame(r, rgb(0.3f, 0.95f, 0.85f), true); });
    // The options dialog and the player manager fill the screen with it: a slim band holds
    // their title and leaves the rows below clear.
    recipes.image("guiInfoFramePlayer.jpg", [](const ImageRequest& r) { return titled_frame(r, cyan, true, 0.1f); });
    recipes.image("guiNoteBox.png", [](const ImageRequest& r) { return frame(r, rgb(0.9f, 0.9f, 1.0f), false, 0.15f); });
    recipes.image("guiPlayerInfo.jpg", [](const ImageRequest& r) { return frame(r, cyan, true, 0.3f); });
    recipes.image("guiSelectionArrows.png", selection_arrows);
    recipes.image("guiSelectionFrameG.png", selection_frame);
    recipes.image("guiStatsInfo.jpg", [](const ImageRequest& r) { return titled_frame(r, cyan, true); });
    recipes.image("guiStatsInfoBG.png", [](const ImageRequest& r) {
        Image img(r.width, r.height);
        // What isn't set here keeps PanelStyle's defaults. The border is made fully transparent,
        // and the margins are 6 % of the width and of the height, while frame() takes 6 % of the
        // shorter side for both.
        PanelStyle style;
        style.border = rgb(0, 0, 0, 0);
        style.border_width = 0.5f;
        style.corner = r.width * 0.08f;
        draw_panel(img, r.width * 0.06f, r.height * 0.06f, r.width * 0.94f, r.height * 0.94f, style);
        return img;
    });
    recipes.image("guiTipBox.png", [](const ImageRequest& r) { return frame(r, gold, false, 0.2f); });
    recipes.image("guiUnlockFrame.png", [](const ImageRequest& r) { return titled_frame(r, gold, false); });
    recipes.image("arrowVector.png", cursor);
    recipes.image("guiKorvelGW.jpg", [fonts](const ImageRequest& r) { return game_logo(r, fonts); });
    recipes.image("guiKorvelGW.png", [fonts](const ImageRequest& r) { return game_logo(r, fonts); });
    recipes.image("logo-velmirant.jpg", [fonts](const ImageRequest& r) { return maker_logo(r, fonts, U"VELMIRANT", false); });
    recipes.image("logo-velmirantB.jpg", [fonts](const ImageRequest& r) { return maker_logo(r, fonts, U"VELMIRANT", true); });
    recipes.image("velmirant-logo.png", [fonts](const ImageRequest& r) { return maker_logo(r, fonts, U"VELMIRANT", false); });
    recipes.image("velmirant_small_logo.png", [fonts](const ImageRequest& r) { return maker_logo(r, fonts, U"VELMIRANT", false); });
    recipes.image("mirlak_small_logo.png", [fonts](const ImageRequest& r) { return maker_logo(r, fonts, U"MIRLAK", true); });
    recipes.image("logo-velmirant-planet.jpg", [](const ImageRequest& r) { return maker_planet(r, false); });
    recipes.image("logo-velmirant-planetB.jpg", [](const ImageRequest& r) { return maker_planet(r, true); });
}

}  // namespace korvel::gen
