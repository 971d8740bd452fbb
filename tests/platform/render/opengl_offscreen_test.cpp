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

// Opens a small window with a real context for each test and leaves it in one known state: table
// filled from the OpenGL back end, pixel coordinates, identity model-view, no depth test, a blue
// frame. The tests draw through the table and read the frame or the GL state back, so what is
// compared is what the driver holds.
class OpenGlOffscreen : public ::testing::Test {
protected:
    void SetUp() override {
        keep_gl_drivers_loaded();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // The version has to be asked for before the window exists, as SDL applies these
        // attributes when it creates one.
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
        // The later call acts on a vertex first: x = 64 is moved to 64 - 32 = 32 and then scaled
        // by 2 / 64 to 1, the right edge, while x = 0 ends at -1.
        glxScalef(2.0f / W, 2.0f / H, 1);
        glxTranslatef(-W / 2.0f, -H / 2.0f, 0);
        glxMatrixMode(GLX_MODELVIEW);
        glxLoadIdentity();
        glxDisable(GLX_DEPTH_TEST);
        glxClearColor(0, 0, 1, 1);
        glxClear(GLX_COLOR_BUFFER_BIT);
    }
    // Also runs when an ASSERT in SetUp failed, hence the null checks. The context goes before its
    // window, and the table is reset before SDL_Quit so it holds no entries into a driver that has
    // been shut down.
    void TearDown() override {
        if (context_) reinterpret_cast<GlxDeleteContextFn>(opengl_glx_lookup("glxDeleteContext"))(context_);
        if (window_) SDL_DestroyWindow(window_);
        glx_reset();
        SDL_Quit();
    }
    // Returns one pixel of the frame as R, G, B, A, with y counted from the bottom. The pack
    // alignment it sets stays set afterwards.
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
    // Corners (32,0), (64,0) and (64,32), so the pixel (60,4) lies well inside, below the slanted
    // edge. Three equal corner colours leave nothing to interpolate, and green is 127 because the
    // packing truncates 0.5.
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
    // The junk slot holds opaque green. Read as a colour it would paint the quad green, so a red
    // pixel shows the current colour was used; a wrong stride would misplace the corners instead.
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
    // The query goes straight to GL: a glxColorBlind that gave up halfway could leave another
    // matrix selected, and later matrix calls would then land on it.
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
    // The quaternion is given as w, x, y, z. Read as x, y, z, w, the same four floats would turn
    // about x and m[0] would be 1.
    glxPivotv4fv3f(q, t);
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    // The x axis goes to +y; the origin goes to (10, 0, 0).
    EXPECT_NEAR(m[0], 0, 1e-5);
    EXPECT_NEAR(m[1], 1, 1e-5);
    // Floats 12 to 14 are the translation column. Had the turn been applied to the translation
    // too, (10, 0, 0) would arrive as (0, 10, 0), so m[13] = 0 settles the order.
    EXPECT_NEAR(m[12], 10, 1e-5);
    EXPECT_NEAR(m[13], 0, 1e-5);
}

// Blended and additive draws made into a reduced target and laid over the frame give the
// picture the same draws make in the frame, whatever lies behind them (short of light
// added past white).
TEST_F(OpenGlOffscreen, AReducedTargetLaidOverTheFrameGivesThePictureOfTheDrawsItHolds) {
    ASSERT_NE(glx_reduced_target.glxBeginReducedTarget, nullptr);
    glxClearColor(0.1f, 0.2f, 0.4f, 1);
    // Draws the same scene either straight into the frame or through the target and returns the
    // frame's bytes. The backdrop is drawn before the target begins, so the target must record
    // both the light its draws add and how much of the backdrop they let through.
    auto frame = [&](bool into_target) {
        glxDisable(GLX_BLEND);
        glxClear(GLX_COLOR_BUFFER_BIT);
        glxColor4f(0.45f, 0.3f, 0.1f, 1);  // two colours behind
        glxDrawRect(0, 0, 0, 0, 32, 48, 1, 1);
        glxEnable(GLX_BLEND);
        if (into_target) {
            EXPECT_EQ(glx_reduced_target.glxBeginReducedTarget(1), 1);
        }
        struct Draw {
            bool additive;
            float x0, y0, x1, y1, r, g, b, a;
        };
        // Order matters, since an ordinary draw dims what lies beneath while an additive one adds
        // to it. Where the first and last draws overlap, at x 12 to 20 and y 8 to 40, (1 - 0.5) *
        // (1 - 0.7) = 0.15 of the backdrop is left, and the additive draws do not alter that
        // share.
        const Draw draws[] = {
            {false, 8, 8, 40, 40, 0.2f, 0.8f, 0.4f, 0.5f},  {true, 16, 4, 56, 28, 0.6f, 0.2f, 0.9f, 0.4f},
            {false, 24, 20, 60, 44, 1.0f, 1.0f, 0.2f, 0.3f}, {true, 4, 30, 30, 46, 0.3f, 0.5f, 0.1f, 0.8f},
            {false, 12, 0, 20, 48, 0.0f, 0.1f, 0.2f, 0.7f},
        };
        for (const Draw& d : draws) {
            glxBlendFunc(GLX_SRC_ALPHA, d.additive ? GLX_ONE : GLX_ONE_MINUS_SRC_ALPHA);
            glxColor4f(d.r, d.g, d.b, d.a);
            glxDrawRect(d.x0, d.y0, 0, 0, d.x1, d.y1, 1, 1);
        }
        if (into_target) glx_reduced_target.glxEndReducedTarget();
        std::vector<std::uint8_t> rgba(W * H * 4);
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels_(0, 0, W, H, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        return rgba;
    };
    // The run through the target comes last, so the state queried below is what
    // glxEndReducedTarget left behind.
    const auto direct = frame(false), through = frame(true);
    int most = 0;
    for (std::size_t i = 0; i < direct.size(); i += 4)
        for (std::size_t c = 0; c < 3; ++c) most = std::max(most, std::abs(int(direct[i + c]) - int(through[i + c])));
    EXPECT_LE(most, 2) << "8-bit rounding at most";

    // The frame's viewport and the last blending asked for are back in the driver.
    GLint vp[4], src = 0, dst = 0;
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    EXPECT_EQ((std::array{vp[0], vp[1], vp[2], vp[3]}), (std::array{0, 0, W, H}));
    EXPECT_EQ(src, GLint(GLX_SRC_ALPHA));
    // The last draw in the list is not additive, hence this factor; reordering the list could
    // change the expected value.
    EXPECT_EQ(dst, GLint(GLX_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(glxGetError(), 0u);
}

TEST_F(OpenGlOffscreen, AHalfResolutionTargetCoversWhatTheFrameWouldAndNoMore) {
    glxEnable(GLX_BLEND);
    glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
    // The 64 by 48 frame is drawn at 32 by 24. The rectangle below has even corners, so
    // (16,8)-(48,40) becomes (8,4)-(24,20) without a partly covered pixel.
    ASSERT_EQ(glx_reduced_target.glxBeginReducedTarget(2), 1);
    EXPECT_EQ(glx_reduced_target.glxBeginReducedTarget(2), 0) << "one target at a time";
    glxColor4f(1, 1, 0, 1);
    glxDrawRect(16, 8, 0, 0, 48, 40, 1, 1);
    glx_reduced_target.glxEndReducedTarget();
    EXPECT_EQ(pixel(32, 24), (std::array{255, 255, 0, 255}));
    // Two pixels inside a corner must be full yellow, and four pixels outside an edge must be
    // background. Enlarging the target may soften the edge itself, so the probes keep off it.
    EXPECT_EQ(pixel(18, 10), (std::array{255, 255, 0, 255}));
    EXPECT_EQ(pixel(12, 24), (std::array{0, 0, 255, 255}));
    EXPECT_EQ(pixel(52, 44), (std::array{0, 0, 255, 255}));
    // An end without a target does nothing.
    glx_reduced_target.glxEndReducedTarget();
    EXPECT_EQ(pixel(32, 24), (std::array{255, 255, 0, 255}));
    EXPECT_EQ(glxGetError(), 0u);
}

}  // namespace
}  // namespace korvel
