// The real stack: SDL2 window system and the OpenGL back end, on SDL's offscreen driver
// (the test program runs with SDL_VIDEODRIVER=offscreen: no X server, exact pixels).
#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "platform/gl_test_support.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/images.hpp"
#include "platform/window/sdl_window_system.hpp"

namespace korvel {
namespace {

// The rows fix which of the two codes decides. The semicolon scancode with keycode 0xE9 must give
// 0xC9, so a printable key follows the keyboard layout, in upper case. F24 lands on GLFW_KEY_F1 +
// 23, so the function keys must stay consecutive, and a key without a counterpart gives
// GLFW_KEY_UNKNOWN.
TEST(SdlKeys, Translation) {
    struct Case {
        int scancode, keycode, key;
    } cases[] = {
        {SDL_SCANCODE_A, SDLK_a, 'A'},
        {SDL_SCANCODE_1, SDLK_1, '1'},
        {SDL_SCANCODE_SPACE, SDLK_SPACE, GLFW_KEY_SPACE},
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, GLFW_KEY_ESC},
        {SDL_SCANCODE_F4, SDLK_F4, GLFW_KEY_F4},
        {SDL_SCANCODE_F24, SDLK_F24, GLFW_KEY_F1 + 23},
        {SDL_SCANCODE_LALT, SDLK_LALT, GLFW_KEY_LALT},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, GLFW_KEY_ENTER},
        {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, GLFW_KEY_KP_ENTER},
        {SDL_SCANCODE_KP_7, SDLK_KP_7, GLFW_KEY_KP_0 + 7},
        {SDL_SCANCODE_SEMICOLON, 0xE9, 0xC9},  // a French key: e acute, upper case
        {SDL_SCANCODE_LGUI, SDLK_LGUI, GLFW_KEY_UNKNOWN},
        {SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, GLFW_KEY_UNKNOWN},
    };
    for (const Case& c : cases) EXPECT_EQ(sdl_key_to_glfw(c.scancode, c.keycode), c.key) << c.scancode;
    EXPECT_EQ(glfw_key_to_sdl_scancode(GLFW_KEY_LSHIFT), SDL_SCANCODE_LSHIFT);
}

class SdlOffscreen : public ::testing::Test {
protected:
    void SetUp() override {
        keep_gl_drivers_loaded();
        glx_reset();
        opengl_reset_warnings();
        // A null window system drops one that an earlier test installed, so that glfwInit() comes
        // up on SDL.
        glfw_use_window_system(nullptr);
        // A fatal failure here skips the test body, but TearDown() still runs.
        ASSERT_EQ(glfwInit(), 1);
    }
    void TearDown() override {
        glfwTerminate();
        glx_reset();
    }
};

TEST_F(SdlOffscreen, OpensDrawsAndFindsTheSwapInterval) {
    ASSERT_EQ(glfwOpenWindow(320, 200, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 1);
    EXPECT_EQ(glfwGetWindowWidth(), 320);
    EXPECT_EQ(glfwGetWindowHeight(), 200);
    EXPECT_GE(glfwGetGLMajorVersion(), 2);
    // The bits asked for are a minimum that the driver may exceed, hence "at least" and not
    // "equal".
    EXPECT_GE(glfwGetWindowParam(GLFW_RED_BITS), 8);
    // Found only because glxGetProcAddress renames as the window-system lookup does.
    EXPECT_NE(glfwGetProcAddress("glxSwapIntervalEXT"), nullptr);
    glfwSwapInterval(0);
    // Asking SDL itself shows that the interval reached the real context and was not just
    // remembered by the layer above.
    EXPECT_EQ(SDL_GL_GetSwapInterval(), 0);
    glxClearColor(0, 1, 0, 1);
    glxClear(GLX_COLOR_BUFFER_BIT);
    EXPECT_EQ(glxGetError(), 0u);
    EXPECT_EQ(glfwSwapBuffers(), 0);
}

TEST_F(SdlOffscreen, SnapshotOfAnOddWidthHasStraightRows) {
    // The width must be odd: 101 pixels of 3 bytes make rows of 303 bytes, which OpenGL's default
    // 4-byte pack alignment would pad to 304, and each row would then slip one byte further.
    ASSERT_EQ(glfwOpenWindow(101, 40, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 1);
    glxViewport(0, 0, 101, 40);
    glxMatrixMode(GLX_PROJECTION);
    glxLoadIdentity();
    // Maps pixel units to clip space with the origin at the bottom left: x = 0 becomes (0 - 50.5)
    // * 2 / 101 = -1, and x = 101 becomes 1. One unit is then exactly one pixel, so edges at whole
    // numbers leave no blended columns.
    glxScalef(2.0f / 101, 2.0f / 40, 1);
    glxTranslatef(-50.5f, -20, 0);
    glxMatrixMode(GLX_MODELVIEW);
    glxLoadIdentity();
    glxDisable(GLX_DEPTH_TEST);
    glxClearColor(0, 0, 0, 1);
    glxClear(GLX_COLOR_BUFFER_BIT);
    // A white vertical bar at x 10..19, and a red square in the top-left corner.
    glxColor4f(1, 1, 1, 1);
    glxDrawRect(10, 0, 0, 0, 20, 40, 1, 1);
    glxColor4f(1, 0, 0, 1);
    glxDrawRect(0, 35, 0, 0, 5, 40, 1, 1);
    const auto file = std::filesystem::temp_directory_path() / ("korvel-sdl-" + std::to_string(::getpid()) + ".tga");
    ASSERT_TRUE(stbi_glfwTakeTGASnapshot(file.c_str()));
    GLFWimage img;
    // Without rescaling the odd width survives the reading, and the upper-left origin makes row 0
    // the top one.
    ASSERT_TRUE(glfwReadImage(file.c_str(), &img, GLFW_NO_RESCALE_BIT | GLFW_ORIGIN_UL_BIT));
    std::filesystem::remove(file);
    ASSERT_EQ(img.Width, 101);
    ASSERT_EQ(img.Height, 40);
    // Rows are packed without padding, so pixel (10, 1) starts at byte (101 + 10) * 3 = 333.
    auto px = [&](int x, int y) { return &img.Data[(std::size_t(y) * 101 + x) * 3]; };
    for (int y = 0; y < 40; ++y) {
        // Both edges of the bar are checked inside and outside in each row, so a slip that grows
        // by a byte per row shows up after a few rows.
        EXPECT_EQ(px(10, y)[1], 255) << "row " << y;
        EXPECT_EQ(px(19, y)[1], 255) << "row " << y;
        EXPECT_EQ(px(9, y)[1], 0) << "row " << y;
        EXPECT_EQ(px(20, y)[1], 0) << "row " << y;
    }
    // Upright: the red square is at the top.
    EXPECT_EQ(px(2, 2)[0], 255);
    EXPECT_EQ(px(2, 2)[1], 0);
    // The square was drawn at y 35 to 40 from the bottom, so an upside-down picture would have red
    // here.
    EXPECT_EQ(px(2, 37)[0], 0);
}

}  // namespace
}  // namespace korvel
