// Pictures of the environments drawn on the real OpenGL back end (SDL's offscreen driver,
// exact pixels): a sprite reads the right way round whether it faces the camera or turns
// with its own pivot, so a logo in a world's background is never mirrored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "environments/environment.hpp"
#include "game/core/draw_game.hpp"
#include "graphics/texture.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/byte_view.hpp"
#include "wave_scene.hpp"

#include <stb_image_write.h>

namespace korvel {
namespace {

constexpr Vec2 view{200, 200};

// A picture that reads one way only: red top left, green top right, blue bottom left,
// white bottom right (rows from the top, as picture files store them), in blocks large
// enough that filtering leaves their middles pure.
std::vector<std::uint8_t> quadrant_png() {
    constexpr int n = 16;
    const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    std::vector<std::uint8_t> px;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const auto* c = colours[(y >= n / 2) * 2 + (x >= n / 2)];
            px.insert(px.end(), c, c + 3);
        }
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func([](void* ctx, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(ctx);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    }, &out, n, n, 3, px.data(), n * 3);
    return out;
}

struct SpritePixels : ::testing::Test {
    void SetUp() override {
        keep_gl_drivers_loaded();
        ASSERT_TRUE(open_view(view, false));
        read_pixels = reinterpret_cast<GlxReadPixelsFn>(opengl_glx_lookup("glxReadPixels"));
        reset_textures();
        GraphicTexture_init([](const std::string& n, const std::optional<std::string>&, bool,
                               const std::vector<TextureProperty>&) { return n + ".png"; },
                            [](const std::string& f, const std::string&) { return f; });
        auto png = std::make_shared<const std::vector<std::uint8_t>>(quadrant_png());
        GraphicTexture_set_file_loader([png](TextureFileRequest req, bool) {
            req.success(RawU8Vector(png->data(), png->size(), png));
        });
    }
    void TearDown() override {
        reset_textures();
        close_view();
    }

    // The colour at a point of the frame, x from the left and y from the top, in pixels.
    std::array<int, 3> at(const std::vector<std::uint8_t>& rgba, int x, int y) const {
        const std::size_t i = (std::size_t(view.y - 1 - y) * std::size_t(view.x) + std::size_t(x)) * 4;
        return {rgba[i] > 128, rgba[i + 1] > 128, rgba[i + 2] > 128};
    }

    std::vector<std::uint8_t> draw(bool billboard) {
        auto sprite = std::make_shared<KorvelEnvironmentSprite>();
        sprite->texture = make_GraphicTexture("quadrants", {});
        sprite->is_additive = false;
        sprite->is_camera_orientation = billboard;
        // Straight ahead of the camera, filling most of the view, turned by nothing.
        sprite->pivot = Pivot{quat_identity, Vec3{0, 0, -10}};
        sprite->size = 10.0;
        sprite->alpha = 1.0;
        KorvelEnvironment env{"test", EnvironmentItems{EnvironmentItem(sprite)}};
        GraphicContext ctx(game_context_options(view));
        load_all_textures_handle();
        KorvelEnvironment_Draw(&env, ctx, 1.0);
        ctx.render();
        std::vector<std::uint8_t> rgba(std::size_t(view.x) * std::size_t(view.y) * 4);
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels(0, 0, int(view.x), int(view.y), GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    GlxReadPixelsFn read_pixels = nullptr;
};

TEST_F(SpritePixels, APictureReadsTheRightWayRoundWhetherOrNotItFacesTheCamera) {
    for (bool billboard : {true, false}) {
        SCOPED_TRACE(billboard ? "facing the camera" : "turned by its pivot");
        const auto rgba = draw(billboard);
        const int near = int(view.x) / 2 - 20, far = int(view.x) / 2 + 20;
        EXPECT_EQ(at(rgba, near, near), (std::array<int, 3>{1, 0, 0})) << "top left";
        EXPECT_EQ(at(rgba, far, near), (std::array<int, 3>{0, 1, 0})) << "top right";
        EXPECT_EQ(at(rgba, near, far), (std::array<int, 3>{0, 0, 1})) << "bottom left";
        EXPECT_EQ(at(rgba, far, far), (std::array<int, 3>{1, 1, 1})) << "bottom right";
    }
}

}  // namespace
}  // namespace korvel
