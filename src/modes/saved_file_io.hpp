// The file operations of the saved data, which differ by system: reading a whole file,
// replacing a file atomically, flushing a folder, moving a file aside.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace korvel::saved_io {

enum class ReadResult { ok, missing, failed };

// Reads a regular file of at most max_size bytes into out. missing: there is no such file;
// failed: why says what went wrong (not a regular file, too large, a read error).
ReadResult read_bytes(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& why,
                      std::uintmax_t max_size);

// Writes bytes as target through a temporary file beside it, put in target's place once it
// is on disk, so that a failed write leaves the old file whole. The temporary's name is
// target + ".tmp-" + the process and a count of its own, so that saves at the same moment,
// from this process or another, never share one; it is removed when a step fails. step runs
// after the temporary is made, after each piece written and before the switch. On failure,
// why says which step failed and the system's reason.
bool write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           const std::function<void()>& step, std::string& why);

// The mark in the names of the temporaries above, after the target's name.
inline constexpr const char* temporary_mark = ".tmp";

// An exclusive hold on a lock file, for one process at a time: while one hold lasts, no other
// (in another process or in this one) can be taken. The system drops it when the process ends,
// however it ends.
class FileLock {
public:
    enum class Result { taken, held_elsewhere, failed };
    // Creates the lock file when missing; why says what failed.
    static Result take(const std::filesystem::path& lock_file, std::unique_ptr<FileLock>& out, std::string& why);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    explicit FileLock(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

// Makes the folder's entries (the switched file) durable where the system allows it.
void sync_folder(const std::filesystem::path& folder);

// Renames file to aside, which does not exist; false when it cannot be moved.
bool rename_aside(const std::filesystem::path& file, const std::filesystem::path& aside);

}  // namespace korvel::saved_io
