// Pictures of the game drawn as widget images on the real OpenGL back end (SDL's offscreen
// driver: exact pixels): drawing only the part of a picture whose texels can change a
// pixel gives the same frame as drawing the whole quad, for additive and blended pictures,
// turned, scaled, partly off the screen, brightened above alpha 1 and cut from an atlas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "assets/embedded_pack.hpp"
#include "graphics/asset_textures.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/texture.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"
#include "ui/input/devices.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel {
namespace {

constexpr int W = 320, H = 200;

class WidgetImagesOnGl : public ::testing::Test {
protected:
    void SetUp() override {
        keep_gl_drivers_loaded();
        glx_reset();
        glfw_use_window_system(nullptr);
        ASSERT_EQ(glfwInit(), 1);
        ASSERT_EQ(glfwOpenWindow(W, H, 8, 8, 8, 8, 24, 8, GLFW_WINDOW), 1);
        read_pixels_ = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        register_embedded_pack();
        reset_textures();
        install_asset_textures(std::nullopt, TextureSource::folder_or_packs);
        current_context().set(&ctx_);
    }
    void TearDown() override {
        current_context().set(nullptr);
        GraphicTexture_set_visible_parts(true);
        reset_textures();
        glfwTerminate();
        glx_reset();
    }

    // The frame of the screen holding the images, on a grey ground so that blending shows.
    std::vector<std::uint8_t> frame(const WidgetPtr& screen) {
        ctx_.add_to_render(0, {}, [] {
            glxDisable(GLX_TEXTURE_2D);
            glxColor4fSet(0.3f, 0.3f, 0.3f, 1);
            glxDrawRect(-100, -100, 0, 0, 100, 100, 1, 1);
        });
        screen->render_context(ctx_);
        ctx_.render();
        std::vector<std::uint8_t> rgba(std::size_t(W) * H * 4);
        read_pixels_(0, 0, W, H, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    GraphicContext ctx_{GraphicContextOptions{.size = {W, H}}};
    GlxReadPixelsFn read_pixels_ = nullptr;
};

TEST_F(WidgetImagesOnGl, DrawingTheShownPartGivesTheFrameOfTheWholePicture) {
    struct Case {
        const char* texture;
        bool has_alpha;  // a picture with an alpha channel
        int div_x, div_y, frame;
        std::optional<Rect> coords;
        bool additive;
        double alpha, angle, scale;
        Vec2 position, size;
    };
    // The great circle larger than the screen, the ramp turned, a frame drawn from inset
    // coordinates, a blended tip box, a letter of an atlas, a picture brightened above 1.
    const Case cases[] = {
        {"hudGreatCircleE", false, 1, 1, 0, {}, true, 0.4, 0.0, 1.2, {0, 0}, {152, 152}},
        {"hudEnigmaRamp", false, 1, 1, 0, {}, true, 1.0, 13.0, 1.0, {35, 9}, {112, 77.5}},
        {"hudScoreFrame", false, 1, 1, 0, Rect(0.1, 0.1, 0.9, 0.9), true, 0.8, 0.0, 1.0, {30, -20}, {32, 8}},
        {"guiTipBox", true, 1, 1, 0, {}, false, 0.9, -8.0, 1.0, {-20, 0}, {60, 30}},
        {"FontsSymbols", false, 8, 4, 5, {}, true, 0.6, 30.0, 3.0, {-30, 10}, {4, 4}},
        {"hudEnergySection", false, 1, 1, 0, {}, true, 1.7, 0.0, 1.0, {40, 25}, {24, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        auto screen = WidgetContainer({.name = "screen", .layer = 1, .size = Vec2(120, 75)});
        auto texture = make_GraphicTexture(c.texture, {.div_x = c.div_x, .div_y = c.div_y, .alpha = c.has_alpha});
        WidgetPtr image = WidgetImage({.widget = {.parent = screen.get(),
                                                  .size = c.size,
                                                  .position = c.position,
                                                  .scale = {c.scale, c.scale},
                                                  .angle = c.angle,
                                                  .alpha = c.alpha},
                                       .texture = texture,
                                       .frame = c.frame,
                                       .coords = c.coords,
                                       .additive = c.additive});
        load_all_textures_handle();
        ASSERT_EQ(texture->state(), TextureState::uploaded);
        GraphicTexture_set_visible_parts(false);
        const auto whole = frame(screen);
        GraphicTexture_set_visible_parts(true);
        const auto shown = frame(screen);
        // The smaller quad interpolates its texture coordinates from other corners: a
        // sample may fall a rounding step to the other side of a texel's edge and take a
        // step of the last bit.
        int differing = 0, most = 0;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            differing += whole[i] != shown[i];
            most = std::max(most, std::abs(int(whole[i]) - int(shown[i])));
        }
        EXPECT_LE(most, 1);
        EXPECT_LT(differing, int(whole.size() / 10000));
        // The cut is real: the large additive pictures are mostly black.
        WidgetImageObject* object = widget_image_object(*image);
        const Rect all = object->texture_rect();
        const Vec2 root = screen->root_scale(ctx_);
        const Rect part =
            object->shown_rect(*image, WidgetComposed{.alpha = c.alpha, .scale = {root.x * c.scale, root.y * c.scale}}, all);
        if (c.additive && c.alpha < 1.0 && c.div_x == 1 && !c.coords) {
            EXPECT_LT(width(part) * height(part), 0.9 * width(all) * height(all));
        }
    }
}

}  // namespace
}  // namespace korvel
