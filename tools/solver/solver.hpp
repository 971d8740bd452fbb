// The puzzle solver: a beam search over the marbles of the wave. For each marble it aims the
// planet so that a candidate spot (a same-colour cluster, a marble, a face) lies under the
// launch position, sends, lets the planet settle, and keeps the plays that leave the fewest
// marbles. Every play is a replay of the game core from the start, so what it finds is
// exactly what a replay of the script does.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "input_script.hpp"

namespace korvel {

struct SolveOptions {
    int beam = 4;            // plays kept at each depth
    int candidates = 14;     // spots tried per play and marble
    int max_plays = 1500;    // give up after this many plays
    std::function<void(const std::string&)> log{};
};

struct SolveResult {
    bool is_solved = false;
    InputScript script;  // the best play found (its effort counts every play run)
    ReplayResult replay;
};

// Searches the puzzle's own set-up, or the one given (a layout being tried out).
SolveResult solve(const std::string& name, const SolveOptions& options = {},
                  const std::optional<KorvelConfiguration>& configuration = std::nullopt);

// The pixel turn (sideways, then up or down) that brings the planet-space point under the
// launch position, from the planet orientation given.
struct Turn {
    int dx = 0, dy = 0;
    double error_degrees = 180.0;
    bool is_pitch_first = false;  // up or down first, then sideways
};
Turn aim(const Pivot& planet, const Vec3& local_point, double mouse_sensitivity);

}  // namespace korvel
