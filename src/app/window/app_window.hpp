// The application window: between the frame loop and the window and drawing layers. It
// starts the window layer, opens the window in the player's video mode, keeps the drawing
// area's sizes in step with the window (letterboxing included), watches the frame rate
// and texture memory, handles Alt+F4, and gives the frame loop its swap and device check.
//
// What belongs to other parts of the program (the graphic context, the texture bulk free,
// the saved options, the exit) comes in as signals and hooks, so the window can be tested
// over the scripted window system and the recording back end. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/maths.hpp"
#include "platform/render/glx.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/window_system.hpp"
#include "signals/signal.hpp"
#include "signals/value.hpp"

namespace korvel {

// The sizes the graphic context takes from the window each frame.
struct ContextSizes {
    Vec2 real_size;       // the window in pixels
    Vec2 effective_size;  // the drawing area: the window, or its letterboxed part
    Vec2 size;            // the drawing area scaled by the ScreenScale switch
    double xy_ratio = 1;  // extra factor on the projection's aspect: keeps circles round
    friend bool operator==(const ContextSizes&, const ContextSizes&) = default;
};

// The drawing area of a window: the window itself, or, when letterboxing is allowed and
// the window's height over width is not the ratio, the largest area of that ratio
// centred in it (each side at least 1 pixel). xy_ratio corrects for the display's pixels
// when a full-screen mode does not have the desktop's proportions.
ContextSizes compute_context_sizes(int width, int height, bool can_letterbox, double letterbox_ratio,
                                   double screen_scale, double xy_ratio = 1.0);

// Where the drawing area lies in the window, in the mouse's coordinates (pixels from the
// window's centre, y upwards): placed as the drawing places its viewport, the window's
// margin halved and rounded down on the left and at the bottom.
Rect drawing_area_from_centre(const ContextSizes& sizes);

// The windowed size for a desktop: 4/5 of its width (at most 1280) and the smaller of
// 5/8 of that width and 4/5 of its height.
void windowed_size_for(int desktop_width, int desktop_height, int& width, int& height);

// The full-screen mode for a video-mode choice ("fullscreen-default", "fullscreen-hires",
// "fullscreen-lowres") among the listed modes; a mode qualifies at 800 x 600 or more
// with 8 bits or more per component. Without one, the desktop mode.
GLFWvidmode choose_fullscreen_mode(std::string_view video_mode, const GLFWvidmode& desktop,
                                   const std::vector<GLFWvidmode>& modes);

// The frame-rate and texture-memory watch, driven by the two frame signals.
class FrameRateWatch {
public:
    struct Hooks {
        std::function<bool()> texture_out_of_memory{};  // textures did not all fit this frame
        std::function<void(bool low)> report{};         // once per measured second
        std::function<bool()> lower_texture_detail{};   // lowers the option by 0.5; false at its floor
    };
    explicit FrameRateWatch(Hooks hooks) : hooks_(std::move(hooks)) {}

    // The next grace seconds of running frames are not measured.
    void reset(double grace = 0.0);
    void frame(double dt);
    // Seconds texture memory has been short; during a grace period the grace left as a
    // negative number; -999 on the first frame after each restart.
    double out_of_texture_time() const { return out_of_texture_time_; }

private:
    Hooks hooks_;
    int count_ = 0;
    bool skip_ = true;
    double t_ = 0.0;
    double m_ = 0.0;
    double out_of_texture_time_ = 0.0;
};

// The pointer as the game reads it: pixels from the window's centre, y upwards. Its screen
// rectangle is the part of the window the picture fills (the letterboxed area), so that a
// pointer at the picture's edge reads as the screen's edge and the drawn cursor sits on it.
class LiveMouse {
public:
    // The sizes the picture is drawn with (the window's, kept up to date each frame).
    explicit LiveMouse(const ContextSizes* sizes = nullptr) : sizes_(sizes) {}
    double x() const;  // 0 while the window is not active
    double y() const;
    int wheel() const;
    bool btn_left() const;
    bool btn_right() const;
    void set(double x, double y);
    Rect screen_rect() const;
    void lock(bool on) { locked_ = on; }
    bool is_lock() const { return locked_; }

private:
    const ContextSizes* sizes_;
    bool locked_ = false;
};

struct AppWindowOptions {
    unsigned renderer = default_platform_renderer();
    // "-window" and "-fullscreen": this run only, never written to the options. When both
    // are given, full screen wins.
    bool force_window = false;
    bool force_fullscreen = false;
    bool no_resize = false;  // keep a window the player made narrow as it is
    // The player's options; missing ones read as their defaults (TexturesDetail 1.0,
    // VideoMode fullscreen-default, ColorBlind none).
    SignalPtr<Value> textures_detail{};
    SignalPtr<Value> video_mode{};
    SignalPtr<Value> color_blind{};
    // The graphic context's sizes, after opening and each frame.
    std::function<void(const ContextSizes&)> on_context_sizes{};
    // Frees the background copy and every texture, so that textures load again.
    std::function<void()> free_textures{};
    std::function<bool()> texture_out_of_memory{};
    // Ends the program (status 0 for Alt+F4, non-zero when the window cannot open).
    std::function<void(int status)> exit{};
    // Headless runs and tests: the back end and the window system.
    GlxLookup lookup = nullptr;
    std::shared_ptr<WindowSystem> window_system{};
};

class AppWindow {
public:
    AppWindow() = default;
    AppWindow(const AppWindow&) = delete;
    AppWindow& operator=(const AppWindow&) = delete;
    ~AppWindow();

    // Starts the window layer and opens the window. When it cannot, writes the reason to
    // standard error, calls the exit hook with status 1 and answers false.
    bool start(AppWindowOptions options);

    // ---- what the frame loop calls
    void terminate();
    // Presents the frame while the window is active and not iconified, and reads the
    // window's events either way, so that a window that was left comes back. Then keeps
    // the drawing area's sizes in step. Answers the device bits of the swap.
    int swap_buffers();
    void poll_events();
    bool device_ready();
    double time() const;  // the clock the game runs on

    // ---- the shell's frame signals
    Event<double> frameUpdateSignal;        // frame time, on running frames
    Event<double> resetLowFrameRateSignal;  // grace seconds when a stall is expected
    Event<bool> lowFrameRateSignal;         // true when the last second ran under 25 fps
    double out_of_texture_time() const { return watch_.out_of_texture_time(); }

    // Whether the drawing area may be letterboxed; menus switch it.
    void set_can_be_letter_box(bool on) { can_be_letter_box_ = on; }
    bool can_be_letter_box() const { return can_be_letter_box_; }

    LiveMouse& mouse() { return mouse_; }

    // Which file of a texture's two: the plain one, the one the option (or the developer
    // switch) asks for when the texture loads, or the colour-blind one whatever it says.
    enum class ColorBlindFile { plain, by_option, marked };
    // The texture file for a texture: the low-resolution file when TexturesDetail is
    // below its resolution threshold (1.0 when it has none), the colour-blind variant as
    // the texture's colour-blind property asks.
    std::string texture_filename(std::string_view name, std::string_view path, bool alpha,
                                 std::optional<double> resolution_threshold, ColorBlindFile color_blind_file) const;
    // The file to load of two candidates: the first, except with the developer switch
    // Files-use-filesystem, the more recent of the two loose files.
    static std::string first_file_or_more_recent_in_debug(const std::string& file, const std::string& alternative);

    // Reopens the window in the mode the VideoMode option names now.
    bool switch_video_mode();
    // Keeps the drawing area's sizes in step with the window (swap_buffers does it).
    void track_size();
    const ContextSizes& context_sizes() const { return sizes_; }
    bool is_fullscreen() const { return fullscreen_; }

private:
    bool open_window(bool startup);
    bool reopen();
    double textures_detail() const;
    std::string video_mode_choice() const;
    void on_key(int key, bool pressed);
    void exit_with(int status);

    AppWindowOptions options_;
    bool started_ = false;
    bool fullscreen_ = false;
    bool forced_window_ = false, forced_fullscreen_ = false;
    bool can_be_letter_box_ = true;
    int last_swap_ = 0;
    GLFWvidmode desktop_;
    ContextSizes sizes_;
    LiveMouse mouse_{&sizes_};
    FrameRateWatch watch_{{}};
    std::vector<Unregister> listeners_;
};

}  // namespace korvel
