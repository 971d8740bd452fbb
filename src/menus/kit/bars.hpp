// The two stock forms of a screen's secondary actions: a bar along the bottom edge with a
// few buttons (the question bar, the pause bar), and a column of small labelled buttons in
// the top-right corner (menu hyperlinks: Options, Rules, Quit...).
//
// Design names: WidgetKorvelBar → WidgetKorvelBar, showQuestionBar → showQuestionBar,
// MenuHyperlinks → MenuHyperlinks, showPauseBar → showPauseBar.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "menus/kit/dialogs.hpp"
#include "menus/kit/vocabulary.hpp"
#include "modes/game_mode.hpp"

namespace korvel {

struct BarButton {
    WidgetArg<TextValue> text{};
    double x = 0.0;
    Thunk action{};
    std::optional<WidgetArg<TextValue>> tip{};
    Vec2 size{18, 8};
    std::optional<double> line_height{};  // default: half the size's height
    bool stay = false;                    // true: pressing it leaves the bar open
};
using BarButtonMaker = std::function<WidgetPtr(const BarButton&)>;

// The parts of a bar, as its initialiser sees them.
struct KorvelBar {
    Widget* bar = nullptr;           // the bar's container; `quit` closes the bar
    Widget* band = nullptr;          // the black band along the bottom edge
    Widget* left_corner = nullptr;   // at the bottom-left corner (-60, 37.5)
    Widget* right_corner = nullptr;  // at the bottom-right corner (60, 37.5)
    Widget* buttons = nullptr;       // where the maker puts the buttons
};

struct KorvelBarOptions {
    Widget* parent = nullptr;  // null: the scene root
    std::string name = "bar";
    std::function<void(KorvelBar&, const BarButtonMaker&)> initialize{};
};
WidgetPtr WidgetKorvelBar(KorvelBarOptions o);
// Closes the bar: the band slides out, the bar fades out and is deleted.
void close_bar(Widget& bar);

struct QuestionBarOptions {
    Widget* parent = nullptr;
    WidgetArg<TextValue> question{};
    Thunk yes{};
    Thunk no{};
    Vec2 position{0, 25};
};
WidgetPtr showQuestionBar(QuestionBarOptions o);

struct HyperlinkEntry {
    WidgetArg<TextValue> text{};
    std::optional<WidgetArg<TextValue>> tip{};
    Thunk action{};
    std::optional<int> key{};
};
using HyperlinkMaker = std::function<WidgetPtr(const HyperlinkEntry&)>;
struct MenuHyperlinksOptions {
    std::function<void(const HyperlinkMaker&)> initialize{};
    int layer = 8;  // the main-menu layer
    double line_height = 3.0;
    Vec2 size{18, 5};
    double init_delay = 4.0;
    double button_alpha = 0.3;
    double y = 5.0;
};
WidgetPtr MenuHyperlinks(Widget& parent, MenuHyperlinksOptions o = {});

struct PauseBarOptions {
    const GameMode* game_mode = nullptr;
    Widget* parent = nullptr;
    Thunk menu{};
    Thunk resume{};
    Thunk restart{};
    Thunk quit{};  // absent: no Quit entry, and ESC does nothing
    WidgetArg<TextValue> menu_title = kit_text("QuestMenuBtn-Portal");
    WidgetArg<TextValue> menu_tip = kit_text("QuestMenuWorldTip-Portal");
    double y = 12.0;
    // The game mode's rules window and its hints, from the screens that draw them; without
    // them there is no Rules entry and no hint.
    std::function<void(Widget& over, const GameMode&)> rules_window{};
    std::function<WidgetPtr(Widget& container, const std::string& message_tag)> show_hint{};
    // The options dialog opened from the bar; absent: the kit's own.
    std::function<void(Widget& over)> options{};
};
WidgetPtr showPauseBar(PauseBarOptions o);

}  // namespace korvel
