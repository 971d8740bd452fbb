// The fonts and texts the kit draws with. Fonts are signals, so a change of language can
// change them; until the game's font set installs its own (set_kit_fonts), the kit draws
// with fonts over the English glyph sheet and the player-name sheet.
//
// Design names: Korvel-BigFont, Korvel-SmallFont, Korvel-HudFont, Korvel-HudRedFont →
// KitFont; get-player-name-font → player_name_font; remap-char → remap_char.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "graphics/font.hpp"
#include "signals/signal.hpp"
#include "text/text.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel {

enum class KitFont { big, small, hud, hud_red };

struct KitFonts {
    // The font signal of a face; must answer a signal for every face.
    std::function<SignalPtr<GraphicFontPtr>(KitFont)> font{};
    // The font a player's name is drawn in (names may hold letters no sheet of the
    // language has).
    std::function<GraphicFontPtr(std::string_view name)> player_name_font{};
    // The character stored for a typed character in the current language.
    std::function<char32_t(char32_t)> remap_char{};
};

// Replaces the kit's fonts; fields left empty keep the kit's own.
void set_kit_fonts(KitFonts fonts);

SignalPtr<GraphicFontPtr> kit_font_signal(KitFont face);
WidgetArg<GraphicFontPtr> kit_font(KitFont face);
GraphicFontPtr player_name_font(std::string_view name);
char32_t remap_char(char32_t c);

// A text-table entry as a widget's text: the entry's size factor shrinks it on both axes.
inline TextValue to_text_value(const TextEntry& e) { return TextStructure{e.text, Vec2(e.scale, e.scale)}; }
// A tag's text in the current language, followed by the widget it is given to.
WidgetArg<TextValue> kit_text(std::string_view tag);
// Plain text, never translated (names, numbers).
inline WidgetArg<TextValue> plain_text(std::string s) { return TextValue(std::move(s)); }

}  // namespace korvel
