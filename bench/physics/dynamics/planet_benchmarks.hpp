// The ball world's benchmark scenes, written once for any planet: Rain250 (250 marbles
// dropped from radius 16 onto the planet turning at 30 degrees a second, 600 updates of
// 1/60 s), Pile250 (the settled pile, one update an iteration) and GridQueries250 (the
// broad phase's box queries about every marble of the settled pile).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "physics/dynamics/marble_dynamics.hpp"

namespace korvel::bench {

// The frame times every scene runs at: the game's 60 frames a second (one physics sub-step
// a frame) and a slow 20 (three sub-steps a frame), named by the suffix of the benchmark.
struct FrameRate {
    std::string suffix;
    float dt;
};
inline const std::vector<FrameRate> frame_rates = {{"", 1.0f / 60.0f}, {"_20fps", 1.0f / 20.0f}};

// Registers Rain250_<name> and Pile250_<name> for every frame rate. `planet` answers the compiled shape arrays;
// what they point at must outlive the benchmarks.
// With slow_frames, the 20 frames a second variants too (the comparison with Bullet).
void register_planet_benchmarks(const std::string& name, std::function<CompiledShapeArgs()> planet,
                                bool slow_frames = false);

}  // namespace korvel::bench
