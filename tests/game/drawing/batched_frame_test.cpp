// A full frame of a crowded wave (the planet full of marbles, chains burning, sparks,
// arcs and comet trails) drawn on the recording back end twice from the same queues: call
// by call, and through the draw batcher as the game renders it. The batched frame must
// draw the same triangles, each drawing state's in the same order and the blended ones in
// the same order whatever their state, in a small fraction of the draw calls.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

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
    // Play until the planet is full and a chain burns with its sparks and arcs. Its fire
    // comets leave no trail: none of them was made in mode info.
    while (scene.frames() < 14 * 60 || scene.ignited_count() == 0 || scene.effects()->particle_count() < 200) {
        scene.frame();
        ASSERT_EQ(context.queued(KorvelBetweenShapeMarbleLayer), 0u) << "a trail at frame " << scene.frames();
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

    // Frames until a comet's trail, once the comet has gone, has retracted. The world draws
    // it each tick with its age in game time.
    auto trail_gone_after = [&](double step) {
        AgeingEffects e;
        auto head = std::make_shared<TrailHead>(TrailHead{.is_active = true});
        auto trail = e.effects.trail(head);
        double age = 0.0;
        auto draw = [&](double dt) {
            return [&, dt] {
                age += dt;
                trail(age);
            };
        };
        for (int i = 0; i < 30; ++i) {
            head->position = {0.2 * i - 3.0, 0, -30};
            e.frame(1.0 / 60, draw(1.0 / 60));
        }
        head->is_gone = true;
        const std::vector<float> gone = e.frame(step, draw(step));
        EXPECT_FALSE(gone.empty()) << "the trail stays a while";
        for (int n = 1; n < 20000; ++n) {
            const std::vector<float> now = e.frame(step, draw(step));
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

// The depth state of a wave's frame, layer by layer: a probe at the head of every layer's
// queue shows what the layer starts with. The environment, the waiting marbles' glows, their
// trails and the interface draw over the depth; the planet and the marbles test and write it.
TEST_F(RecordedFrames, FiveLayersDrawOverTheDepthAndThePlanetAndMarblesUnderIt) {
    GraphicContext context(game_context_options(view));
    WaveScene scene({.context = &context});
    load_all_textures_handle();
    // Into the play: marbles on the planet.
    while (scene.frames() < 8 * 60) {
        scene.frame();
        context.reset();
    }
    scene.frame();
    // And a puzzle's marbles waiting on their senders around it, glowing.
    for (int i = 0; i < 3; ++i)
        scene.effects()->waiting_marble({.position = {6.0 * std::cos(i), 6.0 * std::sin(i), 0}, .kind = i, .id = std::uintptr_t(i + 1)});
    auto colour_of = [](int layer) { return glxMakeColor4f(float(layer + 1) / 16.0f, 0.5f, 0.25f, 1.0f); };
    for (int layer = 0; layer < KorvelNbLayers; ++layer) {
        // Newest first on a plain layer, farthest first on the sorted one.
        const Vec3 first = context.is_sorted_layer(layer) ? context.camera.T - 1000.0 * context.camera_z : Vec3{};
        context.add_to_render(layer, first, [layer] {
            glxColor4f(float(layer + 1) / 16.0f, 0.5f, 0.25f, 1.0f);
            glxDrawRect(-0.01f, -0.01f, 0, 0, 0.01f, 0.01f, 1, 1);
        });
    }
    const auto triangles = rendered_triangles(context);
    constexpr std::uint32_t depth_test = 1u << 2;
    const std::set<int> over_depth{KorvelEnvironmentLayer, KorvelAboveMarbleLayer, KorvelBackgroundLayer, KorvelMainMenuLayer,
                                   KorvelTopLayer};
    // Each layer's probe, then the layer's triangles up to the next layer's probe (the
    // additive layers may draw their probe after their own glows: they are depth-tested
    // alike, and a layer over the depth begins with its probe).
    std::map<int, std::vector<const test::FrameTriangle*>> by_layer;
    int layer = -1;
    for (const test::FrameTriangle& t : triangles) {
        for (int l = layer + 1; l < KorvelNbLayers; ++l)
            if (t.corners[0].colour == colour_of(l)) {
                layer = l;
                break;
            }
        by_layer[layer].push_back(&t);
    }
    ASSERT_EQ(by_layer.count(-1), 0u) << "something drawn before the first layer's probe";
    for (int l = 0; l < KorvelNbLayers; ++l) {
        SCOPED_TRACE(l);
        ASSERT_FALSE(by_layer[l].empty()) << "no probe";
        const test::FrameTriangle& probe = *by_layer[l].front();
        ASSERT_EQ(probe.corners[0].colour, colour_of(l));
        const bool tested = probe.state.caps & depth_test;
        if (over_depth.count(l)) {
            EXPECT_FALSE(tested);
            EXPECT_FALSE(probe.state.depth_mask);
            // Nothing drawn there tests the depth, so nothing there writes it either.
            for (const test::FrameTriangle* t : by_layer[l]) EXPECT_FALSE(t->state.caps & depth_test) << test::describe(*t);
        } else {
            EXPECT_TRUE(tested);
        }
    }
    for (int l : {KorvelShapeLayer, KorvelMarbleLayer}) {
        SCOPED_TRACE(l);
        EXPECT_GT(by_layer[l].size(), 100u) << "the planet and the marbles are drawn";
        for (const test::FrameTriangle* t : by_layer[l]) {
            EXPECT_TRUE(t->state.caps & depth_test) << test::describe(*t);
            if (!test::is_additive(t->state)) EXPECT_TRUE(t->state.depth_mask) << test::describe(*t);
        }
    }
    EXPECT_GT(by_layer[KorvelAboveMarbleLayer].size(), 3u) << "the waiting marbles glow";
}

namespace {

// What a spark drew in one frame, whole (visible parts off): its size across and its alpha.
struct SparkLook {
    bool drawn = false;
    double size = 0.0, alpha = 0.0;
};

}  // namespace

// A burning marble's flares flash and fade along their curves, and a waiting marble's glow
// rises, flickers, holds and falls along its own: sampled through their life, each drawn
// spark's size (against its size at one point, as each draws its own size) and alpha.
TEST_F(RecordedFrames, FlaresGrowAndFadeAlongTheirCurvesThroughTheirLife) {
    GraphicTexture_set_visible_parts(false);
    GraphicContext context(game_context_options(view));
    const KorvelR resources = make_theKorvelResources(nullptr);
    DrawingEffects effects(context, resources);
    effects.camera(pivot_identity);
    load_all_textures_handle();
    auto look = [&](GameEffects::EffectDraw& spark, double age) {
        effects.update(1.0 / 60);
        spark(age);
        effects.update(1.0 / 60);
        const auto t = rendered_triangles(context);
        SparkLook l;
        if (t.size() != 2) return l;
        const RecordedVertex &a = t[0].corners[0], &b = t[0].corners[1];
        l.drawn = true;
        l.size = std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
        l.alpha = double(a.colour >> 24) / 255.0;
        return l;
    };
    struct Sample {
        double t, size, alpha;  // alpha below 0: not drawn
    };
    struct Case {
        const char* name;
        std::function<GameEffects::EffectDraw()> make;
        double reference_t, reference_size;
        std::vector<Sample> samples;
    } cases[] = {
        {"fire", [&] { return effects.flare(2, {0, 0, -30}, MarbleMode::fire, false, false); }, 0.2, 2.0,
         {{0.0, 0.8, 0.3}, {0.1, 1.76, 0.27}, {0.2, 2.0, 0.24}, {0.5, 0.8, 0.15}, {0.99, 0.008, 0.003}}},
        {"comet fire", [&] { return effects.flare(2, {0, 0, -30}, MarbleMode::fire, true, false); }, 0.2, 2.0,
         {{0.0, 0.92, 0.3}, {0.1, 1.784, 0.27}, {0.5, 0.92, 0.15}, {0.99, 0.2072, 0.003}}},
        {"eternal fire", [&] { return effects.flare(2, {0, 0, -30}, MarbleMode::fire, false, true); }, 0.2, 1.4,
         {{0.0, 0.68, 0.3}, {0.1, 1.256, 0.27}, {0.5, 0.68, 0.15}}},
        {"waiting glow", [&] { return effects.waiting_flare(2, {0, 0, -30}); }, 0.25, 1.7,
         {{0.0, 0.2, -1.0}, {0.1, 1.4, 0.225}, {0.25, 1.7, 0.315}, {0.75, 1.52, 0.125}, {0.875, 0.56, 0.039}}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameEffects::EffectDraw spark = c.make();
        ASSERT_TRUE(spark);
        // Its life: the age from which it answers that it is over.
        double lo = 0.0, hi = 5.0;
        for (int i = 0; i < 60; ++i) (spark(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
        const double life = lo;
        ASSERT_GT(life, 0.2);
        const SparkLook reference = look(spark, c.reference_t * life);
        ASSERT_TRUE(reference.drawn);
        for (const Sample& s : c.samples) {
            SCOPED_TRACE(s.t);
            const SparkLook l = look(spark, s.t * life);
            EXPECT_EQ(l.drawn, s.alpha >= 0.0);
            if (!l.drawn) continue;
            EXPECT_NEAR(l.size / reference.size * c.reference_size, s.size, 0.01);
            EXPECT_NEAR(l.alpha, s.alpha, 1.0 / 255);
        }
    }
    GraphicTexture_set_visible_parts(true);
}

// A wave sending ice comets draws no trail behind them either.
TEST_F(RecordedFrames, IceCometsLeaveNoTrail) {
    GraphicContext context(game_context_options(view));
    WaveScene scene({.mode = "Genesis_L3_1CubicBaseIceNormal", .context = &context});
    load_all_textures_handle();
    int comet_frames = 0;
    while (comet_frames < 60) {
        scene.frame();
        ASSERT_EQ(context.queued(KorvelBetweenShapeMarbleLayer), 0u) << "a trail at frame " << scene.frames();
        context.reset();
        for (const auto& m : scene.world().Marble_)
            if (m->parameter.mode == MarbleMode::ice && m->test.logic.type.is_comet.now) {
                ++comet_frames;
                break;
            }
        ASSERT_LT(scene.frames(), 90 * 60) << "no ice comet flew";
    }
}
