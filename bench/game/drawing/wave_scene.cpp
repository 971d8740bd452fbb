/*
 * Stages a catalogue mode as a running wave and steps it with a scripted mouse and its own clock,
 * so a run does not depend on wall time. The constructor prepares the mode, the world and the
 * session state; each tick then sets the control flags and input, advances the clock and updates
 * the world. The view and texture helpers set up what drawing needs: callers open a view and
 * install the textures before they build a scene that draws.
 */
#include "wave_scene.hpp"

#include <cmath>

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "foundation/config.hpp"
#include "foundation/datum.hpp"
#include "foundation/error.hpp"
#include "graphics/asset_textures.hpp"
#include "graphics/texture.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/fake_window_system.hpp"

namespace korvel {

namespace {

// Built on the first call and never deleted, so modes found in it stay valid until the process
// exits.
GameModeRegistry& registry() {
    static GameModeRegistry* r = [] {
        auto* registry = new GameModeRegistry;
        register_catalogue(*registry);
        return registry;
    }();
    return *r;
}

}  // namespace

WaveScene::WaveScene(const WaveSceneOptions& o) {
    const GameMode* base = registry().get(o.mode);
    if (!base) throw Error("no game mode " + o.mode);
    // A private copy, because the crowd and environment options below would otherwise alter the
    // registry's mode for later scenes.
    mode_ = std::make_unique<GameMode>(*base);
    if (o.crowd > 0) {
        // The mode's own drop, made bigger: the same sending notation, so the marbles fall
        // as the game drops them and settle in heaps of colours that react.
        mode_->dynamic_snapshot = read_data("(generate " + std::to_string(o.crowd) + " (random \"" + o.crowd_colours +
                                            "\") \"a\" random-drop)");
    }
    if (o.environment) mode_->environment = *o.environment;
    resources_ = make_theKorvelResources(nullptr);
    if (o.context) effects_ = std::make_unique<DrawingEffects>(*o.context, resources_);
    // The world is handed pointers to this scene's members and a clock that captures this, so the
    // scene must stay at one address.
    world_ = Korvel_new({.resources = &resources_,
                         .game_control = &control_,
                         .input = &input_,
                         .effects = effects_.get(),
                         .time = [this] { return now_; },
                         .texture_detail = o.texture_detail});
    KorvelWaveInfo& info = *control_.wave_info;
    info.set_game_mode(mode_.get());
    control_.game_mode = mode_.get();
    control_.mode = "playing";
    info.send(SessionAction::wave_prestart);
    info.send(SessionAction::wave_start);
}

// Runs before any member is destroyed, so the resources, control and effects the world points to
// still exist.
WaveScene::~WaveScene() { Korvel_destroy(*world_); }

void WaveScene::frame(double dt) {
    tick(dt);
    if (effects_) effects_->update(dt);
}

void WaveScene::tick(double dt) {
    const int f = frames_;
    // The snapshot first, the wave a tick later, as the session starts them.
    control_.is_reload_snapshot = f == 0;
    control_.is_start_wave = f == 1;
    // Sway the planet, and hold quick drop for half a second in every four.
    input_.state.x = 6.0 * std::sin(f * 0.05);
    input_.state.y = 3.0 * std::cos(f * 0.031);
    input_.state.right = f % 240 < 30;
    // Advanced before the update, so the first tick already sees dt, not 0.
    now_ += dt;
    Korvel_update(*world_);
    control_.clear_msg();
    ++frames_;
}

bool WaveScene::is_game_over() const { return control_.wave_info->get_signal<bool>("gameOver")->get(); }

int WaveScene::ignited_count() const {
    int n = 0;
    for (const auto& m : world_->Marble_) n += m->test.logic.life.is_ignited.now ? 1 : 0;
    return n;
}

bool open_view(Vec2 size, bool recording) {
    glx_reset();
    GlfwInitOptions o;
    if (recording) {
        glx_recorder_reset();
        o.lookup = recording_glx_lookup;
        o.window_system = std::make_shared<FakeWindowSystem>();
    }
    // The window is tried only if initialisation succeeds; when either fails, close_view() undoes
    // what was set up.
    if (glfwInit(o) == 1 && glfwOpenWindow(int(size.x), int(size.y), 8, 8, 8, 8, 24, 8, GLFW_WINDOW) == 1) return true;
    close_view();
    return false;
}

void close_view() {
    glfwTerminate();
    glx_reset();
}

void install_game_textures(const std::optional<std::filesystem::path>& folder) {
    register_embedded_pack();
    install_asset_textures(folder, TextureSource::folder_or_packs);
}

}  // namespace korvel
