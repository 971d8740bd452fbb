/*
 * Parses the text tables and serves their entries as signals that follow the current language.
 * Each language is laid over a copy of the English table, so one index per tag fits every table
 * and an untranslated tag shows English. The current language sits in a replaceable signal, and
 * each text signal is bound to the one in place when it is made. Start-up code therefore sets the
 * language before screens ask for texts. Numbers are filled into placeholders whenever the
 * signal's function runs.
 */
#include "text/text.hpp"

#include <charconv>
#include <cstdio>
#include <set>

#include "foundation/error.hpp"
#include "foundation/config.hpp"
#include "modes/local_data.hpp"
#include "modes/saved_file.hpp"
#include "platform/window/desktop.hpp"
#include "text/embedded_languages.hpp"

namespace korvel {

namespace {

// Put in place of a text whose tag is not in the tables, so that a mistyped tag shows on the
// screen and does not stop the game.
const char* const unknown_tag_text = "???";

// The carriage return is in the set so that tables with Windows line ends parse alike. A string of
// blanks only gives an empty result.
std::string trim(std::string_view s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return std::string(s.substr(b, e - b + 1));
}

// Builds messages like "data/texts/french.txt:12: not UTF-8". It always throws, so callers carry
// on without a return of their own.
[[noreturn]] void bad_line(std::string_view source, std::size_t line, const std::string& what) {
    throw Error(std::string(source) + ":" + std::to_string(line) + ": " + what);
}

// "text" with \" and \\ escapes, the whole rest of the line.
std::string quoted_text(std::string_view s, std::string_view source, std::size_t line) {
    // The length test is needed because a single quote mark would otherwise pass as both the
    // opening and the closing one.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') bad_line(source, line, "expected a text in double quotes");
    std::string out;
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        char c = s[i];
        if (c == '"') bad_line(source, line, "unescaped '\"' inside a text");
        if (c != '\\') {
            out += c;
            continue;
        }
        // Catches a backslash right before the closing quote. In "abc\" the backslash has index 4
        // of 6 characters, and 4 + 2 reaches the size; without the test the closing quote would be
        // taken for the escaped character.
        if (i + 2 >= s.size()) bad_line(source, line, "a text ends with '\\'");
        char e = s[++i];
        if (e == '"' || e == '\\')
            out += e;
        else if (e == 'n')
            out += '\n';
        else
            bad_line(source, line, std::string("unknown escape '\\") + e + "'");
    }
    return out;
}

// Checks that the bytes are well-formed UTF-8, so that the fonts never see garbage.
bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // The lead byte tells how many bytes must follow: 0xD0 asks for one, 0xE3 for two. A byte
        // of the form 10xxxxxx cannot start a character and matches none of the cases.
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        if (c < 0x80)
            n = 0;
        else if ((c & 0xE0) == 0xC0)
            n = 1;
        else if ((c & 0xF0) == 0xE0)
            n = 2;
        else if ((c & 0xF8) == 0xF0)
            n = 3;
        else
            return false;
        // Refuses a character cut off by the end of the text before the loop below reads its
        // following bytes.
        if (i + n >= s.size()) return false;
        for (std::size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n + 1;
    }
    return true;
}

// Holds English until set_text_language_signal replaces it, so texts asked for before the start-up
// code has run still work.
SignalPtr<Value>& language_signal_slot() {
    static SignalPtr<Value> signal = make_signal<Value>(Value(Symbol{"english"}));
    return signal;
}

std::string language_of(const Value& v) { return text_language_name(v); }

// The text of tag in language with its placeholders filled; a translation that cannot be
// filled gives the English text instead, reported once per tag and language.
std::string filled_text(const std::string& tag, const std::string& language, const std::string& text,
                        const std::vector<std::string>& args) {
    // English is filled outside the try because there is nothing to fall back on. A mistake in an
    // English text, or too few arguments, therefore reaches the caller as an Error, also from the
    // fallback below.
    if (language == "english") return apply_parametric_text(text, args);
    try {
        return apply_parametric_text(text, args);
    } catch (const Error& e) {
        static std::set<std::string> told;
        if (told.insert(language + " " + tag).second)
            std::fprintf(stderr, "*** Warning: the %s text of %s cannot be filled (%s); showing the English text\n",
                         language.c_str(), tag.c_str(), e.what());
        return apply_parametric_text(get_translated_text(tag, "english").text, args);
    }
}

}  // namespace

TextValue to_text_value(const TextEntry& entry) {
    const float s = static_cast<float>(entry.scale);
    return TextStructure{entry.text, {s, s}};
}

// The language may be held as a symbol or as a string; both are accepted. Any other kind of value
// counts as English.
std::string text_language_name(const Value& v) {
    if (auto s = v.get_if<Symbol>()) return s->name;
    if (auto s = v.get_if<std::string>()) return *s;
    return "english";
}

// Holds one language more than there are glyph sheets: Japanese is drawn with fonts of its own.
const std::vector<std::string>& game_languages() {
    static const std::vector<std::string> languages{"english", "french", "spanish", "german",
                                                    "italian", "russian", "japanese"};
    return languages;
}

bool is_game_language(std::string_view language) {
    for (const auto& l : game_languages())
        if (l == language) return true;
    return false;
}

// Reads lines made of a tag, an optional size factor and a quoted text. TITLE 0.8 "Hello" gives
// the tag TITLE, scale 0.8 and the text Hello. The result keeps the order of the lines, and the
// first bad line ends the parse with an Error.
std::vector<std::pair<std::string, TextEntry>> parse_text_table(std::string_view text, std::string_view source) {
    std::vector<std::pair<std::string, TextEntry>> out;
    std::unordered_map<std::string, std::size_t> seen;
    std::size_t line_no = 0, pos = 0;
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trim(text.substr(pos, end - pos));
        // Counted before blank lines and comments are skipped, so that error messages give the
        // line an editor shows.
        ++line_no;
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (!valid_utf8(line)) bad_line(source, line_no, "not UTF-8");
        std::size_t sp = line.find_first_of(" \t");
        // The line is already trimmed, so having no blank in it means that nothing follows the
        // tag.
        if (sp == std::string::npos) bad_line(source, line_no, "a tag without text");
        std::string tag = line.substr(0, sp);
        std::string rest = trim(std::string_view(line).substr(sp));
        TextEntry entry;
        // Whatever does not start with a quote is taken for the size factor, so a text without
        // quotes is reported as a bad factor.
        if (!rest.empty() && rest[0] != '"') {
            std::size_t sp2 = rest.find_first_of(" \t");
            std::string number = rest.substr(0, sp2);
            double scale = 0;
            auto r = std::from_chars(number.data(), number.data() + number.size(), scale);
            // The whole word must be a number, which refuses "1.2x". The test is written as
            // !(scale > 0.0) because NaN fails every comparison and would slip through scale <=
            // 0.0. The accepted range is above 0 up to and including 4.
            if (r.ec != std::errc() || r.ptr != number.data() + number.size() || !(scale > 0.0) || scale > 4.0)
                bad_line(source, line_no, "bad size factor '" + number + "'");
            entry.scale = scale;
            // A factor with no text after it leaves rest empty, and quoted_text then reports the
            // line.
            rest = sp2 == std::string::npos ? std::string() : trim(std::string_view(rest).substr(sp2));
        }
        entry.text = quoted_text(rest, source, line_no);
        if (seen.count(tag)) bad_line(source, line_no, "tag " + tag + " given twice");
        seen.emplace(tag, out.size());
        out.emplace_back(std::move(tag), std::move(entry));
        if (end == text.size()) break;
    }
    return out;
}

// The position of a tag in the English list becomes its index for good. The tags must differ,
// which parse_text_table ensures.
TextTables::TextTables(const std::vector<std::pair<std::string, TextEntry>>& english) {
    std::vector<TextEntry> entries;
    for (const auto& [tag, entry] : english) {
        index_.emplace(tag, tags_.size());
        tags_.push_back(tag);
        entries.push_back(entry);
    }
    tables_.emplace("english", std::move(entries));
}

void TextTables::add_language(const std::string& language, const std::vector<std::pair<std::string, TextEntry>>& table) {
    // Starting from the English entries gives the new table the full length and fills each gap in
    // the translation. A language added a second time starts from English again, not from its
    // earlier table.
    std::vector<TextEntry> entries = tables_.at("english");
    for (const auto& [tag, entry] : table) {
        auto i = index(tag);
        if (!i) throw Error("the " + language + " texts name the unknown tag " + tag);
        entries[*i] = entry;
    }
    // Stored only after all tags were found, so an unknown tag leaves the existing tables as they
    // were.
    tables_[language] = std::move(entries);
}

std::optional<std::size_t> TextTables::index(std::string_view tag) const {
    auto it = index_.find(std::string(tag));
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

// An unknown language gives the English table. The reference points into the map, and a later
// add_language for the same language changes what it shows; get_translated_text avoids this by
// returning a copy.
const std::vector<TextEntry>& TextTables::table(std::string_view language) const {
    auto it = tables_.find(std::string(language));
    return it == tables_.end() ? tables_.at("english") : it->second;
}

namespace {

TextTables& game_tables() {
    static TextTables tables = [] {
        const auto& languages = embedded::text_languages();
        // The first embedded language becomes the base under the name "english", so it has to stay
        // first in that list. The loop then starts at 1.
        TextTables t(parse_text_table(languages.front().table(), "data/texts/english.txt"));
        for (std::size_t i = 1; i < languages.size(); ++i) {
            std::string name = languages[i].language;
            t.add_language(name, parse_text_table(languages[i].table(), "data/texts/" + name + ".txt"));
        }
        return t;
    }();
    return tables;
}

}  // namespace

const TextTables& text_tables() { return game_tables(); }

// The table is parsed in full before anything is added, so a bad line changes nothing.
void add_text_language(const std::string& language, std::string_view table_text, std::string_view source) {
    game_tables().add_language(language, parse_text_table(table_text, source));
}

TextEntry get_translated_text(std::string_view tag, std::string_view language, const TextTables& tables) {
    auto i = tables.index(tag);
    if (!i) return TextEntry{unknown_tag_text, 1.0};
    return tables.table(language)[*i];
}

// The system's language wins over the configured one, but only if the game has it. With the system
// set to "polish" and the variable to "german" the answer is "german".
std::string default_language(std::optional<std::string_view> system_language,
                             std::optional<std::string_view> variables_language) {
    if (system_language && is_game_language(*system_language)) return std::string(*system_language);
    if (variables_language && is_game_language(*variables_language)) return std::string(*variables_language);
    return "english";
}

// The language found here is only the fallback handed to the "Language" option. Text signals made
// before this call stay bound to the earlier signal.
void init_text_language(KorvelLocalOptions& options, std::optional<std::string_view> system_language,
                        std::optional<std::string_view> variables_language) {
    Value fallback(Symbol{default_language(system_language, variables_language)});
    set_text_language_signal(options.get_signal("Language", fallback));
}

void init_text_language_at_start() {
    Value v = var_value("default-language");
    // Stays empty when the variable is neither a symbol nor a string; default_language then passes
    // over it.
    std::optional<std::string> variables;
    if (auto s = v.get_if<Symbol>()) variables = s->name;
    if (auto s = v.get_if<std::string>()) variables = *s;
    init_text_language(the_korvel_local_data().options(), get_system_language(), variables);
}

SignalPtr<Value> text_language_signal() { return language_signal_slot(); }

void set_text_language_signal(SignalPtr<Value> signal) {
    // A null signal is ignored, so the slot always has a signal for text() to bind to.
    if (signal) language_signal_slot() = std::move(signal);
}

TextSignal text(std::string_view tag) {
    // The signal's function runs again at later language changes, when the caller's view may be
    // gone, so it captures a copy of the tag.
    std::string t(tag);
    return signal_funcall([t](const Value& language) { return get_translated_text(t, language_of(language)); },
                          text_language_signal());
}

std::vector<TextSignal> text_list(std::string_view tag, std::size_t n) {
    std::vector<TextSignal> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(text(std::string(tag) + "-" + std::to_string(i)));
    return out;
}

// A placeholder is a number in angle brackets, with an optional name and dash before it. "Level
// <level-0> of <1>" with the arguments 3 and 9 gives "Level 3 of 9". Translations may reorder,
// repeat or leave out arguments. A plain '<' cannot appear in such a text, since it opens a
// placeholder.
std::string apply_parametric_text(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t open = text.find('<', pos);
        if (open == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        std::size_t close = text.find('>', open);
        if (close == std::string_view::npos) throw Error("Bad parametric text formating");
        std::string_view inside = text.substr(open + 1, close - open - 1);
        // The last dash is the one that counts, so the name itself may contain dashes.
        std::size_t dash = inside.rfind('-');
        std::string_view digits = dash == std::string_view::npos ? inside : inside.substr(dash + 1);
        std::size_t n = 0;
        auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
        if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
            throw Error("Bad parametric text formating");
        if (n >= args.size()) throw Error("Missing parametric text argument " + std::to_string(n));
        // The argument goes straight to the output and is not searched for placeholders, so it may
        // contain '<'.
        out.append(args[n]);
        pos = close + 1;
    }
    return out;
}

TextSignal text_append(std::string_view tag, std::vector<TextPiece> pieces) {
    std::string t(tag);
    std::vector<std::string> args;
    // The arguments are fixed when the signal is made; a change of language fills the same ones
    // into the new text.
    for (auto& p : pieces) args.push_back(std::move(p.text));
    return signal_funcall(
        [t, args](const Value& language) {
            const std::string l = language_of(language);
            TextEntry e = get_translated_text(t, l);
            return TextEntry{filled_text(t, l, e.text, args), e.scale};
        },
        text_language_signal());
}

TextSignal text_signal(const TextRef& ref) {
    // A literal becomes a signal of its own that does not depend on the language.
    if (ref.kind == TextRef::Kind::literal) return make_signal<TextEntry>(TextEntry{ref.text, 1.0});
    // Without numbers the text is not filled at all, so angle brackets in it are kept as they are.
    if (ref.numbers.empty()) return text(ref.text);
    std::vector<TextPiece> pieces;
    for (const auto& n : ref.numbers) pieces.push_back(text_append_number(n));
    return text_append(ref.text, std::move(pieces));
}

}  // namespace korvel
