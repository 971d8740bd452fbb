/*
 * Tests the way from text tables to the texts shown on screen: parsing a table, looking a tag up
 * with English as the fallback, filling placeholders, and choosing the language at start-up. The
 * signal tests build texts that read the current language signal, then change that signal and
 * check what the texts answer. Registered tables, the current language signal and the saved local
 * data outlive a single test, so tests that switch language set English again before they end.
 */
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <sstream>

#include "foundation/datum.hpp"
#include "foundation/error.hpp"
#include "modes/local_data.hpp"
#include "modes/saved_file.hpp"
#include "text/embedded_languages.hpp"

namespace korvel {
namespace {

// A path that cannot be opened gives an empty string, not an error, so callers must check what
// they got.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every table is parsed by this test, so a broken table fails the build's tests.
TEST(TextTables, EnglishHasEveryTagTheGameNames) {
    const TextTables& t = text_tables();
    std::istringstream tags(read_file(KORVEL_FIXTURES "/text/tags.txt"));
    std::string tag;
    std::size_t n = 0;
    while (std::getline(tags, tag)) {
        if (tag.empty() || tag[0] == '#') continue;
        ++n;
        EXPECT_TRUE(t.index(tag)) << tag;
    }
    // The exact count also guards the loop above: if the fixture could not be read, no tag would
    // be checked and n would stay 0.
    EXPECT_EQ(n, 1013u);
    std::size_t credits = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test whose bool adds
    // 0 or 1.
    for (const auto& tg : t.tags()) credits += tg.rfind("Credits-", 0) == 0;
    EXPECT_EQ(credits, 55u);
}

// A parametric text with a bad placeholder would only fail when shown: format them all.
TEST(TextTables, EveryEnglishTextFormats) {
    const TextTables& t = text_tables();
    const auto& english = t.table("english");
    // The English rows stand in the order of tags(), so one index serves both. Three arguments
    // cover placeholders numbered 0 to 2; a text using a higher number would throw here.
    for (std::size_t i = 0; i < english.size(); ++i)
        EXPECT_NO_THROW(apply_parametric_text(english[i].text, {"1", "2", "3"})) << t.tags()[i];
}

TEST(TextTables, TellingRows) {
    struct Row {
        const char* tag;
        const char* text;
        double scale;
    };
    const Row rows[] = {
        {"Btn-OK", "OK", 1.0},
        {"Error-NameAlreadyExists", "This name is already used.", 1.0},
        {"ErrorCantSaveOptions", "Sorry, save data function is not available with a guest account", 0.75},
        {"ErrorCantSavePlayer", "Sorry, save data function is not available with a guest account", 0.75},
        {"GammaWorldInfo-1", "A world to ", 1.0},
        {"AlphaWorldInfo-3", "", 1.0},  // an empty entry is empty, not "???"
        {"Option-Languages-List-2", "Spanish", 1.0},
        {"Option-Languages-List-6", "*Japanese*", 1.0},
        {"UnlockedJourney_L11-0", "Omega World Unlocked", 1.0},
        {"LevelUp_L10", "Level Up to Great Oracle", 1.0},
        {"no-such-tag", "???", 1.0},
    };
    for (const Row& r : rows) {
        TextEntry e = get_translated_text(r.tag, "english");
        EXPECT_EQ(e.text, r.text) << r.tag;
        // Exact comparison is sound here: 1.0 and 0.75 both have an exact binary form.
        EXPECT_EQ(e.scale, r.scale) << r.tag;
    }
    EXPECT_EQ(get_translated_text("Btn-OK", "klingon").text, "OK");  // unknown language: English
    // A new player's name is the same in every language.
    for (const std::string& language : game_languages())
        EXPECT_EQ(get_translated_text("PlayerMenu-InitName", language).text, "player") << language;
}

// The second argument of parse_text_table is the source name put before the line number in
// messages. Lines count from 1, so a lone B after the first newline is reported as "t:2:".
TEST(TextTables, MalformedTablesNameTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"A \"x\"\nB", "t:2: a tag without text"},
        {"A x\"", "t:1: bad size factor"},
        {"A \"x", "t:1: expected a text in double quotes"},
        {"A \"a\"b\"", "t:1: unescaped"},
        {"A \"x\"\nA \"y\"", "t:2: tag A given twice"},
        {"A 0 \"x\"", "t:1: bad size factor"},
        {"A \"\xff\"", "t:1: not UTF-8"},
    };
    for (auto [text, message] : cases) {
        try {
            parse_text_table(text, "t");
            // Reached only when the parser accepted the text. ADD_FAILURE records the failure
            // without throwing, so the catch below does not swallow it.
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // Without the C++ escapes the third line reads A 0.5 "q\"\\", whose text unescapes to q, a
    // quote and one backslash. The comment and the blank line give no entry, so one row is left.
    auto ok = parse_text_table("# comment\n\nA 0.5 \"q\\\"\\\\\"\n", "t");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_EQ(ok[0].second, (TextEntry{"q\"\\", 0.5}));
    TextTables tables(ok);
    // These tables know only the tag A, so a language that brings B is refused. The reverse is
    // allowed: a language may lack tags, which then show English.
    EXPECT_THROW(tables.add_language("french", parse_text_table("B \"b\"", "f")), Error);
}

TEST(ParametricText, FillsAndRejects) {
    EXPECT_EQ(apply_parametric_text("Wave <NUMBER-0>", {"7"}), "Wave 7");
    // The number picks the argument, whatever the order in the text: 1 gives "b" and 0 gives "a".
    // A placeholder ends at its first ">", so the second one stays as plain text.
    EXPECT_EQ(apply_parametric_text("<TEXT-1> and <NUMBER-0>>", {"a", "b"}), "b and a>");
    for (const char* bad : {"Wave <NUMBER-0", "<NUMBER->", "<x>", "<NUMBER-a>"}) {
        try {
            apply_parametric_text(bad, {"1"});
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            // The whole message is compared, so any change to its wording must be made here too.
            EXPECT_STREQ(e.what(), "Bad parametric text formating") << bad;
        }
    }
    // Index 1 needs two arguments. A missing one is an error and is not filled with an empty
    // string.
    EXPECT_THROW(apply_parametric_text("<NUMBER-1>", {"1"}), Error);
}

// Gives each test a fresh language signal set to English and installs it as the current one. Tests
// switch language through the same pointer. There is no TearDown, so the language a test leaves
// set stays current until something installs another signal.
class TextSignals : public ::testing::Test {
protected:
    void SetUp() override {
        language = make_signal<Value>(Value(Symbol{"english"}));
        set_text_language_signal(language);
    }
    SignalPtr<Value> language;
};

TEST_F(TextSignals, FollowTheLanguage) {
    add_text_language("french", "Btn-OK \"D'accord\"\n", "french-test");
    TextSignal ok = text("Btn-OK");
    TextSignal unknown = text("no-such-tag");
    int notified = 0;
    // Listening does not itself call the listener: the count is still 1 after the single switch to
    // French, which changes this text from "OK" to "D'accord".
    ok->listen([&](const TextEntry&) { ++notified; });
    EXPECT_EQ(ok->get().text, "OK");
    language->set(Value(Symbol{"french"}));
    EXPECT_EQ(ok->get().text, "D'accord");
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(unknown->get().text, "???");
    EXPECT_EQ(text("Btn-Cancel")->get().text, "Cancel");  // a tag the table lacks shows English
    language->set(Value(Symbol{"english"}));
}

TEST_F(TextSignals, AppendAndLists) {
    // The arguments fill the placeholders of the tag's text. An argument may be a number, a
    // player's name or another text signal, as with "Red" below.
    EXPECT_EQ(text_append("WaveTitle", {text_append_number("7")})->get().text, "Wave 7");
    EXPECT_EQ(text_append("HiPlayer", {text_append_player("Nova")})->get().text, "Hi Nova");
    EXPECT_EQ(text_append("AchievementColorCleared", {text_append_signal(text("Red"))})->get().text, "Red Korvel Cleared!");
    EXPECT_EQ(text_append("no-such-tag", {})->get().text, "???");
    EXPECT_TRUE(text_list("CompletedGenesisLong", 0).empty());
    auto l = text_list("CompletedGenesisLong", 3);
    ASSERT_EQ(l.size(), 3u);
    // A list of n texts takes the tags with suffixes -0 to n-1, so the third element is the text
    // of "CompletedGenesisLong-2".
    EXPECT_EQ(l[2]->get().text, get_translated_text("CompletedGenesisLong-2", "english").text);
    // A literal is shown as it stands, without a table lookup; a tag reference is looked up and
    // filled.
    EXPECT_EQ(text_signal(TextRef::literal("a"))->get().text, "a");
    EXPECT_EQ(text_signal(TextRef::tag("WaveTitle", {"3"}))->get().text, "Wave 3");
}

// A damaged translation must not end the game when the language changes: its English text
// is shown, and the fault is told once.
TEST_F(TextSignals, ABadTranslationShowsTheEnglishTextWithOneWarning) {
    // Both rows pass the table parser and fail only when filled: the first placeholder is never
    // closed, the second asks for argument 3 when one is given.
    add_text_language("german", "WaveTitle \"Welle <NUMBER-\"\nHiPlayer \"Hallo <PLAYER-NAME-3>\"\n", "german-test");
    TextSignal wave = text_append("WaveTitle", {text_append_number("7")});
    // Capturing must start before the switch, or a warning written during it would be missed.
    testing::internal::CaptureStderr();
    language->set(Value(Symbol{"german"}));
    EXPECT_EQ(wave->get().text, "Wave 7");
    EXPECT_EQ(text_append("HiPlayer", {text_append_player("Nova")})->get().text, "Hi Nova");
    language->set(Value(Symbol{"english"}));
    // A second switch to German meets the same broken text again and must add no second warning.
    language->set(Value(Symbol{"german"}));
    const std::string told = testing::internal::GetCapturedStderr();
    // Equal first and last positions mean the name occurs at most once. They are also equal when
    // it is absent, so the next check is needed to prove that the warning was written.
    EXPECT_EQ(told.find("WaveTitle"), told.rfind("WaveTitle")) << told;
    EXPECT_NE(told.find("german text of WaveTitle"), std::string::npos) << told;
    language->set(Value(Symbol{"english"}));
    // An English text that cannot be filled is the caller's fault and still an error.
    EXPECT_THROW(text_append("WaveTitle", {}), Error);
    // Registered tables outlive the test, so the embedded German table replaces the damaged one.
    for (const auto& l : embedded::text_languages())
        if (std::string(l.language) == "german") add_text_language("german", l.table(), "data/texts/german.txt");
}

TEST(TextLanguage, StartLanguageOrder) {
    // The first argument wins if it names a game language, then the second, then English. An
    // unknown name is passed over like a missing one.
    EXPECT_EQ(default_language("french", "german"), "french");
    EXPECT_EQ(default_language("klingon", "german"), "german");
    EXPECT_EQ(default_language(std::nullopt, "german"), "german");
    EXPECT_EQ(default_language(std::nullopt, "elvish"), "english");
    EXPECT_EQ(default_language(std::nullopt, std::nullopt), "english");

    // A saved choice wins over the system language.
    SavedData saved = KorvelLocalData::defaults();
    saved.options.emplace_back("Language", Value(Symbol{"italian"}));
    KorvelLocalData with_choice(saved);
    init_text_language(with_choice.options(), "french", std::nullopt);
    EXPECT_EQ(text_language_signal()->get(), Value(Symbol{"italian"}));
    // Pointers are compared here: the current signal is the option's own signal, so setting the
    // option later switches the texts too.
    EXPECT_EQ(text_language_signal(), with_choice.options().get_signal("Language"));

    KorvelLocalData without(KorvelLocalData::defaults());
    init_text_language(without.options(), "french", "german");
    EXPECT_EQ(text_language_signal()->get(), Value(Symbol{"french"}));
    // The current signal came from the options of an object local to this test, so a fresh one
    // takes its place.
    set_text_language_signal(make_signal<Value>(Value(Symbol{"english"})));
}

// The variables file's default-language: a game language is used; anything else (a name
// that is no game language, a string, a number, a list) is named in one warning and ignored.
TEST(TextLanguage, AnUnusableDefaultLanguageIsNamedOnce) {
    // `used` is the expected result, and a null `shown` means that no warning may be written. A
    // string naming a game language counts like a symbol, and case matters: "French" is refused.
    struct Case {
        Value value;
        std::optional<std::string> used;
        const char* shown;
    } cases[] = {
        {Value(Symbol{"german"}), "german", nullptr},
        {Value(std::string("french")), "french", nullptr},
        {Value(Symbol{"klingon"}), std::nullopt, "default-language: klingon "},
        {Value(Symbol{"French"}), std::nullopt, "default-language: French "},
        {Value(std::int64_t(7)), std::nullopt, "default-language: 7 "},
        {Value(ValueList{Value(Symbol{"french"})}), std::nullopt, "default-language: (french) "},
        {Value(std::string(100, 'x')), std::nullopt, "..."},
    };
    for (const auto& c : cases) {
        std::ostringstream warnings;
        EXPECT_EQ(variables_language(c.value, "/games/Korvel.var", warnings), c.used) << write_datum(c.value);
        std::string w = warnings.str();
        if (!c.shown) {
            EXPECT_EQ(w, "");
            continue;
        }
        EXPECT_NE(w.find(c.shown), std::string::npos) << w;
        EXPECT_NE(w.find("/games/Korvel.var"), std::string::npos) << w;
        EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
        // The bound matters for the value of 100 characters, which must be shortened with "..." in
        // the message.
        EXPECT_LT(w.size(), 260u) << w;
    }
    std::ostringstream none;
    EXPECT_EQ(variables_language(Value(), "/games/Korvel.var", none), std::nullopt);
    EXPECT_EQ(none.str(), "");  // no key, nothing to say
}

// Start-up reads the saved option first, then the user's locale.
TEST(TextLanguage, StartFollowsTheSavedChoiceThenTheLocale) {
    namespace fs = std::filesystem;
    // The process id keeps runs at the same time apart, and the removal clears what an earlier run
    // with the same id left.
    fs::path home = fs::temp_directory_path() / ("korvel-text-" + std::to_string(::getpid()));
    fs::remove_all(home);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "fr_FR.UTF-8", 1);
    // The local data is shared, so it must be reloaded after the environment changes. The new
    // folder holds no saved choice, which leaves the decision to LANG.
    reload_the_korvel_local_data(saved_data_path());
    init_text_language_at_start();
    EXPECT_EQ(text_language_signal()->get(), Value(Symbol{"french"}));

    the_korvel_local_data().options().get_signal("Language")->set(Value(Symbol{"german"}));
    // Setting the option changes only the data in memory. Saving and reloading makes the next
    // check prove that German came from the file, as the C locale names no game language.
    ASSERT_TRUE(the_korvel_local_data().options().save());
    ::setenv("LANG", "C.UTF-8", 1);
    reload_the_korvel_local_data(saved_data_path());
    init_text_language_at_start();
    EXPECT_EQ(text_language_signal()->get(), Value(Symbol{"german"}));

    // With the saved file gone and LANG still at C.UTF-8, neither source gives a language and
    // English is left.
    fs::remove_all(home);
    reload_the_korvel_local_data(saved_data_path());
    init_text_language_at_start();
    EXPECT_EQ(text_language_signal()->get(), Value(Symbol{"english"}));
    ::unsetenv("XDG_DATA_HOME");
    set_text_language_signal(make_signal<Value>(Value(Symbol{"english"})));
}

}  // namespace
}  // namespace korvel
