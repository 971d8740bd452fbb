// Linux: the running program's own file, through the link the kernel keeps for it.
#include <cstdint>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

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
    // A block of 1 MB or more has pages mapped for it alone, handed back when it is freed:
    // those are pictures (a decode, a read-back, the driver's copy) made a few at a time at
    // a change of screen, never by a frame, and in the heap their room stayed resident
    // when they went, in holes the next pictures did not fit, beside the next screen's.
    // The fixed threshold also stops the allocator from raising it as such blocks are
    // freed. Up to 64 MB freed at the heap's top stay there for the frames' own blocks.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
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

void release_linked_pages(const void* bytes, std::size_t size) {
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    if (!bytes || page == 0) return;
    const auto begin = (std::uintptr_t(bytes) + page - 1) / page * page;
    const auto end = (std::uintptr_t(bytes) + size) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

}  // namespace korvel
