// The program's exit. Any code may ask to end the program (a quit command, Alt+F4, a
// window that cannot open). While the frame loop runs it records the status and ends the
// program in order at the end of the turn: window layer closed, then audio, then exit.
// Before the loop runs, the process exits at once.
#pragma once

#include <functional>

namespace korvel {

using ExitHandler = std::function<void(int status)>;

// Installs the handler that request_exit calls; an empty one restores the immediate exit.
void set_exit_handler(ExitHandler handler);

// Asks to end the program with status (0 unless something went wrong).
void request_exit(int status = 0);

}  // namespace korvel
