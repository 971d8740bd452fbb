// The same rain and pile in Bullet, for comparison: spheres of diameter 1.0 pulled towards
// the centre of a turning box (the rounded box without its rounding) with the drag and the
// step of the game's scenes.
#pragma once

namespace korvel::bench {

void register_bullet_benchmarks();

}  // namespace korvel::bench
