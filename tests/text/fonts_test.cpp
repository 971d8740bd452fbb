#include "text/fonts.hpp"

#include <gtest/gtest.h>

#include "text/text.hpp"

namespace korvel {
namespace {

std::optional<int> slot_of(std::string_view language, char32_t c) {
    return new_font_specific_data_accessors(language).char_remap_fun(c, false);
}

TEST(FontSet, LanguageSheetSlots) {
    EXPECT_EQ(slot_of("english", U' '), 0);
    EXPECT_EQ(slot_of("english", U'a'), 16 * 1 + 6);
    EXPECT_EQ(slot_of("english", U'\u00E9'), std::nullopt);
    // French has 11 columns: é is character 79 of its own list, column 79 / 8, row 79 % 8.
    EXPECT_EQ(slot_of("french", U'\u00E9'), 16 * 7 + 9);
    EXPECT_EQ(slot_of("russian", U'\u0416').has_value(), true);
    // An unknown language uses the English sheet.
    EXPECT_EQ(new_font_specific_data_accessors("klingon").font_file, "Font-english-optimized");
    EXPECT_EQ(new_font_specific_data_accessors("french").char_height, 1.0 / 22);
    EXPECT_EQ(new_font_specific_data_accessors("russian").char_height, 1.0 / 28);
    EXPECT_EQ(new_font_specific_data_accessors("german").font_file, "Font-german-optimized");
}

TEST(FontSet, MissingCharacterGivesNoGlyphAndOneWarning) {
    auto font = make_language_font(LanguageFontKind::all_small, "english");
    testing::internal::CaptureStdout();
    EXPECT_EQ(font->char_info(U'\u0436'), zero_glyph);
    EXPECT_EQ(font->char_info(U'\u0436'), zero_glyph);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("U+0436"), std::string::npos) << out;
    EXPECT_EQ(out.find("U+0436"), out.rfind("U+0436")) << out;  // once
    EXPECT_NE(font->char_info(U'a'), zero_glyph);
    // The text is laid out without the missing glyph, not with a wrong one.
    GraphicText with({.font = font, .text = std::string("a\xD0\xB6" "a")});
    GraphicText without({.font = font, .text = std::string("aa")});
    EXPECT_DOUBLE_EQ(with.width(), without.width());
}

TEST(FontSet, SignalsFollowTheLanguage) {
    auto language = make_signal<Value>(Value(Symbol{"english"}));
    set_text_language_signal(language);
    FontSignal small = korvel_small_font(), big = korvel_big_font(), hud = korvel_hud_font(), red = korvel_hud_font_red();
    EXPECT_EQ(small->get()->name, "AllSmall-english");
    EXPECT_EQ(hud->get()->name, "AllHud-english");
    int changes = 0;
    small->listen([&](const GraphicFontPtr&) { ++changes; });

    language->set(Value(Symbol{"japanese"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(hud->get()->name, "JapaneseFont-blue");
    EXPECT_EQ(red->get()->name, "JapaneseFont-red");
    EXPECT_EQ(small->get()->name, "JapaneseFont");
    EXPECT_EQ(small->get(), big->get());  // the same shared object
    EXPECT_EQ(small->get(), korvel_fonts_indexed("JapaneseFont"));
    ASSERT_TRUE(hud->get()->color);
    EXPECT_FLOAT_EQ(hud->get()->color->z, 1.0f);

    language->set(Value(Symbol{"french"}));
    EXPECT_EQ(big->get()->name, "AllBig-french");
    EXPECT_NE(big->get()->char_info(U'\u00E9'), zero_glyph);
    // A new current-language signal gives new font signals that follow it.
    auto other = make_signal<Value>(Value(Symbol{"german"}));
    set_text_language_signal(other);
    EXPECT_EQ(korvel_small_font()->get()->name, "AllSmall-german");
    set_text_language_signal(make_signal<Value>(Value(Symbol{"english"})));
}

TEST(FontSet, SharedFontsAreMadeOnceWhileHeld) {
    EXPECT_EQ(korvel_fonts().size(), 7u);
    for (const auto& name : korvel_fonts()) {
        GraphicFontPtr f = korvel_fonts_indexed(name);
        ASSERT_TRUE(f) << name;
        EXPECT_EQ(f->name, name);
        EXPECT_EQ(korvel_fonts_indexed(name), f) << name;
    }
    EXPECT_EQ(korvel_fonts_indexed("NoSuchFont"), nullptr);
    // The mandala letters map a to z and the space.
    auto mandala = korvel_mandala_font();
    EXPECT_NE(mandala->char_info(U'q'), zero_glyph);
    EXPECT_EQ(mandala->char_info(U'Q'), zero_glyph);
}

TEST(FontSet, PlayerNameFonts) {
    struct Case {
        const char* name;
        const char* font;
    } cases[] = {
        {"Nova", "PlayerFont"},
        {"J\xC3\xA9r\xC3\xB4me", "PlayerFont"},                                           // Jérôme
        {"\xD0\x96\xD0\xB5\xD0\xBD\xD1\x8F", "PlayerFont"},                               // Женя
        {"\xE3\x82\xA2\xE3\x82\xAD\xE3\x83\xA9", "KatakanaFont"},                         // アキラ
        {"\xE3\x82\xA2\xE3\x82\xAD \xE3\x83\xA9", "KatakanaFont"},                      // katakana and the space
        {"\xE3\x82\xA2\xE3\x82\xAD\xE3\x83\xA9\xE6\xBC\xA2", "PlayerFont"},               // アキラ漢
        {"", "PlayerFont"},
    };
    for (const Case& c : cases) EXPECT_EQ(get_player_name_font(c.name)->name, c.font) << c.name;
    EXPECT_FALSE(is_japanese_string("ken"));  // every code below U+0450
}

// Names are stored in Unicode, as typed; the player font draws Cyrillic from slots of its
// own, so a stored name reads back the same and still shows its glyphs.
TEST(FontSet, CyrillicNamesKeepTheirCode) {
    EXPECT_EQ(remap_char(U'k'), U'k');
    EXPECT_EQ(remap_char(U'\u0416'), U'\u0416');
    const std::string name = "\xD0\x81\xD0\xB6\xD0\xB8\xD0\xBA \xD1\x91";  // Ёжик ё
    EXPECT_EQ(remap_string(name), name);
    EXPECT_EQ(remap_string("Nova"), "Nova");
    const int zh = remap_char_num(U'\u0416');
    EXPECT_TRUE(zh < 0x0400 || zh > 0x04FF) << zh;
    EXPECT_EQ(remap_char_num(U'k'), 'k');
    auto font = korvel_player_font();
    for (char32_t c : utf8_to_code_points(name)) EXPECT_NE(font->char_info(c), zero_glyph) << unsigned(c);
    EXPECT_NE(font->char_info(U'\u0416'), font->char_info(U'\u0417'));
}

TEST(FontSet, JapaneseAndKatakanaIndices) {
    EXPECT_EQ(japanese_remap_fun(U' ', false), 0);
    EXPECT_TRUE(japanese_remap_fun(U'\u30A2', false));  // ア
    EXPECT_EQ(katakana_remap_fun(U' ', false), assets::katakana_space_index);
    EXPECT_EQ(katakana_remap_fun(U'\u30A1', false), 0);
    EXPECT_EQ(katakana_remap_fun(U'\u6F22', false), std::nullopt);
    EXPECT_NE(korvel_katakana_font()->char_info(U'\u30A2'), zero_glyph);
}

}  // namespace
}  // namespace korvel
