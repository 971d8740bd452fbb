// Two plays of the same crowded wave, side by side and frame for frame, on the real OpenGL
// back end (SDL's offscreen driver, exact pixels): one draws every sprite, spark and
// background picture whole, the other only the part of each that can change the picture.
// Their frames must agree pixel for pixel, but for the rounding of the interpolation
// (the cut-down corners are other points of the same planes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "environments/game_environment.hpp"
#include "graphics/font.hpp"
#include "text/fonts.hpp"
#include "graphics/texture.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"
#include "wave_scene.hpp"

#include <stb_image_write.h>

using namespace korvel;

namespace {

constexpr Vec2 view{800, 500};

// Both plays draw the one background: each instance of an environment draws its own
// random layout.
struct Play {
    GraphicContext context{game_context_options(view)};
    std::unique_ptr<WaveScene> wave;
    Play(const std::optional<std::string>& environment, GameEnvironment& background) {
        wave = std::make_unique<WaveScene>(WaveSceneOptions{.crowd = 240, .context = &context, .environment = environment});
        if (environment) wave->effects()->set_environment_drawer(background.drawer());
    }
};

struct FramePixels : ::testing::Test {
    void SetUp() override {
        keep_gl_drivers_loaded();
        ASSERT_TRUE(open_view(view, false));
        read_pixels = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        reset_textures();
        install_game_textures();
    }
    void TearDown() override {
        GraphicTexture_set_visible_parts(true);
        reset_textures();
        close_view();
    }

    std::vector<std::uint8_t> rendered(Play& play, const char* name) {
        play.context.render();
        std::vector<std::uint8_t> rgba(std::size_t(view.x) * std::size_t(view.y) * 4);
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels(0, 0, int(view.x), int(view.y), GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        if (const char* prefix = std::getenv("KORVEL_FRAME_SHOT")) {
            std::vector<std::uint8_t> shot = rgba;
            for (std::size_t p = 3; p < shot.size(); p += 4) shot[p] = 255;
            stbi_flip_vertically_on_write(1);
            stbi_write_png((std::string(prefix) + name + ".png").c_str(), int(view.x), int(view.y), 4, shot.data(),
                           int(view.x) * 4);
        }
        return rgba;
    }

    struct Differences {
        std::size_t lit = 0, differing = 0, beyond_4 = 0;
        int most = 0;
        double mean = 0;
    };
    static Differences compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        Differences d;
        double sum = 0;
        for (std::size_t i = 0; i < a.size(); i += 4)
            for (std::size_t c = 0; c < 3; ++c) {
                const int k = std::abs(int(a[i + c]) - int(b[i + c]));
                d.most = std::max(d.most, k);
                d.differing += k > 0;
                d.beyond_4 += k > 4;
                d.lit += a[i + c] > 0;
                sum += k;
            }
        d.mean = sum / double(a.size() / 4 * 3);
        return d;
    }

    // Plays both until the planet is full and a chain burns with its sparks, then draws
    // one frame of each: whole, then in parts.
    void expect_the_same_frames(const std::optional<std::string>& environment, const char* name) {
        GameEnvironment background;
        Play whole(environment, background), parts(environment, background);
        load_all_textures_handle();
        auto frame = [&](Play& play, bool in_parts) {
            GraphicTexture_set_visible_parts(in_parts);
            play.wave->frame();
        };
        while (parts.wave->frames() < 14 * 60 || parts.wave->ignited_count() == 0 ||
               parts.wave->effects()->particle_count() < 300) {
            frame(whole, false), frame(parts, true);
            whole.context.reset(), parts.context.reset();
            ASSERT_LT(parts.wave->frames(), 40 * 60) << "the wave never burnt";
        }
        frame(whole, false), frame(parts, true);
        ASSERT_EQ(whole.wave->marble_count(), parts.wave->marble_count()) << "the two plays went apart";
        ASSERT_GE(parts.wave->marble_count(), 200u);
        const auto a = rendered(whole, (std::string(name) + "-whole").c_str());
        const auto b = rendered(parts, (std::string(name) + "-parts").c_str());

        const Differences d = compare(a, b);
        EXPECT_GT(d.lit, a.size() / 20) << "a full frame, not a black one";
        EXPECT_LE(d.most, 2);
        EXPECT_LT(d.differing, a.size() / 200) << "of " << a.size() * 3 / 4 << " channels";
        RecordProperty("channels_differing", int(d.differing));
        RecordProperty("largest_difference", d.most);
    }

    GlxReadPixelsFn read_pixels = nullptr;
};

}  // namespace

TEST_F(FramePixels, ACrowdedWaveDrawnInPartsLooksTheSame) { expect_the_same_frames(std::nullopt, "wave"); }

TEST_F(FramePixels, ACrowdedWaveBeforeItsEnvironmentDrawnInPartsLooksTheSame) {
    expect_the_same_frames("SpikedSphere", "environment");
}

// The environment's soft smoke drawn at half the resolution and laid over the frame looks
// as it does drawn into the frame: its puffs have no edge that half the pixels could blur.
TEST_F(FramePixels, SoftSmokeAtHalfResolutionLooksAsItDoesAtFullResolution) {
    ASSERT_NE(glx_reduced_target.glxBeginReducedTarget, nullptr) << "the GL back end draws at reduced resolution";
    GameEnvironment background;
    Play full(std::string("SpikedSphere"), background), half(std::string("SpikedSphere"), background);
    full.context.reduced_resolution = false;
    load_all_textures_handle();
    while (half.wave->frames() < 10 * 60) {
        full.wave->frame(), half.wave->frame();
        full.context.reset(), half.context.reset();
    }
    full.wave->frame(), half.wave->frame();
    const auto a = rendered(full, "smoke-full");
    const auto b = rendered(half, "smoke-half");
    const Differences d = compare(a, b);
    EXPECT_GT(d.lit, a.size() / 20) << "a full frame, not a black one";
    // Measured: at most 7 levels, 0.27 on average, 233 channels beyond 4 of 1.2 million.
    EXPECT_LE(d.most, 16);
    EXPECT_LT(d.mean, 0.5);
    EXPECT_LT(d.beyond_4, a.size() / 4 * 3 / 2000) << "of " << a.size() / 4 * 3 << " channels";
    RecordProperty("largest_difference", d.most);
    RecordProperty("mean_difference_x1000", int(d.mean * 1000));
}

// The interface lies over the game: a caption drawn on the top layer shows across the
// planet of a wave in play, which wrote its depth, even when a drawing before it left the
// depth test and depth writes on and the caption's plane lies behind the planet's depth.
TEST_F(FramePixels, ACaptionShowsAcrossThePlanetWhateverTheDepthTestIsLeftAt) {
    GameEnvironment background;
    Play with(std::nullopt, background), without(std::nullopt, background);
    auto font = make_language_font(LanguageFontKind::all_hud_red, "english");
    GraphicText caption({.font = font, .text = std::string("Out of Korvel Out of Korvel"), .desired_line_height = 2.0,
                         .anchor = {0.5, 0.5}});
    load_all_textures_handle();
    for (int i = 0; i < 30; ++i)
        for (Play* p : {&with, &without}) {
            p->wave->frame();
            p->context.reset();
        }
    for (Play* p : {&with, &without}) {
        p->wave->frame();
        // The title layer, between the game and the top layer, keeps whatever it is left.
        p->context.add_to_render(KorvelTitleLayer, {}, [] {
            glxEnable(GLX_DEPTH_TEST);
            glxDepthMask(true);
        });
    }
    with.context.add_to_render(KorvelTopLayer, {}, [&caption] {
        glxMatrixMode(GLX_MODELVIEW);
        glxPushMatrix();
        glxLoadIdentity();
        // Farther than the planet, three times as large: the same place on the screen,
        // and a depth that the planet's would hide.
        glxTranslatef(0, 0, -30);
        glxEnable(GLX_BLEND);
        glxScalef(3, -3, 3);  // the widget frame's y grows downwards
        caption.Draw2DRaw(std::nullopt, true);
        glxPopMatrix();
    });
    const auto a = rendered(with, "caption"), b = rendered(without, "no-caption");
    // The planet fills the middle of the view; the caption crosses it.
    int inked = 0;
    for (int y = int(view.y) / 2 - 12; y < int(view.y) / 2 + 12; ++y)
        for (int x = int(view.x) / 2 - 50; x < int(view.x) / 2 + 50; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(view.x) + std::size_t(x)) * 4;
            inked += std::abs(int(a[i]) - int(b[i])) > 40;
        }
    EXPECT_GT(inked, 300) << "the caption is hidden where it crosses the planet";
}
