#include "app/korvel_app.hpp"

#include <iostream>

#include "app/window/app_window.hpp"
#include "app/app_window_platform.hpp"
#include "assets/files.hpp"
#include "environments/game_environment.hpp"
#include "foundation/exit.hpp"
#include "game/core/draw_game.hpp"
#include "modes/saved_file.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/texture.hpp"
#include "menus/session/wave_session.hpp"
#include "platform/window/glfw.hpp"
#include "sound/game_audio.hpp"
#include "sound/session_binding.hpp"

namespace korvel {

namespace {

// The player's mouse as the game reads it, from the window layer.
class WindowGameInput final : public GameInput {
public:
    explicit WindowGameInput(LiveMouse& mouse) : mouse_(mouse) {}
    MouseState mouse() const override {
        return {.x = mouse_.x(), .y = mouse_.y(), .wheel = mouse_.wheel(), .left = mouse_.btn_left(), .right = mouse_.btn_right()};
    }
    void lock_mouse(bool on) override { mouse_.lock(on); }
    void set_mouse(double x, double y) override { mouse_.set(x, y); }

private:
    LiveMouse& mouse_;
};

double option_number(KorvelLocalData& local, const char* key, double fallback) {
    return local.options().get_signal(key, Value(fallback))->get().to_number(fallback);
}

}  // namespace

struct KorvelApp::Parts final : FrameClient {
    AppWindow window;
    GraphicContext context{game_context_options({800, 500})};
    std::unique_ptr<AppWindowPlatform> platform;
    std::unique_ptr<FrameLoop> loop;
    KorvelR resources;
    std::unique_ptr<WindowGameInput> input;
    std::unique_ptr<DrawingEffects> effects;
    GameEnvironment environment;
    std::unique_ptr<GameAudio> audio;
    std::shared_ptr<SessionSounds> session_sounds;
    WidgetPtr root;
    std::unique_ptr<WaveSession> session;
    // Key presses since the session last asked, set from the window layer's key signal.
    bool pause_pressed = false, leave_pressed = false;
    Unregister key_listener;

    ~Parts() override {
        if (key_listener) key_listener();
        session.reset();
        session_sounds.reset();
    }

    void files_init() override { files().init(); }
    void files_tick() override { files().tick(); }
    void scene_update(double dt) override {
        root->update(dt);
        effects->update(dt);
    }
    void sound_update(double frame_time) override {
        if (audio) audio->sound_update(frame_time);
    }
    void audio_update() override {
        if (audio) audio->audio_update();
    }
    void audio_silence() override {
        if (audio) audio->audio_silence();
    }
    void audio_terminate() override {
        if (audio) audio->audio_terminate();
    }
    void scene_render() override { root->render_context(context); }
    void context_render() override { context.render(); }
    void context_discard() override { context.reset(); }
};

KorvelApp::KorvelApp() : parts_(std::make_unique<Parts>()) {}
KorvelApp::~KorvelApp() = default;

FrameLoop& KorvelApp::loop() { return *parts_->loop; }
AppWindow& KorvelApp::window() { return parts_->window; }
GraphicContext& KorvelApp::context() { return parts_->context; }
WaveSession* KorvelApp::session() { return parts_->session.get(); }
Widget& KorvelApp::root() { return *parts_->root; }

bool KorvelApp::start(const KorvelAppOptions& options) {
    Parts& p = *parts_;
    KorvelLocalData& local = the_korvel_local_data();

    AppWindowOptions wo{.force_window = options.startup.force_window, .force_fullscreen = options.startup.force_fullscreen};
    wo.textures_detail = local.options().get_signal("TexturesDetail", Value(1.0));
    wo.video_mode = local.options().get_signal("VideoMode", Value(Symbol{"fullscreen-default"}));
    wo.color_blind = local.options().get_signal("ColorBlind", Value());
    wo.on_context_sizes = [&p](const ContextSizes& s) {
        p.context.real_size = s.real_size;
        p.context.effective_size = s.effective_size;
        p.context.size = s.size;
        p.context.xy_ratio = s.xy_ratio;
    };
    wo.free_textures = [] { free_all_textures_handle(); };
    wo.texture_out_of_memory = [] { return GraphicTexture_is_out_of_memory(); };
    if (!p.window.start(std::move(wo))) return false;
    GraphicTexture_init(
        [&p](const std::string& name, const std::optional<std::string>& path, bool alpha,
             const std::vector<TextureProperty>& properties) {
            std::optional<double> threshold;
            bool color_blind = false;
            for (const TextureProperty& t : properties) {
                if (t.name == "resolution-threshold") threshold = t.value;
                if (t.name == "color-blind") color_blind = true;
            }
            return p.window.texture_filename(name, path.value_or(""), alpha, threshold, color_blind);
        },
        &AppWindow::first_file_or_more_recent_in_debug);
    GraphicTexture_set_reset_low_frame_rate([&p](double seconds) { p.window.resetLowFrameRateSignal.send(seconds); });

    p.platform = std::make_unique<AppWindowPlatform>(p.window);
    p.loop = std::make_unique<FrameLoop>(
        *p.platform, p,
        FrameSignals{.frame_update = &p.window.frameUpdateSignal, .reset_low_frame_rate = &p.window.resetLowFrameRateSignal},
        std::cerr);

    if (options.sound) {
        GameAudioOptions ao;
        ao.files = &files();
        ao.music = local.options().get_signal("Music", Value(0.5));
        ao.soundfx = local.options().get_signal("SoundFX", Value(0.5));
        ao.clock = [&p] { return p.window.time(); };
        ao.frame_rate = [&p] { return p.loop->frame_rate(); };
        p.audio = std::make_unique<GameAudio>(std::move(ao));
    }

    p.resources = make_theKorvelResources([&local] { return option_number(local, "MouseSpeed", 0.0); });
    p.input = std::make_unique<WindowGameInput>(p.window.mouse());
    p.effects = std::make_unique<DrawingEffects>(p.context, p.resources);
    p.effects->set_environment_drawer(p.environment.drawer());
    current_context().set(&p.context);
    p.root = Widget::make({.name = "KorvelSceneGraph", .size = {120.0, 75.0}});

    p.key_listener = glfwKeySignal()->listen([&p](const int& key, const bool& pressed) {
        if (!pressed) return;
        if (key == GLFW_KEY_SPACE) p.pause_pressed = true;
        if (key == GLFW_KEY_ESC) p.leave_pressed = true;
        if (p.session) p.session->wave_info().key_event();
    });

    WaveSessionOptions so;
    so.parent = p.root.get();
    so.host = {.resources = &p.resources,
               .input = p.input.get(),
               .effects = p.effects.get(),
               .texture_detail = [&local] { return option_number(local, "TexturesDetail", 1.0); }};
    so.universe = the_game_mode(options.universe);
    so.player = local.players_list().current_player();
    so.key_pressed = [&p](SessionKey k) { return std::exchange(k == SessionKey::pause ? p.pause_pressed : p.leave_pressed, false); };
    so.window_active = [] { return glfwIsWindowActive(); };
    if (p.audio) so.music = [&p](std::string_view situation) { p.audio->sounds().music(situation); };
    // Until the menus exist, leaving the session ends the game.
    so.back = so.quit_game = [] { request_exit(0); };
    p.session = std::make_unique<WaveSession>(std::move(so));
    if (p.audio) {
        p.audio->sounds().preload_sounds();
        p.session_sounds = register_sounds(p.audio->sounds(), p.session->wave_info());
    }
    return true;
}

}  // namespace korvel
