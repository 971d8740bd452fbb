// Notices a game window that another program destroyed (not closed: destroyed), so that the
// game ends as after a close instead of failing the next time it draws. Where the window
// system reports no such thing (Windows), nothing is watched and the window is never gone.
#pragma once

struct SDL_Window;

namespace korvel::x_errors {

// Puts the watch's error handler in place before the window system opens its display, so
// that the display's own closing hands its errors to it as well: SDL gives the handler it
// found back just before it closes the display, and the drawing driver's clean-up of what it
// made for a window destroyed from outside fails there. Xlib's default answer to such an
// error ends the process from inside that clean-up, with the sound and file threads still
// running and every static freed under them.
void install();
// Starts watching the window; errors about other resources are reported a few times on
// standard error and otherwise ignored.
void watch(SDL_Window* window);
// Takes the window system's answers to every request sent so far.
void drain();
// Stops watching the window (it is being closed by the game itself).
void forget();
// Puts back the error handling found by install(), once the window system has closed its
// display (the answers to what was sent before are taken by drain(), while it is open).
void uninstall();
// True once the watched window was destroyed from outside.
bool window_gone();

}  // namespace korvel::x_errors
