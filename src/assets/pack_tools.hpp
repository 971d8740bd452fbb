// The packing tools: build a pack and its directory from a folder of files. Used by the
// asset generator at build time and by tests, never by the running game.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/pack_layout.hpp"

namespace korvel {

// Calls `visit` with the path of every regular file below `folder`: the folder as given, then
// the names of sub-folders and file, joined with "/". Names are visited in byte order, so a
// pack built from a folder is the same on every machine. Any entry that is neither a folder
// nor a regular file throws korvel::Error "unknown file type for file: " followed by its path.
void walk_directory(const std::filesystem::path& folder, const std::function<void(const std::string&)>& visit);

// What the table needs to know of one file.
struct PackInput {
    std::string name;  // the asset path inside the pack
    std::uint64_t size = 0;
    std::uint32_t checksum = 0;
};

// The directory over the inputs, in their order: each entry at the running position, rounded
// up to a multiple of 4.
std::vector<PakFile> create_pakfile_table(std::span<const PackInput> inputs);

// Writes the pack: every entry's bytes at its offset, each unaligned end filled from "cafe".
// `bytes_of` answers an entry's bytes; bytes whose size or checksum disagree with the table
// throw korvel::Error naming the entry.
void assemble_pakfile(std::span<const PakFile> table, std::ostream& out,
                      const std::function<std::vector<std::uint8_t>(const PakFile&)>& bytes_of);

// Writes the pack to `path` through `path`.part, renamed over `path` only once every byte is
// written and the file is closed: a full disk or a size limit throws korvel::Error with the
// system's reason and leaves neither a short pack under the real name nor the part file.
void write_pakfile(std::span<const PakFile> table, const std::filesystem::path& path,
                   const std::function<std::vector<std::uint8_t>(const PakFile&)>& bytes_of);

// Writes the directory as the C++ source of the directory module: an array `table_name` of
// PakDirectoryEntry in pack order and its length `table_name`_size, both in namespace korvel.
void dump_pakfile_table(std::span<const PakFile> table, std::ostream& out, std::string_view table_name);

// The inputs for every file below root/data, named by their path relative to root
// ("data/images/..."), in walk order. Reads each file once for its checksum.
std::vector<PackInput> pack_inputs_below(const std::filesystem::path& root);

// The whole file as bytes; throws korvel::Error naming the file when it cannot be read.
std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path);
// At most the first max_size bytes of the file (all of a shorter one); errors as above.
std::vector<std::uint8_t> read_file_start(const std::filesystem::path& path, std::uint64_t max_size);

}  // namespace korvel
