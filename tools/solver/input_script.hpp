// A puzzle's stored solution: a short script of what the player does, replayed tick by tick
// on the game core. Its text form is one list per puzzle in the solutions file:
//   (Enigma_Airborn_03 (effort 14) (turn 0 375) (wait 8) (send) (settle) ...)
// turn DX DY [S]  moves the mouse DX pixels sideways, then DY pixels up or down, at most
//             S pixels a tick (turn_speed when absent); the planet turns with it;
// wait N      N ticks with the mouse still;
// send        one tick with the send button held;
// settle      ticks until the player may send again or the puzzle is over (at most 20 s).
// effort counts the plays the solver ran to find the script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "puzzle_run.hpp"

namespace korvel {

inline constexpr int turn_speed = 4;       // pixels a tick, unless a turn says otherwise
inline constexpr int settle_limit = 1200;  // ticks

struct ScriptStep {
    enum class Kind { turn, wait, send, settle } kind = Kind::wait;
    int a = 0, b = 0;
    int speed = turn_speed;
    friend bool operator==(const ScriptStep&, const ScriptStep&) = default;
};

struct InputScript {
    std::string name;
    int effort = 0;
    std::vector<ScriptStep> steps;
};

// The solutions file: one script per puzzle. Throws korvel::Error naming the source and
// the entry on malformed text.
std::vector<InputScript> parse_scripts(std::string_view text, std::string_view source);
std::string format_script(const InputScript& script);

// Runs the opening of the puzzle (until the player may first send), then the steps.
void play_opening(PuzzleRun& run);
void play_step(PuzzleRun& run, const ScriptStep& step);

struct ReplayResult {
    bool is_solved = false;
    int ticks = 0;
    double game_time = 0.0;
    int marbles_left = 0;
};
// Plays the whole script from the start, then lets the planet settle.
ReplayResult replay(const InputScript& script);

}  // namespace korvel
