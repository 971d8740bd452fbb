// Every language table against the English one: every tag there, every text fillable with
// the same placeholders, every character on its language's sheet, every text inside the
// place it is drawn in. The tables are parsed here from the embedded files, so the checks
// see what a player gets whatever other tests do to the game's tables.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "foundation/error.hpp"
#include "text/embedded_languages.hpp"
#include "text/fonts.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

using Table = std::map<std::string, TextEntry>;

const std::map<std::string, Table>& tables() {
    static const std::map<std::string, Table> all = [] {
        std::map<std::string, Table> out;
        for (const auto& l : embedded::text_languages()) {
            Table t;
            for (auto& [tag, entry] : parse_text_table(l.table(), l.language)) t.emplace(tag, entry);
            out.emplace(l.language, std::move(t));
        }
        return out;
    }();
    return all;
}

// The argument numbers of a text's placeholders, in order.
std::vector<std::string> placeholders(const std::string& text) {
    std::vector<std::string> out;
    static const std::regex placeholder("<[A-Z-]*-([0-9]+)>");
    for (std::sregex_iterator i(text.begin(), text.end(), placeholder), end; i != end; ++i) out.push_back((*i)[1]);
    return out;
}

TEST(LanguageTables, EveryLanguageHasEveryEnglishTag) {
    ASSERT_EQ(tables().size(), game_languages().size());
    const Table& english = tables().at("english");
    for (const auto& language : game_languages()) {
        ASSERT_TRUE(tables().count(language)) << language << " has no table";
        const Table& t = tables().at(language);
        std::string missing, extra;
        for (const auto& [tag, e] : english)
            if (!t.count(tag)) missing += " " + tag;
        for (const auto& [tag, e] : t)
            if (!english.count(tag)) extra += " " + tag;
        EXPECT_EQ(missing, "") << language << " lacks these tags";
        EXPECT_EQ(extra, "") << language << " has tags English does not";
    }
}

TEST(LanguageTables, EveryTextFillsItsPlaceholdersOnce) {
    const Table& english = tables().at("english");
    for (const auto& [language, t] : tables()) {
        for (const auto& [tag, e] : t) {
            const auto it = english.find(tag);
            if (it == english.end()) continue;
            std::string filled;
            EXPECT_NO_THROW(filled = apply_parametric_text(e.text, {"7", "8", "9"})) << language << " " << tag;
            EXPECT_EQ(filled.find('<'), std::string::npos) << language << " " << tag << ": " << e.text;
            // Each translation uses the arguments its English text uses, each once.
            auto want = placeholders(it->second.text), got = placeholders(e.text);
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << language << " " << tag << ": " << e.text;
            EXPECT_GT(e.scale, 0.4) << language << " " << tag;
        }
    }
}

// What each text is drawn with.
bool has_glyph(const std::string& language, char32_t c) {
    if (language == "japanese") return japanese_remap_fun(c, false).has_value();
    return new_font_specific_data_accessors(language).char_remap_fun(c, false).has_value();
}

TEST(LanguageTables, EveryCharacterIsOnItsSheet) {
    for (const auto& [language, t] : tables()) {
        std::map<char32_t, std::string> missing;  // character -> first tag using it
        for (const auto& [tag, e] : t) {
            for (char32_t c : utf8_to_code_points(apply_parametric_text(e.text, {"0", "1", "2"})))
                if (c != U'\n' && !has_glyph(language, c)) missing.emplace(c, tag);
        }
        std::ostringstream list;
        for (const auto& [c, tag] : missing) list << " U+" << std::hex << unsigned(c) << " (" << tag << ")";
        EXPECT_TRUE(missing.empty()) << language << " texts use characters its sheet lacks:" << list.str();
    }
}

// Where the screens draw texts: the font, the line height and the room across, in the
// units of the 120 x 75 screen.
struct Place {
    const char* tags;  // a regular expression over the tag
    LanguageFontKind font;
    double line_height;
    double room;
    const char* where;
};
const Place places[] = {
    {"MenuBtn-(Genesis|Enigma|Journey)", LanguageFontKind::all_small, 4.0, 24, "main menu, large button frame"},
    {"MenuBtn-(Options|Player|Credits|Quit)", LanguageFontKind::all_hud, 2.5, 12, "main menu, small button frame"},
    {"MenuBtnTip-.*", LanguageFontKind::all_small, 3.0, 43, "main menu tip, left of x -17"},
    {"BarBtn-(Resume|Restart)", LanguageFontKind::all_small, 4.0, 18, "pause bar button frame"},
    {"BarBtn-Pause|GameOver-Retry|switch-to-lowres|QuestPortal-StartOrContinueMessage", LanguageFontKind::all_big, 8.0,
     120, "bar caption across the screen"},
    {"Btn-Done", LanguageFontKind::all_small, 3.0, 20, "options dialog button frame"},
    {"Credits-BtnOK", LanguageFontKind::all_small, 3.0, 18, "credits button frame"},
    {"Success-b|Completed(Enigma|Genesis|Journey)", LanguageFontKind::all_hud, 8.0, 120, "closing caption"},
    {"OptionsBox|PlayerMenu-Title", LanguageFontKind::all_hud_red, 7.0, 80, "dialog title"},
    {"Hint-[a-z-]+-[0-9]", LanguageFontKind::all_small, 3.0, 57.5, "hint panel line right of x -17.5"},
    {"TextRule.*|TextControl.*", LanguageFontKind::all_small, 3.0, 110, "rules panel line"},
    {"Puzzle-(Solved|Unsolved)", LanguageFontKind::all_hud, 15.0, 120, "puzzle result caption"},
    {"AchievementsFinal", LanguageFontKind::all_hud, 15.0, 120, "final chain caption"},
    {"hudScore", LanguageFontKind::all_hud, 2.35, 16, "score box label"},
    {"[A-Za-z]+World", LanguageFontKind::all_big, 6.0, 58, "world title from the bottom-left corner"},
};

GraphicFontPtr font_of(LanguageFontKind kind, const std::string& language) {
    if (language != "japanese") return make_language_font(kind, language);
    switch (kind) {
        case LanguageFontKind::all_hud: return korvel_fonts_indexed("JapaneseFont-blue");
        case LanguageFontKind::all_hud_red: return korvel_fonts_indexed("JapaneseFont-red");
        default: return korvel_fonts_indexed("JapaneseFont");
    }
}

TEST(LanguageTables, EveryTextFitsWhereItIsDrawn) {
    for (const auto& [language, t] : tables()) {
        std::ostringstream offenders;
        for (const Place& p : places) {
            const std::regex tags(p.tags);
            GraphicText text({.font = font_of(p.font, language), .desired_line_height = p.line_height});
            for (const auto& [tag, e] : t) {
                if (!std::regex_match(tag, tags)) continue;
                text.text_set(to_text_value(TextEntry{apply_parametric_text(e.text, {"000", "000", "000"}), e.scale}));
                const double width = text.size().x;
                if (width > p.room)
                    offenders << "\n  " << tag << " \"" << e.text << "\": " << width << " > " << p.room << " (" << p.where << ")";
            }
        }
        EXPECT_EQ(offenders.str(), "") << language << " texts wider than their place:";
    }
}

}  // namespace
}  // namespace korvel
