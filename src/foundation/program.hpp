// Where the running program lives. Taken from the kernel's record of the executable, not
// from argv[0], which names no folder when the game is started through PATH.
#pragma once

#include <cstddef>
#include <filesystem>

namespace korvel {

// The absolute path of the running executable; empty when the system cannot tell.
std::filesystem::path program_path();

// The folder holding the executable; the current folder when the system cannot tell.
std::filesystem::path program_folder();

// Asks the memory allocator to keep what a frame frees for the next frame instead of
// handing it back to the system: the drawing driver allocates and frees blocks every
// frame, and taking fresh pages from the system each time costs more than drawing some
// of them. Blocks as large as a picture are the exception: they come and go with screens,
// and are handed back as soon as they are freed. All threads share one heap, so that
// what one frees another reuses. Call
// once at start, before any thread starts. Does nothing where the allocator offers no
// such setting.
void keep_freed_memory();

// Hands the memory freed so far back to the system, all through the heap: for the
// moments after a burst of one-time work (the start-up preload, setting up a wave) whose
// blocks the frames that follow will not need again. Does nothing where the allocator
// offers no such call.
void return_freed_memory();

// Hands back the resident pages of bytes linked into the program file as read-only data
// (tables and caches parsed once at start-up): the system reads such a page again from the
// file when it is next touched, so nothing a reader sees changes. Only the whole pages
// inside the range are touched. The bytes must be plain read-only data of the program file:
// never memory the program wrote. Does nothing where the system cannot drop such pages.
void release_linked_pages(const void* bytes, std::size_t size);

}  // namespace korvel
