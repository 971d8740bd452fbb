/*
 * Looks at a window from outside, over an X connection of its own, and plants hooks on the
 * connection SDL uses. Size and pixel queries go through display_ and answer false or an empty
 * vector when it could not be opened or the request fails. The window id they take comes from
 * window_of, which asks SDL, as the two closing hooks do to find SDL's display. Those hooks lie
 * dormant until that display is closed.
 */
#include "x_screen.hpp"

#include <cstdlib>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#include <X11/Xutil.h>

namespace korvel {
namespace {

// Counts the zero bits below the mask: 0xff0000 gives 16. The test for a zero mask keeps the loop
// from running forever and gives 0.
int shift_of(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

// A window that goes away while it is looked at (the program ending) is an answer, not a
// reason to end the test: the failed request then answers nothing.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace

// Xlib keeps one error handler for the whole process, so this also covers errors on SDL's
// connection.
XScreen::XScreen() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(ignore_x_error); }

XScreen::~XScreen() {
    if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

unsigned long XScreen::window_of(void* sdl_window) {
    SDL_SysWMinfo info;
    // SDL refuses the query unless the caller's version is filled in first.
    SDL_VERSION(&info.version);
    if (!sdl_window || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

namespace {
int destroy_a_window_that_is_not(Display* display, XExtCodes*) {
    XDestroyWindow(display, 1);  // no client's window: answered with BadWindow
    // The request above is merely queued; the round trip sends it and brings its error back while
    // the display is still closing.
    XSync(display, False);
    return 0;
}

// Xlib passes the hook no data of the caller's, so the status travels through this variable.
int exit_status = 0;
int exit_now(Display*, XExtCodes*) { std::exit(exit_status); }

// Calls the hook while the SDL window's display closes.
bool when_closing(void* sdl_window, int (*hook)(Display*, XExtCodes*)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl_window || !SDL_GetWindowWMInfo(static_cast<SDL_Window*>(sdl_window), &info) ||
        info.subsystem != SDL_SYSWM_X11)
        return false;
    // Registers a client-side extension, which needs nothing from the server; its number is what
    // the close hook is attached to.
    XExtCodes* codes = XAddExtension(info.info.x11.display);
    if (!codes) return false;
    XESetCloseDisplay(info.info.x11.display, codes->extension, hook);
    return true;
}
}  // namespace

bool XScreen::fail_when_closing(void* sdl_window) { return when_closing(sdl_window, destroy_a_window_that_is_not); }

bool XScreen::exit_when_closing(void* sdl_window, int status) {
    exit_status = status;
    return when_closing(sdl_window, exit_now);
}

bool XScreen::size(unsigned long window, int& width, int& height) {
    if (!display_) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(static_cast<Display*>(display_), window, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}

std::vector<std::uint8_t> XScreen::grab(unsigned long window, int width, int height) {
    if (!display_) return {};
    Display* d = static_cast<Display*>(display_);
    XSync(d, False);
    XImage* img = XGetImage(d, window, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (!img) return {};
    const int rs = shift_of(img->red_mask), gs = shift_of(img->green_mask), bs = shift_of(img->blue_mask);
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long px = XGetPixel(img, x, y);
            std::uint8_t* o = &out[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            // Masked, then moved down without scaling: pixel 0x336699 under red mask 0xff0000
            // gives 0x33.
            o[0] = std::uint8_t((px & img->red_mask) >> rs);
            o[1] = std::uint8_t((px & img->green_mask) >> gs);
            o[2] = std::uint8_t((px & img->blue_mask) >> bs);
        }
    XDestroyImage(img);
    return out;
}

}  // namespace korvel
