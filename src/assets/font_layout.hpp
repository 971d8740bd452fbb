// The cell layout of every glyph sheet: which character sits in which cell, and where a
// cell lies on the texture. The asset generator draws the sheets from this header and the
// font code reads them through it, so the two cannot drift apart. Per-glyph widths depend
// on the typefaces the sheets are rendered from; the generator measures them and writes
// them to a generated header (target korvel_font_metrics, assets/font_metrics.hpp).
//
// Texture coordinates run from 0 to 1, u to the right and v downwards from the top-left
// corner of the picture.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel::assets {

// ---- Language sheets ------------------------------------------------------------------
// Font-<language>-optimized.png holds one language's characters four times, one typeface
// per quarter of the texture. In each quarter the characters fill `columns` columns of 8
// rows, reading down each column first; characters past those 8 rows take the rows below,
// left to right, as far as the quarter reaches. A cell is as wide as it is high
// (`cell_size` of the texture on both axes), so the columns fill exactly half the width:
// the fonts' 16-column cell arithmetic would overrun its quarter.
//
// language_sheets below gives each sheet's own characters in code-point order: the ones a
// typed name or a number may always use. The asset generator appends, in code-point order,
// every other character the language's text table uses, and writes the whole list into
// the generated header assets/font_metrics.hpp (language_sheet_chars); the font code reads
// that list, so that every text of the table finds its glyph.

enum class LanguageFace : std::uint8_t { big, small, hud, hud_red };
inline constexpr std::array<LanguageFace, 4> language_faces{LanguageFace::big, LanguageFace::small,
                                                            LanguageFace::hud, LanguageFace::hud_red};

// Top-left corner of a face's quarter.
constexpr double face_u_offset(LanguageFace f) {
    return f == LanguageFace::small || f == LanguageFace::hud_red ? 0.5 : 0.0;
}
constexpr double face_v_offset(LanguageFace f) {
    return f == LanguageFace::hud || f == LanguageFace::hud_red ? 0.5 : 0.0;
}

// Within every cell of every sheet the glyph's baseline lies this far down the cell, and
// its pen starts this far into the cell from its left edge.
inline constexpr double glyph_baseline = 0.75;
inline constexpr double glyph_left_margin = 0.06;

inline constexpr int language_sheet_rows = 8;

struct LanguageSheet {
    std::string_view language;   // the game's language name
    std::string_view file;       // texture name (data/images/<file>.png)
    int columns;                 // C: characters per row
    double cell_size;            // cell height (and width) as a fraction of the texture
    std::u32string_view chars;   // the sheet's characters (see above)
};

// Rows of cells that fit in a quarter, and so the most characters a sheet can hold.
constexpr int language_sheet_quarter_rows(const LanguageSheet& sheet) {
    return static_cast<int>(0.5 / sheet.cell_size + 1e-9);
}
constexpr int language_sheet_capacity(const LanguageSheet& sheet) {
    return language_sheet_quarter_rows(sheet) * sheet.columns;
}

inline constexpr std::array<LanguageSheet, 6> language_sheets{{
    {"english", "Font-english-optimized", 10, 0.05,
     U" !'()*,-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"},
    {"french", "Font-french-optimized", 11, 1.0 / 22.0,
     U" !&'()*,-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVXYZ_abcdefghijklmnopqrstuvxyz"
     U"\u00C9\u00E0\u00E2\u00E7\u00E8\u00E9\u00EA\u00EE\u00EF\u00F4\u00F9\u00FB"},
    {"spanish", "Font-spanish-optimized", 10, 0.05,
     U" !()*,-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVXZ_abcdefghijklmnopqrstuvxyz"
     U"\u00A1\u00BF\u00C1\u00E1\u00E9\u00ED\u00F1\u00F3\u00FA"},
    {"german", "Font-german-optimized", 10, 0.05,
     U" !()*,-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVWXZabcdefghijklmnopqrstuvwxyz"
     U"\u00C4\u00DC\u00DF\u00E4\u00E7\u00EB\u00F6\u00FC"},
    {"italian", "Font-italian-optimized", 10, 0.05,
     U" !'()*,-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVXZ_abcdefghiklmnopqrstuvxyz"
     U"\u00C8\u00CC\u00E0\u00E8\u00EC\u00F2\u00F9"},
    // Russian texts draw Cyrillic from its own code points; Latin is there in capitals.
    {"russian", "Font-russian-optimized", 14, 1.0 / 28.0,
     U" !(),-./0123456789:?ABCDEFGHIJKLMNOPQRSTUVWXYZ\u0401"
     U"\u0410\u0411\u0412\u0413\u0414\u0415\u0416\u0417\u0418\u0419\u041A\u041B\u041C\u041D\u041E\u041F"
     U"\u0420\u0421\u0422\u0423\u0424\u0425\u0426\u0427\u0428\u0429\u042A\u042B\u042C\u042D\u042E\u042F"
     U"\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u0439\u043A\u043B\u043C\u043D\u043E\u043F"
     U"\u0440\u0441\u0442\u0443\u0444\u0445\u0446\u0447\u0448\u0449\u044A\u044B\u044C\u044D\u044E\u044F"
     U"\u0451"},
}};

// The sheet of a language; any other name gives the English sheet.
constexpr const LanguageSheet& language_sheet(std::string_view language) {
    for (const auto& sheet : language_sheets) {
        if (sheet.language == language) return sheet;
    }
    return language_sheets[0];
}

// Where the k-th character of a sheet sits.
struct GlyphCell {
    int row;
    int column;
    constexpr int position(int columns) const { return row * columns + column; }  // in the row-major list
    constexpr int slot() const { return 16 * row + column; }                       // the fonts' glyph slot
};
constexpr GlyphCell language_cell_of_index(const LanguageSheet& sheet, int k) {
    const int block = language_sheet_rows * sheet.columns;
    if (k < block) return {k % language_sheet_rows, k / language_sheet_rows};
    return {language_sheet_rows + (k - block) / sheet.columns, (k - block) % sheet.columns};
}

// The cell of a character, or nothing when the sheet lacks it.
constexpr std::optional<GlyphCell> language_cell(const LanguageSheet& sheet, char32_t c) {
    for (std::size_t k = 0; k < sheet.chars.size(); ++k) {
        if (sheet.chars[k] == c) return language_cell_of_index(sheet, static_cast<int>(k));
    }
    return std::nullopt;
}
constexpr GlyphCell language_cell_of_slot(int slot) { return {slot / 16, slot % 16}; }

// Top-left texture corner of a cell in a face's quarter.
constexpr double language_cell_u0(const LanguageSheet& sheet, LanguageFace face, GlyphCell cell) {
    return face_u_offset(face) + cell.column * sheet.cell_size;
}
constexpr double language_cell_v0(const LanguageSheet& sheet, LanguageFace face, GlyphCell cell) {
    return face_v_offset(face) + cell.row * sheet.cell_size;
}

// The colours the faces are drawn in (0-255); big and small are white.
inline constexpr std::array<std::uint8_t, 3> hud_blue{100, 169, 255};
inline constexpr std::array<std::uint8_t, 3> hud_red{197, 64, 65};

// ---- Player-name sheet ------------------------------------------------------------------
// FontsAllSmall-1024: 16 x 16 cells of 1/16; the glyph in slot s (column s % 16, row s / 16)
// is player_font_char(s). Slots 0x20-0x7E and 0xA1-0xFF hold their Latin-1 characters; the
// Cyrillic alphabet takes the control and unused slots, so a typed name is remapped into
// this code with player_font_slot before it is stored and drawn.

inline constexpr int player_font_columns = 16;

// The slot of a typed character: Cyrillic capitals U+0410-U+042F go to 0x80-0x9F, small
// letters U+0431-U+044F to 0x01-0x1F, U+0430 to 0x7F, U+0401 to 0xA0 and U+0451 to 0xAD;
// every other code is its own slot. Codes the sheet has no glyph for answer nothing.
constexpr std::optional<int> player_font_slot(char32_t c) {
    if (c >= 0x0410 && c <= 0x042F) return static_cast<int>(c - 0x0410 + 0x80);
    if (c >= 0x0431 && c <= 0x044F) return static_cast<int>(c - 0x0431 + 0x01);
    if (c == 0x0430) return 0x7F;
    if (c == 0x0401) return 0xA0;
    if (c == 0x0451) return 0xAD;
    if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFF && c != 0xAD)) return static_cast<int>(c);
    return std::nullopt;
}

// The character drawn in a slot, 0 for an empty slot.
constexpr char32_t player_font_char(int slot) {
    if (slot >= 0x80 && slot <= 0x9F) return static_cast<char32_t>(0x0410 + slot - 0x80);
    if (slot >= 0x01 && slot <= 0x1F) return static_cast<char32_t>(0x0431 + slot - 0x01);
    if (slot == 0x7F) return 0x0430;
    if (slot == 0xA0) return 0x0401;
    if (slot == 0xAD) return 0x0451;
    if ((slot >= 0x20 && slot <= 0x7E) || (slot >= 0xA1 && slot <= 0xFF)) return static_cast<char32_t>(slot);
    return 0;
}

// ---- Japanese and katakana sheets --------------------------------------------------------
// Font-japanese-optimized-1024 (and the larger Font-japanese-optimized): 24 x 24 cells;
// Font-katakana: 11 x 11 cells. Glyph index i sits in column i % n, row i / n.

inline constexpr int japanese_font_columns = 24;
inline constexpr int katakana_font_columns = 11;

// The Japanese sheet holds, in code-point order, the printable ASCII characters (what a
// number or a typed name may always use) and every character the Japanese text table uses:
// the generator derives the list and writes it into assets/font_metrics.hpp
// (japanese_chars). It must stay within the 24 x 24 cells.
inline constexpr std::u32string_view japanese_base_chars =
    U" !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";

// The 113 characters of the katakana sheet, in index order: the katakana U+30A1 to U+30FA,
// the middle dot, the prolonged sound mark, the space (index 92), the Latin letters of
// romanised names, and the hyphen.
inline constexpr std::u32string_view katakana_chars =
    U"\u30A1\u30A2\u30A3\u30A4\u30A5\u30A6\u30A7\u30A8\u30A9\u30AA\u30AB\u30AC\u30AD\u30AE\u30AF"
    U"\u30B0\u30B1\u30B2\u30B3\u30B4\u30B5\u30B6\u30B7\u30B8\u30B9\u30BA\u30BB\u30BC\u30BD\u30BE\u30BF"
    U"\u30C0\u30C1\u30C2\u30C3\u30C4\u30C5\u30C6\u30C7\u30C8\u30C9\u30CA\u30CB\u30CC\u30CD\u30CE\u30CF"
    U"\u30D0\u30D1\u30D2\u30D3\u30D4\u30D5\u30D6\u30D7\u30D8\u30D9\u30DA\u30DB\u30DC\u30DD\u30DE\u30DF"
    U"\u30E0\u30E1\u30E2\u30E3\u30E4\u30E5\u30E6\u30E7\u30E8\u30E9\u30EA\u30EB\u30EC\u30ED\u30EE\u30EF"
    U"\u30F0\u30F1\u30F2\u30F3\u30F4\u30F5\u30F6\u30F7\u30F8\u30F9\u30FA\u30FB\u30FC"
    U" kgszjtdnhbpmyrlwfvx-";
inline constexpr int katakana_space_index = 92;

// Index of a character on the Japanese or katakana sheet, or nothing.
constexpr std::optional<int> glyph_index(std::u32string_view chars, char32_t c) {
    const auto at = chars.find(c);
    if (at == std::u32string_view::npos) return std::nullopt;
    return static_cast<int>(at);
}

// ---- Language-name sheet ------------------------------------------------------------------
// Font-tag-language-optimized: eight rows across the whole width; row i shows the name of
// language i of this list in its own script (the last row is empty).
inline constexpr std::array<std::string_view, 7> tag_languages{
    "english", "french", "italian", "german", "spanish", "russian", "japanese"};
inline constexpr std::array<std::u32string_view, 7> tag_language_names{
    U"English", U"Fran\u00E7ais", U"Italiano", U"Deutsch", U"Espa\u00F1ol",
    U"\u0420\u0443\u0441\u0441\u043A\u0438\u0439", U"\u65E5\u672C\u8A9E"};

// ---- Mandala letters --------------------------------------------------------------------
// FontsMandala and FontsMandalaGrey (512 x 512 at full resolution): the world symbols a to z
// in rows of eight 64-pixel cells, each glyph drawn inside its 62 x 62 rectangle; the space
// is the empty cell at (449, 449).
struct PixelRect {
    int x;
    int y;
    int width;
    int height;
};
inline constexpr int mandala_sheet_size = 512;
constexpr std::optional<PixelRect> mandala_glyph(char32_t c) {
    if (c == U' ') return PixelRect{449, 449, 62, 62};
    if (c < U'a' || c > U'z') return std::nullopt;
    const int i = static_cast<int>(c - U'a');
    const int y = c == U'j' ? 64 : 1 + 64 * (i / 8);
    return PixelRect{1 + 64 * (i % 8), y, 62, 62};
}

// ---- Great-circle symbols -----------------------------------------------------------------
// FontsSymbols (8 x 4): cells 0-25 the letters A to Z of a chain's word, cell 26 the
// separator between words, cells 27-31 ornaments (star, diamond, ring, triangle, cross).
inline constexpr int symbol_cell_separator = 26;

}  // namespace korvel::assets
