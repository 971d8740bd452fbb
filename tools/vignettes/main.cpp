// korvel-vignettes: draws the 110 thumbnails of the puzzle grid from the built-in set-ups
// into an asset tree, full size and low resolution, with the game's drawing:
//   korvel-vignettes TREE [--only NAME] [--sheet FILE.png]
// TREE holds the generated images (TREE/data/images/...), whose marble and planet textures
// the drawing uses; the thumbnails go to TREE/data/images/vignettes/ and
// TREE/data/images-lowres/vignettes/. A file whose bytes are unchanged is not rewritten.
// --sheet also writes the low-resolution copies side by side, ten a row, to look at them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "assets/asset_catalogue.hpp"
#include "vignette_render.hpp"

using namespace korvel;

// A sanitized build runs this drawer in its build: the GL driver's own allocations that
// outlive it are not this program's leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

void write_if_changed(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::error_code error;
    if (std::filesystem::file_size(file, error) == bytes.size() && !error) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (old == bytes) return;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

int usage() {
    std::fprintf(stderr, "usage: korvel-vignettes TREE [--only NAME] [--sheet FILE.png]\n");
    return 2;
}

// The thumbnails in rows of ten, in the order drawn.
VignetteImage sheet_of(const std::vector<VignetteImage>& images) {
    if (images.empty()) return {};
    const int w = images.front().width, h = images.front().height, columns = 10;
    const int rows = (int(images.size()) + columns - 1) / columns;
    VignetteImage out{w * columns, h * rows, std::vector<std::uint8_t>(std::size_t(w) * columns * h * rows * 4, 0)};
    for (std::size_t i = 0; i < images.size(); ++i) {
        const int x0 = int(i) % columns * w, y0 = int(i) / columns * h;
        for (int y = 0; y < h; ++y)
            std::copy_n(images[i].rgba.begin() + std::ptrdiff_t(y) * w * 4, w * 4,
                        out.rgba.begin() + (std::ptrdiff_t(y0 + y) * out.width + x0) * 4);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) return usage();
    const std::filesystem::path tree = argv[1];
    std::string only;
    std::filesystem::path sheet;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--only") only = argv[i + 1];
        else if (option == "--sheet") sheet = argv[i + 1];
        else return usage();
    }
    if (!std::filesystem::is_directory(tree / "data/images")) {
        std::fprintf(stderr, "korvel-vignettes: %s holds no generated images (data/images)\n", tree.c_str());
        return 1;
    }
    try {
        const auto started = std::chrono::steady_clock::now();
        VignetteRenderer renderer(tree, assets::vignette_size);
        int drawn = 0;
        std::vector<VignetteImage> small;
        for (const std::string& name : vignette_names()) {
            if (!only.empty() && name != only) continue;
            const VignetteImage image = renderer.render(vignette_setup(name));
            small.push_back(half(image));
            write_if_changed(tree / "data/images/vignettes" / (name + ".png"), encode_png(image));
            write_if_changed(tree / "data/images-lowres/vignettes" / (name + ".png"), encode_png(small.back()));
            ++drawn;
        }
        if (drawn == 0) {
            std::fprintf(stderr, "korvel-vignettes: no thumbnail of the name %s\n", only.c_str());
            return 1;
        }
        if (!sheet.empty()) write_if_changed(sheet, encode_png(sheet_of(small)));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("korvel-vignettes: %d thumbnails drawn in %.1f s\n", drawn, s);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel-vignettes: %s\n", e.what());
        return 1;
    }
    return 0;
}
