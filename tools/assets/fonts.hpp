// The glyph sheets' measurements, shared by the sheet recipes and the metrics header.
#pragma once

#include <iosfwd>

#include "recipes.hpp"

namespace korvel::gen {

// Writes assets/font_metrics.hpp: every glyph's effective width on every sheet, measured
// from the same fonts and sizes the sheets are drawn with.
void write_font_metrics(std::ostream& out, const FontFiles& fonts);

}  // namespace korvel::gen
