// korvel-game-picture: one frame of a wave in play, drawn on the system's GL and written
// to a PNG, to look at the game's drawing and art without playing.
//
//   korvel-game-picture <file.png> [--seconds S] [--crowd N] [--data FOLDER]
//
// It plays the first Action wave for S seconds of game time (default 8.5) at 1/60 s with
// the benchmarks' scripted mouse, then on until some marble burns (at most 5 s more), and
// draws that frame at 800 x 500. --crowd fills the planet first as the frame benchmarks do;
// --data reads the images from the asset generator's output folder instead of the built-in
// pack, so new art can be looked at at once:
//   korvel-assets generate /tmp/art --only gameMarbles <fonts> && korvel-game-picture shot.png --data /tmp/art
// Needs a GL context: run it under Xvfb or with SDL_VIDEODRIVER=offscreen.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "graphics/texture.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "wave_scene.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

using namespace korvel;

namespace {

constexpr int width = 800, height = 500;

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr, "korvel-game-picture: %s\nusage: korvel-game-picture <file.png> [--seconds S] [--crowd N] [--data FOLDER]\n",
                 why.c_str());
    std::exit(2);
}

double number(const char* text, const std::string& option) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(v >= 0)) usage(option + " needs a number of at least 0, not \"" + text + "\"");
    return v;
}

int run(int argc, char** argv) {
    std::string out;
    double seconds = 8.5;
    int crowd = 0;
    std::optional<std::filesystem::path> data;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--seconds") seconds = number(value(), a);
        else if (a == "--crowd") crowd = int(number(value(), a));
        else if (a == "--data") data = value();
        else if (a.rfind("--", 0) == 0) usage("unknown option " + a);
        else if (out.empty()) out = a;
        else usage("one output file only");
    }
    if (out.empty()) usage("no output file");
    if (data && !std::filesystem::is_directory(*data)) usage("no folder " + data->string());

    if (!open_view({width, height}, false)) {
        std::fprintf(stderr, "korvel-game-picture: no GL window (run under xvfb-run or with SDL_VIDEODRIVER=offscreen)\n");
        return 1;
    }
    install_game_textures(data);
    int status = 0;
    {
        GraphicContext context(game_context_options({width, height}));
        WaveScene scene({.crowd = crowd, .context = &context});
        load_all_textures_handle();
        const int first = int(seconds * 60), last = first + 5 * 60;
        // Only the chosen frame is drawn; the others are queued and dropped.
        while (scene.frames() < first || (scene.ignited_count() == 0 && scene.frames() < last)) {
            scene.frame();
            context.reset();
        }
        scene.frame();
        context.render();
        std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4);
        const auto read_pixels = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels(0, 0, width, height, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        for (std::size_t p = 3; p < rgba.size(); p += 4) rgba[p] = 255;  // the frame as shown, not its alpha
        stbi_flip_vertically_on_write(1);
        if (!stbi_write_png(out.c_str(), width, height, 4, rgba.data(), width * 4)) {
            std::fprintf(stderr, "korvel-game-picture: cannot write %s\n", out.c_str());
            status = 1;
        } else {
            std::printf("%s: %.2f s in, %zu marbles, %d burning, %zu sparks\n", out.c_str(), scene.frames() / 60.0,
                        scene.marble_count(), scene.ignited_count(), scene.effects()->particle_count());
        }
    }
    reset_textures();
    close_view();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-game-picture: %s\n", e.what());
        return 1;
    }
}
