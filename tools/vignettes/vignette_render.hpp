// The puzzle grid's thumbnails, drawn from the set-ups as the game draws a puzzle: the
// planet and its marbles turned so that the most of them face the viewer, the wave waiting
// in a row below, on a backdrop of the level's tint. Drawn offscreen on the system's GL
// (SDL's offscreen driver: no display is needed).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "modes/configuration.hpp"

namespace korvel {

struct VignetteImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // top row first
    bool operator==(const VignetteImage&) const = default;
};

// The 110 thumbnails: Enigma_Airborn_01 ... Enigma_Airborn_100, then Enigma_L0 ... Enigma_L9.
std::vector<std::string> vignette_names();
// The set-up a thumbnail shows: a puzzle's own, a level's that of its first puzzle in play
// order (the puzzle the level opens with). Throws korvel::Error for any other name.
std::string vignette_setup(const std::string& vignette);

// The planet's turn for the thumbnail: a three-quarter view from the corner of the planet
// that shows the most marbles (the top, front and right corner when several tie).
Quat vignette_view(const KorvelConfiguration& configuration);

class VignetteRenderer {
public:
    // Opens the offscreen view and reads the game's textures from the asset tree below
    // folder (folder/data/images/...). Throws korvel::Error when no GL context opens.
    VignetteRenderer(const std::filesystem::path& folder, int size);
    ~VignetteRenderer();
    VignetteRenderer(const VignetteRenderer&) = delete;
    VignetteRenderer& operator=(const VignetteRenderer&) = delete;

    // The thumbnail of the set-up of a puzzle's name, or of the configuration given.
    VignetteImage render(const std::string& setup);
    VignetteImage render(const std::string& setup, const KorvelConfiguration& configuration);

private:
    int size_;
};

// The low-resolution copy: every 2 x 2 block averaged.
VignetteImage half(const VignetteImage& image);
std::vector<std::uint8_t> encode_png(const VignetteImage& image);

}  // namespace korvel
