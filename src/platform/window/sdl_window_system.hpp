// The window system of the game: SDL2 (window, GL context attributes, events, display
// modes, cursor, joysticks, clock).
#pragma once

#include <memory>

#include "platform/window/window_system.hpp"

namespace korvel {

std::shared_ptr<WindowSystem> make_sdl_window_system();

// The GLFW key code of an SDL key: special keys by their position (scancode), printable
// keys by the character they carry (upper case). GLFW_KEY_UNKNOWN for keys the game has
// no code for.
int sdl_key_to_glfw(int scancode, int keycode);

// The SDL scancode of a GLFW special key, 0 (unknown) when it has none.
int glfw_key_to_sdl_scancode(int key);

}  // namespace korvel
