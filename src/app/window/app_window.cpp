/*
 * Opens, reopens and closes the game's one window and, after each swap, recomputes the drawing
 * area that the mouse and the graphic context work from. The free functions hold the arithmetic
 * and mode choice without touching the window, and AppWindow feeds them live values. Control runs
 * from start, which connects the signals and then opens the window, through repeated swap_buffers
 * calls, to terminate. Frame times reach the frame-rate watch through the window's own signals,
 * and its findings leave by a signal or lower the texture option. A lost device or a new video
 * mode goes through reopen, which keeps the layer and its listeners running.
 */
#include "app/window/app_window.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "foundation/config.hpp"
#include "foundation/exit.hpp"

namespace korvel {
namespace {

constexpr double LOW_FRAME_RATE = 25.0;
constexpr double SHORT_MEMORY_SECONDS = 6.0;

// Accepts both number kinds, since an option may hold an integer; a value of another kind, or
// none, gives the fallback.
double number_or(const Value& v, double fallback) { return (v.is<double>() || v.is<std::int64_t>()) ? v.to_number() : fallback; }

// A choice may be held as a symbol or as a string; anything else gives an empty name, which
// callers take as not set.
std::string name_of(const Value& v) {
    if (auto s = v.get_if<Symbol>()) return s->name;
    if (auto s = v.get_if<std::string>()) return *s;
    return {};
}

bool qualifies(const GLFWvidmode& m) {
    return m.Width >= 800 && m.Height >= 600 && m.RedBits >= 8 && m.GreenBits >= 8 && m.BlueBits >= 8;
}

// Widened before the multiplication, so that the product is computed in 64 bits.
long long area(const GLFWvidmode& m) { return (long long)m.Width * m.Height; }

}  // namespace

// ---- rules

ContextSizes compute_context_sizes(int width, int height, bool can_letterbox, double ratio, double screen_scale,
                                   double xy_ratio) {
    ContextSizes s;
    s.real_size = Vec2(width, height);
    int ew = width, eh = height;
    // The ratio is height over width. At 0.625, a 1920 x 1080 window (0.5625) is too wide and
    // becomes 1728 x 1080, while 1280 x 1024 (0.8) is too tall and becomes 1280 x 800. Zero sizes
    // skip this, which also avoids a division by zero.
    if (can_letterbox && width > 0 && height > 0 && ratio > 0 && double(height) / width != ratio) {
        if (double(height) / width > ratio) {
            eh = int(std::floor(width * ratio));
        } else {
            ew = int(std::floor(height / ratio));
        }
        // Rounding down can reach 0 in a tiny window: 1 x 3 at 0.625 would give a height of 0.
        ew = std::max(ew, 1);
        eh = std::max(eh, 1);
    }
    s.effective_size = Vec2(ew, eh);
    s.size = Vec2(ew * screen_scale, eh * screen_scale);
    s.xy_ratio = xy_ratio;
    return s;
}

Rect drawing_area_from_centre(const ContextSizes& s) {
    // The margin is rounded before the move to centre coordinates. A window 1925 wide with an area
    // of 1728 has a margin of 98.5, taken as 98, so left is 98 - 962.5 = -864.5.
    const double left = std::floor(0.5 * (double(s.real_size.x) - s.effective_size.x)) - 0.5 * s.real_size.x;
    const double bottom = std::floor(0.5 * (double(s.real_size.y) - s.effective_size.y)) - 0.5 * s.real_size.y;
    return Rect(left, bottom, left + s.effective_size.x, bottom + s.effective_size.y);
}

void windowed_size_for(int desktop_width, int desktop_height, int& width, int& height) {
    // In whole numbers: a 1920 x 1080 desktop gives 1280 x 800, and 1366 x 768 gives 1092 x 614,
    // where the desktop's height is the tighter limit.
    width = std::min(desktop_width * 4 / 5, 1280);
    height = std::min(width * 5 / 8, desktop_height * 4 / 5);
}

GLFWvidmode choose_fullscreen_mode(std::string_view video_mode, const GLFWvidmode& desktop,
                                   const std::vector<GLFWvidmode>& modes) {
    std::vector<GLFWvidmode> ok;
    for (const GLFWvidmode& m : modes)
        if (qualifies(m)) ok.push_back(m);
    if (ok.empty()) return desktop;
    // A less-than order: pixel count first, then total colour bits among modes of equal area. Both
    // the largest and the smallest choice use it.
    auto bigger = [](const GLFWvidmode& a, const GLFWvidmode& b) {
        if (area(a) != area(b)) return area(a) < area(b);
        return a.RedBits + a.GreenBits + a.BlueBits < b.RedBits + b.GreenBits + b.BlueBits;
    };
    const bool large_desktop = desktop.Width >= 1600 && desktop.Height >= 1200;
    if (video_mode == "fullscreen-hires") return *std::max_element(ok.begin(), ok.end(), bigger);
    if (video_mode == "fullscreen-lowres") {
        // On a large desktop the smallest modes look coarse: keep at least 1024 wide there.
        std::vector<GLFWvidmode> low;
        for (const GLFWvidmode& m : ok)
            if (!large_desktop || m.Width >= 1024) low.push_back(m);
        // With no mode that wide, every qualifying mode is allowed again, so min_element never
        // gets an empty list.
        if (low.empty()) low = ok;
        return *std::min_element(low.begin(), low.end(), bigger);
    }
    // The desktop's own size when the display lists it, else the largest that fits in it.
    std::vector<GLFWvidmode> fits;
    // The same size may be listed at several colour depths; all are kept and the deepest wins
    // below.
    for (const GLFWvidmode& m : ok) {
        if (m.Width == desktop.Width && m.Height == desktop.Height) fits.push_back(m);
    }
    if (fits.empty())
        for (const GLFWvidmode& m : ok)
            if (m.Width <= desktop.Width && m.Height <= desktop.Height) fits.push_back(m);
    // When every mode exceeds the desktop in some direction, the largest of them is taken.
    if (fits.empty()) fits = ok;
    return *std::max_element(fits.begin(), fits.end(), bigger);
}

// ---- frame-rate watch

void FrameRateWatch::reset(double grace) {
    // The next frame is skipped because its time may include the stall that led to the reset. The
    // smaller t_ wins, so a short grace never cuts a longer one: with t_ at -2, reset(1) leaves
    // -2.
    count_ = 0;
    skip_ = true;
    t_ = std::min(t_, -grace);
}

void FrameRateWatch::frame(double dt) {
    if (skip_) {
        skip_ = false;
        out_of_texture_time_ = -999.0;
        return;
    }
    if (t_ < 0) {
        // Stops at 0, so that the part of a frame beyond the grace is not counted as measured
        // time.
        t_ = std::min(t_ + dt, 0.0);
        out_of_texture_time_ = t_;
        return;
    }
    ++count_;
    t_ += dt;
    // Counts an unbroken shortage: one frame whose textures fit sets it back to 0. reset leaves it
    // alone, since it must grow across several one-second measurements.
    m_ = (hooks_.texture_out_of_memory && hooks_.texture_out_of_memory()) ? m_ + dt : 0.0;
    out_of_texture_time_ = m_;
    // After a successful lowering the shortage is timed from 0 again. At the option's floor the
    // hook answers false and the rate measurement carries on.
    if (m_ > SHORT_MEMORY_SECONDS && hooks_.lower_texture_detail && hooks_.lower_texture_detail()) {
        m_ = 0.0;
        return;
    }
    if (t_ > 1.0) {
        const bool forced = debug_value(debug_switch::report_low_framerate).truthy();
        // 25 frames over 1.04 seconds make about 24 a second, which is low. A report listener that
        // asks for grace keeps it, because the reset(0.0) that follows cannot shorten it.
        if (hooks_.report) hooks_.report(count_ / t_ < LOW_FRAME_RATE || forced);
        reset(0.0);
    }
}

// ---- live mouse

double LiveMouse::x() const {
    // An inactive window reads as the centre, so a pointer used elsewhere does not move anything
    // here.
    if (!glfwIsWindowActive()) return 0.0;
    return glfwGetMousePosX() - glfwGetWindowWidth() / 2.0;
}

double LiveMouse::y() const {
    if (!glfwIsWindowActive()) return 0.0;
    // The window layer counts y downwards from the top, hence the swapped subtraction.
    return glfwGetWindowHeight() / 2.0 - glfwGetMousePosY();
}

int LiveMouse::wheel() const { return glfwGetMouseWheel(); }
bool LiveMouse::btn_left() const { return glfwGetMouseButton(GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS; }
bool LiveMouse::btn_right() const { return glfwGetMouseButton(GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS; }

// The inverse of x and y: in a 1280 x 800 window, (-10, 20) goes to pixel (630, 380).
void LiveMouse::set(double x, double y) {
    const double w = glfwGetWindowWidth(), h = glfwGetWindowHeight();
    glfwSetMousePos(int(x + w / 2), int(h / 2 - y));
}

Rect LiveMouse::screen_rect() const {
    const double w = glfwGetWindowWidth(), h = glfwGetWindowHeight();
    // Sizes of another window size (not yet followed) place no area in this one.
    if (sizes_ && sizes_->real_size == Vec2(w, h) && sizes_->effective_size.x > 0 && sizes_->effective_size.y > 0)
        return drawing_area_from_centre(*sizes_);
    // Without matching sizes, the whole window is the screen.
    return Rect(-w / 2, -h / 2, w / 2, h / 2);
}

// ---- the window

AppWindow::~AppWindow() { terminate(); }

double AppWindow::textures_detail() const {
    return options_.textures_detail ? number_or(options_.textures_detail->get(), 1.0) : 1.0;
}

std::string AppWindow::video_mode_choice() const {
    // The switches of this run win over the saved choice, and are never saved.
    if (forced_fullscreen_) return "fullscreen-default";
    // Tested after full screen, which therefore wins when both switches are given.
    if (forced_window_) return "window";
    std::string mode = options_.video_mode ? name_of(options_.video_mode->get()) : std::string();
    return mode.empty() ? "fullscreen-default" : mode;
}

// Every exit of the window passes here: the owner's hook when there is one, else the program's
// exit request.
void AppWindow::exit_with(int status) {
    if (options_.exit)
        options_.exit(status);
    else
        request_exit(status);
}

bool AppWindow::start(AppWindowOptions options) {
    // Stored first, because the hooks and listeners below read options_ through this each time
    // they run. The class cannot be copied, so that pointer stays good until terminate.
    options_ = std::move(options);
    forced_window_ = options_.force_window;
    forced_fullscreen_ = options_.force_fullscreen;

    watch_ = FrameRateWatch({
        .texture_out_of_memory = [this] { return options_.texture_out_of_memory && options_.texture_out_of_memory(); },
        .report = [this](bool low) { lowFrameRateSignal.send(low); },
        .lower_texture_detail =
            [this] {
                const double detail = textures_detail();
                // Steps 1.0, 0.5, 0.0, then refuses. Without an option there is nothing to lower.
                if (!options_.textures_detail || detail < 0.5) return false;
                options_.textures_detail->set(Value(detail - 0.5));
                return true;
            },
    });
    // Connected before the window opens, since open_window already sends a grace period through
    // this signal.
    listeners_.push_back(resetLowFrameRateSignal.listen([this](double grace) { watch_.reset(grace); }));
    listeners_.push_back(frameUpdateSignal.listen([this](double dt) { watch_.frame(dt); }));

    if (!glfwInit({.renderer = options_.renderer, .lookup = options_.lookup, .window_system = options_.window_system})) {
        std::cerr << "*** ERROR -- the window layer cannot start (see the GLFW ERROR line above)\n";
        exit_with(1);
        return false;
    }
    // Set before the window opens, so that terminate also shuts the layer down when opening fails.
    started_ = true;
    listeners_.push_back(glfwKeySignal()->listen([this](int key, bool pressed) { on_key(key, pressed); }));

    desktop_ = glfwDesktopMode();
    // track_size divides by the desktop's height, so a size reported as 0 must not get through.
    desktop_.Width = std::max(desktop_.Width, 1);
    desktop_.Height = std::max(desktop_.Height, 1);
    // Only a detail of exactly 0.0 turns this on; the listener below follows later changes.
    glxSetSuperlowResolution(textures_detail() == 0.0 ? 1 : 0);
    if (options_.textures_detail)
        listeners_.push_back(options_.textures_detail->listen(
            [](const Value& v) { glxSetSuperlowResolution(number_or(v, 1.0) == 0.0 ? 1 : 0); }));

    if (!open_window(true)) {
        std::string reason = glfw_window_system() ? glfw_window_system()->last_error() : std::string();
        std::cerr << "*** ERROR -- the window cannot open" << (reason.empty() ? "" : ": " + reason) << "\n";
        exit_with(1);
        return false;
    }
    return true;
}

// Shared by start and reopen. It reads the mode choice afresh, and answers false without
// reporting, since each caller has its own message.
bool AppWindow::open_window(bool startup) {
    const std::string mode = video_mode_choice();
    int ok = 0;
    if (mode == "window") {
        fullscreen_ = false;
        int w = 0, h = 0;
        windowed_size_for(desktop_.Width, desktop_.Height, w, h);
        ok = glfwOpenWindow(w, h, 8, 8, 8, 8, 16, 8, GLFW_WINDOW);
    } else {
        fullscreen_ = true;
        const GLFWvidmode m = choose_fullscreen_mode(mode, desktop_, list_glfwVideoModes());
        std::ostringstream line;
        line << "(AppGLFW " << mode << " ";
        display_vidmode(line, m);
        line << ")";
        std::fprintf(stderr, "%s\n", line.str().c_str());
        ok = glfwOpenWindow(m.Width, m.Height, m.RedBits, m.GreenBits, m.BlueBits, 8, 16, 8, GLFW_FULLSCREEN);
        if (ok) glfwSetWindowSize(m.Width, m.Height);
        resetLowFrameRateSignal.send(1.0);
    }
    if (!ok) return false;
    glfwSetWindowTitle("Korvel");
    glxClearColor(1, 1, 1, 1);
    glxClearDepth(1.0);
    glxClear(GLX_COLOR_BUFFER_BIT | GLX_DEPTH_BUFFER_BIT);
    // The system's pointer is hidden because the game draws its own cursor.
    glfwDisable(GLFW_MOUSE_CURSOR);
    // Waits for one display refresh per swap, unless the back end says it has no such interval.
    glfwSwapInterval((glx_renderer_flags() & GLX_NO_INTERVAL) ? 0 : 1);
    // Opening stalls the first frames, and start-up is given longer. In full screen this follows
    // the 1.0 sent above; the watch keeps the longer grace and does not add them.
    resetLowFrameRateSignal.send(startup ? 2.0 : 1.0);
    track_size();
    return true;
}

bool AppWindow::switch_video_mode() {
    if (!started_) return false;
    // The player chose a mode now: it is the option's, not this run's switches.
    forced_window_ = forced_fullscreen_ = false;
    return reopen();
}

// Closes the old window before opening the next, and ends the program if that fails, since there
// is then nothing to draw on.
bool AppWindow::reopen() {
    glfwCloseWindow();
    // The system's pointer comes back until a window is open again; open_window hides it only on
    // success.
    glfwEnable(GLFW_MOUSE_CURSOR);
    if (!open_window(false)) {
        std::cerr << "*** ERROR -- the window cannot open again\n";
        exit_with(1);
        return false;
    }
    // The pixel centre is (0, 0) in the game's coordinates.
    glfwSetMousePos(glfwGetWindowWidth() / 2, glfwGetWindowHeight() / 2);
    return true;
}

void AppWindow::terminate() {
    // Makes a second call harmless: the destructor calls this even after the frame loop has.
    if (!started_) return;
    started_ = false;
    // Listeners are removed while the window layer still runs, before its key signal goes.
    for (auto& u : listeners_) u();
    listeners_.clear();
    glfwTerminate();
}

int AppWindow::swap_buffers() {
    if (!started_) return 0;
    int bits = 0;
    if (glfwGetWindowParam(GLFW_ACTIVE) == int(GLX_TRUE) && glfwGetWindowParam(GLFW_ICONIFIED) == int(GLX_FALSE)) {
        bits = glfwSwapBuffers();
        // A new device outranks a texture reload, so only one of the two is handled for a swap.
        if (bits & GLX_CREATE_NEW_DEVICE) {
            reopen();  // the device was lost: a new one, in the same mode
        } else if ((bits & GLX_RELOAD_TEXTURES) && options_.free_textures) {
            options_.free_textures();
        }
    } else {
        // The swap polls the events; without it a window left for another would never
        // hear that it is back.
        glfwPollEvents();
    }
    // device_ready reads this. Without a swap it is 0, so an earlier unavailable answer does not
    // outlast the window's time in the background.
    last_swap_ = bits;
    track_size();
    return bits;
}

void AppWindow::poll_events() { glfwPollEvents(); }

bool AppWindow::device_ready() {
    if (!started_ || glfwGetWindowParam(GLFW_OPENED) != int(GLX_TRUE)) return false;
    if (last_swap_ & GLX_UNAVAILABLE) return false;
    // Alt held in full screen is the start of a task switch away from the display mode.
    if (fullscreen_ && (glfwGetKey(GLFW_KEY_LALT) == GLFW_PRESS || glfwGetKey(GLFW_KEY_RALT) == GLFW_PRESS))
        return false;
    return true;
}

double AppWindow::time() const { return glfwGetTime(); }

void AppWindow::track_size() {
    if (!started_ || glfwGetWindowParam(GLFW_OPENED) != int(GLX_TRUE)) return;
    int w = glfwGetWindowWidth(), h = glfwGetWindowHeight();
    // A window taller than wide is widened to just over 4:3: 600 x 900 becomes 1201 x 900. The
    // sizes below use the new width at once.
    if (!fullscreen_ && !options_.no_resize && w > 0 && w < h) {
        w = h * 4 / 3 + 1;
        glfwSetWindowSize(w, h);
    }
    // Read again on each call, so a changed switch shows without reopening the window.
    const double ratio = number_or(debug_value(debug_switch::letter_box_ratio), 0.625);
    const double scale = number_or(debug_value(debug_switch::screen_scale), 1.0);
    double xy = 1.0;
    // A 1024 x 768 mode on a 1920 x 1080 desktop gives 1.778 / 1.333 = 1.333, for a picture
    // stretched across the display. In a window the factor stays 1.
    if (fullscreen_ && w > 0 && h > 0)
        xy = (double(desktop_.Width) / desktop_.Height) / (double(w) / h);
    ContextSizes s = compute_context_sizes(w, h, can_be_letter_box_, ratio, scale, xy);
    // The mouse holds a pointer to sizes_, so this assignment updates its screen rectangle too.
    sizes_ = s;
    if (options_.on_context_sizes) options_.on_context_sizes(s);
}

void AppWindow::on_key(int key, bool pressed) {
    if (!pressed) return;
    // Either key may come last, so a press of F4 or Alt starts the test, and the key states must
    // then show both held.
    if ((key == GLFW_KEY_F4 || key == GLFW_KEY_LALT || key == GLFW_KEY_RALT) && glfwGetKey(GLFW_KEY_F4) == GLFW_PRESS &&
        (glfwGetKey(GLFW_KEY_LALT) == GLFW_PRESS || glfwGetKey(GLFW_KEY_RALT) == GLFW_PRESS)) {
        exit_with(0);
        return;
    }
    const Value test = debug_value(debug_switch::test_color_blind);
    // While the developer switch holds a value, each key press flips it and frees the textures, so
    // that they load again under the other file names.
    if (!test.is_none()) {
        debug_value_set(debug_switch::test_color_blind, Value(!test.truthy()));
        if (options_.free_textures) options_.free_textures();
    }
}

std::string AppWindow::texture_filename(std::string_view name, std::string_view path, bool alpha,
                                        std::optional<double> resolution_threshold,
                                        ColorBlindFile color_blind_file) const {
    // The comparison is strict: at detail 0.5 a texture without a threshold uses the
    // low-resolution file, while one with threshold 0.5 keeps the full one.
    const bool lowres = textures_detail() < resolution_threshold.value_or(1.0);
    bool color_blind = color_blind_file == ColorBlindFile::marked;
    // Only by_option looks at the player's option and the developer switch; plain and marked are
    // settled already.
    if (color_blind_file == ColorBlindFile::by_option) {
        const Value option = options_.color_blind ? options_.color_blind->get() : Value();
        color_blind = option.truthy() || debug_value(debug_switch::test_color_blind).truthy();
    }
    return make_texture_filename(name, {.path = path, .lowres = lowres, .color_blind = color_blind, .alpha = alpha});
}

std::string AppWindow::first_file_or_more_recent_in_debug(const std::string& file, const std::string& alternative) {
    if (!debug_value(debug_switch::files_use_filesystem).truthy()) return file;
    // With error codes, a missing file is an answer and not an exception. The alternative wins
    // when it alone exists or is strictly newer; equal times, or neither file, give the first.
    std::error_code e1, e2;
    const auto t1 = std::filesystem::last_write_time(file, e1);
    const auto t2 = std::filesystem::last_write_time(alternative, e2);
    if (e1 && !e2) return alternative;
    if (!e1 && !e2 && t2 > t1) return alternative;
    return file;
}

}  // namespace korvel
