// What the end-to-end tests under Xvfb share: the folder their pictures go to, a way to run
// xdotool and friends without a shell, writing an RGB picture as PNG, pointer and button
// moves the game has seen, and the program started in-process in its real window.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/korvel_app.hpp"
#include "window/x_screen.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "foundation/config.hpp"
#include "foundation/maths.hpp"
#include "modes/saved_file.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/glfw.hpp"
#include "text/text.hpp"
#include "ui/input/devices.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

extern char** environ;

namespace korvel::e2e {

// $KORVEL_E2E_OUTPUT, else the temporary folder; made when missing.
inline std::filesystem::path output_folder() {
    const char* o = std::getenv("KORVEL_E2E_OUTPUT");
    std::filesystem::path p = o && *o ? o : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(p);
    return p;
}

// Runs a program with its arguments (no shell); answers its exit status.
inline int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// RGB bytes, top row first.
inline bool write_png(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgb) {
    if (rgb.size() != std::size_t(width) * std::size_t(height) * 3) return false;
    return stbi_write_png(file.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

// The wall-clock bound of a wait for the game to report an input: only a game that has
// stopped running its frames reaches it.
inline constexpr double input_wait = 60.0;

// Frames until the condition holds or the seconds have passed; answers the condition.
inline bool turn_until(KorvelApp& app, double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end)
        if (!app.loop().turn()) break;
    return done();
}

// Frames until the game's own clock has moved on by that many seconds: each frame moves the
// game by the smoothed frame time, which falls behind the wall clock while frames slow down.
// The wall clock only bounds a game that has stopped running its turns.
inline void turn_game_time(KorvelApp& app, double seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(30.0 + 10.0 * seconds);
    for (double moved = 0.0; moved < seconds && std::chrono::steady_clock::now() < give_up;) {
        if (!app.loop().turn()) return;
        moved += app.loop().smoothed_frame_time();
    }
}

// The pointer at a pixel of the window, once the game reports it there, and read by the
// widgets in a frame after: a press sent sooner could land where the pointer was. A locked
// pointer stays at the centre and reports no position.
inline void point_at(KorvelApp& app, unsigned long xid, int px, int py) {
    ASSERT_EQ(run({"xdotool", "mousemove", "--sync", "--window", std::to_string(xid), std::to_string(px), std::to_string(py)}), 0);
    const Mouse& mouse = *current_mouse()();
    if (mouse.is_Lock && mouse.is_Lock()) return;
    auto there = [&] {
        int x = -1, y = -1;
        glfwGetMousePos(&x, &y);
        return x == px && y == py;
    };
    ASSERT_TRUE(turn_until(app, input_wait, there)) << "the game never saw the pointer at " << px << ", " << py;
    app.loop().turn();
}

// The left button held until the game reports it down, and let go until it reports it up,
// each then read by the frame after. On a busy machine the X server may hand on an event a
// while after it was sent: a press and release that reached the game late, both in one frame
// or after the check that follows, would be a click that came too late or landed where the
// pointer went next.
inline void press_left(KorvelApp& app) {
    const Mouse& mouse = *current_mouse()();
    ASSERT_EQ(run({"xdotool", "mousedown", "1"}), 0);
    const bool down = turn_until(app, input_wait, [&] { return mouse.BtnLeft(); });
    app.loop().turn();
    ASSERT_EQ(run({"xdotool", "mouseup", "1"}), 0);
    ASSERT_TRUE(down) << "the game never saw the button go down";
    ASSERT_TRUE(turn_until(app, input_wait, [&] { return !mouse.BtnLeft(); })) << "the game never saw the button come up";
    app.loop().turn();
}

// Each key pressed and released as a player types it: the release is sent only once the
// game has reported the press, and the next key only once it has reported the release, each
// then read by the frame after. On a busy machine the X server may hand on an event a while
// after it was sent: a press and a release that reach the game in one frame, or after the
// check that follows, would be a key the game never acted on.
inline void press_keys(KorvelApp& app, unsigned long xid, const std::vector<std::string>& names) {
    int presses = 0, releases = 0;
    const Unregister stop = glfwKeySignal()->listen([&](const int&, const bool& pressed) { ++(pressed ? presses : releases); });
    for (const std::string& name : names) {
        // A chord (shift+b) is a key each.
        const int parts = 1 + int(std::count(name.begin(), name.end(), '+'));
        const int p0 = presses, r0 = releases;
        EXPECT_EQ(run({"xdotool", "keydown", "--window", std::to_string(xid), name}), 0);
        EXPECT_TRUE(turn_until(app, input_wait, [&] { return presses >= p0 + parts || app.loop().has_ended(); }))
            << "the game never saw " << name << " go down";
        // A key that ends the game leaves no window to let it go in.
        if (!app.loop().turn()) break;
        EXPECT_EQ(run({"xdotool", "keyup", "--window", std::to_string(xid), name}), 0);
        EXPECT_TRUE(turn_until(app, input_wait, [&] { return releases >= r0 + parts || app.loop().has_ended(); }))
            << "the game never saw " << name << " come up";
        if (!app.loop().turn()) break;
    }
    stop();
}

// A test of the program run in-process in its real window: saved data of its own in a
// fresh folder under the e2e folder, the built-in pack, catalogue and start-up language,
// and the window's X id and size for xdotool and screenshots. The virtual screen is 120 x 75
// units with its origin at the centre.
struct WindowTest : testing::Test {
    explicit WindowTest(const std::string& data_folder) : home(output_folder() / data_folder) {}
    ~WindowTest() override {
        if (game_step_ > 0) debug_value_set(debug_switch::korvel_physics_dt, Value());
    }

    std::filesystem::path home;
    KorvelApp app;
    unsigned long xid = 0;
    int width = 0, height = 0;
    XScreen screen;

    // Everything the program reads before its window opens.
    void load_game_data() {
        keep_gl_drivers_loaded();
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        ASSERT_EQ(setenv("XDG_DATA_HOME", home.c_str(), 1), 0);
        reload_the_korvel_local_data(saved_data_path());
        // A wave on a busy machine would lower the textures or stop to ask whether to lower
        // the resolution; these tests look at what the game draws, so the player has already
        // said never.
        the_korvel_local_data().options().get_signal("AutoResolution", Value(Symbol{"ask"}))->set(Value(Symbol{"ignore"}));
        register_embedded_pack();
        install_catalogue();
        init_text_language_at_start();
    }
    // Opens the window with the first screen and runs its first frames.
    void open_window(std::function<void(Widget&)> first_screen) {
        ASSERT_TRUE(app.start({.startup = {.force_window = true}, .sound = false, .first_screen = std::move(first_screen)}));
        app.loop().start();
        turn(0.5);
        xid = XScreen::window_of(glfw_window_system()->native_handle());
        ASSERT_NE(xid, 0u);
        ASSERT_TRUE(screen.ok());
        ASSERT_TRUE(screen.size(xid, width, height));
    }
    void start_window(std::function<void(Widget&)> first_screen) {
        load_game_data();
        if (!testing::Test::HasFatalFailure()) open_window(std::move(first_screen));
    }

    // From now on each frame moves the game on by this step, whatever time it takes, and
    // turn() counts game time. For checks that follow a timed sequence: the seconds spent
    // grabbing pictures (long in a sanitized build) or lost on a busy machine would
    // otherwise count as game time and move the sequence past what is checked.
    void use_fixed_step(double step) {
        game_step_ = step;
        debug_value_set(debug_switch::korvel_physics_dt, Value(step));
    }
    // Frames until the game's own clock has moved on by that many seconds (by the fixed
    // step after use_fixed_step). Each frame moves the game by the smoothed frame time,
    // which falls behind the wall clock while frames slow down: on a busy machine, a wait
    // in wall-clock time would end before the fade or the animation it waits for. The
    // wall clock only bounds a game that has stopped running its turns.
    void turn(double seconds) {
        if (game_step_ > 0) {
            for (long n = std::lround(seconds / game_step_); n > 0; --n) app.loop().turn();
            return;
        }
        turn_game_time(app, seconds);
    }
    // Frames until the condition holds or the seconds have passed; answers the condition.
    bool turn_until(double seconds, const std::function<bool()>& done) { return e2e::turn_until(app, seconds, done); }
    void keys(const std::vector<std::string>& names) {
        press_keys(app, xid, names);
        turn(0.3);
    }
    void point_at(int px, int py) { e2e::point_at(app, xid, px, py); }
    void point_at(Vec2 v) { point_at(pixel_x(v.x), pixel_y(v.y)); }
    // The window as it shows now, also written as a picture of that name to the e2e folder.
    std::vector<std::uint8_t> screenshot(const std::string& name) {
        std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
        write_png(output_folder() / (name + ".png"), width, height, rgb);
        return rgb;
    }
    // A click at a point of the virtual screen.
    void click(double ux, double uy) {
        point_at(pixel_x(ux), pixel_y(uy));
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        press_left(app);
        turn(0.3);
    }
    // A point of the virtual screen in window pixels.
    int pixel_x(double ux) const { return int((ux / 120.0 + 0.5) * width); }
    int pixel_y(double uy) const { return int((uy / 75.0 + 0.5) * height); }
    // The share of pixels brighter than 150 in their brightest channel (whitish: in all
    // three, which a saturated background does not reach) in a rectangle of the virtual
    // screen.
    double lit(const std::vector<std::uint8_t>& rgb, Rect a, bool whitish = false) const {
        auto px = [this](double ux) { return std::clamp(pixel_x(ux), 0, width); };
        auto py = [this](double uy) { return std::clamp(pixel_y(uy), 0, height); };
        int n = 0, on = 0;
        for (int y = py(a.y0); y < py(a.y1); ++y)
            for (int x = px(a.x0); x < px(a.x1); ++x, ++n) {
                const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
                on += (whitish ? std::min({p[0], p[1], p[2]}) : std::max({p[0], p[1], p[2]})) > 150;
            }
        return n ? double(on) / n : 0.0;
    }

private:
    double game_step_ = 0;
};

}  // namespace korvel::e2e
