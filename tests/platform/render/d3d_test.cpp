#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/render/d3d_backend.hpp"
#include "platform/render/d3d_recording_device.hpp"
#include "platform/render/window_system_names.hpp"

namespace korvel {
namespace {

using namespace d3d;

int window_cell;  // stands for the window handle the window layer passes

// A picture the stand-in decoder answers for any bytes: w x h, B G R A per pixel.
struct Picture {
    int w = 0, h = 0;
    std::vector<std::uint8_t> bgra;
};
Picture decoded;
bool fake_decode(const std::uint8_t*, int, int& w, int& h, std::vector<std::uint8_t>& out) {
    if (decoded.w == 0) return false;
    w = decoded.w, h = decoded.h, out = decoded.bgra;
    return true;
}

// One back end on a recording device, opened as the window layer opens it. Every test
// ends by closing it, and then nothing may be left alive or used after its release.
class D3d : public ::testing::TestWithParam<Version> {
protected:
    Version v() const { return GetParam(); }
    GlxLookup lookup() const { return v() == Version::Nine ? d3d9_glx_lookup : d3d8_glx_lookup; }
    unsigned renderer() const { return v() == Version::Nine ? GLX_DX9 : GLX_DX8; }

    void SetUp() override {
        glx_reset();
        d3d_backend_reset(v());
        dev = std::make_unique<RecordingDevice>(v());
        d3d_install_system(v(), dev.get());
        glx_install_image_decoder(fake_decode);
        decoded = {};
    }
    void TearDown() override {
        if (opened) del()(nullptr);
        EXPECT_EQ(dev->live_objects(), 0);
        EXPECT_EQ(dev->wrong_version_calls, 0);
        EXPECT_EQ(dev->uses_after_release, 0);
        if (opened) {
            EXPECT_TRUE(dev->device_released && dev->d3d_released);
        }
        d3d_backend_reset(v());
        d3d_install_system(v(), nullptr);
        glx_install_image_decoder(nullptr);
        glx_reset();
    }

    template <class F>
    F entry(const char* name) const {
        auto p = reinterpret_cast<F>(lookup()(name));
        EXPECT_NE(p, nullptr) << name;
        return p;
    }
    GlxDeleteContextFn del() const { return entry<GlxDeleteContextFn>("glxDeleteContext"); }
    int swap() const { return entry<GlxSwapBuffersFn>("glxSwapBuffers")(); }

    // Fills the table and makes the device; answers whether a context came back.
    bool open(unsigned options = 0) {
        glx_fill_table(renderer() | options, lookup());
        void* context = entry<GlxCreateContextFn>("glxCreateContext")(&window_cell);
        opened = context != nullptr;
        return opened;
    }

    std::unique_ptr<RecordingDevice> dev;
    bool opened = false;
};

TEST_P(D3d, TextureNamesStartAfterTheFrameTexturesAndRunOut) {
    ASSERT_TRUE(open());
    EXPECT_EQ(glxGenOneTexture(), 4u);  // 2 and 3 serve the frame textures
    unsigned last = 4, n = 0;
    while ((n = glxGenOneTexture()) != 0) last = n;
    EXPECT_EQ(last, 1u);  // the search wrapped round to 1 before giving up
    EXPECT_EQ(glxGenOneTexture(), 0u);
    glxDeleteOneTexture(77);
    EXPECT_EQ(glxGenOneTexture(), 77u);

    // Binding 0, or a name never handed out, keeps the binding.
    glxBindTexture(GLX_TEXTURE_2D, 5);
    const std::uint8_t px[4] = {1, 2, 3, 4};
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, 1, 1, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, px);
    ASSERT_NE(dev->stage_texture, nullptr);
    const int id = dev->stage_texture->id;
    glxBindTexture(GLX_TEXTURE_2D, 0);
    glxBindTexture(GLX_TEXTURE_2D, 5000);
    EXPECT_EQ(dev->stage_texture->id, id);
    EXPECT_TRUE(glxIsTextureResident(5));
    // Deleting the bound texture takes it off the device before it is released.
    glxDeleteOneTexture(5);
    EXPECT_EQ(dev->stage_texture, nullptr);
    EXPECT_FALSE(glxIsTextureResident(5));

    // A reset frees every name: the first one handed out is 4 again.
    dev->cooperative_levels = {ERR_DEVICENOTRESET};
    EXPECT_EQ(swap(), GLX_RELOAD_TEXTURES);
    EXPECT_EQ(glxGenOneTexture(), 4u);
}

TEST_P(D3d, ColoursClampAboveOnlyAndPackAsDirect3D) {
    ASSERT_TRUE(open());
    glxColor4f(2, -1, 0.5f, 1);
    glxDrawRect(0, 0, 0, 0, 1, 1, 1, 1);
    ASSERT_EQ(dev->draws.size(), 1u);
    const DeviceDraw& d = dev->draws[0];
    EXPECT_EQ(d.fvf, 0x142u);
    EXPECT_EQ(d.type, PT_TRIANGLEFAN);
    EXPECT_EQ(d.primitives, 2u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(d.vertices[3]), glx_pack_color_d3d(1, -1, 0.5f, 1));
    EXPECT_EQ(glxMakeColor4f(1, 0, 0, 0.5f), 0x7FFF0000u);
    EXPECT_EQ(glxMakeColor4f(0.5f, 0.25f, 0, 1), 0xFF7F3F00u);
}

TEST_P(D3d, PrimitiveCountsNeverGoNegative) {
    ASSERT_TRUE(open());
    struct Case {
        unsigned primitive;
        int vertices;
        std::uint32_t triangles;  // 0: nothing drawn
    };
    const Case cases[] = {
        {GLX_TRIANGLES, 7, 2}, {GLX_TRIANGLES, 2, 0},      {GLX_TRIANGLE_STRIP, 5, 3}, {GLX_TRIANGLE_STRIP, 2, 0},
        {GLX_TRIANGLE_FAN, 1, 0}, {GLX_TRIANGLE_FAN, 4, 2}, {7 /* quads */, 8, 0},
    };
    std::vector<float> v(3 * 8, 0.25f);
    for (const Case& c : cases) {
        const std::size_t before = dev->draws.size();
        glxDrawArray(c.primitive, GLX_BIT_POSITION, v.data(), 3, c.vertices, nullptr, 0);
        if (c.triangles == 0) {
            EXPECT_EQ(dev->draws.size(), before) << c.primitive << " " << c.vertices;
        } else {
            ASSERT_EQ(dev->draws.size(), before + 1);
            EXPECT_EQ(dev->draws.back().primitives, c.triangles);
        }
    }
    // Indexed: the count comes from the indices, the vertex range from the vertices.
    const std::uint16_t idx[] = {0, 1};
    glxDrawArray(GLX_TRIANGLE_STRIP, GLX_BIT_POSITION, v.data(), 3, 4, idx, 2);
    const std::uint16_t tri[] = {0, 1, 2, 2, 1, 3};
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION, v.data(), 3, 4, tri, 6);
    EXPECT_TRUE(dev->draws.back().indexed);
    EXPECT_EQ(dev->draws.back().primitives, 2u);
    EXPECT_EQ(dev->draws.back().vertex_count, 4u);
    EXPECT_EQ(dev->refused_draws, 0);
}

TEST_P(D3d, PlaceHolderColourIsFilledInACopy) {
    ASSERT_TRUE(open());
    // Position + normal + colour place holder: the slot sits after six floats.
    const float v[3 * 7] = {0, 0, 0, 0, 0, 1, 9, 1, 0, 0, 0, 0, 1, 9, 0, 1, 0, 0, 0, 1, 9};
    glxColor4f(1, 0, 0, 1);
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_NORMAL | GLX_BIT_COLOR_PLACE_HOLDER, v, 7, 3, nullptr, 0);
    ASSERT_EQ(dev->draws.size(), 1u);
    EXPECT_EQ(dev->fvf, 0x52u);
    EXPECT_EQ(dev->render_state(RS_DIFFUSEMATERIALSOURCE), MCS_COLOR1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(dev->draws[0].vertices[std::size_t(i) * 7 + 6]), 0xFFFF0000u);
    EXPECT_EQ(v[6], 9.0f);  // the caller's array is as it was
}

TEST_P(D3d, SwapThroughALostDevice) {
    ASSERT_TRUE(open());
    EXPECT_EQ(swap(), 0);
    EXPECT_EQ(dev->presents, 1);

    dev->cooperative_levels = {ERR_DEVICELOST, ERR_DEVICELOST, ERR_DEVICELOST, ERR_DEVICENOTRESET};
    EXPECT_EQ(swap(), GLX_UNAVAILABLE);
    // Nothing reaches a lost device while the frame loop keeps drawing.
    const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    glxClear(GLX_COLOR_BUFFER_BIT);
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION, v, 3, 3, nullptr, 0);
    glxDrawRect(0, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(swap(), GLX_UNAVAILABLE);
    EXPECT_EQ(swap(), GLX_UNAVAILABLE);
    EXPECT_EQ(dev->refused_draws, 0);
    EXPECT_EQ(dev->presents, 1);
    EXPECT_EQ(swap(), GLX_RELOAD_TEXTURES);  // the device can be reset now
    EXPECT_EQ(dev->resets, 1);
    EXPECT_TRUE(dev->in_scene);
    EXPECT_EQ(swap(), 0);
    EXPECT_EQ(dev->presents, 2);

    // A device that comes back without asking for a reset is reset all the same.
    dev->cooperative_levels = {ERR_DEVICELOST, OK};
    EXPECT_EQ(swap(), GLX_UNAVAILABLE);
    EXPECT_EQ(swap(), GLX_RELOAD_TEXTURES);
    EXPECT_EQ(dev->resets, 2);

    // A failed reset: the device needs replacing, and stays alone until it is.
    dev->cooperative_levels = {ERR_DEVICENOTRESET};
    dev->reset_answer = ERR_DEVICELOST;
    EXPECT_EQ(swap(), GLX_CREATE_NEW_DEVICE | GLX_UNAVAILABLE);
    const std::size_t calls = dev->calls.size();
    glxDrawRect(0, 0, 0, 0, 1, 1, 1, 1);
    EXPECT_EQ(swap(), GLX_CREATE_NEW_DEVICE | GLX_UNAVAILABLE);
    EXPECT_EQ(dev->calls.size(), calls);
    EXPECT_EQ(dev->resets, 3);

    // The window layer makes a new device, which draws again.
    del()(nullptr);
    dev->reset_answer = OK;
    ASSERT_TRUE(open());
    EXPECT_EQ(swap(), 0);
}

TEST_P(D3d, AResizeResetsTheDeviceAndFreesEveryName) {
    ASSERT_TRUE(open());
    const unsigned name = glxGenOneTexture();
    glxBindTexture(GLX_TEXTURE_2D, name);
    const std::uint8_t px[16] = {};
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, 2, 2, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, px);
    dev->client_width = 800, dev->client_height = 500;
    EXPECT_EQ(swap(), GLX_RELOAD_TEXTURES);
    EXPECT_EQ(dev->reset_with.back_buffer_width, 800u);
    EXPECT_EQ(dev->reset_with.back_buffer_height, 500u);
    EXPECT_TRUE(dev->reset_with.windowed);
    EXPECT_FALSE(glxIsTextureResident(name));
    EXPECT_EQ(glxGenOneTexture(), 4u);
    EXPECT_EQ(swap(), 0);
}

TEST_P(D3d, HalfMipmapMovesEveryLevelUpOne) {
    ASSERT_TRUE(open());
    glxSetSuperlowResolution(1);
    glxBindTexture(GLX_TEXTURE_2D, glxGenOneTexture());
    std::vector<std::uint8_t> big(4 * 4 * 4, 7);
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, 4, 4, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, big.data());
    EXPECT_EQ(dev->textures.size(), 0u);
    const std::uint8_t half[2 * 2 * 4] = {10, 20, 30, 40, 11, 21, 31, 41, 12, 22, 32, 42, 13, 23, 33, 43};
    glxTexImage2D(GLX_TEXTURE_2D, 1, GLX_RGBA, 2, 2, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, half);
    ASSERT_EQ(dev->textures.size(), 1u);
    const RecordedSurface& level0 = *dev->textures[0]->levels[0];
    EXPECT_EQ(level0.desc.width, 2u);
    EXPECT_EQ(level0.desc.format, FMT_A8R8G8B8);
    const std::uint8_t want0[4] = {30, 20, 10, 40}, want3[4] = {33, 23, 13, 43};  // B G R A
    EXPECT_EQ(std::memcmp(level0.row(0), want0, 4), 0);
    EXPECT_EQ(std::memcmp(level0.row(1) + 4, want3, 4), 0);
}

TEST_P(D3d, UploadsWriteOnlyWhatTheSurfaceHolds) {
    ASSERT_TRUE(open());
    glxBindTexture(GLX_TEXTURE_2D, glxGenOneTexture());
    // An alpha texture given four bytes a pixel would overrun its one-byte rows.
    const std::uint8_t rgba[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    testing::internal::CaptureStdout();
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_ALPHA, 2, 2, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "DXGLX: Unknown format\n");
    ASSERT_EQ(dev->textures.size(), 1u);
    EXPECT_EQ(dev->textures[0]->levels[0]->desc.format, FMT_A8);
    // Three bytes a pixel become B G R 255.
    glxBindTexture(GLX_TEXTURE_2D, glxGenOneTexture());
    const std::uint8_t rgb[3] = {50, 60, 70};
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGB, 1, 1, 0, GLX_RGB, GLX_UNSIGNED_BYTE, rgb);
    const std::uint8_t want[4] = {70, 60, 50, 255};
    EXPECT_EQ(std::memcmp(dev->textures[1]->levels[0]->row(0), want, 4), 0);
}

TEST_P(D3d, MemoryTexturesBuildTheirOwnMipChain) {
    // No automatic mipmaps: the chain is the back end's own.
    dev->caps.caps2 = 0;
    ASSERT_TRUE(open());
    decoded = {4, 4, {}};
    for (int i = 0; i < 16; ++i) decoded.bgra.insert(decoded.bgra.end(), {std::uint8_t(i), 0, 0, 255});
    glxBindTexture(GLX_TEXTURE_2D, glxGenOneTexture());
    int dims[2] = {0, 0};
    const std::uint8_t bytes[1] = {0};
    EXPECT_EQ(glxLoadMemoryTexture2D(bytes, 1, dims), 1);
    EXPECT_EQ(dims[0], 4);
    ASSERT_EQ(dev->textures.size(), 1u);
    const RecordedTexture& t = *dev->textures[0];
    ASSERT_EQ(t.levels.size(), 3u);
    EXPECT_EQ(t.levels[0]->row(3)[12], 15);
    // Level 1, top-left: the rounded mean of 0, 1, 4, 5; bottom-right of 10, 11, 14, 15.
    EXPECT_EQ(t.levels[1]->row(0)[0], (0 + 1 + 4 + 5 + 2) >> 2);
    EXPECT_EQ(t.levels[1]->row(1)[4], (10 + 11 + 14 + 15 + 2) >> 2);
    EXPECT_EQ(t.levels[2]->row(0)[3], 0);  // a 1 x 1 level stays unwritten

    // The same picture decoded ahead (R, G, B, A) fills its texture and chain alike.
    std::vector<std::uint8_t> rgba = decoded.bgra;
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    glxBindTexture(GLX_TEXTURE_2D, glxGenOneTexture());
    dims[0] = dims[1] = 0;
    EXPECT_EQ(glxLoadPixelsTexture2D(rgba.data(), 4, 4, dims), 1);
    EXPECT_EQ(dims[0], 4);
    ASSERT_EQ(dev->textures.size(), 2u);
    ASSERT_EQ(dev->textures[1]->levels.size(), 3u);
    for (std::size_t l = 0; l < 2; ++l)
        for (int y = 0; y < 4 >> l; ++y)
            EXPECT_EQ(std::memcmp(dev->textures[1]->levels[l]->row(y), t.levels[l]->row(y), std::size_t(16 >> l)), 0)
                << "level " << l << " row " << y;

    // Super-low: a texture of half the size whose level 0 is the first halving.
    glxSetSuperlowResolution(1);
    glxBindTexture(GLX_TEXTURE_2D, glxGenOneTexture());
    dims[0] = dims[1] = 0;
    EXPECT_EQ(glxLoadMemoryTexture2D(bytes, 1, dims), 1);
    EXPECT_EQ(dims[0], 2);
    EXPECT_EQ(dev->textures.back()->levels[0]->row(0)[0], (0 + 1 + 4 + 5 + 2) >> 2);

    // Bytes that do not decode answer -1, so that they are not tried again.
    decoded = {};
    glxBindTexture(GLX_TEXTURE_2D, glxGenOneTexture());
    testing::internal::CaptureStdout();
    EXPECT_EQ(glxLoadMemoryTexture2D(bytes, 1, nullptr), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: LoadBitmap\n");
}

// A texture read again takes the size of the picture it is given, whatever size the
// caller's information vector still holds from the picture before (the low-resolution
// file after the full one, its halves at the lowest detail, the full one again), and a
// first level of another size defines the texture anew.
TEST_P(D3d, APictureReadAgainTakesItsOwnSize) {
    ASSERT_TRUE(open());
    auto picture = [](int w, int h, std::uint8_t blue) {
        Picture p{w, h, {}};
        for (int i = 0; i < w * h; ++i) p.bgra.insert(p.bgra.end(), {blue, std::uint8_t(i), 0, 255});
        return p;
    };
    const std::uint8_t bytes[1] = {0};
    int info[4] = {0, 0, 0, 0};  // kept by the caller from one upload to the next
    auto level0_of_bound = [&] {
        EXPECT_NE(dev->stage_texture, nullptr);
        return dev->stage_texture ? dev->stage_texture->levels[0].get() : nullptr;
    };
    struct Step {
        const char* what;
        int w, h;
        bool superlow;
        int texture_w, texture_h;
    };
    const Step steps[] = {
        {"the full picture", 8, 4, false, 8, 4},
        {"its low-resolution file", 4, 2, false, 4, 2},
        {"its halves at the lowest detail", 8, 4, true, 4, 2},
        {"the full picture again", 8, 4, false, 8, 4},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        glxSetSuperlowResolution(s.superlow ? 1 : 0);
        decoded = picture(s.w, s.h, std::uint8_t(s.w + s.superlow));
        const unsigned name = glxGenOneTexture();
        glxBindTexture(GLX_TEXTURE_2D, name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(glxLoadMemoryTexture2D(bytes, 1, info), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(info[0], s.texture_w);
        EXPECT_EQ(info[1], s.texture_h);
        const RecordedSurface* level0 = level0_of_bound();
        ASSERT_NE(level0, nullptr);
        EXPECT_EQ(level0->desc.width, std::uint32_t(s.texture_w));
        EXPECT_EQ(level0->desc.height, std::uint32_t(s.texture_h));
        // Its last texel is the picture's (halved at the lowest detail), not a corner of it.
        const std::uint8_t* last = level0->row(s.texture_h - 1) + 4 * (s.texture_w - 1);
        EXPECT_EQ(last[0], std::uint8_t(s.w + s.superlow));
        if (!s.superlow) {
            EXPECT_EQ(last[1], std::uint8_t(s.w * s.h - 1));
        }
        glxDeleteOneTexture(name);
    }
    glxSetSuperlowResolution(0);

    // Into a name whose texture is of another size: the texture is made anew for it.
    const unsigned name = glxGenOneTexture();
    glxBindTexture(GLX_TEXTURE_2D, name);
    decoded = picture(2, 2, 9);
    EXPECT_EQ(glxLoadMemoryTexture2D(bytes, 1, nullptr), 1);
    decoded = picture(4, 4, 10);
    EXPECT_EQ(glxLoadMemoryTexture2D(bytes, 1, nullptr), 1);
    EXPECT_EQ(level0_of_bound()->desc.width, 4u);
    EXPECT_EQ(level0_of_bound()->row(3)[12], 10);
    // The same through glxTexImage2D: a first level of another size, then of another format.
    const std::vector<std::uint8_t> rgba(8 * 8 * 4, 77), alpha(8 * 8, 66);
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, 8, 8, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
    EXPECT_EQ(level0_of_bound()->desc.width, 8u);
    EXPECT_EQ(level0_of_bound()->row(7)[28], 77);
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_ALPHA, 8, 8, 0, GLX_ALPHA, GLX_UNSIGNED_BYTE, alpha.data());
    EXPECT_EQ(level0_of_bound()->desc.format, FMT_A8);
    EXPECT_EQ(level0_of_bound()->row(7)[7], 66);
    // A size asked for ahead of the picture still makes the texture.
    glxBindTexture(GLX_TEXTURE_2D, glxGenOneTexture());
    int ahead[2] = {16, 8};
    EXPECT_EQ(glxLoadMemoryTexture2D(nullptr, 0, ahead), 1);
    EXPECT_EQ(level0_of_bound()->desc.width, 16u);
}

TEST_P(D3d, MatrixStacksStopAtTheirEnds) {
    ASSERT_TRUE(open());
    glxMatrixMode(GLX_MODELVIEW);
    glxTranslatef(1, 2, 3);
    glxPopMatrix();  // at depth 0: nothing
    EXPECT_EQ(dev->transform(TS_WORLD).m[3][1], 2.0f);
    for (int i = 0; i < 128; ++i) glxPushMatrix();
    glxTranslatef(10, 0, 0);
    glxPushMatrix();  // at depth 128: nothing
    for (int i = 0; i < 128; ++i) glxPopMatrix();
    EXPECT_EQ(dev->transform(TS_WORLD).m[3][0], 1.0f);

    // Row vectors: a scale after a translation scales before it moves.
    glxLoadIdentity();
    glxTranslatef(5, 0, 0);
    glxScalef(2, 2, 2);
    const Matrix m = dev->transform(TS_WORLD);
    EXPECT_EQ(m.m[0][0], 2.0f);
    EXPECT_EQ(m.m[3][0], 5.0f);
    glxMatrixMode(GLX_PROJECTION);
    glxPerspective(90, 2, 1, 3);
    EXPECT_NEAR(dev->transform(TS_PROJECTION).m[0][0], 0.5f, 1e-6);
    EXPECT_EQ(dev->transform(TS_PROJECTION).m[2][3], -1.0f);
    glxPerspective(90, 0, 1, 3);  // degenerate: left alone
    EXPECT_NEAR(dev->transform(TS_PROJECTION).m[0][0], 0.5f, 1e-6);
}

TEST_P(D3d, LightsFollowOpenGLsMeaningOfW) {
    ASSERT_TRUE(open());
    const float sun[4] = {0, 0, 1, 0}, lamp[4] = {1, 2, 3, 1}, white[4] = {1, 1, 1, 1};
    glxLightfv(GLX_LIGHT0, GLX_POSITION, sun);
    glxLightfv(GLX_LIGHT0 + 1, GLX_POSITION, lamp);
    glxLightfv(GLX_LIGHT0, GLX_DIFFUSE, white);
    glxLightfv(GLX_LIGHT0 + 8, GLX_DIFFUSE, white);  // no such light
    const float v[9] = {};
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION, v, 3, 3, nullptr, 0);
    EXPECT_TRUE(dev->lights.empty());  // lights reach the device only with lighting on
    glxEnable(GLX_LIGHTING);
    glxEnable(GLX_LIGHT0);
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION, v, 3, 3, nullptr, 0);
    ASSERT_EQ(dev->lights.size(), 2u);
    EXPECT_EQ(dev->lights[0].type, LIGHT_DIRECTIONAL);
    EXPECT_EQ(dev->lights[0].direction, (Vector{0, 0, -1}));  // shining from +z
    EXPECT_EQ(dev->lights[0].diffuse, (ColorValue{1, 1, 1, 1}));
    EXPECT_EQ(dev->lights[1].type, LIGHT_POINT);
    EXPECT_EQ(dev->lights[1].position, (Vector{1, 2, 3}));
    EXPECT_GT(dev->lights[1].range, 0.0f);
    EXPECT_TRUE(dev->light_enabled[0]);
    EXPECT_EQ(dev->render_state(RS_LIGHTING), 1u);
    // Clean lights are not given again.
    const int given = dev->count_calls("SetLight(");
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION, v, 3, 3, nullptr, 0);
    EXPECT_EQ(dev->count_calls("SetLight("), given);
}

TEST_P(D3d, QueriesAnswerAsTheWindowLayerExpects) {
    ASSERT_TRUE(open());
    int value = 0;
    glxGetIntegerv(0x0C01, &value);  // draw buffer
    EXPECT_EQ(value, int(GLX_BACK));
    value = 0;
    glxGetIntegerv(0x0C02, &value);  // read buffer
    EXPECT_EQ(value, int(GLX_BACK));
    glxGetIntegerv(GLX_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 1);
    glxGetTexParameteriv(GLX_TEXTURE_2D, GLX_GENERATE_MIPMAP, &value);
    EXPECT_EQ(value, 1);
    glxClearColor(0.25f, 0.5f, 0.75f, 1);
    float clear[4] = {};
    glxGetFloatv(0x0C22, clear);
    EXPECT_EQ(clear[2], 0.75f);
    EXPECT_STREQ(glxGetString(GLX_VERSION), "1.3.0");
    EXPECT_STREQ(glxGetString(GLX_EXTENSIONS), v() == Version::Nine ? "GL_SGIS_generate_mipmap " : "");
    EXPECT_TRUE(glxHasDrawBackground());
    testing::internal::CaptureStdout();
    glxMatrixMode(0x1234);
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MIN_FILTER, 0x2600);
    glxGetIntegerv(0x0BA2, &value);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "WARNING UNKNOWN PARAM: glMatrixMode(4660)\n"
              "WARNING UNKNOWN PARAM: glTexParameteri(3553, 10241, 9728)\n"
              "WARNING UNKNOWN PARAM: glGetIntegerv(2978)\n");
}

TEST_P(D3d, TheLookupAnswersEveryNameOfTheInterface) {
    for (const char* name : glx_table_names) EXPECT_NE(lookup()(name), nullptr) << name;
    for (const char* name : glx_window_names) EXPECT_NE(lookup()(name), nullptr) << name;
    EXPECT_EQ(lookup()("glxReadPixels"), nullptr);
    EXPECT_EQ(lookup()("glClear"), nullptr);
    auto get = reinterpret_cast<GlxGetProcAddressFn>(lookup()("glxGetProcAddress"));
    EXPECT_EQ(get("glxClear"), lookup()("glxClear"));
    // The interface picks this back end by the renderer value while a device can be had.
    EXPECT_EQ(glx_lookup_for(renderer()), lookup());
    if (v() == Version::Eight) {
        EXPECT_EQ(glx_lookup_for(GLX_DX7), lookup());
    }
}

TEST_P(D3d, DeviceCreationFallsBackInOrder) {
    struct Case {
        unsigned flags;
        std::uint32_t clip_caps;
        std::set<std::pair<std::uint32_t, std::uint32_t>> refused;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> attempts;  // (type, vertex processing)
    };
    const std::uint32_t hw = CREATE_HARDWARE_VERTEXPROCESSING, sw = CREATE_SOFTWARE_VERTEXPROCESSING;
    const Case cases[] = {
        {0, PMISCCAPS_CLIPTLVERTS, {}, {{DEVTYPE_HAL, hw}}},
        {0, PMISCCAPS_CLIPTLVERTS, {{DEVTYPE_HAL, hw}}, {{DEVTYPE_HAL, hw}, {DEVTYPE_HAL, sw}}},
        {0, 0, {}, {{DEVTYPE_HAL, sw}}},
        {GLX_NO_HARDWARE_CLIPPING, PMISCCAPS_CLIPTLVERTS, {{DEVTYPE_HAL, sw}}, {{DEVTYPE_HAL, sw}, {DEVTYPE_REF, sw}}},
        {GLX_SOFTWARE_RENDERING, PMISCCAPS_CLIPTLVERTS, {}, {{DEVTYPE_REF, sw}}},
    };
    for (const Case& c : cases) {
        SetUp();
        dev->caps.primitive_misc_caps = c.clip_caps;
        dev->refused_devices = c.refused;
        ASSERT_TRUE(open(c.flags));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
        for (auto [type, behaviour] : dev->create_attempts) {
            EXPECT_TRUE(behaviour & CREATE_FPU_PRESERVE);
            got.push_back({type, behaviour & (hw | sw)});
        }
        EXPECT_EQ(got, c.attempts) << "flags " << c.flags;
        EXPECT_EQ(dev->sdk_version, v() == Version::Nine ? 31u : 120u);
        TearDown();
    }
    // Everything refused: the context is 0 and nothing is left behind.
    SetUp();
    dev->refused_devices = {{DEVTYPE_HAL, hw}, {DEVTYPE_HAL, sw}, {DEVTYPE_REF, sw}};
    testing::internal::CaptureStdout();
    EXPECT_FALSE(open());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR: CreateDevice\n");
    EXPECT_TRUE(dev->d3d_released);
    dev->has_library = false;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(open());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              v() == Version::Nine ? "ERROR: GetProcAddress(dx_glxhMod, Direct3DCreate9)\n"
                                   : "ERROR: GetProcAddress(dx_glxhMod, Direct3DCreate8)\n");
}

TEST_P(D3d, PresentationFollowsTheVersionAndTheInterval) {
    ASSERT_TRUE(open(GLX_NO_INTERVAL));
    const PresentParameters& p = dev->created_with;
    EXPECT_TRUE(p.windowed);
    EXPECT_EQ(p.back_buffer_format, dev->desktop.format);
    EXPECT_EQ(p.swap_effect, SWAPEFFECT_COPY);
    EXPECT_EQ(p.auto_depth_stencil_format, FMT_D16);
    EXPECT_EQ(p.presentation_interval, v() == Version::Nine ? PRESENT_INTERVAL_IMMEDIATE : 0u);
    EXPECT_EQ(p.flags, v() == Version::Nine ? PRESENTFLAG_DISCARD_DEPTHSTENCIL : 0u);
    del()(nullptr);
    ASSERT_TRUE(open());
    EXPECT_EQ(dev->created_with.swap_effect, v() == Version::Nine ? SWAPEFFECT_COPY : SWAPEFFECT_COPY_VSYNC);
    // The initial state: clamped linear sampling, blending factors, no lighting.
    EXPECT_EQ(dev->sampling_state(SAMP_ADDRESSU, TSS_ADDRESSU), TADDRESS_CLAMP);
    EXPECT_EQ(dev->sampling_state(SAMP_MIPFILTER, TSS_MIPFILTER), TEXF_LINEAR);
    EXPECT_EQ(dev->render_state(RS_SRCBLEND), BLEND_SRCALPHA);
    EXPECT_EQ(dev->render_state(RS_CULLMODE), CULL_NONE);
    EXPECT_EQ(dev->stage_state(TSS_COLOROP), TOP_DISABLE);
    EXPECT_EQ(dev->render_states.count(RS_EDGEANTIALIAS), v() == Version::Eight ? 1u : 0u);
    glxEnable(GLX_TEXTURE_2D);
    EXPECT_EQ(dev->stage_state(TSS_COLOROP), TOP_MODULATE);
    glxBlendFunc(GLX_ONE, 0x0305);  // one, one minus destination alpha
    EXPECT_EQ(dev->render_state(RS_SRCBLEND), BLEND_ONE);
    EXPECT_EQ(dev->render_state(RS_DESTBLEND), 8u);
    glxAlphaFunc(GLX_GREATER, 0.5f);
    EXPECT_EQ(dev->render_state(RS_ALPHAFUNC), 5u);
    EXPECT_EQ(dev->render_state(RS_ALPHAREF), 127u);
}

TEST_P(D3d, SphereMapGenerationSetsUpOnce) {
    ASSERT_TRUE(open());
    glxEnable(GLX_TEXTURE_2D);
    glxMatrixMode(GLX_MODELVIEW);
    glxEnable(GLX_TEXTURE_GEN_S);
    glxEnable(GLX_TEXTURE_GEN_T);
    EXPECT_EQ(dev->stage_state(TSS_COLOROP), TOP_MODULATE2X);
    EXPECT_EQ(dev->stage_state(TSS_TEXCOORDINDEX), TSS_TCI_CAMERASPACENORMAL);
    const Matrix t = dev->transform(TS_TEXTURE0);
    EXPECT_EQ(t.m[0][0], 0.5f);
    EXPECT_EQ(t.m[3][0], 0.5f);
    glxTranslatef(1, 0, 0);  // the model-view is still the current matrix
    EXPECT_EQ(dev->transform(TS_WORLD).m[3][0], 1.0f);
    glxDisable(GLX_TEXTURE_GEN_S);
    glxDisable(GLX_TEXTURE_GEN_T);
    EXPECT_EQ(dev->stage_state(TSS_COLOROP), TOP_MODULATE);
    EXPECT_EQ(dev->transform(TS_TEXTURE0), Matrix::identity());
    EXPECT_EQ(dev->stage_state(TSS_TEXTURETRANSFORMFLAGS), TTFF_DISABLE);
}

TEST_P(D3d, BackgroundIsThePreviousFrame) {
    ASSERT_TRUE(open());
    glxViewport(0, 0, 640, 480);
    glxDrawBackground(1);  // the first frame of a request: nothing yet
    EXPECT_TRUE(dev->draws.empty());
    EXPECT_EQ(swap(), 0);
    // This frame draws into a frame texture.
    EXPECT_NE(dev->render_target, dev->back_buffer);
    glxDrawBackground(1);
    EXPECT_TRUE(dev->draws.empty());  // the frame before was not off-screen
    EXPECT_EQ(swap(), 0);
    // The frame just ended was copied onto the back buffer before it was presented.
    ASSERT_FALSE(dev->draws.empty());
    EXPECT_TRUE(dev->draws.back().into_back_buffer);
    const int copied_from = dev->draws.back().texture;
    glxDrawBackground(2);
    ASSERT_FALSE(dev->draws.empty());
    const DeviceDraw& bg = dev->draws.back();
    EXPECT_EQ(bg.texture, copied_from);  // the previous frame
    EXPECT_FALSE(bg.into_back_buffer);
    EXPECT_FLOAT_EQ(bg.vertices[4], 0.25f);  // scale 2: the middle half of the frame
    EXPECT_FLOAT_EQ(bg.vertices[5], 0.75f);
    // A frame without a request gives the frame textures back.
    EXPECT_EQ(swap(), 0);
    EXPECT_EQ(swap(), 0);
    EXPECT_EQ(dev->render_target, dev->back_buffer);
    EXPECT_EQ(dev->live_objects(), 1);  // the depth surface
}

INSTANTIATE_TEST_SUITE_P(Versions, D3d, ::testing::Values(Version::Nine, Version::Eight),
                         [](const auto& info) { return info.param == Version::Nine ? "Nine" : "Eight"; });

}  // namespace
}  // namespace korvel
