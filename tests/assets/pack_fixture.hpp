// A small pack assembled in memory with its directory, served as the embedded pack of an
// AssetPack that has no loose files.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_pack.hpp"
#include "assets/pack_tools.hpp"

namespace korvel::testing {

// One entry to be packed; the same bytes give the size and checksum for the directory and later
// the content for assembly, so the two agree.
struct PackEntry {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Bytes that differ from entry to entry and along the entry.
inline std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t seed) {
    // i * 7 alone would repeat after 256 bytes, so i >> 8 shifts each further block by one: with
    // seed 1, byte 0 is 1, byte 1 is 8 and byte 256 is 2 (1 + 1792 + 1, modulo 256).
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return bytes;
}

class MemoryPack {
public:
    explicit MemoryPack(std::vector<PackEntry> entries, std::filesystem::path folder = "/nonexistent-korvel-folder")
        : entries_(std::move(entries)) {
        std::vector<PackInput> inputs;
        for (const auto& e : entries_) inputs.push_back({e.name, e.bytes.size(), pack_checksum(e.bytes)});
        const auto directory = create_pakfile_table(inputs);
        std::ostringstream out;
        // The callback searches entries_, which the initializer list has filled before the body
        // runs.
        assemble_pakfile(directory, out, [&](const PakFile& entry) { return bytes_of(entry.name); });
        const std::string text = out.str();
        bytes_ = own_bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
        for (const auto& e : directory) table_.add(e);
        // Built last, because it takes the filled table_ and a callback that answers bytes_.
        pack_ = std::make_unique<AssetPack>(
            table_, AssetPackOptions{.folder = std::move(folder), .use_filesystem = {},
                                     .resource = [bytes = bytes_] { return std::optional<AssetBytes>(bytes); }});
    }

    const AssetPack& pack() const { return *pack_; }
    const AssetBytes& bytes() const { return bytes_; }
    // Answers a copy of the first entry with that name, or an empty vector when there is none.
    std::vector<std::uint8_t> bytes_of(const std::string& name) const {
        for (const auto& e : entries_) {
            if (e.name == name) return e.bytes;
        }
        return {};
    }

private:
    std::vector<PackEntry> entries_;
    PakTable table_;
    AssetBytes bytes_;
    std::unique_ptr<AssetPack> pack_;
};

}  // namespace korvel::testing
