// The game started as a player starts it, in a real window under Xvfb, picks its language
// from the saved choice, the user's locale and the variables file, and the texts it draws
// come out in that language. Once the splash screens have led to the main menu, the test puts
// the caption of a wave (WaveTitle, in the language-following big font, in a colour no menu
// uses) above it on the program's widget root; the frame loop, the widget tree, the fonts and
// the GL back end draw it, and an X screenshot shows it.
//
// Run once with LANG=fr_FR.UTF-8 (French, although the Korvel.var beside this program says
// japanese: the locale wins) and once without a locale (the variables file's japanese).
// The expected language is given as the only argument.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/e2e_support.hpp"
#include "app/korvel_app.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "menus/kit/vocabulary.hpp"
#include "modes/saved_file.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/window/glfw.hpp"
#include "text/fonts.hpp"
#include "text/text.hpp"
#include "ui/widgets/widget_text.hpp"
#include "window/x_screen.hpp"

namespace korvel {
namespace {

std::string expected_language = "french";

TEST(TextE2E, TheFirstScreenSpeaksTheChosenLanguage) {
    keep_gl_drivers_loaded();
    const std::filesystem::path home = e2e::output_folder() / ("text-e2e-" + expected_language + "-data");
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ASSERT_EQ(setenv("XDG_DATA_HOME", home.c_str(), 1), 0);
    reload_the_korvel_local_data(home / "Korvel.cnf");
    register_embedded_pack();
    install_catalogue();
    init_text_language_at_start();
    ASSERT_EQ(text_language_name(text_language_signal()->get()), expected_language);

    KorvelApp app;
    ASSERT_TRUE(app.start({.startup = {.force_window = true}, .sound = false}));
    TextSignal caption = text_append("WaveTitle", {text_append_number("1")});
    const std::string want = expected_language == "french" ? "Vague 1" : "\xE3\x82\xA6\xE3\x82\xA7\xE3\x83\xBC\xE3\x83\x96 1";
    EXPECT_EQ(caption->get().text, want);
    const double line_height = 8.0;
    // Drawn in green, which nothing else on the screen is, so that the background's own bright
    // swirls are not taken for glyphs.
    WidgetPtr title = WidgetText({.widget = {.layer = KorvelTitleLayer, .parent = &app.root(), .position = {0, -28}, .color = Vec3{0, 1, 0}},
                                  .font = korvel_big_font(),
                                  .text = caption,
                                  .line_height = line_height});
    app.root().add_child_front(title);
    const Vec2 measured = widget_text_object(*title)->text().size();
    EXPECT_GT(measured.x, 2 * line_height);  // every glyph found: no character was skipped

    app.loop().start();
    auto menu_shown = [] {
        Widget* m = current_menu();
        return m && m->name == "MainMenu" && m->alpha > 0.95;
    };
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < give_up && !menu_shown())
        if (!app.loop().turn()) break;
    ASSERT_TRUE(menu_shown()) << "no main menu";
    // A second of the game's own clock, which falls behind the wall clock while frames are
    // slow: the menu's entrance has ended whatever the machine's load.
    for (double moved = 0.0; moved < 1.0 && std::chrono::steady_clock::now() < give_up + std::chrono::seconds(30);) {
        if (!app.loop().turn()) break;
        moved += app.loop().smoothed_frame_time();
    }

    const unsigned long xid = XScreen::window_of(glfw_window_system()->native_handle());
    ASSERT_NE(xid, 0u);
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    int width = 0, height = 0;
    ASSERT_TRUE(screen.size(xid, width, height));
    const std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
    ASSERT_EQ(rgb.size(), std::size_t(width) * height * 3);
    e2e::write_png(e2e::output_folder() / ("text-e2e-" + expected_language + ".png"), width, height, rgb);

    // The screen is 120 x 75 units. Green ink lies inside the caption's box, centred at
    // (0, -28), and across it from one end to the other; none beyond its ends.
    const double px = width / 120.0, py = height / 75.0;
    const int x0 = int((60 - measured.x / 2) * px), x1 = int((60 + measured.x / 2) * px);
    const int y0 = int((37.5 - 28 - measured.y / 2) * py), y1 = int((37.5 - 28 + measured.y / 2) * py);
    auto inked = [&](int x) {
        for (int y = std::max(0, y0); y < std::min(height, y1); ++y) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            if (p[1] > 140 && p[0] < 90 && p[2] < 90) return true;
        }
        return false;
    };
    int first = -1, last = -1, columns = 0;
    for (int x = 0; x < width; ++x)
        if (inked(x)) {
            if (first < 0) first = x;
            last = x;
            ++columns;
        }
    ASSERT_GE(first, 0) << "no caption on the screen";
    EXPECT_GE(first, x0 - 3);
    EXPECT_LE(last, x1 + 3);
    EXPECT_LE(first, x0 + (x1 - x0) / 8);
    EXPECT_GE(last, x1 - (x1 - x0) / 8);
    EXPECT_GT(columns, (x1 - x0) / 3);
}

}  // namespace
}  // namespace korvel

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1) korvel::expected_language = argv[1];
    return RUN_ALL_TESTS();
}
