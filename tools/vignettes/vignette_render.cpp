#include "vignette_render.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "assets/asset_pack.hpp"
#include "assets/pack.hpp"
#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "game/core/draw_game.hpp"
#include "graphics/asset_textures.hpp"
#include "graphics/texture.hpp"
#include "platform/render/glx.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/glfw.hpp"
#include "puzzle_run.hpp"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace korvel {

namespace {

constexpr int puzzles = 100, levels = 10;

// The ticks played before the frame that is kept: the snapshot lands on the first, and
// the marble sprites need a tick of motion behind them to draw as they rest.
constexpr int ticks_before_frame = 3;

std::vector<std::string> play_order() {
    std::vector<std::string> order;
    for (int l = 0; l < levels; ++l) {
        const GameMode* level = puzzle_registry().get("Enigma_L" + std::to_string(l));
        if (!level) throw Error("no puzzle level " + std::to_string(l));
        for (const GameMode* p : children(*level, puzzle_registry())) order.push_back(p->name);
    }
    return order;
}

// The level a puzzle is played in, from its play order.
int level_of(const std::string& setup) {
    const auto order = play_order();
    auto it = std::find(order.begin(), order.end(), setup);
    return it == order.end() ? 0 : int(it - order.begin()) / 10;
}

// The backdrop's tint, one a level, as the grid shows a level at a time.
Vec3 level_tint(int level) {
    static const Vec3 tints[levels] = {{0.3, 0.7, 1.0},  {0.8, 0.4, 1.0}, {1.0, 0.75, 0.3}, {0.35, 1.0, 0.6}, {1.0, 0.4, 0.35},
                                       {0.4, 0.45, 1.0}, {1.0, 0.6, 0.2}, {0.9, 0.9, 1.0},  {0.6, 0.9, 0.9},  {1.0, 0.5, 0.8}};
    return tints[std::clamp(level, 0, levels - 1)];
}

double extent_of(const KorvelConfiguration& c) {
    double e = 3.7;  // the puzzle cube with a marble on a face
    if (c.snapshot)
        for (const SnapshotItem& s : *c.snapshot) e = std::max({e, std::abs(s.pos.x) + 0.5, std::abs(s.pos.y) + 0.5, std::abs(s.pos.z) + 0.5});
    return e;
}

// The game's drawing seen from a camera of the thumbnail's own: the game keeps its camera
// at a fixed distance, which leaves a small planet in a small picture.
class VignetteEffects : public DrawingEffects {
public:
    VignetteEffects(GraphicContext& context, const KorvelR& resources, const Pivot& camera)
        : DrawingEffects(context, resources), camera_(camera) {}
    void camera(const Pivot&) override { DrawingEffects::camera(camera_); }

private:
    Pivot camera_;
};

}  // namespace

std::vector<std::string> vignette_names() {
    std::vector<std::string> names;
    char buffer[32];
    for (int i = 1; i <= puzzles; ++i) {
        std::snprintf(buffer, sizeof buffer, "Enigma_Airborn_%02d", i);
        names.emplace_back(buffer);
    }
    for (int i = 0; i < levels; ++i) names.push_back("Enigma_L" + std::to_string(i));
    return names;
}

std::string vignette_setup(const std::string& vignette) {
    if (vignette.rfind("Enigma_L", 0) == 0) {
        const GameMode* level = puzzle_registry().get(vignette);
        if (!level) throw Error("no puzzle level " + vignette);
        const auto first = children(*level, puzzle_registry());
        if (first.empty()) throw Error(vignette + " has no puzzles");
        return first.front()->name;
    }
    if (vignette.rfind("Enigma_Airborn_", 0) == 0 && puzzle_configurations().find(vignette)) return vignette;
    throw Error("no thumbnail of the name " + vignette);
}

Quat vignette_view(const KorvelConfiguration& c) {
    // Corners in order of preference: the top, front and right one first.
    Vec3 best_corner{1, 1, 1};
    int best = -1;
    for (double sy : {1.0, -1.0})
        for (double sz : {1.0, -1.0})
            for (double sx : {1.0, -1.0}) {
                const Vec3 corner = normalize(Vec3{sx, sy, sz});
                int seen = 0;
                if (c.snapshot)
                    for (const SnapshotItem& s : *c.snapshot) seen += dot(normalize(s.pos), corner) > 0.2;
                if (seen > best) best = seen, best_corner = corner;
            }
    // Turn the corner toward the camera (+z): about the vertical first, then tilt, so the
    // planet's up stays up on screen.
    const Vec3 d = best_corner;
    Quat q = quat_identity;
    double error = 1e9;
    for (double a : {1.0, -1.0})
        for (double b : {1.0, -1.0}) {
            const Quat yaw = quat_rotation(a * std::atan2(d.x, d.z), 0, 1, 0);
            const Vec3 flat = transform(yaw, d);
            const Quat pitch = quat_rotation(b * std::atan2(flat.y, flat.z), 1, 0, 0);
            const Quat t = pitch * yaw;
            const double e = length(transform(t, d) - Vec3{0, 0, 1});
            if (e < error) error = e, q = t;
        }
    return q;
}

VignetteRenderer::VignetteRenderer(const std::filesystem::path& folder, int size) : size_(size) {
    // No display is needed: SDL's offscreen driver draws through EGL, the same wherever
    // the build runs.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    glx_reset();
    if (glfwInit() != 1 || glfwOpenWindow(size, size, 8, 8, 8, 8, 24, 8, GLFW_WINDOW) != 1) {
        glfwTerminate();
        glx_reset();
        throw Error("no GL context to draw the thumbnails in (is Mesa's EGL installed?)");
    }
    install_asset_textures(folder, TextureSource::folder_only);
}

VignetteRenderer::~VignetteRenderer() {
    reset_textures();
    glfwTerminate();
    glx_reset();
}

VignetteImage VignetteRenderer::render(const std::string& setup) {
    KorvelConfiguration c;
    puzzle_configurations().load_config(c, setup);
    return render(setup, c);
}

VignetteImage VignetteRenderer::render(const std::string& setup, const KorvelConfiguration& configuration) {
    const double extent = extent_of(configuration);
    // Near enough that the planet fills most of the picture.
    const double distance = 2.7 * extent;
    const KorvelConfiguration& c = configuration;

    VignetteImage out{size_, size_, {}};
    {
        const Vec2 size{double(size_), double(size_)};
        GraphicContext context(game_context_options(size));
        KorvelR resources = make_theKorvelResources(nullptr);
        // The planet stays as the set-up puts it; the camera goes round to the corner the
        // view chose.
        const Pivot camera = make_pivot(inverse(vignette_view(c)), Vec3{}) * make_pivot(Vec3{0.0, 0.0, distance});
        VignetteEffects effects(context, resources, camera);
        PuzzleRun run(setup, c, &effects);
        // The wave is drawn as a row below the planet, not at its senders.
        run.hold_wave();
        for (int i = 0; i < ticks_before_frame; ++i) {
            run.tick();
            effects.update(PuzzleRun::step);
            context.reset();
            load_all_textures_handle();
        }
        run.tick();
        if (c.wave && !c.wave->empty()) {
            // In sending order, first on the left, across the front of the planet's foot.
            std::vector<WaveItem> wave(c.wave->rbegin(), c.wave->rend());
            const double depth = distance - extent;
            const double half_height = depth * std::tan(game_fov_y * 0.5 * DEGREE);
            const double step = std::min(1.05, 1.9 * half_height / double(wave.size()));
            const double y = -0.86 * half_height;
            for (std::size_t i = 0; i < wave.size(); ++i) {
                const double x = (double(i) - 0.5 * double(wave.size() - 1)) * step;
                effects.marble({.position = transform(camera, Vec3{x, y, -depth}),
                                .kind = wave[i].type,
                                .is_comet = wave[i].is_comet,
                                .marble_mode = wave[i].is_comet ? MarbleMode::ice : MarbleMode::normal});
            }
        }
        effects.update(PuzzleRun::step);
        load_all_textures_handle();
        context.render();
        std::vector<std::uint8_t> gl(std::size_t(size_) * size_ * 4);
        const auto read_pixels = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels(0, 0, size_, size_, GLX_RGBA, GLX_UNSIGNED_BYTE, gl.data());
        // Where nothing solid was drawn the depth is still the far plane: the backdrop shows
        // there, under whatever glow was added.
        constexpr unsigned depth_component = 0x1902, float_type = 0x1406;
        std::vector<float> depth(std::size_t(size_) * size_);
        glxPixelStorei(GLX_PACK_ALIGNMENT, 4);
        read_pixels(0, 0, size_, size_, depth_component, float_type, depth.data());
        // Over the backdrop: a glow of the level's tint behind the planet, dark at the rim.
        const Vec3 tint = level_tint(level_of(setup));
        out.rgba.resize(gl.size());
        for (int y = 0; y < size_; ++y)
            for (int x = 0; x < size_; ++x) {
                const std::size_t from = (std::size_t(size_ - 1 - y) * size_ + x) * 4, to = (std::size_t(y) * size_ + x) * 4;
                const double u = (x + 0.5) / size_ * 2 - 1, v = (y + 0.5) / size_ * 2 - 1;
                const double glow = 0.05 + 0.3 * std::max(0.0, 1.0 - std::hypot(u, v) / 1.2);
                const double back[3] = {0.015 + glow * tint.x, 0.02 + glow * tint.y, 0.04 + glow * tint.z};
                const double open = depth[from / 4] >= 1.0f ? 1.0 : 0.0;
                for (int k = 0; k < 3; ++k) {
                    const double v = gl[from + k] / 255.0 + open * back[k];
                    out.rgba[to + k] = std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
                }
                out.rgba[to + 3] = 255;
            }
    }
    return out;
}

VignetteImage half(const VignetteImage& image) {
    VignetteImage out{image.width / 2, image.height / 2, {}};
    out.rgba.resize(std::size_t(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int k = 0; k < 4; ++k) {
                int sum = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        sum += image.rgba[(std::size_t(2 * y + dy) * image.width + std::size_t(2 * x + dx)) * 4 + std::size_t(k)];
                out.rgba[(std::size_t(y) * out.width + std::size_t(x)) * 4 + std::size_t(k)] = std::uint8_t((sum + 2) / 4);
            }
    return out;
}

std::vector<std::uint8_t> encode_png(const VignetteImage& image) {
    std::vector<std::uint8_t> out;
    auto write = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        bytes->insert(bytes->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    if (!stbi_write_png_to_func(write, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4))
        throw Error("cannot encode a thumbnail");
    return out;
}

}  // namespace korvel
