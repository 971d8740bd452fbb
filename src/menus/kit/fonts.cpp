#include "menus/kit/fonts.hpp"

#include <array>
#include <vector>

#include "assets/font_layout.hpp"
#include "assets/font_metrics.hpp"
#include "graphics/texture.hpp"

namespace korvel {

namespace {

KitFonts& installed() {
    static KitFonts f;
    return f;
}

// One face of the English sheet, with the glyph widths measured when the sheet was drawn.
GraphicFontPtr english_face(KitFont face) {
    const auto& sheet = assets::language_sheets[0];
    const auto f = assets::language_faces[std::size_t(face)];
    ConstantGraphicFontOptions o = language_sheet_font_options(sheet, f);
    o.texture = make_GraphicTexture(std::string(sheet.file), {.alpha = true});
    const auto& widths = assets::font_metrics::language_widths[0][std::size_t(face)];
    o.chars_eff_width = std::vector<double>(widths.begin(), widths.end());
    if (face == KitFont::hud || face == KitFont::hud_red) {
        const auto& c = face == KitFont::hud ? assets::hud_blue : assets::hud_red;
        o.color = Vec3(c[0] / 255.0, c[1] / 255.0, c[2] / 255.0);
    }
    o.name = std::string(sheet.file) + "-" + std::to_string(int(face));
    return make_ConstantGraphicFont(o);
}

SignalPtr<GraphicFontPtr> own_font(KitFont face) {
    static std::array<SignalPtr<GraphicFontPtr>, 4> fonts;
    auto& s = fonts[std::size_t(face)];
    if (!s) s = make_signal<GraphicFontPtr>(english_face(face));
    return s;
}

GraphicFontPtr own_player_font() {
    static GraphicFontPtr font = [] {
        ConstantGraphicFontOptions o;
        o.name = "PlayerFont";
        o.texture = make_GraphicTexture("FontsAllSmall-1024", {.alpha = true});
        o.anchor_y = assets::glyph_baseline;
        o.char_remap_fun = [](char32_t c, bool) { return assets::player_font_slot(c); };
        const auto& w = assets::font_metrics::player_widths;
        o.chars_eff_width = std::vector<double>(std::begin(w), std::end(w));
        return GraphicFontPtr(make_ConstantGraphicFont(o));
    }();
    return font;
}

}  // namespace

void set_kit_fonts(KitFonts fonts) {
    KitFonts& k = installed();
    if (fonts.font) k.font = std::move(fonts.font);
    if (fonts.player_name_font) k.player_name_font = std::move(fonts.player_name_font);
    if (fonts.remap_char) k.remap_char = std::move(fonts.remap_char);
}

SignalPtr<GraphicFontPtr> kit_font_signal(KitFont face) {
    if (installed().font)
        if (auto s = installed().font(face)) return s;
    return own_font(face);
}

WidgetArg<GraphicFontPtr> kit_font(KitFont face) { return WidgetArg<GraphicFontPtr>(kit_font_signal(face)); }

GraphicFontPtr player_name_font(std::string_view name) {
    if (installed().player_name_font)
        if (auto f = installed().player_name_font(name)) return f;
    return own_player_font();
}

char32_t remap_char(char32_t c) { return installed().remap_char ? installed().remap_char(c) : c; }

WidgetArg<TextValue> kit_text(std::string_view tag) { return WidgetArg<TextValue>(text(tag)); }

}  // namespace korvel
