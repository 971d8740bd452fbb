/*
 * Checks in which order a graphic context runs queued draw closures, what a rendered frame does
 * around them, and how screen points map into the scene. Tests of order alone call flush() with
 * closures that note they ran. Those that call render() on the recording back end first fill the
 * global glx table with it, reset the table at the end, and read the result from counters or from
 * the recorder.
 */
#include "graphics/graphic_context.hpp"

#include <gtest/gtest.h>
#include <algorithm>

#include <string>
#include <vector>

#include "platform/render/recording_backend.hpp"

using namespace korvel;

namespace {
constexpr int marble_layer = 4;

GraphicContext sorted_context() {
    return GraphicContext(GraphicContextOptions{.size = {1280, 800}, .nb_layers = 12, .sorted_layers = {marble_layer}});
}
}  // namespace

TEST(GraphicContext, SortedSlotsBucketDepthOverMinusTenToTen) {
    auto ctx = sorted_context();
    // Depths -10 to 10 spread over slots 0 to 1023: depth 0 gives 10 / 20 * 1023 = 511.5, cut to
    // 511. Depths beyond the range land in the end slots.
    struct Case {
        double depth;
        int slot;
    } cases[] = {{-10, 0}, {0, 511}, {10, 1023}, {-50, 0}, {50, 1023}};
    for (auto c : cases) EXPECT_EQ(ctx.sorted_slot_of(c.depth), c.slot) << c.depth;
}

TEST(GraphicContext, DrawOrderOfSortedAndPlainLayers) {
    auto ctx = sorted_context();
    std::vector<std::string> order;
    // The name is captured by value because the closure runs in flush(), after the parameter has
    // gone.
    auto note = [&](std::string s) { return [&order, s] { order.push_back(s); }; };
    // The camera looks along +z, so depth is the z coordinate.
    ctx.add_to_render(marble_layer, {0, 0, 5}, note("far"));
    ctx.add_to_render(marble_layer, {0, 0, -5}, note("near-first"));
    ctx.add_to_render(marble_layer, {0, 0, -5}, note("near-later"));
    ctx.add_to_render(2, {}, note("plain-1"));
    ctx.add_to_render(2, {}, note("plain-2"));
    ctx.add_to_render(2, {}, note("plain-3"));
    ctx.flush();
    // Layer 2 runs before layer 4 although filled later. A plain layer runs its newest entry
    // first; the sorted one goes from low depth to high, and newest first where depths are equal.
    EXPECT_EQ(order, (std::vector<std::string>{"plain-3", "plain-2", "plain-1", "near-later", "near-first", "far"}));
    ctx.reset();
    EXPECT_EQ(ctx.queued(marble_layer), 0u);
    EXPECT_EQ(ctx.queued(2), 0u);
}

TEST(GraphicContext, EveryWrapperRunsEvenWithAnEmptyQueue) {
    int calls = 0;
    // The stub receives the layer's drawing as d and must call it itself. Nothing is queued, yet
    // each flush must reach it.
    GraphicContext ctx(GraphicContextOptions{.layers_stub = {{5, [&](const DrawProc& d) {
                                                                 ++calls;
                                                                 d();
                                                             }}}});
    ctx.flush();
    ctx.flush();
    EXPECT_EQ(calls, 2);
}

TEST(GraphicContext, FrameAfterResizeDrawsNothingAndKeepsSnapshotsForTheNextFrame) {
    glx_recorder_reset();
    glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    auto ctx = sorted_context();
    int drawn = 0, done = 0;
    ctx.add_to_render(2, {}, [&] { ++drawn; });
    ctx.render();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(ctx.last_size_change_count, 1);

    // The next render() notices the new size, skips the queued closure and sets
    // last_size_change_count back to 0.
    ctx.size = Vec2{800, 500};
    ctx.add_to_render(2, {}, [&] { ++drawn; });
    ctx.take_snapshot("/nonexistent-folder/shot.tga", false, [&] { ++done; });
    ctx.render();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(ctx.last_size_change_count, 0);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(ctx.snapshot_files().size(), 1u);

    ctx.render();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(ctx.snapshot_files().empty());
    glx_reset();
}

TEST(GraphicContext, ScreenRectAtAndRayAgree) {
    GraphicContext ctx(GraphicContextOptions{.size = {1280, 800}});
    // At distance 10 the half height is 10, so the half width is 10 * 1280 / 800 = 16. y0 is the
    // top edge.
    Rect r = ctx.screen_rect_at(10);
    EXPECT_NEAR(r.x0, -16, 1e-4);
    EXPECT_NEAR(r.y0, 10, 1e-4);
    EXPECT_NEAR(r.x1, 16, 1e-4);
    EXPECT_NEAR(r.y1, -10, 1e-4);
    // The camera looks along -z: the ray through the top-right corner meets the plane
    // z = -10 at the rect's top-right corner.
    Ray3 ray = ctx.screen_to_ray3(Vec2{640, 400});
    // Guards the division below, which gives the ray parameter where z has moved by -10.
    ASSERT_LT(ray.direction.z, 0);
    Vec3 hit = point(ray, -10 / ray.direction.z);
    EXPECT_NEAR(hit.x, 16, 1e-3);
    EXPECT_NEAR(hit.y, 10, 1e-3);
}

TEST(GraphicContext, CubicSnapshotNamesItsSixFaces) {
    glx_recorder_reset();
    glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    int flushes = 0;
    GraphicContext counting(GraphicContextOptions{.layers_stub = {{0, [&](const DrawProc& d) {
                                                                       ++flushes;
                                                                       d();
                                                                   }}}});
    bool done = false;
    counting.take_snapshot("view.tga", true, [&] { done = true; });
    counting.render();
    EXPECT_TRUE(done);
    EXPECT_EQ(flushes, 7);  // the frame, then one per face
    glx_reset();
}

// Soft drawing goes into the reduced target in runs: a sharp draw between soft ones, and
// the end of a layer, lay what the target holds over the frame first. A back end that
// refuses the target gets the same draws in the frame.
TEST(GraphicContext, SoftDrawingGoesToTheReducedTargetInRunsEndedBySharpDrawingAndTheLayer) {
    for (const bool offered : {true, false}) {
        glx_recorder_reset();
        GlxRecorder& R = glx_recorder();
        R.offers_reduced_target = offered;
        glx_fill_table(GLX_OPENGL, recording_glx_lookup);
        auto ctx = sorted_context();
        // The texture number identifies each item in the recording. draw_reduced is called inside
        // the closure because the choice must follow drawing order, not queueing order.
        auto item = [&](unsigned texture, bool soft) {
            return [&ctx, texture, soft] {
                ctx.draw_reduced(soft);
                glxBindTexture(GLX_TEXTURE_2D, texture);
                glxColor4f(1, 1, 1, 0.5f);
                glxDrawRect(-1, -1, 0, 0, 1, 1, 1, 1);
            };
        };
        // A plain layer draws its newest entry first: 4, 3, 2, 1.
        ctx.add_to_render(0, {}, item(1, true));
        ctx.add_to_render(0, {}, item(2, true));
        ctx.add_to_render(0, {}, item(3, false));
        ctx.add_to_render(0, {}, item(4, true));
        ctx.add_to_render(1, {}, item(5, true));
        ctx.add_to_render(2, {}, item(6, false));
        R.capture_geometry = true;
        ctx.render();

        std::vector<std::string> seen;
        // Keeps five letters after the glx prefix: the rectangles must arrive through
        // glxDrawArray, since a glxDrawRect would show as DrawR and fail the comparison.
        for (std::string_view c : R.calls)
            if (c == "glxBeginReducedTarget" || c == "glxEndReducedTarget" || c == "glxDrawArray" || c == "glxDrawRect")
                seen.emplace_back(c.substr(3, 5));
        std::vector<std::pair<unsigned, int>> drawn;  // texture, divisor
        for (const RecordedGeometry& g : R.geometry)
            if (!g.whole_viewport) drawn.emplace_back(g.state.texture, g.state.reduced);
        if (offered) {
            // Items 2 and 1 share one run; item 5 is soft too but begins a new one, because the
            // end of layer 0 closed the last.
            EXPECT_EQ(seen, (std::vector<std::string>{"Begin", "DrawA", "EndRe", "DrawA", "Begin", "DrawA", "DrawA", "EndRe",
                                                      "Begin", "DrawA", "EndRe", "DrawA"}));
            EXPECT_EQ(drawn, (std::vector<std::pair<unsigned, int>>{{4, 2}, {3, 0}, {2, 2}, {1, 2}, {5, 2}, {6, 0}}));
            EXPECT_EQ(ctx.soft_divisor(), 2);
        } else {
            // Only end calls are counted: a refused target may still have been asked for.
            EXPECT_EQ(std::count(seen.begin(), seen.end(), "EndRe"), 0);
            EXPECT_EQ(drawn, (std::vector<std::pair<unsigned, int>>{{4, 0}, {3, 0}, {2, 0}, {1, 0}, {5, 0}, {6, 0}}));
        }
    }
    glx_reset();
}
