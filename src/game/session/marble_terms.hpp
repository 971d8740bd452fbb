// The words in which the game world reports marbles to the session: kinds, marble modes,
// where a marble came from, why it exploded and which state it entered.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "physics/dynamics/marble_kinds.hpp"

namespace korvel {

// A list of marble kinds, one entry per marble.
using KindList = std::vector<int>;

// How a marble behaves; none is a marble made without a mode.
enum class MarbleMode { none, normal, fire, ice, info };

enum class MarbleOrigin { none, wave, snapshot, explosion };

enum class ExplosionCause { other, fire, electricity };

// The state changes the world reports; only the two pops count in the statistics.
enum class MarbleState { ignite, pop_target, popping, pop, freeze, other };

std::string_view to_string(MarbleMode m);
std::string_view to_string(MarbleOrigin o);

}  // namespace korvel
