/*
 * Builds lookup functions from glyph sheets and uses them to turn text into textured triangles.
 * The two font makers fill a glyph table up front and leave it inside the font's char_info
 * closure. GraphicText decodes its string, asks char_info for each code point and rebuilds its
 * vertex array whenever the text, font or line height is set through a setter. Scale and anchor
 * are not baked into the vertices: actual_dimensions works them out at each draw, so pos2d, pos3d
 * and anchor can change without a new layout. Both ways of drawing share those measurements.
 */
#include "graphics/font.hpp"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "graphics/graphic_context.hpp"
#include "platform/render/glx.hpp"

namespace korvel {

namespace {
// A vertex: position (3), the colour slot (filled by the back end at draw time), u, v.
constexpr unsigned text_vertex_type = GLX_BIT_POSITION | GLX_BIT_COLOR_PLACE_HOLDER | GLX_BIT_TEXTURE;
constexpr int text_vertex_size = glxVertexTypeSize(text_vertex_type);
// update_content writes six floats per vertex by hand, so a change to the vertex type must stop
// the build here until that code follows.
static_assert(text_vertex_size == 6);

// Ends a glxPushColor. The colour is read after the pop, so the caller's colour is set again and
// not the one modulated for the text.
void restore_color() {
    glxPopColor();
    auto c = glx_current_color();
    glxColor4f(c.r, c.g, c.b, c.a);
}
}  // namespace

std::u32string utf8_to_code_points(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte gives the number of continuation bytes; -1 marks a byte that cannot start
        // a sequence, such as a stray continuation byte.
        int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
        // The mask keeps the payload bits of the lead byte. For C3 A9, extra is 1, the mask is
        // 0x1F and c starts as 3; the loop then makes (3 << 6) | 0x29 = 0xE9.
        char32_t c = extra <= 0 ? b : char32_t(b & (0x3F >> extra));
        // The last continuation byte must lie inside the string, so a sequence cut off at the end
        // fails here before anything past the end is read.
        bool ok = extra >= 0 && i + std::size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto cb = static_cast<unsigned char>(s[i + std::size_t(k)]);
            ok = (cb & 0xC0) == 0x80;
            c = (c << 6) | (cb & 0x3F);
        }
        // Only one byte is skipped on failure, so decoding resumes at the very next byte and a
        // good character after a broken one is kept. A lone E2 82 at the end therefore gives two
        // U+FFFD.
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return out;
}

// ---- fonts -----------------------------------------------------------------------------

std::shared_ptr<GraphicFont> make_GraphicFont(const GraphicFontOptions& o) {
    auto font = std::make_shared<GraphicFont>();
    font->name = o.name;
    font->texture = o.texture;
    int max_w = o.max_w;
    // A given o.max_w stays as it is, because each glyph then contributes 0; otherwise the widest
    // rectangle is found.
    for (const auto& [c, r] : o.coord_list) max_w = std::max(max_w, o.max_w > 0 ? 0 : r.w);
    auto table = std::make_shared<std::unordered_map<char32_t, GlyphRecord>>();
    // Guards the divisions below. If a size is missing the table stays empty, and every character
    // gets zero_glyph.
    if (o.texture_width > 0 && o.texture_height > 0 && max_w > 0) {
        for (const auto& [c, r] : o.coord_list) {
            if (r.w <= 0 || r.h <= 0) continue;
            float tw = float(r.w) / o.texture_width, th = float(r.h) / o.texture_height;
            float aspect = float(r.w) / r.h;
            (*table)[c] = GlyphRecord{float(r.x) / o.texture_width, float(r.y) / o.texture_height, tw, th, aspect,
                                      aspect * float(r.w) / max_w, 0.0f};
        }
    }
    // The closure shares ownership of the table, so the lookup stays valid after this function
    // returns and copies of it use the same table.
    font->char_info = [table](char32_t c) {
        auto it = table->find(c);
        return it == table->end() ? zero_glyph : it->second;
    };
    return font;
}

std::shared_ptr<ConstantGraphicFont> make_ConstantGraphicFont(const ConstantGraphicFontOptions& o) {
    auto font = std::make_shared<ConstantGraphicFont>();
    font->name = o.name;
    font->texture = o.texture;
    font->anchor_y = o.anchor_y;
    font->font_scaling = o.font_scaling;
    font->x_padding = o.x_padding;
    font->x_distant_scaling = o.x_distant_scaling;
    font->color = o.color;
    font->texture_char_width = o.texture_char_width;
    font->texture_char_height = o.texture_char_height;
    font->texture_corrected_char_width = o.texture_corrected_char_width.value_or(o.texture_char_width);
    font->texture_corrected_char_height = o.texture_corrected_char_height.value_or(o.texture_char_height);

    const double cw = o.texture_char_width, ch = o.texture_char_height;
    // Only the drawn shape uses the corrected size; the texture rectangle stays the full cell. A
    // corrected 0.05 by 0.0625 gives an aspect of 0.8, so the whole cell is drawn squeezed to 0.8
    // of its height. A zero height gives aspect 0, which draws nothing and does not advance.
    const float aspect = font->texture_corrected_char_height > 0
                             ? float(font->texture_corrected_char_width / font->texture_corrected_char_height)
                             : 0.0f;
    // The per-slot values are computed once, here.
    auto slots = std::make_shared<std::vector<GlyphRecord>>(256);
    // If a slot is listed twice, the first offset is the one kept.
    std::unordered_map<int, double> offsets(o.chars_y_offset.begin(), o.chars_y_offset.end());
    auto glyph_of = [&](int slot) {
        // With the default grid and cell size, slot 65 is column 1, row 4, so its corner is u
        // 0.0625, v 0.25. The callbacks run for every slot of the table, used or not, and so must
        // accept any index from 0 to count - 1.
        double u0 = o.chr_index_to_u0 ? o.chr_index_to_u0(slot) : (slot % 16) * cw;
        double v0 = o.chr_index_to_v0 ? o.chr_index_to_v0(slot) : (slot / 16) * ch;
        double eff = 1.0;
        // The effective width changes only the advance, not the drawn quad, so a narrow glyph
        // keeps its full cell and the next cell may overlap its blank part.
        if (o.chars_eff_width && std::size_t(slot) < o.chars_eff_width->size()) eff = (*o.chars_eff_width)[std::size_t(slot)];
        auto off = offsets.find(slot);
        return GlyphRecord{float(u0 + o.texture_x_offset), float(v0 + o.texture_y_offset), float(cw), float(ch), aspect,
                           float(eff * aspect), float(off == offsets.end() ? 0.0 : off->second)};
    };
    // The table grows past 256 to cover the longest width list and the highest slot with an
    // offset, so that a remap can reach those slots.
    int count = 256;
    if (o.chars_eff_width) count = std::max(count, int(o.chars_eff_width->size()));
    for (const auto& [slot, off] : o.chars_y_offset) count = std::max(count, slot + 1);
    slots->resize(std::size_t(count));
    for (int s = 0; s < count; ++s) (*slots)[std::size_t(s)] = glyph_of(s);

    auto remap = o.char_remap_fun;
    font->char_info = [slots, remap](char32_t c) {
        std::optional<int> slot;
        if (remap) slot = remap(c, true);  // a skipped glyph is reported (once, by the remap)
        else if (c < 256) slot = int(c);
        // A character without a slot, or with one outside the table, becomes zero_glyph, so a
        // remap may return any number.
        if (!slot || *slot < 0 || std::size_t(*slot) >= slots->size()) return zero_glyph;
        return (*slots)[std::size_t(*slot)];
    };
    return font;
}

// The callbacks keep a pointer to the sheet, and the remap stays in the finished font, so the
// sheet must outlive every font made from these options.
ConstantGraphicFontOptions language_sheet_font_options(const assets::LanguageSheet& sheet, assets::LanguageFace face) {
    const assets::LanguageSheet* sh = &sheet;
    return ConstantGraphicFontOptions{
        .name = std::string(sheet.file),
        .texture_char_width = sheet.cell_size,
        .texture_char_height = sheet.cell_size,
        .anchor_y = assets::glyph_baseline,
        .chr_index_to_u0 = [sh, face](int slot) { return assets::language_cell_u0(*sh, face, assets::language_cell_of_slot(slot)); },
        .chr_index_to_v0 = [sh, face](int slot) { return assets::language_cell_v0(*sh, face, assets::language_cell_of_slot(slot)); },
        .char_remap_fun = [sh](char32_t c, bool) -> std::optional<int> {
            auto cell = assets::language_cell(*sh, c);
            if (!cell) return std::nullopt;
            return cell->slot();
        },
    };
}

// ---- texts -----------------------------------------------------------------------------

std::string text_data_to_string(const TextValue& t) {
    // TextValue has two alternatives, so anything but a plain string is a TextStructure; a third
    // alternative would make std::get throw here.
    if (const auto* s = std::get_if<std::string>(&t)) return *s;
    return std::get<TextStructure>(t).text;
}

// A factor can only shrink: (1.3, 0.8) becomes (1, 0.8).
Vec2 text_resize_factor_to_scaling_xy(const Vec2& f) { return {std::min(f.x, 1.0f), std::min(f.y, 1.0f)}; }

GraphicText::GraphicText(const GraphicTextOptions& o)
    : pos3d(o.pos3d), pos2d(o.pos2d), anchor(o.anchor), font_(o.font), text_(o.text),
      desired_line_height_(o.desired_line_height) {
    // A missing font is reported but not fatal: the text measures zero and draws nothing until
    // font_set supplies one.
    if (!font_) std::fprintf(stderr, "GraphicText is missing font\n");
    update_content();
}

void GraphicText::text_set(TextValue text) {
    text_ = std::move(text);
    update_content();
}
void GraphicText::font_set(GraphicFontPtr font) {
    font_ = std::move(font);
    update_content();
}
void GraphicText::font_and_text_set(GraphicFontPtr font, TextValue text) {
    font_ = std::move(font);
    text_ = std::move(text);
    update_content();
}
void GraphicText::desired_line_height_set(std::optional<double> height) {
    desired_line_height_ = height;
    update_content();
}

// Lays the line out from scratch with a pen moving right from 0. It must run after any change to
// font_ or text_, since measuring and drawing read only its results.
void GraphicText::update_content() {
    std::vector<float> v;
    width_ = height_ = 0;
    if (!font_) {
        array_ = GlxArray{};
        return;
    }
    const GraphicFont& f = *font_;
    // With anchor_y 0.5 and scaling 1.0, cell_top is 0.25: the cell spans 0.25 to 1.25 and its
    // baseline falls on 0.75. Glyphs can thus reach outside the measured height.
    const double h = f.font_scaling;
    // Moves each cell so that the sheet's baseline (anchor_y down the cell) lands on the
    // common baseline of every font.
    const double cell_top = (common_baseline - f.anchor_y) * h;
    std::u32string chars = utf8_to_code_points(text_data_to_string(text_));
    v.reserve(chars.size() * 6 * text_vertex_size);
    double pen = 0;
    for (char32_t c : chars) {
        GlyphRecord g = f.char_info(c);
        double w = g[4] * h;
        if (w > 0 && g[3] > 0) {
            double x0 = pen, x1 = pen + w;
            double y0 = cell_top + g[6] * h, y1 = y0 + h;  // top and bottom edge
            float u0 = g[0], u1 = g[0] + g[2], vt = g[1], vb = g[1] + g[3];
            auto vertex = [&](double x, double y, float u, float vv) {
                v.insert(v.end(), {float(x), float(y), 0.0f, 0.0f, u, vv});
            };
            // Two triangles sharing the diagonal from bottom left to top right. The smaller v goes
            // with y0, the upper edge, because y grows downwards here.
            vertex(x0, y1, u0, vb);
            vertex(x1, y1, u1, vb);
            vertex(x1, y0, u1, vt);
            vertex(x0, y1, u0, vb);
            vertex(x1, y0, u1, vt);
            vertex(x0, y0, u0, vt);
        }
        // A glyph of zero width and zero advance adds no padding either, so unknown characters
        // leave no gap. x_padding is added unscaled by h, and also after the last glyph, so it
        // counts in the width.
        if (g[5] != 0 || g[4] != 0) pen += g[5] * h * f.x_distant_scaling + f.x_padding;
    }
    // Negative padding can pull the pen below 0, and a width must not be negative.
    width_ = std::max(0.0, pen);
    height_ = h;
    array_ = glxArray(GLX_TRIANGLES, text_vertex_type, v);
}

TextDimensions GraphicText::actual_dimensions() const {
    TextDimensions d;
    double s = (desired_line_height_ && height_ > 0) ? *desired_line_height_ / height_ : 1.0;
    d.scale_x = d.scale_y = s;
    if (const auto* ts = std::get_if<TextStructure>(&text_)) {
        Vec2 k = text_resize_factor_to_scaling_xy(ts->resize_factor);
        d.scale_x *= k.x;
        d.scale_y *= k.y;
    }
    d.width = width_ * d.scale_x;
    d.height = height_ * d.scale_y;
    d.x = -anchor.x * d.width;
    d.y = -anchor.y * d.height;
    return d;
}

Vec2 GraphicText::size() const {
    auto d = actual_dimensions();
    return {float(d.width), float(d.height)};
}

// Dereferences font_ and changes the current colour, so the caller must have checked the font and
// pushed the colour first.
void GraphicText::draw_array() const {
    if (font_->color) glxColorModulate(*font_->color, 1.0);
    glxArray_draw(array_);
}

void GraphicText::Draw2DRaw(std::optional<Vec2> offset, bool additive) const {
    if (!font_ || array_.vertex_count == 0) return;
    glxEnable(GLX_TEXTURE_2D);
    if (font_->texture) font_->texture->select_texture();
    if (additive) Graphic::AdditiveMode();
    else Graphic::DecalMode();
    auto d = actual_dimensions();
    Vec2 at = pos2d;
    if (offset) at = at + *offset;
    glxPushMatrix();
    glxPushColor();
    // The translation comes before the scale because d.x and d.y are already in the caller's
    // units; the other way round they would be scaled twice.
    glxTranslatef(float(at.x + d.x), float(at.y + d.y), 0.0f);
    glxScalef(float(d.scale_x), float(d.scale_y), 1.0f);
    draw_array();
    restore_color();
    glxPopMatrix();
}

void GraphicText::Draw(GraphicContext& context, int layer) const {
    if (!font_ || array_.vertex_count == 0) return;
    // The label is drawn as it is now, even if the text changes before the frame ends.
    auto font = font_;
    // The copy is held by shared pointer, so copying the queued closure does not copy the
    // vertices.
    auto array = std::make_shared<const GlxArray>(array_);
    auto d = actual_dimensions();
    Vec3 at = pos3d;
    GraphicContext* ctx = &context;
    context.add_to_render(layer, at, [font, array, d, at, ctx] {
        glxPushMatrix();
        // The camera's orientation is read when the layer runs, not when the label is queued, so
        // the context must still exist then.
        glxPivot(Pivot{ctx->camera.Q, at});
        glxEnable(GLX_TEXTURE_2D);
        if (font->texture) font->texture->select_texture();
        glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
        glxDepthMask(true);
        glxPushColor();
        // Starts from white, so the label does not depend on what was drawn before it; Draw2DRaw
        // instead modulates the caller's colour.
        glxColor4fSet(1, 1, 1, 1);
        if (font->color) glxColorModulate(*font->color, 1.0);
        // Camera space has y up; the text is laid out with y down.
        glxScalef(1.0f, -1.0f, 1.0f);
        // Applied inside the flip, so anchor.y = 1 with height 2 gives d.y = -2 and the line
        // stands from 0 to 2 above the position.
        glxTranslatef(float(d.x), float(d.y), 0.0f);
        glxScalef(float(d.scale_x), float(d.scale_y), 1.0f);
        glxArray_draw(*array);
        restore_color();
        glxPopMatrix();
    });
}

}  // namespace korvel
