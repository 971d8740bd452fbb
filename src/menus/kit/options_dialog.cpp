// The options dialog and the name entry.
#include <cmath>

#include "menus/kit/dialogs.hpp"
#include "modes/saved_file.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/window/glfw.hpp"

namespace korvel {

namespace {

// Builds two modal dialogs over a parent widget or the scene's root: one for the options, one for
// typing a name. The options dialog is driven by a table of rows; each row finds its option's
// value among its choices, keeps the place in a shared index, and lets the arrows move that index
// while the option itself stays as it was. The choice reaches the option's signal when the pointer
// leaves the row's bar or when the dialog is closed, and only closing saves to the file. The name
// entry runs one validity test both to show its OK button and to accept the name, and hands the
// name on after the box has gone.
Value sym(const char* s) { return Value(Symbol{s}); }

// Numbers are compared by value whatever their type, so an integer 1 matches a stored 1.0, and a
// difference under 1e-9 counts as equal. Two values that are not both numbers, such as symbols and
// booleans, go through the plain comparison.
bool same_choice(const Value& a, const Value& b) {
    const bool an = a.is<double>() || a.is<std::int64_t>(), bn = b.is<double>() || b.is<std::int64_t>();
    if (an && bn) return std::fabs(a.to_number() - b.to_number()) < 1e-9;
    return a == b;
}

}  // namespace

// Each row holds the option's name, its caption tag, the tag of its labels, the values to choose
// from and the default. The order of the values must follow the order of the labels, since one
// index picks from both. The dialog has seven attach positions for rows, so an eighth row needs a
// new position as well.
const std::vector<OptionRow>& option_rows() {
    static const std::vector<OptionRow> rows{
        {"Option-Music", "Music", "Option-Music-Volume", {0.0, 0.25, 0.5, 0.75, 1.0}, 0.5},
        {"Option-SoundFX", "SoundFX", "Option-SoundFX-Volume", {0.0, 0.25, 0.5, 0.75, 1.0}, 0.5},
        {"Option-VideoMode", "VideoMode", "Option-VideoModeValue",
         {sym("window"), sym("fullscreen-default"), sym("fullscreen-lowres")}, sym("fullscreen-default")},
        {"Option-TexturesDetail", "TexturesDetail", "Option-Detail", {0.0, 0.5, 1.0}, 1.0},
        {"Option-ColorBlind", "ColorBlind", "Option-YesNo", {true, false}, false},
        {"Option-MouseSensitivity", "MouseSpeed", "Option-Sensitivity", {-4, -3, -2, -1, 0, 1, 2, 3, 4}, 0},
        {"Option-Language", "Language", "Option-Languages-List",
         {sym("english"), sym("french"), sym("spanish"), sym("german"), sym("italian"), sym("russian"), sym("japanese")},
         sym("english")},
    };
    return rows;
}

// Gives the place of the value among the row's choices, or the default's place when the value is
// not offered. For the music row 0.75 gives 3, while a stored 0.6 matches nothing and falls back
// to 0.5, at 2. If the default is not listed either, the first choice is taken.
std::size_t option_row_index(const OptionRow& row, const Value& value) {
    for (std::size_t i = 0; i < row.values.size(); ++i)
        if (same_choice(row.values[i], value)) return i;
    for (std::size_t i = 0; i < row.values.size(); ++i)
        if (same_choice(row.values[i], row.default_value)) return i;
    return 0;
}

WidgetPtr showKorvelOptions(Widget* parent, OptionsDialogOptions o) {
    // The closures below keep a reference to these options, so a caller that passes its own must
    // keep them alive until the dialog has closed.
    KorvelLocalOptions& options = o.options ? *o.options : the_korvel_local_data().options();
    Widget& over = parent ? *parent : korvel_scene_graph();
    WidgetPtr modal = ShowModal(over, {.done = o.done});
    Widget* m = modal.get();
    std::weak_ptr<Widget> weak_modal = modal;
    WidgetPtr frame = WidgetImage({.widget = {.name = "guiOptionsFrame", .parent = m, .size = {120, 75}},
                                   .texture = kit_opaque_texture("guiInfoFramePlayer")});
    // Nine positions from top to bottom: 0 is the title, 1 to 7 are the option rows in table
    // order, and 8 is the Done button.
    SetAttachPositions(*frame, {{0, -0.86}, {0, -0.6}, {0, -0.4}, {0, -0.2}, {0, 0.0}, {0, 0.2}, {0, 0.4}, {0, 0.6}, {0, 0.875}});
    Widget& f = *frame;
    WidgetText({.widget = {.name = "title", .parent = m}, .font = kit_font(KitFont::hud_red), .text = kit_text("OptionsBox"),
                .line_height = 8.0}) |
        Attach(f, 0);
    // Shared by all rows, but only the video mode and texture detail rows set it, to "ask", when
    // one of their arrows is pressed.
    SignalPtr<Value> auto_resolution = options.get_signal("AutoResolution", Value(Symbol{"quiet"}));

    int at = 1;
    for (const OptionRow& row : option_rows()) {
        SignalPtr<Value> signal = options.get_signal(row.option, row.default_value);
        // The index is shared by the arrows, which move it, and by the two events that write the
        // choice. It lives as long as one of those closures does.
        auto index = std::make_shared<std::size_t>(option_row_index(row, signal->get()));
        // As many labels are asked for as the row has values, so that label i names value i.
        const std::vector<TextSignal> labels = text_list(row.labels_tag, row.values.size());
        WidgetPtr line = WidgetContainer({.name = std::string("row-") + row.option, .parent = m});
        // Attached before its x is changed, so that the shift to the left is applied to the
        // attached position and not replaced by it.
        line | Attach(f, at++);
        // The frame's anchor lies at 0.3 of its width: moving the row left by 0.2 of it
        // centres the frame in the dialog.
        line->position.x = float(-0.2 * 65);
        Widget* l = line.get();
        // The bar sits in a holder of its own: hovering brings it to the front of the holder
        // only, never over the row's caption, label and arrows.
        Widget* bar = WidgetContainer({.name = "bar", .parent = l}).get();
        WidgetPtr selection = WidgetImage({.widget = {.name = "selection", .parent = bar, .size = {65, 5.8}, .anchor = {0.3, 0.5},
                                                      .alpha = 0.8},
                                           .texture = kit_texture("guiSelectionFrameG")});
        selection | AddButtonAlpha({.alpha_min = 0.8, .alpha_max = 2.0}) | AddButtonScale({.scale_min = 1.0, .scale_max = 1.02}) |
            AddButtonSound("options-btn", true);
        WidgetText({.widget = {.name = "caption", .parent = l, .anchor = {0, 0.5}, .position = {-17.5, 0}},
                    .font = kit_font(KitFont::small),
                    .text = kit_text(row.caption_tag),
                    .line_height = 4.0});
        WidgetPtr label = WidgetText({.widget = {.name = "label", .parent = l, .position = {28, 0}},
                                      .font = kit_font(KitFont::small),
                                      .text = WidgetArg<TextValue>(labels[*index]),
                                      .line_height = 3.0});
        std::weak_ptr<Widget> weak_label = label;
        const std::string option = row.option;
        // These two rows change what the frame rate depends on; the others leave the automatic
        // resolution alone.
        const bool asks_again = option == "VideoMode" || option == "TexturesDetail";
        const std::vector<Value> values = row.values;
        // Writes the row's choice when it differs from the option's value.
        auto write = [signal, index, values](Widget&) {
            if (!same_choice(signal->get(), values[*index])) signal->set(values[*index]);
        };
        // Makes the action of one arrow: step is -1 or 1, and the returned closure moves the index
        // and shows the new label. The option is not touched here, so a player can pass through
        // several video modes without each one being applied.
        auto choose = [index, labels, weak_label, asks_again, auto_resolution](int step) {
            return [=] {
                // Adding n before the remainder keeps the sum from going negative, and the casts
                // to int keep the step signed. With five values, going left from 0 gives (0 - 1 +
                // 5) % 5 = 4, and going right from 4 gives (4 + 1 + 5) % 5 = 0.
                const std::size_t n = labels.size();
                *index = std::size_t((int(*index) + step + int(n)) % int(n));
                if (WidgetPtr x = weak_label.lock()) SetText(*x, WidgetArg<TextValue>(labels[*index]));
                // The frame-rate watch may ask again about a mode or detail the player chose.
                if (asks_again) auto_resolution->set(Value(Symbol{"ask"}));
            };
        };
        // Leaving the bar writes the choice at once, so the effect of a new value can be seen or
        // heard while the dialog is still open.
        selection->add_event("hoverOut", write);
        // Every row adds its own handler to the dialog's "update" event, which the closing code
        // runs before it saves. The row is held weakly because the handler belongs to the dialog,
        // above the row in the tree.
        m->add_event("update", [l = std::weak_ptr<Widget>(line), write](Widget&) {
            if (WidgetPtr x = l.lock()) write(*x);
        });
        // The arrows stand at 18 and 38, ten units either side of the label at 28.
        for (int side : {-1, 1}) {
            WidgetPtr arrow = WidgetImage({.widget = {.name = side < 0 ? "left-arrow" : "right-arrow",
                                                      .parent = l,
                                                      .size = {4, 4},
                                                      .position = {side < 0 ? 18.0 : 38.0, 0}},
                                           .texture = kit_texture("guiSelectionArrows", 2, 2),
                                           .frame = side < 0 ? 0 : 1});
            // A plain pointer is enough: it is used only by the arrow's own pointer handlers, and
            // a shared one would make the arrow keep itself alive.
            Widget* a = arrow.get();
            // The resting pictures are frames 0 and 1 of the two by two sheet; the hovered ones
            // are two further on, so the left arrow goes from 0 to 2 and the right one from 1 to
            // 3.
            const int rest = side < 0 ? 0 : 1;
            arrow | AddButtonScale({.action = choose(side), .scale_min = 1.0, .scale_max = 1.25}) |
                AddMouseEvents({.hoverIn = [a, rest](Widget&) { SetFrame(*a, rest + 2); },
                                .hoverOut = [a, rest](Widget&) { SetFrame(*a, rest); }});
            arrow->add_event("hoverIn", [](Widget&) { startSound("options-btn", {.level1 = "sub-hover-in", .track = "sub-button"}); });
            arrow->add_event("click", [](Widget&) { startSound("options-btn", {.level1 = "select", .track = "sub-button"}); });
        }
    }

    // Closes the dialog for both the button and the Escape key. The check on input makes a second
    // press do nothing once the dialog no longer takes input, so the options are not saved twice.
    auto finish = [weak_modal, &options] {
        WidgetPtr box = weak_modal.lock();
        if (!box || !box->is_input_active()) return;
        box->exec_event("update");  // every row writes its choice, left or not
        // The result is taken now but shown only after the dialog has left, so the error box opens
        // over the parent and not over a box that is being deleted.
        const bool failed = options.save().is_failed();
        Widget* beside = box->parent();
        // The parent is looked up while the box still exists, and held weakly because it may go
        // during the closing animation. A parent without a shared pointer of its own is replaced
        // by the scene's root.
        std::weak_ptr<Widget> weak_beside = beside ? (beside->shared() ? beside->shared() : korvel_scene_graph_ptr()) : nullptr;
        JumpOutAndDelete(*box, {.next = [failed, weak_beside] {
                                    if (!failed) return;
                                    WidgetPtr b = weak_beside.lock();
                                    showErrorBox(b.get(), {.message = kit_text("ErrorCantSaveOptions")});
                                },
                                .sound = "diag-rules"});
    };
    kit_button({.text = kit_text("Btn-Done"),
                .parent = m,
                .name = "done",
                .size = {20, 6},
                .line_height = 3.0,
                .scale = 1.1,
                .alpha = 0.4,
                .scale_alpha = 6.0,
                .sound = "option-done-btn",
                .key = GLFW_KEY_ENTER,
                .action = finish}) |
        Attach(f, 8);
    // Escape does the same as Done: the choices are written and saved, and there is no way to
    // leave the dialog that drops them.
    modal | AddKey(GLFW_KEY_ESC, finish);
    JumpIn(*modal);
    return modal;
}

// ---- the name entry ---------------------------------------------------------------------

WidgetPtr showNameEntry(Widget* parent, NameEntryOptions o) {
    // Without a parent the box opens over the whole scene.
    Widget& over = parent ? *parent : korvel_scene_graph();
    WidgetPtr modal = ShowModal(over, {.done = o.done});
    Widget* m = modal.get();
    std::weak_ptr<Widget> weak_modal = modal;
    WidgetPtr frame = kit_plated_frame({.name = "guiEntry", .parent = m, .size = {80, 30}, .alpha = 0.9}, "guiGreenFrame");
    // Position 0 is the caption, 1 the text and its background. OK takes 2, in the middle, when it
    // is alone; with a Cancel button they share the line at 3 and 4.
    SetAttachPositions(*frame, {{0, -0.6}, {0, 0.0}, {0, 0.6}, {-0.3, 0.6}, {0.3, 0.6}});
    Widget& f = *frame;
    WidgetText({.widget = {.name = "caption", .parent = m}, .font = kit_font(KitFont::big), .text = o.caption, .line_height = 7.0}) |
        Attach(f, 0);
    WidgetImage({.widget = {.name = "guiBoxEntry", .parent = m, .size = {70, 6}, .alpha = 0.06}, .texture = kit_texture("guiWhite")}) |
        Attach(f, 1);
    // A stored name longer than allowed is cut to fit, in one pass (a name from the file can
    // be of any length), at the start of the first character past the limit.
    std::string init = o.init;
    std::size_t kept = 0, cut = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut never
    // falls inside one. With a limit of 3, "aébc" is five bytes: a, é and b are counted, the loop
    // stops at c with cut at 4, and "aéb" is kept. A name within the limit runs to its end and
    // stays whole.
    for (; cut < init.size(); ++cut)
        if ((static_cast<unsigned char>(init[cut]) & 0xC0) != 0x80 && kept++ == o.max_char) break;
    init.resize(cut);
    WidgetPtr entry = WidgetText({.widget = {.name = "entry", .parent = m},
                                  .font = WidgetArg<GraphicFontPtr>(player_name_font(init)),
                                  .text = plain_text(init),
                                  .line_height = 5.0});
    entry | Attach(f, 1) | AddEdition({.max_char = o.max_char, .sound = "typing"});
    WidgetPtr caret = WidgetText({.widget = {.name = "carret", .parent = m, .anchor = {0, 0.5}, .color = Vec3(1, 1, 0)},
                                  .font = kit_font(KitFont::small),
                                  .text = kit_text("carret"),
                                  .line_height = 5.0});
    SetBlinking(*caret, 0.0, 1.0, 1.0);
    // Read after the attach, which places the entry. The caret's line is fixed from here on; only
    // its x follows the text.
    const Vec2 entry_at = entry->position;
    Widget* e = entry.get();
    // The caret is anchored on its left side and put half the text's width to the right of the
    // entry's position, so it stays at the end of the name as letters come and go. A text 20 wide
    // puts it 10 to the right.
    caret | Update([e, entry_at](Widget& c) { c.position = Vec2(double(entry_at.x) + e->size.x * 0.5, entry_at.y); });

    // One test, shared by the OK button's visibility and by the accepting code, so the two cannot
    // disagree. Without a test from the caller any name but the empty one passes.
    auto valid = std::make_shared<std::function<bool(const std::string&)>>(
        o.valid_entry ? o.valid_entry : [](const std::string& s) { return !s.empty(); });
    // The Enter key comes here even while OK is hidden, so the name is tested again, and a refused
    // one leaves the box open. The name is copied before the box goes, because the result is
    // called only after the entry has been deleted with it.
    auto accept = [weak_modal, e, valid, result = o.result] {
        WidgetPtr box = weak_modal.lock();
        if (!box || !box->is_input_active()) return;
        const std::string name = GetText(*e);
        if (!(*valid)(name)) return;
        JumpOutAndDelete(*box, {.next = [result, name] {
                                    if (result) result(name);
                                }});
    };
    WidgetPtr ok = kit_button({.text = kit_text("Btn-OK"), .parent = m, .name = "ok", .key = GLFW_KEY_ENTER, .action = accept});
    ok | Attach(f, o.cancel ? 3 : 2);
    Widget* okw = ok.get();
    // Runs after each change of the text: hides OK while the name is not valid, and chooses the
    // font again from the whole name.
    auto follow = [okw, e, valid](Widget&) {
        okw->visible = (*valid)(GetText(*e));
        // A name typed in another script is drawn in the font that has its letters.
        if (auto* t = widget_text_object(*e)) t->font_set(*e, WidgetArg<GraphicFontPtr>(player_name_font(GetText(*e))));
    };
    entry->add_event("TextUpdate", follow);
    // Called once by hand, since no text event has come yet: a box opened with an empty name must
    // start with OK hidden.
    follow(*entry);
    // Without the cancel option neither the button nor the Escape key is added here, so the player
    // has to give a valid name.
    if (o.cancel) {
        // Closes without calling the result, so the caller's name stays as it was.
        auto cancel = [weak_modal] {
            WidgetPtr box = weak_modal.lock();
            if (box && box->is_input_active()) JumpOutAndDelete(*box);
        };
        kit_button({.text = kit_text("Btn-Cancel"), .parent = m, .name = "cancel", .key = GLFW_KEY_ESC, .action = cancel}) |
            Attach(f, 4);
    }
    JumpIn(*modal);
    return modal;
}

}  // namespace korvel
