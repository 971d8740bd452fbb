/*
 * Checks four steps of start-up: reading the command line, entering the program's folder, building
 * the commands that open the licence files, and giving scene texts the fonts of the current
 * language. The working directory, the font provider and the language signal are shared by the
 * whole process. The tests that change them therefore end by restoring the folder, or by clearing
 * the provider and leaving an English signal.
 */
#include "app/startup.hpp"

#include "app/korvel_app.hpp"
#include "environments/environment.hpp"
#include "foundation/program.hpp"
#include "platform/render/glx.hpp"
#include "text/fonts.hpp"
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace korvel;

TEST(Startup, CommandLineWordsCompareWhole) {
    // The flag given forces a window without any word: the bare {"korvel"} with it set expects
    // window true. Both window words together set both options, neither cancelling the other.
    struct Case {
        std::vector<std::string_view> words;
        bool given, window, fullscreen;
        unsigned renderer = 0;
    } cases[] = {
        {{"korvel"}, false, false, false},
        {{"korvel", "-window"}, false, true, false},
        {{"korvel", "-fullscreen"}, false, false, true},
        {{"korvel", "-window", "-fullscreen"}, false, true, true},
        {{"korvel", "-windowed", "--window", "window"}, false, false, false},
        {{"korvel"}, true, true, false},
        {{"korvel", "-dx9", "-window"}, false, true, false, GLX_DX9},
        {{"korvel", "-dx8"}, false, false, false, GLX_DX8},
        {{"korvel", "-dx9", "-opengl"}, false, false, false, GLX_OPENGL},  // the last word wins
        {{"korvel", "dx9", "-DX9", "-dx7"}, false, false, false, 0},
    };
    for (const Case& c : cases) {
        StartupOptions o = read_command_line(c.words, c.given);
        EXPECT_EQ(o.force_window, c.window);
        EXPECT_EQ(o.force_fullscreen, c.fullscreen);
        EXPECT_EQ(o.renderer, c.renderer);
    }
}

TEST(Startup, EntersTheProgramFolder) {
    auto before = std::filesystem::current_path();
    // Starting elsewhere keeps the check from passing just because the tests were launched from
    // the program's folder.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::ostringstream warnings;
    prepare_process(warnings);
    EXPECT_EQ(std::filesystem::current_path(), program_folder());
    EXPECT_EQ(warnings.str(), "");
    std::filesystem::current_path(before);
}

TEST(Startup, LicenseFileNamesStayWholeArguments) {
    auto cmds = license_commands("/opt/my games/korvel");
    ASSERT_EQ(cmds.size(), 2u);
    // The path is one element of the argument list, so its spaces need no quoting.
    EXPECT_EQ(cmds[0], (std::vector<std::string>{"xdg-open", "/opt/my games/korvel/LICENSE AGREEMENT.txt"}));
    EXPECT_EQ(cmds[1][1], "/opt/my games/korvel/NOTICE.txt");
}

// A scene's texts (the credits' titles and names) draw over the glyph sheet of the game's
// current language, as the screens' texts do, and follow a change of language.
TEST(Startup, SceneTextsDrawInTheFontsOfTheCurrentLanguage) {
    // Taken before the scene fonts are installed, to compare with the Russian sheet at the end.
    const GraphicFontPtr english = environment_font("big");
    ASSERT_TRUE(english && english->texture);
    SignalPtr<Value> language = make_signal<Value>(Value(Symbol{"russian"}));
    set_text_language_signal(language);
    // Installed once, outside the loop: each later lookup must follow the signal by itself.
    install_scene_fonts();
    for (const char* lang : {"russian", "german", "english"}) {
        SCOPED_TRACE(lang);
        language->set(Value(Symbol{lang}));
        const GraphicFontPtr big = environment_font("big"), small = environment_font("small");
        EXPECT_EQ(big, korvel_big_font()->get());
        EXPECT_EQ(small, korvel_small_font()->get());
        ASSERT_TRUE(big && big->texture);
        EXPECT_EQ(big->texture->name(), language_font_sheet(lang).file);
    }
    // The loop ended on English, whose sheet could not show a difference.
    language->set(Value(Symbol{"russian"}));
    EXPECT_NE(environment_font("big")->texture->name(), english->texture->name());
    EXPECT_EQ(environment_font("player"), korvel_player_font());
    set_environment_font_provider({});
    set_text_language_signal(make_signal<Value>(Value(Symbol{"english"})));
}
