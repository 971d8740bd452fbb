// The planet's passes (the lit solid through the sphere map, then the additive rim) drawn
// through the OpenGL recorder and through each Direct3D back end on the recording device:
// worked out from the state each draw was made in, the colour after the texture stage is
// the same on every back end, whether the device generates sphere-map coordinates (its
// stage then modulates twice over) or not, and whether the shading texture is there.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game/core/draw_game.hpp"
#include "platform/render/d3d_backend.hpp"
#include "platform/render/d3d_recording_device.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/render/sphere_map_scale.hpp"
#include "platform/render/window_system_names.hpp"

namespace korvel {
namespace {

using namespace d3d;

struct Rgba {
    double r = 0, g = 0, b = 0, a = 0;
};
double unit(double v) { return std::clamp(v, 0.0, 1.0); }

// The one texel of both textures.
constexpr Rgba texel{0.6, 0.7, 0.8, 0.9};

// A vertex whose normal meets the light at this cosine: 0 (the silhouette) to 0.9. At 1 the
// lit blue (0.099 * 0.99 + 0.95 * 0.99 = 1.04) is more than one, which OpenGL clamps before
// the texture and a doubling stage only after it: 1/26 brighter there on Direct3D, and
// the same everywhere else.
constexpr double facings[] = {0.0, 0.5, 0.9};

// One triangle of unit normals, drawn as the mesh.
void draw_mesh() {
    const float v[18] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1};
    glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_NORMAL, v, 6, 3, nullptr, 0);
}

// Both passes, with the shading texture or without it; both textures hold the one texel.
void draw_planet(bool with_shading) {
    const unsigned shading = glxGenOneTexture(), rim = glxGenOneTexture();
    const std::uint8_t bytes[4] = {153, 178, 204, 229};
    for (unsigned t : {shading, rim}) {
        glxBindTexture(GLX_TEXTURE_2D, t);
        glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, 1, 1, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, bytes);
    }
    glxEnable(GLX_TEXTURE_2D);
    glxEnable(GLX_BLEND);
    glxEnable(GLX_CULL_FACE);
    draw_planet_passes(
        draw_mesh,
        [&] {
            glxBindTexture(GLX_TEXTURE_2D, shading);
            return with_shading;
        },
        [&] {
            glxBindTexture(GLX_TEXTURE_2D, rim);
            return true;
        });
}

int cap_bit(unsigned cap) {
    for (std::size_t k = 0; k < std::size(recorded_caps); ++k)
        if (recorded_caps[k] == cap) return 1 << k;
    return 0;
}

// OpenGL's fixed pipeline: the lit colour (or the vertex colour) clamped, then modulated by
// the texel.
Rgba through_opengl(const RecordedDraw& d, double facing) {
    const RecordedLighting& L = d.lighting;
    Rgba c{unit(d.color.r), unit(d.color.g), unit(d.color.b), unit(d.color.a)};
    if (d.caps & cap_bit(GLX_LIGHTING)) {
        auto lit = [&](float GlxColor::*m) {
            double v = double(L.model_ambient.*m) * (L.material_ambient.*m);
            if (d.light0) v += double(L.light0_ambient.*m) * (L.material_ambient.*m) + double(L.light0_diffuse.*m) * (L.material_diffuse.*m) * facing;
            return unit(v);
        };
        c = {lit(&GlxColor::r), lit(&GlxColor::g), lit(&GlxColor::b), unit(L.material_diffuse.a)};
    }
    if (d.caps & cap_bit(GLX_TEXTURE_2D)) {
        EXPECT_EQ(L.tex_env_mode, int(GLX_MODULATE));
        c = {c.r * texel.r, c.g * texel.g, c.b * texel.b, c.a * texel.a};
    }
    return c;
}

// A Direct3D device's fixed pipeline: the lit colour (or the vertex's, white without one)
// clamped, then stage 0's colour and alpha operations on the texel and that colour.
Rgba through_direct3d(const DeviceDraw& d, double facing) {
    auto rs = [&](std::uint32_t s) { return d.render_states.count(s) ? d.render_states.at(s) : 0u; };
    auto ts = [&](std::uint32_t s) { return d.stage0.count(s) ? d.stage0.at(s) : 0u; };
    Rgba c{1, 1, 1, 1};
    EXPECT_FALSE(d.fvf & FVF_DIFFUSE);  // the mesh carries no colour
    if (rs(RS_LIGHTING)) {
        EXPECT_EQ(rs(RS_DIFFUSEMATERIALSOURCE), MCS_MATERIAL);
        const Material& m = d.material;
        const std::uint32_t a = rs(RS_AMBIENT);
        const Rgba ambient{(a >> 16 & 0xFF) / 255.0, (a >> 8 & 0xFF) / 255.0, (a & 0xFF) / 255.0, 1};
        auto lit = [&](double Rgba::*channel, float ColorValue::*m_of) {
            double v = ambient.*channel * (m.ambient.*m_of);
            for (const Light& l : d.lights_on)
                v += double(l.ambient.*m_of) * (m.ambient.*m_of) + double(l.diffuse.*m_of) * (m.diffuse.*m_of) * facing;
            return unit(v);
        };
        c = {lit(&Rgba::r, &ColorValue::r), lit(&Rgba::g, &ColorValue::g), lit(&Rgba::b, &ColorValue::b), unit(m.diffuse.a)};
    }
    auto stage = [](std::uint32_t op, double t, double diffuse) {
        if (op == TOP_MODULATE) return t * diffuse;
        if (op == TOP_MODULATE2X) return unit(2 * t * diffuse);
        EXPECT_EQ(op, TOP_DISABLE);
        return diffuse;
    };
    if (ts(TSS_COLOROP) != TOP_DISABLE) {
        EXPECT_EQ(ts(TSS_COLORARG1), TA_TEXTURE);
        EXPECT_EQ(ts(TSS_COLORARG2), TA_DIFFUSE);
    }
    const std::uint32_t op = ts(TSS_COLOROP), alpha_op = ts(TSS_ALPHAOP);
    return {stage(op, texel.r, c.r), stage(op, texel.g, c.g), stage(op, texel.b, c.b), stage(alpha_op, texel.a, c.a)};
}

std::vector<RecordedDraw> drawn_on_opengl(bool with_shading) {
    glx_reset();
    glx_recorder_reset();
    glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    draw_planet(with_shading);
    std::vector<RecordedDraw> draws = glx_recorder().draws;
    glx_reset();
    return draws;
}

int window_cell;

// The device's draws of what draw() draws on a Direct3D back end (with or without the
// device's texture coordinate generation).
std::vector<DeviceDraw> drawn_on_direct3d(Version v, bool texgen, const std::function<void()>& draw) {
    glx_reset();
    d3d_backend_reset(v);
    RecordingDevice dev(v);
    if (!texgen) dev.caps.vertex_processing_caps = 0;
    d3d_install_system(v, &dev);
    const GlxLookup lookup = v == Version::Nine ? d3d9_glx_lookup : d3d8_glx_lookup;
    glx_fill_table(v == Version::Nine ? GLX_DX9 : GLX_DX8, lookup);
    reinterpret_cast<GlxCreateContextFn>(lookup("glxCreateContext"))(&window_cell);
    EXPECT_EQ(glx_sphere_map_color_scale(), texgen ? 2.0f : 1.0f);
    draw();
    std::vector<DeviceDraw> draws = dev.draws;
    reinterpret_cast<GlxDeleteContextFn>(lookup("glxDeleteContext"))(nullptr);
    d3d_backend_reset(v);
    d3d_install_system(v, nullptr);
    glx_reset();
    return draws;
}

struct Case {
    const char* name;
    Version version;
    bool texgen, shading;
};

TEST(PlanetPasses, EveryBackEndGivesTheSameColoursAfterTheTextureStage) {
    const Case cases[] = {
        {"Direct3D 9", Version::Nine, true, true},
        {"Direct3D 8", Version::Eight, true, true},
        {"Direct3D 9 without coordinate generation", Version::Nine, false, true},
        {"Direct3D 9 without the shading texture", Version::Nine, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RecordedDraw> gl = drawn_on_opengl(c.shading);
        const std::vector<DeviceDraw> dx = drawn_on_direct3d(c.version, c.texgen, [&c] { draw_planet(c.shading); });
        ASSERT_EQ(gl.size(), 2u);
        ASSERT_EQ(dx.size(), 2u);
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "the lit solid" : "the rim");
            const bool mapped = pass == 1 || c.shading;
            // The stage keeps its doubling where the device generates the coordinates: the
            // pass halves what it modulates instead.
            EXPECT_EQ(dx[pass].stage0.at(TSS_COLOROP), !mapped ? TOP_DISABLE : c.texgen ? TOP_MODULATE2X : TOP_MODULATE);
            // Only the faces toward the viewer, as OpenGL culls them.
            EXPECT_TRUE(gl[pass].caps & cap_bit(GLX_CULL_FACE));
            EXPECT_EQ(dx[pass].render_states.at(RS_CULLMODE), CULL_CW);
            for (double facing : facings) {
                const Rgba want = through_opengl(gl[pass], facing), got = through_direct3d(dx[pass], facing);
                const std::string at = "facing the light at " + std::to_string(facing);
                EXPECT_NEAR(got.r, want.r, 1.5 / 255) << at;
                EXPECT_NEAR(got.g, want.g, 1.5 / 255) << at;
                EXPECT_NEAR(got.b, want.b, 1.5 / 255) << at;
                EXPECT_NEAR(got.a, want.a, 1.5 / 255) << at;
            }
        }
        // The planet's own blue, lit head-on by the camera light's 0.9, is what OpenGL shows.
        const Rgba solid = through_opengl(gl[0], 0.9);
        if (c.shading) {
            EXPECT_NEAR(solid.b, unit(0.099 * 0.99 + 0.95 * 0.99 * 0.9) * texel.b, 1e-3);
        }
        // The rim adds the fall-off's colour at half strength.
        EXPECT_NEAR(through_opengl(gl[1], 0).a, 0.5 * texel.a, 1e-6);
    }
}

// The game's layers on each Direct3D back end: the environment, the waiting marbles' glows,
// their trails and the interface reach the device with depth buffering and depth writes
// off; every other layer with depth buffering on, the planet's and the marbles' writing.
TEST(GameLayers, EveryDirect3DBackEndDrawsTheFiveLayersOverTheDepth) {
    for (Version v : {Version::Nine, Version::Eight}) {
        SCOPED_TRACE(v == Version::Nine ? "Direct3D 9" : "Direct3D 8");
        const std::vector<DeviceDraw> draws = drawn_on_direct3d(v, true, [] {
            GraphicContext context(game_context_options({640, 480}));
            for (int layer = 0; layer < KorvelNbLayers; ++layer)
                context.add_to_render(layer, {}, [] { glxDrawRect(-0.1f, -0.1f, 0, 0, 0.1f, 0.1f, 1, 1); });
            context.flush();
        });
        ASSERT_EQ(draws.size(), std::size_t(KorvelNbLayers));
        auto state = [&](int layer, std::uint32_t s) {
            const auto& states = draws[std::size_t(layer)].render_states;
            return states.count(s) ? int(states.at(s)) : -1;
        };
        for (int layer = 0; layer < KorvelNbLayers; ++layer) {
            SCOPED_TRACE(layer);
            const bool over = layer == KorvelEnvironmentLayer || layer == KorvelAboveMarbleLayer ||
                              layer == KorvelBackgroundLayer || layer == KorvelMainMenuLayer || layer == KorvelTopLayer;
            if (over) {
                EXPECT_EQ(state(layer, RS_ZENABLE), 0);
                EXPECT_EQ(state(layer, RS_ZWRITEENABLE), 0);
            } else {
                EXPECT_EQ(state(layer, RS_ZENABLE), 1);
            }
        }
        for (int layer : {KorvelShapeLayer, KorvelMarbleLayer}) EXPECT_EQ(state(layer, RS_ZWRITEENABLE), 1) << layer;
    }
}

}  // namespace
}  // namespace korvel
