// The saved data's file operations on Windows. Files are opened by their wide names, so a
// folder name outside the system's code page works too.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <string>

#include "modes/saved_file_io.hpp"

namespace korvel::saved_io {
namespace {

std::string last_error_text() {
    // Read before anything else, since the calls below may replace the thread's last error.
    const DWORD code = GetLastError();
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer in text, hence the cast. IGNORE_INSERTS
    // leaves placeholders such as %1 alone, as no arguments are given for them.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
    // The buffer belongs to this function and is released only after out has copied it.
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

bool write_all(HANDLE h, std::span<const std::uint8_t> bytes, const std::function<void()>& step) {
    // Written in pieces so that a crash test can stop the program half-way.
    constexpr std::size_t piece = 256;
    std::size_t done = 0;
    // 600 bytes go out as 256, 256 and 88, with step called after each; an empty span writes
    // nothing and succeeds.
    while (done < bytes.size()) {
        const DWORD n = DWORD(std::min(piece, bytes.size() - done));
        DWORD written = 0;
        // A write of zero bytes counts as a failure, or the loop would never end.
        if (!WriteFile(h, bytes.data() + done, n, &written, nullptr) || written == 0) return false;
        done += written;
        step();
    }
    return true;
}

}  // namespace

ReadResult read_bytes(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& why,
                      std::uintmax_t max_size) {
    // Sharing only reads means that a file another handle holds open for writing fails to open
    // here, and is reported as failed rather than missing.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        // A missing folder counts as a missing file; why is left as it was.
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return ReadResult::missing;
        why = last_error_text();
        return ReadResult::failed;
    }
    LARGE_INTEGER size{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        why = "not a regular file";
        CloseHandle(h);
        return ReadResult::failed;
    }
    // Checked before the resize, so an oversized file never causes a large allocation.
    if (std::uintmax_t(size.QuadPart) > max_size) {
        why = "too large for a saved-data file";
        CloseHandle(h);
        return ReadResult::failed;
    }
    try {
        out.resize(std::size_t(size.QuadPart));
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        CloseHandle(h);
        return ReadResult::failed;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD n = 0;
        if (!ReadFile(h, out.data() + done, DWORD(out.size() - done), &n, nullptr) || n == 0) {
            why = n == 0 ? "the file shrank while read" : last_error_text();
            CloseHandle(h);
            return ReadResult::failed;
        }
        done += n;
    }
    CloseHandle(h);
    return ReadResult::ok;
}

bool write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           const std::function<void()>& step, std::string& why) {
    // The process id separates processes and the atomic count separates threads: the first save of
    // process 4120 uses the suffix .tmp-4120-1.
    static std::atomic<unsigned long> count{0};
    std::filesystem::path tmp = target;
    tmp += std::string(temporary_mark) + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count);
    // Answers false so that it can follow a step after ||. It reads the last error, so it has to
    // run right after the call that failed.
    auto failed = [&](const char* what) {
        why = std::string(what) + " " + tmp.string() + ": " + last_error_text();
        return false;
    };
    // Always a new file: CREATE_NEW refuses whatever may lie under the name.
    HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed("cannot create");
    step();
    bool ok = write_all(h, bytes, step) || failed("cannot write");
    ok = ok && (FlushFileBuffers(h) || failed("cannot flush"));
    // CloseHandle stands left of && so that it runs even after a failed write. The handle shares
    // nothing, so the temporary could be neither moved nor deleted while it is open.
    ok = (CloseHandle(h) || failed("cannot close")) && ok;
    if (ok) {
        step();
        // Unlike rename() on POSIX, a plain move refuses an existing target.
        if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            why = "cannot rename " + tmp.string() + " to " + target.string() + ": " + last_error_text();
            ok = false;
        }
    }
    if (!ok) DeleteFileW(tmp.c_str());
    return ok;
}

FileLock::Result FileLock::take(const std::filesystem::path& lock_file, std::unique_ptr<FileLock>& out, std::string& why) {
    // Full sharing lets a second taker open the file too, so a conflict shows up at the lock below
    // as held_elsewhere, not here as failed.
    HANDLE h = CreateFileW(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = "cannot open " + lock_file.string() + ": " + last_error_text();
        return Result::failed;
    }
    // The zeroed offset puts the one-byte lock at the file's start; a lock may lie past the end,
    // so an empty file will do.
    OVERLAPPED at{};
    if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        // Kept now because CloseHandle and the message lookup may change the last error before it
        // is compared.
        const DWORD e = GetLastError();
        why = "cannot lock " + lock_file.string() + ": " + last_error_text();
        CloseHandle(h);
        return e == ERROR_LOCK_VIOLATION ? Result::held_elsewhere : Result::failed;
    }
    out.reset(new FileLock(reinterpret_cast<std::intptr_t>(h)));
    return Result::taken;
}

// Closing the handle drops the lock; the lock file itself stays on disk.
FileLock::~FileLock() { CloseHandle(reinterpret_cast<HANDLE>(handle_)); }

// MOVEFILE_WRITE_THROUGH already waited for the switch to reach the disk.
void sync_folder(const std::filesystem::path&) {}

bool rename_aside(const std::filesystem::path& file, const std::filesystem::path& aside) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails when aside exists, so a file set aside
    // earlier is not overwritten.
    return MoveFileExW(file.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace korvel::saved_io
