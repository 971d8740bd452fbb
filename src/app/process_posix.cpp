// Processes on POSIX systems.
#include <fcntl.h>
#include <cstdio>
#include <spawn.h>
#include <unistd.h>

#include "app/process.hpp"

extern char** environ;

namespace korvel {

// Leaves standard input as it was when /dev/null cannot be opened.
void detach_standard_input() {
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        // If standard input was already closed, open hands back descriptor 0 itself, and closing
        // it would undo the work.
        if (null != STDIN_FILENO) ::close(null);
    }
}

std::string_view document_viewer() { return "xdg-open"; }

bool start_detached(const std::vector<std::string>& command) {
    if (command.empty()) return false;
    std::vector<char*> argv;
    // The pointers borrow the strings of command, which outlive the call; the list must end in a
    // null pointer.
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    return ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0;
}

std::size_t resident_memory() {
    // The second figure of statm: resident pages.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    unsigned long size = 0, resident = 0;
    const bool read = std::fscanf(f, "%lu %lu", &size, &resident) == 2;
    std::fclose(f);
    const long page = ::sysconf(_SC_PAGESIZE);
    // For example, 2500 resident pages of 4096 bytes give 10240000 bytes.
    return read && page > 0 ? std::size_t(resident) * std::size_t(page) : 0;
}

}  // namespace korvel
