// Every text of every language fits the place the game draws it in. Each tag's place (its
// font, line height and the width it allows) is listed in the fixture places.txt; every
// entry of every table is laid out with the game's own fonts and measured against it, its
// size factor included. A text that does not fit is named with the factor that would make
// it fit, so a translator can shorten the text or give it that factor.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/embedded_languages.hpp"
#include "text/fonts.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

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

// The font a kind is drawn in for a language, as the language-following fonts choose it.
GraphicFontPtr font_of(LanguageFontKind kind, const std::string& language) {
    if (language != "japanese") return make_language_font(kind, language);
    switch (kind) {
        case LanguageFontKind::all_hud: return korvel_fonts_indexed("JapaneseFont-blue");
        case LanguageFontKind::all_hud_red: return korvel_fonts_indexed("JapaneseFont-red");
        default: return korvel_fonts_indexed("JapaneseFont");
    }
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

TEST(TextFit, EveryTagHasAPlace) {
    const std::vector<Place> places = read_places();
    for (const std::string& tag : shipped_tables().tags()) {
        bool found = false;
        for (const Place& p : places) found = found || matches(p.pattern, tag);
        EXPECT_TRUE(found) << tag << " has no line in places.txt";
    }
}

TEST(TextFit, EveryTextOfEveryLanguageFitsItsPlace) {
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
