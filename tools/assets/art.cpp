/*
 * Shapes are painted by passing `fill` a pixel box, a distance function that is negative inside
 * the shape, and a colour function. Later fills cover earlier ones, so the order of calls is the
 * stacking order. Titles take another path: the text goes into a separate mask, `style_mask`
 * colours it, and the result is laid over the image. `title_size_to_fit` measures with the same
 * font choice as `draw_title`, so its result can be passed on as the pixel size.
 */
#include "art.hpp"

#include "freetype_face.hpp"

namespace korvel::gen {

void draw_panel(Image& img, float x0, float y0, float x1, float y1, const PanelStyle& s) {
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f, hw = (x1 - x0) * 0.5f, hh = (y1 - y0) * 0.5f;
    auto box = [&](float x, float y) { return sd_box(x, y, cx, cy, hw, hh, s.corner); };
    if (s.glow > 0) {
        Image halo(img.width(), img.height());
        // The halo is a band on both sides of the outline, drawn in its own image so that the blur
        // leaves `img` untouched.
        fill(halo, int(x0 - 2), int(y0 - 2), int(x1 + 3), int(y1 + 3),
             [&](float x, float y) { return std::abs(box(x, y)) - s.border_width; }, [&](float, float) { return s.border; });
        halo.blur(s.glow);
        img.draw(halo, 0, 0, 1.0f, false, 0.8f);
    }
    // The lower limit of 1 on the height avoids a division by zero for a flat panel.
    fill(img, int(x0 - 1), int(y0 - 1), int(x1 + 2), int(y1 + 2), box,
         [&](float, float y) { return mix(s.top, s.bottom, clamp01((y - y0) / std::max(1.0f, y1 - y0))); });
    fill(img, int(x0 - 2), int(y0 - 2), int(x1 + 3), int(y1 + 3),
         [&](float x, float y) { return std::abs(box(x, y) + s.border_width * 0.5f) - s.border_width * 0.5f; },
         [&](float, float y) {
             // The border catches the light along its top.
             const float t = clamp01((y - y0) / std::max(1.0f, y1 - y0));
             return mix(mix(s.border, rgb(1, 1, 1), 0.35f), s.border, smoothstep(0.0f, 0.4f, t));
         });
    if (s.inner_line.a > 0) {
        // With the default border of 3 the line sits 9 pixels inside, and the corner shrinks from
        // 18 to 9 to stay parallel to the outline. The radius stops at 0 when the inset exceeds
        // it.
        const float inset = s.border_width * 3.0f;
        fill(img, int(x0), int(y0), int(x1 + 1), int(y1 + 1),
             [&](float x, float y) {
                 return std::abs(sd_box(x, y, cx, cy, hw - inset, hh - inset, std::max(0.0f, s.corner - inset))) - 0.7f;
             },
             [&](float, float) { return s.inner_line; });
    }
}

void draw_corner_studs(Image& img, float x0, float y0, float x1, float y1, float size, Rgba colour) {
    for (float x : {x0, x1}) {
        for (float y : {y0, y1}) {
            fill(img, int(x - size - 2), int(y - size - 2), int(x + size + 3), int(y + size + 3),
                 [&](float px, float py) { return sd_star(px, py, x, y, size, size * 0.7071f, 2, 0); },
                 [&](float, float) { return colour; });
            glow(img, x, y, size * 2.2f, with_alpha(colour, 0.35f), 2.0f);
        }
    }
}

void draw_title(Image& img, const FontFiles& fonts, TitleFont font, std::u32string_view text, float x, float baseline,
                float pixel_size, Rgba top, Rgba bottom, Rgba glow_colour, float glow_radius, bool centred) {
    const std::string& path = font == TitleFont::sans_bold ? fonts.sans_bold : font == TitleFont::serif_bold ? fonts.serif_bold : fonts.cjk;
    // The CJK font file can hold several families, so the face is picked by name; an empty name
    // takes the first face that opens.
    FontFace face(path, font == TitleFont::cjk ? "JP" : "");
    face.set_pixel_size(pixel_size);
    const float width = text_width(face, text);
    // The mask has the size of `img`, so text coordinates need no conversion.
    Image mask(img.width(), img.height());
    draw_text_mask(mask, face, text, centred ? x - width * 0.5f : x, baseline);
    style_mask(mask, GlyphStyle{.fill_top = top, .fill_bottom = bottom, .glow = glow_colour, .glow_radius = glow_radius,
                                .rim_alpha = 0, .rim_radius = 1});
    img.draw(mask, 0, 0);
}

float title_size_to_fit(const FontFiles& fonts, TitleFont font, std::u32string_view text, float width, float max_size) {
    const std::string& path = font == TitleFont::sans_bold ? fonts.sans_bold : font == TitleFont::serif_bold ? fonts.serif_bold : fonts.cjk;
    FontFace face(path, font == TitleFont::cjk ? "JP" : "");
    face.set_pixel_size(max_size);
    const float w = text_width(face, text);
    // Width is taken to grow in proportion to size: 400 wide at size 80 with 300 allowed gives 60.
    // Empty text has width 0 and never reaches the division.
    return w > width ? max_size * width / w : max_size;
}

Rgba metal(int grade, float shade) {
    static const Rgba dark[4] = {rgb(0.3f, 0.14f, 0.05f), rgb(0.35f, 0.37f, 0.42f), rgb(0.45f, 0.3f, 0.05f), rgb(0.5f, 0.6f, 0.75f)};
    static const Rgba light[4] = {rgb(1.0f, 0.7f, 0.45f), rgb(0.95f, 0.97f, 1.0f), rgb(1.0f, 0.92f, 0.5f), rgb(1, 1, 1)};
    // Grades outside the table take the nearest end, so 7 reads entry 3.
    grade = std::clamp(grade, 0, 3);
    return mix(dark[grade], light[grade], clamp01(shade));
}

}  // namespace korvel::gen
