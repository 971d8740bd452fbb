// korvel-assets: draws and synthesises the game's stand-in assets and packs them.
//
//   korvel-assets generate <folder> [--jobs N] [--verbose] [--only TEXT] <fonts>
//                                        every file of the pack, below <folder>/data (with
//                                        --only, just the files whose path contains TEXT:
//                                        quick turns while working on one family's art)
//   korvel-assets check <folder> [--jobs N] [--only TEXT] [--part K/N] <fonts>
//                                        makes the files again, writes nothing, and fails
//                                        naming every file whose bytes differ from those
//                                        below <folder>/data (with --part, only the K-th of
//                                        N parts of the files: the parts can run side by side)
//   korvel-assets font-metrics <file.hpp> <fonts>
//                                        the glyph widths of the sheets, as a C++ header
//   korvel-assets walk <folder>          every regular file below a folder
//   korvel-assets table <root>           the pack directory over <root>/data
//   korvel-assets assemble <root> <pak>  the pack of <root>/data
//   korvel-assets dump <root> <file.cpp> [<table name>]
//                                        the pack directory as C++ source
//   korvel-assets list                   the catalogue: path, kind, size, channels, grid
//
// <fonts> are --font-sans, --font-sans-bold, --font-serif-bold, --font-cjk and --font-cjk-bold,
// each followed by the path of the font file, and --texts with the folder of the language
// tables, whose characters the glyph sheets hold.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_catalogue.hpp"
#include "assets/pack_tools.hpp"
#include "fonts.hpp"
#include "generate.hpp"

namespace {

using namespace korvel;

[[noreturn]] void usage(const std::string& why) {
    throw std::runtime_error(why + " (see the comment at the top of tools/assets/main.cpp for the commands)");
}

struct Options {
    std::vector<std::string> positional;
    gen::FontFiles fonts;
    int jobs = 0;
    bool verbose = false;
    std::string only;
    gen::Selection part;  // only the part and parts
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--font-sans") {
            options.fonts.sans = value();
        } else if (arg == "--font-sans-bold") {
            options.fonts.sans_bold = value();
        } else if (arg == "--font-serif-bold") {
            options.fonts.serif_bold = value();
        } else if (arg == "--font-cjk") {
            options.fonts.cjk = value();
        } else if (arg == "--font-cjk-bold") {
            options.fonts.cjk_bold = value();
        } else if (arg == "--texts") {
            options.fonts.texts = value();
        } else if (arg == "--jobs") {
            options.jobs = std::stoi(value());
        } else if (arg == "--only") {
            options.only = value();
        } else if (arg == "--part") {
            const std::string v = value();
            int k = 0, n = 0;
            char slash = 0;
            std::istringstream in(v);
            if (!(in >> k >> slash >> n) || slash != '/' || !in.eof() || n < 1 || k < 1 || k > n)
                usage("--part takes K/N with 1 <= K <= N, not " + v);
            options.part.part = k - 1;
            options.part.parts = n;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg.rfind("--", 0) == 0) {
            usage("unknown option " + arg);
        } else {
            options.positional.push_back(arg);
        }
    }
    return options;
}

void need_fonts(const gen::FontFiles& fonts) {
    for (const auto* path : {&fonts.sans, &fonts.sans_bold, &fonts.serif_bold, &fonts.cjk, &fonts.cjk_bold}) {
        if (path->empty()) usage("the glyph sheets need all five --font-... files");
        if (!std::ifstream(*path)) throw std::runtime_error("cannot read the font file " + *path);
    }
}

// Writes a file only when its content changed, so that the build does not redo later steps.
void write_if_changed(const std::string& path, const std::string& text) {
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream old;
        old << in.rdbuf();
        if (in && old.str() == text) return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

int jobs_of(const Options& options) {
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return options.jobs > 0 ? options.jobs : std::min(hardware, 4);
}

std::vector<PakFile> table_of(const std::string& root) {
    const auto inputs = pack_inputs_below(root);
    return create_pakfile_table(inputs);
}

int run(int argc, char** argv) {
    if (argc < 2) usage("no command");
    const std::string command = argv[1];
    const Options options = parse(argc, argv);
    const auto& args = options.positional;
    auto arg_count = [&](std::size_t low, std::size_t high) {
        if (args.size() < low || args.size() > high) usage("wrong number of arguments for " + command);
    };

    gen::Selection selection = options.part;
    selection.only = options.only;
    if (command == "generate") {
        arg_count(1, 1);
        need_fonts(options.fonts);
        const int jobs = jobs_of(options);
        const auto recipes = gen::all_recipes(options.fonts);
        const auto files = gen::generate_all(recipes, jobs, options.verbose, selection);
        gen::write_tree(args[0], files);
        return 0;
    }
    if (command == "check") {
        arg_count(1, 1);
        need_fonts(options.fonts);
        const auto files = gen::generate_all(gen::all_recipes(options.fonts), jobs_of(options), options.verbose, selection);
        const auto different = gen::differences(args[0], files);
        for (const auto& line : different) std::fprintf(stderr, "korvel-assets: %s\n", line.c_str());
        if (!different.empty()) return 1;
        std::printf("%zu files made again, the same bytes as below %s\n", files.size(), args[0].c_str());
        return 0;
    }
    if (command == "font-metrics") {
        arg_count(1, 1);
        need_fonts(options.fonts);
        std::ostringstream text;
        gen::write_font_metrics(text, options.fonts);
        write_if_changed(args[0], text.str());
        return 0;
    }
    if (command == "walk") {
        arg_count(1, 1);
        walk_directory(args[0], [](const std::string& path) { std::cout << path << '\n'; });
        return 0;
    }
    if (command == "table") {
        arg_count(1, 1);
        for (const auto& e : table_of(args[0])) {
            std::printf("%-60s %10llu %10llu %08x\n", e.name.c_str(), static_cast<unsigned long long>(e.size),
                        static_cast<unsigned long long>(e.offset), e.checksum);
        }
        return 0;
    }
    if (command == "assemble") {
        arg_count(2, 2);
        const auto table = table_of(args[0]);
        write_pakfile(table, args[1], [&](const PakFile& entry) { return read_whole_file(args[0] + "/" + entry.name); });
        return 0;
    }
    if (command == "dump") {
        arg_count(2, 3);
        std::ostringstream text;
        dump_pakfile_table(table_of(args[0]), text, args.size() > 2 ? args[2] : "korvel_pack_directory");
        write_if_changed(args[1], text.str());
        return 0;
    }
    if (command == "list") {
        arg_count(0, 0);
        for (const auto& info : assets::asset_catalogue()) {
            std::printf("%-60s %s %5d x %-5d %d ch  %d x %d\n", info.path.c_str(),
                        std::string(assets::extension_of(info.kind)).c_str() + 1, info.width, info.height,
                        info.channels, info.div_x, info.div_y);
        }
        return 0;
    }
    usage("unknown command " + command);
}

}  // namespace

int main(int argc, char** argv) {
    // The painters allocate and free many picture-sized buffers; keeping freed memory in the
    // heap instead of returning it to the system saves most of the page faults.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-assets: %s\n", e.what());
        return 1;
    }
}
