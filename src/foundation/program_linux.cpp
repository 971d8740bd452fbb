// Linux: the running program's own file, through the link the kernel keeps for it.
#include <system_error>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "foundation/program.hpp"

namespace korvel {

std::filesystem::path program_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

void keep_freed_memory() {
#if defined(__GLIBC__)
    // Blocks up to 32 MB come from the heap rather than from pages mapped for them alone,
    // and up to 64 MB freed at the heap's top stay there.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    // One heap for every thread: the file service's workers decode sounds in bursts, and a
    // heap of their own would keep the room of each burst, unused, beside the main one.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void return_freed_memory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace korvel
