// Windows: the running program's own file, as the system loaded it.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <vector>

#include "foundation/program.hpp"

namespace korvel {

std::filesystem::path program_path() {
    // Long paths do not fit MAX_PATH: grow the buffer until the name is not cut.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int i = 0; i < 6; ++i) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n));
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

// The system heap keeps freed blocks for reuse on its own.
void keep_freed_memory() {}
void return_freed_memory() {}
// The system drops unused pages of the program file from the working set on its own.
void release_linked_pages(const void*, std::size_t) {}

}  // namespace korvel
