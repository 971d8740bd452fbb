#include "app/startup.hpp"

#include <iostream>
#include <system_error>

#include "app/frame_loop.hpp"
#include "app/korvel_app.hpp"
#include "app/process.hpp"
#include "assets/asset_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "game/session/wave_info.hpp"
#include "modes/saved_file.hpp"
#include "platform/render/glx.hpp"
#include "text/text.hpp"
#include "foundation/config.hpp"
#include "foundation/exit.hpp"
#include "foundation/program.hpp"

namespace korvel {

StartupOptions read_command_line(std::span<const std::string_view> words, bool force_window) {
    StartupOptions o;
    o.force_window = force_window;
    for (std::string_view w : words) {
        if (w == "-window") o.force_window = true;
        if (w == "-fullscreen") o.force_fullscreen = true;
        if (w == "-dx9") o.renderer = GLX_DX9;
        if (w == "-dx8") o.renderer = GLX_DX8;
        if (w == "-opengl") o.renderer = GLX_OPENGL;
    }
    return o;
}

void prepare_process(std::ostream& warnings) {
    std::error_code ec;
    std::filesystem::path folder = program_folder();
    std::filesystem::current_path(folder, ec);
    if (ec) warnings << "*** Warning: cannot enter the program's folder " << folder.string() << ": " << ec.message() << "\n";
    detach_standard_input();
}

std::vector<std::vector<std::string>> license_commands(const std::filesystem::path& folder) {
    std::vector<std::vector<std::string>> out;
    for (const char* name : {"LICENSE AGREEMENT.txt", "NOTICE.txt"})
        out.push_back({std::string(document_viewer()), (folder / name).string()});
    return out;
}

void show_license() {
    for (const auto& cmd : license_commands(program_folder())) {
        if (!start_detached(cmd))
            std::cerr << "*** Warning: cannot start " << cmd[0] << " for " << cmd[1] << "\n";
    }
    request_exit(0);
}

int run_korvel(int argc, char** argv, void (*register_pack)()) {
    prepare_process(std::cerr);
    (void)var_value("default-language");  // read the variables file now, so its warnings come first

    // Stored statistics are checked against their kinds when the saved data is read.
    set_saved_field_kinds(KorvelWaveInfo::stored_kinds());
    (void)the_korvel_local_data();  // the saved options choose the window's mode and the language

    std::vector<std::string_view> words(argv, argv + argc);
    const StartupOptions startup = read_command_line(words);
    KorvelApp app;
    // The window shows its first frame before the pack and the game's tables are read:
    // nothing drawn until the splash screens are built needs them.
    if (!app.open_window(startup)) return exit_error;  // the reason is on standard error

    if (register_pack) register_pack();
    if (!asset_pack().has_resource()) asset_pack().cache_all();
    install_catalogue();
    init_text_language_at_start();
    if (!app.start({.startup = startup})) return exit_error;
    return app.loop().run();
}

}  // namespace korvel
