// Texture fonts and texts. A font turns a character code into a glyph record over a glyph
// sheet; a GraphicText lays a text out once into one vertex array of textured triangles,
// measures it and draws it, flat in the caller's frame or as a camera-facing label queued
// into the graphic context.
//
// Layout units: one cell height of a font of font_scaling 1.0. Texts are laid out for the
// frames flat drawing happens in (the widget frames), where x grows to the right and y
// downwards, as images are: the line spans x 0 .. width and y 0 .. height from its top-left
// corner, and every glyph's baseline sits at common_baseline * height below the top
// whatever the sheet, so texts of different fonts line up. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "assets/font_layout.hpp"
#include "foundation/maths.hpp"
#include "graphics/texture.hpp"
#include "platform/window/binding.hpp"

namespace korvel {

class GraphicContext;

// One character: u0, v0 (top-left texture corner of its cell), cell width and height on
// the texture, the cell's drawn width in cell heights, the glyph's advance in cell heights,
// its vertical offset in cell heights (positive moves it down). Seven zeros for a character
// the font does not have: nothing drawn, no advance.
using GlyphRecord = std::array<float, 7>;
inline constexpr GlyphRecord zero_glyph{};

// Where a glyph's baseline lies below the top of the line, as a fraction of the line.
inline constexpr double common_baseline = 0.75;

class GraphicFont {
public:
    virtual ~GraphicFont() = default;
    std::string name;
    GraphicTexturePtr texture;
    std::function<GlyphRecord(char32_t)> char_info = [](char32_t) { return zero_glyph; };
    double anchor_y = 0.5;  // where the sheet's baseline sits in a cell, from its top
    double font_scaling = 1.0;
    double x_padding = 0.0;
    double x_distant_scaling = 1.0;
    // A colour glyphs are modulated by (constant fonts), none for none.
    std::optional<Vec3> color;
    virtual bool is_constant() const { return false; }
};
using GraphicFontPtr = std::shared_ptr<const GraphicFont>;

// A free-layout font: one pixel rectangle of the texture per glyph, the glyphs being the
// characters from first_char on. Advances are scaled so that the widest glyph is one cell.
struct GraphicFontOptions {
    std::string name{};
    GraphicTexturePtr texture{};
    int texture_width = 0, texture_height = 0;
    int max_w = 0;  // widest glyph in pixels; 0 takes the widest of the list
    struct PixelRect {
        int x = 0, y = 0, w = 0, h = 0;
    };
    std::vector<std::pair<char32_t, PixelRect>> coord_list{};
};
std::shared_ptr<GraphicFont> make_GraphicFont(const GraphicFontOptions& options);

struct ConstantGraphicFontOptions {
    std::string name{};
    GraphicTexturePtr texture{};
    double texture_char_width = 0.0625;
    double texture_char_height = 0.0625;
    std::optional<double> texture_corrected_char_width{};   // default: texture_char_width
    std::optional<double> texture_corrected_char_height{};  // default: texture_char_height
    double anchor_y = 0.5;
    double font_scaling = 1.0;
    double x_padding = 0.0;
    double x_distant_scaling = 1.0;
    // Left and top texture coordinate of a glyph slot's cell; default: column and row on
    // a 16 x 16 grid times the cell size.
    std::function<double(int slot)> chr_index_to_u0{};
    std::function<double(int slot)> chr_index_to_v0{};
    std::optional<Vec3> color{};
    // Effective width of each slot's glyph relative to the cell (slot order); none: every
    // glyph uses the full cell. Slots past the list's end use the full cell.
    std::optional<std::vector<double>> chars_eff_width{};
    // Vertical offsets by slot, in glyph heights.
    std::vector<std::pair<int, double>> chars_y_offset{};
    // Character code to slot (none: the code is the slot, for codes 0 .. 255).
    std::function<std::optional<int>(char32_t, bool warn_if_unknown)> char_remap_fun{};
    double texture_x_offset = 0.0;
    double texture_y_offset = 0.0;
};

class ConstantGraphicFont : public GraphicFont {
public:
    double texture_char_width = 0, texture_char_height = 0;
    double texture_corrected_char_width = 0, texture_corrected_char_height = 0;
    bool is_constant() const override { return true; }
};
std::shared_ptr<ConstantGraphicFont> make_ConstantGraphicFont(const ConstantGraphicFontOptions& options);

// The options of a font over one face of a language sheet as the asset generator draws it
// (square cells in code-point order, see assets/font_layout.hpp): cell corners, remap and
// baseline come from the shared layout. Texture, scaling and widths are the caller's.
ConstantGraphicFontOptions language_sheet_font_options(const assets::LanguageSheet& sheet, assets::LanguageFace face);

// A text of the text tables: its characters (UTF-8) and the factor it is shrunk by where
// it would not fit (per axis; 1.0 leaves it alone).
struct TextStructure {
    std::string text;
    Vec2 resize_factor{1, 1};
};
using TextValue = std::variant<std::string, TextStructure>;
std::string text_data_to_string(const TextValue& text);
// The smaller of the factor and 1 on each axis.
Vec2 text_resize_factor_to_scaling_xy(const Vec2& factor);

struct GraphicTextOptions {
    GraphicFontPtr font{};
    TextValue text = std::string("no-text");
    std::optional<double> desired_line_height{};
    Vec3 pos3d{};
    Vec2 pos2d{};
    Vec2 anchor{};  // (0, 0) puts the box's top-left corner at the position, (1, 1) its bottom-right
};

// The measured box of a text in the caller's frame.
struct TextDimensions {
    double x = 0, y = 0;            // top-left corner relative to the position
    double width = 0, height = 0;
    double scale_x = 1, scale_y = 1;  // layout units to the caller's units
};

class GraphicText {
public:
    explicit GraphicText(const GraphicTextOptions& options = {});

    void text_set(TextValue text);
    void font_set(GraphicFontPtr font);
    // Both at once, laid out once: the text of one language never meets the font of another.
    void font_and_text_set(GraphicFontPtr font, TextValue text);
    void desired_line_height_set(std::optional<double> height);
    const TextValue& text() const { return text_; }
    const GraphicFontPtr& font() const { return font_; }
    std::optional<double> desired_line_height() const { return desired_line_height_; }

    Vec3 pos3d;
    Vec2 pos2d;
    Vec2 anchor;

    // Width and height of the drawn box in the caller's units.
    Vec2 size() const;
    TextDimensions actual_dimensions() const;
    // The laid-out line in layout units.
    double width() const { return width_; }
    double height() const { return height_; }
    const GlxArray& glx_array() const { return array_; }

    // Draws now, at pos2d (plus the offset) in the current frame.
    void Draw2DRaw(std::optional<Vec2> offset = std::nullopt, bool additive = false) const;
    // Queues a camera-facing draw at pos3d on the layer.
    void Draw(GraphicContext& context, int layer) const;

private:
    void update_content();
    void draw_array() const;

    GraphicFontPtr font_;
    TextValue text_;
    std::optional<double> desired_line_height_;
    GlxArray array_;
    double width_ = 0, height_ = 0;
};

// The code points of UTF-8 text; a malformed sequence gives U+FFFD.
std::u32string utf8_to_code_points(std::string_view text);

}  // namespace korvel
