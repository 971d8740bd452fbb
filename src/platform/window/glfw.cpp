/*
 * Runs one window and its input on top of a WindowSystem, drawing through entries fetched by name
 * from a lookup. glfwInitEXT takes the entries and starts the system, glfwOpenWindow makes the
 * window and its context, glfwCloseWindow drops both and glfwTerminate stops the system; window
 * calls made outside that order do nothing or answer 0. A poll reads the pointer, then sends each
 * system event through dispatch, which updates the stored input state and runs the callbacks
 * before the poll returns. The state is a single global used without locking.
 */
#include "platform/window/glfw.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/glfw_internal.hpp"
#include "platform/window/sdl_window_system.hpp"

namespace korvel {
namespace {

// One more than the last code, because a key code is used directly as the index.
constexpr int KEY_COUNT = GLFW_KEY_LAST + 1;
constexpr int BUTTON_COUNT = GLFW_MOUSE_BUTTON_LAST + 1;
// Shares the tables with GLFW_PRESS and GLFW_RELEASE, so it must differ from both. glfwGetKey and
// glfwGetMouseButton turn it into one last press.
constexpr unsigned char STICKY_RELEASED = 2;  // released, not yet read while sticky

// Entries taken from the drawing interface when the layer starts.
struct Entries {
    // required
    decltype(GlxTable::glxTexImage2D) tex_image_2d = nullptr;
    decltype(GlxTable::glxTexParameteri) tex_parameteri = nullptr;
    decltype(GlxTable::glxClearColor) clear_color = nullptr;
    decltype(GlxTable::glxClear) clear = nullptr;
    GlxDeleteContextFn delete_context = nullptr;
    GlxCreateContextFn create_context = nullptr;
    GlxMakeCurrentFn make_current = nullptr;
    decltype(GlxTable::glxGetString) get_string = nullptr;
    decltype(GlxTable::glxPixelStorei) pixel_storei = nullptr;
    decltype(GlxTable::glxGetTexParameteriv) get_tex_parameteriv = nullptr;
    decltype(GlxTable::glxGetIntegerv) get_integerv = nullptr;
    decltype(GlxTable::glxGetFloatv) get_floatv = nullptr;
    // optional
    GlxGetProcAddressFn get_proc_address = nullptr;
    // When this is null the window system swaps instead. A missing set_pixel_format or
    // change_display_settings is likewise covered by the window system.
    GlxSwapBuffersFn swap_buffers = nullptr;
    GlxGetExtensionsStringEXTFn extensions_ext = nullptr;
    GlxGetExtensionsStringARBFn extensions_arb = nullptr;
    GlxSwapIntervalFn swap_interval = nullptr;
    GlxGetSwapIntervalFn get_swap_interval = nullptr;
    GlxSetPixelFormatFn set_pixel_format = nullptr;
    GlxChangeDisplaySettingsFn change_display_settings = nullptr;
    decltype(GlxTable::glxGetSuperlowResolution) get_superlow_resolution = nullptr;
    // for snapshots
    GlxReadPixelsFn read_pixels = nullptr;
    GlxFlushFn flush = nullptr;
    decltype(GlxTable::glxReadBuffer) read_buffer = nullptr;
};

// Wishes for the next window only. glfwOpenWindow takes them and resets them to zero even if the
// opening then fails; a call refused at once, for a bad mode or an open window, leaves them in
// place.
struct Hints {
    int refresh_rate = 0;
    int accum_red = 0, accum_green = 0, accum_blue = 0, accum_alpha = 0;
    int aux_buffers = 0, stereo = 0, no_resize = 0, samples = 0;
};

// While initialised is true, system is set; while opened is true as well, there is a current
// context. Code that touches the window relies on both.
struct Library {
    bool initialised = false;
    std::shared_ptr<WindowSystem> system;
    std::shared_ptr<WindowSystem> chosen_system;  // set before glfwInitEXT
    GlxLookup lookup = nullptr;
    Entries gl;
    Hints hints;
    GlfwCallbacks default_callbacks;
    double clock_start = 0;  // in counter ticks
    double clock_resolution = 0;

    // window
    bool opened = false, active = false, iconified = false, fullscreen = false;
    int width = 0, height = 0;
    void* context = nullptr;
    // Meaningful only in fullscreen: the display mode that activate puts back.
    SystemMode mode;
    int refresh_rate = 0;
    PixelFormat format;
    bool no_resize = false;
    // These flags record what the game asked for, not what the system is doing now: deactivate
    // frees the pointer without changing them, and activate applies them again.
    bool cursor_shown = true, mouse_locked = false, system_keys_grabbed = false;
    bool auto_poll = true, sticky_keys = false, sticky_buttons = false, key_repeat = false;
    int gl_major = 0, gl_minor = 0, gl_revision = 0;
    bool has_npot = false, has_generate_mipmap = false;
    bool close_requested = false;
    bool moved_while_locked = false;

    // input
    unsigned char keys[KEY_COUNT] = {};
    unsigned char buttons[BUTTON_COUNT] = {};
    int mouse_x = 0, mouse_y = 0, previous_x = 0, previous_y = 0;
    // A running total that reading does not reset.
    int wheel = 0;
    // The key whose press has not typed its character yet, and whether that press was the
    // system repeating a held key. Text with no such key, or keyless text (an input method,
    // an on-screen keyboard), has no release of its own.
    int last_key_down = GLFW_KEY_UNKNOWN;
    bool last_key_repeated = false;
    std::map<int, int> char_of_key;  // the character each held key typed, for its release

    GLFWwindowsizefun size_fun;
    GLFWwindowclosefun close_fun;
    GLFWwindowrefreshfun refresh_fun;
    GLFWmousebuttonfun button_fun;
    GLFWmouseposfun pos_fun;
    GLFWmousewheelfun wheel_fun;
    GLFWkeyfun key_fun;
    GLFWcharfun char_fun;
};

Library lib;

bool window_ready() { return lib.initialised && lib.opened; }

// Forgets held keys and buttons silently, for a window that is just opening. release_everything is
// the one that reports releases.
void clear_input_state() {
    std::memset(lib.keys, 0, sizeof lib.keys);
    std::memset(lib.buttons, 0, sizeof lib.buttons);
    lib.mouse_x = lib.mouse_y = lib.previous_x = lib.previous_y = 0;
    lib.wheel = 0;
    lib.last_key_down = GLFW_KEY_UNKNOWN;
    lib.last_key_repeated = false;
    lib.char_of_key.clear();
}

// ---- input reporting (the rules every event source goes through)

void input_key(int key, int action) {
    // Unknown keys (-1) and codes past the table are not ours to store.
    if (key < 0 || key > GLFW_KEY_LAST) return;
    unsigned char& state = lib.keys[key];
    // A release counts only for a key held down, so a second release, or one for a key pressed
    // before the window had focus, is not reported.
    if (action == GLFW_RELEASE && state != GLFW_PRESS) return;
    // Judged before the state is overwritten below. A press on top of a press is the system
    // repeating a held key.
    const bool repeated = action == GLFW_PRESS && state == GLFW_PRESS;
    // A sticky release is stored apart so that a quick tap, pressed and released within one poll,
    // can still be read once by glfwGetKey.
    if (action == GLFW_RELEASE && lib.sticky_keys)
        state = STICKY_RELEASED;
    else
        state = (unsigned char)action;
    if (repeated && !lib.key_repeat) return;
    // The table is already up to date here, so a listener that calls glfwGetKey sees the new
    // state.
    if (lib.key_fun) lib.key_fun(key, action);
}

// repeated: the character comes from a key that the system repeats while it is held.
void input_char(int character, int action, bool repeated = false) {
    // Lets through printable characters only: 13 and 127 are dropped, as is everything from 128 to
    // 159, while 65 and 233 pass.
    if (!((character >= 32 && character <= 126) || character >= 160)) return;
    if (repeated && !lib.key_repeat) return;
    if (lib.char_fun) lib.char_fun(character, action);
}

// The earlier state is not compared, unlike in input_key, so a release without a press still
// reaches the callback.
void input_button(int button, int action) {
    if (button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return;
    if (action == GLFW_RELEASE && lib.sticky_buttons)
        lib.buttons[button] = STICKY_RELEASED;
    else
        lib.buttons[button] = (unsigned char)action;
    if (lib.button_fun) lib.button_fun(button, action);
}

void release_key_and_its_character(int key) {
    input_key(key, GLFW_RELEASE);
    if (auto it = lib.char_of_key.find(key); it != lib.char_of_key.end()) {
        int ch = it->second;
        // Erased before the callback runs, so the character cannot be released a second time from
        // inside it.
        lib.char_of_key.erase(it);
        input_char(ch, GLFW_RELEASE);
    }
}

// Used when the window stops running, since later releases may go to another window. Only entries
// at GLFW_PRESS are touched: a sticky release was already reported when it happened.
void release_everything() {
    for (int k = 0; k < KEY_COUNT; ++k)
        if (lib.keys[k] == GLFW_PRESS) release_key_and_its_character(k);
    for (int b = 0; b < BUTTON_COUNT; ++b)
        if (lib.buttons[b] == GLFW_PRESS) input_button(b, GLFW_RELEASE);
}

void centre(int& x, int& y) {
    x = lib.width / 2;
    y = lib.height / 2;
}

// The system's side of the cursor flags, applied again after the window comes back.
void apply_system_cursor() {
    // Confinement is needed by a hidden cursor or a lock, capture by a hidden cursor alone, and
    // relative motion by the lock alone.
    WindowSystem& s = *lib.system;
    s.show_cursor(lib.cursor_shown);
    s.confine_cursor(!lib.cursor_shown || lib.mouse_locked);
    s.capture_mouse(!lib.cursor_shown);
    s.set_relative_mouse(lib.mouse_locked);
}

void deactivate() {
    // Done first, so that the game does not go on seeing keys held while it is in the background.
    release_everything();
    WindowSystem& s = *lib.system;
    if (lib.fullscreen) {
        // When the iconifying itself led here the flag is already set and the window is not
        // iconified twice.
        if (!lib.iconified) s.iconify();
        if (lib.gl.change_display_settings)
            lib.gl.change_display_settings(nullptr);
        else
            s.set_fullscreen_mode_active(false);
    }
    // Give the pointer back to the desktop; the layer's own flags stay as they were so
    // that activation can restore them.
    s.set_relative_mouse(false);
    s.capture_mouse(false);
    s.confine_cursor(false);
    s.show_cursor(true);
}

void activate() {
    WindowSystem& s = *lib.system;
    if (lib.fullscreen) {
        if (lib.gl.change_display_settings) {
            // The same mode the window was opened with or last resized to, whatever the desktop
            // used in between.
            GlxDisplayMode m{lib.mode.width, lib.mode.height, lib.mode.bits_per_pixel, lib.mode.refresh_rate};
            lib.gl.change_display_settings(&m);
        } else {
            s.set_fullscreen_mode_active(true);
        }
        s.restore();
    }
    apply_system_cursor();
}

// Acts only when the window starts or stops running, meaning active and not iconified. An
// Iconified event followed by FocusLost deactivates once: the second finds the window already
// stopped and changes only the flag. The flags are stored first because deactivate reads
// iconified.
void set_activation(bool active, bool iconified) {
    const bool was_running = lib.active && !lib.iconified;
    lib.active = active;
    lib.iconified = iconified;
    const bool running = active && !iconified;
    if (was_running && !running) deactivate();
    if (!was_running && running) activate();
}

void dispatch(const SystemEvent& e) {
    switch (e.kind) {
        case SystemEventKind::KeyDown:
            lib.last_key_down = e.key;
            // Has to be read before input_key marks the key as pressed, or every press would look
            // like a repeat.
            lib.last_key_repeated = e.key >= 0 && e.key <= GLFW_KEY_LAST && lib.keys[e.key] == GLFW_PRESS;
            input_key(e.key, GLFW_PRESS);
            break;
        case SystemEventKind::KeyUp:
            // Without this, later text from an input method would be tied to a key that is no
            // longer down.
            if (e.key == lib.last_key_down) lib.last_key_down = GLFW_KEY_UNKNOWN;  // it typed nothing
            // Releasing either shift releases both. One that was not down is dropped by input_key,
            // so with just the left shift held a single release is reported.
            if (e.key == GLFW_KEY_LSHIFT || e.key == GLFW_KEY_RSHIFT) {
                release_key_and_its_character(GLFW_KEY_LSHIFT);
                release_key_and_its_character(GLFW_KEY_RSHIFT);
            } else {
                release_key_and_its_character(e.key);
            }
            break;
        case SystemEventKind::Text:
            if (lib.last_key_down >= 0 && !e.keyless) {
                // The key's own character: released with the key; a held key's repeats are
                // reported only with key repeat on.
                lib.char_of_key[lib.last_key_down] = int(e.character);
                // The character is remembered even when its repeat is not reported. Holding the A
                // key that typed 97 stores 97, and letting go then releases the key first and 97
                // after it.
                input_char(int(e.character), GLFW_PRESS, lib.last_key_repeated);
                // One press claims one character; further text before the next press takes the
                // other branch.
                lib.last_key_down = GLFW_KEY_UNKNOWN;
            } else {
                // Text without a key of its own: every character is new, pressed and released
                // at once, so that the same character next is never taken for a repeat.
                input_char(int(e.character), GLFW_PRESS);
                input_char(int(e.character), GLFW_RELEASE);
            }
            break;
        case SystemEventKind::ButtonDown:
            // Capture keeps mouse events coming when a drag leaves the window, so that the
            // button's release is not lost.
            lib.system->capture_mouse(true);
            input_button(e.button, GLFW_PRESS);
            break;
        case SystemEventKind::ButtonUp:
            // A hidden cursor keeps its capture, which glfwDisable set up.
            if (lib.cursor_shown) lib.system->capture_mouse(false);
            input_button(e.button, GLFW_RELEASE);
            break;
        case SystemEventKind::Wheel:
            // The callback gets the total, not the step: 2 notches up and 1 down report 2 and then
            // 1.
            lib.wheel += e.wheel;
            if (lib.wheel_fun) lib.wheel_fun(lib.wheel);
            break;
        case SystemEventKind::RawMotion:
            // Without the lock the position comes from the cursor itself in poll_events, so
            // counting raw motion too would move it twice. Under the lock it has no bounds and may
            // go negative.
            if (lib.mouse_locked && (e.dx != 0 || e.dy != 0)) {
                lib.previous_x = lib.mouse_x;
                lib.previous_y = lib.mouse_y;
                lib.mouse_x += e.dx;
                lib.mouse_y += e.dy;
                lib.moved_while_locked = true;
                if (lib.pos_fun) lib.pos_fun(lib.mouse_x, lib.mouse_y);
            }
            break;
        case SystemEventKind::FocusGained: set_activation(true, lib.iconified); break;
        case SystemEventKind::FocusLost: set_activation(false, lib.iconified); break;
        // An iconified window counts as inactive.
        case SystemEventKind::Iconified: set_activation(lib.active, true); break;
        case SystemEventKind::Restored: set_activation(lib.active, false); break;
        case SystemEventKind::Resized:
            lib.width = e.width;
            lib.height = e.height;
            // The area to confine to has changed with the window, so the confinement is applied
            // again; a move needs the same.
            if (lib.mouse_locked) lib.system->confine_cursor(true);
            if (lib.size_fun) lib.size_fun(lib.width, lib.height);
            break;
        case SystemEventKind::Moved:
            if (lib.mouse_locked) lib.system->confine_cursor(true);
            break;
        case SystemEventKind::Exposed:
            if (lib.refresh_fun) lib.refresh_fun();
            break;
        // Only noted here. poll_events acts on it once the queue is empty, so the window is not
        // destroyed halfway through the events.
        case SystemEventKind::CloseRequested: lib.close_requested = true; break;
    }
}

// The order matters: the pointer is read first so that button callbacks see the current position,
// then the queue is drained, then shifts are checked, and a close request comes last.
void poll_events() {
    WindowSystem& s = *lib.system;
    lib.moved_while_locked = false;
    if (!lib.mouse_locked) {
        lib.previous_x = lib.mouse_x;
        lib.previous_y = lib.mouse_y;
        int x = 0, y = 0;
        // Several movements between two polls give one callback with the final position. An
        // unreadable cursor leaves the last known position in place.
        if (s.cursor_position(x, y) && (x != lib.mouse_x || y != lib.mouse_y)) {
            lib.mouse_x = x;
            lib.mouse_y = y;
            if (lib.pos_fun) lib.pos_fun(x, y);
        }
    } else {
        centre(lib.previous_x, lib.previous_y);
    }
    while (auto e = s.next_event()) {
        dispatch(*e);
        if (!lib.opened) return;  // a listener closed the window
    }
    // A shift released while another window had the keyboard never reports its release.
    for (int shift : {GLFW_KEY_LSHIFT, GLFW_KEY_RSHIFT})
        if (lib.keys[shift] == GLFW_PRESS && !s.key_held_now(shift)) input_key(shift, GLFW_RELEASE);
    // The pointer stays at the centre while raw motion moves the reported position.
    if (lib.moved_while_locked && lib.mouse_locked) s.warp_cursor(lib.width / 2, lib.height / 2);
    if (lib.close_requested) {
        // Cleared before the callback is asked, so a refusal is not followed by the same question
        // at the next poll. With no callback the window simply closes.
        lib.close_requested = false;
        if (!lib.close_fun || lib.close_fun()) glfwCloseWindow();
    }
}

// Splits a pixel depth into red, green and blue bits (32 counts as 24).
GLFWvidmode split_bits(int width, int height, int bpp) {
    // Bits left over after dividing by three go to green first, then red: 16 gives 5 red, 6 green
    // and 5 blue, and 17 gives 6, 6 and 5.
    if (bpp == 32) bpp = 24;
    GLFWvidmode m{width, height, bpp / 3, bpp / 3, bpp / 3};
    const int rest = bpp % 3;
    if (rest >= 1) ++m.GreenBits;
    if (rest == 2) ++m.RedBits;
    return m;
}

bool extension_in(const char* list, const char* name) { return list && opengl_has_extension(list, name); }

bool take_entries(GlxLookup lookup) {
    Entries& g = lib.gl;
    g = Entries{};
    // The lookup returns an untyped function pointer that is cast to the slot's type, so each
    // slot's declaration has to match the real function behind the name given with it.
    auto ask = [lookup]<class F>(F& slot, const char* name) { slot = reinterpret_cast<F>(lookup(name)); };
    auto require = [&]<class F>(F& slot, const char* name) {
        ask(slot, name);
        if (!slot) std::fprintf(stderr, "GLFW ERROR: The glx function %s is not defined\n", name);
        return slot != nullptr;
    };
    // Stops at the first missing entry, so one run names one missing function even if more are
    // absent.
    if (!require(g.tex_image_2d, "glxTexImage2D") || !require(g.tex_parameteri, "glxTexParameteri") ||
        !require(g.clear_color, "glxClearColor") || !require(g.clear, "glxClear") ||
        !require(g.delete_context, "glxDeleteContext") || !require(g.create_context, "glxCreateContext") ||
        !require(g.make_current, "glxMakeCurrent") || !require(g.get_string, "glxGetString") ||
        !require(g.pixel_storei, "glxPixelStorei") || !require(g.get_tex_parameteriv, "glxGetTexParameteriv") ||
        !require(g.get_integerv, "glxGetIntegerv") || !require(g.get_floatv, "glxGetFloatv"))
        return false;
    // These may be missing. Code using them tests for null and falls back or does without.
    ask(g.get_proc_address, "glxGetProcAddress");
    ask(g.swap_buffers, "glxSwapBuffers");
    ask(g.extensions_ext, "glxGetExtensionsStringEXT");
    ask(g.extensions_arb, "glxGetExtensionsStringARB");
    ask(g.swap_interval, "glxSwapIntervalEXT");
    ask(g.get_swap_interval, "glxGetSwapIntervalEXT");
    ask(g.set_pixel_format, "glxSetPixelFormat");
    ask(g.change_display_settings, "glxChangeDisplaySettings");
    ask(g.read_pixels, "glxReadPixels");
    ask(g.flush, "glxFlush");
    ask(g.read_buffer, "glxReadBuffer");
    return true;
}

// The window-system extension strings (none before a context is current).
const char* window_system_extensions() {
    // The ARB form is preferred and needs the native window; the EXT form takes no argument.
    if (lib.gl.extensions_arb) return lib.gl.extensions_arb(lib.system ? lib.system->native_handle() : nullptr);
    if (lib.gl.extensions_ext) return lib.gl.extensions_ext();
    return nullptr;
}

// Shows one frame of a single grey (0 black, 1 white), swapped at once.
void swap_plain_frame(WindowSystem& s, float grey) {
    // The clear colour stays at this grey afterwards. A caller that needs the earlier one has to
    // save it, as glfwSetWindowSize does.
    lib.gl.clear_color(grey, grey, grey, 1);
    lib.gl.clear(GLX_COLOR_BUFFER_BIT);
    if (lib.gl.swap_buffers)
        lib.gl.swap_buffers();
    else
        s.swap();
}

void destroy_window() {
    // The context goes before the window it was made for. The null test lets a failed opening come
    // through here without a context.
    if (lib.context && lib.gl.delete_context) lib.gl.delete_context(lib.context);
    lib.context = nullptr;
    lib.system->close_window();
}

}  // namespace

// ---- set-up

void glfw_use_window_system(std::shared_ptr<WindowSystem> system) { lib.chosen_system = std::move(system); }
WindowSystem* glfw_window_system() { return lib.initialised ? lib.system.get() : nullptr; }
// Read when a window opens, so a change reaches the next window and not the current one.
void glfw_set_default_callbacks(GlfwCallbacks callbacks) { lib.default_callbacks = std::move(callbacks); }

int glfwInitEXT(GlxLookup lookup) {
    // A second start succeeds without looking at its lookup; glfwTerminate has to run before
    // another one can be taken.
    if (lib.initialised) return 1;
    lib.gl.get_superlow_resolution =
        lookup ? reinterpret_cast<decltype(lib.gl.get_superlow_resolution)>(lookup("glxGetSuperlowResolution")) : nullptr;
    lib.opened = false;
    lib.hints = Hints{};
    std::memset(lib.keys, 0, sizeof lib.keys);
    if (!lookup) {
        std::fprintf(stderr, "GLFW ERROR: The window layer needs the drawing interface's lookup through glfwInitEXT\n");
        return 0;
    }
    // take_entries clears the whole struct and does not ask for this entry, so it is held here and
    // put back afterwards.
    auto superlow = lib.gl.get_superlow_resolution;
    if (!take_entries(lookup)) return 0;
    lib.gl.get_superlow_resolution = superlow;
    // The chosen system is kept after glfwTerminate, so a restart uses it again unless another is
    // chosen.
    lib.system = lib.chosen_system ? lib.chosen_system : make_sdl_window_system();
    if (!lib.system->start()) {
        std::fprintf(stderr, "GLFW ERROR: The window system cannot start: %s\n", lib.system->last_error().c_str());
        lib.system.reset();
        return 0;
    }
    lib.lookup = lookup;
    const std::uint64_t frequency = lib.system->counter_frequency();
    // Seconds per tick: a frequency of 1000000 gives 0.000001. A reported frequency of 0 is
    // treated as a millisecond counter.
    lib.clock_resolution = frequency ? 1.0 / double(frequency) : 0.001;
    lib.clock_start = double(lib.system->counter());
    // Set last, so that every failure above leaves the layer not started and a new attempt
    // possible.
    lib.initialised = true;
    return 1;
}

void glfwTerminate() {
    if (!lib.initialised) return;
    // Must run while initialised is still true and the system still exists, because closing does
    // nothing otherwise.
    glfwCloseWindow();
    if (lib.system_keys_grabbed) lib.system->grab_system_keys(false);
    lib.system_keys_grabbed = false;
    lib.system->stop();
    lib.system.reset();
    lib.initialised = false;
    lib.lookup = nullptr;
}

void glfwGetVersion(int* major, int* minor, int* revision) {
    if (major) *major = GLFW_VERSION_MAJOR;
    if (minor) *minor = GLFW_VERSION_MINOR;
    if (revision) *revision = GLFW_VERSION_REVISION;
}

// ---- the window

void glfwOpenWindowHint(int target, int hint) {
    if (!lib.initialised) return;
    Hints& h = lib.hints;
    switch (target) {
        case GLFW_REFRESH_RATE: h.refresh_rate = hint; break;
        case GLFW_ACCUM_RED_BITS: h.accum_red = hint; break;
        case GLFW_ACCUM_GREEN_BITS: h.accum_green = hint; break;
        case GLFW_ACCUM_BLUE_BITS: h.accum_blue = hint; break;
        case GLFW_ACCUM_ALPHA_BITS: h.accum_alpha = hint; break;
        case GLFW_AUX_BUFFERS: h.aux_buffers = hint; break;
        case GLFW_STEREO: h.stereo = hint; break;
        case GLFW_WINDOW_NO_RESIZE: h.no_resize = hint; break;
        case GLFW_FSAA_SAMPLES: h.samples = hint; break;
        default: break;
    }
}

int glfwOpenWindow(int width, int height, int red, int green, int blue, int alpha, int depth, int stencil,
                   int mode) {
    if (!lib.initialised || lib.opened) return 0;
    if (mode != GLFW_WINDOW && mode != GLFW_FULLSCREEN) return 0;
    const Hints hints = lib.hints;
    lib.hints = Hints{};

    lib.active = true;
    lib.iconified = false;
    lib.mouse_locked = false;
    lib.cursor_shown = true;
    lib.auto_poll = true;
    lib.sticky_keys = lib.sticky_buttons = lib.key_repeat = false;
    lib.close_requested = false;
    clear_input_state();
    // The previous window's callbacks are dropped before anything opens; the defaults are
    // installed only at the end, when the new window can answer questions.
    lib.size_fun = nullptr;
    lib.close_fun = nullptr;
    lib.refresh_fun = nullptr;
    lib.button_fun = nullptr;
    lib.pos_fun = nullptr;
    lib.wheel_fun = nullptr;
    lib.key_fun = nullptr;
    lib.char_fun = nullptr;

    // A missing side is worked out as 4:3, so a width of 800 gives a height of 600 and a height of
    // 600 a width of 800. With both missing it is 640 by 480.
    if (width <= 0 && height <= 0) {
        width = 640;
        height = 480;
    } else if (height <= 0) {
        height = width * 3 / 4;
    } else if (width <= 0) {
        width = height * 4 / 3;
    }

    WindowSystem& s = *lib.system;
    lib.fullscreen = mode == GLFW_FULLSCREEN;
    lib.no_resize = hints.no_resize != 0;
    lib.refresh_rate = hints.refresh_rate;

    WindowRequest request;
    request.width = width;
    request.height = height;
    request.fullscreen = lib.fullscreen;
    request.resizable = !lib.no_resize;
    if (lib.fullscreen) {
        request.mode = glfw_closest_mode(s.display_modes(), s.desktop_mode(), width, height, red + green + blue,
                                         hints.refresh_rate);
        lib.mode = request.mode;
    }
    // Either side may choose the pixel format, but not both: the window system does so only when
    // the back end has no entry for it.
    request.set_pixel_format = lib.gl.set_pixel_format == nullptr;
    request.red = red, request.green = green, request.blue = blue, request.alpha = alpha;
    request.depth = depth, request.stencil = stencil;
    request.accum_red = hints.accum_red, request.accum_green = hints.accum_green;
    request.accum_blue = hints.accum_blue, request.accum_alpha = hints.accum_alpha;
    request.aux_buffers = hints.aux_buffers;
    request.stereo = hints.stereo != 0;

    // When multisampling cannot be had, try again with one sample fewer each time.
    bool made = false;
    std::string reason;
    // A hint of 4 tries 4, 3, 2, 1 and 0 samples, and a negative hint just 0. Any kind of failure
    // moves on to the next try, and the message printed at the end gives the last reason.
    for (int samples = std::max(hints.samples, 0); samples >= 0 && !made; --samples) {
        request.samples = samples;
        // A refused opening leaves no window to close, unlike the failures further down, which
        // have to undo it before the next try.
        if (!s.open_window(request)) {
            reason = s.last_error();
            continue;
        }
        if (lib.gl.set_pixel_format &&
            !lib.gl.set_pixel_format(red, green, blue, alpha, depth, stencil, lib.fullscreen ? 1 : 0)) {
            reason = "the drawing back end refused the pixel format";
            s.close_window();
            continue;
        }
        lib.context = lib.gl.create_context(s.native_handle());
        if (!lib.context || !lib.gl.make_current(s.native_handle(), lib.context)) {
            // The error text is read before destroy_window, whose own calls could replace it.
            reason = "no drawing context: " + s.last_error();
            destroy_window();
            continue;
        }
        made = true;
    }
    if (!made) {
        std::fprintf(stderr, "GLFW ERROR: The window cannot open: %s\n", reason.c_str());
        return 0;
    }
    // Asked from the system, because the size granted may differ from the one requested.
    s.client_size(lib.width, lib.height);

    // The first frame the player sees is white, shown as soon as there is a context to
    // clear with: what follows can come after it.
    swap_plain_frame(s, 1);

    // Extension entries are only reachable now that a context is current.
    if (lib.gl.get_proc_address) {
        auto get = lib.gl.get_proc_address;
        // Only a slot the lookup left empty is filled, so an entry taken at the start wins over
        // this one.
        if (!lib.gl.extensions_ext)
            lib.gl.extensions_ext = reinterpret_cast<GlxGetExtensionsStringEXTFn>(get("glxGetExtensionsStringEXT"));
        if (!lib.gl.extensions_arb)
            lib.gl.extensions_arb = reinterpret_cast<GlxGetExtensionsStringARBFn>(get("glxGetExtensionsStringARB"));
        if (lib.gl.extensions_ext || lib.gl.extensions_arb) {
            const char* gl_ext = lib.gl.get_string(GLX_EXTENSIONS);
            // The extension may be announced in the drawing list or in the window system's,
            // depending on the system, so both are searched.
            if (extension_in(gl_ext, WSI_EXT_SWAP_CONTROL) || extension_in(window_system_extensions(), WSI_EXT_SWAP_CONTROL)) {
                lib.gl.swap_interval = reinterpret_cast<GlxSwapIntervalFn>(get("glxSwapIntervalEXT"));
                lib.gl.get_swap_interval = reinterpret_cast<GlxGetSwapIntervalFn>(get("glxGetSwapIntervalEXT"));
            }
        }
    }

    int x = 0, y = 0;
    // Starting from the real position keeps the first poll from reporting a move that never
    // happened.
    if (s.cursor_position(x, y)) {
        lib.mouse_x = lib.previous_x = x;
        lib.mouse_y = lib.previous_y = y;
    }
    s.raise_and_focus();

    // Has to be set before the lines below: glfwExtensionSupported and glfwDisable do nothing
    // without an open window.
    lib.opened = true;
    lib.format = s.pixel_format();
    glfw_parse_gl_version(lib.gl.get_string(GLX_VERSION), lib.gl_major, lib.gl_minor, lib.gl_revision);
    lib.has_npot = glfwExtensionSupported("GL_ARB_texture_non_power_of_two") != 0;
    // Automatic mipmaps are part of OpenGL from 1.4 on, so 1.4 and 2.0 pass by number, while 1.3
    // needs the extension.
    lib.has_generate_mipmap = lib.gl_major > 1 || lib.gl_minor > 3 || glfwExtensionSupported("GL_SGIS_generate_mipmap");

    if (lib.fullscreen) glfwDisable(GLFW_MOUSE_CURSOR);

    const GlfwCallbacks& d = lib.default_callbacks;
    lib.key_fun = d.key;
    lib.char_fun = d.character;
    lib.button_fun = d.mouse_button;
    // Going through the setters makes both callbacks fire at once with the current position and
    // wheel, which is why they come last, when the window is complete.
    if (d.mouse_pos) glfwSetMousePosCallback(d.mouse_pos);
    if (d.mouse_wheel) glfwSetMouseWheelCallback(d.mouse_wheel);
    return 1;
}

void glfwCloseWindow() {
    if (!window_ready()) return;
    // Needs the window still open, or it would return early and leave the cursor hidden.
    glfwEnable(GLFW_MOUSE_CURSOR);
    if (lib.mouse_locked) lib.system->set_relative_mouse(false);
    destroy_window();
    lib.opened = false;
    lib.mouse_locked = false;
    lib.width = lib.height = 0;
}

void glfwSetWindowTitle(const char* title) {
    if (window_ready()) lib.system->set_title(title ? title : "");
}

void glfwGetWindowSize(int* width, int* height) {
    if (width) *width = window_ready() ? lib.width : 0;
    if (height) *height = window_ready() ? lib.height : 0;
}

void glfwSetWindowSize(int width, int height) {
    if (!window_ready() || width <= 0 || height <= 0) return;
    WindowSystem& s = *lib.system;
    if (!lib.fullscreen) {
        // The stored size is not changed here; it follows when the system's Resized event is
        // polled.
        s.set_client_size(width, height);
        return;
    }
    // Keeps the current colour depth and the refresh rate hinted at opening, and takes the nearest
    // mode the display offers, so the resulting size can differ from the one asked for.
    lib.mode = glfw_closest_mode(s.display_modes(), s.desktop_mode(), width, height, lib.mode.bits_per_pixel,
                                 lib.refresh_rate);
    s.set_fullscreen_mode(lib.mode);
    s.set_client_size(lib.mode.width, lib.mode.height);
    int draw_buffer = 0;
    lib.gl.get_integerv(0x0C01 /* draw buffer */, &draw_buffer);
    // A black frame covers the mode change only while the game draws to the back buffer. Its clear
    // colour is saved first because swap_plain_frame overwrites it.
    if (draw_buffer == int(GLX_BACK)) {
        float saved[4] = {0, 0, 0, 0};
        lib.gl.get_floatv(0x0C22 /* colour clear value */, saved);
        swap_plain_frame(s, 0);
        lib.gl.clear_color(saved[0], saved[1], saved[2], saved[3]);
    }
}

void glfwSetWindowPos(int x, int y) {
    if (window_ready() && !lib.fullscreen && !lib.iconified) lib.system->set_position(x, y);
}

void glfwIconifyWindow() {
    if (!window_ready() || lib.iconified) return;
    lib.system->iconify();
    // Applied at once, without waiting for the system's own event, which then finds nothing left
    // to change.
    set_activation(lib.active, true);
}

void glfwRestoreWindow() {
    if (!window_ready() || !lib.iconified) return;
    lib.system->restore();
    // Restoring also marks the window active, whatever it was before.
    set_activation(true, false);
}

int glfwSwapBuffers() {
    if (!window_ready()) return 0;
    // Stays 0 when the window system does the swap, as that call returns nothing.
    int answer = 0;
    if (lib.gl.swap_buffers)
        answer = lib.gl.swap_buffers();
    else
        lib.system->swap();
    // With auto poll on, callbacks run inside the swap, so the window may already be closed when
    // this returns.
    if (lib.auto_poll) glfwPollEvents();
    return answer;
}

void glfwSwapInterval(int interval) {
    if (window_ready() && lib.gl.swap_interval) lib.gl.swap_interval(interval);
}

int glfwGetWindowParam(int param) {
    if (!lib.initialised) return 0;
    // Answered before the test for an open window, so it is the one parameter that tells a closed
    // window from a value of 0.
    if (param == GLFW_OPENED) return lib.opened ? 1 : 0;
    if (!lib.opened) return 0;
    const PixelFormat& f = lib.format;
    switch (param) {
        case GLFW_ACTIVE: return lib.active ? 1 : 0;
        case GLFW_ICONIFIED: return lib.iconified ? 1 : 0;
        case GLFW_ACCELERATED: return f.accelerated;
        case GLFW_RED_BITS: return f.red;
        case GLFW_GREEN_BITS: return f.green;
        case GLFW_BLUE_BITS: return f.blue;
        case GLFW_ALPHA_BITS: return f.alpha;
        case GLFW_DEPTH_BITS: return f.depth;
        case GLFW_STENCIL_BITS: return f.stencil;
        // In fullscreen this is the rate of the mode in use; in a window it is just the hint, 0 if
        // none was given.
        case GLFW_REFRESH_RATE: return lib.fullscreen ? lib.mode.refresh_rate : lib.refresh_rate;
        case GLFW_ACCUM_RED_BITS: return f.accum_red;
        case GLFW_ACCUM_GREEN_BITS: return f.accum_green;
        case GLFW_ACCUM_BLUE_BITS: return f.accum_blue;
        case GLFW_ACCUM_ALPHA_BITS: return f.accum_alpha;
        case GLFW_AUX_BUFFERS: return f.aux_buffers;
        case GLFW_STEREO: return f.stereo;
        case GLFW_WINDOW_NO_RESIZE: return lib.no_resize ? 1 : 0;
        case GLFW_FSAA_SAMPLES: return f.samples;
        default: return 0;
    }
}

void glfwSetWindowSizeCallback(GLFWwindowsizefun f) {
    if (!lib.initialised) return;
    lib.size_fun = std::move(f);
    // Reports the current size at once, so a listener need not wait for a resize. The mouse
    // position and wheel setters do the same; those for keys, characters and buttons do not.
    if (lib.opened && lib.size_fun) lib.size_fun(lib.width, lib.height);
}
void glfwSetWindowCloseCallback(GLFWwindowclosefun f) {
    if (lib.initialised) lib.close_fun = std::move(f);
}
void glfwSetWindowRefreshCallback(GLFWwindowrefreshfun f) {
    if (lib.initialised) lib.refresh_fun = std::move(f);
}

// ---- video modes

std::vector<GLFWvidmode> glfw_video_modes_from(const std::vector<SystemMode>& system_modes, int max) {
    struct Keyed {
        long long key;
        GLFWvidmode mode;
    };
    std::vector<Keyed> list;
    for (const SystemMode& m : system_modes) {
        // The limit counts distinct modes in the system's order, so later ones are left out even
        // if they are larger.
        if (int(list.size()) >= max) break;
        if (m.bits_per_pixel < 15) continue;
        GLFWvidmode v = split_bits(m.width, m.height, m.bits_per_pixel);
        // Puts colour depth above area: 1920 by 1080 is 2073600, well below the 33554432 that one
        // colour bit is worth. The list stays sorted by this key, so the binary search finds both
        // the place and a duplicate.
        const long long key =
            (long long)(v.RedBits + v.GreenBits + v.BlueBits) * (1LL << 25) + (long long)m.width * m.height;
        auto at = std::lower_bound(list.begin(), list.end(), key, [](const Keyed& k, long long x) { return k.key < x; });
        // Refresh rate is not part of the key, so 1920 by 1080 at 60 and at 144 give one entry.
        if (at != list.end() && at->key == key) continue;
        list.insert(at, Keyed{key, v});
    }
    std::vector<GLFWvidmode> out;
    for (const Keyed& k : list) out.push_back(k.mode);
    // An area above 33554432 would outweigh a colour bit in the key, so depth and area are
    // compared separately here to settle the final order.
    std::stable_sort(out.begin(), out.end(), [](const GLFWvidmode& a, const GLFWvidmode& b) {
        const int ba = a.RedBits + a.GreenBits + a.BlueBits, bb = b.RedBits + b.GreenBits + b.BlueBits;
        if (ba != bb) return ba < bb;
        return (long long)a.Width * a.Height < (long long)b.Width * b.Height;
    });
    return out;
}

SystemMode glfw_closest_mode(const std::vector<SystemMode>& modes, const SystemMode& desktop, int width, int height,
                             int colour_bits, int refresh_rate) {
    // Depths from 15 to 23 are matched as asked and all others look for 32, so 5+6+5 searches for
    // 16 and 8+8+8 for 32.
    const int bits = (colour_bits >= 15 && colour_bits <= 23) ? colour_bits : 32;
    const SystemMode* best = nullptr;
    long long best_bits = 0, best_area = 0, best_rate = 0;
    for (const SystemMode& m : modes) {
        const long long db = std::llabs((long long)m.bits_per_pixel - bits);
        const long long da = std::llabs((long long)m.width * m.height - (long long)width * height);
        const long long dr = refresh_rate > 0 ? std::llabs((long long)m.refresh_rate - refresh_rate) : 0;
        // Depth decides first, then area, then refresh rate, and a tie keeps the earlier mode. At
        // equal depth, 800 by 500 is 92800 pixels from 640 by 480 but 80000 from 800 by 600, so
        // the latter wins.
        if (!best || db < best_bits || (db == best_bits && (da < best_area || (da == best_area && dr < best_rate)))) {
            best = &m;
            best_bits = db, best_area = da, best_rate = dr;
        }
    }
    // The desktop's mode is the answer only for an empty list.
    return best ? *best : desktop;
}

int glfwGetVideoModes(GLFWvidmode* list, int max) {
    if (!lib.initialised || !list || max <= 0) return 0;
    std::vector<GLFWvidmode> modes = glfw_video_modes_from(lib.system->display_modes(), max);
    std::copy(modes.begin(), modes.end(), list);
    return int(modes.size());
}

void glfwGetDesktopMode(GLFWvidmode* mode) {
    if (!lib.initialised || !mode) return;
    SystemMode d = lib.system->desktop_mode();
    *mode = split_bits(d.width, d.height, d.bits_per_pixel);
}

// ---- events and input

void glfwPollEvents() {
    if (window_ready()) poll_events();
}

void glfwWaitEvents() {
    if (!window_ready()) return;
    lib.system->wait_event();
    poll_events();
}

int glfwGetKey(int key) {
    if (!lib.initialised || key < 0 || key > GLFW_KEY_LAST) return GLFW_RELEASE;
    // The first read after a sticky release answers a press and clears it; the next answers
    // released. Reading therefore changes the state, and two readers of one key would not both see
    // the tap.
    if (lib.keys[key] == STICKY_RELEASED) {
        lib.keys[key] = GLFW_RELEASE;
        return GLFW_PRESS;
    }
    return lib.keys[key];
}

int glfwGetMouseButton(int button) {
    if (!lib.initialised || button < 0 || button > GLFW_MOUSE_BUTTON_LAST) return GLFW_RELEASE;
    if (lib.buttons[button] == STICKY_RELEASED) {
        lib.buttons[button] = GLFW_RELEASE;
        return GLFW_PRESS;
    }
    return lib.buttons[button];
}

void glfwGetMousePos(int* x, int* y) {
    if (x) *x = lib.initialised ? lib.mouse_x : 0;
    if (y) *y = lib.initialised ? lib.mouse_y : 0;
}

void glfwSetMousePos(int x, int y) {
    if (!window_ready()) return;
    lib.mouse_x = x;
    lib.mouse_y = y;
    // Under the lock only the reported position moves, since the real pointer is held at the
    // centre. No callback runs either way.
    if (!lib.mouse_locked) lib.system->warp_cursor(x, y);
}

int glfwGetMouseWheel() { return lib.initialised ? lib.wheel : 0; }
void glfwSetMouseWheel(int position) {
    if (lib.initialised) lib.wheel = position;
}

void glfwSetKeyCallback(GLFWkeyfun f) {
    if (lib.initialised) lib.key_fun = std::move(f);
}
void glfwSetCharCallback(GLFWcharfun f) {
    if (lib.initialised) lib.char_fun = std::move(f);
}
void glfwSetMouseButtonCallback(GLFWmousebuttonfun f) {
    if (lib.initialised) lib.button_fun = std::move(f);
}
void glfwSetMousePosCallback(GLFWmouseposfun f) {
    if (!lib.initialised) return;
    lib.pos_fun = std::move(f);
    if (lib.opened && lib.pos_fun) lib.pos_fun(lib.mouse_x, lib.mouse_y);
}
void glfwSetMouseWheelCallback(GLFWmousewheelfun f) {
    if (!lib.initialised) return;
    lib.wheel_fun = std::move(f);
    if (lib.opened && lib.wheel_fun) lib.wheel_fun(lib.wheel);
}

// ---- joysticks

int glfwGetJoystickParam(int joy, int param) {
    if (!lib.initialised || joy < 0 || joy > GLFW_JOYSTICK_LAST) return 0;
    auto state = lib.system->joystick(joy);
    switch (param) {
        case GLFW_PRESENT: return state ? 1 : 0;
        case GLFW_AXES: return state ? int(state->axes.size()) : 0;
        case GLFW_BUTTONS: return state ? int(state->buttons.size()) : 0;
        default: return 0;
    }
}

int glfwGetJoystickPos(int joy, float* pos, int count) {
    if (!lib.initialised || joy < 0 || joy > GLFW_JOYSTICK_LAST || !pos || count <= 0) return 0;
    auto state = lib.system->joystick(joy);
    if (!state) return 0;
    const double range = double(state->axis_max) - double(state->axis_min);
    int n = 0;
    for (std::size_t i = 0; i < state->axes.size() && n < count && i < 6; ++i) {
        // Maps the device's range to -1..1: with a range of 0 to 100, a raw 75 gives 0.5, or -0.5
        // on the axes flipped below. An empty range gives 0.
        double v = range > 0 ? 2.0 * (double(state->axes[i]) - state->axis_min) / range - 1.0 : 0.0;
        // Y and V point the other way.
        if (i == 1 || i == 5) v = -v;
        pos[n++] = float(v);
    }
    return n;
}

int glfwGetJoystickButtons(int joy, unsigned char* buttons, int count) {
    if (!lib.initialised || joy < 0 || joy > GLFW_JOYSTICK_LAST || !buttons || count <= 0) return 0;
    auto state = lib.system->joystick(joy);
    if (!state) return 0;
    int n = 0;
    // Entries past the returned count are left as the caller had them.
    for (std::size_t i = 0; i < state->buttons.size() && n < count; ++i) buttons[n++] = state->buttons[i] ? 1 : 0;
    return n;
}

// ---- clock

double glfwGetTime() {
    if (!lib.system) return 0.0;
    return (double(lib.system->counter()) - lib.clock_start) * lib.clock_resolution;
}

void glfwSetTime(double time) {
    if (!lib.system || lib.clock_resolution <= 0) return;
    // Moves the start so that the clock reads the given time now: at counter 5000000 and 0.000001
    // seconds per tick, setting 2 puts the start at 3000000.
    lib.clock_start = double(lib.system->counter()) - time / lib.clock_resolution;
}

std::uint32_t glfw_sleep_ms(double t) {
    if (t == 0.0) return 0;
    if (!(t >= 0.001)) return 1;  // below a millisecond, negative and NaN
    // Rounds to the nearest millisecond, so 0.0026 becomes 3. The cap below keeps the conversion
    // to an integer within range.
    const double ms = t * 1000.0 + 0.5;
    if (ms > 2147483647.0) return 2147483647u;
    return std::uint32_t(ms);
}

void glfwSleep(double time) {
    if (lib.system)
        lib.system->sleep_ms(glfw_sleep_ms(time));
}

// ---- the drawing context

int glfwExtensionSupported(const char* extension) {
    // Extension lists are separated by spaces, so a name containing one could match across two
    // neighbouring entries.
    if (!window_ready() || !extension || !*extension || std::strchr(extension, ' ')) return 0;
    if (extension_in(lib.gl.get_string(GLX_EXTENSIONS), extension)) return 1;
    return extension_in(window_system_extensions(), extension) ? 1 : 0;
}

GlxProc glfwGetProcAddress(const char* name) {
    if (!window_ready() || !lib.gl.get_proc_address) return nullptr;
    return lib.gl.get_proc_address(name);
}

void glfwGetGLVersion(int* major, int* minor, int* revision) {
    if (major) *major = lib.gl_major;
    if (minor) *minor = lib.gl_minor;
    if (revision) *revision = lib.gl_revision;
}

void glfw_parse_gl_version(const char* version, int& major, int& minor, int& revision) {
    major = minor = revision = 0;
    if (!version) return;
    const char* p = version;
    auto number = [&p](int& out) {
        // Fails without touching the output when there is no digit. The bound in the loop stops a
        // long run of digits from overflowing.
        if (*p < '0' || *p > '9') return false;
        out = 0;
        while (*p >= '0' && *p <= '9' && out < 100000) out = out * 10 + (*p++ - '0');
        return true;
    };
    if (!number(major) || *p != '.') return;
    ++p;
    if (!number(minor) || *p != '.') return;
    ++p;
    number(revision);
}

// ---- enable and disable

void glfwEnable(int token) {
    if (!lib.initialised) return;
    WindowSystem* s = lib.system.get();
    switch (token) {
        case GLFW_MOUSE_CURSOR:
            if (!window_ready() || lib.cursor_shown) return;
            lib.cursor_shown = true;
            s->capture_mouse(false);
            // A locked mouse still needs the confinement, so it is lifted only when neither flag
            // asks for it.
            if (!lib.mouse_locked) s->confine_cursor(false);
            s->show_cursor(true);
            break;
        case GLFW_STICKY_KEYS: lib.sticky_keys = true; break;
        case GLFW_STICKY_MOUSE_BUTTONS: lib.sticky_buttons = true; break;
        // The sense is reversed: enabling the system's keys gives up the grab, and disabling them
        // takes it.
        case GLFW_SYSTEM_KEYS:
            if (lib.system_keys_grabbed) s->grab_system_keys(false);
            lib.system_keys_grabbed = false;
            break;
        case GLFW_KEY_REPEAT: lib.key_repeat = true; break;
        case GLFW_AUTO_POLL_EVENTS: lib.auto_poll = true; break;
        case GLFW_MOUSE_LOCK:
            if (!window_ready() || lib.mouse_locked) return;
            // The reported position stays where it is; raw motion moves it from there.
            s->warp_cursor(lib.width / 2, lib.height / 2);
            lib.mouse_locked = true;
            s->confine_cursor(true);
            s->set_relative_mouse(true);
            break;
        default: break;
    }
}

void glfwDisable(int token) {
    if (!lib.initialised) return;
    WindowSystem* s = lib.system.get();
    switch (token) {
        case GLFW_MOUSE_CURSOR:
            if (!window_ready() || !lib.cursor_shown) return;
            lib.cursor_shown = false;
            s->show_cursor(false);
            s->confine_cursor(true);
            s->capture_mouse(true);
            break;
        case GLFW_STICKY_KEYS:
            lib.sticky_keys = false;
            // Taps not yet read are dropped, or a later glfwGetKey would still report a press from
            // before the change.
            for (auto& k : lib.keys)
                if (k == STICKY_RELEASED) k = GLFW_RELEASE;
            break;
        case GLFW_STICKY_MOUSE_BUTTONS:
            lib.sticky_buttons = false;
            for (auto& b : lib.buttons)
                if (b == STICKY_RELEASED) b = GLFW_RELEASE;
            break;
        case GLFW_SYSTEM_KEYS:
            if (!lib.system_keys_grabbed) s->grab_system_keys(true);
            lib.system_keys_grabbed = true;
            break;
        case GLFW_KEY_REPEAT: lib.key_repeat = false; break;
        case GLFW_AUTO_POLL_EVENTS: lib.auto_poll = false; break;
        case GLFW_MOUSE_LOCK: {
            if (!window_ready() || !lib.mouse_locked) return;
            s->set_relative_mouse(false);
            if (lib.cursor_shown) s->confine_cursor(false);
            int cx, cy;
            centre(cx, cy);
            // The real pointer comes back at the centre, so the reported position, which may have
            // wandered far under the lock, is brought there too and announced if it differs.
            s->warp_cursor(cx, cy);
            // Cleared before the callback, so a listener that calls glfwSetMousePos moves the real
            // pointer again.
            lib.mouse_locked = false;
            if (lib.mouse_x != cx || lib.mouse_y != cy) {
                lib.mouse_x = cx;
                lib.mouse_y = cy;
                if (lib.pos_fun) lib.pos_fun(cx, cy);
            }
            break;
        }
        default: break;
    }
}

// A copy of the state at this moment: the size and version in it do not follow a later resize or a
// new window, so take a fresh one for each use.
GlfwUploadState glfw_upload_state() {
    GlfwUploadState u;
    u.initialised = lib.initialised;
    u.opened = lib.initialised && lib.opened;
    u.gl_major = lib.gl_major;
    u.gl_minor = lib.gl_minor;
    u.has_generate_mipmap = lib.has_generate_mipmap;
    u.width = lib.width;
    u.height = lib.height;
    u.tex_image_2d = lib.gl.tex_image_2d;
    u.tex_parameteri = lib.gl.tex_parameteri;
    u.pixel_storei = lib.gl.pixel_storei;
    u.get_tex_parameteriv = lib.gl.get_tex_parameteriv;
    u.get_integerv = lib.gl.get_integerv;
    u.get_superlow_resolution = lib.gl.get_superlow_resolution;
    u.read_pixels = lib.gl.read_pixels;
    u.flush = lib.gl.flush;
    u.read_buffer = lib.gl.read_buffer;
    return u;
}

}  // namespace korvel
