/*
 * Exercises the glx call table and its helpers without a live GL context. The TEST_F cases fill
 * the one global table from the recording back end, so a call such as glxColor4fSet shows up in
 * glx_recorder(), where the test reads it back. The other tests call pure helpers (packing, vertex
 * sizes, matrices, extension search) or fill the table themselves and inspect its slots. As the
 * table outlives a test, those that fill it reset it before and after.
 */
#include "platform/render/glx.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/render/opengl_backend.hpp"
#include "platform/render/recording_backend.hpp"

namespace korvel {
namespace {

// Gives each TEST_F a fresh table and recorder. The reset comes before the fill so no pointer or
// flag of an earlier test is left, and the one in TearDown keeps the recording functions from
// reaching tests that use another back end.
class Glx : public ::testing::Test {
protected:
    void SetUp() override {
        glx_reset();
        glx_recorder_reset();
        glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    }
    void TearDown() override { glx_reset(); }
};

TEST(GlxPacking, LayoutsOfBothBackEndFamilies) {
    struct Case {
        float r, g, b, a;
        std::uint32_t gl, d3d;
    } cases[] = {
        {1, 1, 1, 1, 0xFFFFFFFF, 0xFFFFFFFF},
        {1, 0, 0, 0.5f, 0x7F0000FF, 0x7FFF0000},
        {0.5f, 0.25f, 0, 1, 0xFF003F7F, 0xFF7F3F00},
        {0, 0, 0, 0, 0, 0},
    };
    // Scaled components are truncated, not rounded: 0.5 gives 127 (0x7F) and 0.25 gives 63 (0x3F).
    // The third row thus packs as 0xFF003F7F with red in the lowest byte, and as 0xFF7F3F00 with
    // blue there.
    for (const Case& c : cases) {
        EXPECT_EQ(glx_pack_color_gl(c.r, c.g, c.b, c.a), c.gl) << c.r << " " << c.g << " " << c.b << " " << c.a;
        EXPECT_EQ(glx_pack_color_d3d(c.r, c.g, c.b, c.a), c.d3d);
    }
    // Out-of-range components wrap as the narrow integers they end in, never undefined.
    EXPECT_EQ(glx_pack_color_gl(2, 0, 0, 0) & 0xFF, 0xFFu);  // 511 keeps its low byte
    EXPECT_EQ(glx_pack_color_d3d(0, 0, 2, 0), 510u);          // not masked: spills into green
    EXPECT_EQ(glx_pack_color_gl(1e9f, NAN, 0, 0) & 0xFFFF, 0xFFu);
}

TEST(GlxPacking, TravelsBitExactThroughAVertexSlot) {
    // White is a NaN pattern as a float; it must come back unchanged.
    float slot[1];
    slot[0] = glx_color_slot(0xFFFFFFFF);
    // The bits are copied out and compared as integers, since a NaN is unequal even to itself as a
    // float.
    std::uint32_t back;
    std::memcpy(&back, slot, 4);
    EXPECT_EQ(back, 0xFFFFFFFFu);
    // Exponent bits all set, top mantissa bit clear. A conversion that quiets the NaN would set
    // that bit and return 0x7FC000FF, a different colour.
    slot[0] = glx_color_slot(0x7F8000FF);  // a signalling NaN pattern
    std::memcpy(&back, slot, 4);
    EXPECT_EQ(back, 0x7F8000FFu);
}

TEST(GlxVertexTypes, SizeCountsEachComponent) {
    EXPECT_EQ(glxVertexTypeSize(0x142), 6);   // position, colour, texture
    EXPECT_EQ(glxVertexTypeSize(0x1042), 4);  // position and the colour place holder
    EXPECT_EQ(glxVertexTypeSize(0x152), 9);
    EXPECT_EQ(glxVertexTypeSize(0x102), 5);
    EXPECT_EQ(glxVertexTypeSize(0), 0);
}

TEST_F(Glx, ColourStackHolds64) {
    glxColor4fSet(0.25f, 0.5f, 0.75f, 1);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(glxPushColor(), 1) << i;
    EXPECT_EQ(glxPushColor(), 0);
    glxColor4fSet(1, 1, 1, 1);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(glxPopColor(), 1);
    EXPECT_EQ(glx_current_color(), (GlxColor{0.25f, 0.5f, 0.75f, 1}));
    // The refused 65th push stored nothing, so after 64 pops the stack is empty: this pop returns
    // 0 and leaves the colour as it was.
    EXPECT_EQ(glxPopColor(), 0);
    EXPECT_EQ(glx_current_color(), (GlxColor{0.25f, 0.5f, 0.75f, 1}));
    // Popping does not set the back end's colour: the caller does.
    EXPECT_EQ(glx_recorder().vertex_color, (GlxColor{1, 1, 1, 1}));
}

TEST_F(Glx, ModulateMultipliesTheCurrentColour) {
    glxColor4fSet(1, 1, 1, 1);
    // Each component is multiplied, 1 * 0.5 = 0.5, and the product goes both to the interface's
    // current colour and to the back end.
    glxModulateColor4f(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_EQ(glx_current_color(), (GlxColor{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(glx_recorder().vertex_color, (GlxColor{0.5f, 0.5f, 0.5f, 0.5f}));
    // The back end's colour alone does not change the interface's.
    glxColor4f(0, 0, 0, 0);
    EXPECT_EQ(glx_current_color(), (GlxColor{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST_F(Glx, SuperLowResolutionIsOneFlagBit) {
    glx_fill_table(GLX_OPENGL | GLX_NO_TEXGEN, recording_glx_lookup);
    EXPECT_EQ(glxGetSuperlowResolution(), 0);
    glxSetSuperlowResolution(1);
    EXPECT_EQ(glx_renderer_flags(), GLX_OPENGL | GLX_NO_TEXGEN | GLX_HALF_MIPMAP);
    EXPECT_EQ(glxGetSuperlowResolution(), 1);
    EXPECT_FALSE(glxHasTexGen());
    glxSetSuperlowResolution(0);
    EXPECT_EQ(glx_renderer_flags(), GLX_OPENGL | GLX_NO_TEXGEN);
}

TEST(GlxInit, ChoiceOfBackEnd) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(glx_lookup_for(GLX_OPENGL | GLX_NO_INTERVAL), &opengl_glx_lookup);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (unsigned unknown : {0u, 5u, 6u, 7u}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(glx_lookup_for(unknown | 0x100), &opengl_window_system_lookup);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "GLX: Unknown renderer " + std::to_string(unknown | 0x100) + "\n");
    }
    // The Direct3D renderers are not built here: the program still starts, on OpenGL.
    testing::internal::CaptureStderr();
    EXPECT_EQ(glx_lookup_for(GLX_DX7), &opengl_glx_lookup);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not available"), std::string::npos);
}

TEST(GlxInit, UnknownRendererLeavesTheTableNearlyEmpty) {
    glx_reset();
    glx_fill_table(0, opengl_window_system_lookup);
    // Reads the table as a plain array of function pointers. This holds while the struct has
    // nothing but GLX_TABLE_SIZE pointers in it; a member of another kind would break the loop.
    const auto* slots = reinterpret_cast<const GlxProc*>(&glx_table);
    int filled = 0;
    for (int i = 0; i < GLX_TABLE_SIZE; ++i) filled += slots[i] != nullptr;
    EXPECT_EQ(filled, 0);
    // The calls are then harmless.
    glxClear(GLX_COLOR_BUFFER_BIT);
    EXPECT_EQ(glxGenOneTexture(), 0u);
    EXPECT_EQ(glxLoadMemoryTexture2D(nullptr, 0, nullptr), -1);
    glx_reset();
}

TEST(GlxInit, EveryBackEndAnswersEveryTableName) {
    for (GlxLookup lookup : {&opengl_glx_lookup, &recording_glx_lookup}) {
        glx_reset();
        glx_fill_table(GLX_OPENGL, lookup);
        const auto* slots = reinterpret_cast<const GlxProc*>(&glx_table);
        for (int i = 0; i < GLX_TABLE_SIZE; ++i) {
            EXPECT_NE(slots[i], nullptr) << glx_table_names[i];
            // Slot i must hold what the lookup gives for name i, so the order of glx_table_names
            // has to follow the order of the struct's members. A name at the wrong place could
            // leave the slots non-null but shift the functions.
            EXPECT_EQ(slots[i], lookup(glx_table_names[i])) << "slot " << i << " is not " << glx_table_names[i];
        }
    }
    glx_reset();
}

TEST(OpenGlBackEnd, WindowSystemLookupRenames) {
    EXPECT_EQ(opengl_window_system_lookup("abc"), nullptr);
    EXPECT_EQ(opengl_window_system_lookup(std::string(256, 'g').c_str()), nullptr);
    EXPECT_EQ(opengl_window_system_lookup(nullptr), nullptr);
    for (const char* always : {"glxGetProcAddress", "glxCreateContext", "glxMakeCurrent", "glxDeleteContext"})
        EXPECT_NE(opengl_window_system_lookup(always), nullptr) << always;
    // Extension entries exist only once a context is current; there is none here.
    EXPECT_EQ(opengl_window_system_lookup("glxSwapIntervalEXT"), nullptr);
    // The table names themselves are not window-system names.
    EXPECT_EQ(opengl_window_system_lookup("glxClear"), nullptr);
    EXPECT_NE(opengl_glx_lookup("glxClear"), nullptr);
    EXPECT_EQ(opengl_glx_lookup("glxSetPixelFormat"), nullptr);
    EXPECT_EQ(opengl_glx_lookup("glxSwapBuffers"), nullptr);
}

TEST(OpenGlBackEnd, PerspectiveMatrix) {
    double m[16];
    // Half of 90 degrees has cotangent 1, so m[5] is 1 and m[0] is 1 / 2 for the aspect of 2. With
    // near 1 and far 3, m[10] = -(3 + 1) / (3 - 1) = -2 and m[14] = -2 * 3 * 1 / (3 - 1) = -3, in
    // OpenGL's column order.
    ASSERT_TRUE(opengl_perspective_matrix(90, 2, 1, 3, m));
    const double expected[16] = {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-12) << i;
    EXPECT_FALSE(opengl_perspective_matrix(90, 0, 1, 3, m));
    EXPECT_FALSE(opengl_perspective_matrix(90, 1, 2, 2, m));
    EXPECT_FALSE(opengl_perspective_matrix(0, 1, 1, 3, m));
}

TEST(OpenGlBackEnd, PivotAngleClampsW) {
    // The angle is twice the arc cosine of w, so w = 0 gives 180. Outside -1 to 1 the arc cosine
    // is NaN; clamping turns 1.5 into 0 degrees and -2 into 360.
    EXPECT_DOUBLE_EQ(opengl_pivot_angle_degrees(1.0f), 0.0);
    EXPECT_DOUBLE_EQ(opengl_pivot_angle_degrees(1.5f), 0.0);
    EXPECT_NEAR(opengl_pivot_angle_degrees(-2.0f), 360.0, 1e-4);
    EXPECT_NEAR(opengl_pivot_angle_degrees(0.0f), 180.0, 1e-4);
}

TEST(OpenGlBackEnd, ExtensionsMatchWholeWords) {
    const char* list = "GL_ARB_imaging_extra GL_SGIS_generate_mipmap GL_EXT_a";
    EXPECT_TRUE(opengl_has_extension(list, "GL_SGIS_generate_mipmap"));
    EXPECT_TRUE(opengl_has_extension(list, "GL_EXT_a"));
    // A plain substring search would accept these two: the first is the start of
    // GL_ARB_imaging_extra, the second the start of GL_EXT_a.
    EXPECT_FALSE(opengl_has_extension(list, "GL_ARB_imaging"));
    EXPECT_FALSE(opengl_has_extension(list, "GL_EXT"));
    EXPECT_FALSE(opengl_has_extension(list, ""));
    EXPECT_FALSE(opengl_has_extension(list, "GL_EXT_a GL"));
    EXPECT_FALSE(opengl_has_extension(nullptr, "GL_EXT_a"));
}

TEST(ColourBlindMatrices, IdentityFirstAndRowsAsListed) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(glx_color_blind_matrices[0][i], (i % 5 == 0) ? 1.0f : 0.0f);
    EXPECT_EQ(glx_color_blind_matrices[1][0], 0.567f);
    EXPECT_EQ(glx_color_blind_matrices[1][4], 0.558f);  // row 2 starts at float 4
    EXPECT_EQ(glx_color_blind_matrices[5][6], 0.567f);
    EXPECT_EQ(glx_color_blind_matrices[8][10], 0.516f);
    for (int k = 1; k < 9; ++k) {
        EXPECT_EQ(glx_color_blind_matrices[k][3], 0.0f);
        EXPECT_EQ(glx_color_blind_matrices[k][15], 1.0f);
    }
}

}  // namespace
}  // namespace korvel
