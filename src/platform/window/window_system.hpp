// The narrow seam between the window layer and the machine's window system. The window
// layer (glfw.hpp) holds every rule: key states, sticky keys, mouse lock, focus, the close
// protocol, video-mode lists. A window system only makes the window, reports what
// happened as plain events and does what it is told. SDL2 serves the game; a scripted
// fake serves the tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvel {

// A display mode as the system lists it.
struct SystemMode {
    int width = 0, height = 0;
    int bits_per_pixel = 0;
    int refresh_rate = 0;  // Hz, 0 when unknown
    friend bool operator==(const SystemMode&, const SystemMode&) = default;
};

struct WindowRequest {
    int width = 0, height = 0;  // client size
    bool fullscreen = false;
    SystemMode mode;             // full screen: the display mode to switch to
    bool resizable = true;       // windowed only
    // The pixel format, applied by the window system unless the drawing back end chooses
    // it itself (then set_pixel_format is false and the window is made without GL).
    bool set_pixel_format = true;
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    int accum_red = 0, accum_green = 0, accum_blue = 0, accum_alpha = 0;
    int aux_buffers = 0;
    bool stereo = false;
    int samples = 0;
};

// The pixel format the window really got.
struct PixelFormat {
    int red = 0, green = 0, blue = 0, alpha = 0, depth = 0, stencil = 0;
    int accum_red = 0, accum_green = 0, accum_blue = 0, accum_alpha = 0;
    int aux_buffers = 0, stereo = 0, samples = 0, accelerated = 0;
};

enum class SystemEventKind {
    KeyDown,         // key (a GLFW key code, GLFW_KEY_UNKNOWN when the key has none)
    KeyUp,           // key
    Text,            // character: a Unicode code point, typed by the last KeyDown unless keyless
    ButtonDown,      // button 0 left, 1 right, 2 middle, 3 and 4 the extra buttons
    ButtonUp,        // button
    Wheel,           // wheel: signed notches
    RawMotion,       // dx, dy: relative mouse movement in device counts
    FocusGained,
    FocusLost,
    Iconified,
    Restored,
    Resized,         // width, height: the new client size
    Moved,
    Exposed,         // the window must be drawn again
    CloseRequested,  // the player or the system asks the window to close
};

struct SystemEvent {
    SystemEventKind kind = SystemEventKind::Exposed;
    int key = 0;
    char32_t character = 0;
    // Text: one character of a text that several characters came in at once (an input
    // method's or an on-screen keyboard's), which no key press typed.
    bool keyless = false;
    int button = 0;
    int wheel = 0;
    int dx = 0, dy = 0;
    int width = 0, height = 0;
};

// A joystick's raw state: axis values within [axis_min, axis_max], then button states.
struct JoystickState {
    std::vector<int> axes;
    int axis_min = -32768, axis_max = 32767;
    std::vector<bool> buttons;
};

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Starts the window system; false when it cannot (last_error() says why).
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual std::string last_error() const = 0;

    // Makes and shows the window; false when it cannot (last_error() says why).
    virtual bool open_window(const WindowRequest& request) = 0;
    virtual void close_window() = 0;
    // The handle the drawing back end makes its context for.
    virtual void* native_handle() = 0;
    // The client size the window really has.
    virtual void client_size(int& width, int& height) = 0;
    virtual PixelFormat pixel_format() = 0;
    // Presents the back buffer when the back end does not present itself.
    virtual void swap() = 0;

    virtual void set_title(const std::string& title) = 0;
    virtual void set_client_size(int width, int height) = 0;
    virtual void set_position(int x, int y) = 0;
    virtual void iconify() = 0;
    virtual void restore() = 0;
    virtual void raise_and_focus() = 0;
    // Full screen: leaves the window's display mode for the desktop's (false) or goes
    // back to it (true).
    virtual void set_fullscreen_mode_active(bool active) = 0;
    // Full screen: switches the window to another display mode.
    virtual void set_fullscreen_mode(const SystemMode& mode) = 0;

    virtual std::vector<SystemMode> display_modes() = 0;
    virtual SystemMode desktop_mode() = 0;

    // The next waiting event, if any; wait_event() blocks until one is waiting.
    virtual std::optional<SystemEvent> next_event() = 0;
    virtual void wait_event() = 0;

    // The system cursor in client pixels; false when it cannot be read.
    virtual bool cursor_position(int& x, int& y) = 0;
    virtual void warp_cursor(int x, int y) = 0;
    virtual void show_cursor(bool shown) = 0;
    virtual void confine_cursor(bool confined) = 0;
    virtual void capture_mouse(bool captured) = 0;
    // Relative motion: the system reports RawMotion and keeps the pointer from leaving.
    virtual void set_relative_mouse(bool on) = 0;
    // Whether a key (GLFW code) is held right now, read from the system.
    virtual bool key_held_now(int key) = 0;
    // Keeps the system's own key combinations (task switching and the like) for the game.
    virtual void grab_system_keys(bool grab) = 0;

    virtual std::optional<JoystickState> joystick(int index) = 0;

    // A monotonic counter and its ticks per second.
    virtual std::uint64_t counter() = 0;
    virtual std::uint64_t counter_frequency() = 0;
    virtual void sleep_ms(std::uint32_t ms) = 0;
};

}  // namespace korvel
