// The fonts and texts the kit draws with: the game's language-following fonts, so that a
// change of language changes every dialog's letters with its texts.
//
// Design names: Korvel-BigFont, Korvel-SmallFont, Korvel-HudFont, Korvel-HudRedFont →
// KitFont; get-player-name-font → player_name_font.
#pragma once

#include <string>
#include <string_view>

#include "graphics/font.hpp"
#include "signals/signal.hpp"
#include "text/fonts.hpp"
#include "text/text.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel {

enum class KitFont { big, small, hud, hud_red };

SignalPtr<GraphicFontPtr> kit_font_signal(KitFont face);
WidgetArg<GraphicFontPtr> kit_font(KitFont face);
// The font a player's name is drawn in (names may hold letters no sheet of the language
// has).
GraphicFontPtr player_name_font(std::string_view name);

// A tag's text in the current language, followed by the widget it is given to.
WidgetArg<TextValue> kit_text(std::string_view tag);
// Plain text, never translated (names, numbers).
inline WidgetArg<TextValue> plain_text(std::string s) { return TextValue(std::move(s)); }

}  // namespace korvel
