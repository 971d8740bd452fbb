// The game's drawing on the real OpenGL back end (SDL's offscreen driver, exact pixels),
// with the art of the generated pack: the planet reads as a lit solid with a rim, a
// lightning arc is light over the scene, an electric explosion bursts, and the slow-motion
// blur draws the copied picture back at its own size.
// With KORVEL_GAME_SHOT=<prefix> set, each frame is also written out to look at.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "foundation/config.hpp"
#include "game/core/draw_game.hpp"
#include "graphics/texture.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace korvel {
namespace {

constexpr int W = 240, H = 200;

struct GameOnGl : ::testing::Test {
    void SetUp() override {
        keep_gl_drivers_loaded();
        glx_reset();
        ASSERT_EQ(glfwInit(), 1);
        ASSERT_EQ(glfwOpenWindow(W, H, 8, 8, 8, 8, 24, 8, GLFW_WINDOW), 1);
        read_pixels = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        register_embedded_pack();
        GraphicTexture_init(
            [](const std::string& name, const std::optional<std::string>& path, bool alpha, const std::vector<TextureProperty>&) {
                return make_texture_filename(name, {.path = path.value_or(""), .alpha = alpha});
            },
            [](const std::string& file, const std::string&) { return file; });
        GraphicTexture_set_file_loader([](TextureFileRequest request, bool) {
            if (auto bytes = extract(request.compute_filename())) request.success(*bytes);
            else request.failed();
        });
        resources = make_theKorvelResources(nullptr);
        context = std::make_unique<GraphicContext>(game_context_options({W, H}));
        effects = std::make_unique<DrawingEffects>(*context, resources);
        load_all_textures_handle();
        // The game's camera, 18 units out on the z axis, looking at the planet's centre.
        effects->camera(make_pivot(Vec3{0, 0, 18}));
    }
    void TearDown() override {
        effects.reset();
        context.reset();
        resources = KorvelR{};
        reset_textures();
        glfwTerminate();
        glx_reset();
    }
    void render(const char* name) {
        effects->update(1.0 / 60);
        context->render();
        if (const char* prefix = std::getenv("KORVEL_GAME_SHOT")) {
            std::vector<std::uint8_t> rgba(std::size_t(W) * H * 4);
            read_pixels(0, 0, W, H, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
            for (std::size_t p = 3; p < rgba.size(); p += 4) rgba[p] = 255;
            stbi_flip_vertically_on_write(1);
            stbi_write_png((std::string(prefix) + name + ".png").c_str(), W, H, 4, rgba.data(), W * 4);
        }
    }
    // Brightness (sum of red, green and blue) at a point of the picture, y from the top.
    int light(int x, int y) {
        std::uint8_t px[4] = {};
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels(x, H - 1 - y, 1, 1, GLX_RGBA, GLX_UNSIGNED_BYTE, px);
        return px[0] + px[1] + px[2];
    }
    // Where a point in the scene lands on the picture.
    std::array<int, 2> at(const Vec3& p) {
        const double d = 18.0 - p.z, f = (H / 2.0) / std::tan(game_fov_y * DEGREE / 2);
        return {int(W / 2.0 + f * p.x / d), int(H / 2.0 - f * p.y / d)};
    }

    GlxReadPixelsFn read_pixels = nullptr;
    KorvelR resources;
    std::unique_ptr<GraphicContext> context;
    std::unique_ptr<DrawingEffects> effects;
};

TEST_F(GameOnGl, ALitPlanetHasABrightSideADarkSideAndARim) {
    // The stand-in planet: a sphere of radius 5 about the origin.
    effects->planet({});
    render("planet");
    const double r = 5.0;
    auto lit = [&](double x, double y) {
        const double z = std::sqrt(std::max(0.0, r * r - x * x - y * y));
        const auto p = at({x, y, z});
        return light(p[0], p[1]);
    };
    const int bright = lit(-0.3 * r, 0.35 * r), dark = lit(0.45 * r, -0.5 * r), centre = lit(0, 0);
    EXPECT_GT(bright, 2 * dark) << "the side toward the light against the far side";
    EXPECT_GT(centre, 60) << "not black";
    // Near the silhouette on the dark side, the rim glows above the shade inside it.
    const double k = 0.97 / std::sqrt(2.0);
    EXPECT_GT(lit(k * r, -k * r), dark + 30) << "the rim";
    EXPECT_LT(light(2, 2), 10) << "the background stays black";
}

TEST_F(GameOnGl, AnArcBetweenTwoMarblesIsBrighterThanTheBackgroundAndTheMarbles) {
    const Vec3 a{-2.2, 0, 5}, b{2.2, 0, 5};
    for (const Vec3& p : {a, b}) effects->marble({.position = p, .kind = 0});
    effects->lightning({.from = a, .to = b, .normal_from = {0, 0, 1}, .normal_to = {0, 0, 1}, .normal_mid = {0, 0, 1}});
    render("arc");
    const auto mid = at(0.5 * (a + b) + Vec3{0, 0.05, 0});
    // The arc bows and jitters: its brightest pixel across a small window at the middle.
    int arc = 0;
    for (int dy = -8; dy <= 8; ++dy) arc = std::max(arc, light(mid[0], mid[1] + dy));
    // The marble beside it, on the average over its disc.
    const auto m = at(a);
    int sum = 0, n = 0;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy) sum += light(m[0] + dx, m[1] + dy), ++n;
    EXPECT_GT(arc, sum / n) << "brighter than the marble beside it";
    EXPECT_GT(arc, 450);
    EXPECT_LT(light(mid[0], 5), 10);
}

TEST_F(GameOnGl, AnElectricExplosionBursts) {
    const Vec3 p{0, 0, 5};
    const auto c = at(p);
    render("before");
    const int before = light(c[0], c[1]);
    auto burst = effects->explosion(1, ExplosionCause::electricity, p);
    ASSERT_TRUE(burst);
    ASSERT_TRUE(burst(0.05));
    render("burst");
    int brightest = 0;
    for (int dx = -20; dx <= 20; dx += 2)
        for (int dy = -20; dy <= 20; dy += 2) brightest = std::max(brightest, light(c[0] + dx, c[1] + dy));
    EXPECT_LT(before, 10);
    EXPECT_GT(brightest, 200);
}

// A waiting marble just behind the planet's edge: the planet hides the marble, and its glow
// lies over the planet's edge all the same.
TEST_F(GameOnGl, AWaitingMarblesGlowShowsOverThePlanetsEdgeThatHidesTheMarble) {
    // Beyond the sphere of radius 5 along the view, inside its outline on the picture.
    const Vec3 behind_edge{5.3, 0, -1.5};
    const auto c = at(behind_edge);
    effects->planet({});
    render("planet-alone");
    const int planet = light(c[0], c[1]);
    ASSERT_GT(planet, 30) << "the point lies on the planet";
    effects->planet({});
    effects->waiting_marble({.position = behind_edge, .kind = 3, .id = 1});
    render("waiting-behind-edge");
    EXPECT_GT(light(c[0], c[1]), planet + 40) << "the glow is cut by the planet";
}

// A burning marble behind the planet: its flares are drawn with the marbles, and the planet
// hides them as it hides the marble.
TEST_F(GameOnGl, ABurningMarbleBehindThePlanetShowsNoGlowThroughIt) {
    const Vec3 behind{0.6, 0.4, -7};
    const auto c = at(behind);
    effects->planet({});
    render("planet-alone");
    std::vector<int> planet;
    for (int d = -6; d <= 6; d += 3) planet.push_back(light(c[0] + d, c[1] + d));
    std::vector<GameEffects::EffectDraw> flares;
    for (int i = 0; i < 12; ++i) flares.push_back(effects->flare(0, behind, MarbleMode::fire, false, false));
    effects->planet({});
    effects->marble({.position = behind, .kind = 0, .is_ignited = true, .marble_mode = MarbleMode::fire, .id = 7});
    for (auto& f : flares) ASSERT_TRUE(f && f(0.05));
    render("burning-behind");
    std::size_t k = 0;
    for (int d = -6; d <= 6; d += 3) EXPECT_NEAR(light(c[0] + d, c[1] + d), planet[k++], 3) << d;
}

}  // namespace
}  // namespace korvel
