// A full frame of a crowded wave (the planet full of marbles, chains burning, sparks,
// arcs and comet trails) drawn on the recording back end twice from the same queues: call
// by call, and through the draw batcher as the game renders it. The batched frame must
// draw the same triangles, each drawing state's in the same order and the blended ones in
// the same order whatever their state, in a small fraction of the draw calls.
#include <gtest/gtest.h>

#include <functional>

#include "graphics/recorded_frame.hpp"
#include "graphics/texture.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/render/recording_backend.hpp"
#include "wave_scene.hpp"

using namespace korvel;

namespace {

constexpr Vec2 view{800, 500};

struct RecordedFrames : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(open_view(view, true));
        reset_textures();
        install_game_textures();
    }
    void TearDown() override {
        reset_textures();
        close_view();
    }
};

// The frame drawn call by call, as render() would draw it without the batcher.
std::vector<RecordedGeometry> drawn_one_by_one(GraphicContext& context) {
    GlxRecorder& R = glx_recorder();
    R.geometry.clear();
    R.capture_geometry = true;
    R.other_matrix_changes = 0;
    Graphic::BeginDrawing(int(context.real_size.x), int(context.real_size.y));
    Graphic::SetCamera(context.camera, context.real_size, context.effective_size, context.xy_ratio, context.fov_y,
                       context.near, context.far);
    context.flush();
    Graphic::EndDrawing();
    R.capture_geometry = false;
    return std::move(R.geometry);
}

// The triangles of one render, batched as the game draws.
std::vector<test::FrameTriangle> rendered_triangles(GraphicContext& context) {
    GlxRecorder& R = glx_recorder();
    R.geometry.clear();
    R.capture_geometry = true;
    R.other_matrix_changes = 0;
    context.render();
    R.capture_geometry = false;
    return test::frame_triangles(R.geometry);
}

// One fire burst's sparks in front of the camera, every texture loaded.
struct FireBurst {
    GraphicContext context{game_context_options(view)};
    const KorvelR resources = make_theKorvelResources(nullptr);
    DrawingEffects effects{context, resources};
    std::function<bool(double)> burst;
    FireBurst() {
        effects.camera(pivot_identity);
        load_all_textures_handle();
        burst = effects.explosion(1, ExplosionCause::fire, {0, 0, -30});
    }
};

}  // namespace

TEST_F(RecordedFrames, AFullWaveFrameDrawsTheSameTrianglesInFewArrays) {
    GraphicContext context(game_context_options(view));
    WaveScene scene({.crowd = 240, .context = &context});
    load_all_textures_handle();
    // Play until the planet is full and a chain burns with its sparks and arcs.
    while (scene.frames() < 14 * 60 || scene.ignited_count() == 0 || scene.effects()->particle_count() < 200) {
        scene.frame();
        context.reset();
        ASSERT_LT(scene.frames(), 40 * 60) << "the wave never burnt";
    }
    scene.frame();
    ASSERT_GE(scene.marble_count(), 200u);

    const auto before = test::frame_triangles(drawn_one_by_one(context));
    const int calls_before = glx_recorder().counters.draws;

    GlxRecorder& R = glx_recorder();
    R.counters = {};
    R.capture_geometry = true;
    R.other_matrix_changes = 0;
    context.render();
    R.capture_geometry = false;
    const auto after = test::frame_triangles(R.geometry);

    EXPECT_EQ(test::compare_frames(before, after), "");
    EXPECT_GT(before.size(), 4000u);  // a full frame, not an empty one
    // Only the planet (lit, or sphere-mapped for its rim) leaves out the faces turned away:
    // a sprite's corners turn clockwise on the screen, and would vanish.
    constexpr std::uint32_t lit = 1u << 4, sphere_mapped = 1u << 5, culled = 1u << 7;
    std::size_t planet = 0, wrong = 0;
    for (const test::FrameTriangle& t : after) {
        const bool is_planet = t.state.caps & (lit | sphere_mapped);
        planet += is_planet;
        wrong += is_planet != bool(t.state.caps & culled);
    }
    EXPECT_GT(planet, 1000u);
    EXPECT_EQ(wrong, 0u);
    const BatchCounts& counts = context.batch_counts();
    EXPECT_EQ(counts.draws_asked, calls_before);
    EXPECT_EQ(counts.draws_sent, R.counters.draws);
    // Hundreds of sprites, sparks, arcs and trails go to the driver as a few arrays.
    EXPECT_GT(calls_before, 500);
    EXPECT_LT(R.counters.draws, 40) << "of " << calls_before;
    RecordProperty("draws_one_by_one", calls_before);
    RecordProperty("draws_batched", R.counters.draws);
}

// The sparks' arrays are kept from frame to frame: each render draws the sparks of the
// last update once, an update that no render followed leaves nothing behind, and a frame
// without sparks draws none.
TEST_F(RecordedFrames, EachRenderDrawsTheSparksOfTheLastUpdateOnce) {
    FireBurst scene;
    GraphicContext& context = scene.context;
    DrawingEffects& effects = scene.effects;
    auto& burst = scene.burst;
    ASSERT_TRUE(burst);
    auto rendered = [&] { return rendered_triangles(context); };
    const std::size_t spark_triangles = 2 * DrawingEffects::burst_particles;

    burst(0.1);
    effects.update(1.0 / 60);
    const auto first = rendered();
    EXPECT_EQ(first.size(), spark_triangles);

    burst(0.2);
    effects.update(1.0 / 60);
    burst(0.3);
    effects.update(1.0 / 60);
    const auto latest = rendered();
    EXPECT_EQ(latest.size(), spark_triangles) << "only the last update's sparks, once";

    // The same age drawn again in a frame of its own gives the same triangles.
    burst(0.3);
    effects.update(1.0 / 60);
    EXPECT_EQ(test::compare_frames(latest, rendered()), "");
    EXPECT_NE(test::compare_frames(first, latest), "") << "the sparks moved on";

    effects.update(1.0 / 60);
    EXPECT_EQ(rendered().size(), 0u);
}

// What a spark draws of the flare follows the flare: with visible parts switched off, and
// with the flare cleaned (its parts no longer known), the same burst at the same age draws
// whole cells; switched on again, or uploaded again, its parts.
TEST_F(RecordedFrames, SparksFollowTheFlaresPartsWhenTheyChange) {
    FireBurst scene;
    GraphicContext& context = scene.context;
    const KorvelR& resources = scene.resources;
    DrawingEffects& effects = scene.effects;
    auto& burst = scene.burst;
    ASSERT_TRUE(burst);
    // The burst's triangles at 0.1 s; `between` runs after the tick's sparks, before the
    // render. A texture uploaded again has another name: the names are left out.
    auto drawn = [&](const std::function<void()>& between = {}) {
        burst(0.1);
        effects.update(1.0 / 60);
        if (between) between();
        auto triangles = rendered_triangles(context);
        for (test::FrameTriangle& t : triangles) t.state.texture = 0;
        return triangles;
    };
    const auto parts = drawn();
    ASSERT_EQ(parts.size(), 2u * DrawingEffects::burst_particles);

    GraphicTexture_set_visible_parts(false);
    const auto whole = drawn();
    GraphicTexture_set_visible_parts(true);
    EXPECT_NE(test::compare_frames(parts, whole), "") << "the flare's parts are smaller than its cell";
    EXPECT_EQ(test::compare_frames(parts, drawn()), "");

    // Cleaned, the flare's parts are not known when the next tick's sparks are drawn...
    resources.Flare->clean();
    EXPECT_EQ(test::compare_frames(whole, drawn([] { load_all_textures_handle(); })), "");
    ASSERT_EQ(resources.Flare->state(), TextureState::uploaded);
    // ... and known again for the tick after the upload.
    EXPECT_EQ(test::compare_frames(parts, drawn()), "");
}

namespace {

// Where the corners of a frame's triangles lie, and their colours (alpha fades show there).
std::vector<float> corners_of(const std::vector<test::FrameTriangle>& triangles) {
    std::vector<float> out;
    for (const test::FrameTriangle& t : triangles)
        for (const RecordedVertex& c : t.corners) out.insert(out.end(), {c.x, c.y, c.z, float(c.colour)});
    return out;
}

// The effects of a game drawn frame after frame, each frame's tick with its game step.
struct AgeingEffects {
    GraphicContext context{game_context_options(view)};
    const KorvelR resources = make_theKorvelResources(nullptr);
    DrawingEffects effects{context, resources};
    AgeingEffects() {
        effects.camera(pivot_identity);
        load_all_textures_handle();
    }
    std::vector<float> frame(double step, const std::function<void()>& draw = {}) {
        effects.game_step(step);
        if (draw) draw();
        effects.update(1.0 / 60);
        std::vector<float> drawn = corners_of(rendered_triangles(context));
        context.reset();
        return drawn;
    }
};

}  // namespace

// An arc keeps its shape for 0.057 s of game time and a comet's trail retracts over game
// time: a paused game's arcs and trails stand still, and slow motion slows them by its ratio.
TEST_F(RecordedFrames, ArcsAndTrailsAgeWithTheGameNotTheFrame) {
    const LightningDrawing arc{.from = {-2, 0, -30}, .to = {2, 0, -30}, .normal_from = {0, 1, 0}, .normal_to = {0, 1, 0},
                               .normal_mid = {0, 1, 0}, .arc = 7};
    // Frames until the arc's shape changes, at a game step.
    auto arc_changes_after = [&](double step) {
        AgeingEffects e;
        auto draw = [&] { e.effects.lightning(arc); };
        const std::vector<float> first = e.frame(step, draw);
        EXPECT_FALSE(first.empty());
        for (int n = 1; n < 2000; ++n)
            if (e.frame(step, draw) != first) return n;
        return 2000;
    };
    EXPECT_EQ(arc_changes_after(0.0), 2000) << "paused";
    const int normal = arc_changes_after(1.0 / 60);
    EXPECT_EQ(normal, 3);
    const int slow = arc_changes_after(0.01 / 60);
    EXPECT_NEAR(slow, 100 * (normal + 0.42), 2) << "slow motion at a hundredth";

    // Frames until a comet's trail, once the comet has gone, has retracted.
    auto trail_gone_after = [&](double step) {
        AgeingEffects e;
        for (int i = 0; i < 30; ++i)
            e.frame(1.0 / 60, [&] { e.effects.marble({.position = {0.2 * i - 3.0, 0, -30}, .is_comet = true, .id = 1}); });
        const std::vector<float> gone = e.frame(step);
        EXPECT_FALSE(gone.empty()) << "the trail stays a while";
        for (int n = 1; n < 20000; ++n) {
            const std::vector<float> now = e.frame(step);
            if (step == 0.0 && now != gone) return -n;  // it moved in a pause
            if (now.empty()) return n;
        }
        return 20000;
    };
    EXPECT_EQ(trail_gone_after(0.0), 20000) << "paused: the trail stands as it was";
    const int trail = trail_gone_after(1.0 / 60);
    EXPECT_LT(trail, 200);
    EXPECT_NEAR(trail_gone_after(0.01 / 60), 100.0 * trail, 100.0) << "slow motion at a hundredth";
}
