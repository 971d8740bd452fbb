// The draw batcher, on the recording back end: a frame drawn through it draws what the
// same calls draw one by one, in few arrays, and leaves the driver in the state the calls
// asked for.
#include "graphics/draw_batcher.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "graphics/graphic_context.hpp"
#include "foundation/error.hpp"
#include "graphics/recorded_frame.hpp"
#include "platform/render/recording_backend.hpp"

using namespace korvel;

namespace {

constexpr int plain_layer = 2, depth_layer = 4;

// A textured sprite at x, decal or additive, as the game's sprites draw themselves.
DrawProc sprite(unsigned texture, float x, bool additive, float alpha = 1.0f) {
    return [=] {
        glxEnable(GLX_TEXTURE_2D);
        glxBindTexture(GLX_TEXTURE_2D, texture);
        if (additive) Graphic::AdditiveMode();
        glxColor4fSet(1, 0.5f, 0.25f, alpha);
        glxPushMatrix();
        glxTranslatef(x, 1, -10);
        glxRotateZf(30);
        Graphic::DrawSprite3D(2, 2, Rect{0, 0, 1, 1});
        glxPopMatrix();
        if (additive) Graphic::DecalMode();
    };
}

// A lit mesh: normals, so it must reach the driver as it is, in its place.
DrawProc lit_triangle() {
    return [] {
        static const float v[] = {0, 0, -5, 0, 0, 1, 1, 0, -5, 0, 0, 1, 0, 1, -5, 0, 0, 1};
        glxDisable(GLX_TEXTURE_2D);
        glxEnable(GLX_LIGHTING);
        glxDrawArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_NORMAL, v, 6, 3, nullptr, 0);
        glxDisable(GLX_LIGHTING);
    };
}

// A picture over the whole view with its own projection, as the blur draws.
DrawProc own_projection_quad() {
    return [] {
        glxMatrixMode(GLX_PROJECTION);
        glxPushMatrix();
        glxLoadIdentity();
        glxMatrixMode(GLX_MODELVIEW);
        glxPushMatrix();
        glxLoadIdentity();
        glxEnable(GLX_TEXTURE_2D);
        glxBindTexture(GLX_TEXTURE_2D, 9);
        glxDrawRect(-1, -1, 0, 0, 1, 1, 1, 1);
        glxMatrixMode(GLX_PROJECTION);
        glxPopMatrix();
        glxMatrixMode(GLX_MODELVIEW);
        glxPopMatrix();
    };
}

struct Batching : ::testing::Test {
    void SetUp() override {
        glx_recorder_reset();
        glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    }
    void TearDown() override { glx_reset(); }

    // Both layers start in the blended mode, as the game's layers do.
    static void decal(const DrawProc& draw) {
        Graphic::DecalMode();
        draw();
    }
    GraphicContext context{GraphicContextOptions{.size = {800, 500},
                                                 .camera = Pivot{quat_rotation(0.3, 0, 1, 0), Vec3{1, 2, 3}},
                                                 .nb_layers = 8,
                                                 .layers_stub = {{plain_layer, decal}, {depth_layer, decal}},
                                                 .sorted_layers = {depth_layer},
                                                 .additive_last_layers = {depth_layer}}};

    struct Frame {
        std::vector<test::FrameTriangle> triangles;
        int draws = 0;
        // The driver's state once the frame is drawn.
        std::set<unsigned> enabled;
        unsigned texture = 0, blend_src = 0, blend_dst = 0;
        bool depth_mask = false;
        GlxColor colour;
        std::map<unsigned, int> matrix_depth;
    };
    // The queued frame drawn by render(), with the batcher or without.
    Frame draw(bool batching, const std::function<void()>& queue) {
        glx_recorder_reset();  // both frames start from the same driver state
        GlxRecorder& R = glx_recorder();
        R.capture_geometry = true;
        queue();
        context.batching = batching;
        context.render();
        R.capture_geometry = false;
        return {test::frame_triangles(R.geometry), R.counters.draws, R.enabled, R.bound_texture, R.blend_src,
                R.blend_dst, R.depth_mask, R.vertex_color, R.matrix_depth};
    }
    void expect_same_picture_and_state(const Frame& one_by_one, const Frame& batched) {
        EXPECT_EQ(test::compare_frames(one_by_one.triangles, batched.triangles), "");
        EXPECT_EQ(batched.enabled, one_by_one.enabled);
        EXPECT_EQ(batched.texture, one_by_one.texture);
        EXPECT_EQ(batched.blend_src, one_by_one.blend_src);
        EXPECT_EQ(batched.blend_dst, one_by_one.blend_dst);
        EXPECT_EQ(batched.depth_mask, one_by_one.depth_mask);
        EXPECT_EQ(batched.colour, one_by_one.colour);
        EXPECT_EQ(batched.matrix_depth, one_by_one.matrix_depth);
    }
};

}  // namespace

TEST_F(Batching, APlainLayerDrawsAsAskedWithOnlyAdditiveRunsGrouped) {
    auto queue = [&] {
        // Queued newest first: drawn A, B, C, D, E, lit, quad, G.
        const DrawProc draws[] = {sprite(1, 0, false),     sprite(2, 1, true), sprite(3, 2, true), sprite(2, 3, true),
                                  sprite(1, 4, false),     lit_triangle(),     own_projection_quad(),
                                  sprite(1, 5, false, 0.5f)};
        for (auto it = std::rbegin(draws); it != std::rend(draws); ++it) context.add_to_render(plain_layer, {}, *it);
    };
    const Frame one_by_one = draw(false, queue);
    const Frame batched = draw(true, queue);
    expect_same_picture_and_state(one_by_one, batched);
    // A, B with D, C, E, the lit triangle, the quad (drawn before its projection is given
    // back), G: the decal sprites and the mesh keep their places.
    EXPECT_EQ(one_by_one.draws, 8);
    EXPECT_EQ(batched.draws, 7);
    EXPECT_EQ(context.batch_counts().draws_asked, 8);
    EXPECT_EQ(context.batch_counts().draws_batched, 7);
}

TEST_F(Batching, ADepthTestedLayerDrawsItsSpritesThenItsGlowsInOneArrayEach) {
    auto queue = [&] {
        for (int i = 0; i < 50; ++i) {
            const Vec3 at{0, 0, double(i) * 0.1};
            context.add_to_render(depth_layer, at, sprite(1, float(i), false));
            context.add_to_render(depth_layer, at + Vec3{0, 0, 0.01}, sprite(2, float(i), true));
        }
    };
    const Frame one_by_one = draw(false, queue);
    const Frame batched = draw(true, queue);
    expect_same_picture_and_state(one_by_one, batched);
    EXPECT_EQ(one_by_one.draws, 100);
    EXPECT_EQ(batched.draws, 2);
}

TEST_F(Batching, AThrowingDrawingGivesTheTableBack) {
    const GlxTable before = glx_table;
    context.add_to_render(plain_layer, {}, [] { throw Error("broken drawing"); });
    EXPECT_THROW(context.render(), Error);
    EXPECT_EQ(glx_table.glxDrawRect, before.glxDrawRect);
    EXPECT_EQ(glx_table.glxEnable, before.glxEnable);
    EXPECT_EQ(glx_table.glxGetError, before.glxGetError);
}

// A texture deleted while the batcher holds its name as bound, and a new one made under the
// same name: the new texture's image must go to it, not to no texture.
TEST_F(Batching, ATextureMadeUnderTheNameOfADeletedOneIsBoundForItsImage) {
    unsigned bound_for_image = 0;
    context.add_to_render(plain_layer, {}, [&] {
        sprite(5, 0, false)();
        glxDeleteOneTexture(5);
        glxBindTexture(GLX_TEXTURE_2D, 5);  // the driver gave the name out again
        glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MAG_FILTER, int(GLX_LINEAR));
        bound_for_image = glx_recorder().bound_texture;
    });
    context.batching = true;
    context.render();
    EXPECT_EQ(bound_for_image, 5u);
}
