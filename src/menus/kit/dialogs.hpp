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
    std::optional<WidgetArg<TextValue>> cancel_caption{};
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

// Keeps a text widget within width (in its parent's units), for texts of the saved data,
// which can be of any length. cut: a text too wide ends in "..." where it still fits (names);
// shrink: it is drawn smaller, so that no digit is lost (clocks, numbers).
enum class TextFit { cut, shrink };
Widget& fit_text_width(Widget& text, double width, TextFit how = TextFit::cut);

// ---- the name entry ---------------------------------------------------------------------

struct NameEntryOptions {
    WidgetArg<TextValue> caption = kit_text("PlayerMenu-EnterName");
    std::string init{};
    std::function<void(const std::string&)> result{};
    std::size_t max_char = 16;
    std::function<bool(const std::string&)> valid_entry{};  // default: not empty
    bool cancel = true;  // false: no Cancel button, ESC does nothing
    Thunk done{};
};
// A typed name: OK (ENTER) shows only while the entry is valid and calls result.
WidgetPtr showNameEntry(Widget* parent, NameEntryOptions o = {});

// ---- the options dialog --------------------------------------------------------------------

// One row of the options dialog: an option and the labels of its values.
struct OptionRow {
    const char* caption_tag;
    const char* option;
    const char* labels_tag;
    std::vector<Value> values;
    Value default_value;
};
// The rows in the dialog's order: Music, Sound FX, Video Mode, Textures, Color blind aid,
// Mouse Speed, Language.
const std::vector<OptionRow>& option_rows();
// The index of value among the row's values (numbers compared as numbers), else the
// default's.
std::size_t option_row_index(const OptionRow& row, const Value& value);

struct OptionsDialogOptions {
    KorvelLocalOptions* options = nullptr;  // null: the game's saved options
    Thunk done{};
};
// Every row writes its choice when it is left and when Done (ENTER, ESC) runs; Done then
// saves the options once. A failed save shows "Cannot Save Options"; the values stay set.
WidgetPtr showKorvelOptions(Widget* parent, OptionsDialogOptions o = {});

// ---- the player manager and the player panel ----------------------------------------------

struct PlayerManagerOptions {
    KorvelLocalPlayersList* players = nullptr;  // null: the game's players
    Thunk done{};                              // after Select
};
// Add, Rename, Delete (after a confirmation) and Select over the players list. Deleting
// the current player makes another one current, or asks for a new player when none is
// left; a failed save shows "Cannot Save Player Info".
WidgetPtr showChangePlayer(Widget* parent, PlayerManagerOptions o = {});
inline WidgetPtr showKorvelPlayer(Widget* parent, PlayerManagerOptions o = {}) { return showChangePlayer(parent, std::move(o)); }
KorvelLocalPlayer* GetCurrentPlayer();

// Rank titles by best score: the rank of a score (0 to 10) and the score the next rank
// starts at (none at the last rank).
int player_rank(std::int64_t score);
std::optional<std::int64_t> next_rank_score(std::int64_t score);

struct PlayerInfoOptions {
    // The unlock panel of a new rank (message tag LevelUp_L<rank>); absent: none shown.
    std::function<void(Widget& over, const std::string& message_tag)> show_unlock{};
    double delay = 4.0;  // before the rank is read and shown
};
// The player's name in the top-left corner as a button running action, with the rank of
// the mode's best score and, in its tip, the score of the next rank.
WidgetPtr ShowPlayerInfo(Widget& parent, const GameMode& mode, KorvelLocalPlayer& player, Thunk action,
                         PlayerInfoOptions o = {});
// The same panel for the Puzzle mode: the number of puzzles solved and the total time.
WidgetPtr ShowPlayerInfoEnigma(Widget& parent, const GameMode& mode, KorvelLocalPlayer& player, Thunk action);
// The panel with the name only.
WidgetPtr ShowPlayerInfoGeneric(Widget& parent, KorvelLocalPlayer& player, Thunk action);

}  // namespace korvel
