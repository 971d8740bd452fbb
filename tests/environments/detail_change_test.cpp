// The same play of the first Strategy wave drawn through the OpenGL recorder and through
// each Direct3D back end on the recording device, while the texture detail changes under
// it as the player's options and the frame-rate watch change it: every texture is released
// and read again from its file for the new detail (the low-resolution files at 0.5, their
// halves at 0, the full pictures once more at 1), and at 0.5 and below the background is
// the plain sky box. Frame for frame, every back end must sample the same pictures with the
// same geometry: what reaches the device, draw by draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "environments/game_environment.hpp"
#include "foundation/config.hpp"
#include "foundation/random.hpp"
#include "graphics/texture.hpp"
#include "platform/render/d3d_backend.hpp"
#include "platform/render/d3d_recording_device.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/fake_window_system.hpp"
#include "platform/window/glfw.hpp"
#include "wave_scene.hpp"

using namespace korvel;

namespace {

constexpr Vec2 view{640, 400};

// The texture detail of the play, as the options hold it.
double detail = 1.0;

// The game's file rule: below a texture's resolution threshold (1 unless it names one) its
// low-resolution file is read.
void install_textures_at_detail() {
    register_embedded_pack();
    GraphicTexture_init(
        [](const std::string& name, const std::optional<std::string>& path, bool alpha,
           const std::vector<TextureProperty>& properties) {
            std::optional<double> threshold;
            for (const TextureProperty& p : properties)
                if (p.name == "resolution-threshold") threshold = p.value;
            return make_texture_filename(
                name, {.path = path.value_or(""), .lowres = detail < threshold.value_or(1.0), .alpha = alpha});
        },
        [](const std::string& file, const std::string&) { return file; });
    GraphicTexture_set_file_loader([](TextureFileRequest request, bool) {
        if (std::optional<AssetBytes> bytes = extract(request.compute_filename()))
            request.success(*bytes);
        else
            request.failed();
    });
}

// A picture as it was sampled: its size and a digest of its texels as R, G, B, A bytes.
struct Picture {
    int width = 0, height = 0;
    std::uint64_t digest = 0;
    friend bool operator==(const Picture&, const Picture&) = default;
};

class Digest {
public:
    void add(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
        for (std::uint8_t byte : {r, g, b, a}) h_ = (h_ ^ byte) * 0x100000001b3ull;
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

// One draw as the device received it: the picture it samples (none when it samples none)
// and the corners of its triangles, placed by the model-view (world) matrix.
struct Drawn {
    std::optional<Picture> picture;
    std::vector<std::array<float, 3>> corners;
};
using Frame = std::vector<Drawn>;

std::string describe(const Drawn& d) {
    std::ostringstream s;
    s << d.corners.size() / 3 << " triangles";
    if (d.picture)
        s << " sampling a " << d.picture->width << "x" << d.picture->height << " picture " << std::hex
          << d.picture->digest << std::dec;
    else
        s << " untextured";
    if (!d.corners.empty())
        s << ", first corner (" << d.corners[0][0] << " " << d.corners[0][1] << " " << d.corners[0][2] << ")";
    return s.str();
}

// Empty when both frames draw the same, else the first difference.
std::string difference(const Frame& want, const Frame& got) {
    for (std::size_t i = 0; i < std::min(want.size(), got.size()); ++i) {
        const Drawn &a = want[i], &b = got[i];
        bool same = a.picture == b.picture && a.corners.size() == b.corners.size();
        for (std::size_t k = 0; same && k < a.corners.size(); ++k)
            for (int c = 0; c < 3; ++c)
                same = same && std::fabs(a.corners[k][c] - b.corners[k][c]) <= 1e-3f * (1 + std::fabs(a.corners[k][c]));
        if (!same) return "draw " + std::to_string(i) + ": OpenGL " + describe(a) + "; here " + describe(b);
    }
    if (want.size() != got.size())
        return std::to_string(want.size()) + " draws on OpenGL, " + std::to_string(got.size()) + " here";
    return {};
}

enum class Renderer { opengl, direct3d9, direct3d8 };
const char* name_of(Renderer r) {
    return r == Renderer::opengl ? "OpenGL" : r == Renderer::direct3d9 ? "Direct3D 9" : "Direct3D 8";
}

// The window layer on the scripted window system and one back end: the OpenGL recorder or
// a Direct3D back end on the recording device. frame() takes what one drawn frame sent.
class View {
public:
    explicit View(Renderer r) : renderer_(r) {
        glx_reset();
        GlfwInitOptions o{.window_system = std::make_shared<FakeWindowSystem>()};
        if (r == Renderer::opengl) {
            glx_recorder_reset();
            // The reduced-resolution target is the OpenGL back end's own way of drawing
            // soft sprites; the Direct3D back ends draw them straight, as it does without.
            glx_recorder().offers_reduced_target = false;
            o.lookup = recording_glx_lookup;
        } else {
            version_ = r == Renderer::direct3d9 ? d3d::Version::Nine : d3d::Version::Eight;
            device_ = std::make_unique<d3d::RecordingDevice>(version_);
            device_->client_width = int(view.x), device_->client_height = int(view.y);
            d3d_backend_reset(version_);
            d3d_install_system(version_, device_.get());
            o.renderer = r == Renderer::direct3d9 ? GLX_DX9 : GLX_DX8;
            o.lookup = r == Renderer::direct3d9 ? d3d9_glx_lookup : d3d8_glx_lookup;
        }
        opened_ = glfwInit(o) == 1 && glfwOpenWindow(int(view.x), int(view.y), 8, 8, 8, 8, 24, 8, GLFW_WINDOW) == 1;
        if (opened_ && r == Renderer::opengl) glx_recorder().capture_geometry = true;
    }
    ~View() {
        glfwTerminate();
        if (device_) {
            d3d_backend_reset(version_);
            d3d_install_system(version_, nullptr);
        }
        glx_reset();
    }
    bool opened() const { return opened_; }
    d3d::RecordingDevice* device() const { return device_.get(); }

    Frame frame(GraphicContext& context) {
        context.render();
        Frame f = renderer_ == Renderer::opengl ? opengl_frame() : direct3d_frame();
        glfwSwapBuffers();
        return f;
    }

private:
    static Frame opengl_frame() {
        GlxRecorder& R = glx_recorder();
        Frame out;
        for (const RecordedGeometry& g : R.geometry) {
            Drawn d;
            if (g.state.caps & (1u << 3)) d.picture = opengl_picture(g.state.texture);
            for (const RecordedVertex& v : g.triangles) d.corners.push_back({v.x, v.y, v.z});
            out.push_back(std::move(d));
        }
        R.geometry.clear();
        R.draws.clear();
        R.uploads.clear();
        return out;
    }
    static Picture opengl_picture(unsigned name) {
        const GlxRecorder& R = glx_recorder();
        auto t = R.texture_levels.find(name);
        if (t == R.texture_levels.end() || !t->second.count(0)) return {};
        const RecordedTexImage& level = t->second.at(0);
        const int n = glx_format_components(level.format);
        Digest digest;
        if (level.pixels.size() < std::size_t(level.width) * std::size_t(level.height) * std::size_t(n)) return {};
        for (std::size_t p = 0; p < std::size_t(level.width) * std::size_t(level.height); ++p) {
            const std::uint8_t* x = level.pixels.data() + p * std::size_t(n);
            if (n == 4) digest.add(x[0], x[1], x[2], x[3]);
            else if (n == 3) digest.add(x[0], x[1], x[2], 255);
            else if (n == 2) digest.add(x[0], x[0], x[0], x[1]);
            else if (level.format == GLX_ALPHA) digest.add(0, 0, 0, x[0]);
            else digest.add(x[0], x[0], x[0], 255);
        }
        return {level.width, level.height, digest.value()};
    }

    Frame direct3d_frame() {
        d3d::RecordingDevice& dev = *device_;
        Frame out;
        for (const d3d::DeviceDraw& g : dev.draws) {
            Drawn d;
            const auto op = g.stage0.find(d3d::TSS_COLOROP);
            if (op != g.stage0.end() && op->second != d3d::TOP_DISABLE) d.picture = direct3d_picture(g.texture);
            const std::size_t floats = g.stride / 4;
            auto corner = [&](std::size_t k) {
                const std::size_t i = g.indexed ? g.indices[k] : k;
                const float* p = g.vertices.data() + i * floats;
                const auto& m = g.world.m;
                d.corners.push_back({p[0] * m[0][0] + p[1] * m[1][0] + p[2] * m[2][0] + m[3][0],
                                     p[0] * m[0][1] + p[1] * m[1][1] + p[2] * m[2][1] + m[3][1],
                                     p[0] * m[0][2] + p[1] * m[1][2] + p[2] * m[2][2] + m[3][2]});
            };
            for (std::size_t t = 0; t < g.primitives; ++t) {
                if (g.type == d3d::PT_TRIANGLELIST) corner(3 * t), corner(3 * t + 1), corner(3 * t + 2);
                else if (g.type == d3d::PT_TRIANGLEFAN) corner(0), corner(t + 1), corner(t + 2);
                else if (t % 2 == 0) corner(t), corner(t + 1), corner(t + 2);
                else corner(t + 1), corner(t), corner(t + 2);
            }
            out.push_back(std::move(d));
        }
        dev.draws.clear();
        dev.calls.clear();
        // The pictures of textures the back end let go are not sampled again: their texels
        // need not be kept through the whole play.
        for (auto& t : dev.textures)
            if (!t->alive())
                for (auto& level : t->levels) std::vector<std::uint8_t>().swap(level->pixels);
        return out;
    }
    Picture direct3d_picture(int id) const {
        const d3d::RecordedTexture* t = device_->texture(id);
        if (!t || t->levels.empty()) return {};
        const d3d::RecordedSurface& level = *t->levels[0];
        const int w = int(level.desc.width), h = int(level.desc.height);
        Digest digest;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = level.row(y);
            for (int x = 0; x < w; ++x) {
                if (level.desc.format == d3d::FMT_A8) digest.add(0, 0, 0, row[x]);
                else if (level.desc.format == d3d::FMT_L8) digest.add(row[x], row[x], row[x], 255);
                else digest.add(row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]);  // B G R A
            }
        }
        return {w, h, digest.value()};
    }

    Renderer renderer_;
    d3d::Version version_ = d3d::Version::Nine;
    std::unique_ptr<d3d::RecordingDevice> device_;
    bool opened_ = false;
};

// The detail steps of the play: the player's Options choice (High to Medium), the lowest
// choice (pictures at half size), and back to High. Each releases every texture, as a
// release and reload does.
struct Step {
    double detail;
    const char* what;
};
constexpr Step steps[] = {
    {1.0, "at full detail"},
    {0.5, "at detail 0.5: the low-resolution files and the sky box"},
    {0.0, "at detail 0: the pictures at half size"},
    {1.0, "at full detail again"},
};
constexpr int frames_a_step = 12;

// The frames of the play kept for the comparison: the first of each step, in which every
// picture is read again, and its last.
std::vector<Frame> play(Renderer r) {
    View v(r);
    EXPECT_TRUE(v.opened()) << name_of(r);
    if (!v.opened()) return {};
    detail = 1.0;
    glxSetSuperlowResolution(0);
    reset_textures();
    install_textures_at_detail();
    // The trimmed sprites rest on texels read back from the driver, which the Direct3D
    // back ends do not answer: every back end draws sprites whole here.
    GraphicTexture_set_visible_parts(false);
    std::vector<Frame> kept;
    {
        GameEnvironment background;
        GraphicContext context(game_context_options(view));
        WaveScene wave(
            {.mode = "Journey_L0_1CubicBaseNormal", .context = &context, .texture_detail = [] { return detail; }});
        wave.effects()->set_environment_drawer(background.drawer());
        load_all_textures_handle();
        for (const Step& s : steps) {
            if (s.detail != detail) {
                detail = s.detail;
                glxSetSuperlowResolution(detail == 0.0 ? 1 : 0);
                free_all_textures_handle();
            }
            for (int f = 0; f < frames_a_step; ++f) {
                wave.frame();
                Frame drawn = v.frame(context);
                context.reset();
                if (f == 0 || f == frames_a_step - 1) kept.push_back(std::move(drawn));
            }
            EXPECT_EQ(wave.world().global->test.environment_graphic.is_using_skybox, s.detail <= 0.5) << s.what;
        }
        if (d3d::RecordingDevice* dev = v.device()) {
            EXPECT_EQ(dev->refused_draws, 0) << name_of(r);
            EXPECT_EQ(dev->uses_after_release, 0) << name_of(r);
            EXPECT_EQ(dev->wrong_version_calls, 0) << name_of(r);
        }
    }
    GraphicTexture_set_visible_parts(true);
    reset_textures();
    glxSetSuperlowResolution(0);
    return kept;
}

TEST(DetailChange, EveryBackEndSamplesTheSamePicturesWithTheSameGeometryAsTheDetailChanges) {
    // Each play starts the environments' random layouts from the same state.
    const Random start = default_random();
    const std::vector<Frame> gl = play(Renderer::opengl);
    ASSERT_EQ(gl.size(), 2 * std::size(steps));
    for (std::size_t k = 0; k < gl.size(); ++k) {
        std::size_t textured = 0;
        for (const Drawn& d : gl[k]) textured += d.picture.has_value() && d.picture->width > 0;
        EXPECT_GE(textured, 2u) << "frame " << k << " of OpenGL samples the wave's pictures";
    }
    // The low-resolution files are other pictures than the full ones.
    auto pictures_of = [](const Frame& f) {
        std::vector<std::uint64_t> out;
        for (const Drawn& d : f)
            if (d.picture && d.picture->width > 0) out.push_back(d.picture->digest);
        return out;
    };
    const std::vector<std::uint64_t> full = pictures_of(gl[1]);
    std::size_t other = 0;
    for (std::uint64_t p : pictures_of(gl[3])) other += std::count(full.begin(), full.end(), p) == 0;
    EXPECT_GT(other, 0u) << "at detail 0.5 OpenGL samples only the full-detail pictures";
    for (Renderer r : {Renderer::direct3d9, Renderer::direct3d8}) {
        SCOPED_TRACE(name_of(r));
        default_random() = start;
        const std::vector<Frame> dx = play(r);
        ASSERT_EQ(dx.size(), gl.size());
        for (std::size_t k = 0; k < gl.size(); ++k)
            EXPECT_EQ(difference(gl[k], dx[k]), "")
                << steps[k / 2].what << ", the step's " << (k % 2 == 0 ? "first" : "last") << " frame";
    }
}

}  // namespace
