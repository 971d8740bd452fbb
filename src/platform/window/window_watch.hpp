// Notices a game window that another program destroyed (not closed: destroyed), so that the
// game ends as after a close instead of failing the next time it draws. Where the window
// system reports no such thing (Windows), nothing is watched and the window is never gone.
#pragma once

struct SDL_Window;

namespace korvel::x_errors {

// Starts watching the window; errors about other resources are reported a few times on
// standard error and otherwise ignored.
void watch(SDL_Window* window);
// Takes the window system's answers to every request sent so far.
void drain();
// Stops watching the window (it is being closed by the game itself).
void forget();
// Puts the window system's own error handling back.
void uninstall();
// True once the watched window was destroyed from outside.
bool window_gone();

}  // namespace korvel::x_errors
