// The menu kit in the real window under Xvfb: the options dialog changes an option by
// mouse and by keyboard, the player manager adds and renames a player, and Korvel.cnf read
// back holds what the player chose. The pictures of each dialog go to the e2e folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "app/korvel_app.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/kit/scene.hpp"
#include "menus/kit/vocabulary.hpp"
#include "modes/saved_file.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/window/glfw.hpp"
#include "text/text.hpp"
#include "window/x_screen.hpp"

namespace korvel {
namespace {

using e2e::output_folder;
using e2e::run;

struct KitE2E : e2e::WindowTest {
    KitE2E() : WindowTest("kit-e2e-data") {}

    void SetUp() override { start_window([](Widget&) {}); }
    // Waits until the saved file holds the option's value.
    bool saved_with(const std::string& key, double value) {
        return turn_until(30.0, [&] { return option_of(load_saved_data(saved_data_path()).data, key).to_number(-1) == value; });
    }
    // The text typed, and frames until the game has had every character of it.
    void type(const std::string& text) {
        std::size_t had = 0;
        const Unregister stop = glfwCharSignal()->listen([&](const int&, const bool& pressed) { had += pressed; });
        ASSERT_EQ(run({"xdotool", "type", "--delay", "60", text}), 0);
        EXPECT_TRUE(turn_until(e2e::input_wait, [&] { return had >= character_count(text); })) << "the game never had all of " << text;
        stop();
        app.loop().turn();
        turn(0.3);
    }
    // The window as the player sees it, saved under the name; answers the lit share of
    // its middle.
    double picture(const std::string& name) {
        const std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
        e2e::write_png(output_folder() / (name + ".png"), width, height, rgb);
        int lit = 0, n = 0;
        for (int y = height / 4; y < 3 * height / 4; ++y)
            for (int x = width / 4; x < 3 * width / 4; ++x, ++n) {
                const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
                lit += std::max({p[0], p[1], p[2]}) > 60;
            }
        return double(lit) / n;
    }
    SavedData saved() {
        SavedDataLoad back = load_saved_data(saved_data_path());
        EXPECT_EQ(back.source, SavedDataLoad::Source::file);
        return back.data;
    }
    static Value option_of(const SavedData& d, const std::string& key) {
        for (const auto& [k, v] : d.options)
            if (k == key) return v;
        return Value();
    }
};

TEST_F(KitE2E, AMessageBoxDarkensOnlyWithinItsFrameOptionsChangeAndPlayersAreAdded) {
    Widget& root = korvel_scene_graph();
    // A message box over a white page: dark within its rounded frame, while the corners of
    // its rectangle, outside the frame, leave the page white.
    WidgetPtr page = WidgetImage({.widget = {.name = "page", .layer = KorvelMainMenuLayer, .parent = &root, .size = {120, 75}},
                                  .texture = kit_texture("guiWhite")});
    WidgetPtr box = showMessageBox(&root, {.caption = plain_text("Caption"), .message = plain_text("A message"), .ok = [] {}});
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 20; ++i) {
        turn(0.5);
        rgb = screen.grab(xid, width, height);
        if (lit(rgb, Rect(-38, 3, -30, 6)) < 0.05) break;  // the box has come in over the page
    }
    e2e::write_png(output_folder() / "kit-e2e-message-box.png", width, height, rgb);
    EXPECT_LT(lit(rgb, Rect(-38, 3, -30, 6)), 0.05) << "the box's inside is not dark";
    for (double sx : {-1.0, 1.0})
        for (double sy : {-1.0, 1.0}) {
            const double x0 = sx < 0 ? -44.8 : 44.4, y0 = sy < 0 ? -14.8 : 14.4;
            EXPECT_GT(lit(rgb, Rect(x0, y0, x0 + 0.4, y0 + 0.4), true), 0.9) << "the corner at (" << x0 << ", " << y0 << ") is darkened";
        }
    box->remove_from_parent();
    page->remove_from_parent();
    turn(0.5);

    showKorvelOptions(&root);
    turn(1.5);
    // On a loaded machine the first frames with the dialog's pictures may come late.
    double lit = picture("kit-e2e-options");
    for (int i = 0; i < 20 && lit <= 0.02; ++i) {
        turn(0.5);
        lit = picture("kit-e2e-options");
    }
    EXPECT_GT(lit, 0.02) << "the options dialog is not to be seen";
    // Music: Normal, two to the right is Loud; Done by ENTER.
    click(25, -22.5);
    click(25, -22.5);
    keys({"Return"});
    EXPECT_TRUE(saved_with("Music", 1.0));
    EXPECT_EQ(option_of(saved(), "Music").to_number(-1), 1.0);

    // Sound FX one to the left, Done by the mouse.
    showKorvelOptions(&root);
    turn(1.5);
    click(5, -15);
    click(0, 32.8);
    EXPECT_TRUE(saved_with("SoundFX", 0.25));
    EXPECT_EQ(option_of(saved(), "SoundFX").to_number(-1), 0.25);

    showChangePlayer(&root);
    turn(1.5);
    picture("kit-e2e-players");
    click(28, -12);  // Add
    turn(1.2);
    keys({"BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace", "BackSpace"});
    type("Alice");
    picture("kit-e2e-name-entry");
    keys({"Return"});
    turn(1.0);
    click(28, -3);  // Rename the selected new player
    turn(1.2);
    keys({"BackSpace"});
    type("ia");
    keys({"Return"});
    turn(1.0);
    picture("kit-e2e-players-after");
    click(28, 15);  // Select
    turn(1.0);
    const SavedData d = saved();
    ASSERT_FALSE(d.players.empty());
    EXPECT_EQ(d.players.front().name, "Alicia");
    EXPECT_EQ(d.current_player_name, std::optional<std::string>("Alicia"));
}

}  // namespace
}  // namespace korvel
