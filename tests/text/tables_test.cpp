// Every language table against the English one: every tag there, every text fillable with
// the same placeholders, every character on its language's sheet, every text inside the
// place it is drawn in. The tables are parsed here from the embedded files, so the checks
// see what a player gets whatever other tests do to the game's tables.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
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

// The font a kind is drawn in for a language, as the language-following fonts choose it.
GraphicFontPtr font_of(LanguageFontKind kind, const std::string& language) {
    if (language != "japanese") return make_language_font(kind, language);
    switch (kind) {
        case LanguageFontKind::all_hud: return korvel_fonts_indexed("JapaneseFont-blue");
        case LanguageFontKind::all_hud_red: return korvel_fonts_indexed("JapaneseFont-red");
        default: return korvel_fonts_indexed("JapaneseFont");
    }
}

// Where the screens draw each text: every tag has its place in the fixture places.txt (the
// font, the line height and the room across, in units of the 120 x 75 screen). Each text of
// each language is laid out with the game's own fonts and measured against it, its size
// factor included; one that does not fit is named with the factor that would make it fit,
// so a translator can shorten it or give it that factor.
struct Place {
    std::string pattern;
    LanguageFontKind font = LanguageFontKind::all_small;
    double line_height = 0, width = 0;
    int line = 0;
};

// '*' stands for any run of characters, anywhere in the pattern.
bool matches(std::string_view pattern, std::string_view tag) {
    if (pattern.empty()) return tag.empty();
    if (pattern.front() == '*') {
        for (std::size_t i = 0; i <= tag.size(); ++i)
            if (matches(pattern.substr(1), tag.substr(i))) return true;
        return false;
    }
    return !tag.empty() && pattern.front() == tag.front() && matches(pattern.substr(1), tag.substr(1));
}

std::vector<Place> read_places() {
    std::ifstream in(KORVEL_FIXTURES "/text/places.txt");
    EXPECT_TRUE(in) << "no places.txt";
    std::vector<Place> out;
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Place p;
        std::string font;
        fields >> p.pattern >> font >> p.line_height >> p.width;
        p.line = n;
        if (font == "big") p.font = LanguageFontKind::all_big;
        else if (font == "small") p.font = LanguageFontKind::all_small;
        else if (font == "hud") p.font = LanguageFontKind::all_hud;
        else if (font == "hud-red") p.font = LanguageFontKind::all_hud_red;
        else ADD_FAILURE() << "places.txt:" << n << ": unknown font " << font;
        EXPECT_TRUE(fields && p.line_height > 0 && p.width > 0) << "places.txt:" << n << ": " << line;
        out.push_back(p);
    }
    return out;
}

// The tables as the game ships them (other tests add languages of their own to the game's).
const TextTables& shipped_tables() {
    static const TextTables tables = [] {
        const auto& languages = embedded::text_languages();
        TextTables t(parse_text_table(languages.front().table(), "english"));
        for (std::size_t i = 1; i < languages.size(); ++i)
            t.add_language(languages[i].language, parse_text_table(languages[i].table(), languages[i].language));
        return t;
    }();
    return tables;
}

// A text with its placeholders filled as widely as play fills them: numbers of a few
// digits, a long player name, the language's longest colour name.
std::string filled(const std::string& text, const std::string& language) {
    if (text.find('<') == std::string::npos) return text;
    std::string colour;
    for (const char* c : {"Black", "Blue", "DarkBlue", "Green", "Orange", "Pink", "Red", "White", "Yellow"}) {
        const std::string t = get_translated_text(c, language, shipped_tables()).text;
        if (t.size() > colour.size()) colour = t;
    }
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos), close = text.find('>', open);
        if (open == std::string::npos || close == std::string::npos) {
            out += text.substr(pos);
            break;
        }
        out += text.substr(pos, open - pos);
        const std::string label = text.substr(open + 1, close - open - 1);
        out += label.rfind("PLAYER-NAME", 0) == 0 ? "Annabelle" : label.rfind("TEXT", 0) == 0 ? colour : "888";
        pos = close + 1;
    }
    return out;
}

TEST(LanguageTables, EveryTagHasAPlaceToBeDrawn) {
    const std::vector<Place> places = read_places();
    for (const std::string& tag : shipped_tables().tags()) {
        bool found = false;
        for (const Place& p : places) found = found || matches(p.pattern, tag);
        EXPECT_TRUE(found) << tag << " has no line in places.txt";
    }
}

TEST(LanguageTables, EveryTextFitsWhereItIsDrawn) {
    const std::vector<Place> places = read_places();
    const TextTables& tables = shipped_tables();
    for (const std::string& language : game_languages()) {
        const std::vector<TextEntry>& table = tables.table(language);
        std::vector<GraphicFontPtr> fonts;
        for (LanguageFontKind k : {LanguageFontKind::all_big, LanguageFontKind::all_small, LanguageFontKind::all_hud,
                                   LanguageFontKind::all_hud_red})
            fonts.push_back(font_of(k, language));
        std::vector<std::string> overflows;
        testing::internal::CaptureStdout();
        for (std::size_t i = 0; i < table.size(); ++i) {
            const std::string& tag = tables.tags()[i];
            const Place* place = nullptr;
            for (const Place& p : places)
                if (!place && matches(p.pattern, tag)) place = &p;
            if (!place || table[i].text.empty()) continue;
            const TextEntry entry{filled(table[i].text, language), table[i].scale};
            GraphicText t({.font = fonts[std::size_t(place->font)], .text = to_text_value(entry),
                           .desired_line_height = place->line_height});
            const double width = t.size().x;
            if (width <= place->width) continue;
            // The factor that fits, rounded down to a twentieth.
            const double factor = std::floor(20.0 * entry.scale * place->width / width) / 20.0;
            std::ostringstream o;
            o << language << " " << tag << " \"" << table[i].text << "\" is " << width << " wide where " << place->width
              << " fit (places.txt:" << place->line << "): shorten it or give it " << factor;
            overflows.push_back(o.str());
        }
        // Every glyph is on the language's sheet: a missing one is told on standard output.
        const std::string told = testing::internal::GetCapturedStdout();
        EXPECT_EQ(told, "") << language;
        for (const std::string& o : overflows) ADD_FAILURE() << o;
    }
}

}  // namespace
}  // namespace korvel
