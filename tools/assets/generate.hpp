// Making the whole pack's files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "recipes.hpp"

namespace korvel::gen {

// Every family's recipes.
Recipes all_recipes(const FontFiles& fonts);

// Makes the files of the catalogue (pack path -> bytes) but the 220 puzzle thumbnails,
// which korvel-vignettes draws from the set-ups, on `threads` threads; with
// `only` not empty, just the files whose path contains it. Throws std::runtime_error naming
// the file when a recipe is missing, fails, or breaks a promise of the catalogue.
std::map<std::string, std::vector<std::uint8_t>> generate_all(const Recipes& recipes, int threads, bool verbose,
                                                              const std::string& only = {});

// Writes the files below root, leaving files whose bytes did not change untouched.
void write_tree(const std::filesystem::path& root, const std::map<std::string, std::vector<std::uint8_t>>& files);

}  // namespace korvel::gen
