// A font face opened with FreeType, for drawing glyphs into pictures. Each face has its own
// library instance, so that generator threads never share FreeType state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "image.hpp"

namespace korvel::gen {

class FontFace {
public:
    // Opens the font file; in a collection, picks the face whose family name contains
    // `family` (the first face when empty). Throws std::runtime_error when it cannot.
    explicit FontFace(const std::string& path, std::string_view family = {});
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    void set_pixel_size(float pixels);
    bool has(char32_t c) const;
    // Horizontal advance at the current size, in pixels.
    float advance(char32_t c) const;
    // How far the glyph's ink reaches above and below the baseline at the current size, in
    // pixels (both positive when the glyph crosses the baseline).
    struct Extent {
        float above = 0;
        float below = 0;
    };
    Extent extent(char32_t c) const;

    struct Glyph {
        int left = 0;  // from the pen to the bitmap's left edge
        int top = 0;   // from the baseline up to the bitmap's top edge
        int width = 0;
        int rows = 0;
        std::vector<std::uint8_t> coverage;
        float advance = 0;
    };
    Glyph render(char32_t c) const;

private:
    struct Handles;
    std::unique_ptr<Handles> handles_;
};

// Draws a text's glyph coverage into a mask picture (white, coverage in alpha) with its pen
// starting at (x, baseline); answers the pen's end.
float draw_text_mask(Image& mask, const FontFace& face, std::u32string_view text, float x, float baseline);
// The advance of a whole text.
float text_width(const FontFace& face, std::u32string_view text);

// A glyph look: a fill (with a top-to-bottom gradient), a glow behind it and a dark rim that
// keeps it legible on bright backgrounds.
struct GlyphStyle {
    Rgba fill_top = rgb(1, 1, 1);
    Rgba fill_bottom = rgb(1, 1, 1);
    Rgba glow = rgb(1, 1, 1, 0);  // alpha 0: no glow
    float glow_radius = 0;
    float rim_alpha = 0;  // 0: no rim
    float rim_radius = 1.5f;
};

// Turns a coverage mask into styled colour, in place.
void style_mask(Image& mask, const GlyphStyle& style);

}  // namespace korvel::gen
