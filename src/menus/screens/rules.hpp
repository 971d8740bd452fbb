// Every help text of the game and the panels that show them: the rules and controls pages
// of the three play modes, the small info panel of hints (during play and on the pause
// bar), the unlock panels that announce newly opened worlds, puzzles and ranks, and the one
// procedure that unlocks modes for a player after a success.
//
// Every text is a tag of the text tables, so all of it follows the language. Positions are
// in the virtual screen's units, y growing downwards.
//
// Design names: KorvelHint → KorvelHint, ShowInfo → ShowInfo, ShowHint → ShowHint,
// ShowRules → ShowRules, ShowRules{Genesis|Journey|Enigma}, ShowRulesExtra..., ShowControls...,
// ShowUnlock → ShowUnlock, GameModeUnlocking → GameModeUnlocking, WidgetIcon → WidgetIcon.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menus/kit/vocabulary.hpp"
#include "modes/game_mode.hpp"
#include "modes/local_data.hpp"
#include "text/text.hpp"

namespace korvel {

// ---- the hint table ---------------------------------------------------------------------

// An entry: the kind (an icon of the icon sheet, or one of the layout words text,
// objective, header, Unlock, LevelUp) and the lines as language-following texts.
struct HintEntry {
    std::string kind;
    std::vector<TextSignal> lines;
};
// The entry of a symbol; an unknown symbol answers a text entry "Hint not found" followed
// by the symbol, so a panel still shows something a developer can act on.
HintEntry KorvelHint(std::string_view symbol);
bool has_hint(std::string_view symbol);
// The icon sheet's cell of an icon name (0 to 15), none for a layout word.
std::optional<int> hint_icon_cell(std::string_view kind);
// Whether an info panel of that kind shows an icon, and whether it is an announcement
// (centred text, no icon).
bool hint_kind_has_icon(std::string_view kind);
bool hint_kind_is_announcement(std::string_view kind);

// ---- icons and info panels --------------------------------------------------------------

struct IconOptions {
    Vec2 position{};
    Vec2 size{10, 10};
    Vec2 anchor = Widget_centered_anchor;
    double duration = 1.0;    // the glow's period
    double init_delay = 0.0;  // before the icon fades in
};
WidgetPtr WidgetIcon(Widget& parent, std::string_view name, IconOptions o = {});

// How an info panel lays out its text: one line when the joined text is narrower than
// info_split_width, else one line per non-empty line, centred around y 1.
inline constexpr double info_split_width = 45.0;
std::vector<double> info_line_rows(double joined_width, std::size_t nb_lines);

// Called without argument it closes the panel; called with a text it shows that text in
// the panel in place of the one before.
struct InfoCloser {
    std::function<void()> close;
    std::function<void(const std::vector<TextSignal>&)> retext;
    void operator()() const {
        if (close) close();
    }
    void operator()(const std::vector<TextSignal>& lines) const {
        if (retext) retext(lines);
    }
    void operator()(const TextSignal& line) const { (*this)(std::vector<TextSignal>{line}); }
};
struct InfoOptions {
    // Receives the closer: the caller then decides when the panel closes. Absent: the
    // panel closes itself after info_lifetime seconds.
    std::function<void(InfoCloser)> closer_receiver{};
    std::function<void(Widget&)> in_animation{};   // default: FadeIn
    std::function<void(Widget&)> out_animation{};  // default: FadeOutAndDelete
    Vec2 size{60, 12};
    std::optional<int> layer{};
};
inline constexpr double info_lifetime = 8.0;
// The panel: a container at (0, 50) of the parent holding the frame, the icon and the text.
WidgetPtr ShowInfo(Widget& parent, const std::string& frame_texture, const std::string& kind,
                   const std::vector<TextSignal>& lines, InfoOptions o = {});
// The panel follows the signals while it lives: new lines replace the text (the old one
// goes 2 s later), a new kind replaces the icon.
WidgetPtr ShowInfo(Widget& parent, const std::string& frame_texture, SignalPtr<std::string> kind,
                   SignalPtr<std::vector<TextSignal>> lines, InfoOptions o = {});
WidgetPtr ShowHint(Widget& parent, const std::string& frame_texture, std::string_view hint, InfoOptions o = {});
// A hint held by a signal: a new symbol shows its own kind and lines in the same panel.
WidgetPtr ShowHint(Widget& parent, const std::string& frame_texture, SignalPtr<std::string> hint, InfoOptions o = {});

// ---- rules and controls pages ------------------------------------------------------------

enum class RulesMode { Genesis, Journey, Enigma };
enum class RulesPage { rules, extra, controls };
// The mode of a catalogue name (Genesis, Journey, Enigma), none for another.
std::optional<RulesMode> rules_mode_of(std::string_view name);

struct RulesMakers {
    std::function<void(WidgetArg<TextValue>)> title;
    std::function<void(double x, double y, std::string_view symbol)> item;
    std::function<void(Vec2 position, Vec2 size, Thunk action, WidgetArg<TextValue> caption)> button;
};
// A modal page over parent: the frame texture (130 x 75) filled by page with the makers;
// each button runs its action and the page leaves.
WidgetPtr ShowRules(Widget& parent, const std::string& frame_texture, const std::function<void(const RulesMakers&)>& page);
// The page of a mode; more is the number of special marble kinds the extra page shows (the
// Action and Strategy pages have a More button only when it is above 0).
WidgetPtr ShowRulesPage(Widget& parent, RulesMode mode, RulesPage page, Thunk on_close = {}, int more = 0);
inline WidgetPtr ShowRulesGenesis(Widget& p, Thunk c = {}, int more = 0) { return ShowRulesPage(p, RulesMode::Genesis, RulesPage::rules, std::move(c), more); }
inline WidgetPtr ShowRulesJourney(Widget& p, Thunk c = {}, int more = 0) { return ShowRulesPage(p, RulesMode::Journey, RulesPage::rules, std::move(c), more); }
inline WidgetPtr ShowRulesEnigma(Widget& p, Thunk c = {}) { return ShowRulesPage(p, RulesMode::Enigma, RulesPage::rules, std::move(c)); }
inline WidgetPtr ShowControlsGenesis(Widget& p, Thunk c = {}, int more = 0) { return ShowRulesPage(p, RulesMode::Genesis, RulesPage::controls, std::move(c), more); }
inline WidgetPtr ShowControlsJourney(Widget& p, Thunk c = {}, int more = 0) { return ShowRulesPage(p, RulesMode::Journey, RulesPage::controls, std::move(c), more); }
inline WidgetPtr ShowControlsEnigma(Widget& p, Thunk c = {}) { return ShowRulesPage(p, RulesMode::Enigma, RulesPage::controls, std::move(c)); }
// The rules window a game mode names, over parent (nothing for a mode that names none).
void show_mode_rules(Widget& parent, const GameMode& mode, Thunk on_close = {});

// ---- unlocking ----------------------------------------------------------------------------

// Panels for the messages, one every 2 s from 0.1 s, stacked 16 units apart; each closes
// after 8 s; ending_action runs 8 + 2 n s after the call.
inline constexpr double unlock_panel_step = 2.0;
void ShowUnlock(Widget& parent, const std::vector<std::string>& messages, Thunk ending_action = {});

struct UnlockingOptions {
    std::optional<std::vector<std::string>> unlock_list{};  // default: the mode's unlocking list
    bool hide = false;
    Thunk ending_action{};
    bool dont_save = false;
    bool hide_already_unlocked = true;
};
struct UnlockingResult {
    std::vector<std::string> unlocked;  // the modes unlocked now, in list order
    bool saved = false;                 // a save was made and stored
};
// Unlocks for the player what the list names ("next" is the mode's following node; unknown
// names are dropped), saves once when anything was unlocked (a failed save is shown in the
// kit's error box; the unlocks stay in memory) and shows the unlock panels.
UnlockingResult GameModeUnlocking(Widget& parent, KorvelLocalPlayer& player, const GameMode& mode,
                                  UnlockingOptions o = {});

}  // namespace korvel
