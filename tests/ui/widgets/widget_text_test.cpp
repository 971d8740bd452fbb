#include "ui/widgets/widget_text.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "platform/render/recording_backend.hpp"

namespace korvel {
namespace {

// Each draw as the back end saw it: blending and colour at the moment of the draw. The
// recorder counts draws but not the blend arguments, so the fixture sits in front of it.
struct SeenDraw {
    unsigned blend_dst = 0;
    GlxColor color;
};
std::vector<SeenDraw> seen;
unsigned blend_dst_now = 0;
GlxColor color_now;
GlxTable recorded;

struct DrawLog : testing::Test {
    void SetUp() override {
        glx_reset();
        glx_recorder_reset();
        glx_fill_table(GLX_OPENGL, recording_glx_lookup);
        seen.clear();
        blend_dst_now = 0;
        recorded = glx_table;
        glx_table.glxBlendFunc = [](unsigned s, unsigned d) {
            blend_dst_now = d;
            recorded.glxBlendFunc(s, d);
        };
        glx_table.glxColor4f = [](float r, float g, float b, float a) {
            color_now = {r, g, b, a};
            recorded.glxColor4f(r, g, b, a);
        };
        glx_table.glxDrawArray = [](unsigned p, unsigned t, const float* v, int s, int n, const std::uint16_t* i,
                                    int k) {
            seen.push_back({blend_dst_now, color_now});
            recorded.glxDrawArray(p, t, v, s, n, i, k);
        };
        glx_table.glxDrawRect = [](float a, float b, float c, float d, float e, float f, float g, float h) {
            seen.push_back({blend_dst_now, color_now});
            recorded.glxDrawRect(a, b, c, d, e, f, g, h);
        };
    }
    void TearDown() override { glx_reset(); }

    // Draws a tree the way a frame does, on layer 0.
    static void draw(Widget& root) {
        root.compute_visible_layers_bitfield();
        root.render(0, {1, 1});
    }
};

std::shared_ptr<ConstantGraphicFont> test_font(std::string name = "test") {
    return make_ConstantGraphicFont({.name = std::move(name)});
}

TEST_F(DrawLog, TextAboveAlphaOneDrawsASecondAdditivePass) {
    auto root = WidgetContainer({.layer = 0});
    struct Case {
        double alpha;
        std::size_t draws;
        float second_alpha;
    };
    for (Case k : {Case{1.0, 1, 0}, Case{1.5, 2, 0.5f}, Case{2.5, 2, 1.0f}}) {
        seen.clear();
        auto t = WidgetText({.widget = {.parent = root.get(), .alpha = k.alpha, .color = Vec3(1, 0.5, 0)},
                             .font = test_font(),
                             .text = "ab"});
        draw(*root);
        ASSERT_EQ(seen.size(), k.draws) << k.alpha;
        EXPECT_EQ(seen[0].blend_dst, GLX_ONE_MINUS_SRC_ALPHA);
        EXPECT_FLOAT_EQ(seen[0].color.a, 1.0f);  // the first pass is clamped to 1
        if (k.draws == 2) {
            EXPECT_EQ(seen[1].blend_dst, GLX_ONE) << k.alpha;
            EXPECT_FLOAT_EQ(seen[1].color.a, k.second_alpha) << k.alpha;
            EXPECT_FLOAT_EQ(seen[1].color.g, 0.5f);
        }
        // The colour and blending after the widget are those before the brightening.
        EXPECT_EQ(glx_current_color().a, 1.0f);
        EXPECT_EQ(blend_dst_now, GLX_ONE_MINUS_SRC_ALPHA);
        t->delete_();
    }
}

TEST_F(DrawLog, ImageQuadCoordsAndBrighteningPasses) {
    // The file never arrives: the image draws with the place-holder meanwhile.
    GraphicTexture_init([](const std::string& n, const auto&, bool, const auto&) { return n; },
                        [](const std::string& f, const std::string&) { return f; });
    GraphicTexture_set_file_loader([](TextureFileRequest, bool) {});
    auto root = WidgetContainer({.layer = 0});
    auto atlas = make_GraphicTexture("widget-image-atlas", {.div_x = 2, .div_y = 2, .no_preload = true});
    auto img = WidgetImage({.widget = {.parent = root.get(), .size = {4, 2}}, .texture = atlas, .frame = 3});
    auto* o = widget_image_object(*img);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->texture_rect(), Rect(0.5, 0.5, 1, 1));
    o->frame = 9;  // past the atlas: the whole texture, no crash
    EXPECT_EQ(o->texture_rect(), Rect(0, 0, 1, 1));
    img->set_value("coords", Value(ValueList{Value(Vec2(0.25, 0)), Value(Vec2(0.5, 0.75))}));
    EXPECT_EQ(o->texture_rect(), Rect(0.25, 0, 0.5, 0.75));

    draw(*root);
    ASSERT_EQ(glx_recorder().draws.size(), 1u);
    EXPECT_TRUE(glx_recorder().is_enabled(GLX_TEXTURE_2D));

    // Brightening grows smoothly: one pass up to alpha 2, two half passes above.
    EXPECT_EQ(brightening_alphas(1.0), std::vector<double>{});
    EXPECT_EQ(brightening_alphas(1.5), std::vector<double>{0.5});
    EXPECT_EQ(brightening_alphas(3.0), (std::vector<double>{1.0, 1.0}));
    EXPECT_NEAR(brightening_alphas(2.0)[0], 2 * brightening_alphas(2.0001)[0], 1e-3);

    seen.clear();
    img->alpha = 2.5;
    img->set_value("additive?", true);
    draw(*root);
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& d : seen) EXPECT_EQ(d.blend_dst, GLX_ONE);
    EXPECT_FLOAT_EQ(seen[1].color.a, 0.75f);
    EXPECT_EQ(blend_dst_now, GLX_ONE_MINUS_SRC_ALPHA);  // restored after an additive image
    EXPECT_TRUE(glx_recorder().depth_mask);

    img->set_value("texture", Value());
    seen.clear();
    draw(*root);
    EXPECT_FALSE(glx_recorder().is_enabled(GLX_TEXTURE_2D));
    EXPECT_EQ(seen.size(), 3u);
    reset_textures();
}

TEST(WidgetText, SizeFollowsTextSignalsAndSettingByNameDropsTheOldSignal) {
    auto words = make_signal<std::string>("ab");
    auto font_a = test_font("a");
    auto font_b = test_font("b");
    auto fonts = make_signal<GraphicFontPtr>(font_a);
    auto t = WidgetText({.font = fonts, .text = words, .line_height = 2.0});
    EXPECT_EQ(t->get_value("text"), Value("ab"));
    EXPECT_EQ(t->get_value("font"), Value("a"));
    EXPECT_EQ(t->get_value("line-height"), Value(2.0));
    EXPECT_DOUBLE_EQ(t->size.y, 2.0);
    double two = t->size.x;
    EXPECT_GT(two, 0);

    words->set("abcd");
    EXPECT_EQ(t->get_value("text"), Value("abcd"));
    EXPECT_DOUBLE_EQ(t->size.x, 2 * two);
    fonts->set(font_b);
    EXPECT_EQ(t->get_value("font"), Value("b"));

    t->set_value("text", Value("a"));
    words->set("no longer followed");
    EXPECT_EQ(t->get_value("text"), Value("a"));
    EXPECT_DOUBLE_EQ(t->size.x, two / 2);

    t->set_value("line-height", Value(4.0));
    EXPECT_DOUBLE_EQ(t->size.y, 4.0);
    EXPECT_DOUBLE_EQ(t->size.x, two);

    // A font cannot travel as a value: the widget says so instead of filing it away.
    testing::internal::CaptureStderr();
    t->set_value("font", Value("b"));
    t->set_value("line-height", Value("tall"));
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("cannot set font"), std::string::npos);
    EXPECT_NE(out.find("cannot set line-height"), std::string::npos);
    EXPECT_EQ(t->dictionary_get_value("font"), Value());

    // The widget does not keep itself alive through the signals it follows.
    std::weak_ptr<Widget> gone = t;
    t.reset();
    EXPECT_TRUE(gone.expired());
    words->set("after the widget");
    fonts->set(font_a);
}

}  // namespace
}  // namespace korvel
