// What the start-up asks of the operating system's processes, which differs by system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// Gives the process an empty standard input, so that a terminal left attached cannot block
// it (the game never reads it).
void detach_standard_input();

// The program that shows a text file to the player: the desktop's opener, or the system's
// text editor where there is no such thing.
std::string_view document_viewer();

// Starts command[0] with the rest as its arguments, each passed whole (no shell sees them),
// and does not wait for it; false when it cannot be started.
bool start_detached(const std::vector<std::string>& command);

// The bytes of memory the process holds now (its resident set); 0 when the system does not say.
std::size_t resident_memory();

}  // namespace korvel
