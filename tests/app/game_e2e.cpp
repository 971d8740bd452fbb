// The whole game in a real window under Xvfb, reached as a player reaches it: the splash
// screens lead to the main menu, a click on Strategy opens its world map, a click on the
// first world shows the mode's rules, and Continue starts its first wave on the OpenGL back end; the X server's copy of the window
// shows the planet and its marbles; a click sends the next marble; ESC leaves the session
// for the main menu, and ESC there ends the program with status 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "app/korvel_app.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "game/core/world.hpp"
#include "graphics/graphic_context.hpp"
#include "modes/saved_file.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/wave_session.hpp"
#include "physics/dynamics/resources.hpp"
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
    ASSERT_TRUE(app.start({.startup = {.force_window = true}, .sound = false}));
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
    const unsigned long xid = XScreen::window_of(glfw_window_system()->native_handle());
    ASSERT_NE(xid, 0u);
    XScreen screen;
    ASSERT_TRUE(screen.ok());
    int width = 0, height = 0;
    ASSERT_TRUE(screen.size(xid, width, height));
    // The current screen, once it takes input.
    auto screen_is = [&](const std::string& name) {
        Widget* m = current_menu();
        return m && m->name == name && m->is_input_active() && m->alpha > 0.95;
    };
    // A point of the virtual screen (120 x 75 units, origin at the centre) clicked.
    auto click = [&](double ux, double uy) {
        const int px = int((ux / 120.0 + 0.5) * width), py = int((uy / 75.0 + 0.5) * height);
        e2e::point_at(app, xid, px, py);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        e2e::press_left(app);
    };
    ASSERT_TRUE(turn_until(30.0, [&] { return screen_is("MainMenu"); })) << "no main menu";
    // On a busy machine the wave would stop to ask whether to lower the resolution; this
    // test is about the wave, so the player has already said never.
    the_korvel_local_data().options().get_signal("AutoResolution", Value(Symbol{"ask"}))->set(Value(Symbol{"ignore"}));
    click(32, 2.5);  // Strategy
    ASSERT_TRUE(turn_until(30.0, [&] { return screen_is("GameMode_Journey"); })) << "no Strategy map";
    e2e::turn_game_time(app, 1.5);  // the symbols are in place
    click(0, 32);  // the first world, at the bottom of the mandala
    ASSERT_TRUE(turn_until(30.0, [&] { return app.session() != nullptr; })) << "the first world did not start";
    WaveSession* session = app.session();
    // A player new to the mode reads its rules first; Continue starts the game.
    ASSERT_TRUE(turn_until(30.0, [&] { return FindChild(app.root(), "rules-page") != nullptr; })) << "no rules before the first game";
    e2e::turn_game_time(app, 1.5);
    click(30, 31);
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
    // The marbles lying on the planet's side toward the camera show in their own colours:
    // neither the planet nor what lies behind it shows where they are.
    {
        const Korvel& world = session->game().host().world();
        const GraphicContext& view = app.context();
        const Vec3 centre = planet_pivot(world).T, eye = view.camera.T;
        const double focal = (view.size.y / 2.0) / std::tan(view.fov_y * DEGREE / 2), to_pixels = width / view.size.x;
        int facing = 0, shown = 0;
        for (const auto& m : world.Marble_) {
            const auto& at = m->test.motion.position.now;
            if (m->test.motion.is_airborn || !at) continue;  // at rest on the planet or on other marbles
            if (dot(normalize(*at - centre), normalize(eye - *at)) < 0.3) continue;
            const Vec3 local = transform(inverse(view.camera), *at);
            if (local.z > -1) continue;
            const int px = int((view.size.x / 2 + focal * local.x / -local.z) * to_pixels);
            const int py = int((view.size.y / 2 - focal * local.y / -local.z) * to_pixels);
            if (px < 2 || py < 2 || px >= width - 2 || py >= height - 2) continue;
            ++facing;
            // The middle of the sprite, against the kind's colour, by direction and brightness.
            Vec3 seen{};
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const std::uint8_t* p = &rgb[(std::size_t(py + dy) * width + px + dx) * 3];
                    seen = seen + Vec3{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0};
                }
            const Vec3 own = Korvel_MarbleType_to_Color(m->test.logic.type.id.now);
            if (length(seen) / 9 > 0.3 && dot(normalize(seen), normalize(own)) > 0.95) ++shown;
        }
        std::printf("marbles on the planet's near side: %d, shown in their colour: %d\n", facing, shown);
        EXPECT_GE(facing, 3) << "too few marbles on the planet's near side to judge";
        EXPECT_GE(shown, facing * 2 / 3) << "marbles over the planet are not drawn";
    }

    const std::int64_t before = sent();
    e2e::point_at(app, xid, width / 2, height / 2);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    // The game reads the button once a frame: it is held until the game has seen it down.
    e2e::press_left(app);
    EXPECT_TRUE(turn_until(60.0, [&] { return sent() > before; })) << "the click sent no marble";
    // The sent marble on its way down, for whoever looks at the pictures.
    e2e::turn_game_time(app, 0.5);
    const std::vector<std::uint8_t> falling = screen.grab(xid, width, height);
    e2e::write_png(output_folder() / "game-e2e-sent.png", width, height, falling);

    e2e::press_keys(app, xid, {"Escape"});
    ASSERT_TRUE(turn_until(30.0, [&] { return screen_is("MainMenu"); })) << "leaving the session did not lead to the main menu";
    EXPECT_EQ(app.session(), nullptr);
    e2e::press_keys(app, xid, {"Escape"});
    EXPECT_TRUE(turn_until(60.0, [&] { return app.loop().has_ended(); })) << "ESC on the main menu did not end the program";
    EXPECT_EQ(app.loop().exit_status(), 0);
}

}  // namespace
}  // namespace korvel
