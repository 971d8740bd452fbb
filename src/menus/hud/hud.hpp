// The head-up display of a running game, on top of the game widget. It only reads the
// session's statistics (by signal name) and redraws or animates when they change; the one
// thing it writes is the points of the awards it shows, sent on gameAddPoints so that they
// count into the score.
//
// KorvelHud (Action and Strategy) has five parts: the great circle of letters and award
// sockets around the planet, the time circle (top left), the score frame (top right), the
// energy ball with the next marble (bottom right) and the award display. KorvelHudEnigma
// (Puzzle) has two ramps and the time circle. While slow motion is on, the time, score and
// energy parts dim to 0.1.
//
// How a session uses it:
//     WidgetPtr hud = KorvelHud({.parent = game_widget, .wave_info = &info,
//                                .lock_sending = [&] { return game.lock_sending(); }});
//     Widget* circle = hud_part(*hud, "hudGreatCircle");
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/session/emblems.hpp"
#include "game/session/wave_info.hpp"
#include "menus/kit/vocabulary.hpp"
#include "physics/dynamics/resources.hpp"

namespace korvel {

struct KorvelHudOptions {
    Widget* parent = nullptr;               // the game widget
    KorvelWaveInfo* wave_info = nullptr;    // required
    const GameMode* game_mode = nullptr;    // absent: the statistics' game-mode
    // Holds marble sending; the answer releases it (once). Absent: sending is never held.
    std::function<std::function<void()>()> lock_sending{};
    const KorvelR* resources = nullptr;     // the marble pictures of the next-marble preview
};

// The HUD's state, readable by the session and by tests.
struct HudState {
    double shown_score = 0.0;      // the number the score frame shows now
    int energy_segments = 12;      // lit segments
    Vec3 energy_colour{1, 1, 1};   // the colour the ball turns to
    double energy_blink = 0.0;     // the blinking period parameter; 0 when not blinking
    std::int64_t award_points = 0; // the points of every award shown so far
    int awards_shown = 0;
    int letters = 0;               // letters on the great circle
    bool sending_held = false;     // the award display holds marble sending
};

WidgetPtr KorvelHud(KorvelHudOptions o);
// The pictures KorvelHud's parts make only as a wave goes (the word's letters, their sparks,
// the award medals): a session holds them from its first wave on, so that no wave reads them.
std::vector<GraphicTexturePtr> KorvelHud_pictures_made_in_play();
WidgetPtr KorvelHudEnigma(KorvelHudOptions o);
// A part of a HUD by name (hudGreatCircle, hudScore, hudTime, hudEnergy, hudAwards), or null.
Widget* hud_part(Widget& hud, std::string_view name);
// The state of a HUD made by KorvelHud or KorvelHudEnigma, or null.
const HudState* hud_state(Widget& hud);

// The best words of the game so far (at most three, best first), as the great circle
// answers them to the trophy of a finished world.
Words GetBestWords(const KorvelWaveInfo& info);

// The trophy's inscription: words spelled over the great circle, upright on its ring and
// centred on its top, lit one letter after another (a spark on each letter, the sound
// word-highlighting as each word begins); they stay lit until the duration is over, then
// fade and go.
struct WordHighlighting {
    double init_delay = 0.0;
    double duration = 20.0;  // from the first letter to the fading
    double lighting = 8.0;   // every letter is lit within this time
    double scale = 1.0;      // the ring's scale the words follow
};
struct LitLetter {
    WidgetPtr letter;
    double lit_at = 0.0;  // seconds after the call
};
// Under the great circle's parent, at its position. Answers the letters in the order they
// light; none for no words.
std::vector<LitLetter> highlight_words(Widget& great_circle, const Words& words, WordHighlighting o = {});

// The low-energy look, by lit segments: red and fast at 1 or less, orange at 2 or less,
// yellow at 3 or less (with the sound sfx-low-energy at that level), else white, still.
struct EnergyLook {
    Vec3 colour{1, 1, 1};
    double blink = 0.0;  // 0: no blinking
    std::string level{};  // the sound's level; empty: no sound
};
EnergyLook energy_look(double segments);
// The lit segments for an energy ratio: ratio x 12, clamped to 0 to 12.
double energy_segments(double ratio);

}  // namespace korvel
