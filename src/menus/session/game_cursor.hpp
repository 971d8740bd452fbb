// The game cursor: an arrow on the cursor layer that follows the mouse while something on
// the screen wants a pointer (the scene's router says so with cursor-needed and
// cursor-not-needed), leaving sparks behind while it moves. The running game follows it:
// with the cursor shown the game is in `menu` mode, without it the player turns the planet.
//
// The program installs it once on the scene root: install_game_cursor(korvel_scene_graph()).
#pragma once

#include "foundation/random.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {

// Makes the cursor under root (named "Cursor") and wires it to root's router "KorvelMouse".
// Answers the cursor.
WidgetPtr install_game_cursor(Widget& root);

// A spark's flight, drawn from the random source: its drift, spin, size and brightness.
struct CursorSpark {
    Vec2 velocity;      // units a second
    double spin = 0.0;  // degrees reached after 1800 s
    double scale = 1.0;
    double alpha = 0.1;
};
// The spark a cursor step of that length leaves (step in units a frame).
CursorSpark make_cursor_spark(double step, Random& random);

}  // namespace korvel
