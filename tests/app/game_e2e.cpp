// The whole game in a real window under Xvfb: the first Strategy wave plays on the OpenGL
// back end; the X server's copy of the window shows the planet and its marbles; a click
// sends the next marble; ESC leaves the session and the program ends with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "app/korvel_app.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "modes/saved_file.hpp"
#include "menus/session/wave_session.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/window/glfw.hpp"
#include "text/text.hpp"
#include "window/x_screen.hpp"

namespace korvel {
namespace {

using e2e::output_folder;
using e2e::run;

TEST(GameE2E, AWavePlaysInTheWindowAndAClickSendsTheNextMarble) {
    keep_gl_drivers_loaded();
    // The player's saved data goes to a folder of the test's own.
    const std::filesystem::path home = output_folder() / "game-e2e-data";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    ASSERT_EQ(setenv("XDG_DATA_HOME", home.c_str(), 1), 0);
    reload_the_korvel_local_data(home / "Korvel.cnf");
    register_embedded_pack();
    install_catalogue();
    init_text_language_at_start();

    KorvelApp app;
    ASSERT_TRUE(app.start({.startup = {.force_window = true}, .universe = "Journey_L0", .sound = false}));
    WaveSession* session = app.session();
    ASSERT_NE(session, nullptr);
    app.loop().start();
    using clock = std::chrono::steady_clock;
    // Turns until the condition holds or the seconds have passed; answers the condition.
    auto turn_until = [&](double seconds, const std::function<bool()>& done) {
        const auto end = clock::now() + std::chrono::duration<double>(seconds);
        while (clock::now() < end) {
            if (done()) return true;
            if (!app.loop().turn()) return false;
        }
        return done();
    };
    KorvelWaveInfo& info = session->wave_info();
    auto sent = [&] { return info.get_signal<std::int64_t>("gameNbSent")->get(); };
    // The wave's first marbles have fallen on the planet: the next one may be sent.
    auto settled = [&] {
        if (!session->is_running() || info.get_signal<bool>("cannot-send?")->get()) return false;
        int landed = 0;
        for (const auto& m : session->game().host().world().Marble_) landed += m->test.motion.is_touching_planet;
        return landed >= 20;
    };
    ASSERT_TRUE(turn_until(90.0, settled)) << "the wave never became ready to send";
    EXPECT_EQ(session->current_wave()->name, "Journey_L0_1CubicBaseNormal");

    const unsigned long xid = XScreen::window_of(glfw_window_system()->native_handle());
    ASSERT_NE(xid, 0u);
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    int width = 0, height = 0;
    ASSERT_TRUE(screen.size(xid, width, height));
    const std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
    ASSERT_EQ(rgb.size(), std::size_t(width) * height * 3);
    e2e::write_png(output_folder() / "game-e2e.png", width, height, rgb);
    // The planet fills the middle of the picture; marbles of several colours lie on it.
    std::map<int, int> hues;
    int lit = 0;
    for (int y = height / 4; y < 3 * height / 4; ++y)
        for (int x = width / 4; x < 3 * width / 4; ++x) {
            const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
            if (hi > 40) ++lit;
            if (hi > 90 && hi - lo > 60) ++hues[(p[0] > 127) * 4 + (p[1] > 127) * 2 + (p[2] > 127)];
        }
    EXPECT_GT(lit, (width / 2) * (height / 2) / 10) << "the middle of the window is dark";
    int colours = 0;
    for (auto [h, n] : hues) colours += n > 30;
    EXPECT_GE(colours, 2) << "fewer than two marble colours in view";

    const std::int64_t before = sent();
    ASSERT_EQ(run({"xdotool", "mousemove", "--sync", "--window", std::to_string(xid), std::to_string(width / 2),
                   std::to_string(height / 2)}),
              0);
    ASSERT_EQ(run({"xdotool", "click", "1"}), 0);
    EXPECT_TRUE(turn_until(10.0, [&] { return sent() > before; })) << "the click sent no marble";
    // The sent marble on its way down, for whoever looks at the pictures.
    turn_until(0.5, [] { return false; });
    const std::vector<std::uint8_t> falling = screen.grab(xid, width, height);
    e2e::write_png(output_folder() / "game-e2e-sent.png", width, height, falling);

    ASSERT_EQ(run({"xdotool", "key", "Escape"}), 0);
    turn_until(10.0, [] { return false; });
    EXPECT_TRUE(app.loop().has_ended());
    EXPECT_EQ(app.loop().exit_status(), 0);
}

}  // namespace
}  // namespace korvel
