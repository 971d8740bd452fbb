// The OpenGL back end on a real context. The test program runs with
// SDL_VIDEODRIVER=offscreen: an EGL pbuffer, no X server, exact pixels.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/gl_test_support.hpp"
#include "platform/render/glx.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"

namespace korvel {
namespace {

constexpr int W = 64, H = 48;

class OpenGlOffscreen : public ::testing::Test {
protected:
    void SetUp() override {
        keep_gl_drivers_loaded();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        window_ = SDL_CreateWindow("glx", 0, 0, W, H, SDL_WINDOW_OPENGL);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        glx_reset();
        opengl_reset_warnings();
        glx_fill_table(GLX_OPENGL, opengl_glx_lookup);
        auto create = reinterpret_cast<GlxCreateContextFn>(opengl_glx_lookup("glxCreateContext"));
        auto make_current = reinterpret_cast<GlxMakeCurrentFn>(opengl_glx_lookup("glxMakeCurrent"));
        context_ = create(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        ASSERT_EQ(make_current(window_, context_), 1);
        read_pixels_ = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        ASSERT_NE(read_pixels_, nullptr);
        // Pixel coordinates: x rightwards, y upwards, one unit per pixel.
        glxViewport(0, 0, W, H);
        glxMatrixMode(GLX_PROJECTION);
        glxLoadIdentity();
        glxScalef(2.0f / W, 2.0f / H, 1);
        glxTranslatef(-W / 2.0f, -H / 2.0f, 0);
        glxMatrixMode(GLX_MODELVIEW);
        glxLoadIdentity();
        glxDisable(GLX_DEPTH_TEST);
        glxClearColor(0, 0, 1, 1);
        glxClear(GLX_COLOR_BUFFER_BIT);
    }
    void TearDown() override {
        if (context_) reinterpret_cast<GlxDeleteContextFn>(opengl_glx_lookup("glxDeleteContext"))(context_);
        if (window_) SDL_DestroyWindow(window_);
        glx_reset();
        SDL_Quit();
    }
    std::array<int, 4> pixel(int x, int y) {
        std::uint8_t px[4] = {};
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels_(x, y, 1, 1, GLX_RGBA, GLX_UNSIGNED_BYTE, px);
        return {px[0], px[1], px[2], px[3]};
    }

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    GlxReadPixelsFn read_pixels_ = nullptr;
};

TEST_F(OpenGlOffscreen, GetProcAddressRenamesSoTheSwapIntervalIsFound) {
    auto get_proc = reinterpret_cast<GlxGetProcAddressFn>(opengl_glx_lookup("glxGetProcAddress"));
    ASSERT_NE(get_proc, nullptr);
    auto set_interval = reinterpret_cast<GlxSwapIntervalFn>(get_proc("glxSwapIntervalEXT"));
    auto get_interval = reinterpret_cast<GlxGetSwapIntervalFn>(get_proc("glxGetSwapIntervalEXT"));
    ASSERT_NE(set_interval, nullptr);
    ASSERT_NE(get_interval, nullptr);
    set_interval(0);
    EXPECT_EQ(get_interval(), 0);
    auto ext = reinterpret_cast<GlxGetExtensionsStringEXTFn>(get_proc("glxGetExtensionsStringEXT"));
    ASSERT_NE(ext, nullptr);
    EXPECT_TRUE(opengl_has_extension(ext(), WSI_EXT_SWAP_CONTROL));
}

TEST_F(OpenGlOffscreen, DrawRectAndPackedVertexColours) {
    glxColor4f(1, 1, 0, 1);
    glxDrawRect(0, 0, 0, 0, 16, 16, 1, 1);
    EXPECT_EQ(pixel(8, 8), (std::array{255, 255, 0, 255}));
    EXPECT_EQ(pixel(20, 8), (std::array{0, 0, 255, 255}));

    // One packed colour per vertex: memory order R G B A must reach the GL as such.
    const float c = glx_color_slot(glxMakeColor4f(1, 0.5f, 0, 1));
    const float tri[] = {32, 0, 0, c, 64, 0, 0, c, 64, 32, 0, c};
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_COLOR, tri, 4, 3, nullptr, 0);
    EXPECT_EQ(pixel(60, 4), (std::array{255, 127, 0, 255}));
    EXPECT_EQ(glxGetError(), 0u);
}

TEST_F(OpenGlOffscreen, PlaceHolderSlotIsSkipped) {
    // Position plus an unused colour slot: 4 floats per vertex, the fourth never read.
    const float junk = glx_color_slot(0xFF00FF00);
    const std::uint16_t quad[] = {0, 1, 2, 0, 2, 3};
    const float v[] = {0, 24, 0, junk, 32, 24, 0, junk, 32, 48, 0, junk, 0, 48, 0, junk};
    glxColor4f(1, 0, 0, 1);
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_COLOR_PLACE_HOLDER | GLX_BIT_POSITION, v, 4, 4, quad, 6);
    EXPECT_EQ(pixel(16, 36), (std::array{255, 0, 0, 255}));
    EXPECT_EQ(pixel(40, 36), (std::array{0, 0, 255, 255}));
    EXPECT_EQ(glxGetError(), 0u);
}

TEST_F(OpenGlOffscreen, ColourBlindWithoutImagingWarnsOnceAndLeavesStateAlone) {
    if (opengl_has_extension(glxGetString(GLX_EXTENSIONS), "GL_ARB_imaging")) GTEST_SKIP() << "driver has imaging";
    testing::internal::CaptureStderr();
    glxColorBlind(3);
    glxColorBlind(5);
    glxColorBlind(0);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("GL_ARB_imaging"), std::string::npos);
    EXPECT_EQ(glxGetError(), 0u);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GLint(GLX_MODELVIEW));
    // Colours are unchanged.
    glxColor4f(0.2f, 0.6f, 1.0f, 1);
    glxDrawRect(0, 0, 0, 0, 8, 8, 1, 1);
    EXPECT_EQ(pixel(4, 4), (std::array{51, 153, 255, 255}));
}

TEST_F(OpenGlOffscreen, PerspectiveIsTheClassicProjection) {
    glxMatrixMode(GLX_PROJECTION);
    glxLoadIdentity();
    glxPerspective(90, 2, 1, 3);
    float m[16];
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    double expected[16];
    ASSERT_TRUE(opengl_perspective_matrix(90, 2, 1, 3, expected));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
    glxMatrixMode(GLX_MODELVIEW);
}

TEST_F(OpenGlOffscreen, PivotTranslatesThenRotates) {
    glxMatrixMode(GLX_MODELVIEW);
    glxLoadIdentity();
    // A quarter turn about z (w = cos 45 deg), then translated by (10, 0, 0).
    const float q[4] = {0.70710678f, 0, 0, 0.70710678f};
    const float t[3] = {10, 0, 0};
    glxPivotv4fv3f(q, t);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The x axis goes to +y; the origin goes to (10, 0, 0).
    EXPECT_NEAR(m[0], 0, 1e-5);
    EXPECT_NEAR(m[1], 1, 1e-5);
    EXPECT_NEAR(m[12], 10, 1e-5);
    EXPECT_NEAR(m[13], 0, 1e-5);
}

}  // namespace
}  // namespace korvel
