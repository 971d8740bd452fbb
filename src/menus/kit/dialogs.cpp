/*
 * Builds the kit's framed button and the message boxes made from it, and keeps text within a given
 * width. The error box and the saved-data notice only choose options for showMessageBox, which
 * lays out the caption, the message and one or two buttons on a modal. A button's action makes the
 * modal leave and hands over the caller's procedure to be run next. Long messages are wrapped into
 * several lines, while single text widgets are shrunk or cut with dots.
 */
#include "menus/kit/dialogs.hpp"

#include "physics/dynamics/resources.hpp"
#include "platform/window/glfw.hpp"
#include "text/fonts.hpp"

namespace korvel {

namespace {

// Splits text at spaces into lines no wider than max_width when drawn in font at
// line_height; a single word wider than that gets a line of its own.
std::vector<std::string> wrap_text(const GraphicFontPtr& font, double line_height, const std::string& text, double max_width) {
    // One text object serves for all the measuring below; its text is replaced for each candidate
    // line.
    GraphicText measure({.font = font, .text = text, .desired_line_height = line_height});
    if (!font || measure.size().x <= max_width) return {text};
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // The bound includes the size itself, so a trailing space yields a last empty word; after the
    // last word start is size + 1 and the loop ends. A text of spaces alone can give no lines at
    // all.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        std::string candidate = line.empty() ? word : line + " " + word;
        measure.text_set(candidate);
        // The check for an empty line lets a word wider than the limit stand alone; without it an
        // empty line would be pushed before such a word.
        if (!line.empty() && measure.size().x > max_width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

WidgetPtr kit_button(const KitButtonOptions& o) {
    // An explicit layer wins; otherwise it comes from the parent, or from the root widget when
    // there is no parent.
    const std::optional<int> layer = o.layer ? o.layer : kit_layer(o.parent ? o.parent : widget_root()());
    WidgetPtr b = WidgetText({.widget = {.name = o.name, .layer = layer, .parent = o.parent, .position = o.position},
                              .font = o.font ? *o.font : kit_font(KitFont::small),
                              .text = o.text,
                              .line_height = o.line_height});
    b | AddButtonFrame({.action = o.action,
                        .scale = o.scale,
                        .size = o.size,
                        .alpha = o.alpha,
                        .scale_alpha = o.scale_alpha,
                        .key = o.key,
                        .sound = o.sound});
    return b;
}

WidgetPtr showMessageBox(Widget* parent, MessageBoxOptions o) {
    Widget& over = parent ? *parent : korvel_scene_graph();
    auto run = std::make_shared<MessageBoxOptions>(std::move(o));
    WidgetPtr modal = ShowModal(over, {.done = run->done});
    // The button actions live inside the modal, so they hold it weakly; a strong handle there
    // would make the modal own itself.
    std::weak_ptr<Widget> weak_modal = modal;
    Widget* m = modal.get();
    WidgetPtr frame = kit_plated_frame({.name = "guiMessageBox", .parent = m, .size = {90, 30}, .alpha = 0.9}, "guiBlueFrame");
    // Attach refers to these places by index: 0 is the caption, 2 a one-line message, 3 a lone
    // button, 4 and 5 a pair. Changing the order moves the parts.
    SetAttachPositions(*frame, {{0, -0.6}, {0, -0.3}, {0, 0.0}, {0, 0.6}, {-0.3, 0.6}, {0.3, 0.6}});
    Widget& f = *frame;

    WidgetText({.widget = {.name = "caption", .parent = m, .color = run->caption_color.value_or(Widget_white)},
                .font = kit_font(KitFont::big),
                .text = run->caption,
                .line_height = 7.0}) |
        Attach(f, 0);
    // A message too wide for the box is broken into lines around the middle.
    const WidgetArg<GraphicFontPtr> message_font = run->message_font ? *run->message_font : kit_font(KitFont::small);
    // The limit of 84 leaves 3 units on each side of the 90-wide frame. Lines are measured at
    // height 5 but drawn at 4.5 or less, so wrapped lines come out narrower than measured.
    std::vector<std::string> lines = wrap_text(message_font.value, 5.0, text_data_to_string(run->message.value), 84.0);
    // Also covers an empty result. The message is passed on as given here, while wrapped lines are
    // fixed strings taken at this moment.
    if (lines.size() <= 1) {
        WidgetText({.widget = {.name = "message", .parent = m}, .font = message_font, .text = run->message, .line_height = 5.0}) |
            Attach(f, 2);
    } else {
        const double step = lines.size() > 2 ? 4.2 : 5.0;
        // Centres the block one unit above the middle. Two lines have a step of 5 and stand at
        // -3.5 and 1.5; three have a step of 4.2 and stand at -5.2, -1 and 3.2.
        const double top = -0.5 * step * double(lines.size() - 1) - 1.0;
        for (std::size_t i = 0; i < lines.size(); ++i)
            WidgetText({.widget = {.name = "message", .parent = m, .position = {0, top + step * double(i)}},
                        .font = message_font,
                        .text = plain_text(lines[i]),
                        .line_height = step * 0.9});
    }

    // Each button leaves first, then calls its procedure; the modal's end calls done.
    auto leave_with = [weak_modal](Thunk then) {
        return [weak_modal, then] {
            WidgetPtr box = weak_modal.lock();
            // A press is ignored when the box is gone or is not taking input, so the procedure
            // does not run either.
            if (!box || !box->is_input_active()) return;
            JumpOutAndDelete(*box, {.next = then});
        };
    };
    auto button = [&](WidgetArg<TextValue> text, const std::string& name, int at, std::optional<int> key, Thunk then) {
        kit_button({.text = std::move(text), .parent = m, .name = name, .key = key, .action = leave_with(std::move(then))}) |
            Attach(f, at);
    };
    // Yes and No come before Cancel, and Cancel before a lone OK. Giving one of yes and no still
    // shows both buttons, the other with an empty procedure. With ok cleared and nothing else
    // given, the box has no button and no key to close it.
    if (run->yes || run->no) {
        button(kit_text("Btn-Yes"), "yes", 4, GLFW_KEY_ENTER, run->yes.value_or(Thunk{}));
        button(kit_text("Btn-No"), "no", 5, GLFW_KEY_ESC, run->no.value_or(Thunk{}));
    } else if (run->cancel) {
        button(run->ok_caption.value_or(kit_text("Btn-OK")), "ok", 4, GLFW_KEY_ENTER, run->ok.value_or(Thunk{}));
        button(run->cancel_caption.value_or(kit_text("Btn-Cancel")), "cancel", 5, GLFW_KEY_ESC, *run->cancel);
    } else if (run->ok) {
        button(run->ok_caption.value_or(kit_text("Btn-OK")), "ok", 3, GLFW_KEY_ENTER, *run->ok);
    }
    JumpIn(*modal);
    return modal;
}

// Passes ok and cancel on as optionals, so the choice of buttons stays with showMessageBox:
// without cancel there is OK alone.
WidgetPtr showErrorBox(Widget* parent, ErrorBoxOptions o) {
    return showMessageBox(parent, {.caption_color = Vec3(1, 0, 0),
                                   .caption = kit_text("ErrorBox-Caption"),
                                   .message = std::move(o.message),
                                   .ok = std::move(o.ok),
                                   .cancel = std::move(o.cancel),
                                   .done = std::move(o.done)});
}

// Returns null when there is no notice, so a caller must check before using the result.
WidgetPtr show_saved_data_notice(Widget* parent, const std::optional<std::string>& notice_tag) {
    if (!notice_tag) return nullptr;
    return showMessageBox(parent, {.message = kit_text(*notice_tag)});
}

Widget& fit_text_width(Widget& w, double width, TextFit how) {
    // The test for zero width also protects the division below.
    if (!widget_text_object(w) || w.size.x <= width || w.size.x <= 0.0) return w;
    // A text 20 wide in a width of 15 gets three quarters of its present scale.
    if (how == TextFit::shrink) return SetScale(w, GetScale(w) * width / w.size.x);
    // No name fits more characters than this in a panel; measuring stops there, so that a
    // name of any length costs the same.
    constexpr std::size_t most = 64;
    // Works on code points, so that a cut never splits a character of several bytes.
    std::u32string chars = utf8_to_code_points(GetText(w));
    if (chars.size() > most) chars.resize(most);
    auto with_dots = [&](std::size_t n) { return code_points_to_utf8(std::u32string_view(chars).substr(0, n)) + "..."; };
    // The longest beginning that fits with its dots (widths grow with the characters kept).
    std::size_t fits = 0, over = chars.size();
    // Halves the range between a length taken to fit and one taken not to. With 10 characters of
    // which 7 fit, it tries 5, 7 and 8 and stops at 7; 64 characters take six tries.
    while (over - fits > 1) {
        const std::size_t mid = (fits + over) / 2;
        SetText(w, plain_text(with_dots(mid)));
        (w.size.x <= width ? fits : over) = mid;
    }
    // The last try may have been one too wide, so the result is set again. If not even one
    // character fits, only the dots remain.
    return SetText(w, plain_text(with_dots(fits)));
}

}  // namespace korvel
