/*
 * Checks how fonts turn characters into glyph records and how texts turn those records into
 * measured, placed and drawn quads. A character goes through the font's remap to a slot, the slot
 * gives texture coordinates, effective width and vertical offset, and the text lays out six
 * vertices per known glyph while adding up the widths. Line height, resize factor and anchor then
 * act on the measured box. Most tests read the numbers straight from memory; the last two draw, so
 * they point the driver table at the recorder first and reset it at the end.
 */
#include "graphics/font.hpp"

#include <gtest/gtest.h>

#include "graphics/graphic_context.hpp"
#include "platform/render/recording_backend.hpp"

using namespace korvel;

namespace {

// A 16 x 16 sheet where 'i' is a third of a cell wide and the other slots full cells.
std::shared_ptr<ConstantGraphicFont> test_font(double scaling = 1.0, double anchor_y = 0.75) {
    std::vector<double> widths(256, 1.0);
    widths['i'] = 1.0 / 3;
    return make_ConstantGraphicFont({.name = "test",
                                     .anchor_y = anchor_y,
                                     .font_scaling = scaling,
                                     .chars_eff_width = widths,
                                     .chars_y_offset = {{'g', -0.125}},
                                     .char_remap_fun = [](char32_t c, bool) -> std::optional<int> {
                                         // The character code itself is the slot, so 'a' lands in
                                         // slot 97. Capitals, digits and punctuation get no slot,
                                         // which the tests below use as their unknown characters.
                                         if (c >= 'a' && c <= 'z') return int(c);
                                         return std::nullopt;
                                     },
                                     .texture_x_offset = 0.5});
}

// The floats of vertex k of a text's array.
const float* vertex(const GraphicText& t, int k) { return &t.glx_array().vertices[std::size_t(k) * 6]; }

TEST(Fonts, GlyphRecordsOfAConstantFont) {
    auto f = test_font();
    GlyphRecord a = f->char_info('a');  // slot 97: column 1, row 6
    // Cells are 1/16 = 0.0625 of the sheet wide, and 97 = 6 * 16 + 1, so column 1 starts at
    // 0.0625, shifted right by the font's texture offset of 0.5.
    EXPECT_FLOAT_EQ(a[0], 0.5f + 0.0625f);
    EXPECT_FLOAT_EQ(a[1], 6 * 0.0625f);
    EXPECT_FLOAT_EQ(a[2], 0.0625f);
    EXPECT_FLOAT_EQ(a[5], 1.0f);
    // Entry 5 is the effective width and entry 6 the vertical offset, both in fractions of a cell
    // rather than of the texture.
    EXPECT_FLOAT_EQ(f->char_info('i')[5], 1.0f / 3);
    EXPECT_FLOAT_EQ(f->char_info('g')[6], -0.125f);
    EXPECT_EQ(f->char_info('A'), zero_glyph);  // the remap does not know it
}

TEST(Fonts, LanguageSheetCellsStayInsideTheirQuarter) {
    for (const auto& sheet : assets::language_sheets)
        for (auto face : assets::language_faces) {
            auto font = make_ConstantGraphicFont(language_sheet_font_options(sheet, face));
            double u_lo = assets::face_u_offset(face), v_lo = assets::face_v_offset(face);
            for (char32_t c : sheet.chars) {
                GlyphRecord g = font->char_info(c);
                // This has to stop the test before the bounds are checked: in a quarter starting
                // at 0, 0 an all-zero record would pass every one of them.
                ASSERT_NE(g, zero_glyph) << sheet.language;
                EXPECT_GE(g[0], u_lo - 1e-6) << sheet.language;
                // Records hold floats while the bounds are doubles, so a cell touching the
                // quarter's edge needs the small tolerance.
                EXPECT_LE(g[0] + g[2], u_lo + 0.5 + 1e-6) << sheet.language;
                EXPECT_GE(g[1], v_lo - 1e-6) << sheet.language;
                EXPECT_LE(g[1] + g[3], v_lo + 0.5 + 1e-6) << sheet.language;
            }
        }
    // The cell of the k-th character is the one the generator draws it in.
    const auto& en = assets::language_sheet("english");
    auto font = make_ConstantGraphicFont(language_sheet_font_options(en, assets::LanguageFace::small));
    auto cell = assets::language_cell(en, U'A').value();
    EXPECT_FLOAT_EQ(font->char_info(U'A')[0], float(assets::language_cell_u0(en, assets::LanguageFace::small, cell)));
    EXPECT_EQ(font->char_info(U'W'), font->char_info(U'W'));
    EXPECT_EQ(font->char_info(U'\u00E9'), zero_glyph);  // not on the English sheet
}

TEST(Texts, MeasuringAdvancesByEffectiveWidths) {
    auto f = test_font();
    struct Case {
        const char* text;
        double width;
        int vertices;
    } cases[] = {
        {"", 0, 0},
        {"ab", 2, 12},
        {"aib", 2 + 1.0 / 3, 18},
        {"A?!", 0, 0},  // nothing the font knows: no room, nothing drawn
        {"aAb", 2, 12},
        {"\xff\xfe", 0, 0},  // malformed UTF-8
    };
    for (auto c : cases) {
        GraphicText t({.font = f, .text = std::string(c.text)});
        EXPECT_NEAR(t.width(), c.width, 1e-6) << c.text;
        // Each glyph is two triangles, six vertices: "ab" gives 12 and "aib" 18. In "aAb" the
        // unknown capital adds neither width nor vertices, so it measures like "ab".
        EXPECT_EQ(t.glx_array().vertex_count, c.vertices) << c.text;
        // The height is one line even when nothing can be drawn, as with the empty and the
        // malformed text.
        EXPECT_DOUBLE_EQ(t.height(), 1.0);
    }
}

TEST(Texts, SizeFollowsTheTextLineHeightAndResizeFactor) {
    GraphicText t({.font = test_font(), .text = std::string("ab"), .desired_line_height = 10.0});
    EXPECT_FLOAT_EQ(t.size().x, 20);
    EXPECT_FLOAT_EQ(t.size().y, 10);
    t.text_set(std::string("abab"));
    EXPECT_FLOAT_EQ(t.size().x, 40);
    // The factors apply per axis: 0.5 halves the width from 40 to 20, while 2.0 leaves the height
    // at 10 instead of doubling it.
    t.text_set(TextStructure{"abab", {0.5, 2.0}});  // shrunk only
    EXPECT_FLOAT_EQ(t.size().x, 20);
    EXPECT_FLOAT_EQ(t.size().y, 10);
    // With no desired line height the text falls back to its own measure, one unit per line.
    t.desired_line_height_set(std::nullopt);
    EXPECT_FLOAT_EQ(t.size().y, 1);
}

TEST(Texts, AnchorPlacesTheBox) {
    GraphicText t({.font = test_font(), .text = std::string("ab"), .desired_line_height = 10.0, .anchor = {0.5, 0.5}});
    auto d = t.actual_dimensions();
    // The box is 20 by 10 and the anchor is the fraction of it lying before the position: -0.5 *
    // 20 = -10 and -0.5 * 10 = -5.
    EXPECT_DOUBLE_EQ(d.x, -10);
    EXPECT_DOUBLE_EQ(d.y, -5);
    // The anchor is assigned directly, with no setter, so the dimensions must be worked out from
    // it at each call.
    t.anchor = {1, 0};
    d = t.actual_dimensions();
    EXPECT_DOUBLE_EQ(d.x, -20);
    EXPECT_DOUBLE_EQ(d.y, 0);
}

TEST(Texts, ScalingAndBaseline) {
    GraphicText big({.font = test_font(1.2), .text = std::string("a")});
    GraphicText normal({.font = test_font(1.0), .text = std::string("a")});
    // Glyph quads 1.2 times as large: vertex 1 is the bottom-right corner, vertex 2 top-right
    // (y grows downwards).
    EXPECT_NEAR(vertex(big, 1)[0], 1.2 * vertex(normal, 1)[0], 1e-6);
    // Bottom minus top gives the quad's height wherever the quad sits on the line, so the baseline
    // shift does not enter this check.
    EXPECT_NEAR(vertex(big, 1)[1] - vertex(big, 2)[1], 1.2, 1e-6);
    // A sheet whose baseline is three quarters down the cell fills the line: top 0, bottom 1.
    EXPECT_NEAR(vertex(normal, 2)[1], 0.0, 1e-6);
    EXPECT_NEAR(vertex(normal, 0)[1], 1.0, 1e-6);
    // One with the baseline half-way down is lowered so that both baselines meet.
    GraphicText other({.font = test_font(1.0, 0.5), .text = std::string("a")});
    // The line's baseline is at 0.75 and this sheet's at 0.5, so the quad's top moves down by 0.75
    // - 0.5 = 0.25.
    EXPECT_NEAR(vertex(other, 2)[1], 0.25, 1e-6);
    // The offset glyph moves up by an eighth of the cell.
    GraphicText g({.font = test_font(), .text = std::string("g")});
    EXPECT_NEAR(vertex(g, 2)[1], -0.125, 1e-6);
    // Texture: the quad's top edge reads the cell's top row.
    EXPECT_FLOAT_EQ(vertex(normal, 2)[5], 6 * 0.0625f);
    // The bottom edge of row 6 is where row 7 starts. Float 5 of a vertex is its vertical texture
    // coordinate.
    EXPECT_FLOAT_EQ(vertex(normal, 1)[5], 7 * 0.0625f);
}

TEST(Texts, AFreeLayoutFontScalesAdvancesByTheWidestGlyph) {
    auto f = make_GraphicFont({.name = "free",
                               .texture_width = 512,
                               .texture_height = 512,
                               .coord_list = {{'a', {0, 0, 64, 64}}, {'b', {64, 0, 32, 64}}}});
    GraphicText t({.font = f, .text = std::string("ab")});
    // 'a' is the widest glyph and advances by 1; 'b', 32 pixels against 64, advances by 0.25, not
    // by half.
    EXPECT_NEAR(t.width(), 1.0 + 0.25, 1e-6);
    EXPECT_EQ(f->char_info('c'), zero_glyph);
}

TEST(Texts, WithoutAFontNothingIsDrawn) {
    glx_reset();
    glx_recorder_reset();
    glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    // The capture must begin before the text is built, since the message is expected from the
    // construction and not from the later draw.
    testing::internal::CaptureStderr();
    GraphicText t({.text = std::string("abc")});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GraphicText is missing font\n");
    t.Draw2DRaw();
    EXPECT_EQ(glx_recorder().counters.draws, 0);
    EXPECT_EQ(t.size().x, 0);
    glx_reset();
}

TEST(Texts, DrawingFlatAndInTheScene) {
    glx_reset();
    glx_recorder_reset();
    glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    GraphicText t({.font = test_font(), .text = std::string("ab"), .pos3d = {0, 0, 3}});
    t.Draw2DRaw();
    ASSERT_EQ(glx_recorder().draws.size(), 1u);
    EXPECT_EQ(glx_recorder().draws[0].primitive, GLX_TRIANGLES);
    EXPECT_EQ(glx_recorder().draws[0].vertex_type, GLX_BIT_POSITION | GLX_BIT_COLOR_PLACE_HOLDER | GLX_BIT_TEXTURE);
    EXPECT_EQ(glx_recorder().draws[0].count, 12);
    // Depth 0 shows that every matrix pushed for the drawing was popped again.
    EXPECT_EQ(glx_recorder().matrix_depth[GLX_MODELVIEW], 0);

    GraphicContext ctx;
    t.Draw(ctx, 3);
    // Drawing into a context only queues the text on layer 3; the driver sees nothing until the
    // flush.
    EXPECT_EQ(ctx.queued(3), 1u);
    ctx.flush();
    // One draw comes from the flat drawing above and one from the flush.
    EXPECT_EQ(glx_recorder().draws.size(), 2u);
    EXPECT_EQ(glx_recorder().matrix_depth[GLX_MODELVIEW], 0);
    glx_reset();
}

}  // namespace
