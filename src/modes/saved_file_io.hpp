// The file operations of the saved data, which differ by system: reading a whole file,
// replacing a file atomically, flushing a folder, moving a file aside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace korvel::saved_io {

enum class ReadResult { ok, missing, failed };

// Reads a regular file of at most max_size bytes into out. missing: there is no such file;
// failed: why says what went wrong (not a regular file, too large, a read error).
ReadResult read_bytes(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& why,
                      std::uintmax_t max_size);

// Writes bytes as target through a temporary file beside it (target + ".tmp"), put in
// target's place once it is on disk, so that a failed write leaves the old file whole.
// step runs after the temporary is made, after each piece written and before the switch.
bool write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           const std::function<void()>& step);

// Makes the folder's entries (the switched file) durable where the system allows it.
void sync_folder(const std::filesystem::path& folder);

// Renames file to aside, which does not exist; false when it cannot be moved.
bool rename_aside(const std::filesystem::path& file, const std::filesystem::path& aside);

}  // namespace korvel::saved_io
