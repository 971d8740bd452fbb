// What the program lends every play session: the game's resources and the player's mouse,
// the game's drawing, the two session keys, the window's state, the music, the sounds a
// session registers, and the window layer's frame-rate watch. The program fills it once at
// start-up (before the first screen); the session controllers and the frame-rate test read
// it when a screen starts them without saying otherwise. Tests fill their own or leave it
// empty: every part is optional except resources and input for a session that plays.
//
// The module also keeps the game widget of the running session (`Gameplay`).
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "game/session/wave_info.hpp"
#include "menus/session/game_host.hpp"
#include "signals/signal.hpp"

namespace korvel {

class Widget;

// The two keys the session reads: SPACE or the pad's START pauses, ESC or BACK leaves.
enum class SessionKey { pause, leave };

// What a pause bar offers; each action first releases the pause.
struct PauseBarActions {
    std::function<void()> resume, restart, menu, quit;
};

struct SessionServices {
    KorvelR* resources = nullptr;
    GameInput* input = nullptr;
    GameEffects* effects = nullptr;
    std::function<double()> texture_detail{};
    // Whether the key went down since the previous ask; absent: no key is ever pressed.
    std::function<bool(SessionKey)> key_pressed{};
    std::function<bool()> window_active{};                  // absent: always active
    std::function<void(std::string_view situation)> music{};  // "menu" or a wave's music
    // Registers the sounds that follow a session's statistics; the answer keeps them
    // playing for as long as the session holds it.
    std::function<std::shared_ptr<void>(KorvelWaveInfo&)> register_sounds{};

    // The window layer's frame-rate watch: a report each measured second (true when the
    // frame rate was too low), the grace time before the next measure, the window's width
    // in pixels, and whether this run's window mode was forced on the command line (then
    // the video mode is neither lowered nor saved).
    Event<bool>* low_frame_rate = nullptr;
    std::function<void(double seconds)> reset_low_frame_rate{};
    std::function<int()> window_width{};
    bool video_mode_forced = false;
};

SessionServices& session_services();

// The game's parts of the services, for a game widget.
GameHostOptions host_options(const SessionServices& s = session_services());

// Keeps a session installed as a menu alive until its screen receives `quit` (SetMenu's
// leaving); it is released on the next frame, outside whatever called SetMenu. Starting
// another session releases the previous one.
void keep_session_until_quit(std::shared_ptr<void> session, Widget& screen);
// Ends the kept session now (the program's end, before the widget tree goes).
void end_kept_session();

// The game widget of the running session, or null (SetGameplay! stores it).
Widget* Gameplay();
// Stores the running session's game widget (null when none). A game with the game cursor
// shown is in `menu` mode, else `playing`.
void SetGameplay(Widget* game_widget);
// The game cursor's events: the running game follows whether a cursor is needed.
void cursor_needed(bool needed);
bool is_cursor_needed();

}  // namespace korvel
