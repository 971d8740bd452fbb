// The saved data's file operations on POSIX systems.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "modes/saved_file_io.hpp"

namespace korvel::saved_io {

ReadResult read_bytes(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& why,
                      std::uintmax_t max_size) {
    // Non-blocking, so that a FIFO or a device in the file's place cannot hold the start-up
    // in open(); it is refused below as not a regular file.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return ReadResult::missing;
        why = std::strerror(errno);
        return ReadResult::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "not a regular file";
        ::close(fd);
        return ReadResult::failed;
    }
    if (std::uintmax_t(st.st_size) > max_size) {
        why = "too large for a saved-data file";
        ::close(fd);
        return ReadResult::failed;
    }
    try {
        out.resize(std::size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        why = "out of memory";
        ::close(fd);
        return ReadResult::failed;
    }
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "the file shrank while read";
            ::close(fd);
            return ReadResult::failed;
        }
        done += std::size_t(n);
    }
    ::close(fd);
    return ReadResult::ok;
}

namespace {

bool write_all(int fd, std::span<const std::uint8_t> bytes, const std::function<void()>& step) {
    // Written in pieces so that a crash test can stop the program half-way.
    constexpr std::size_t piece = 256;
    std::size_t done = 0;
    while (done < bytes.size()) {
        std::size_t n = std::min(piece, bytes.size() - done);
        ssize_t w = ::write(fd, bytes.data() + done, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += std::size_t(w);
        step();
    }
    return true;
}

}  // namespace

bool write_file_atomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           const std::function<void()>& step, std::string& why) {
    static std::atomic<unsigned long> count{0};
    std::filesystem::path tmp = target;
    tmp += std::string(temporary_mark) + "-" + std::to_string(long(::getpid())) + "-" + std::to_string(++count);
    auto failed = [&](const char* what) {
        why = std::string(what) + " " + tmp.string() + ": " + std::strerror(errno);
        return false;
    };
    // Always a new regular file: O_EXCL refuses whatever may lie under the name (a link, a
    // FIFO that would hold open() for ever).
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) return failed("cannot create");
    step();
    bool ok = write_all(fd, bytes, step) || failed("cannot write");
    ok = ok && (::fsync(fd) == 0 || failed("cannot flush"));
    ok = (::close(fd) == 0 || failed("cannot close")) && ok;
    if (ok) {
        step();
        if (::rename(tmp.c_str(), target.c_str()) != 0) {
            why = "cannot rename " + tmp.string() + " to " + target.string() + ": " + std::strerror(errno);
            ok = false;
        }
    }
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

FileLock::Result FileLock::take(const std::filesystem::path& lock_file, std::unique_ptr<FileLock>& out, std::string& why) {
    int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0) {
        why = std::string("cannot open ") + lock_file.string() + ": " + std::strerror(errno);
        return Result::failed;
    }
    // flock, not fcntl locks: those belong to the process, so a second hold taken in this
    // process would be granted, and closing any descriptor of the file would drop them.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int e = errno;
        ::close(fd);
        if (e == EWOULDBLOCK) return Result::held_elsewhere;
        why = std::string("cannot lock ") + lock_file.string() + ": " + std::strerror(e);
        return Result::failed;
    }
    out.reset(new FileLock(fd));
    return Result::taken;
}

FileLock::~FileLock() { ::close(int(handle_)); }

void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool rename_aside(const std::filesystem::path& file, const std::filesystem::path& aside) {
    return ::rename(file.c_str(), aside.c_str()) == 0;
}

}  // namespace korvel::saved_io
