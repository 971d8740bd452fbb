// The game's font set. Four fonts follow the current language: each is a signal whose
// value is a font over that language's glyph sheet, or one of the Japanese fonts when the
// language is Japanese. The fixed fonts (mandala letters, player names, katakana, Japanese)
// are made on first request and shared while anyone holds them.
//
// Every text is Unicode, the typed player names and the Russian texts included: the
// player-name sheet places the Cyrillic alphabet in slots of its own, and the player font
// maps the code points onto them when it draws, so a stored name never changes its code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/font_layout.hpp"
#include "graphics/font.hpp"
#include "signals/signal.hpp"

namespace korvel {

using FontSignal = SignalPtr<GraphicFontPtr>;

// ---- per-language sheets --------------------------------------------------------------

// Character to glyph slot; with warn_if_unknown a character the sheet lacks is reported once
// on standard output. Answers nothing for such a character.
using CharRemapFun = std::function<std::optional<int>(char32_t, bool warn_if_unknown)>;

struct LanguageFontData {
    std::string font_file;   // the glyph sheet's texture name
    double char_height = 0;  // a cell's height as a fraction of the texture
    CharRemapFun char_remap_fun;
};
// The data of a language's sheet; any name but the six sheet languages gives English's.
const LanguageFontData& new_font_specific_data_accessors(std::string_view language);
// The sheet of a language as it is drawn: its own characters and those its table uses.
const assets::LanguageSheet& language_font_sheet(std::string_view language);

// ---- the fonts ----------------------------------------------------------------------

enum class LanguageFontKind { all_big, all_small, all_hud, all_hud_red };
// A new font of the kind over the language's sheet (English's for an unknown language).
GraphicFontPtr make_language_font(LanguageFontKind kind, std::string_view language);

// The names of the shared fonts: MandalaFont, MandalaFontGrey, PlayerFont, KatakanaFont,
// JapaneseFont, JapaneseFont-blue, JapaneseFont-red.
const std::vector<std::string>& korvel_fonts();
// The shared font of that name (made on the first request, remade after everyone dropped
// it); none for a name not in the list.
GraphicFontPtr korvel_fonts_indexed(std::string_view name);
GraphicFontPtr korvel_player_font();
GraphicFontPtr korvel_mandala_font();
GraphicFontPtr korvel_mandala_font_grey();
GraphicFontPtr korvel_katakana_font();
// A new Japanese font: JapaneseFont without a colour, JapaneseFont-blue or -red.
GraphicFontPtr make_colored_japanese_font(std::optional<std::string_view> colour);

// The language-following fonts. Each signal follows the current-language signal in force
// when it is asked for (a later init_text_language makes a new one).
FontSignal korvel_small_font();
FontSignal korvel_big_font();
FontSignal korvel_hud_font();
FontSignal korvel_hud_font_red();

// ---- player names -------------------------------------------------------------------

// True when the text is not empty, has a code at or above U+0450 and consists only of
// characters of the katakana sheet.
bool is_japanese_string(std::string_view utf8);
// KatakanaFont for a katakana name, else PlayerFont.
GraphicFontPtr get_player_name_font(std::string_view utf8_name);

// The glyph slot of the player-name sheet a code is drawn from: the Cyrillic capitals,
// small letters, Ё and ё have slots of their own; every other code is its own slot.
int remap_char_num(char32_t code);
// What a typed character is stored as. Names keep the Unicode of what was typed, like every
// text of the tables, so this answers the character itself.
char32_t remap_char(char32_t c);
std::string remap_string(std::string_view utf8);

// Glyph index on the Japanese or katakana sheet (the space gives its own index); nothing
// for a character not there, reported once when warn_if_unknown.
std::optional<int> japanese_remap_fun(char32_t c, bool warn_if_unknown = true);
std::optional<int> katakana_remap_fun(char32_t c, bool warn_if_unknown = true);

// UTF-8 of code points.
std::string code_points_to_utf8(std::u32string_view chars);

}  // namespace korvel
