// A whole frame of a crowded wave: the first Action wave with the planet as full as the
// game allows (250 marbles), its own sending and rules, a scripted mouse, chain reactions
// burning through the heaps. Each frame ticks the world at 1/60 s with the game's drawing
// attached, ages the effects and renders the graphic context.
//
// One iteration plays the same three seconds of that wave, from a world rebuilt and played
// for a first stretch outside the timing, so every run measures the same frames.
//   BM_WaveFrameOnRecording  CPU time per frame on the recording back end (no GL), with
//                            the share of the tick, the effects and the render
//   BM_WaveFramesOnGl        frames per second of the same frames on the system's GL at
//                            800 x 500 (run with SDL_VIDEODRIVER=offscreen or under Xvfb)
//   BM_WaveFrameTimesOnGl    every frame of a whole minute of the crowded wave from its
//                            start, timed one by one on GL: the median, 99th percentile and
//                            longest frame, the frames over 50 ms, and a histogram by 2 ms
//                            (written to standard error, with the phases of every
//                            frame over 25 ms: tick, effects, render and swap)
// This is the wave's own frame rate. What a background may cost is measured against the
// same frames in bench_environments, whose comment says how its figures compare with these.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "graphics/texture.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"
#include "scene_load.hpp"
#include "wave_scene.hpp"

namespace korvel {
namespace {

// The drop has filled the planet and the first chains start; the measured stretch keeps
// 200 to 250 marbles on the planet with chains burning through them.
constexpr int lead_in_frames = crowded_lead_in_frames;
constexpr int measured_frames = crowded_measured_frames;
constexpr Vec2 view_size{800, 500};

// The mode's drop made 240 marbles; the wave's own marbles bring the planet to the full 250.
WaveSceneOptions crowded(GraphicContext& context) {
    return {.crowd = 240, .context = &context};
}

// A crowded wave after its lead-in, drawn into nothing, with every texture loaded.
std::unique_ptr<WaveScene> played_in(GraphicContext& context) {
    auto scene = std::make_unique<WaveScene>(crowded(context));
    load_all_textures_handle();
    for (int i = 0; i < lead_in_frames; ++i) {
        scene->frame();
        context.reset();
    }
    return scene;
}

void clear_recorder() {
    // The recorder keeps what it saw; keep it from growing over the run.
    glx_recorder().calls.clear();
    glx_recorder().draws.clear();
}

void BM_WaveFrameOnRecording(benchmark::State& state) {
    if (!open_view(view_size, true)) {
        state.SkipWithError("the recording back end did not open");
        return;
    }
    reset_textures();
    install_game_textures();
    GraphicContext context(game_context_options(view_size));
    SceneLoad load;
    using Clock = std::chrono::steady_clock;
    Clock::duration tick{}, effects{}, render{};
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = played_in(context);
        clear_recorder();
        state.ResumeTiming();
        for (int i = 0; i < measured_frames; ++i) {
            // The tick queues the marbles, planet and arcs; the effects queue the sparks.
            const auto t0 = Clock::now();
            scene->tick();
            const auto t1 = Clock::now();
            scene->effects()->update(1.0 / 60);
            const auto t2 = Clock::now();
            load.add(*scene, context);
            const auto t2b = Clock::now();
            context.render();
            const auto t3 = Clock::now();
            tick += t1 - t0;
            effects += t2 - t1;
            render += t3 - t2b;
            clear_recorder();
        }
        frames += measured_frames;
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    auto ms = [&](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count() / double(frames); };
    if (!load.is_busy(double(frames))) state.SkipWithError("the measured stretch is not a full planet with chains burning");
    state.counters["frame_ms"] = ms(tick + effects + render);
    state.counters["tick_ms"] = ms(tick);
    state.counters["effects_ms"] = ms(effects);
    state.counters["render_ms"] = ms(render);
    load.report(state, double(frames));
    reset_textures();
    close_view();
}
BENCHMARK(BM_WaveFrameOnRecording)->Unit(benchmark::kMillisecond);

void BM_WaveFramesOnGl(benchmark::State& state) {
    if (!open_view(view_size, false)) {
        state.SkipWithError("no display for a GL window (run under xvfb-run or SDL_VIDEODRIVER=offscreen)");
        return;
    }
    const auto read_pixels = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
    reset_textures();
    install_game_textures();
    GraphicContext context(game_context_options(view_size));
    SceneLoad load;
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = played_in(context);
        state.ResumeTiming();
        for (int i = 0; i < measured_frames; ++i) {
            scene->frame();
            load.add(*scene, context);
            context.render();
            glfwSwapBuffers();
        }
        // Wait for the last frame to be drawn, so the time covers every frame's pixels.
        std::uint8_t pixel[4];
        read_pixels(0, 0, 1, 1, GLX_RGBA, GLX_UNSIGNED_BYTE, pixel);
        frames += measured_frames;
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    if (!load.is_busy(double(frames))) state.SkipWithError("the measured stretch is not a full planet with chains burning");
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    load.report(state, double(frames));
    reset_textures();
    close_view();
}
BENCHMARK(BM_WaveFramesOnGl)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame's wall time from the start of its tick to the return of its swap (which waits
// for the frame's pixels on a software driver).
void BM_WaveFrameTimesOnGl(benchmark::State& state) {
    if (!open_view(view_size, false)) {
        state.SkipWithError("no display for a GL window (run under xvfb-run or SDL_VIDEODRIVER=offscreen)");
        return;
    }
    reset_textures();
    install_game_textures();
    GraphicContext context(game_context_options(view_size));
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    // Each frame's phases, so the long ones can be told apart: tick, effects, render, swap.
    struct Phases {
        int frame;
        double tick, effects, render, swap;
    };
    std::vector<Phases> long_frames;
    auto since = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<WaveScene>(crowded(context));
        load_all_textures_handle();
        state.ResumeTiming();
        for (int i = 0; i < 60 * 60; ++i) {
            const auto t0 = Clock::now();
            scene->tick();
            const auto t1 = Clock::now();
            scene->effects()->update(1.0 / 60);
            const auto t2 = Clock::now();
            context.render();
            const auto t3 = Clock::now();
            glfwSwapBuffers();
            const auto t4 = Clock::now();
            ms.push_back(since(t0, t4));
            if (since(t0, t4) > 25.0) long_frames.push_back({i, since(t0, t1), since(t1, t2), since(t2, t3), since(t3, t4)});
        }
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    std::vector<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, std::size_t(q * double(sorted.size())))]; };
    state.counters["median_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = sorted.back();
    state.counters["over_50ms"] = double(std::count_if(ms.begin(), ms.end(), [](double m) { return m > 50.0; }));
    // The histogram, for the eye: frames by 2 ms bins, the last bin open.
    std::vector<int> bins(26, 0);
    for (double m : ms) ++bins[std::min(bins.size() - 1, std::size_t(m / 2.0))];
    std::fprintf(stderr, "frame times over %zu frames (ms: frames):", ms.size());
    for (std::size_t b = 0; b < bins.size(); ++b)
        if (bins[b]) std::fprintf(stderr, " %s%zu-%zu: %d", b + 1 == bins.size() ? ">=" : "", 2 * b, 2 * b + 2, bins[b]);
    std::fprintf(stderr, "\n");
    for (const Phases& p : long_frames)
        std::fprintf(stderr, "frame %d over 25 ms: tick %.1f, effects %.1f, render %.1f, swap %.1f ms\n", p.frame, p.tick,
                     p.effects, p.render, p.swap);
    reset_textures();
    close_view();
}
BENCHMARK(BM_WaveFrameTimesOnGl)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace korvel
