// The real thing under Xvfb (1000 x 700 x 24): the application window over SDL2 and the
// OpenGL back end, driven by xdotool, checked through the GL back buffer and through the
// X server's own copy of the window (XGetImage), which is what a player sees.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/window/app_window.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/images.hpp"
#include "app/e2e_support.hpp"
#include "x_screen.hpp"

namespace korvel {
namespace {

struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

using e2e::output_folder;
using e2e::run;

class WindowE2E : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keep_gl_drivers_loaded();
        glx_reset();
        app = new AppWindow;
        AppWindowOptions o;
        o.video_mode = make_signal<Value>(Value(Symbol{"window"}));
        o.exit = [](int status) { exits.push_back(status); };
        ASSERT_TRUE(app->start(o));
        xid = XScreen::window_of(glfw_window_system()->native_handle());
        ASSERT_NE(xid, 0u);
        screen = new XScreen;
        ASSERT_TRUE(screen->ok());

        glfwKeySignal()->listen([](int k, bool p) { keys.push_back({k, p}); });
        glfwCharSignal()->listen([](int c, bool p) { chars.push_back({c, p}); });
        glfwMouseButtonSignal()->listen([](int b, bool p) { buttons.push_back({b, p}); });
        glfwMousePosSignal()->listen([](int x, int y) { positions.push_back({x, y}); });
        glfwMouseWheelSignal()->listen([](int w) { wheels.push_back(w); });
    }
    static void TearDownTestSuite() {
        delete screen;
        delete app;
        glx_reset();
    }

    // Presents and reads events until done answers true; the bound only ends a wait on a
    // program that has stopped answering, so it is generous.
    template <class F>
    static bool pump_until(F done, double seconds = 60.0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            app->swap_buffers();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    }

    static std::string id() { return std::to_string(xid); }

    // Pixel coordinates for drawing: x rightwards, y upwards from the bottom-left corner.
    static void pixel_projection(int w, int h) {
        glxViewport(0, 0, w, h);
        glxMatrixMode(GLX_PROJECTION);
        glxLoadIdentity();
        glxScalef(2.0f / w, 2.0f / h, 1);
        glxTranslatef(-w / 2.0f, -h / 2.0f, 0);
        glxMatrixMode(GLX_MODELVIEW);
        glxLoadIdentity();
        glxDisable(GLX_DEPTH_TEST);
        glxDisable(GLX_BLEND);
        glxDisable(GLX_TEXTURE_2D);
    }

    // The known picture: dark blue, a red rectangle, a green one made of two triangles with
    // packed vertex colours, a yellow bar along the top.
    static void draw_picture(int w, int h) {
        pixel_projection(w, h);
        glxClearColor(0, 0, 0.25f, 1);
        glxClear(GLX_COLOR_BUFFER_BIT | GLX_DEPTH_BUFFER_BIT);
        glxColor4f(1, 0, 0, 1);
        glxDrawRect(100, 100, 0, 0, 300, 200, 1, 1);
        const float g = glx_color_slot(glxMakeColor4f(0, 1, 0, 1));
        const float quad[] = {400, 250, 0, g, 600, 250, 0, g, 600, 400, 0, g, 400, 400, 0, g};
        const std::uint16_t tris[] = {0, 1, 2, 0, 2, 3};
        glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_COLOR, quad, 4, 4, tris, 6);
        glxColor4f(1, 1, 0, 1);
        glxDrawRect(0, float(h - 20), 0, 0, float(w), float(h), 1, 1);
    }

    // What the picture holds at (x, y), y counted from the top as on the screen.
    static Rgb expected(int x, int y_top, int h) {
        const int y = h - 1 - y_top;
        if (y >= h - 20) return {255, 255, 0};
        if (x >= 400 && x < 600 && y >= 250 && y < 400) return {0, 255, 0};
        if (x >= 100 && x < 300 && y >= 100 && y < 200) return {255, 0, 0};
        return {0, 0, 64};
    }

    static AppWindow* app;
    static XScreen* screen;
    static unsigned long xid;
    static std::vector<int> exits;
    static std::vector<std::pair<int, bool>> keys, chars, buttons;
    static std::vector<std::pair<int, int>> positions;
    static std::vector<int> wheels;
};

AppWindow* WindowE2E::app = nullptr;
XScreen* WindowE2E::screen = nullptr;
unsigned long WindowE2E::xid = 0;
std::vector<int> WindowE2E::exits;
std::vector<std::pair<int, bool>> WindowE2E::keys, WindowE2E::chars, WindowE2E::buttons;
std::vector<std::pair<int, int>> WindowE2E::positions;
std::vector<int> WindowE2E::wheels;

TEST_F(WindowE2E, OpensAtTheSizeTheRulesGive) {
    // Desktop 1000 x 700: 4/5 of the width, and 5/8 of that.
    EXPECT_EQ(glfwGetWindowWidth(), 800);
    EXPECT_EQ(glfwGetWindowHeight(), 500);
    int xw = 0, xh = 0;
    ASSERT_TRUE(screen->size(xid, xw, xh));
    EXPECT_EQ(xw, 800);
    EXPECT_EQ(xh, 500);
    EXPECT_EQ(app->context_sizes().effective_size, Vec2(800, 500));
    EXPECT_GE(glfwGetGLMajorVersion(), 2);
    EXPECT_NE(glfwGetProcAddress("glxSwapIntervalEXT"), nullptr);
}

TEST_F(WindowE2E, DrawsTheKnownPicture) {
    const int w = 800, h = 500;
    draw_picture(w, h);
    // The back buffer before the swap.
    auto read = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
    ASSERT_NE(read, nullptr);
    std::vector<std::uint8_t> back(std::size_t(w) * h * 3);
    glxReadBuffer(GLX_BACK);
    glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
    read(0, 0, w, h, GLX_RGB, GLX_UNSIGNED_BYTE, back.data());
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &back[(std::size_t(h - 1 - y) * w + x) * 3];
            if (Rgb{p[0], p[1], p[2]} != expected(x, y, h) && wrong++ < 5)
                ADD_FAILURE() << "back buffer at " << x << "," << y << ": " << int(p[0]) << " " << int(p[1]) << " "
                              << int(p[2]);
        }
    EXPECT_EQ(wrong, 0);
    glfwSwapBuffers();

    // The X server's copy of the window, as a screenshot tool takes it.
    std::vector<std::uint8_t> shot;
    auto grab = [&] {
        shot = screen->grab(xid, w, h);
        if (shot.empty()) return false;
        int bad = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* s = &shot[(std::size_t(y) * w + x) * 3];
                bad += Rgb{s[0], s[1], s[2]} != expected(x, y, h);
            }
        return bad == 0;
    };
    bool same = false;
    for (int i = 0; i < 50 && !same; ++i) {
        same = grab();
        if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto file = output_folder() / "window-e2e-screenshot.png";
    if (!shot.empty()) e2e::write_png(file, w, h, shot);
    EXPECT_TRUE(same) << "the screenshot differs from the picture; see " << file;
}

TEST_F(WindowE2E, KeysArriveAsSignals) {
    keys.clear();
    chars.clear();
    ASSERT_EQ(run({"xdotool", "windowfocus", "--sync", id()}), 0);
    pump_until([] { return glfwIsWindowActive(); }, 60.0);
    ASSERT_EQ(run({"xdotool", "key", "--delay", "20", "a", "shift+b", "F4", "Return"}), 0);
    const std::vector<std::pair<int, bool>> want_keys = {
        // xdotool lets go of the modifier first.
        {'A', true}, {'A', false}, {GLFW_KEY_LSHIFT, true}, {'B', true}, {GLFW_KEY_LSHIFT, false}, {'B', false},
        {GLFW_KEY_F4, true}, {GLFW_KEY_F4, false}, {GLFW_KEY_ENTER, true}, {GLFW_KEY_ENTER, false}};
    EXPECT_TRUE(pump_until([&] { return keys.size() >= want_keys.size(); }));
    EXPECT_EQ(keys, want_keys);
    EXPECT_EQ(chars, (std::vector<std::pair<int, bool>>{{'a', true}, {'a', false}, {'B', true}, {'B', false}}));
    EXPECT_TRUE(exits.empty());  // F4 alone does not end the game
}

TEST_F(WindowE2E, ClicksArriveWithTheirCoordinates) {
    positions.clear();
    buttons.clear();
    wheels.clear();
    ASSERT_EQ(run({"xdotool", "mousemove", "--sync", "--window", id(), "123", "45"}), 0);
    ASSERT_EQ(run({"xdotool", "click", "1", "click", "3", "click", "4"}), 0);
    EXPECT_TRUE(pump_until([&] { return buttons.size() >= 4 && !wheels.empty(); }));
    ASSERT_FALSE(positions.empty());
    EXPECT_EQ(positions.back(), (std::pair<int, int>{123, 45}));
    EXPECT_EQ(buttons, (std::vector<std::pair<int, bool>>{{GLFW_MOUSE_BUTTON_LEFT, true},
                                                          {GLFW_MOUSE_BUTTON_LEFT, false},
                                                          {GLFW_MOUSE_BUTTON_RIGHT, true},
                                                          {GLFW_MOUSE_BUTTON_RIGHT, false}}));
    EXPECT_EQ(wheels.back(), 1);
    // The live mouse: pixels from the centre of the 800 x 500 window, y upwards.
    EXPECT_EQ(app->mouse().x(), 123 - 400);
    EXPECT_EQ(app->mouse().y(), 250 - 45);
}

TEST_F(WindowE2E, OddWidthSnapshotHasStraightRows) {
    app->set_can_be_letter_box(false);
    glfwSetWindowSize(101, 60);
    // A narrow window is widened by the size rules; this one is wider than tall.
    ASSERT_TRUE(pump_until([] { return glfwGetWindowWidth() == 101 && glfwGetWindowHeight() == 60; }));
    pixel_projection(101, 60);
    glxClearColor(0, 0, 0, 1);
    glxClear(GLX_COLOR_BUFFER_BIT);
    glxColor4f(1, 1, 1, 1);
    glxDrawRect(37, 0, 0, 0, 38, 60, 1, 1);  // one white column at x = 37
    const auto file = output_folder() / "window-e2e-snapshot.tga";
    ASSERT_TRUE(stbi_glfwTakeTGASnapshot(file.c_str()));
    GLFWimage img;
    ASSERT_TRUE(glfwReadImage(file.c_str(), &img, GLFW_NO_RESCALE_BIT | GLFW_ORIGIN_UL_BIT));
    ASSERT_EQ(img.Width, 101);
    ASSERT_EQ(img.Height, 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 101; ++x)
            ASSERT_EQ(img.Data[(std::size_t(y) * 101 + x) * 3], x == 37 ? 255 : 0) << x << "," << y;
}

// Opens the window of a test that ends its own process (a death test's).
void open_in_this_process(AppWindow& window) {
    keep_gl_drivers_loaded();
    AppWindowOptions o;
    o.video_mode = make_signal<Value>(Value(Symbol{"window"}));
    if (!window.start(o)) std::_Exit(3);
}

// The drawing driver's clean-up of a window destroyed from outside can fail while the
// window system closes its display, after SDL has put back the error handler it found.
// The game's own handler is that one: the program goes on to its end. (Xlib's default one
// would end the process with status 1 from inside the close, with the sound and file
// threads still running and the statics freed under them.)
TEST(WindowClose, AnErrorWhileTheDisplayClosesDoesNotEndTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AppWindow window;
            open_in_this_process(window);
            if (!XScreen::fail_when_closing(glfw_window_system()->native_handle())) std::_Exit(4);
            window.terminate();
            std::fputs("closed\n", stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "closed");
}

// A library may end the process from inside the display's closing all the same: the
// statics' destructors, one of which holds the window system, then run within it. The
// process ends with that status, the display closed once.
TEST(WindowClose, AnExitFromInsideTheDisplaysClosingEndsWithItsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            AppWindow window;
            open_in_this_process(window);
            if (!XScreen::exit_when_closing(glfw_window_system()->native_handle(), 7)) std::_Exit(4);
            window.terminate();
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(7), "");
}

TEST_F(WindowE2E, AltF4EndsTheGame) {
    ASSERT_EQ(run({"xdotool", "key", "alt+F4"}), 0);
    EXPECT_TRUE(pump_until([] { return !exits.empty(); }));
    EXPECT_EQ(exits, (std::vector<int>{0}));
}

}  // namespace
}  // namespace korvel
