// One scene (a sprite, a line of text, a lit mesh) drawn through the OpenGL back end's
// recorder and through both Direct3D back ends on the recording device: the drawing is
// the same, in the same order, up to the differences the back ends are allowed.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/render/d3d_backend.hpp"
#include "platform/render/d3d_recording_device.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/render/window_system_names.hpp"

namespace korvel {
namespace {

using namespace d3d;

int scene_window_cell;

void draw_scene() {
    const unsigned sprite = glxGenOneTexture(), font = glxGenOneTexture();
    const std::uint8_t texel[4] = {255, 255, 255, 255};
    for (unsigned t : {sprite, font}) {
        glxBindTexture(GLX_TEXTURE_2D, t);
        glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, 1, 1, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, texel);
    }
    glxViewport(0, 0, 640, 480);
    glxMatrixMode(GLX_PROJECTION);
    glxLoadIdentity();
    glxPerspective(45, 4.0 / 3.0, 1, 100);
    glxMatrixMode(GLX_MODELVIEW);
    glxLoadIdentity();

    // The sprite: a textured quad, half transparent.
    glxEnable(GLX_TEXTURE_2D);
    glxEnable(GLX_BLEND);
    glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
    glxBindTexture(GLX_TEXTURE_2D, sprite);
    glxColor4fSet(1, 1, 1, 0.5f);
    glxPushMatrix();
    glxTranslatef(0, 0, -5);
    glxRotateZf(30);
    glxDrawRect(-1, -1, 0, 0, 1, 1, 1, 1);
    glxPopMatrix();

    // The text: two glyph quads as one triangle list with a colour in every vertex.
    glxBindTexture(GLX_TEXTURE_2D, font);
    const float c = glx_color_slot(glxMakeColor4f(1, 0.5f, 0, 1));
    std::vector<float> text;
    for (int g = 0; g < 2; ++g) {
        const float x = float(g);
        const float quad[6][3] = {{x, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}, {x, 0, 0}, {x + 1, 1, 0}, {x + 1, 0, 0}};
        for (const auto& p : quad) text.insert(text.end(), {p[0], p[1], p[2], c, p[0] / 2, p[1]});
    }
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_COLOR | GLX_BIT_TEXTURE, text.data(), 6, 12, nullptr, 0);

    // The mesh: lit, indexed, its colour slot a place holder for the current colour.
    glxDisable(GLX_TEXTURE_2D);
    glxEnable(GLX_DEPTH_TEST);
    glxEnable(GLX_LIGHTING);
    glxEnable(GLX_LIGHT0);
    const float sun[4] = {0, 0, 1, 0};
    glxLightfv(GLX_LIGHT0, GLX_POSITION, sun);
    const float q[4] = {0.9238795f, 0, 0.3826834f, 0}, t[3] = {0, 0, -8};
    glxPushMatrix();
    glxPivotv4fv3f(q, t);
    glxColor4fSet(0, 1, 0, 1);
    const float mesh[4 * 7] = {-1, -1, 0, 0, 0, 1, 0, 1, -1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, -1, 1, 0, 0, 0, 1, 0};
    const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_NORMAL | GLX_BIT_COLOR_PLACE_HOLDER, mesh, 7, 4, idx, 6);
    glxPopMatrix();
}

// What a draw comes to, whichever back end made it.
struct Drawn {
    unsigned primitive = 0;  // GLX_TRIANGLES, GLX_TRIANGLE_STRIP or GLX_TRIANGLE_FAN
    int count = 0;           // vertices, or indices when indexed
    std::vector<float> first_position;
    std::array<int, 4> color{};  // of the first vertex, 0..255
    int texture = 0;             // 1 for the first texture drawn with, 0 for none
    friend bool operator==(const Drawn&, const Drawn&) = default;
};

std::array<int, 4> bytes_of(const GlxColor& c) {
    return {int(c.r * 255), int(c.g * 255), int(c.b * 255), int(c.a * 255)};
}

// The numbers textures get differ (the Direct3D back ends keep two names for
// themselves): count them by first use instead.
struct Order {
    std::map<int, int> seen;
    int operator()(int name) {
        if (name == 0) return 0;
        auto [it, fresh] = seen.emplace(name, int(seen.size()) + 1);
        return it->second;
    }
};

std::vector<Drawn> through_opengl() {
    glx_reset();
    glx_recorder_reset();
    glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    draw_scene();
    std::vector<Drawn> out;
    Order order;
    for (const RecordedDraw& d : glx_recorder().draws) {
        Drawn n{d.primitive, d.count, {d.first_vertex.begin(), d.first_vertex.begin() + 3}, {}, order(int(d.texture))};
        if ((d.vertex_type & GLX_BIT_COLOR_PLACE_HOLDER) == GLX_BIT_COLOR) {
            const std::uint32_t gl = std::bit_cast<std::uint32_t>(d.first_vertex[3]);
            n.color = {int(gl & 0xFF), int(gl >> 8 & 0xFF), int(gl >> 16 & 0xFF), int(gl >> 24)};
        } else {
            n.color = bytes_of(d.color);  // immediate quads and place holders: the current colour
        }
        out.push_back(n);
    }
    glx_reset();
    return out;
}

std::vector<Drawn> through_direct3d(Version v, std::vector<DeviceDraw>& raw) {
    glx_reset();
    d3d_backend_reset(v);
    RecordingDevice dev(v);
    d3d_install_system(v, &dev);
    const GlxLookup lookup = v == Version::Nine ? d3d9_glx_lookup : d3d8_glx_lookup;
    glx_fill_table(v == Version::Nine ? GLX_DX9 : GLX_DX8, lookup);
    reinterpret_cast<GlxCreateContextFn>(lookup("glxCreateContext"))(&scene_window_cell);
    draw_scene();
    std::vector<Drawn> out;
    Order order;
    for (const DeviceDraw& d : dev.draws) {
        const unsigned primitive = d.type == PT_TRIANGLELIST    ? GLX_TRIANGLES
                                   : d.type == PT_TRIANGLESTRIP ? GLX_TRIANGLE_STRIP
                                                                : GLX_TRIANGLE_FAN;
        const int count = d.indexed ? int(d.indices.size()) : int(d.vertex_count);
        Drawn n{primitive, count, {d.vertices.begin(), d.vertices.begin() + 3}, {}, order(d.texture)};
        // Every vertex the device draws carries its colour, in A R G B order.
        const int slot = (d.fvf & FVF_NORMAL) ? 6 : 3;
        const std::uint32_t argb = std::bit_cast<std::uint32_t>(d.vertices[std::size_t(slot)]);
        n.color = {int(argb >> 16 & 0xFF), int(argb >> 8 & 0xFF), int(argb & 0xFF), int(argb >> 24)};
        out.push_back(n);
    }
    EXPECT_EQ(dev.refused_draws, 0);
    EXPECT_EQ(dev.wrong_version_calls, 0);
    raw = dev.draws;
    reinterpret_cast<GlxDeleteContextFn>(lookup("glxDeleteContext"))(nullptr);
    EXPECT_EQ(dev.live_objects(), 0);
    d3d_backend_reset(v);
    d3d_install_system(v, nullptr);
    glx_reset();
    return out;
}

// The differences the back ends are allowed, as the comparison above absorbs them:
//   packed colours    OpenGL R G B A bytes, Direct3D A R G B words (compared as bytes)
//   quads             OpenGL's immediate fan takes the current colour; Direct3D's fan of two
//                     triangles carries it in every vertex (format 0x142)
//   place holders     OpenGL skips the slot; Direct3D fills it with the current colour
//   texture names     Direct3D keeps names 2 and 3 for its frame textures (compared by use)
//   vertex format     version 9 sets it with SetFVF, version 8 with SetVertexShader
TEST(D3dScene, EveryBackEndDrawsTheSameSceneInTheSameOrder) {
    const std::vector<Drawn> gl = through_opengl();
    std::vector<DeviceDraw> raw9, raw8;
    const std::vector<Drawn> dx9 = through_direct3d(Version::Nine, raw9);
    const std::vector<Drawn> dx8 = through_direct3d(Version::Eight, raw8);
    ASSERT_EQ(gl.size(), 3u);
    EXPECT_EQ(dx9, gl);
    EXPECT_EQ(dx8, gl);
    EXPECT_EQ(gl[0].color, (std::array<int, 4>{255, 255, 255, 127}));
    EXPECT_EQ(gl[2].color, (std::array<int, 4>{0, 255, 0, 255}));

    // The two Direct3D back ends give their devices exactly the same drawing.
    ASSERT_EQ(raw9.size(), raw8.size());
    for (std::size_t i = 0; i < raw9.size(); ++i) {
        // Bit for bit: packed colours are NaN patterns as floats.
        ASSERT_EQ(raw9[i].vertices.size(), raw8[i].vertices.size()) << i;
        EXPECT_EQ(std::memcmp(raw9[i].vertices.data(), raw8[i].vertices.data(), raw9[i].vertices.size() * 4), 0) << i;
        EXPECT_EQ(raw9[i].indices, raw8[i].indices) << i;
        EXPECT_EQ(raw9[i].fvf, raw8[i].fvf) << i;
        EXPECT_EQ(raw9[i].world, raw8[i].world) << i;
        EXPECT_EQ(raw9[i].projection, raw8[i].projection) << i;
    }
    // The sprite is drawn moved and turned: translate(0, 0, -5) then rotate 30 degrees.
    const Matrix& w = raw9[0].world;
    EXPECT_NEAR(w.m[0][0], 0.8660254f, 1e-6);
    EXPECT_NEAR(w.m[0][1], 0.5f, 1e-6);
    EXPECT_EQ(w.m[3][2], -5.0f);
    // The mesh's pivot: an eighth of a turn about y, at z = -8.
    EXPECT_NEAR(raw9[2].world.m[0][0], 0.7071068f, 1e-6);
    EXPECT_EQ(raw9[2].world.m[3][2], -8.0f);
    EXPECT_EQ(raw9[1].world, Matrix::identity());
}

}  // namespace
}  // namespace korvel
