/*
 * Maps the kit's font faces and text tags to widget arguments. Fonts are passed as signals, not as
 * the font of the moment.
 */
#include "menus/kit/fonts.hpp"

namespace korvel {

SignalPtr<GraphicFontPtr> kit_font_signal(KitFont face) {
    switch (face) {
        case KitFont::big: return korvel_big_font();
        case KitFont::small: return korvel_small_font();
        case KitFont::hud: return korvel_hud_font();
        case KitFont::hud_red: return korvel_hud_font_red();
    }
    // Reached only when face matches none of the cases above.
    return korvel_small_font();
}

WidgetArg<GraphicFontPtr> kit_font(KitFont face) { return WidgetArg<GraphicFontPtr>(kit_font_signal(face)); }

GraphicFontPtr player_name_font(std::string_view name) { return get_player_name_font(name); }

WidgetArg<TextValue> kit_text(std::string_view tag) { return WidgetArg<TextValue>(text(tag)); }

}  // namespace korvel
