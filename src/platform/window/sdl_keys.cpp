/*
 * Translates between SDL keys and the game's key codes in both directions. One table of scancode
 * and code pairs serves both: it is searched first when an SDL key comes in, and is the whole
 * answer on the way back. Keys outside the table are named by their character, which works only
 * from SDL to the game.
 */
#include <SDL.h>

#include "platform/window/glfw.hpp"
#include "platform/window/sdl_window_system.hpp"

namespace korvel {
namespace {

struct SpecialKey {
    SDL_Scancode scancode;
    int key;
};

// The function keys count up from GLFW_KEY_F1 and the keypad digits from GLFW_KEY_KP_0, so both
// runs of codes must stay without gaps.
constexpr SpecialKey special_keys[] = {
    {SDL_SCANCODE_ESCAPE, GLFW_KEY_ESC},
    {SDL_SCANCODE_F1, GLFW_KEY_F1},
    {SDL_SCANCODE_F2, GLFW_KEY_F1 + 1},
    {SDL_SCANCODE_F3, GLFW_KEY_F1 + 2},
    {SDL_SCANCODE_F4, GLFW_KEY_F1 + 3},
    {SDL_SCANCODE_F5, GLFW_KEY_F1 + 4},
    {SDL_SCANCODE_F6, GLFW_KEY_F1 + 5},
    {SDL_SCANCODE_F7, GLFW_KEY_F1 + 6},
    {SDL_SCANCODE_F8, GLFW_KEY_F1 + 7},
    {SDL_SCANCODE_F9, GLFW_KEY_F1 + 8},
    {SDL_SCANCODE_F10, GLFW_KEY_F1 + 9},
    {SDL_SCANCODE_F11, GLFW_KEY_F1 + 10},
    {SDL_SCANCODE_F12, GLFW_KEY_F1 + 11},
    {SDL_SCANCODE_F13, GLFW_KEY_F1 + 12},
    {SDL_SCANCODE_F14, GLFW_KEY_F1 + 13},
    {SDL_SCANCODE_F15, GLFW_KEY_F1 + 14},
    {SDL_SCANCODE_F16, GLFW_KEY_F1 + 15},
    {SDL_SCANCODE_F17, GLFW_KEY_F1 + 16},
    {SDL_SCANCODE_F18, GLFW_KEY_F1 + 17},
    {SDL_SCANCODE_F19, GLFW_KEY_F1 + 18},
    {SDL_SCANCODE_F20, GLFW_KEY_F1 + 19},
    {SDL_SCANCODE_F21, GLFW_KEY_F1 + 20},
    {SDL_SCANCODE_F22, GLFW_KEY_F1 + 21},
    {SDL_SCANCODE_F23, GLFW_KEY_F1 + 22},
    {SDL_SCANCODE_F24, GLFW_KEY_F1 + 23},
    {SDL_SCANCODE_UP, GLFW_KEY_UP},
    {SDL_SCANCODE_DOWN, GLFW_KEY_DOWN},
    {SDL_SCANCODE_LEFT, GLFW_KEY_LEFT},
    {SDL_SCANCODE_RIGHT, GLFW_KEY_RIGHT},
    {SDL_SCANCODE_LSHIFT, GLFW_KEY_LSHIFT},
    {SDL_SCANCODE_RSHIFT, GLFW_KEY_RSHIFT},
    {SDL_SCANCODE_LCTRL, GLFW_KEY_LCTRL},
    {SDL_SCANCODE_RCTRL, GLFW_KEY_RCTRL},
    {SDL_SCANCODE_LALT, GLFW_KEY_LALT},
    {SDL_SCANCODE_RALT, GLFW_KEY_RALT},
    {SDL_SCANCODE_TAB, GLFW_KEY_TAB},
    {SDL_SCANCODE_RETURN, GLFW_KEY_ENTER},
    {SDL_SCANCODE_BACKSPACE, GLFW_KEY_BACKSPACE},
    {SDL_SCANCODE_INSERT, GLFW_KEY_INSERT},
    {SDL_SCANCODE_DELETE, GLFW_KEY_DEL},
    {SDL_SCANCODE_PAGEUP, GLFW_KEY_PAGEUP},
    {SDL_SCANCODE_PAGEDOWN, GLFW_KEY_PAGEDOWN},
    {SDL_SCANCODE_HOME, GLFW_KEY_HOME},
    {SDL_SCANCODE_END, GLFW_KEY_END},
    {SDL_SCANCODE_KP_0, GLFW_KEY_KP_0},
    {SDL_SCANCODE_KP_1, GLFW_KEY_KP_0 + 1},
    {SDL_SCANCODE_KP_2, GLFW_KEY_KP_0 + 2},
    {SDL_SCANCODE_KP_3, GLFW_KEY_KP_0 + 3},
    {SDL_SCANCODE_KP_4, GLFW_KEY_KP_0 + 4},
    {SDL_SCANCODE_KP_5, GLFW_KEY_KP_0 + 5},
    {SDL_SCANCODE_KP_6, GLFW_KEY_KP_0 + 6},
    {SDL_SCANCODE_KP_7, GLFW_KEY_KP_0 + 7},
    {SDL_SCANCODE_KP_8, GLFW_KEY_KP_0 + 8},
    {SDL_SCANCODE_KP_9, GLFW_KEY_KP_9},
    {SDL_SCANCODE_KP_DIVIDE, GLFW_KEY_KP_DIVIDE},
    {SDL_SCANCODE_KP_MULTIPLY, GLFW_KEY_KP_MULTIPLY},
    {SDL_SCANCODE_KP_MINUS, GLFW_KEY_KP_SUBTRACT},
    {SDL_SCANCODE_KP_PLUS, GLFW_KEY_KP_ADD},
    {SDL_SCANCODE_KP_PERIOD, GLFW_KEY_KP_DECIMAL},
    {SDL_SCANCODE_KP_EQUALS, GLFW_KEY_KP_EQUAL},
    {SDL_SCANCODE_KP_ENTER, GLFW_KEY_KP_ENTER},
};

}  // namespace

// The table goes first because a scancode names a place on the keyboard: keypad 1 and the 1 above
// the letters stay two keys. Example: keycode 'a' (97) is not special and becomes 'A' (65).
int sdl_key_to_glfw(int scancode, int keycode) {
    for (const SpecialKey& k : special_keys)
        if (k.scancode == scancode) return k.key;
    // Printable keys carry their character; letters come lower case.
    if (keycode >= 32 && keycode <= 126) return (keycode >= 'a' && keycode <= 'z') ? keycode - 'a' + 'A' : keycode;
    // Upper case lies 0x20 lower: 0xE9 becomes 0xC9. 0xF7 is the division sign, and 0xFF has no
    // upper case form in Latin-1, so both pass unchanged.
    if (keycode >= 160 && keycode <= 255) {
        // Latin-1 letters to upper case, as the key's own label shows them.
        if (keycode >= 0xE0 && keycode <= 0xFE && keycode != 0xF7) return keycode - 0x20;
        return keycode;
    }
    return GLFW_KEY_UNKNOWN;
}

// Printable keys are not in the table, so 'A' answers unknown here although sdl_key_to_glfw can
// produce it.
int glfw_key_to_sdl_scancode(int key) {
    for (const SpecialKey& k : special_keys)
        if (k.key == key) return k.scancode;
    return SDL_SCANCODE_UNKNOWN;
}

}  // namespace korvel
