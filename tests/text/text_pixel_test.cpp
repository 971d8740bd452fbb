// Texts of the game's own tables drawn with the game's fonts and generated glyph sheets on
// the real OpenGL back end (SDL's offscreen driver: an EGL pbuffer, exact pixels): the ink
// lies along the whole measured width and stops there. With KORVEL_TEXT_SHOT=<file> each
// frame is also written out to <file>-<row>.png to look at.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "graphics/font.hpp"
#include "graphics/graphic_context.hpp"
#include "graphics/texture.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "platform/window/binding.hpp"
#include "text/fonts.hpp"
#include "text/text.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace korvel {
namespace {

constexpr int W = 200, H = 150;
// At distance 10 the view spans x -13.33 .. 13.33 and y -10 .. 10: 7.5 pixels a unit.
constexpr float z = -10, pixels_per_unit = 7.5f;

class TextsOnGl : public ::testing::Test {
public:
    struct Drawn {
        double width_px = 0;
        std::vector<int> inked_columns;
    };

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
        GraphicTexture_init([](const std::string& n, const std::optional<std::string>&, bool,
                               const std::vector<TextureProperty>&) { return "data/images/" + n + ".png"; },
                            [](const std::string& f, const std::string&) { return f; });
        GraphicTexture_set_file_loader([](TextureFileRequest req, bool) {
            if (auto bytes = extract(req.compute_filename())) req.success(*bytes);
            else req.failed();
        });
        language_ = make_signal<Value>(Value(Symbol{"english"}));
        set_text_language_signal(language_);
    }
    void TearDown() override {
        set_text_language_signal(make_signal<Value>(Value(Symbol{"english"})));
        reset_textures();
        glfwTerminate();
        glx_reset();
    }

    // Draws the text with its left edge at x = -12 and its top at y = 7 - row * 6 (scene
    // units), and answers the columns of the frame (pixels from the left edge of the text)
    // that hold ink within the text's line.
    Drawn draw(const GraphicFontPtr& font, const TextEntry& entry, int row) {
        GraphicText text({.font = font, .text = to_text_value(entry), .desired_line_height = 2.5});
        load_all_textures_handle();
        EXPECT_EQ(font->texture->state(), TextureState::uploaded) << font->name;
        GraphicContext ctx(GraphicContextOptions{.size = {W, H}});
        const float top = 7.0f - 6.0f * float(row);
        ctx.add_to_render(1, {}, [&] {
            glxPushMatrix();
            glxTranslatef(-12, top, z);
            glxScalef(1, -1, 1);
            glxColor4fSet(1, 1, 1, 1);
            text.Draw2DRaw();
            glxPopMatrix();
        });
        ctx.render();
        save_shot(row);
        std::vector<std::uint8_t> rgba(std::size_t(W) * H * 4);
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels_(0, 0, W, H, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        Drawn d;
        d.width_px = text.size().x * pixels_per_unit;
        const int x0 = int(W / 2 - 12 * pixels_per_unit);
        const int y_top = int(H / 2 - top * pixels_per_unit), y_bottom = int(y_top + 2.5 * pixels_per_unit);
        for (int x = x0; x < W; ++x) {
            bool ink = false;
            for (int y = y_top; y <= y_bottom && !ink; ++y) {
                const std::uint8_t* p = &rgba[(std::size_t(H - 1 - y) * W + x) * 4];
                ink = std::max({p[0], p[1], p[2]}) > 100;
            }
            if (ink) d.inked_columns.push_back(x - x0);
        }
        return d;
    }
    // One picture per row: <file>-<row>.png.
    void save_shot(int row) {
        const char* shot = std::getenv("KORVEL_TEXT_SHOT");
        if (!shot) return;
        const std::string file = std::string(shot) + "-" + std::to_string(row) + ".png";
        std::vector<std::uint8_t> rgba(std::size_t(W) * H * 4);
        glxPixelStorei(GLX_PACK_ALIGNMENT, 1);
        read_pixels_(0, 0, W, H, GLX_RGBA, GLX_UNSIGNED_BYTE, rgba.data());
        stbi_flip_vertically_on_write(1);
        stbi_write_png(file.c_str(), W, H, 4, rgba.data(), W * 4);
    }

    SignalPtr<Value> language_;
    GlxReadPixelsFn read_pixels_ = nullptr;
};

// The glyphs cover the measured width: ink near both ends and in every fifth of the way,
// none past the end.
void expect_glyphs_across(const TextsOnGl::Drawn& d, const std::string& what) {
    ASSERT_GT(d.width_px, 30) << what;
    ASSERT_FALSE(d.inked_columns.empty()) << what << ": nothing drawn";
    std::array<bool, 5> fifth{};
    for (int x : d.inked_columns) {
        EXPECT_LE(x, d.width_px + 2) << what << ": ink past the measured width";
        if (x >= 0 && x < d.width_px) fifth[std::size_t(x * 5 / d.width_px)] = true;
    }
    for (std::size_t i = 0; i < fifth.size(); ++i) EXPECT_TRUE(fifth[i]) << what << ": no ink in fifth " << i;
    EXPECT_LE(d.inked_columns.front(), d.width_px * 0.1) << what;
    EXPECT_GE(d.inked_columns.back(), d.width_px * 0.85) << what;
}

TEST_F(TextsOnGl, JapaneseAndRussianTextsShowTheirGlyphsAtTheirWidth) {
    language_->set(Value(Symbol{"japanese"}));
    const TextEntry japanese = get_translated_text("Hint-white-explosion-1", "japanese");  // kana and kanji
    expect_glyphs_across(draw(korvel_small_font()->get(), japanese, 0), "japanese " + japanese.text);

    language_->set(Value(Symbol{"russian"}));
    const TextEntry russian = get_translated_text("GuardianSummoned", "russian");
    expect_glyphs_across(draw(korvel_big_font()->get(), russian, 1), "russian " + russian.text);
    // The HUD face sits in another quarter of the same sheet.
    expect_glyphs_across(draw(korvel_hud_font()->get(), russian, 2), "russian hud " + russian.text);
}

}  // namespace
}  // namespace korvel
