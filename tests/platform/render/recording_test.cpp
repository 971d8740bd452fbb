/*
 * Checks that the recording back end keeps a true account of the calls made through the glx table,
 * so that tests can use it in place of a driver. The fixture installs it with a cleared recorder;
 * each test then makes glx calls, or calls entries fetched by name, and reads counters, draws,
 * uploads or frame bytes from the shared recorder.
 */
#include "platform/render/recording_backend.hpp"

#include <gtest/gtest.h>

#include "platform/render/window_system_names.hpp"

namespace korvel {
namespace {

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        glx_reset();
        glx_recorder_reset();
        glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    }
    void TearDown() override { glx_reset(); }
    GlxRecorder& rec() { return glx_recorder(); }
};

TEST_F(Recording, CountsDrawsAndStateChanges) {
    const float v[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 9};
    const std::uint16_t idx[] = {0, 1, 2, 2, 1, 0};
    glxEnable(GLX_BLEND);
    glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
    glxBindTexture(GLX_TEXTURE_2D, 3);
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION, v, 3, 3, nullptr, 0);
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION, v, 3, 3, idx, 6);
    glxDrawRect(0, 0, 0, 0, 1, 1, 1, 1);
    glxPushMatrix();
    glxPopMatrix();
    EXPECT_EQ(rec().counters.draws, 3);
    // An indexed draw counts its 6 indices rather than the 3 vertices behind them, and a rectangle
    // counts 4.
    EXPECT_EQ(rec().counters.vertices, 3 + 6 + 4);
    // Enable, blend function and texture binding; the draws add nothing here, and the matrix calls
    // have their own counter.
    EXPECT_EQ(rec().counters.state_changes, 3);
    EXPECT_EQ(rec().counters.matrix_ops, 2);
    EXPECT_TRUE(rec().is_enabled(GLX_BLEND));
    EXPECT_EQ(rec().draws[1].indexed, true);
    EXPECT_EQ(rec().draws[0].first_vertex, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(glxGetError(), 0u);
    glxPopMatrix();  // one too many
    EXPECT_NE(glxGetError(), 0u);
    // The first read cleared the error, so one failure is reported once.
    EXPECT_EQ(glxGetError(), 0u);
}

TEST_F(Recording, PixelTransfersHonourTheAlignment) {
    // Three RGB pixels per row are 9 bytes: with alignment 4 each row starts at 12.
    rec().resize_frame(3, 2);
    for (int x = 0; x < 3; ++x) {
        rec().set_pixel(x, 0, std::uint8_t(10 + x), 0, 0);
        rec().set_pixel(x, 1, std::uint8_t(20 + x), 0, 0);
    }
    auto read = reinterpret_cast<GlxReadPixelsFn>(recording_glx_lookup("glxReadPixels"));
    std::vector<std::uint8_t> out(32, 0xEE);
    read(0, 0, 3, 2, GLX_RGB, GLX_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out[12], 20);  // default pack alignment 4
    glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
    read(0, 0, 3, 2, GLX_RGB, GLX_UNSIGNED_BYTE, out.data());
    EXPECT_EQ(out[9], 20);

    const std::uint8_t src[] = {1, 2, 3, 0xAA, 4, 5, 6, 0xAA};  // 1x2 RGB rows padded to 4
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGB, 1, 2, 0, GLX_RGB, GLX_UNSIGNED_BYTE, src);
    // Uploads are stored without row padding, so the two 0xAA fillers are gone.
    EXPECT_EQ(rec().uploads.back().pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(Recording, ClearFillsTheFrame) {
    rec().resize_frame(2, 2);
    glxClearColor(1, 1, 1, 1);
    glxClear(GLX_COLOR_BUFFER_BIT | GLX_DEPTH_BUFFER_BIT);
    // 2 * 2 pixels of 4 bytes each; two buffer bits in one call still count as one clear.
    EXPECT_EQ(rec().frame, std::vector<std::uint8_t>(16, 255));
    EXPECT_EQ(rec().counters.clears, 1);
}

TEST_F(Recording, OffersSwapBuffersOnlyWhenAsked) {
    EXPECT_EQ(recording_glx_lookup("glxSwapBuffers"), nullptr);
    // The lookup consults this flag, so it must be set before the entry is fetched.
    rec().offers_swap_buffers = true;
    rec().swap_answer = GLX_RELOAD_TEXTURES;
    auto swap = reinterpret_cast<GlxSwapBuffersFn>(recording_glx_lookup("glxSwapBuffers"));
    ASSERT_NE(swap, nullptr);
    EXPECT_EQ(swap(), GLX_RELOAD_TEXTURES);
    EXPECT_EQ(rec().counters.swaps, 1);
    EXPECT_EQ(recording_glx_lookup("glxSetPixelFormat"), nullptr);
}

}  // namespace
}  // namespace korvel
