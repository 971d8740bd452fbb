// The authoring check of a set-up on the planet it is played on: a marble laid inside the
// planet's solid, two marbles laid into each other, or a marble that does not rest on the
// planet within the skin once a second of physics has run, is an authoring error.
#pragma once

#include <string>
#include <vector>

#include "modes/configuration.hpp"

namespace korvel {

// One message per fault, naming the entry and the marble (its index in the snapshot, its
// kind and where it was laid); none for a sound set-up. name picks the game mode, and with
// it the planet when the set-up names none.
std::vector<std::string> setup_faults(const std::string& name, const KorvelConfiguration& configuration);

// The snapshot indices of the marbles that do not rest on the planet (or on a marble that
// does) after a second of physics; a set-up whose marbles cannot all be placed adds that
// fault to faults, when given, and answers none.
std::vector<std::size_t> marbles_not_at_rest(const std::string& name, const KorvelConfiguration& configuration,
                                             std::vector<std::string>* faults = nullptr);

}  // namespace korvel
