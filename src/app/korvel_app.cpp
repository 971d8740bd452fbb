#include "app/korvel_app.hpp"

#include <cstdint>
#include <iostream>

#include "app/window/app_window.hpp"
#include "app/app_window_platform.hpp"
#include "app/frame_rate_overlay.hpp"
#include "app/process.hpp"
#include "assets/files.hpp"
#include "environments/environment.hpp"
#include "environments/game_environment.hpp"
#include "foundation/config.hpp"
#include "foundation/exit.hpp"
#include "foundation/program.hpp"
#include "game/core/draw_game.hpp"
#include "modes/saved_file.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/texture.hpp"
#include "menus/kit/bars.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/kit/scene.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/game_cursor.hpp"
#include "menus/session/scenarios.hpp"
#include "menus/session/wave_session.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/glfw.hpp"
#include "platform/window/resources.hpp"
#include "sound/game_audio.hpp"
#include "sound/marble_sounds.hpp"
#include "text/fonts.hpp"
#include "sound/session_binding.hpp"
#include "ui/input/devices.hpp"

namespace korvel {

namespace {

// The player's mouse as the game reads it, from the window layer.
class WindowGameInput final : public GameInput {
public:
    explicit WindowGameInput(LiveMouse& mouse) : mouse_(mouse) {}
    MouseState mouse() const override {
        return {.x = mouse_.x(),
                .y = mouse_.y(),
                .wheel = mouse_.wheel(),
                .left = mouse_.btn_left(),
                .right = mouse_.btn_right(),
                .left_presses = left_presses,
                .right_presses = right_presses};
    }
    void lock_mouse(bool on) override { mouse_.lock(on); }
    void set_mouse(double x, double y) override { mouse_.set(x, y); }

    // Every press the window layer reports, so that the game sees clicks shorter than a frame.
    std::uint64_t left_presses = 0, right_presses = 0;

private:
    LiveMouse& mouse_;
};

// The game's drawing, with the sounds the running game starts and stops itself.
class SoundingEffects final : public DrawingEffects {
public:
    SoundingEffects(GraphicContext& context, const KorvelR& resources) : DrawingEffects(context, resources) {}
    void set_sounds(MarbleSounds* sounds) { sounds_ = sounds; }

    void marble_travel_sound(const MarbleSound& m, bool on) override {
        if (sounds_) sounds_->travel(m.ball_id, on, m.is_step_mode, to_sound_mode(m.mode), m.kind, m.position);
    }
    void marble_ignited_sound(const MarbleSound& m, bool on) override {
        if (sounds_) sounds_->ignited(m.ball_id, on, to_sound_mode(m.mode), m.is_comet, m.position);
    }
    void marble_launched(const Vec3& position) override {
        if (sounds_) sounds_->launched(position);
    }
    int spark_sound(const Vec3& position) override { return sounds_ ? sounds_->spark(position) : 0; }
    int lightning_sound(const Vec3& position) override { return sounds_ ? sounds_->lightning(position) : 0; }
    void stop_sound(int sound) override {
        if (sounds_) sounds_->stop(sound);
    }

private:
    MarbleSounds* sounds_ = nullptr;
};

double option_number(KorvelLocalData& local, const char* key, double fallback) {
    return local.options().get_signal(key, Value(fallback))->get().to_number(fallback);
}

}  // namespace

void install_scene_fonts() {
    set_environment_font_provider([](std::string_view name) -> GraphicFontPtr {
        if (name == "small") return korvel_small_font()->get();
        if (name == "player") return korvel_player_font();
        return korvel_big_font()->get();
    });
}

struct KorvelApp::Parts final : FrameClient {
    AppWindow window;
    bool window_open = false;
    GraphicContext context{game_context_options({800, 500})};
    std::unique_ptr<AppWindowPlatform> platform;
    std::unique_ptr<FrameLoop> loop;
    KorvelR resources;
    std::unique_ptr<WindowGameInput> input;
    std::unique_ptr<SoundingEffects> effects;
    GameEnvironment environment;
    std::unique_ptr<GameAudio> audio;
    std::unique_ptr<MarbleSounds> marble_sounds;
    WidgetPtr root;
    // The live mouse as the widgets read it (the current mouse while the game runs).
    Mouse live_mouse;
    // A press of the left button since the last scene update: the widgets read the button
    // once a frame, and a click that goes down and up between two frames must still count.
    bool left_press_latched = false;
    Unregister button_listener;
    // Key presses since the last scene update, set from the window layer's key signal.
    bool pause_pressed = false, leave_pressed = false;
    Unregister key_listener;

    ~Parts() override {
        if (key_listener) key_listener();
        if (button_listener) button_listener();
        // The current screen goes first, and with it a session kept for it.
        MenuBack();
        end_kept_session();
        screen_services() = {};
        session_services() = {};
        if (effects) effects->set_sounds(nullptr);
        marble_sounds.reset();
        root.reset();
        reset_korvel_scene_graph();
        current_mouse().set(&default_mouse());
        current_timer().set({});
        current_context().set(nullptr);
        set_environment_font_provider({});
    }

    void files_init() override { files().init(); }
    void files_tick() override {
        files().tick();
        const double now = window.time();
        // Pictures no screen draws any more go, and their room goes back to the system.
        if (GraphicTexture_sweep(now)) return_freed_memory();
        GraphicTexture_upload_decoded();
        // The pack's pages read for files since the last time are not needed resident: the
        // decoded pictures and sounds are elsewhere, and a page read again comes back.
        if (now - pages_released_at >= 1.0) {
            release_resource_pages();
            pages_released_at = now;
        }
    }
    double pages_released_at = -1.0;
    void scene_update(double dt) override {
        root->update(dt);
        left_press_latched = false;
        // SPACE and ESC count in the update after they were pressed, or not at all: a key
        // that no running wave read (one that answered a panel between waves) must not wait
        // to end or pause the next wave as it begins.
        pause_pressed = leave_pressed = false;
        effects->update(dt);
        // A wave set up: what the menus and the set-up freed goes back to the system
        // before the wave's own frames begin.
        if (WaveSession* s = current_wave_session(); s != last_session) {
            last_session = s;
            wave_noted_running = false;
            if (s) {
                // The pictures made for the session and not loaded yet are read and decoded
                // now, before its first frame, rather than by the frames that first draw them.
                GraphicTexture_finish_loads();
                GraphicTexture_log_note("wave session set up");
                return_freed_memory();
            }
        }
        // Each wave's play, from its first running frame to its end, between two notes.
        if (last_session && last_session->is_running() != wave_noted_running) {
            wave_noted_running = !wave_noted_running;
            GraphicTexture_log_note(wave_noted_running ? "wave running" : "wave ended");
        }
    }
    WaveSession* last_session = nullptr;
    bool wave_noted_running = false;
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
WaveSession* KorvelApp::session() { return current_wave_session(); }
Widget& KorvelApp::root() { return *parts_->root; }

void KorvelApp::show_frame_rate() {
    Parts& p = *parts_;
    ShowFrameRate(*p.root, {.memory = resident_memory,
                            .frame_time = [&p] { return p.loop->frame_time(); },
                            .frame_rate = [&p] { return p.loop->frame_rate(); },
                            .out_of_texture_time = [&p] { return p.window.out_of_texture_time(); }});
}
void KorvelApp::hide_frame_rate() { HideFrameRate(); }

bool KorvelApp::open_window(const StartupOptions& startup) {
    Parts& p = *parts_;
    if (p.window_open) return true;
    KorvelLocalData& local = the_korvel_local_data();

    // The widgets read the window's mouse, the clock and the context through the current
    // devices, installed before the window opens.
    LiveMouse& live = p.window.mouse();
    p.live_mouse = Mouse{
        .X = [&live] { return live.x(); },
        .Y = [&live] { return live.y(); },
        .Wheel = [&live] { return live.wheel(); },
        .BtnLeft = [&p, &live] { return live.btn_left() || p.left_press_latched; },
        .BtnRight = [&live] { return live.btn_right(); },
        .Set = [&live](double x, double y) { live.set(x, y); },
        .ScreenRect = [&live] { return live.screen_rect(); },
        .Lock = [&live](bool on) { live.lock(on); },
        .is_Lock = [&live] { return live.is_lock(); },
    };
    current_mouse().set(&p.live_mouse);
    current_timer().set([&p] { return p.window.time(); });
    current_context().set(&p.context);

    AppWindowOptions wo{.renderer = startup.renderer ? startup.renderer : default_platform_renderer(),
                        .force_window = startup.force_window,
                        .force_fullscreen = startup.force_fullscreen};
    wo.textures_detail = local.options().get_signal("TexturesDetail", Value(1.0));
    wo.video_mode = local.options().get_signal("VideoMode", Value(Symbol{"fullscreen-default"}));
    // Defaults are stored as the options file keeps them (a yes/no, a whole step), so a file
    // saved with them reads back whole.
    wo.color_blind = local.options().get_signal("ColorBlind", Value(false));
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
            auto color_blind = AppWindow::ColorBlindFile::plain;
            for (const TextureProperty& t : properties) {
                if (t.name == "resolution-threshold") threshold = t.value;
                // Without a value the option chooses when the texture loads; with one, the
                // value does (the marble sheets keep both files loaded).
                if (t.name == "color-blind")
                    color_blind = !t.value          ? AppWindow::ColorBlindFile::by_option
                                  : *t.value != 0.0 ? AppWindow::ColorBlindFile::marked
                                                    : AppWindow::ColorBlindFile::plain;
            }
            return p.window.texture_filename(name, path.value_or(""), alpha, threshold, color_blind);
        },
        &AppWindow::first_file_or_more_recent_in_debug);
    GraphicTexture_set_reset_low_frame_rate([&p](double seconds) { p.window.resetLowFrameRateSignal.send(seconds); });
    p.window_open = true;
    return true;
}

bool KorvelApp::start(const KorvelAppOptions& options) {
    if (!open_window(options.startup)) return false;
    Parts& p = *parts_;
    KorvelLocalData& local = the_korvel_local_data();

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

    p.resources = make_theKorvelResources(
        [&local] { return local.options().get_signal("MouseSpeed", Value(std::int64_t{0}))->get().to_number(0.0); },
        [colour_blind = local.options().get_signal("ColorBlind", Value(false))] {
            return colour_blind->get().truthy() || debug_value(debug_switch::test_color_blind).truthy();
        });
    p.input = std::make_unique<WindowGameInput>(p.window.mouse());
    p.effects = std::make_unique<SoundingEffects>(p.context, p.resources);
    p.effects->set_environment_drawer(p.environment.drawer());
    current_context().set(&p.context);
    // Every texture known by now is read and uploaded at once, in priority order, so the
    // first frames of a wave draw the art and not the place-holder; later ones load as
    // they are made.
    if (!options.no_preload) {
        GraphicTexture_set_preload_handle(true);
        load_all_textures_handle();
        // The decoded pictures went to the driver: their room, and the pack's pages they
        // were read from, are not needed again.
        return_freed_memory();
        release_resource_pages();
    }
    p.root = korvel_scene_graph_ptr();
    install_game_cursor(*p.root);

    p.button_listener = glfwMouseButtonSignal()->listen([&p](const int& button, const bool& pressed) {
        if (!pressed) return;
        if (button == GLFW_MOUSE_BUTTON_LEFT) {
            p.left_press_latched = true;
            ++p.input->left_presses;
        }
        if (button == GLFW_MOUSE_BUTTON_RIGHT) ++p.input->right_presses;
    });
    p.key_listener = glfwKeySignal()->listen([&p](const int& key, const bool& pressed) {
        if (!pressed) return;
        // While the running game is paused (its pause bar or a dialog is shown) their own
        // buttons take SPACE and ESC.
        // Only a running session reads them: outside one they would wait for the next.
        GameWidget* game = Gameplay() ? GameWidget::of(*Gameplay()) : nullptr;
        if (!game) return;
        // Any key is the player's activity, paused or not.
        game->wave_info().key_event();
        if (game->control().is_paused_lock()) return;
        if (key == GLFW_KEY_SPACE) p.pause_pressed = true;
        if (key == GLFW_KEY_ESC) p.leave_pressed = true;
    });

    // What every play session borrows, whichever screen starts it.
    SessionServices& services = session_services();
    services.resources = &p.resources;
    services.input = p.input.get();
    services.effects = p.effects.get();
    services.texture_detail = [&local] { return option_number(local, "TexturesDetail", 1.0); };
    services.key_pressed = [&p](SessionKey k) { return std::exchange(k == SessionKey::pause ? p.pause_pressed : p.leave_pressed, false); };
    services.window_active = [] { return glfwIsWindowActive(); };
    if (p.audio) {
        services.music = [&p](std::string_view situation) { p.audio->sounds().music(situation); };
        services.register_sounds = [&p](KorvelWaveInfo& info) -> std::shared_ptr<void> {
            p.marble_sounds = std::make_unique<MarbleSounds>(p.audio->sounds());
            p.effects->set_sounds(p.marble_sounds.get());
            return register_sounds(p.audio->sounds(), info);
        };
    }
    services.low_frame_rate = &p.window.lowFrameRateSignal;
    services.reset_low_frame_rate = [&p](double seconds) { p.window.resetLowFrameRateSignal.send(seconds); };
    services.window_width = [] { return glfwGetWindowWidth(); };
    services.video_mode_forced = options.startup.force_window || options.startup.force_fullscreen;
    install_scenarios();
    install_scene_fonts();

    if (options.first_screen) {
        if (p.audio) p.audio->sounds().preload_sounds();
        options.first_screen(*p.root);
        show_saved_data_notice(p.root.get(), take_saved_data_notice());
        return true;
    }

    ScreenServices& screens = screen_services();
    screens.exit = [](int status) { request_exit(status); };
    screens.texture_out_of_memory = [] { return GraphicTexture_is_out_of_memory(); };
    screens.allows_cheats = partner_allows_cheats;
    install_screens();
    if (options.universe) {
        // Straight into a world, for developer runs: leaving it ends the program.
        if (const GameMode* world = the_game_mode(*options.universe))
            play_world(*world, local.players_list().current_player(), [] { request_exit(0); return WidgetPtr(); },
                       [] { request_exit(0); return WidgetPtr(); });
        // Saved data that could not be read was set aside at start-up: the player is told here.
        show_saved_data_notice(p.root.get(), take_saved_data_notice());
    } else {
        // The main menu tells of saved data set aside at start-up.
        PartnerSplashScreen(MainMenu);
    }
    return true;
}

}  // namespace korvel
