// Drawing pieces shared by the interface and HUD families: framed panels, metal, titles,
// and the marble sprite (so that icons and thumbnails show the game's own marbles).
#pragma once

#include <string_view>

#include "image.hpp"
#include "recipes.hpp"

namespace korvel::gen {

// A rounded panel: a vertical gradient inside, a border line and an optional outer glow.
struct PanelStyle {
    Rgba top = rgb(0.05f, 0.08f, 0.16f, 0.9f);
    Rgba bottom = rgb(0.01f, 0.02f, 0.06f, 0.9f);
    Rgba border = rgb(0.35f, 0.7f, 1.0f);
    float border_width = 3.0f;
    float corner = 18.0f;
    float glow = 0.0f;              // glow radius, 0 for none
    Rgba inner_line = rgb(0, 0, 0, 0);  // a second, thinner line inside the border
};
void draw_panel(Image& img, float x0, float y0, float x1, float y1, const PanelStyle& style);

// Small diamond studs at the four corners of a rectangle.
void draw_corner_studs(Image& img, float x0, float y0, float x1, float y1, float size, Rgba colour);

// A text in one of the generator's fonts, centred on (cx, baseline) when `centred`.
enum class TitleFont { sans_bold, serif_bold, cjk };
void draw_title(Image& img, const FontFiles& fonts, TitleFont font, std::u32string_view text, float x, float baseline,
                float pixel_size, Rgba top, Rgba bottom, Rgba glow, float glow_radius, bool centred = true);

// The largest pixel size, up to `max_size`, at which the text is at most `width` wide.
float title_size_to_fit(const FontFiles& fonts, TitleFont font, std::u32string_view text, float width, float max_size);

// A metal tone for grades: 0 bronze, 1 silver, 2 gold, 3 white platinum.
Rgba metal(int grade, float shade);

// The game's marble of a kind (0-9), plain or frozen, of radius r centred on (cx, cy).
void draw_marble_sprite(Image& img, float cx, float cy, float r, int kind, bool frozen = false);

}  // namespace korvel::gen
