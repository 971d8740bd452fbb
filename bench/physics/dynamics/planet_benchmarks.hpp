// The ball world's benchmark scenes, written once for any planet: Rain250 (250 marbles
// dropped from radius 16 onto the planet turning at 30 degrees a second, 600 updates of
// 1/60 s) and Pile250 (the settled pile, one update an iteration).
#pragma once

#include <functional>
#include <string>

#include "physics/dynamics/marble_dynamics.hpp"

namespace korvel::bench {

// Registers Rain250_<name> and Pile250_<name>. `planet` answers the compiled shape arrays;
// what they point at must outlive the benchmarks.
void register_planet_benchmarks(const std::string& name, std::function<CompiledShapeArgs()> planet);

}  // namespace korvel::bench
