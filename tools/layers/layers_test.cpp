/*
 * Runs the table reader and the include check on three kinds of input: a small fixture tree, the
 * game's own sources and broken tables written to a temporary directory. Two tests read the game's
 * src/layers.txt, so an edit to that table can fail them without any code change.
 */
#include "layers.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace korvel::layers {
namespace {

namespace fs = std::filesystem;
const fs::path fixture = fs::path(KORVEL_FIXTURES) / "layers";

std::string listing(const std::vector<Violation>& found) {
    std::string text;
    for (const auto& v : found) text += v.file + ":" + std::to_string(v.line) + ": " + v.message + "\n";
    return text;
}

TEST(Layers, AnIncludeThatReachesUpIsReportedWithItsFileAndLine) {
    auto found = check_tree(fixture / "src", read_table(fixture / "layers.txt"));
    // high/screen.hpp includes low (allowed), a header of no layer and one beside it: silent.
    ASSERT_EQ(found.size(), 2u) << listing(found);
    // The fatal size check above keeps these indexes in range; the order of the findings is pinned
    // too.
    EXPECT_EQ(found[0].file, "low/reader.hpp");
    EXPECT_EQ(found[0].line, 3);
    EXPECT_EQ(found[0].message, "includes \"high/screen.hpp\" from high, which low may not use");
    EXPECT_EQ(found[1].file, "stray/lost.cpp");
    EXPECT_EQ(found[1].message, "its directory stray has no line in the layer table");
}

TEST(Layers, TheGameFollowsItsTable) {
    auto found = check_tree(fs::path(KORVEL_SOURCE_DIR) / "src", read_table(fs::path(KORVEL_SOURCE_DIR) / "src/layers.txt"));
    EXPECT_TRUE(found.empty()) << listing(found);
}

TEST(Layers, UsesCloseOverLowerLayersAndSubdirectoriesBelongToTheirLayer) {
    auto table = read_table(fs::path(KORVEL_SOURCE_DIR) / "src/layers.txt");
    EXPECT_TRUE(table.allowed.at("app").count("foundation"));
    EXPECT_FALSE(table.allowed.at("physics/collision").count("graphics"));
    // Both app and app/window are keys, so the longer one must win.
    EXPECT_EQ(table.layer_of("app/window"), "app/window");
    EXPECT_EQ(table.layer_of("menus/kit/dialogs"), "menus/kit");
    EXPECT_EQ(table.layer_of("nowhere"), "");
}

TEST(Layers, ABrokenTableIsRefusedNamingWhy) {
    auto dir = fs::temp_directory_path() / ("korvel-layers-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    fs::create_directories(dir);
    struct Case {
        const char* text;
        const char* says;
    };
    // The first loop already fails at its first line, since b is not listed yet when a uses it.
    for (const Case& c : {Case{"a: b\nb: a\n", "b has no line above a"}, Case{"a: b\n", "b has no line above a"},
                          Case{"a:\na:\n", "a is listed twice"}, Case{"a b\n", "expected"}}) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // read_table opens it.
        std::ofstream(dir / "t.txt") << c.text;
        try {
            read_table(dir / "t.txt");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace korvel::layers
