// The same rain and pile in Bullet, for comparison: spheres of diameter 1.0 pulled towards
// the centre of a turning box (the rounded box without its rounding) with the drag and the
// step of the game's scenes. Each frame Bullet takes as many sub-steps as the ball world
// cuts the frame into, so both engines do the same number of steps.
#pragma once

#include "planet_benchmarks.hpp"

namespace korvel::bench {

void register_bullet_benchmarks();

}  // namespace korvel::bench
