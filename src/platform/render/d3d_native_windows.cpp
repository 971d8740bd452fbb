// Windows: the system's Direct3D devices behind our device interface.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/render/d3d_native_windows.hpp"

namespace korvel::d3d {

void* native_window(void* window) {
    if (!window) return nullptr;
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo checks the version stored in the struct before it fills the rest, so
    // this has to come first.
    SDL_VERSION(&info.version);
    // The win member of the info union holds meaning only when the subsystem is Windows.
    if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window), &info) || info.subsystem != SDL_SYSWM_WINDOWS)
        return nullptr;
    return info.info.win.window;
}

// On failure, a null window included, width and height keep their old values.
bool native_client_size(void* window, int& width, int& height) {
    RECT r{};
    HWND hwnd = static_cast<HWND>(native_window(window));
    if (!hwnd || !GetClientRect(hwnd, &r)) return false;
    width = int(r.right - r.left);
    height = int(r.bottom - r.top);
    return true;
}

System* native_system(Version version) { return version == Version::Eight ? native_system_8() : native_system_9(); }

}  // namespace korvel::d3d
