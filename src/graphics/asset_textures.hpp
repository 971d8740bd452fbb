// The game's textures for the programs that draw with them outside the game (thumbnails,
// benchmarks, developer pictures): named at full texture detail and read at once.
#pragma once

#include <filesystem>
#include <optional>

namespace korvel {

// Where the texture files come from.
enum class TextureSource {
    folder_only,     // the folder; a file missing there fails
    folder_or_packs  // the folder where the file is there, else the registered packs
};

// Installs the texture services: every texture at full detail, so the low-resolution file
// only where a texture asks for a threshold above it (the sky boxes, which exist at low
// resolution only), each file read from the asset folder (an asset tree's root) before the
// load returns. Without a folder, folder_or_packs reads the packs alone. reset_textures()
// undoes it.
void install_asset_textures(const std::optional<std::filesystem::path>& folder, TextureSource source);

}  // namespace korvel
