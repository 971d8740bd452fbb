// The asset pack's layout: every file's bytes back to back in one blob, with a directory
// compiled into the program that maps each asset path to its place in the blob.
//
// No header, no trailer: entries in directory order, the first at offset 0, each starting at
// a multiple of 4; an entry ending at p with p % 4 != 0 is followed by the first 4 - p % 4
// bytes of "cafe" (also after the last entry). Shared by the reader and the packing tools.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace korvel {

// Identity of the directory record type: a directory written by the packing tools states it,
// and the program refuses to build against a directory of another layout.
inline constexpr std::string_view pakfile_type_id = "BC391ABC-4BCB-11DE-89E6-099755D89593";

// The text whose first bytes pad an entry up to the next multiple of 4.
inline constexpr std::string_view pack_fill = "cafe";

constexpr std::uint64_t pack_align(std::uint64_t position) { return (position + 3) & ~std::uint64_t{3}; }

// CRC-32 (the common reflected polynomial 0xEDB88320) of a byte range, continuing `crc`.
std::uint32_t pack_checksum(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// One directory entry as the generated directory module writes it.
struct PakDirectoryEntry {
    const char* name;
    std::uint64_t size;
    std::uint64_t offset;
    std::uint32_t checksum;
};

// One entry of the pack directory.
struct PakFile {
    std::string name;        // the asset path, as "data/sounds/null.ogg"
    std::uint64_t size = 0;  // entry length in bytes
    std::uint64_t offset = 0;
    std::uint32_t checksum = 0;
};

}  // namespace korvel
