// What the end-to-end tests under Xvfb share: the folder their pictures go to, a way to run
// xdotool and friends without a shell, and writing an RGB picture as PNG.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

extern char** environ;

namespace korvel::e2e {

// $KORVEL_E2E_OUTPUT, else the temporary folder; made when missing.
inline std::filesystem::path output_folder() {
    const char* o = std::getenv("KORVEL_E2E_OUTPUT");
    std::filesystem::path p = o && *o ? o : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(p);
    return p;
}

// Runs a program with its arguments (no shell); answers its exit status.
inline int run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// RGB bytes, top row first.
inline bool write_png(const std::filesystem::path& file, int width, int height, const std::vector<std::uint8_t>& rgb) {
    if (rgb.size() != std::size_t(width) * std::size_t(height) * 3) return false;
    return stbi_write_png(file.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
}

}  // namespace korvel::e2e
