// Finding an asset's bytes by its pack path, in the game's look-up order:
//   1. with the debug switch Files-use-filesystem on, an existing loose file of that path;
//   2. the pack: the embedded resource "KORVELDATA" when the program has one, else the file
//      "korveldata.pak" in the program's folder;
//   3. a loose file of that path, when the pack lacks the name.
// Loose files live below the data/ folder beside the program; a name that would leave it
// (an absolute path, "..", "." or empty components, backslashes) is refused and reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assets/pack.hpp"

namespace korvel {

struct AssetPackOptions {
    // Where "korveldata.pak" and the loose data/ files are looked up: the program's folder,
    // which the shell makes the current folder.
    std::filesystem::path folder = ".";
    // Whether loose files win over the pack; none reads the debug switch Files-use-filesystem.
    std::function<bool()> use_filesystem{};
    // The embedded pack; none looks up the program resource "KORVELDATA".
    std::function<std::optional<AssetBytes>()> resource{};
};

class AssetPack {
public:
    explicit AssetPack(const PakTable& table, AssetPackOptions options = {});

    // Where an asset is: its bytes (from the pack), a loose file to read, or nowhere.
    using Location = std::variant<std::monostate, AssetBytes, std::filesystem::path>;
    Location locate(std::string_view name, bool cache = false) const;

    // The asset's bytes by the look-up order, or nullopt when it is found nowhere. With
    // `cache`, an entry read from a pack file is kept for later calls. Safe from any thread.
    // Throws korvel::Error when the pack file exists but cannot be opened, or a loose file
    // cannot be read.
    std::optional<AssetBytes> extract(std::string_view name, bool cache = false) const;

    // Reads the whole pack file once and keeps every entry in memory, so that later look-ups
    // read nothing (start-up does this when the program has no embedded pack). Answers the
    // number of entries kept; 0 when there is an embedded pack or no pack file.
    std::size_t cache_all() const;

    bool has_resource() const;
    const PakTable& table() const { return table_; }
    std::filesystem::path pack_file() const;

    // Replaces the options (safe while other threads look up); answers the previous ones.
    AssetPackOptions set_options(AssetPackOptions options);

    // The loose file of an asset path when it exists below the data folder; nothing when it
    // does not, or when the name is refused (reported).
    std::optional<std::filesystem::path> loose_file(std::string_view name) const;

private:
    std::shared_ptr<const AssetPackOptions> options() const;
    std::optional<AssetBytes> from_pack(const AssetPackOptions& options, std::string_view name, bool cache) const;
    std::optional<std::filesystem::path> loose_file(const AssetPackOptions& options, std::string_view name) const;

    const PakTable& table_;
    mutable std::mutex mutex_;
    std::shared_ptr<const AssetPackOptions> options_;
    mutable bool reported_no_pack_ = false;  // the pack file is missing or unusable, told once
    // Says once why the pack file cannot serve; answers nothing, for the caller's return.
    std::nullopt_t pack_unusable(const std::string& why) const;
};

// Whether an asset path may be read as a loose file: relative, below "data/", and made only
// of ordinary names (no "..", ".", empty parts or backslashes).
bool is_safe_asset_path(std::string_view name);

// The program's pack directory and look-up. The directory is empty until the directory
// module installs it (once, at start-up, before any look-up).
PakTable& korvel_data_pakfile_table();
void install_pack_directory(std::span<const PakDirectoryEntry> entries);
AssetPack& asset_pack();

// The game's reader: the program's look-up.
inline std::optional<AssetBytes> extract(std::string_view name, bool cache = false) {
    return asset_pack().extract(name, cache);
}
// Nothing is read ahead: textures and sounds load when first used.
inline std::string_view preload_file(std::string_view) { return "ok"; }

// The whole file as a new byte array; throws korvel::Error naming the file on failure.
std::vector<std::uint8_t> file_to_u8vector(const std::filesystem::path& path);
// Writes the bytes to the file, replacing it; throws korvel::Error naming the file on failure.
void u8vector_to_file(std::span<const std::uint8_t> bytes, const std::filesystem::path& path);

}  // namespace korvel
