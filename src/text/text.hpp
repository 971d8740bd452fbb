// Every text the player sees is named by a tag and exists in each game language. Code asks
// for a tag and gets a signal whose value is the tag's entry in the current language; the
// signal changes by itself when the player switches language. Texts with placeholders
// ("Wave <NUMBER-0>") are filled from pieces given when the signal is made.
//
// The language tables are text files of the game's data, embedded at build time and
// parsed once at start-up. The English table defines the tags and their order; every
// other language gives entries for those tags, and a tag it lacks shows its English text.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graphics/font.hpp"
#include "modes/game_mode.hpp"
#include "signals/signal.hpp"
#include "signals/value.hpp"

namespace korvel {

class KorvelLocalOptions;

// A text and the factor by which drawing scales the font so that a long translation fits.
struct TextEntry {
    std::string text;
    double scale = 1.0;
    friend bool operator==(const TextEntry&, const TextEntry&) = default;
};
using TextSignal = SignalPtr<TextEntry>;
// The entry as drawable text: its characters, shrunk by its scale on both axes.
TextValue to_text_value(const TextEntry& entry);

// The game languages, in the order the options dialog offers them.
const std::vector<std::string>& game_languages();
bool is_game_language(std::string_view language);

// One language's table as read from its file: (tag, entry) in file order. Throws
// korvel::Error naming source and line for a malformed line or a tag given twice.
std::vector<std::pair<std::string, TextEntry>> parse_text_table(std::string_view text, std::string_view source);

// The tag index and one entry vector per language.
class TextTables {
public:
    // Builds the index from the English table; other tables are added with add_language.
    explicit TextTables(const std::vector<std::pair<std::string, TextEntry>>& english);
    // Throws korvel::Error for a tag the English table does not have.
    void add_language(const std::string& language, const std::vector<std::pair<std::string, TextEntry>>& table);

    std::optional<std::size_t> index(std::string_view tag) const;
    std::size_t size() const { return tags_.size(); }
    const std::vector<std::string>& tags() const { return tags_; }
    // The table of language; English for any language without one.
    const std::vector<TextEntry>& table(std::string_view language) const;
    bool has_language(std::string_view language) const { return tables_.count(std::string(language)) != 0; }

private:
    std::vector<std::string> tags_;
    std::unordered_map<std::string, std::size_t> index_;
    std::unordered_map<std::string, std::vector<TextEntry>> tables_;
};

// The game's tables, parsed from the embedded files on first use.
const TextTables& text_tables();
// Adds or replaces a language of the game's tables from a table's text (throws
// korvel::Error as parse_text_table and add_language do).
void add_text_language(const std::string& language, std::string_view table_text, std::string_view source);

// The entry of tag in a language's table, or "???" for a tag not in the index.
TextEntry get_translated_text(std::string_view tag, std::string_view language, const TextTables& tables = text_tables());

// The language the game starts in when no choice is saved: the user's system language
// when it is a game language, else the variables file's default-language when it is one,
// else english.
std::string default_language(std::optional<std::string_view> system_language,
                             std::optional<std::string_view> variables_language);
// Makes the saved option Language the current-language signal, created with
// default_language(...) when no choice is saved, so that a saved choice always wins.
void init_text_language(KorvelLocalOptions& options, std::optional<std::string_view> system_language,
                        std::optional<std::string_view> variables_language);
// init_text_language over the game's saved options, the user's system language and the
// variables file: what start-up calls once the saved data is read.
void init_text_language_at_start();
// The current-language signal (a Symbol value). Until init_text_language runs it is a
// signal of its own holding english.
SignalPtr<Value> text_language_signal();
// The language name a value of that signal holds (english for anything else).
std::string text_language_name(const Value& v);
void set_text_language_signal(SignalPtr<Value> signal);

// A signal of tag's entry in the current language; "???" for an unknown tag. A text
// signal follows the current-language signal it was made under, so start-up sets that
// signal (init_text_language) before it makes texts.
TextSignal text(std::string_view tag);
// The signals of tag-0, tag-1, ... tag-(n-1).
std::vector<TextSignal> text_list(std::string_view tag, std::size_t n);
// The same, for callers that hold a vector of lines.
inline std::vector<TextSignal> text_vector(std::string_view tag, std::size_t n) { return text_list(tag, n); }

// Pieces that fill the placeholders of a parametric text, argument 0 first.
struct TextPiece {
    std::string text;
};
inline TextPiece text_append_number(std::string digits) { return {std::move(digits)}; }
inline TextPiece text_append_player(std::string name) { return {std::move(name)}; }
// The current text of sig, read once now: the piece does not follow later changes.
inline TextPiece text_append_signal(const TextSignal& sig) { return {sig ? sig->get().text : std::string()}; }

// A signal of tag's text in the current language with its placeholders filled from the
// pieces. When a translation's placeholder cannot be filled, the English text is shown and
// the fault is reported once on standard error, so a damaged table never ends the game; an
// English text whose placeholder cannot be read, or one whose argument was not given,
// throws korvel::Error when the value is computed (on creation and on a change of language).
TextSignal text_append(std::string_view tag, std::vector<TextPiece> pieces);

// Fills "<LABEL-n>" placeholders with args[n]. Throws korvel::Error("Bad parametric text
// formating") for a placeholder without closing '>' or argument number, and for an
// argument number beyond args.
std::string apply_parametric_text(std::string_view text, const std::vector<std::string>& args);

// The signal of a text the catalogue names (a literal, or a tag with number pieces).
TextSignal text_signal(const TextRef& ref);

}  // namespace korvel
