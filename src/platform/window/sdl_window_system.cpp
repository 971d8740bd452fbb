/*
 * Runs the game's one window on SDL2 and turns SDL's events into the game's own. Video must be
 * started before a window opens, and stopping closes the window and the joysticks before it shuts
 * SDL's subsystems down. SDL events pass through translate into a queue, from which next_event
 * hands them out one at a time; the cursor, keys and joysticks are instead asked for their present
 * state. The x_errors calls frame this life: installed before SDL starts, told of each window, and
 * uninstalled last.
 */
#include "platform/window/sdl_window_system.hpp"

#include <SDL.h>

#include <cstdio>
#include <deque>
#include <map>

#include "platform/window/glfw.hpp"
#include "platform/window/window_watch.hpp"

namespace korvel {
namespace {

// Decodes UTF-8 text into code points; malformed bytes are skipped.
template <class F>
void each_code_point(const char* text, F&& f) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        char32_t c = *p;
        // The lead byte's top bits tell how many bytes follow: 0xxxxxxx none, 110xxxxx one,
        // 1110xxxx two, 11110xxx three. Anything else, such as a stray continuation byte, gives -1
        // and is stepped over.
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        // Strips the length marker and keeps the payload. Example: C3 A9 has one extra byte, C3
        // leaves 3, and (3 << 6) | 0x29 gives 0xE9.
        c = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            // The closing zero byte fails this test too, so a sequence cut short never reads past
            // the end of the text. The pointer stays on the offending byte, which the outer loop
            // then tries as a new lead byte.
            if ((*p >> 6) != 0x2) {
                ok = false;
                break;
            }
            c = (c << 6) | (*p & 0x3F);
        }
        if (ok) f(c);
    }
}


// started_ and a non-null window_ are the two states the methods test; most window operations do
// nothing while no window is open, so callers may make them at any time.
class SdlWindowSystem final : public WindowSystem {
public:
    ~SdlWindowSystem() override { stop(); }

    // Starting twice is harmless: the second call answers true at once. Each failure undoes what
    // was done before it and leaves its reason in error_, so start can be tried again.
    bool start() override {
        if (started_) return true;
        x_errors::install();  // before SDL opens its display: see window_watch.hpp
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = SDL_GetError();
            x_errors::uninstall();
            return false;
        }
        // Without a display SDL falls back to drawing nowhere; a player would see nothing,
        // so only a run that asks for such a driver by name gets one.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
            // The subsystem did start here, so it has to be shut down again before false is
            // answered; the failed start above has nothing to shut down.
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            x_errors::uninstall();
            error_ = "no display to open a window on (is DISPLAY set?)";
            return false;
        }
        // True for "offscreen" alone, not for "dummy"; open_window uses it to decide whether
        // frames are finished after a swap.
        offscreen_ = driver == "offscreen";
        started_ = true;
        return true;
    }

    void stop() override {
        if (!started_) return;
        // Marked first: an exit from inside SDL's own closing (a library that ends the
        // process there) runs the statics' destructors, and one of them stops this system
        // again; closing twice what SDL is closing frees its memory twice.
        started_ = false;
        close_window();
        // Joystick handles must be closed while their subsystem still runs. An entry is null when
        // opening that joystick failed.
        for (auto& [index, joystick] : joysticks_)
            if (joystick) SDL_JoystickClose(joystick);
        joysticks_.clear();
        if (joystick_started_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        joystick_started_ = false;
        x_errors::drain();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        x_errors::uninstall();
    }

    std::string last_error() const override { return error_; }

    // Needs a started system and no open window. The window is created hidden, given its display
    // mode, watched, and only then shown.
    bool open_window(const WindowRequest& r) override {
        if (!started_ || window_) return false;
        Uint32 flags = SDL_WINDOW_HIDDEN;  // shown once its display mode is set
        if (r.set_pixel_format) flags |= SDL_WINDOW_OPENGL;
        if (r.fullscreen)
            flags |= SDL_WINDOW_FULLSCREEN;
        else if (r.resizable)
            flags |= SDL_WINDOW_RESIZABLE;
        SDL_Rect usable{0, 0, 0, 0};
        // Only the corner of this rectangle is used: a desktop window opens at the top left of the
        // first display's usable area, clear of panels. Full screen, or a failed query, gives 0,
        // 0.
        if (r.fullscreen || SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 0, 0};

        // The attributes are minimums: when no format has them all, give up the least
        // important first, as a closest-match choice would.
        WindowRequest attempt = r;
        // The concessions add up, since attempt is carried from round to round: the last round
        // also lacks accumulation, auxiliary buffers, stereo, alpha and stencil. Colour sizes and
        // samples are never given up.
        for (int relax = 0; relax < 5 && !window_; ++relax) {
            if (relax == 1) attempt.accum_red = attempt.accum_green = attempt.accum_blue = attempt.accum_alpha = 0,
                            attempt.aux_buffers = 0, attempt.stereo = false;
            if (relax == 2) attempt.alpha = 0;
            if (relax == 3) attempt.stencil = 0;
            // A depth of 24 is asked for in the first four rounds and 16 in the fifth; 16 or less
            // stays as it was.
            if (relax == 4) attempt.depth = attempt.depth > 16 ? 16 : attempt.depth;
            // SDL reads these attributes while it creates the window, so they are set anew before
            // each try.
            if (r.set_pixel_format) set_attributes(attempt);
            window_ = SDL_CreateWindow("", usable.x, usable.y, r.width, r.height, flags);
            // Each failed round overwrites the text, so after five failures it tells why the last
            // and least demanding one failed.
            if (!window_) error_ = SDL_GetError();
        }
        if (!window_) return false;
        finish_ = nullptr;
        // Looked up after the window exists, because creating an OpenGL window is what makes SDL
        // load the GL library. A failed lookup gives null, and swap then skips the call.
        if (offscreen_ && r.set_pixel_format) finish_ = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFinish"));
        if (r.fullscreen) {
            SDL_DisplayMode mode{};
            // When the display lists no such mode nothing is set, and SDL uses its default: the
            // window's size with the desktop's format and refresh rate.
            if (find_display_mode(r.mode, mode) && SDL_SetWindowDisplayMode(window_, &mode) != 0) {
                // The display refuses that mode: full screen on the desktop's own mode.
                SDL_SetWindowDisplayMode(window_, nullptr);
            }
        }
        x_errors::watch(window_);
        SDL_ShowWindow(window_);
        // SDL sends SDL_TEXTINPUT, the source of the Text events, only while text input is on.
        SDL_StartTextInput();
        // No screen saver over a full-screen game; a window leaves the desktop its own.
        r.fullscreen ? SDL_DisableScreenSaver() : SDL_EnableScreenSaver();
        // Empties only the translated queue; what SDL itself still holds comes out through
        // next_event later.
        events_.clear();
        return true;
    }

    // Does nothing without a window, so stop can call it in any state.
    void close_window() override {
        if (!window_) return;
        // Relative mode and cursor visibility belong to SDL as a whole, not to the window; left as
        // they were, they would outlast it on the desktop and in the next window.
        if (SDL_GetRelativeMouseMode()) SDL_SetRelativeMouseMode(SDL_FALSE);
        SDL_ShowCursor(SDL_ENABLE);
        SDL_DestroyWindow(window_);
        // A window destroyed from outside answers its own destruction with an error too.
        x_errors::drain();
        x_errors::forget();
        window_ = nullptr;
        // The next window may be destroyed from outside as well and needs its own report.
        gone_told_ = false;
        events_.clear();
    }

    void* native_handle() override { return window_; }

    // Answers 0 by 0 without a window.
    void client_size(int& width, int& height) override {
        width = height = 0;
        if (window_) SDL_GetWindowSize(window_, &width, &height);
    }

    // Reports what the driver gave, which can differ from the request after the concessions in
    // open_window. SDL answers these queries from the current GL context, so without one the
    // default PixelFormat comes back.
    PixelFormat pixel_format() override {
        PixelFormat f;
        auto get = [](SDL_GLattr a) {
            // A query that fails leaves this 0, so an attribute the driver does not know reads as
            // absent.
            int v = 0;
            SDL_GL_GetAttribute(a, &v);
            return v;
        };
        if (!window_ || !SDL_GL_GetCurrentContext()) return f;
        f.red = get(SDL_GL_RED_SIZE), f.green = get(SDL_GL_GREEN_SIZE), f.blue = get(SDL_GL_BLUE_SIZE);
        f.alpha = get(SDL_GL_ALPHA_SIZE), f.depth = get(SDL_GL_DEPTH_SIZE), f.stencil = get(SDL_GL_STENCIL_SIZE);
        f.accum_red = get(SDL_GL_ACCUM_RED_SIZE), f.accum_green = get(SDL_GL_ACCUM_GREEN_SIZE);
        f.accum_blue = get(SDL_GL_ACCUM_BLUE_SIZE), f.accum_alpha = get(SDL_GL_ACCUM_ALPHA_SIZE);
        f.stereo = get(SDL_GL_STEREO), f.samples = get(SDL_GL_MULTISAMPLESAMPLES);
        f.accelerated = get(SDL_GL_ACCELERATED_VISUAL);
        return f;
    }

    void swap() override {
        if (!window_) return;
        SDL_GL_SwapWindow(window_);
        // The offscreen driver's swap shows nothing, so it waits for nothing: the driver
        // queues frame after frame and draws them (holding their memory meanwhile) only when
        // an upload or a read forces it, one turn then taking the time of hundreds of frames.
        // Finished here, each frame costs its own turn, as on a window.
        if (finish_) finish_();
    }

    void set_title(const std::string& title) override {
        if (window_) SDL_SetWindowTitle(window_, title.c_str());
    }
    void set_client_size(int width, int height) override {
        if (window_) SDL_SetWindowSize(window_, width, height);
    }
    void set_position(int x, int y) override {
        if (window_) SDL_SetWindowPosition(window_, x, y);
    }
    void iconify() override {
        if (window_) SDL_MinimizeWindow(window_);
    }
    void restore() override {
        if (window_) SDL_RestoreWindow(window_);
    }
    void raise_and_focus() override {
        if (!window_) return;
        SDL_RaiseWindow(window_);
        SDL_SetWindowInputFocus(window_);
    }
    // SDL leaves and re-enters a full-screen window's display mode itself when the window
    // is minimised and restored.
    void set_fullscreen_mode_active(bool) override {}
    // A mode the display does not list leaves the window's present one in place.
    void set_fullscreen_mode(const SystemMode& m) override {
        SDL_DisplayMode mode{};
        if (window_ && find_display_mode(m, mode)) SDL_SetWindowDisplayMode(window_, &mode);
    }

    std::vector<SystemMode> display_modes() override {
        std::vector<SystemMode> out;
        // A failed count is negative, so the loop does not run and the list is empty. Only the
        // first display, index 0, is asked, as in desktop_mode and find_display_mode.
        const int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            // The depth counts used bits: SDL_PIXELFORMAT_RGB888 gives 24 although a pixel takes
            // four bytes. find_display_mode computes it the same way, so a mode from this list is
            // found again.
            if (SDL_GetDisplayMode(0, i, &m) == 0)
                out.push_back({m.w, m.h, int(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
        }
        return out;
    }

    SystemMode desktop_mode() override {
        SDL_DisplayMode m{};
        if (SDL_GetDesktopDisplayMode(0, &m) != 0) return {};
        return {m.w, m.h, int(SDL_BITSPERPIXEL(m.format)), m.refresh_rate};
    }

    // SDL is polled only while the queue is empty, and until something lands in it, because one
    // SDL event may become no event (a purely sideways wheel) or several (a text of many
    // characters).
    std::optional<SystemEvent> next_event() override {
        SDL_Event e;
        if (window_ && x_errors::window_gone() && !gone_told_) {
            // window_gone is asked on every call, so this flag keeps the report to one message and
            // one CloseRequested per window.
            gone_told_ = true;
            std::fputs("GLFW ERROR: The window was destroyed from outside; the game ends as after a close\n", stderr);
            push({.kind = SystemEventKind::CloseRequested});
        }
        while (events_.empty() && SDL_PollEvent(&e)) translate(e);
        if (events_.empty()) return std::nullopt;
        SystemEvent out = events_.front();
        events_.pop_front();
        return out;
    }

    // Returns at once when translated events are waiting. Otherwise it blocks for one SDL event,
    // which may translate to nothing, so next_event can still come back empty afterwards.
    void wait_event() override {
        SDL_Event e;
        if (events_.empty() && SDL_WaitEvent(&e)) translate(e);
    }

    bool cursor_position(int& x, int& y) override {
        if (!window_) return false;
        // SDL_GetMouseState answers from what SDL last processed; pumping first brings that up to
        // date without taking events off the queue.
        SDL_PumpEvents();
        if (SDL_GetMouseFocus() == window_) {
            SDL_GetMouseState(&x, &y);
            return true;
        }
        // Outside the window: the system cursor itself, so that it reads outside.
        int gx = 0, gy = 0, wx = 0, wy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(window_, &wx, &wy);
        // Both positions are in desktop coordinates: a cursor at 90 with the window at 100 gives
        // -10, which is left of the window.
        x = gx - wx;
        y = gy - wy;
        return true;
    }

    void warp_cursor(int x, int y) override {
        // In relative mode SDL holds the pointer itself; a warp there only makes motion.
        if (window_ && !SDL_GetRelativeMouseMode()) SDL_WarpMouseInWindow(window_, x, y);
    }
    void show_cursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }
    void confine_cursor(bool confined) override {
        if (window_) SDL_SetWindowMouseGrab(window_, confined ? SDL_TRUE : SDL_FALSE);
    }
    // SDL captures the mouse for the window with input focus, so without focus neither capture nor
    // release is passed on.
    void capture_mouse(bool captured) override {
        if (window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS))
            SDL_CaptureMouse(captured ? SDL_TRUE : SDL_FALSE);
    }
    // This mode also decides whether translate reports mouse motion at all.
    void set_relative_mouse(bool on) override {
        if (window_ && bool(SDL_GetRelativeMouseMode()) != on) SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
    }
    // Works for the keys in the special key table only; a printable key such as 'A' has no
    // scancode there and answers false.
    bool key_held_now(int key) override {
        const int scancode = glfw_key_to_sdl_scancode(key);
        if (scancode == SDL_SCANCODE_UNKNOWN) return false;
        SDL_PumpEvents();
        int n = 0;
        const Uint8* state = SDL_GetKeyboardState(&n);
        // The state array is indexed by scancode and has n entries, hence the bound before the
        // read.
        return scancode < n && state[scancode] != 0;
    }
    void grab_system_keys(bool grab) override {
        if (window_) SDL_SetWindowKeyboardGrab(window_, grab ? SDL_TRUE : SDL_FALSE);
    }

    // The joystick subsystem starts at the first question, so a game that never asks does not pay
    // for it. Nothing is answered for a bad index, a joystick that does not open or one that is
    // unplugged.
    std::optional<JoystickState> joystick(int index) override {
        if (!joystick_started_) {
            if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return std::nullopt;
            joystick_started_ = true;
        }
        if (index < 0 || index >= SDL_NumJoysticks()) return std::nullopt;
        // A reference into the map: the opened handle is stored there, later calls reuse it, and
        // stop closes it. A failed opening leaves null, so the next call tries again.
        SDL_Joystick*& j = joysticks_[index];
        if (!j) j = SDL_JoystickOpen(index);
        if (!j || !SDL_JoystickGetAttached(j)) return std::nullopt;
        // Axes and buttons are read from SDL's stored state, which this call refreshes.
        SDL_JoystickUpdate();
        JoystickState s;
        for (int a = 0; a < SDL_JoystickNumAxes(j); ++a) s.axes.push_back(SDL_JoystickGetAxis(j, a));
        for (int b = 0; b < SDL_JoystickNumButtons(j); ++b) s.buttons.push_back(SDL_JoystickGetButton(j, b) != 0);
        return s;
    }

    // The difference of two counter values divided by counter_frequency is the time between them
    // in seconds.
    std::uint64_t counter() override { return SDL_GetPerformanceCounter(); }
    std::uint64_t counter_frequency() override { return SDL_GetPerformanceFrequency(); }
    void sleep_ms(std::uint32_t ms) override { SDL_Delay(ms); }

private:
    static void set_attributes(const WindowRequest& r) {
        // Clears whatever an earlier window or round asked for.
        SDL_GL_ResetAttributes();
        // A 2.1 request gives a compatibility context: the fixed-function pipeline.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r.red);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, r.green);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, r.blue);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, r.alpha);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, r.depth);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, r.stencil);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, r.accum_red);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, r.accum_green);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, r.accum_blue);
        SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, r.accum_alpha);
        SDL_GL_SetAttribute(SDL_GL_STEREO, r.stereo ? 1 : 0);
        // Multisampling takes two settings that must agree: 4 samples ask for one buffer and 4
        // samples, while 0 or less turns both off.
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, r.samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, r.samples > 0 ? r.samples : 0);
    }

    // Size and depth must match exactly; a wanted refresh rate of 0 accepts any. The first match
    // wins, and as SDL sorts equal sizes from the highest rate down, 0 picks the fastest. When
    // nothing matches, out is left alone.
    static bool find_display_mode(const SystemMode& wanted, SDL_DisplayMode& out) {
        const int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m{};
            if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w == wanted.width && m.h == wanted.height &&
                int(SDL_BITSPERPIXEL(m.format)) == wanted.bits_per_pixel &&
                (wanted.refresh_rate == 0 || m.refresh_rate == wanted.refresh_rate)) {
                out = m;
                return true;
            }
        }
        return false;
    }

    void push(SystemEvent e) { events_.push_back(e); }

    void translate(const SDL_Event& e) {
        using K = SystemEventKind;
        switch (e.type) {
            case SDL_QUIT: push({.kind = K::CloseRequested}); break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                // SDL repeats SDL_KEYDOWN while a key is held, and each repeat becomes another
                // KeyDown. Keys without a code are passed on as GLFW_KEY_UNKNOWN.
                push({.kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp,
                      .key = sdl_key_to_glfw(e.key.keysym.scancode, e.key.keysym.sym)});
                break;
            case SDL_TEXTINPUT: {
                // Collected before any is pushed, because keyless depends on the total: a lone "a"
                // is sent with it false, both characters of "ab" with it true.
                std::vector<char32_t> chars;
                each_code_point(e.text.text, [&chars](char32_t c) { chars.push_back(c); });
                for (char32_t c : chars) push({.kind = K::Text, .character = c, .keyless = chars.size() > 1});
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                // SDL counts left 1, middle 2, right 3, so the table puts them in the game's
                // order. Its entry 0 is no SDL button and is dropped below. Higher ones move down
                // by one: 4 becomes 3, 6 becomes 5.
                static const int buttons[] = {-1, GLFW_MOUSE_BUTTON_LEFT, GLFW_MOUSE_BUTTON_MIDDLE,
                                              GLFW_MOUSE_BUTTON_RIGHT, 3, 4};
                const int b = e.button.button < 6 ? buttons[e.button.button] : e.button.button - 1;
                if (b >= 0) push({.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::ButtonDown : K::ButtonUp, .button = b});
                break;
            }
            case SDL_MOUSEWHEEL: {
                int notches = e.wheel.y;
                // With a flipped direction SDL reports the opposite sign; turning it back makes a
                // notch count the same way under either desktop setting.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                if (notches != 0) push({.kind = K::Wheel, .wheel = notches});
                break;
            }
            case SDL_MOUSEMOTION:
                // Ordinary motion is dropped here, since cursor_position asks for the place when
                // it is wanted.
                if (SDL_GetRelativeMouseMode()) push({.kind = K::RawMotion, .dx = e.motion.xrel, .dy = e.motion.yrel});
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: push({.kind = K::FocusGained}); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: push({.kind = K::FocusLost}); break;
                    case SDL_WINDOWEVENT_MINIMIZED: push({.kind = K::Iconified}); break;
                    case SDL_WINDOWEVENT_RESTORED: push({.kind = K::Restored}); break;
                    // SDL sends this for size changes made by the program as well as by the user,
                    // unlike SDL_WINDOWEVENT_RESIZED.
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        push({.kind = K::Resized, .width = e.window.data1, .height = e.window.data2});
                        break;
                    case SDL_WINDOWEVENT_MOVED: push({.kind = K::Moved}); break;
                    case SDL_WINDOWEVENT_EXPOSED: push({.kind = K::Exposed}); break;
                    // SDL follows the closing of its last window with SDL_QUIT, so one click can
                    // yield two CloseRequested events.
                    case SDL_WINDOWEVENT_CLOSE: push({.kind = K::CloseRequested}); break;
                    default: break;
                }
                break;
            default: break;
        }
    }

    bool started_ = false;
    bool joystick_started_ = false;
    SDL_Window* window_ = nullptr;
    bool offscreen_ = false;
    void (*finish_)() = nullptr;  // glFinish, on the offscreen driver only
    bool gone_told_ = false;
    std::string error_;
    std::deque<SystemEvent> events_;
    // Keyed by the device index given to joystick(); the handles are owned here.
    std::map<int, SDL_Joystick*> joysticks_;
};

}  // namespace

std::shared_ptr<WindowSystem> make_sdl_window_system() { return std::make_shared<SdlWindowSystem>(); }

}  // namespace korvel
