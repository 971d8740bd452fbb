#include "app/startup.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <iostream>
#include <system_error>

#include "app/frame_loop.hpp"
#include "foundation/config.hpp"
#include "foundation/exit.hpp"
#include "foundation/program.hpp"

extern char** environ;

namespace korvel {

StartupOptions read_command_line(std::span<const std::string_view> words, bool force_window) {
    StartupOptions o;
    o.force_window = force_window;
    for (std::string_view w : words) {
        if (w == "-window") o.force_window = true;
        if (w == "-fullscreen") o.force_fullscreen = true;
    }
    return o;
}

void prepare_process(std::ostream& warnings) {
    std::error_code ec;
    std::filesystem::path folder = program_folder();
    std::filesystem::current_path(folder, ec);
    if (ec) warnings << "*** Warning: cannot enter the program's folder " << folder.string() << ": " << ec.message() << "\n";
    // The game never reads its standard input; a terminal left attached must not block it.
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        if (null != STDIN_FILENO) ::close(null);
    }
}

std::vector<std::vector<std::string>> license_commands(const std::filesystem::path& folder) {
    std::vector<std::vector<std::string>> out;
    for (const char* name : {"LICENSE AGREEMENT.txt", "NOTICE.txt"})
        out.push_back({"xdg-open", (folder / name).string()});
    return out;
}

void show_license() {
    for (const auto& cmd : license_commands(program_folder())) {
        std::vector<char*> argv;
        for (const std::string& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid;
        if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            std::cerr << "*** Warning: cannot start " << cmd[0] << " for " << cmd[1] << "\n";
    }
    request_exit(0);
}

namespace {
// Until a window layer is linked in, the window is never open: the loop's first turn ends
// the program as a closed window does.
class NoWindowPlatform final : public FramePlatform {
public:
    double now() override { return 0.0; }
    bool is_opened() override { return false; }
    int window_width() override { return 0; }
    bool is_iconified() override { return false; }
    bool is_active() override { return false; }
    bool is_cursor_inside_window() override { return false; }
    bool is_device_ready() override { return false; }
    bool is_mouse_locked() override { return false; }
    void set_system_cursor_visible(bool) override {}
    void set_mouse_lock(bool) override {}
    void enable_system_keys() override {}
    void clear_to_white() override {}
    void swap_buffers() override {}
    void sleep(double) override {}
    void terminate() override {}
};
}  // namespace

int run_korvel(int argc, char** argv) {
    prepare_process(std::cerr);
    (void)var_value("default-language");  // read the variables file now, so its warnings come first

    std::vector<std::string_view> words(argv, argv + argc);
    StartupOptions options = read_command_line(words);
    (void)options;  // the window layer opens the window in the mode they ask for

    Event<double> frame_update, reset_low_frame_rate;
    NoWindowPlatform platform;
    FrameClient client;
    FrameLoop loop(platform, client, {.frame_update = &frame_update, .reset_low_frame_rate = &reset_low_frame_rate},
                   std::cerr);
    return loop.run();
}

}  // namespace korvel
