/*
 * Pins down where each character sits in the font pictures, using positions worked out by hand.
 * Language sheets go from a character to its index in code order, then to a row and column, and
 * from there to a slot (16 * row + column) and texture coordinates. The Japanese, katakana, player
 * and mandala fonts have lookups of their own, checked both for characters they hold and, for most
 * of them, for one they lack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "assets/font_layout.hpp"

namespace korvel::assets {
namespace {

// Looks for a neighbour pair that does not rise. Equal neighbours count as such a pair, so this
// rules out duplicates as well as disorder.
bool strictly_increasing(std::u32string_view s) { return std::adjacent_find(s.begin(), s.end(), std::greater_equal<>()) == s.end(); }

TEST(FontLayout, LanguageSheetsFitTheirQuarterInCodeOrder) {
    const std::pair<std::string_view, std::size_t> counts[] = {{"english", 75}, {"french", 86}, {"spanish", 80},
                                                               {"german", 80},  {"italian", 78}, {"russian", 112}};
    for (const auto& [language, count] : counts) {
        const auto& sheet = language_sheet(language);
        EXPECT_EQ(sheet.language, language);
        EXPECT_EQ(sheet.chars.size(), count) << language;
        EXPECT_LE(sheet.chars.size(), std::size_t(sheet.columns * language_sheet_rows)) << language;
        EXPECT_TRUE(strictly_increasing(sheet.chars)) << language;
        // The columns fill half the width, the rows stay inside half the height.
        EXPECT_NEAR(sheet.columns * sheet.cell_size, 0.5, 1e-12) << language;
        EXPECT_LE(language_sheet_rows * sheet.cell_size, 0.5) << language;
        EXPECT_LE(language_sheet_quarter_rows(sheet) * sheet.cell_size, 0.5 + 1e-12) << language;
    }
    // An unknown language falls back to the English sheet.
    EXPECT_EQ(language_sheet("klingon").language, "english");
}

TEST(FontLayout, GlyphSlotsFollowRowAndColumn) {
    const auto& english = language_sheet("english");
    EXPECT_EQ(language_cell(english, U' ')->slot(), 0);
    const auto a = language_cell(english, U'a');
    ASSERT_TRUE(a);
    EXPECT_EQ(a->position(english.columns), 16);
    // Row 1, column 6: 16 * 1 + 6 = 22 as a slot, but 16 when counted along rows of ten columns.
    EXPECT_EQ(a->slot(), 22);
    EXPECT_FALSE(language_cell(english, U'\u00E9'));
    // é is French character 79 in code order: column 79 / 8 = 9, row 79 % 8 = 7.
    const auto e_acute = language_cell(language_sheet("french"), U'\u00E9');
    ASSERT_TRUE(e_acute);
    EXPECT_EQ(e_acute->slot(), 16 * 7 + 9);
    // The red face's quarter starts at 0.5 both ways, and a French cell is 1/22 of the picture,
    // half the width shared by 11 columns.
    EXPECT_DOUBLE_EQ(language_cell_u0(language_sheet("french"), LanguageFace::hud_red, *e_acute), 0.5 + 9.0 / 22.0);
    EXPECT_DOUBLE_EQ(language_cell_v0(language_sheet("french"), LanguageFace::hud_red, *e_acute), 0.5 + 7.0 / 22.0);
    // Characters past the eight rows of C columns fill the rows below, left to right, inside
    // the quarter: French has three more rows of 11.
    const auto& french = language_sheet("french");
    EXPECT_EQ(language_sheet_capacity(french), 121);
    // Index 87 is the last one counted down the columns: 87 / 8 = 10 and 87 % 8 = 7. From 88 on
    // the count runs along rows: 120 - 88 = 32 gives row 8 + 32 / 11 = 10 and column 32 % 11 = 10.
    EXPECT_EQ(language_cell_of_index(french, 87).slot(), 16 * 7 + 10);
    EXPECT_EQ(language_cell_of_index(french, 88).slot(), 16 * 8);
    EXPECT_EQ(language_cell_of_index(french, 120).slot(), 16 * 10 + 10);
    EXPECT_EQ(language_sheet_capacity(language_sheet("russian")), 196);
}

TEST(FontLayout, JapaneseAndKatakanaSheetsHoldTheirCharacters) {
    EXPECT_TRUE(strictly_increasing(japanese_base_chars));
    EXPECT_EQ(glyph_index(japanese_base_chars, U' '), 0);
    EXPECT_EQ(katakana_chars.size(), 113u);
    // The katakana are not in code order, so a set is what shows that no character occurs twice.
    EXPECT_EQ(std::set<char32_t>(katakana_chars.begin(), katakana_chars.end()).size(), 113u);
    EXPECT_EQ(glyph_index(katakana_chars, U' '), katakana_space_index);
    EXPECT_EQ(glyph_index(katakana_chars, U'\u30A1'), 0);
    EXPECT_FALSE(glyph_index(katakana_chars, U'a'));
}

TEST(FontLayout, PlayerSlotsAndCharactersAreInverse) {
    for (int slot = 0; slot < 256; ++slot) {
        const char32_t c = player_font_char(slot);
        // Zero marks a slot without a character, which has no way back to check.
        if (c != 0) {
            EXPECT_EQ(player_font_slot(c), slot) << slot;
        }
    }
    EXPECT_EQ(player_font_slot(U'A'), 'A');
    EXPECT_EQ(player_font_slot(U'\u0416'), 0x86);  // outside the Cyrillic block
    EXPECT_FALSE(player_font_slot(U'\u65E5'));
}

TEST(FontLayout, MandalaGlyphsSitInSixtyFourPixelCells) {
    const auto at = [](char32_t c) {
        // The result is used unchecked, so this helper is for characters that have a glyph; the
        // one without is tested apart.
        const auto r = mandala_glyph(c);
        return std::pair(r->x, r->y);
    };
    EXPECT_EQ(at(U'a'), std::pair(1, 1));
    // Eight cells to a row: h has index 7, so x is 7 * 64 + 1 = 449, and i starts the next row at
    // y 65.
    EXPECT_EQ(at(U'h'), std::pair(449, 1));
    EXPECT_EQ(at(U'i'), std::pair(1, 65));
    // The row's y would be 65; j is an exception that starts one pixel higher.
    EXPECT_EQ(at(U'j'), std::pair(65, 64));
    EXPECT_EQ(at(U'z'), std::pair(65, 193));
    EXPECT_EQ(at(U' '), std::pair(449, 449));
    EXPECT_FALSE(mandala_glyph(U'A'));
}

}  // namespace
}  // namespace korvel::assets
