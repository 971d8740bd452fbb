/*
 * Builds bars along the bottom edge of a screen and a column of link buttons in its top-right
 * corner. A bar is a container whose band, corners and button area exist before the caller's
 * initialiser fills them, and that initialiser runs before the bar is returned. Closing goes
 * through the bar's "quit" event, so the buttons and close_bar share one path with a flag against
 * a second run. Button actions that close the bar hold it weakly and start the close before
 * calling the caller's procedure. The pause bar combines these pieces and adds a mode hint whose
 * arrows swap it for a neighbour's.
 */
#include "menus/kit/bars.hpp"

#include "physics/dynamics/resources.hpp"
#include "platform/window/glfw.hpp"

namespace korvel {

namespace {

// Positions assume a view 120 by 75 units around the origin with y growing downwards, so 37.5 is
// the bottom edge and -37.5 the top.
constexpr Vec2 left_corner_position{-60, 37.5};
constexpr Vec2 right_corner_position{60, 37.5};

// State the "quit" handler keeps between calls. The band is held weakly because the handler
// belongs to the bar, above the band in the tree, and should not prolong the band's life.
struct BarParts {
    std::weak_ptr<Widget> band;
    bool closing = false;
};

}  // namespace

// Only raises the event; the handler installed by WidgetKorvelBar does the work. Calling it again
// while the bar fades out has no effect.
void close_bar(Widget& bar) { bar.exec_event("quit"); }

WidgetPtr WidgetKorvelBar(KorvelBarOptions o) {
    Widget* parent = o.parent ? o.parent : &korvel_scene_graph();
    WidgetPtr bar = WidgetContainer({.name = o.name, .layer = kit_layer(parent), .parent = parent});
    WidgetPtr band = WidgetImage({.widget = {.name = "band", .layer = KorvelTopLayer, .parent = bar.get(), .size = {250, 12},
                                             .position = {0, 47.5}, .alpha = 0.6},
                                  .texture = kit_texture("guiBlack")});
    WidgetPtr left = WidgetContainer({.name = "left-corner", .parent = bar.get(), .position = left_corner_position});
    WidgetPtr right = WidgetContainer({.name = "right-corner", .parent = bar.get(), .position = right_corner_position});
    WidgetPtr buttons = WidgetContainer({.name = "buttons", .layer = KorvelTopLayer, .parent = bar.get(), .position = {0, 64.0}});
    // Both parts start lower than their resting place and move up: the band from 43.6 to 37.5, the
    // buttons from 64 to 32.5, which is 5 units above the bottom edge.
    MovingY(*band, {.duration = 0.0025, .init = 43.6, .target = 37.5});
    MovingY(*buttons, {.duration = 0.0025, .init = 64.0, .target = 32.5});
    // Set before the fade starts, so that the bar rises from invisible to 1 instead of showing at
    // full strength first.
    bar->alpha = 0.0;
    Fading(*bar, {.duration = 0.25, .target = 1.0});

    auto parts = std::make_shared<BarParts>();
    parts->band = band;
    Widget* self = bar.get();
    bar->add_event("quit", [parts](Widget& b) {
        // A second "quit" can come from another button or key during the fade; without this check
        // it would start a second slide and a second deletion.
        if (parts->closing) return;
        parts->closing = true;
        // The band starts down 0.25 after the close, halfway through the bar's fade of 0.5.
        // Deleting the bar is left to the fade, so the bar still exists while the button's own
        // action runs.
        if (WidgetPtr band = parts->band.lock()) MovingY(*band, {.init_delay = 0.25, .duration = 0.5, .target = 47.5});
        FadeOutAndDelete(b, {.init_delay = 0.0, .duration = 0.5});
    });

    Widget* button_parent = buttons.get();
    // The maker holds plain pointers to the bar and its button area, so a copy kept by an
    // initialiser may be called only while the bar exists.
    BarButtonMaker maker = [self, button_parent](const BarButton& e) {
        std::weak_ptr<Widget> weak_bar = self->shared();
        // The action and the stay flag are copied, since the entry is gone by the time of a press.
        // The close comes first, so whatever the action opens appears while this bar is already
        // leaving; with stay set, only the action runs.
        Thunk press = [weak_bar, action = e.action, stay = e.stay] {
            if (!stay)
                if (WidgetPtr b = weak_bar.lock()) close_bar(*b);
            if (action) action();
        };
        // The x of an entry is relative to the button area, which sits at the middle of the bar.
        // Without a line height the text takes half the button's height: 4 for the default size of
        // 18 by 8.
        WidgetPtr b = WidgetText({.widget = {.name = "bar-button", .parent = button_parent, .position = {e.x, 0}},
                                  .font = kit_font(KitFont::small),
                                  .text = e.text,
                                  .line_height = e.line_height.value_or(e.size.y * 0.5)});
        b | AddButtonFrame({.action = press, .scale = 1.2, .size = e.size, .alpha = 0.3, .scale_alpha = 20.0, .sound = "select-btn"});
        // The tip's place is on the screen, above the band, not below the bar's buttons.
        if (e.tip) b | AddTip({.tip = {*e.tip}, .position = {30, 29}});
        return b;
    };
    if (o.initialize) {
        // This struct lives only for the call below. An initialiser whose callbacks run later must
        // copy the pointers or weak handles out of it, as showPauseBar does, and not keep the
        // reference.
        KorvelBar k{bar.get(), band.get(), left.get(), right.get(), buttons.get()};
        o.initialize(k, maker);
    }
    return bar;
}

// Neither button sets stay, so both answers close the bar before their procedure runs, and an
// empty procedure just closes it. The buttons are 10 wide with centres 12 apart, which leaves a
// gap of 2. No key is bound to either.
WidgetPtr showQuestionBar(QuestionBarOptions o) {
    return WidgetKorvelBar({.parent = o.parent, .name = "QuestionBar", .initialize = [o](KorvelBar& bar, const BarButtonMaker& make) {
                                WidgetText({.widget = {.name = "question", .parent = bar.bar, .position = o.position},
                                            .font = kit_font(KitFont::big),
                                            .text = o.question,
                                            .line_height = 8.0});
                                make({.text = kit_text("BarBtn-Yes"), .x = -6, .action = o.yes, .size = {10, 8}});
                                make({.text = kit_text("BarBtn-No"), .x = 6, .action = o.no, .size = {10, 8}});
                            }});
}

// The column hangs from the top-right corner of the parent's area. Entries are stacked in the
// order in which the initialiser makes them, and an entry that is not made leaves no gap.
WidgetPtr MenuHyperlinks(Widget& parent, MenuHyperlinksOptions o) {
    WidgetPtr links = WidgetContainer({.name = "hyperlinks", .layer = o.layer, .parent = &parent, .position = {60, -37.5}});
    Widget* column = links.get();
    // Shared, not a plain local, so that every copy of the maker counts the same rows and the
    // count outlives this function.
    auto count = std::make_shared<int>(0);
    HyperlinkMaker maker = [column, count, o](const HyperlinkEntry& e) {
        // Rows are half a unit closer than the buttons are high. With a height of 5 the step is
        // 4.5, so a column starting at y 12 has its rows at 12, 16.5, 21 and so on.
        const double step = o.size.y - 0.5;
        const double y = o.y + double((*count)++) * step;
        WidgetPtr b = WidgetText({.widget = {.name = "hyperlink", .parent = column, .position = {10, y}},
                                  .font = kit_font(KitFont::small),
                                  .text = e.text,
                                  .line_height = o.line_height});
        b | AddButtonFrame({.action = e.action,
                            .scale = 1.1,
                            .size = o.size,
                            .alpha = o.button_alpha,
                            .scale_alpha = 20.0,
                            .key = e.key,
                            .sound = "sm-btn"});
        if (e.tip) b | AddTip({.tip = {*e.tip}, .line_height = 3.0, .position = {0, -35}});
        // Each row is created 10 units beyond the right edge and slides to 10 units inside it once
        // the delay has passed.
        MovingX(*b, {.init_delay = o.init_delay, .duration = 0.5, .target = -10.0});
        return b;
    };
    if (o.initialize) o.initialize(maker);
    return links;
}

namespace {

// The hint of a mode with arrows to its neighbours' hints, each shown only when that
// neighbour has messages of its own.
void show_mode_hint(Widget& container, const GameMode& mode, const PauseBarOptions& o) {
    // A mode without messages, or a caller without a hint function, gets neither hint nor arrows.
    // Only the first message of a mode is shown.
    if (mode.info_messages.empty() || !o.show_hint) return;
    WidgetPtr hint = o.show_hint(container, mode.info_messages.front());
    if (!hint) return;
    // The arrows must not own the hint: they detect its end by this handle expiring.
    std::weak_ptr<Widget> weak_hint = hint;
    // Runs at once, so it may capture by reference. The action it builds runs later and copies
    // what it needs, except the neighbour, a plain pointer to a mode that must outlive the bar.
    auto arrow = [&](const GameMode* neighbour, double x, int key, int frame, double out) {
        // A null neighbour means there is no mode on that side; the arrow is left out, and its key
        // with it.
        if (!neighbour || neighbour->info_messages.empty()) return;
        std::weak_ptr<Widget> weak_container = container.shared();
        WidgetPtr a = WidgetImage({.widget = {.name = "hint-arrow", .parent = &container, .size = {5.047, 5.047}, .position = {x, 51}},
                                   .texture = kit_texture("guiSelectionArrows", 2, 2),
                                   .frame = frame});
        a | AddButtonAlpha({.action =
                                [weak_container, weak_hint, neighbour, out, o] {
                                    WidgetPtr c = weak_container.lock();
                                    if (!c) return;
                                    startSound("puzzle-arrow-btn", {.level1 = "select"});
                                    // The old hint may have closed already, and then there is
                                    // nothing to slide. Otherwise it moves 100 units towards the
                                    // side of the pressed arrow and is deleted at the end of the
                                    // move.
                                    if (WidgetPtr h = weak_hint.lock())
                                        MovingX(*h, {.duration = 0.5, .target = double(h->position.x) + out, .ending_action = [](Widget& x) {
                                                         Delete(x);
                                                     }});
                                    // The old arrows go once this press is over; the new hint
                                    // brings its own.
                                    for (const WidgetPtr& d : c->children())
                                        if (d->name == "hint-arrow") {
                                            // Hidden at once but deleted later: one of these
                                            // arrows owns the action now running, and deleting
                                            // here would also change the list of children being
                                            // walked.
                                            Hide(*d);
                                            std::weak_ptr<Widget> gone = d;
                                            Delayed(nullptr, 0.0, [gone] {
                                                if (WidgetPtr x = gone.lock()) Delete(*x);
                                            });
                                        }
                                    // Must follow the loop above, because the new arrows carry the
                                    // same name in the same container and would be hidden and
                                    // deleted with the old ones.
                                    show_mode_hint(*c, *neighbour, o);
                                },
                            .key = key,
                            .alpha_min = 1.0,
                            .alpha_max = 1.6});
        a | AddButtonScale({.scale_min = 1.0, .scale_max = 1.4});
        // The hint closes itself a while after it came: its arrows go with it, or they would
        // stay on the bar leading from nothing.
        a | Update([weak_hint, gone = false](Widget& self) mutable {
            if (gone || !weak_hint.expired()) return;
            gone = true;
            Hide(self);
            std::weak_ptr<Widget> arrow = self.shared();
            Delayed(nullptr, 0.0, [arrow] {
                if (WidgetPtr x = arrow.lock()) Delete(*x);
            });
        });
        a->alpha = 0.0;
        Fading(*a, {.duration = 0.5, .target = 1.0});
    };
    // The sign of the last number matches the arrow's side, so the left arrow sends the old hint
    // left and the right arrow sends it right.
    arrow(previous(mode), -34, GLFW_KEY_LEFT, 0, -100);
    arrow(next(mode), 34, GLFW_KEY_RIGHT, 1, 100);
}

}  // namespace

// Everything is built inside the bar's initialiser, so closing the bar removes the veil, the
// texts, the links and the hints with it.
WidgetPtr showPauseBar(PauseBarOptions o) {
    return WidgetKorvelBar({.parent = o.parent, .name = "PauseBar", .initialize = [o](KorvelBar& bar, const BarButtonMaker&) {
        std::weak_ptr<Widget> weak_bar = bar.bar->shared();
        // The veil is as large as the whole view and is made first, before the texts and buttons
        // that share its layer.
        WidgetImage({.widget = {.name = "veil", .layer = KorvelTopLayer, .parent = bar.bar, .size = {120, 75}, .alpha = 0.5,
                                .color = Vec3(0, 0, 0.2)},
                     .texture = kit_texture("guiWhite")});
        WidgetText({.widget = {.name = "pause", .layer = KorvelTopLayer, .parent = bar.left_corner, .anchor = {0, 1},
                               .position = {5, -1.5}, .alpha = 2.0},
                    .font = kit_font(KitFont::big),
                    .text = kit_text("BarBtn-Pause"),
                    .line_height = 8.0,
                    .additive = true});
        // The same word flipped by a negative vertical scale and drawn faintly, as a reflection
        // under the first. A change to the text or line height above has to be made here too.
        WidgetText({.widget = {.name = "pause-mirror", .layer = KorvelTopLayer, .parent = bar.left_corner, .anchor = {0, 1},
                               .position = {5, -5.1}, .scale = {1, -1}, .alpha = 0.1},
                    .font = kit_font(KitFont::big),
                    .text = kit_text("BarBtn-Pause"),
                    .line_height = 8.0,
                    .additive = true});
        startSound("pause-bar", {.level1 = "in"});

        // Resume and Restart: the closing sound, the bar closes, then the session goes on.
        auto closing = [weak_bar](Thunk then) {
            // The weak handle lets a press be harmless once the bar is gone; the sound and the
            // procedure still run in that case.
            return [weak_bar, then] {
                startSound("pause-bar", {.level1 = "out"});
                if (WidgetPtr b = weak_bar.lock()) close_bar(*b);
                if (then) then();
            };
        };
        // Captures by reference, so it may be used only within this initialiser. The buttons are
        // 18 wide and their centres at -28 and -10 are 18 apart, so they meet without a gap.
        auto corner_button = [&](const char* tag, Vec2 at, std::optional<int> key, Thunk then) {
            kit_button({.text = kit_text(tag),
                        .parent = bar.right_corner,
                        .name = tag,
                        .position = at,
                        .size = {18, 8},
                        .line_height = 4.0,
                        .scale = 1.1,
                        .alpha = 0.7,
                        .scale_alpha = 20.0,
                        .sound = "pause-btn",
                        .key = key,
                        .action = closing(std::move(then)),
                        .layer = KorvelTopLayer});
        };
        corner_button("BarBtn-Resume", {-28, -5}, GLFW_KEY_SPACE, o.resume);
        corner_button("BarBtn-Restart", {-10, -5}, std::nullopt, o.restart);

        // A plain pointer is enough here: the links that use it are inside the bar and go when it
        // goes.
        Widget* over = bar.bar;
        MenuHyperlinks(*bar.bar, {.initialize =
                                      [&](const HyperlinkMaker& link) {
                                          link({.text = o.menu_title, .tip = o.menu_tip, .action = [weak_bar, menu = o.menu] {
                                                    if (WidgetPtr b = weak_bar.lock()) close_bar(*b);
                                                    if (menu) menu();
                                                }});
                                          // Options and Rules open over the bar and do not close
                                          // it, so the player comes back to the pause bar
                                          // afterwards.
                                          link({.text = kit_text("MenuBtn-Options"),
                                                .tip = kit_text("MenuBtnTip-Options"),
                                                .action = [over, options = o.options] {
                                                    if (options)
                                                        options(*over);
                                                    else
                                                        showKorvelOptions(over);
                                                }});
                                          // Needs both the window and a mode to pass to it.
                                          // Without this entry Quit moves up one row, from 25.5 to
                                          // 21 at the default y of 12.
                                          if (o.rules_window && o.game_mode)
                                              link({.text = kit_text("QuestMenuBtn-Rules"),
                                                    .tip = kit_text("QuestMenuBtnTip-Rules"),
                                                    .action = [over, rules = o.rules_window, mode = o.game_mode] { rules(*over, *mode); }});
                                          // ESC is bound through this entry alone, so the key
                                          // exists only when a quit procedure was given; the
                                          // action can therefore call it unchecked.
                                          if (o.quit)
                                              link({.text = kit_text("MenuBtn-Quit"),
                                                    .tip = kit_text("MenuBtnTip-Return-to-menu"),
                                                    .action = [weak_bar, quit = o.quit] {
                                                        if (WidgetPtr b = weak_bar.lock()) close_bar(*b);
                                                        quit();
                                                    },
                                                    .key = GLFW_KEY_ESC});
                                      },
                                  .layer = KorvelTopLayer,
                                  .y = o.y});
        if (o.game_mode) {
            // The hints have their own container, so that the search for old arrows by name sees
            // nothing else of the bar. An arrow at y 51 in it stands at y 6 of the bar.
            WidgetPtr hints = WidgetContainer({.name = "hints", .layer = KorvelTopLayer, .parent = bar.bar, .position = {0, -45}});
            show_mode_hint(*hints, *o.game_mode, o);
        }
    }});
}

}  // namespace korvel
