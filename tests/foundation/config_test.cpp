/*
 * Checks how text becomes values and how the program finds its settings and assets. The data
 * notation is read, written and rejected first, since the variables files tested next are written
 * in it. A bad variables file must give a single warning and unset values, not an exception. The
 * rest covers debug switches, asset file names, giving back memory pages of the program's own
 * file, and the program's folder.
 */
#include "foundation/config.hpp"
#include "foundation/datum.hpp"
#include "foundation/error.hpp"
#include "foundation/program.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using namespace korvel;

TEST(Datum, ReadsTheDataNotation) {
    auto items = read_data(R"(; comment
        default-language: french
        (shape "Sph\"ere" 12 -0.5 #t [1 2]) #(a) 'q #f32(1 2 3) #f32(4 5) #| block #| nested |# |# +7 .5 #!void)");
    // The leading comment, the nested block comment and the empty one add no item, which leaves
    // exactly ten and fixes the indices below.
    ASSERT_EQ(items.size(), 10u);
    EXPECT_TRUE(is_keyword(items[0]));
    EXPECT_EQ(items[1], Value(Symbol{"french"}));
    EXPECT_EQ(items[2], Value(ValueList{Value(Symbol{"shape"}), Value("Sph\"ere"), Value(12), Value(-0.5), Value(true),
                                        Value(ValueList{Value(1), Value(2)})}));
    EXPECT_EQ(items[4], Value(ValueList{Value(Symbol{"quote"}), Value(Symbol{"q"})}));
    EXPECT_EQ(items[5], Value(Vec3{1, 2, 3}));
    EXPECT_EQ(items[6], Value(Vec2{4, 5}));
    EXPECT_EQ(items[7], Value(7));
    EXPECT_EQ(items[8], Value(0.5));
    EXPECT_TRUE(items[9].is_none());
}

TEST(Datum, WrittenFormReadsBack) {
    // Gathers values whose text could be misread: a real without a fraction, escapes in a string,
    // a name ending in a colon, an empty list, a very large number and infinity.
    Value v(ValueList{Value(3.0), Value(-2), Value("a\n\"b\""), Value(Symbol{"name:"}), Value(false), Value(),
                      Value(Vec2{0.5, 1}), Value(ValueList{}), Value(1e300), Value(HUGE_VAL)});
    EXPECT_EQ(read_data(write_datum(v)), std::vector<Value>{v});
    // The ".0" is kept so that 3.0 reads back as a real and not as the integer 3.
    EXPECT_EQ(write_datum(Value(3.0)), "3.0");
}

TEST(Datum, MalformedTextIsAnError) {
    for (const char* bad : {"(a b", "a)", "(a]", "\"open", "#q", "#f32(1 x)", "#| open", "\"\\q\"", "\xff"})
        EXPECT_THROW(read_data(bad), Error) << bad;
    // The reader limits nesting: 200 levels must pass and 300 must fail, so the limit may move
    // only between them.
    EXPECT_THROW(read_data(std::string(300, '(') + std::string(300, ')')), Error);  // too deep
    EXPECT_NO_THROW(read_data(std::string(200, '(') + std::string(200, ')')));
}

TEST(Datum, Utf8Validation) {
    EXPECT_TRUE(is_valid_utf8("plain, \xc3\xa9t\xc3\xa9, \xe6\x97\xa5\xe6\x9c\xac, \xf0\x9f\x8e\xb2"));
    // In order: two overlong forms, a surrogate (U+D800), a value past U+10FFFF, two cut
    // sequences, and a continuation byte on its own.
    for (const char* bad : {"\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xc3", "\xe6\x97", "\x80"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

TEST(Variables, GoodAndBadFiles) {
    struct Case {
        std::string text;
        const char* language;  // nullptr: unset
        bool warns;
    } cases[] = {
        {"default-language: french", "french", false},
        {"default-language: french\nfoo: 1 bar: 2", "french", true},  // unknown keys dropped
        {"(default-language: french", nullptr, true},                  // unbalanced
        {"default-language: french)", nullptr, true},
        {"default-language:", nullptr, true},                          // key without value
        {"\"default-language\" french", nullptr, true},               // a key that is not a name
        {"default-language: fran\xe7" "ais", nullptr, true},           // not UTF-8
        {"", nullptr, false},
        {"; only a comment\n", nullptr, false},
    };
    for (const Case& c : cases) {
        std::ostringstream warnings;
        // The path is only a label for warnings, as the text is passed in directly. A syntax error
        // drops the whole file, even a good setting before it, while an unknown key drops only
        // itself.
        Variables v = Variables::parse(c.text, "/games/Korvel.var", warnings);
        if (c.language)
            EXPECT_EQ(v.get("default-language"), Value(Symbol{c.language})) << c.text;
        else
            EXPECT_TRUE(v.get("default-language").is_none()) << c.text;
        std::string w = warnings.str();
        EXPECT_EQ(c.warns, !w.empty()) << c.text;
        if (c.warns) {
            EXPECT_NE(w.find("/games/Korvel.var"), std::string::npos) << w;
            // One line per file, even for the case with two unknown keys, foo and bar.
            EXPECT_EQ(std::count(w.begin(), w.end(), '\n'), 1) << w;
        }
        EXPECT_TRUE(v.get("foo").is_none());
    }
}

TEST(Variables, MissingHugeAndOddFiles) {
    // The process id keeps test programs running at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("korvel-vars-" + std::to_string(::getpid()));
    // Makes a directory with a file's name, for the load below that must warn about it, and
    // creates the parent folder on the way.
    std::filesystem::create_directories(dir / "folder.var");
    std::ostringstream warnings;
    EXPECT_TRUE(Variables::load(dir / "absent.var", warnings).get("default-language").is_none());
    EXPECT_EQ(warnings.str(), "");  // no file is the normal case

    {
        std::ofstream huge(dir / "huge.var");
        huge << "default-language: french\n";
        // The 25 bytes of the first line come on top of the maximum, so the file is too big
        // although its setting is valid. The block closes the stream, so everything is on disk
        // before the load.
        huge << std::string(variables_file_max_bytes, ' ');
    }
    EXPECT_TRUE(Variables::load(dir / "huge.var", warnings).get("default-language").is_none());
    EXPECT_NE(warnings.str().find("huge.var"), std::string::npos);

    std::ostringstream w2;
    EXPECT_TRUE(Variables::load(dir / "folder.var", w2).get("default-language").is_none());
    EXPECT_NE(w2.str().find("folder.var"), std::string::npos);

    // The temporary stream closes at the end of this statement, so the next line reads a complete
    // file.
    std::ofstream(dir / "good.var") << "default-language: german\n";
    EXPECT_EQ(Variables::load(dir / "good.var", w2).get("default-language"), Value(Symbol{"german"}));
    std::filesystem::remove_all(dir);
}

TEST(Config, DebugSwitchesAndAssetNames) {
    EXPECT_TRUE(debug_value("never-set").is_none());
    debug_value_set("config-test-switch", Value(0.5));
    EXPECT_EQ(debug_value("config-test-switch"), Value(0.5));

    // Pictures are .jpg unless alpha is asked for, which makes them .png. The lowres option
    // changes the folder, and color_blind adds -CB to the name.
    EXPECT_EQ(make_texture_filename("menu-bg"), "data/images/menu-bg.jpg");
    EXPECT_EQ(make_texture_filename("menu-bg", {.path = "icons"}), "data/images/icons/menu-bg.jpg");
    EXPECT_EQ(make_texture_filename("mandala", {.lowres = true, .color_blind = true, .alpha = true}),
              "data/images-lowres/mandala-CB.png");
    EXPECT_EQ(make_sound_filename("click"), "data/sounds/click.ogg");
}

namespace {
// Read-only data of the test program's own file, several pages long, no two words alike.
const std::array<std::uint32_t, 5000> linked_words = [] {
    std::array<std::uint32_t, 5000> a{};
    // The product wraps modulo 2^32. The multiplier is odd, so different indices always give
    // different words, and a page read back from the wrong place would show.
    for (std::uint32_t i = 0; i < a.size(); ++i) a[i] = i * 2654435761u;
    return a;
}();

std::uint64_t linked_words_sum() {
    // Through a volatile view, so that every word is read from memory, not folded away.
    const volatile std::uint32_t* words = linked_words.data();
    std::uint64_t sum = 0;
    // Multiplying by 31 before each addition makes the result depend on the order of the words, so
    // swapped pages are noticed as well.
    for (std::size_t i = 0; i < linked_words.size(); ++i) sum = sum * 31 + words[i];
    return sum;
}
}  // namespace

TEST(Config, LinkedPagesReadTheSameOnceReleased) {
    const std::uint64_t before = linked_words_sum();
    // Ends inside pages, so that the pages at both ends are neighbours' and stay.
    release_linked_pages(linked_words.data() + 3, sizeof linked_words - 5 * sizeof(std::uint32_t));
    // That range leaves out the first 3 words and the last 2, and the words read afterwards must
    // be unchanged.
    EXPECT_EQ(linked_words_sum(), before);
    release_linked_pages(linked_words.data(), sizeof linked_words);
    // A single byte and a null pointer are edge cases that must neither crash nor alter the data.
    release_linked_pages(linked_words.data(), 1);
    release_linked_pages(nullptr, 4096);
    EXPECT_EQ(linked_words_sum(), before);
}

TEST(Config, ProgramFolderIsTheExecutablesOwn) {
    auto folder = program_folder();
    EXPECT_TRUE(folder.is_absolute());
    // Joining the folder and the executable's file name must lead to a real file, which a mere
    // working directory would not ensure.
    EXPECT_TRUE(std::filesystem::exists(folder / program_path().filename()));
    EXPECT_TRUE(var_value("default-language").is_none());  // no variables file beside the tests
}
