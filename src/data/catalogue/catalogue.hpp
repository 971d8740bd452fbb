// The level catalogue: the content of every play mode as a tree of 311 game modes (the
// frame-rate test, the Action, Strategy and Puzzle modes with their worlds, waves, levels
// and puzzles, and the benchmark branch), the modes unlocked for every player, and the
// built-in puzzle set-ups. All of it is data (data/catalogue/), embedded at build time and
// parsed at start-up.
//
// To walk the whole catalogue: for every name of game_modes().names(), the_game_mode(name)
// is its record (the sending descriptions are dynamic_snapshot and dynamic_wave).
#pragma once

#include <string>
#include <vector>

#include "modes/configuration.hpp"
#include "modes/game_mode.hpp"

namespace korvel {

// Registers every node of the catalogue in registry, children before their parents, and
// the default unlocks. Throws korvel::Error naming the table and the row for a malformed
// table (an unknown parent, a name used twice, a bad field).
void register_catalogue(GameModeRegistry& registry);

// The built-in puzzle set-ups; throws korvel::Error for a malformed table or a name that
// is not one of configuration_names().
KorvelConfigurationsTable builtin_configurations();
// The 151 names the game looks set-ups up by.
const std::vector<std::string>& configuration_names();

// Fills the game's registry and names the built-in set-ups as the configuration table's
// source (read on first use), once; later calls do nothing.
void install_catalogue();

// The title of the wave at position n (1 to 7) of its world: "Wave n".
TextRef wave_title(int n);

}  // namespace korvel
