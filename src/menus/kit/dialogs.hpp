// The modal dialogs every screen shares: message and error boxes, the name entry, the
// options dialog, the player manager, and the player panel in the corner of a screen.
// They read and write the saved data (options as signals, the players list, the current
// player) and save it when the player confirms; a save that fails is shown to the player
// and the values stay set in memory.
//
// Design names: showMessageBox → showMessageBox, showErrorBox → showErrorBox,
// showNameEntry → showNameEntry, showKorvelOptions → showKorvelOptions, showChangePlayer
// and showKorvelPlayer → showChangePlayer, GetCurrentPlayer → GetCurrentPlayer,
// ShowPlayerInfo[-Enigma|-Generic] → ShowPlayerInfo[Enigma|Generic].
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "menus/kit/vocabulary.hpp"
#include "modes/game_mode.hpp"
#include "modes/local_data.hpp"

namespace korvel {

// A labelled button: the text in a font, over the black button frame.
struct KitButtonOptions {
    WidgetArg<TextValue> text{};
    Widget* parent = nullptr;
    std::string name{};
    Vec2 position{};
    Vec2 size{20, 8};
    double line_height = 4.0;
    std::optional<WidgetArg<GraphicFontPtr>> font{};  // default: the small font
    double scale = 1.2;
    double alpha = 0.4;
    double scale_alpha = 5.0;
    std::string sound = "sm-btn";
    std::optional<int> key{};
    Thunk action{};
    std::optional<int> layer{};
};
WidgetPtr kit_button(const KitButtonOptions& o);

struct MessageBoxOptions {
    std::optional<Vec3> caption_color{};
    WidgetArg<TextValue> caption = kit_text("MessageBox-Caption");
    WidgetArg<TextValue> message = TextValue(std::string());
    std::optional<WidgetArg<GraphicFontPtr>> message_font{};
    // Which buttons: OK alone (ok, or ok_caption), Yes and No (when yes or no is given),
    // OK and Cancel (when cancel is given).
    std::optional<Thunk> ok = Thunk{};
    std::optional<WidgetArg<TextValue>> ok_caption{};
    bool blue_frame = false;
    std::optional<Thunk> cancel{};
    std::optional<Thunk> yes{};
    std::optional<Thunk> no{};
    Thunk done{};
};
// A modal box over parent (the scene root when null). ENTER presses OK or Yes, ESC
// Cancel or No; each button leaves, then calls its procedure and done.
WidgetPtr showMessageBox(Widget* parent, MessageBoxOptions o = {});

struct ErrorBoxOptions {
    WidgetArg<TextValue> message = TextValue(std::string());
    std::optional<Thunk> ok = Thunk{};
    std::optional<Thunk> cancel{};
    Thunk done{};
};
// The message box captioned "Error" in red.
WidgetPtr showErrorBox(Widget* parent, ErrorBoxOptions o = {});

// The box that tells the player, once, that the saved data could not be read (the tag of
// the saved-data layer's notice); nothing when there is none.
WidgetPtr show_saved_data_notice(Widget* parent, const std::optional<std::string>& notice_tag);

}  // namespace korvel
