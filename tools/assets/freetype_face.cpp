/*
 * A font face is opened with FreeType, its glyphs are measured or rendered to 8-bit coverage, and
 * lines of text are composed into an image mask that `style_mask` then colours. A size has to be
 * set with `set_pixel_size` before anything is measured or drawn. FreeType keeps one glyph slot
 * per face and overwrites it at each load, so the methods copy out what they need before they
 * return, and one `FontFace` must not be used from two threads at once.
 */
#include "freetype_face.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>

namespace korvel::gen {

struct FontFace::Handles {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

FontFace::FontFace(const std::string& path, std::string_view family) : handles_(std::make_unique<Handles>()) {
    // A constructor that throws does not run the destructor, so each later failure path here
    // releases the library by hand.
    if (FT_Init_FreeType(&handles_->library) != 0) throw std::runtime_error("FreeType does not start");
    FT_Face probe = nullptr;
    // Index -1 opens no particular face; it only tells how many the file holds.
    if (FT_New_Face(handles_->library, path.c_str(), -1, &probe) != 0) {
        FT_Done_FreeType(handles_->library);
        throw std::runtime_error("cannot open the font " + path);
    }
    const FT_Long faces = probe->num_faces;
    FT_Done_Face(probe);
    // The first face whose family name contains `family` is kept and stays open. Faces that fail
    // to open are skipped, and those that do not match are closed.
    for (FT_Long i = 0; i < faces; ++i) {
        FT_Face face = nullptr;
        if (FT_New_Face(handles_->library, path.c_str(), i, &face) != 0) continue;
        const std::string name = face->family_name ? face->family_name : "";
        if (family.empty() || name.find(family) != std::string::npos) {
            handles_->face = face;
            break;
        }
        FT_Done_Face(face);
    }
    if (!handles_->face) {
        FT_Done_FreeType(handles_->library);
        throw std::runtime_error("no face of family \"" + std::string(family) + "\" in " + path);
    }
    FT_Select_Charmap(handles_->face, FT_ENCODING_UNICODE);
}

FontFace::~FontFace() {
    // The face goes first: closing the library also frees its faces, and the handle would then be
    // dangling.
    if (handles_->face) FT_Done_Face(handles_->face);
    if (handles_->library) FT_Done_FreeType(handles_->library);
}

void FontFace::set_pixel_size(float pixels) {
    // FreeType counts in 1/64 of a point, and at 72 dpi a point is one pixel: 20.5 pixels become
    // 1312. The width of 0 means the same as the height.
    FT_Set_Char_Size(handles_->face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64.0f)), 72, 72);
}

// Index 0 stands for the font's missing-glyph shape.
bool FontFace::has(char32_t c) const { return FT_Get_Char_Index(handles_->face, c) != 0; }

float FontFace::advance(char32_t c) const {
    if (FT_Load_Char(handles_->face, c, FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<float>(handles_->face->glyph->advance.x) / 64.0f;
}

FontFace::Extent FontFace::extent(char32_t c) const {
    if (FT_Load_Char(handles_->face, c, FT_LOAD_DEFAULT) != 0) return {};
    const FT_Glyph_Metrics& m = handles_->face->glyph->metrics;
    const float above = static_cast<float>(m.horiBearingY) / 64.0f;
    // What the height leaves below the baseline: 12 high with 9 above gives 3. It is negative for
    // a glyph that floats above the baseline, such as a quotation mark.
    return {above, static_cast<float>(m.height) / 64.0f - above};
}

FontFace::Glyph FontFace::render(char32_t c) const {
    Glyph g;
    // On failure the glyph is empty with an advance of 0, so `draw_text_mask` draws nothing and
    // does not move the pen.
    if (FT_Load_Char(handles_->face, c, FT_LOAD_RENDER) != 0) return g;
    const FT_GlyphSlot slot = handles_->face->glyph;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(slot->bitmap.width);
    g.rows = static_cast<int>(slot->bitmap.rows);
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
    for (int y = 0; y < g.rows; ++y) {
        for (int x = 0; x < g.width; ++x) {
            // FreeType may pad its rows, so the source steps by `pitch` while the copy is packed
            // to `width`.
            g.coverage[static_cast<std::size_t>(y) * g.width + x] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
        }
    }
    return g;
}

float draw_text_mask(Image& mask, const FontFace& face, std::u32string_view text, float x, float baseline) {
    float pen = x;
    for (char32_t c : text) {
        const FontFace::Glyph g = face.render(c);
        // Only the drawn position is rounded. `pen` keeps its fraction, so rounding errors do not
        // add up along the line.
        const int ox = static_cast<int>(std::lround(pen)) + g.left;
        // `top` counts upwards from the baseline while image rows count downwards, hence the
        // minus.
        const int oy = static_cast<int>(std::lround(baseline)) - g.top;
        for (int y = 0; y < g.rows; ++y) {
            for (int gx = 0; gx < g.width; ++gx) {
                const float k = g.coverage[static_cast<std::size_t>(y) * g.width + gx] / 255.0f;
                if (k > 0) mask.over(ox + gx, oy + y, rgb(1, 1, 1), k);
            }
        }
        pen += g.advance;
    }
    return pen;
}

float text_width(const FontFace& face, std::u32string_view text) {
    float w = 0;
    // Plain advances without kerning, as in `draw_text_mask`, so the measured width matches the
    // drawn one.
    for (char32_t c : text) w += face.advance(c);
    return w;
}

void style_mask(Image& mask, const GlyphStyle& style) {
    const int w = mask.width(), h = mask.height();
    // Both copies are taken from the unblurred mask, so neither blur affects the other or the
    // fill.
    Image glow_mask = mask, rim_mask = mask;
    if (style.glow.a > 0) glow_mask.blur(style.glow_radius);
    if (style.rim_alpha > 0) rim_mask.blur(style.rim_radius);
    // The fill's gradient runs over the rows that hold ink.
    int top = h, bottom = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (mask.get(x, y).a > 0.02f) top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    Image out(w, h);
    for (int y = 0; y < h; ++y) {
        // With ink from row 10 to row 30, row 20 gets 0.5. An empty mask or a single inked row
        // would divide by zero or less, so it takes the middle colour.
        const float t = bottom > top ? clamp01(float(y - top) / float(bottom - top)) : 0.5f;
        const Rgba fill = mix(style.fill_top, style.fill_bottom, t);
        for (int x = 0; x < w; ++x) {
            // Rim, then glow, then fill, from back to front. Doubling makes the rim reach full
            // strength where the blurred alpha is only 0.5.
            if (style.rim_alpha > 0) out.over(x, y, rgb(0, 0, 0), clamp01(rim_mask.get(x, y).a * 2.0f) * style.rim_alpha);
            if (style.glow.a > 0) out.over(x, y, style.glow, clamp01(glow_mask.get(x, y).a * 1.6f) * style.glow.a);
            out.over(x, y, fill, mask.get(x, y).a);
        }
    }
    // Replaced only now, because the loop above still reads the old alpha.
    mask = std::move(out);
}

}  // namespace korvel::gen
