/*
 * Turns symbolic hint names into text lines plus a kind, and shows them as info panels, rules
 * pages and unlock messages. KorvelHint supplies the content from a table built once, and the kind
 * then decides between icon, centred text or announcement layout. ShowInfo builds a panel,
 * measures its text to choose one row or several, and arranges its closing; the overloads taking
 * signals later replace text and icon in place. ShowRules hands drawing functions to a callback,
 * which ShowRulesPage uses to lay out linked pages. GameModeUnlocking changes the player first,
 * saves, and then passes the messages to ShowUnlock.
 */
#include "menus/screens/rules.hpp"

#include <array>
#include <cmath>
#include <map>
#include <numbers>

#include "menus/kit/dialogs.hpp"
#include "physics/dynamics/resources.hpp"

namespace korvel {

namespace {

// A name's index is its cell in the 4 by 4 guiHintIcons texture, so the order must match the
// picture: RuleFire, at index 10, draws cell 10. Reordering the names changes the icons.
constexpr std::array<std::string_view, 16> icon_names{
    "Mouse",      "MouseLeftClick",     "MouseRightClick", "Bonus",
    "MouseMove",  "MouseLeftDrag",      "MouseRightDrag",  "Hint",
    "RulePopUp",  "RulePopUpExplosion", "RuleFire",        "RuleFireExplosion",
    "RuleFrozenMarble", "RuleWhiteMarble", "RuleBlackMarble", "Target"};

// The tag is the stem of the text keys. The kind is either an icon name or a word such as
// "objective" or "text" that selects a layout.
struct HintDef {
    std::string tag;
    std::string kind;
};

// The number of lines of a tag: tag-0, tag-1, ... as far as the English table has them.
std::size_t line_count(const std::string& tag) {
    // Counting stops at the first gap: with tag-0, tag-1 and tag-3 present the result is 2, and
    // tag-3 is not shown.
    std::size_t n = 0;
    while (text_tables().index(tag + "-" + std::to_string(n))) ++n;
    return n;
}

// Filled on the first call and constant afterwards. The transparent std::less<> lets a string_view
// be looked up without building a string.
const std::map<std::string, HintDef, std::less<>>& hint_defs() {
    static const std::map<std::string, HintDef, std::less<>> defs = [] {
        std::map<std::string, HintDef, std::less<>> d;
        // Assigns through operator[], so adding a symbol a second time replaces the earlier entry.
        auto add = [&d](std::string symbol, std::string tag, std::string kind) { d[std::move(symbol)] = {std::move(tag), std::move(kind)}; };
        // For these symbols the kind is the symbol itself, which must therefore also appear in
        // icon_names.
        for (const char* s : {"RulePopUp", "RulePopUpExplosion", "RuleFire", "RuleFireExplosion", "RuleFrozenMarble",
                              "RuleWhiteMarble", "RuleBlackMarble"})
            add(s, std::string("Text") + s, s);
        add("RuleBonus", "TextRuleBonus", "text");
        // Has its own text but borrows the icon of the frozen marble rule.
        add("RuleAlreadyFrozenMarble", "TextRuleAlreadyFrozenMarble", "RuleFrozenMarble");
        add("ControlPause", "TextControlPause", "text");
        // The control entries take the icon of the mouse gesture, not of the action, so kind and
        // symbol differ.
        add("ControlMove", "TextControlMove", "Mouse");
        add("ControlSlowMotion", "TextControlSlowMotion", "MouseLeftDrag");
        add("ControlQuickDrop", "TextControlQuickDrop", "MouseRightClick");
        add("ControlTarget", "TextControlTarget", "Target");
        add("ControlSendMarble", "TextControlSendMarble", "MouseLeftClick");
        for (const char* m : {"Genesis", "Journey", "Enigma"})
            add(std::string("RuleObjective") + m, std::string("TextRuleObjective") + m, "objective");
        // The text key equals the symbol here, and the whole group shares the one Bonus icon.
        for (const char* b : {"final-time", "final-nb-required", "final-nb-required1", "final-nb-explosions",
                              "black-clear-time", "black-clear-nb-required", "black-clear-nb-explosions",
                              "seq-nb-cleared", "seq-nb-extinctions", "one-min-nb-extinctions"})
            add(std::string("Bonus-") + b, std::string("Bonus-") + b, "Bonus");
        for (const char* h : {"spin", "group", "regroup", "extinction", "single", "complete", "surround", "surround-in",
                              "shake", "explosive-pop", "electricity", "multiple-fires", "slowmotion-fire", "stack",
                              "plan-sequence", "reserve", "multiple-pops", "avoid-pop", "axial-spin", "freeze-cluster",
                              "axial-freeze", "freeze-surround", "freeze-extend", "white-pop", "white-explosion",
                              "white-surround", "white-delay", "black-priority", "black-enough-color",
                              "black-surrounded", "black-popping", "fire-manip-cluster", "connect-cluster",
                              "multiple-explosions", "first-explosion", "support"})
            add(std::string("Hint-") + h, std::string("Hint-") + h, "Hint");
        add("Unlock", "Unlock", "Unlock");
        add("Unlocked", "Unlocked", "Unlock");
        for (const char* m : {"Genesis", "Journey", "Enigma", "NewPuzzles", "Enigma_LX"})
            add(std::string("Unlocked") + m, std::string("Unlocked") + m, "Unlock");
        // Covers L0 to L11 for these two modes. A level outside the range would get the "Hint not
        // found" text from KorvelHint.
        for (int i = 0; i < 12; ++i) {
            add("UnlockedGenesis_L" + std::to_string(i), "UnlockedGenesis_L" + std::to_string(i), "Unlock");
            add("UnlockedJourney_L" + std::to_string(i), "UnlockedJourney_L" + std::to_string(i), "Unlock");
        }
        for (int i = 0; i < 10; ++i) add("UnlockedEnigma_L" + std::to_string(i), "UnlockedEnigma_L" + std::to_string(i), "Unlock");
        // The bound is inclusive, unlike the loops above: L0 to L10, eleven entries.
        for (int i = 0; i <= 10; ++i) add("LevelUp_L" + std::to_string(i), "LevelUp_L" + std::to_string(i), "LevelUp");
        return d;
    }();
    return defs;
}

// Takes a snapshot in the current language. Null and empty entries leave no double space: "A", ""
// and "B" give "A B".
std::string joined_text(const std::vector<TextSignal>& lines) {
    std::string s;
    for (const TextSignal& l : lines) {
        if (!l || l->get().text.empty()) continue;
        if (!s.empty()) s += ' ';
        s += l->get().text;
    }
    return s;
}

// Keeps the signals themselves rather than their strings, so a widget bound to one can go on
// following the language. Its size is also the row count used for layout.
std::vector<TextSignal> non_empty(const std::vector<TextSignal>& lines) {
    std::vector<TextSignal> out;
    for (const TextSignal& l : lines)
        if (l && !l->get().text.empty()) out.push_back(l);
    return out;
}

// A widget without a text object measures 0, which callers read as narrow enough for a single row.
double text_width(Widget& text) {
    WidgetTextObject* t = widget_text_object(text);
    return t ? t->text().size().x : 0.0;
}

// Alpha along 0.5 (1 - cos 2 pi t / period) between low and high, for as long as the
// widget lives, after init_delay.
void pulse_alpha(Widget& w, double low, double high, double period, double init_delay, const std::string& name = "pulse") {
    // The clock starts below zero, which is how the delay works: with init_delay 1 the alpha is
    // left alone for the first second. It is shared so that copies of the callback advance the
    // same clock.
    auto t = std::make_shared<double>(-init_delay);
    w.add_widget_update(name, [t, low, high, period](Widget& self, double dt) {
        *t += dt;
        if (*t < 0) return true;
        // With low 0, high 1 and period 3, a time of 4.5 gives phase 0.5, whose cosine term is -1,
        // so alpha is 1. Low may exceed high, in which case the pulse starts bright and dims.
        const double phase = std::fmod(*t, period) / period;
        self.alpha = low + (high - low) * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * phase));
        // Returning true keeps the update installed.
        return true;
    });
}

}  // namespace

// ---- the hint table ---------------------------------------------------------------------

HintEntry KorvelHint(std::string_view symbol) {
    const auto& defs = hint_defs();
    if (auto it = defs.find(symbol); it != defs.end()) {
        // Lines are counted on each call, so the table holds no line counts.
        const std::size_t n = line_count(it->second.tag);
        // A one-line entry without numbered lines (Unlock, Unlocked) is its tag itself.
        if (n == 0) return {it->second.kind, {text(it->second.tag)}};
        return {it->second.kind, text_list(it->second.tag, n)};
    }
    // An unknown symbol yields a visible text with the symbol in it, rather than an empty result,
    // so callers need no failure path.
    auto missing = std::make_shared<Signal<TextEntry>>(TextEntry{"Hint not found " + std::string(symbol)});
    return {"text", {missing}};
}

// Tells a real entry from the placeholder that KorvelHint makes up for an unknown symbol.
bool has_hint(std::string_view symbol) { return hint_defs().count(symbol) != 0; }

std::optional<int> hint_icon_cell(std::string_view kind) {
    for (std::size_t i = 0; i < icon_names.size(); ++i)
        if (icon_names[i] == kind) return int(i);
    return std::nullopt;
}

// These kinds get no icon, and ShowInfo centres their text instead of leaving room at the left.
bool hint_kind_is_announcement(std::string_view kind) { return kind == "Unlock" || kind == "LevelUp"; }

// A kind outside this list counts as an icon name without a look at icon_names; WidgetIcon draws
// cell 0 when the name is not found there.
bool hint_kind_has_icon(std::string_view kind) {
    return !(kind == "objective" || kind == "text" || kind == "header" || hint_kind_is_announcement(kind));
}

// ---- icons and info panels --------------------------------------------------------------

WidgetPtr WidgetIcon(Widget& parent, std::string_view name, IconOptions o) {
    const int cell = hint_icon_cell(name).value_or(0);
    WidgetPtr icon = WidgetImage({.widget = {.name = "icon", .square_pixels = SquarePixels::y_axis, .parent = &parent,
                                             .size = o.size, .anchor = o.anchor, .position = o.position},
                                  .texture = kit_texture("guiHintIcons", 4, 4),
                                  .frame = cell});
    // Two widgets because two animations drive alpha: the box fades in once while the glow inside
    // pulses. On one widget they would overwrite each other.
    WidgetPtr glow_box = WidgetContainer({.name = "iconGlowBox", .parent = icon.get(), .alpha = 0.0});
    WidgetPtr glow = WidgetImage({.widget = {.name = "iconGlow", .square_pixels = SquarePixels::y_axis, .parent = glow_box.get(),
                                             .size = o.size, .alpha = 0.0},
                                  .texture = kit_texture("guiHintIcons", 4, 4),
                                  .frame = cell,
                                  .additive = true});
    Widget* box = glow_box.get();
    Widget* g = glow.get();
    // A period of zero would make the fmod in pulse_alpha yield NaN, so non-positive durations
    // become one second.
    const double period = o.duration > 0 ? o.duration : 1.0;
    Delayed(box, o.init_delay, [box, g, period] {
        FadeIn(*box);
        pulse_alpha(*g, 0.0, 1.0, period, 0.0, "glow");
    }, "icon-start");
    return icon;
}

std::vector<double> info_line_rows(double joined_width, std::size_t nb_lines) {
    // Rows are 3.2 apart and centred on y = 1: two lines give -0.6 and 2.6, three give -2.2, 1 and
    // 4.2. A single row means that the joined text fits or that there is nothing to split.
    if (joined_width < info_split_width || nb_lines <= 1) return {1.0};
    std::vector<double> rows;
    for (std::size_t k = 0; k < nb_lines; ++k) rows.push_back(1.0 + 3.2 * double(k) - 1.6 * double(nb_lines - 1));
    return rows;
}

namespace {

void put_info_icon(Widget& p, const std::string& kind) {
    // Removal comes before the kind test, so a change to a kind without an icon clears the old
    // one.
    if (Widget* old = FindChild(p, "icon-holder")) old->remove_from_parent();
    if (!hint_kind_has_icon(kind)) return;
    WidgetPtr holder = WidgetContainer({.name = "icon-holder", .parent = &p, .position = {-23, 1}});
    WidgetIcon(*holder, kind, {.size = {13, 13}, .init_delay = 2.0});
}

// A later text of the panel: in the middle, a little larger, with its sound; the text shown
// before stays 2 s under it.
void replace_info_text(Widget& p, const std::vector<TextSignal>& lines) {
    // Goes through a copy of the children because a text is added to the panel afterwards, and a
    // split panel can hold several children named "text" that must all be retired.
    for (const WidgetPtr& c : std::vector<WidgetPtr>(p.children()))
        if (c->name == "text") {
            // Renaming keeps a further change within two seconds from finding this text again and
            // scheduling a second removal for it.
            c->name = "old-text";
            std::weak_ptr<Widget> weak = c;
            Delayed(c.get(), 2.0, [weak] {
                if (WidgetPtr w = weak.lock()) w->remove_from_parent();
            }, "info-old-text");
        }
    startSound("info-bar", {.level1 = "message", .parent = &p});
    const std::vector<TextSignal> shown = non_empty(lines);
    WidgetPtr t = WidgetText({.widget = {.name = "text", .parent = &p, .position = {0, 1}, .color = Vec3(1, 1, 0.1)},
                              .font = kit_font(KitFont::small),
                              .text = plain_text(joined_text(lines)),
                              .line_height = 4.0});
    // A single line is rebound to its signal and follows a change of language; several lines
    // joined into one string stay as they were written.
    if (shown.size() == 1) widget_text_object(*t)->text_set(*t, shown.front());
}

}  // namespace

WidgetPtr ShowInfo(Widget& parent, const std::string& frame_texture, const std::string& kind,
                   const std::vector<TextSignal>& lines, InfoOptions o) {
    WidgetPtr panel = WidgetContainer({.name = "info-panel", .layer = o.layer, .square_pixels = SquarePixels::y_axis,
                                       .parent = &parent, .position = {0, 50}});
    Widget* p = panel.get();
    WidgetImage({.widget = {.name = "frame", .parent = p, .size = o.size, .position = {0, 1}, .alpha = 0.8},
                 .texture = kit_texture(frame_texture)});
    WidgetText({.widget = {.name = "title", .parent = p, .position = {0, -4.4}, .alpha = 0.0},
                .font = kit_font(KitFont::hud),
                .text = kit_text("Hint-Title"),
                .line_height = 4.0});
    const bool announcement = hint_kind_is_announcement(kind);
    put_info_icon(*p, kind);
    const Vec2 at = announcement ? Vec2(0, 1) : Vec2(-17.5, 1);
    const Vec2 anchor = announcement ? Widget_centered_anchor : Vec2(0, 0.5);
    const std::vector<TextSignal> shown = non_empty(lines);
    // Built first in order to be measured: the width of the joined text is known only once the
    // widget exists. If it proves too wide, it is removed and replaced by one widget per line.
    WidgetPtr joined = WidgetText({.widget = {.name = "text", .parent = p, .anchor = anchor, .position = at, .color = Vec3(1, 1, 0.1)},
                                   .font = kit_font(KitFont::small),
                                   .text = plain_text(joined_text(lines)),
                                   .line_height = 3.0});
    // Uses the count of non-empty lines, so blank entries take up no row.
    const std::vector<double> rows = info_line_rows(text_width(*joined), shown.size());
    if (rows.size() > 1) {
        joined->remove_from_parent();
        for (std::size_t k = 0; k < shown.size(); ++k)
            WidgetText({.widget = {.name = "text", .parent = p, .anchor = anchor, .position = {at.x, rows[k]}, .color = Vec3(1, 1, 0.1)},
                        .font = kit_font(KitFont::small),
                        .text = shown[k],
                        .line_height = 3.0});
    } else if (shown.size() == 1) {
        // One line follows the language as the table's text does.
        widget_text_object(*joined)->text_set(*joined, shown.front());
    }

    startSound("info-bar", {.level1 = "in", .parent = p});
    // A supplied animation replaces the fade and must itself make the panel visible if it needs
    // that.
    if (o.in_animation)
        o.in_animation(*p);
    else
        FadeIn(*p);

    // The closer can outlive the panel, so it holds a weak pointer and does nothing once the panel
    // has gone.
    std::weak_ptr<Widget> weak = panel;
    auto out = o.out_animation;
    InfoCloser closer{.close = [weak, out] {
                          WidgetPtr w = weak.lock();
                          // Closing is also skipped while the panel is fully transparent or has
                          // its input disabled, so a panel already on its way out does not leave
                          // twice.
                          if (!w || w->alpha <= 0.0 || !w->is_input_active()) return;
                          startSound("info-bar", {.level1 = "out"});
                          if (out)
                              out(*w);
                          else
                              FadeOutAndDelete(*w);
                      },
                      .retext = [weak](const std::vector<TextSignal>& lines) {
                          if (WidgetPtr w = weak.lock()) replace_info_text(*w, lines);
                      }};
    // Handing out the closer passes on the duty to close: no timer is set then, and the panel
    // stays until the receiver calls it. Otherwise it closes after info_lifetime.
    if (o.closer_receiver)
        o.closer_receiver(closer);
    else
        Delayed(p, info_lifetime, [closer] { closer(); }, "info-close");
    return panel;
}

WidgetPtr ShowInfo(Widget& parent, const std::string& frame_texture, SignalPtr<std::string> kind,
                   SignalPtr<std::vector<TextSignal>> lines, InfoOptions o) {
    // Null signals are allowed: a missing kind becomes "text" and missing lines an empty list.
    // This first display uses the current values; the listeners below handle later ones.
    WidgetPtr panel = ShowInfo(parent, frame_texture, kind ? kind->get() : std::string("text"),
                               lines ? lines->get() : std::vector<TextSignal>{}, std::move(o));
    // The listener is tied to the panel's life, and its capture of lines keeps the signal alive
    // for as long as the listener exists.
    if (lines)
        listen_while_alive<std::vector<TextSignal>>(*panel, *lines, [lines](Widget& p, const std::vector<TextSignal>& now) {
            replace_info_text(p, now);
        });
    if (kind)
        listen_while_alive<std::string>(*panel, *kind, [kind](Widget& p, const std::string& now) { put_info_icon(p, now); });
    return panel;
}

WidgetPtr ShowHint(Widget& parent, const std::string& frame_texture, std::string_view hint, InfoOptions o) {
    HintEntry e = KorvelHint(hint);
    return ShowInfo(parent, frame_texture, e.kind, e.lines, std::move(o));
}

WidgetPtr ShowHint(Widget& parent, const std::string& frame_texture, SignalPtr<std::string> hint, InfoOptions o) {
    const HintEntry e = KorvelHint(hint ? hint->get() : std::string());
    // One hint symbol determines two values, so it is split into two signals that the ShowInfo
    // overload already knows how to follow. The listener below holds both, and a change of symbol
    // passes through them.
    auto kind = make_signal<std::string>(e.kind);
    auto lines = make_signal<std::vector<TextSignal>>(e.lines);
    WidgetPtr panel = ShowInfo(parent, frame_texture, kind, lines, std::move(o));
    if (hint)
        listen_while_alive<std::string>(*panel, *hint, [hint, kind, lines](Widget&, const std::string& now) {
            const HintEntry n = KorvelHint(now);
            // The text first, then the icon that goes with it.
            lines->set(n.lines);
            kind->set(n.kind);
        });
    return panel;
}

// ---- rules and controls pages ------------------------------------------------------------

std::optional<RulesMode> rules_mode_of(std::string_view name) {
    // The match is exact and case-sensitive; with any other name show_mode_rules opens nothing.
    if (name == "Genesis") return RulesMode::Genesis;
    if (name == "Journey") return RulesMode::Journey;
    if (name == "Enigma") return RulesMode::Enigma;
    return std::nullopt;
}

namespace {

// A rules item's lines: joined on one line, or one per non-empty line spacing apart
// around the row when that is too wide for the page.
void item_lines(Widget& page, const std::vector<TextSignal>& lines, Vec2 at, Vec2 anchor, double line_height, Vec3 color,
                double spacing, double offset, double max_width = 70.0) {
    const std::vector<TextSignal> shown = non_empty(lines);
    if (shown.empty()) return;
    WidgetPtr joined = WidgetText({.widget = {.name = "item-text", .parent = &page, .anchor = anchor, .position = at, .color = color},
                                   .font = kit_font(KitFont::small),
                                   .text = plain_text(joined_text(lines)),
                                   .line_height = line_height});
    // A line on its own is kept whole however wide it is, since there is no second line to split
    // off.
    if (shown.size() == 1 || text_width(*joined) < max_width) {
        if (shown.size() == 1) widget_text_object(*joined)->text_set(*joined, shown.front());
        return;
    }
    joined->remove_from_parent();
    const double n = double(shown.size());
    // Rows spread evenly about the item before the offset shifts them: two lines with spacing 2.5
    // and offset 0.5 land at -0.75 and 1.75 from the item's y.
    for (std::size_t k = 0; k < shown.size(); ++k)
        WidgetText({.widget = {.name = "item-text", .parent = &page, .anchor = anchor,
                               .position = {at.x, at.y + spacing * (double(k) - 0.5 * (n - 1)) + offset}, .color = color},
                    .font = kit_font(KitFont::small),
                    .text = shown[k],
                    .line_height = line_height});
}

const char* frame_of(RulesMode m) {
    switch (m) {
        case RulesMode::Genesis: return "guiInfoFrameGenesis";
        case RulesMode::Journey: return "guiInfoFrameJourney";
        case RulesMode::Enigma: return "guiInfoFrameEnigma";
    }
    // Reached only by a value outside the enumeration, which is treated as Genesis; mode_name does
    // the same, so frame and texts agree.
    return "guiInfoFrameGenesis";
}
// The results are joined into text keys and hint symbols such as "RuleObjectiveGenesis", so they
// must stay in step with the entries of hint_defs.
const char* mode_name(RulesMode m) {
    switch (m) {
        case RulesMode::Genesis: return "Genesis";
        case RulesMode::Journey: return "Journey";
        case RulesMode::Enigma: return "Enigma";
    }
    return "Genesis";
}

}  // namespace

WidgetPtr ShowRules(Widget& parent, const std::string& frame_texture, const std::function<void(const RulesMakers&)>& page) {
    WidgetPtr modal = ShowModal(parent, {});
    Widget* m = modal.get();
    WidgetPtr sheet = WidgetContainer({.name = "rules-page", .square_pixels = SquarePixels::y_axis, .parent = m});
    Widget* s = sheet.get();
    WidgetImage({.widget = {.name = "frame", .parent = s, .size = {130, 75}}, .texture = kit_opaque_texture(frame_texture)});
    // Buttons refer to the modal weakly because they live inside it; a shared pointer would keep
    // it from being freed.
    std::weak_ptr<Widget> weak = modal;
    RulesMakers makers;
    makers.title = [s](WidgetArg<TextValue> t) {
        WidgetText({.widget = {.name = "title", .parent = s, .position = {0, -30.5}}, .font = kit_font(KitFont::hud), .text = std::move(t), .line_height = 6.0});
    };
    makers.item = [s](double x, double y, std::string_view symbol) {
        const HintEntry e = KorvelHint(symbol);
        // Pages count y from near the top, while the sheet is centred: y = 4 becomes -21 and the
        // button row at 56 becomes 31, within the half height of 37.5.
        const Vec2 point{x, y - 25};
        if (e.kind == "objective") {
            // Label and lines share this container so that a single pulse dims them together.
            WidgetPtr item = WidgetContainer({.name = "objective", .parent = s});
            WidgetText({.widget = {.name = "objective-label", .parent = item.get(), .anchor = {1, 0.5}, .position = {point.x, point.y + 0.5}},
                        .font = kit_font(KitFont::hud),
                        .text = kit_text("TextObjective"),
                        .line_height = 4.0});
            item_lines(*item, e.lines, {point.x + 2.0, point.y}, {0, 0.5}, 4.0, Vec3(1, 1, 0.1), 3.0, -1.5);
            // The objective draws the eye: it glows and calms, over and over.
            pulse_alpha(*item, 2.0, 0.25, 4.0, 1.0);
        } else if (e.kind == "text") {
            // Plain text is centred on the page, so the x given by the caller has no effect.
            item_lines(*s, e.lines, {0, point.y}, Widget_centered_anchor, 3.0, Vec3(1, 1, 0.4), 3.0, 0.5);
        } else if (e.kind == "header") {
            const std::vector<TextSignal> shown = non_empty(e.lines);
            for (std::size_t k = 0; k < shown.size(); ++k)
                WidgetText({.widget = {.name = "header", .parent = s, .position = {0, point.y + 5.0 * double(k)}},
                            .font = kit_font(KitFont::hud), .text = shown[k], .line_height = 5.0});
        } else {
            // The delay grows with y, so the icons light up from top to bottom: the item at 16
            // starts after 1.6 s, the one at 46 after 4.6 s.
            WidgetIcon(*s, e.kind, {.position = point, .size = {13, 13}, .anchor = {1.0, 0.5}, .duration = 3.0, .init_delay = 0.1 * y});
            item_lines(*s, e.lines, {point.x + 2.0, point.y}, {0, 0.5}, 3.0, Vec3(1, 1, 0.4), 2.5, 0.5);
        }
    };
    makers.button = [s, weak](Vec2 position, Vec2 size, Thunk action, WidgetArg<TextValue> caption) {
        kit_button({.text = std::move(caption),
                    .parent = s,
                    .name = "rules-button",
                    .position = {position.x, position.y - 25},
                    .size = size,
                    .line_height = 3.0,
                    .scale = 1.4,
                    .alpha = 0.8,
                    .action = [weak, action] {
                        WidgetPtr page = weak.lock();
                        // A button pressed while the page is leaving does nothing, so its action
                        // is not queued twice.
                        if (!page || !page->is_input_active()) return;
                        // The page leaves first, so that the next page locks what is under it.
                        JumpOutAndDelete(*page, {.next = action});
                    }});
    };
    // The page is filled before it jumps in. The callback runs during this call, which is why
    // ShowRulesPage may capture its locals by reference.
    page(makers);
    JumpIn(*m);
    return modal;
}

WidgetPtr ShowRulesPage(Widget& parent, RulesMode mode, RulesPage page, Thunk on_close, int more) {
    Widget* over = &parent;
    // The next page opens only after this one has jumped out, and the parent may have gone by
    // then; the raw pointer is used only if this one still locks.
    std::weak_ptr<Widget> parent_alive = parent.shared();
    auto open = [over, parent_alive, mode, on_close, more](RulesPage next) -> Thunk {
        // These captures are copies because the button calls the thunk long after ShowRulesPage
        // has returned. Passing on_close and more along makes Continue and Extra behave alike on
        // whichever page the player has reached.
        return [over, parent_alive, mode, on_close, more, next] {
            if (parent_alive.lock()) ShowRulesPage(*over, mode, next, on_close, more);
        };
    };
    const bool enigma = mode == RulesMode::Enigma;
    // Decides whether the Extra button exists. Enigma has extra rules whatever the value of more.
    const bool has_more = enigma || more > 0;
    const std::string m = mode_name(mode);
    const std::string rules_title = "TextRuleTitle" + m;
    const std::string controls_title = "txtControlTitle" + m;
    return ShowRules(parent, frame_of(mode), [&](const RulesMakers& k) {
        auto continue_button = [&] { k.button({30, 56}, {18, 6}, on_close, kit_text("TextButtonContinue")); };
        switch (page) {
            case RulesPage::rules:
                k.title(kit_text(rules_title));
                k.item(-24, 4, "RuleObjective" + m);
                k.item(-24, 16, "RulePopUp");
                k.item(-24, 26, "RulePopUpExplosion");
                k.item(-24, 36, "RuleFire");
                k.item(-24, 46, "RuleFireExplosion");
                if (has_more) k.button({-30, 56}, {18, 6}, open(RulesPage::extra), kit_text("TextButtonExtra"));
                k.button({0, 56}, {18, 6}, open(RulesPage::controls), kit_text("TextButtonControls"));
                continue_button();
                break;
            case RulesPage::extra:
                k.title(kit_text(rules_title));
                // More acts as a threshold: 1 shows the frozen marble, 2 adds the white and 3 the
                // black. Enigma shows the three regardless, and leaves out the bonus line below.
                if (enigma || more > 0) k.item(-16, 10, "RuleFrozenMarble");
                if (enigma || more > 1) k.item(-16, 20, "RuleWhiteMarble");
                if (enigma || more > 2) k.item(-16, 30, "RuleBlackMarble");
                if (!enigma) k.item(0, 42, "RuleBonus");
                k.button({-30, 56}, {18, 6}, open(RulesPage::rules), kit_text("txtButtonRulesBasic"));
                k.button({0, 56}, {18, 6}, open(RulesPage::controls), kit_text("TextButtonControls"));
                continue_button();
                break;
            case RulesPage::controls:
                k.title(kit_text(controls_title));
                if (mode == RulesMode::Genesis) {
                    k.item(-24, 6, "RuleObjectiveGenesis");
                    k.item(-24, 17, "ControlSlowMotion");
                    k.item(-24, 27.5, "ControlQuickDrop");
                    k.item(-24, 38, "ControlTarget");
                    k.item(0, 48, "ControlPause");
                } else if (mode == RulesMode::Journey) {
                    k.item(-24, 5, "RuleObjectiveJourney");
                    k.item(-24, 20, "ControlSendMarble");
                    k.item(-24, 32, "ControlSlowMotion");
                    k.item(0, 45, "ControlPause");
                } else {
                    k.item(-24, 10, "ControlSendMarble");
                    k.item(-24, 20, "ControlSlowMotion");
                    k.item(-24, 30, "ControlTarget");
                    k.item(0, 40, "ControlPause");
                }
                if (has_more) k.button({-30, 56}, {18, 6}, open(RulesPage::extra), kit_text("TextButtonExtra"));
                k.button({0, 56}, {18, 6}, open(RulesPage::rules), kit_text("TextButtonRules"));
                continue_button();
                break;
        }
    });
}

void show_mode_rules(Widget& parent, const GameMode& mode, Thunk on_close) {
    // On either early return no page opens and on_close is not called, so a caller must not count
    // on it to go on.
    if (!mode.rules_window) return;
    const std::optional<RulesMode> m = rules_mode_of(mode.rules_window->mode);
    if (!m) return;
    ShowRulesPage(parent, *m, RulesPage::rules, std::move(on_close), mode.rules_window->more);
}

// ---- unlocking ----------------------------------------------------------------------------

void ShowUnlock(Widget& parent, const std::vector<std::string>& messages, Thunk ending_action) {
    // ShowInfo places its panel 50 units below the holder, which cancels most of this offset. One
    // message gives y = -50 and so a centred panel; two give -58 and -42, so panels at -8 and 8.
    const double n = double(messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string message = messages[i];
        const double y = -42.0 - 8.0 * n + 16.0 * double(i);
        Widget* p = &parent;
        // Panels appear one after another, 0.1 s after each multiple of unlock_panel_step. The
        // index in the delay's name keeps them apart, and the message is captured by value since
        // the vector may be gone by then.
        Delayed_(unlock_panel_step * double(i) + 0.1, [message, y](Widget& over) {
            // The text is fetched when the panel opens, not when it was queued.
            const HintEntry e = KorvelHint(message);
            startSound("sfx-unlock", {.level1 = e.kind, .parent = &over});
            WidgetPtr box = WidgetContainer({.name = "unlock-" + message, .layer = KorvelTopLayer, .parent = &over, .position = {0, y}});
            ShowInfo(*box, "guiUnlockFrame", e.kind, e.lines,
                     {.out_animation = [](Widget& w) { JumpOutAndDelete(w); }, .size = {60, 22}, .layer = KorvelTopLayer});
            // The holder goes with its panel.
            Widget* b = box.get();
            // The extra second leaves time for the panel's jump out before its holder is deleted.
            Delayed(b, info_lifetime + 1.0, [b] { Delete(*b); }, "unlock-holder");
        }, "unlock-" + std::to_string(i)).apply(*p);
    }
    // The last panel starts to close at info_lifetime + unlock_panel_step * (n - 1) + 0.1, so the
    // action normally follows it. With no messages it still waits for info_lifetime.
    if (ending_action) Delayed(&parent, info_lifetime + unlock_panel_step * n, ending_action, "unlock-end");
}

UnlockingResult GameModeUnlocking(Widget& parent, KorvelLocalPlayer& player, const GameMode& mode, UnlockingOptions o) {
    UnlockingResult r;
    // A list in the options replaces the mode's own list instead of adding to it.
    const std::vector<std::string> list = o.unlock_list ? *o.unlock_list : mode.unlocking;
    std::vector<const GameMode*> modes;
    for (const std::string& entry : list) {
        const GameMode* m = nullptr;
        // "next" is relative to the mode given; at the end of the sequence, as with an unknown
        // name, a null result drops the entry.
        if (entry == "next")
            m = next(mode);
        else
            m = the_game_mode(entry);
        if (!m) continue;
        // The list is judged against the player's state before this call, since unlocking waits
        // for the loop below. Without the option, modes already unlocked are announced again.
        if (o.hide_already_unlocked && player_is_unlocked(player, m->name)) continue;
        modes.push_back(m);
    }
    for (const GameMode* m : modes) {
        player_unlock(player, m->name);
        r.unlocked.push_back(m->name);
    }
    // With dont_save the caller has to save the player. If nothing was unlocked there is no write,
    // and r.saved keeps its default.
    if (!o.dont_save && !modes.empty()) {
        const SaveResult saved = player.save();
        r.saved = bool(saved);
        // The unlocks stay in memory; the player hears that they were not stored.
        if (saved.is_failed()) showErrorBox(&parent, {.message = kit_text("ErrorCantSavePlayer")});
    }
    if (!modes.empty() && !o.hide) {
        // A mode without an unlock_message is unlocked silently, so there can be fewer messages
        // than names in the result.
        std::vector<std::string> messages;
        for (const GameMode* m : modes)
            if (m->unlock_message) messages.push_back(*m->unlock_message);
        ShowUnlock(parent, messages, o.ending_action);
    } else if (o.ending_action) {
        // With nothing to announce the action runs at once, before this function returns;
        // otherwise ShowUnlock runs it after the panels. Callers must cope with both timings.
        o.ending_action();
    }
    return r;
}

}  // namespace korvel
