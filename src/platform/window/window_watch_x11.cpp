// The window watch where SDL draws through X11.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

#include "platform/window/window_watch.hpp"

namespace korvel::x_errors {
namespace {
std::atomic<unsigned long> watched{0};
std::atomic<bool> window_gone_{false};
std::atomic<int> told{0};
Display* display = nullptr;
XErrorHandler previous = nullptr;
bool installed = false;

int on_error(Display*, XErrorEvent* e) {
    const unsigned long w = watched.load();
    if (w != 0 && e->resourceid == w) {
        window_gone_ = true;
        return 0;
    }
    if (told.fetch_add(1) < 5)
        std::fprintf(stderr, "GLFW ERROR: X error %d (request %d.%d, resource 0x%lx) ignored\n", int(e->error_code),
                     int(e->request_code), int(e->minor_code), e->resourceid);
    return 0;
}

}  // namespace

void install() {
    if (installed) return;
    previous = XSetErrorHandler(&on_error);
    installed = true;
}

// Watches the window, when SDL draws through X11.
void watch(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    install();
    // On top of SDL's own handler, which would take the first error for a reason to give
    // up the display mode.
    XSetErrorHandler(&on_error);
    window_gone_ = false;
    display = info.info.x11.display;
    watched = info.info.x11.window;
}

// Errors arrive when the server answers, possibly much later: the ones about requests sent
// so far are taken while the display is still open.
void drain() {
    if (installed && display) XSync(display, False);
}

void forget() { watched = 0; }

void uninstall() {
    display = nullptr;
    if (!installed) return;
    XSetErrorHandler(previous);
    installed = false;
}

bool window_gone() { return window_gone_; }

}  // namespace korvel::x_errors
