/*
 * Opens a window on the recording back end and puts two capture functions in its drawing table, in
 * the slots for placements and for scales. Each capture writes its arguments to a list shared by
 * this namespace and then passes the call on to the function it displaced. A test calls
 * record_drawing() first, draws, and reads the lists, clearing them whenever only later calls
 * should count.
 */
#include "environments/environment_support.hpp"

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "foundation/config.hpp"
#include "game/core/draw_game.hpp"
#include "graphics/asset_textures.hpp"
#include "platform/render/glx.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/fake_window_system.hpp"
#include "platform/window/glfw.hpp"

namespace korvel::testing_env {

namespace {
std::vector<Placement> g_placements;
std::vector<Vec3> g_scales;
void (*g_pivot)(const float*, const float*) = nullptr;
void (*g_scale)(float, float, float) = nullptr;

void pivot_capture(const float* q, const float* t) {
    g_placements.push_back({Quat{q[0], q[1], q[2], q[3]}, Vec3{t[0], t[1], t[2]}});
    if (g_pivot) g_pivot(q, t);
}
void scale_capture(float x, float y, float z) {
    g_scales.push_back(Vec3{x, y, z});
    if (g_scale) g_scale(x, y, z);
}
}  // namespace

void record_drawing() {
    // A window on the recording back end, as a headless run opens one: textures upload.
    glfwTerminate();
    glx_reset();
    glx_recorder_reset();
    GlfwInitOptions o;
    o.lookup = recording_glx_lookup;
    o.window_system = std::make_shared<FakeWindowSystem>();
    if (glfwInit(o) != 1 || glfwOpenWindow(800, 500, 8, 8, 8, 8, 24, 8, GLFW_WINDOW) != 1) std::abort();
    // Saved before the slots are overwritten: read afterwards, they would hold the captures
    // themselves, which would then call themselves without end.
    g_pivot = glx_table.glxPivotv4fv3f;
    g_scale = glx_table.glxScalef;
    glx_table.glxPivotv4fv3f = pivot_capture;
    glx_table.glxScalef = scale_capture;
    clear_captures();
}

// These are the live lists, so a reference to an element lasts only until the next clear or
// capture.
const std::vector<Placement>& placements() { return g_placements; }
const std::vector<Vec3>& scales() { return g_scales; }
void clear_captures() {
    g_placements.clear();
    g_scales.clear();
    glx_recorder().draws.clear();
    glx_recorder().calls.clear();
}

void install_pack_textures() {
    reset_textures();
    register_embedded_pack();
    install_asset_textures(std::nullopt, TextureSource::folder_or_packs);
}

GraphicContextOptions test_context_options() {
    GraphicContextOptions o = game_context_options({800, 500});
    o.fov_y = 67.4;
    o.near = 1.0;
    return o;
}

}  // namespace korvel::testing_env
