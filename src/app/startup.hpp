// The program's start-up: the process set-up, the command line, and the run of the frame
// loop over whatever window layer is linked in.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

struct StartupOptions {
    bool force_window = false;      // "-window": play in a window whatever the saved mode
    bool force_fullscreen = false;  // "-fullscreen": play full screen
    // "-dx9", "-dx8", "-opengl": draw through that back end; 0 leaves the system's default.
    unsigned renderer = 0;
};

// The options asked for by the words of the command line, each compared whole (the
// program's own path included). force_window given true stays true.
StartupOptions read_command_line(std::span<const std::string_view> words, bool force_window = false);

// Makes the program's own folder the current folder, so that files beside the program are
// found whatever folder it was started from, and gives it an empty standard input.
// Problems are written to warnings; start-up goes on.
void prepare_process(std::ostream& warnings);

// The commands that open the two legal texts beside the program in the desktop's viewer,
// one argument vector each: no shell sees the file names.
std::vector<std::vector<std::string>> license_commands(const std::filesystem::path& folder);

// Opens the legal texts, then ends the program (status 0).
void show_license();

// The whole program: start-up, then the frame loop; answers the exit status.
// register_pack, when given, installs the pack the program carries; it is called once the
// window shows its first frame, before anything reads the pack.
int run_korvel(int argc, char** argv, void (*register_pack)() = nullptr);

}  // namespace korvel
