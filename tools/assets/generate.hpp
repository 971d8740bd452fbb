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

// Which files to make: all, those whose path contains `only`, and of those one part of
// `parts` (the jobs dealt out in turn, longest first, so that the parts take about as long).
struct Selection {
    std::string only;
    int part = 0;  // 0 .. parts - 1
    int parts = 1;
    bool is_everything() const { return only.empty() && parts == 1; }
};

// Makes the files of the catalogue (pack path -> bytes) but the 220 puzzle thumbnails,
// which korvel-vignettes draws from the set-ups, on `threads` threads; just the selected
// ones. Throws std::runtime_error naming the file when a recipe is missing, fails, or breaks
// a promise of the catalogue.
std::map<std::string, std::vector<std::uint8_t>> generate_all(const Recipes& recipes, int threads, bool verbose,
                                                              const Selection& selection = {});

// The files whose bytes differ from (or are missing in) the tree below root, one line each.
std::vector<std::string> differences(const std::filesystem::path& root,
                                     const std::map<std::string, std::vector<std::uint8_t>>& files);

// Writes the files below root, leaving files whose bytes did not change untouched.
void write_tree(const std::filesystem::path& root, const std::map<std::string, std::vector<std::uint8_t>>& files);

}  // namespace korvel::gen
