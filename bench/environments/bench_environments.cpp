// The background behind a full wave: the first Action wave with the planet as full as the
// game allows (240 marbles dropped, chains burning), ticked at 1/60 s with the game's
// drawing, with and without the heaviest world environment behind it (the one with the
// most sprites), so the two figures of each pair compare directly.
//   BM_EnvironmentQueue      CPU time of one draw of the heaviest environment (evaluating
//                            and queueing its items), alone
//   BM_WaveFrameOnRecording  CPU time per frame on the recording back end (no GL)
//   BM_WaveFramesOnGl        frames per second on the system's GL at 800 x 500 (run with
//                            SDL_VIDEODRIVER=offscreen or under Xvfb), and cpu_ms: the
//                            processor time of every thread per frame, the driver's
//                            drawing threads too, which a loaded machine disturbs less
//   BM_MenuEffectsOnGl       the world map's glitter (/0) and the main menu's transition
//                            into the map (/1) alone on the system's GL: ms and cpu_ms per
//                            frame (see below)
// Argument 0: the wave alone; 1: the wave with its environment. KORVEL_FULL_RESOLUTION=1
// draws the soft pictures into the frame at full resolution, to compare.
//
// What an environment may cost is BM_WaveFramesOnGl/1 against /0 of this program, run in
// turn under one display: the frame rate with the environment over the wave alone's.
// bench_game_drawing's BM_WaveFramesOnGl draws the same frames as /0 (the same scene, the
// same marbles, sparks and queued draws per frame) and, run in turn with it under one
// display, gives the same figure within the noise. Figures taken apart differ: with the
// machine's load, and with the display (under Xvfb the window's frames cost the driver
// less than on SDL's offscreen pbuffer), so only runs made in turn compare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <memory>

#include "environments/environment_tables.hpp"
#include "environments/game_environment.hpp"
#include "game/drawing/frame_area.hpp"
#include "game/drawing/scene_load.hpp"
#include "game/drawing/wave_scene.hpp"
#include "graphics/texture.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"

namespace korvel {
namespace {

constexpr int lead_in_frames = crowded_lead_in_frames;
constexpr int measured_frames = crowded_measured_frames;
constexpr Vec2 view_size{800, 500};

std::size_t count_sprites(const EnvironmentItems& items) {
    std::size_t n = 0;
    for (const EnvironmentItem& i : items) {
        if (auto l = std::get_if<EnvironmentItems>(&i.item)) n += count_sprites(*l);
        else if (!std::holds_alternative<Value>(i.item)) ++n;
    }
    return n;
}

// The world environment with the most items.
const std::string& heaviest() {
    static const std::string name = [] {
        std::string best;
        std::size_t most = 0;
        for (const auto& e : world_environment_table().environments) {
            auto instance = KorvelEnvironment_instanciate(KorvelEnvironmentsTable_ref(e.name));
            const std::size_t n = count_sprites(std::get<EnvironmentItems>(instance->sprites));
            if (n > most) most = n, best = e.name;
        }
        return best;
    }();
    return name;
}

struct Scene {
    GameEnvironment background;
    std::unique_ptr<WaveScene> wave;
    Scene(GraphicContext& context, bool with_environment) {
        wave = std::make_unique<WaveScene>(WaveSceneOptions{
            .crowd = 240, .context = &context, .environment = with_environment ? std::optional<std::string>(heaviest()) : std::nullopt});
        if (with_environment) wave->effects()->set_environment_drawer(background.drawer());
        load_all_textures_handle();
        for (int i = 0; i < lead_in_frames; ++i) {
            wave->frame();
            context.reset();
        }
    }
};

// Processor time of every thread of the process (the driver's drawing threads too), in s.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

void clear_recorder() {
    glx_recorder().calls.clear();
    glx_recorder().draws.clear();
}

void BM_EnvironmentQueue(benchmark::State& state) {
    if (!open_view(view_size, true)) {
        state.SkipWithError("the recording back end did not open");
        return;
    }
    reset_textures();
    install_game_textures();
    GraphicContext context(game_context_options(view_size));
    auto env = KorvelEnvironment_instanciate(KorvelEnvironmentsTable_ref(heaviest()));
    KorvelEnvironment_Preload(env.get());
    double t = 10.0;
    std::size_t queued = 0;
    for (auto _ : state) {
        KorvelEnvironment_Draw(env.get(), context, t, {.pivot = pivot_identity});
        t += 1.0 / 60;
        queued = context.queued(KorvelEnvironmentLayer);
        context.reset();
    }
    state.SetLabel(heaviest());
    state.counters["items"] = double(count_sprites(std::get<EnvironmentItems>(env->sprites)));
    state.counters["queued"] = double(queued);
    reset_textures();
    close_view();
}
BENCHMARK(BM_EnvironmentQueue)->Unit(benchmark::kMicrosecond);

void BM_WaveFrameOnRecording(benchmark::State& state) {
    if (!open_view(view_size, true)) {
        state.SkipWithError("the recording back end did not open");
        return;
    }
    reset_textures();
    install_game_textures();
    GraphicContext context(game_context_options(view_size));
    context.reduced_resolution = !std::getenv("KORVEL_FULL_RESOLUTION");
    using Clock = std::chrono::steady_clock;
    Clock::duration total{};
    std::int64_t frames = 0;
    SceneLoad load;
    FrameArea area;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(context, state.range(0) == 1);
        clear_recorder();
        state.ResumeTiming();
        for (int i = 0; i < measured_frames; ++i) {
            const auto t0 = Clock::now();
            scene->wave->frame();
            const auto t1 = Clock::now();
            load.add(*scene->wave, context);
            // Every 20th frame of the first stretch is also measured for its area (outside
            // the time, which it would swell), averaged.
            const bool measure_area = i % 20 == 10 && frames == 0;
            if (measure_area) glx_recorder().capture_geometry = true;
            const auto t2 = Clock::now();
            context.render();
            total += (t1 - t0) + (Clock::now() - t2);
            if (measure_area) {
                GlxRecorder& R = glx_recorder();
                R.capture_geometry = false;
                area.add(FrameArea::of(R.geometry, context), 1.0 / ((measured_frames + 9) / 20));
                R.geometry.clear();
            }
            clear_recorder();
        }
        frames += measured_frames;
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    if (!load.is_busy(double(frames))) state.SkipWithError("the measured stretch is not a full planet with chains burning");
    state.SetLabel(state.range(0) == 1 ? "with " + heaviest() : "wave alone");
    state.counters["frame_ms"] = std::chrono::duration<double, std::milli>(total).count() / double(frames);
    state.counters["pixels_drawn"] = area.total;
    if (std::getenv("KORVEL_FRAME_AREA")) area.print(state.range(0) == 1 ? "wave with environment" : "wave alone");
    load.report(state, double(frames));
    reset_textures();
    close_view();
}
BENCHMARK(BM_WaveFrameOnRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Opens the window on the system's GL with the game's pictures installed; answers its
// pixel reader, or nothing (the benchmark skipped) when there is no display.
GlxReadPixelsFn open_gl_view(benchmark::State& state) {
    if (!open_view(view_size, false)) {
        state.SkipWithError("no display for a GL window (run under xvfb-run or SDL_VIDEODRIVER=offscreen)");
        return nullptr;
    }
    reset_textures();
    install_game_textures();
    return reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
}

void BM_WaveFramesOnGl(benchmark::State& state) {
    const GlxReadPixelsFn read_pixels = open_gl_view(state);
    if (!read_pixels) return;
    GraphicContext context(game_context_options(view_size));
    context.reduced_resolution = !std::getenv("KORVEL_FULL_RESOLUTION");
    std::int64_t frames = 0;
    SceneLoad load;
    double cpu_s = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<Scene>(context, state.range(0) == 1);
        state.ResumeTiming();
        const double cpu0 = process_cpu_seconds();
        for (int i = 0; i < measured_frames; ++i) {
            scene->wave->frame();
            load.add(*scene->wave, context);
            context.render();
            glfwSwapBuffers();
        }
        // Wait for the last frame to be drawn, so the time covers every frame's pixels.
        std::uint8_t pixel[4];
        read_pixels(0, 0, 1, 1, GLX_RGBA, GLX_UNSIGNED_BYTE, pixel);
        cpu_s += process_cpu_seconds() - cpu0;
        frames += measured_frames;
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    if (!load.is_busy(double(frames))) state.SkipWithError("the measured stretch is not a full planet with chains burning");
    state.SetLabel(state.range(0) == 1 ? "with " + heaviest() : "wave alone");
    load.report(state, double(frames));
    state.counters["cpu_ms"] = 1000.0 * cpu_s / double(frames);
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    reset_textures();
    close_view();
}
BENCHMARK(BM_WaveFramesOnGl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The menus' heaviest effects, drawn alone at 800 x 500 on the system's GL: /0 the world
// map's glitter as the map keeps it (four flashes of the mandala effect half a second
// apart, at the map's faint alpha), /1 the main menu's way into the map (its transition
// effect through the particles' whole life, a frame every 0.2 s of it). ms is the real time
// per frame, every pixel drawn (a pixel read waits for the last frame); cpu_ms is the
// processor time of every thread per frame.
EnvironmentVariables variables_of(ValueList pairs) {
    return [pairs = std::move(pairs)](const Value& name) -> Value {
        for (const Value& pair : pairs) {
            auto p = pair.get_if<ValueList>();
            if (p && p->size() == 2 && (*p)[0] == name) return (*p)[1];
        }
        return Value(false);
    };
}

void BM_MenuEffectsOnGl(benchmark::State& state) {
    const GlxReadPixelsFn read_pixels = open_gl_view(state);
    if (!read_pixels) return;
    GraphicContext context(game_context_options(view_size));
    const bool glitter = state.range(0) == 0;
    struct Flash {
        KorvelEnvironmentPtr env;
        double start;
    };
    std::vector<Flash> flashes;
    if (glitter) {
        const EnvironmentVariables v = variables_of(ValueList{ValueList{Value(std::int64_t(1)), Value("hudMandalaSectionR")},
                                                              ValueList{Value(std::int64_t(2)), Value(0.5)}});
        for (int k = 0; k < 4; ++k) flashes.push_back({KorvelEnvironment_instanciate(KorvelEnvironmentsTable_ref("mandala"), v), 0.5 * k});
    } else {
        flashes.push_back({KorvelEnvironment_instanciate(KorvelEnvironmentsTable_ref("transition-menu->journey")), 0.0});
    }
    for (const Flash& f : flashes) KorvelEnvironment_Preload(f.env.get());
    load_all_textures_handle();
    constexpr int frames_per_pass = 30;
    std::int64_t frames = 0;
    double cpu_s = 0;
    for (auto _ : state) {
        const double cpu0 = process_cpu_seconds();
        for (int i = 0; i < frames_per_pass; ++i) {
            // The glitter's flashes live 2 s and one starts every half second; the
            // transition's particles live 6 s.
            const double t = glitter ? std::fmod(i / 60.0, 0.5) : 6.0 * i / frames_per_pass;
            for (const Flash& f : flashes)
                KorvelEnvironment_Draw(f.env.get(), context, t + (glitter ? f.start : 0.0) + 1e-3,
                                       {.layer = KorvelMainMenuLayer, .global_alpha = glitter ? 0.2 : 1.0});
            context.render();
            glfwSwapBuffers();
            context.reset();
        }
        std::uint8_t pixel[4];
        read_pixels(0, 0, 1, 1, GLX_RGBA, GLX_UNSIGNED_BYTE, pixel);
        cpu_s += process_cpu_seconds() - cpu0;
        frames += frames_per_pass;
    }
    state.SetLabel(glitter ? "the map's glitter" : "menu to map");
    state.counters["cpu_ms"] = 1000.0 * cpu_s / double(frames);
    state.counters["ms"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    flashes.clear();
    reset_textures();
    close_view();
}
BENCHMARK(BM_MenuEffectsOnGl)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvel
