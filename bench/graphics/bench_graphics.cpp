// A frame of the game's busiest ordinary scene: 250 marble sprites on the sorted layer plus
// the planet mesh. Queue + flush on the recording back end (the CPU side), and frames per
// second of the same scene on the real GL back end (skipped without a display).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "foundation/random.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/mesh.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/window/binding.hpp"

using namespace korvel;

namespace {

constexpr int marble_layer = 4;

// A UV sphere of radius 4 about (0, 0, -15): about 2,000 triangles, like a planet shape.
GraphicMeshResource planet() {
    GraphicMeshResource m;
    const int rings = 32, segments = 32;
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            double th = 3.141592653589793 * r / rings, ph = 2 * 3.141592653589793 * s / segments;
            float nx = float(std::sin(th) * std::cos(ph)), ny = float(std::cos(th)), nz = float(std::sin(th) * std::sin(ph));
            m.vertices.insert(m.vertices.end(), {4 * nx, 4 * ny, 4 * nz - 15, nx, ny, nz});
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            auto i = std::uint16_t(r * (segments + 1) + s);
            auto j = std::uint16_t(i + segments + 1);
            m.triangles.insert(m.triangles.end(), {i, j, std::uint16_t(i + 1), std::uint16_t(i + 1), j, std::uint16_t(j + 1)});
        }
    return m;
}

std::vector<Vec3> marble_positions() {
    Random rng(7);
    std::vector<Vec3> p;
    for (int i = 0; i < 250; ++i)
        p.push_back(Vec3{float(rng.real() * 16 - 8), float(rng.real() * 10 - 5), float(-10 - rng.real() * 10)});
    return p;
}

void queue_frame(GraphicContext& ctx, const GraphicMesh& mesh, const std::vector<Vec3>& marbles) {
    ctx.add_to_render(1, {}, [&mesh] { mesh.Draw(); });
    static const Rect cell{0.25f, 0.5f, 0.5f, 0.75f};
    for (const Vec3& p : marbles)
        ctx.add_to_render(marble_layer, p, [p] { Graphic::DrawSprite3D_At(0.5, 0.5, cell, p); });
}

void BM_QueueAndFlushRecording(benchmark::State& state) {
    glx_reset();
    glx_recorder_reset();
    glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    GraphicContext ctx(GraphicContextOptions{.size = {800, 500}, .sorted_layers = {marble_layer}});
    GraphicMesh mesh(planet());
    auto marbles = marble_positions();
    for (auto _ : state) {
        queue_frame(ctx, mesh, marbles);
        ctx.flush();
        ctx.reset();
        // The recorder keeps what it saw; keep it from growing over the run.
        glx_recorder().calls.clear();
        glx_recorder().draws.clear();
    }
    state.SetItemsProcessed(state.iterations() * 251);
    glx_reset();
}
BENCHMARK(BM_QueueAndFlushRecording);

void BM_FramesOnGl(benchmark::State& state) {
    glx_reset();
    glfw_use_window_system(nullptr);
    if (glfwInit() != 1 || glfwOpenWindow(800, 500, 8, 8, 8, 8, 24, 8, GLFW_WINDOW) != 1) {
        state.SkipWithError("no display for a GL window (run under xvfb-run or SDL_VIDEODRIVER=offscreen)");
        glx_reset();
        return;
    }
    GraphicContext ctx(GraphicContextOptions{.size = {800, 500}, .sorted_layers = {marble_layer}});
    GraphicMesh mesh(planet());
    auto marbles = marble_positions();
    for (auto _ : state) {
        queue_frame(ctx, mesh, marbles);
        ctx.render();
        glfwSwapBuffers();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    glfwTerminate();
    glx_reset();
}
BENCHMARK(BM_FramesOnGl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
