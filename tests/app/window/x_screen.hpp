// The X server's view of a window, kept away from the test code: Xlib's macros clash with
// everything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvel {

class XScreen {
public:
    // Opens a connection of our own to $DISPLAY, as a screenshot tool would.
    XScreen();
    ~XScreen();
    bool ok() const { return display_ != nullptr; }

    // The X window of an SDL window (given as the window system's native handle).
    static unsigned long window_of(void* sdl_window);
    // Makes the display the SDL window was made on send a request that fails while the
    // display closes, as a drawing driver's clean-up there can. False when it is no X display.
    static bool fail_when_closing(void* sdl_window);
    // Makes the process end with the status from inside the closing of that display, as
    // Xlib's default error handler does there.
    static bool exit_when_closing(void* sdl_window, int status);
    // The window's size as the server has it; false when it cannot be read.
    bool size(unsigned long window, int& width, int& height);
    // The window's pixels as RGB bytes, top row first; empty when they cannot be read.
    std::vector<std::uint8_t> grab(unsigned long window, int width, int height);

private:
    void* display_ = nullptr;
};

}  // namespace korvel
