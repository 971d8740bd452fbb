// The designs of the built-in set-ups: the 100 puzzles in their levels' play order, the
// placed marbles of the bonus waves and the tutorial entries. korvel-puzzles design turns
// them into data/catalogue/configurations.txt; the marbles of shapes other than the flat
// puzzle cube are laid onto the planet by the physics' own snap, so they rest on it.
#pragma once

#include <string>
#include <vector>

#include "modes/configuration.hpp"

namespace korvel {

struct Design {
    KorvelConfiguration configuration;
    std::string idea;  // one line, shown beside the entry
};

// Every set-up of configuration_names(), in that order.
std::vector<Design> built_in_designs();

// The later puzzles are laid out from a seed; the level of such a puzzle (3 to 9), or -1.
int generated_puzzle_level(const std::string& name);
// The layout found under the name found_as (name itself when empty), a puzzle of the same
// level, with the given seed, played as name.
Design generated_design(const std::string& name, int seed, const std::string& found_as = {});

// The wave items of a wave written in sending order as marble letters (C M Y G R W K),
// a * after a letter making it a comet; listed from the highest rank down to 0.
std::vector<WaveItem> wave_items(const std::string& wave, int tempo);

// The text of configurations.txt for the designs.
std::string configurations_text(const std::vector<Design>& designs);

}  // namespace korvel
