// Where the running program lives. Taken from the kernel's record of the executable, not
// from argv[0], which names no folder when the game is started through PATH.
#pragma once

#include <filesystem>

namespace korvel {

// The absolute path of the running executable; empty when the system cannot tell.
std::filesystem::path program_path();

// The folder holding the executable; the current folder when the system cannot tell.
std::filesystem::path program_folder();

}  // namespace korvel
