// korvel-environment-sheet: a contact sheet of the environments, each drawn at three times,
// written to a PNG, to look at every background without playing.
//
//   korvel-environment-sheet <file.png> [--table worlds|menu|all] [--only NAME,NAME...]
//                            [--tile WxH] [--per-row N] [--data FOLDER]
//
// One row of three tiles per environment (N environments a row, 2 by default), in table
// order; the names are printed in the same order. World environments are drawn behind the
// first Action wave in play, with the game's camera and turning background; the others
// with a camera at the origin, as the menus show them. --data reads the images from the
// asset generator's output folder instead of the built-in pack.
// Needs a GL context: run it under Xvfb or with SDL_VIDEODRIVER=offscreen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "environments/environment.hpp"
#include "environments/environment_tables.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/texture.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/render/glx.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "game/drawing/wave_scene.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

using namespace korvel;

namespace {

[[noreturn]] void usage(const std::string& why) {
    std::fprintf(stderr,
                 "korvel-environment-sheet: %s\nusage: korvel-environment-sheet <file.png> [--table worlds|menu|all] "
                 "[--only NAME,...] [--tile WxH] [--per-row N] [--data FOLDER]\n",
                 why.c_str());
    std::exit(2);
}

// Three moments worth looking at: transitions early, mid-life and late; the credits as
// sections pass; backgrounds as they appear, settled and later.
std::vector<double> times_for(const std::string& name, bool world) {
    if (world) return {4.0, 20.0, 50.0};
    if (name == "credits") return {6.0, 28.0, 98.0};
    if (name == "whirl-dust" || name == "menu-journey" || name == "menu-genesis" || name == "credits-deco" ||
        name == "skybox")
        return {3.0, 10.0, 30.0};
    if (name == "intro-fx" || name == "finale-enigma") return {2.0, 6.0, 10.0};
    return {0.6, 1.6, 3.2};
}

struct Sheet {
    int tile_w, tile_h, columns, rows;
    std::vector<std::uint8_t> rgba;
    Sheet(int tw, int th, int cols, int rws)
        : tile_w(tw), tile_h(th), columns(cols), rows(rws), rgba(std::size_t(tw) * cols * th * rws * 4, 0) {}
    void put(int index, const std::vector<std::uint8_t>& tile) {
        const int cx = index % columns, cy = index / columns;
        const int w = tile_w * columns;
        for (int y = 0; y < tile_h; ++y) {
            // GL rows run bottom-up.
            const std::uint8_t* src = &tile[std::size_t(tile_h - 1 - y) * tile_w * 4];
            std::uint8_t* dst = &rgba[(std::size_t(cy * tile_h + y) * w + std::size_t(cx) * tile_w) * 4];
            std::copy(src, src + std::size_t(tile_w) * 4, dst);
            // A thin frame between tiles.
            if (y == 0) std::fill(dst, dst + std::size_t(tile_w) * 4, std::uint8_t(60));
            dst[0] = dst[1] = dst[2] = 60;
        }
        for (std::size_t p = 3; p < rgba.size(); p += 4) rgba[p] = 255;
    }
};

int run(int argc, char** argv) {
    std::string out, table = "all";
    std::set<std::string> only;
    int tile_w = 400, tile_h = 250, per_row = 2;
    std::optional<std::filesystem::path> data;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(a + " needs a value");
            return argv[++i];
        };
        if (a == "--table") table = value();
        else if (a == "--only") {
            std::stringstream names(value());
            for (std::string n; std::getline(names, n, ',');) only.insert(n);
        } else if (a == "--tile") {
            const std::string v = value();
            if (std::sscanf(v.c_str(), "%dx%d", &tile_w, &tile_h) != 2 || tile_w < 32 || tile_h < 32)
                usage("--tile needs WxH of at least 32x32");
        } else if (a == "--per-row") {
            per_row = std::atoi(value().c_str());
            if (per_row < 1) usage("--per-row needs a number of at least 1");
        } else if (a == "--data") data = value();
        else if (a.rfind("--", 0) == 0) usage("unknown option " + a);
        else if (out.empty()) out = a;
        else usage("one output file only");
    }
    if (out.empty()) usage("no output file");
    if (table != "all" && table != "worlds" && table != "menu") usage("--table is worlds, menu or all");

    struct Entry {
        std::string name;
        bool world;
    };
    std::vector<Entry> entries;
    std::set<std::string> seen;
    auto add = [&](const EnvironmentTableSpec& t, bool world) {
        for (const auto& e : t.environments)
            if ((only.empty() || only.count(e.name)) && seen.insert(e.name).second) entries.push_back({e.name, world});
    };
    if (table != "worlds") add(menu_environment_table(), false);
    if (table != "menu") add(world_environment_table(), true);
    if (entries.empty()) usage("no environment to draw");

    if (!open_view({double(tile_w), double(tile_h)}, false)) {
        std::fprintf(stderr, "korvel-environment-sheet: no GL window (run under xvfb-run or with SDL_VIDEODRIVER=offscreen)\n");
        return 1;
    }
    install_game_textures(data);
    const auto read_pixels = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
    const int columns = 3 * per_row;
    Sheet sheet(tile_w, tile_h, columns, int((entries.size() + std::size_t(per_row) - 1) / std::size_t(per_row)));
    std::vector<std::uint8_t> tile(std::size_t(tile_w) * tile_h * 4);
    auto grab = [&](int index) {
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels(0, 0, tile_w, tile_h, GLX_RGBA, GLX_UNSIGNED_BYTE, tile.data());
        sheet.put(index, tile);
    };
    {
        GraphicContext context(game_context_options({double(tile_w), double(tile_h)}));
        int index = 0;
        for (const Entry& e : entries) {
            std::printf("%3d  %s\n", index / 3, e.name.c_str());
            auto env = KorvelEnvironment_instanciate(KorvelEnvironmentsTable_ref(e.name));
            KorvelEnvironment_Preload(env.get());
            load_all_textures_handle();
            std::unique_ptr<WaveScene> scene;
            if (e.world) {
                scene = std::make_unique<WaveScene>(WaveSceneOptions{.context = &context, .environment = e.name});
                for (int f = 0; f < 150; ++f) {
                    scene->frame();
                    context.reset();
                }
                load_all_textures_handle();
            }
            for (double t : times_for(e.name, e.world)) {
                context.reset();
                if (scene) {
                    // The wave as it plays, with this environment at the chosen time.
                    scene->effects()->set_environment_drawer(
                        [&env, t](GraphicContext& ctx, std::string_view, double, double alpha, const Pivot&) {
                            const double h = 5.0 * t * PI / 180.0 * 0.5;
                            KorvelEnvironment_Draw(env.get(), ctx, t,
                                                   {.global_alpha = alpha, .pivot = Pivot{Quat{std::cos(h), 0, std::sin(h), 0}, {}}});
                        });
                    scene->frame();
                } else {
                    context.update({.camera = pivot_identity, .fov_y = 67.4, .near = 1.0, .far = 150.0});
                    KorvelEnvironment_Draw(env.get(), context, t, {});
                }
                context.render();
                grab(index++);
            }
            index += 0;
        }
    }
    if (!stbi_write_png(out.c_str(), sheet.tile_w * sheet.columns, sheet.tile_h * sheet.rows, 4, sheet.rgba.data(),
                        sheet.tile_w * sheet.columns * 4)) {
        std::fprintf(stderr, "korvel-environment-sheet: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%s: %zu environments, %d x %d\n", out.c_str(), entries.size(), sheet.tile_w * sheet.columns,
                sheet.tile_h * sheet.rows);
    reset_textures();
    close_view();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-environment-sheet: %s\n", e.what());
        return 1;
    }
}
