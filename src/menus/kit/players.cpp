// The player manager and the player panel.
#include <array>

#include "foundation/format.hpp"
#include "menus/kit/dialogs.hpp"
#include "modes/saved_file.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/window/glfw.hpp"

namespace korvel {

namespace {

// Ranks scores against a table of thresholds, runs the dialog that adds, renames, deletes and
// selects players, and draws the panel showing who is playing. The dialog's state sits in one
// shared object owned by its modal widget; buttons and keys change the players list through it,
// then redraw the names and save. The panels share one builder for the frame and the name, and two
// of them add results read from the player's saved data. The scored panel also compares the
// present rank with that of the last recorded score, to announce a rise once.
constexpr std::array<std::int64_t, 11> rank_thresholds{0,          2'000'000,  5'000'000,  10'000'000, 15'000'000, 20'000'000,
                                                       25'000'000, 30'000'000, 40'000'000, 50'000'000, 100'000'000};
// The number of names shown at once, and also how far the page keys and the scroll arrows move the
// selection.
constexpr int lines_per_page = 6;
constexpr double line_step = 4.6;

}  // namespace

// Gives the place of the highest threshold the score has reached, from 0 to 10. The loop keeps the
// last match, so the table must stay in ascending order. 12'000'000 passes 0, 2, 5 and 10 million
// and gives 3; exactly 2'000'000 already gives 1, and a negative score gives 0.
int player_rank(std::int64_t score) {
    int r = 0;
    for (std::size_t i = 0; i < rank_thresholds.size(); ++i)
        if (score >= rank_thresholds[i]) r = int(i);
    return r;
}

// The score at which the next rank begins, or nothing at the top rank. 7'000'000 is rank 2, so the
// answer is the entry at 3, 10'000'000; from 100'000'000 on the next place would be past the
// table's end.
std::optional<std::int64_t> next_rank_score(std::int64_t score) {
    const int r = player_rank(score);
    if (r + 1 >= int(rank_thresholds.size())) return std::nullopt;
    return rank_thresholds[std::size_t(r + 1)];
}

// The pointer belongs to the players list and can be null when nobody is current.
KorvelLocalPlayer* GetCurrentPlayer() { return the_korvel_local_data().players_list().current_player(); }

// ---- the player manager ---------------------------------------------------------------------

namespace {

// What the player manager's closures share. The modal widget holds the only lasting strong
// reference, so the plain pointers to it in the buttons and keys stay good as long as the modal
// does; code that may run later has to check the modal first.
struct Manager {
    KorvelLocalPlayersList* players = nullptr;
    // Weak because the modal owns this object: a strong pointer back would keep both alive for
    // ever.
    std::weak_ptr<Widget> modal;
    Widget* list = nullptr;  // the names' column
    // A copy of the list's names from the last refresh. The two indices below refer to it, so
    // refresh must run after any change to the players.
    std::vector<std::string> names;
    // The line the buttons act on. It is not the current player, who changes only when Select is
    // pressed.
    std::size_t selected = 0;
    std::size_t first = 0;  // the first name shown

    // Null once the modal has gone. The lock is dropped on return, so the pointer is for immediate
    // use and not for keeping.
    Widget* box() const { return modal.lock().get(); }

    // Reads the names again, brings the selection and the scroll position back into range, and
    // builds the visible lines anew. Everything that changes the players or the selection ends
    // here.
    void refresh() {
        names = players ? players->list_player_names() : std::vector<std::string>{};
        // After the last name of the list is deleted the selection moves up to the new last one;
        // an empty list puts it at 0.
        if (selected >= names.size()) selected = names.empty() ? 0 : names.size() - 1;
        // The window moves just enough to hold the selection. With ten names and first at 0,
        // selecting 7 gives first = 7 + 1 - 6 = 2, which shows 2 to 7.
        if (selected < first) first = selected;
        if (selected >= first + lines_per_page) first = selected + 1 - lines_per_page;
        // Keeps the page full when the list gets shorter: with first at 4 and nine names left, 4 +
        // 6 is past the end and first becomes 3. The size is compared before the subtraction
        // because it is unsigned and would wrap for a list shorter than a page.
        if (first + lines_per_page > names.size()) first = names.size() > lines_per_page ? names.size() - lines_per_page : 0;
        // Goes through a copy of the children, since each removal changes the list being walked.
        for (const WidgetPtr& c : std::vector<WidgetPtr>(list->children())) c->remove_from_parent();
        const std::string current = players && players->current_player_name() ? *players->current_player_name() : std::string();
        for (std::size_t i = first; i < names.size() && i < first + lines_per_page; ++i) {
            const double y = -11.5 + line_step * double(i - first);
            // The bar marks the selected line, while the colour of the name marks the current
            // player; one line may have both.
            if (i == selected)
                WidgetImage({.widget = {.name = "selected", .parent = list, .size = {38, 4.4}, .position = {0, y}, .alpha = 0.9},
                             .texture = kit_texture("guiSelectionFrameG")});
            WidgetPtr n = WidgetText({.widget = {.name = "player-name",
                                                 .parent = list,
                                                 .position = {0, y},
                                                 .color = names[i] == current ? Vec3(1, 0.85, 0.3) : Widget_white},
                                      .font = WidgetArg<GraphicFontPtr>(player_name_font(names[i])),
                                      .text = plain_text(names[i]),
                                      .line_height = 4.0});
            // Long names are fitted to 36, inside the bar's 38. This comes before the width is set
            // by hand below, which widens only the area for the pointer.
            fit_text_width(*n, 36);
            // The index is copied for the click, and stays right because every refresh replaces
            // the lines together with their handlers.
            const std::size_t at = i;
            Manager* self = this;
            n | AddMouseEvents({.click = [self, at](Widget&) {
                self->selected = at;
                self->refresh();
            }});
            n->size.x = 38;  // the whole line answers the pointer
        }
    }
    // Moves the selection and stops at the ends without wrapping: from 2, a page up of -6 gives 0.
    // The sum is done in int so that it can go below zero before it is clamped. At an end already,
    // nothing is redrawn and no sound is played.
    void move(int by) {
        if (names.empty()) return;
        const int s = std::clamp(int(selected) + by, 0, int(names.size()) - 1);
        if (std::size_t(s) == selected) return;
        selected = std::size_t(s);
        startSound("list-btn", {.level1 = "hover-in"});
        refresh();
    }
    // The selected name, or nothing when the list is empty or absent; the buttons that act on a
    // player test this first.
    std::optional<std::string> chosen() const {
        if (selected < names.size()) return names[selected];
        return std::nullopt;
    }
    void message(const WidgetArg<TextValue>& text) {
        showMessageBox(box(), {.caption = kit_text("PlayerMenu-Message"), .message = text});
    }
    // Saves; a failure is shown and the change stays in memory.
    void save() {
        if (players && players->save().is_failed()) showErrorBox(box(), {.message = kit_text("ErrorCantSavePlayer")});
    }
    bool has_list() const { return players != nullptr; }
    void ask_new_player(bool can_cancel);
};

// Asks for a name and adds a player with it. With can_cancel false the player must end up with a
// name: the entry has no Cancel, and a refusal by the list asks again. With can_cancel true a
// refusal only shows its message.
void Manager::ask_new_player(bool can_cancel) {
    if (!has_list()) return;
    Manager* self = this;
    // The result comes after the entry box has closed, when the manager may be gone as well. This
    // weak pointer is tested before self is used, since self does not keep the manager alive.
    std::weak_ptr<Widget> alive = modal;
    showNameEntry(box(), {.caption = kit_text("PlayerMenuBox-EnterName"),
                          .init = text("PlayerMenu-InitName")->get().text,
                          .result =
                              [self, alive, can_cancel](const std::string& name) {
                                  if (alive.expired()) return;
                                  self->players->add(
                                      name,
                                      [self, name] {
                                          // A list left without anyone gets the new player as its current one.
                                          if (!self->players->current_player()) self->players->select(name);
                                          // The first refresh brings the new name into the names,
                                          // so that the loop can find its place; the second
                                          // scrolls to it and draws it selected. Without the first
                                          // the search would run over the old list.
                                          self->refresh();
                                          for (std::size_t i = 0; i < self->names.size(); ++i)
                                              if (self->names[i] == name) self->selected = i;
                                          self->refresh();
                                          self->save();
                                      },
                                      [self, can_cancel](const std::string& tag) {
                                          // The list gives the reason for a refusal as a text tag,
                                          // which is shown in the current language.
                                          self->message(kit_text(tag));
                                          if (!can_cancel) self->ask_new_player(false);
                                      });
                              },
                          .cancel = can_cancel});
}

}  // namespace

// Without a parent the dialog opens over the whole scene, and without a list it works on the local
// players.
WidgetPtr showChangePlayer(Widget* parent, PlayerManagerOptions o) {
    Widget& over = parent ? *parent : korvel_scene_graph();
    auto mgr = std::make_shared<Manager>();
    mgr->players = o.players ? o.players : &the_korvel_local_data().players_list();
    // The modal gets no closing action of its own: the caller's done is run only by the Select
    // button, so leaving with Escape does not report a choice.
    WidgetPtr modal = ShowModal(over, {.done = {}});
    // Ties the manager's life to the modal's. Without it the manager would be destroyed when this
    // function returns, and the closures below would point at nothing.
    modal->add_strong_reference(mgr);
    mgr->modal = modal;
    Widget* m = modal.get();
    WidgetImage({.widget = {.name = "guiPlayersFrame", .parent = m, .size = {120, 75}}, .texture = kit_opaque_texture("guiInfoFramePlayer")});
    WidgetText({.widget = {.name = "title", .parent = m, .position = {0, -30}},
                .font = kit_font(KitFont::hud_red),
                .text = kit_text("PlayerMenu-Title"),
                .line_height = 7.0});
    kit_plated_frame({.name = "guiGreenFrame", .parent = m, .size = {42, 31.5}, .position = {-14, 2}}, "guiGreenFrame");
    // Must be set before the first refresh, which fills this container. The tree keeps the widget
    // alive, so a plain pointer serves.
    mgr->list = WidgetContainer({.name = "names", .parent = m, .position = {-14, 2}}).get();
    Manager* g = mgr.get();
    // The dialog opens with the current player selected, and the refresh after it scrolls to that
    // line. Without a current player the first name is selected.
    if (const std::optional<std::string>& current = mgr->players->current_player_name()) {
        const auto names = mgr->players->list_player_names();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == *current) mgr->selected = i;
    }
    mgr->refresh();

    // Both arrows use the same picture, turned 90 degrees one way or the other. Each moves by a
    // whole page, up for -1 and down for 1.
    for (int side : {-1, 1}) {
        WidgetPtr arrow = WidgetImage({.widget = {.name = side < 0 ? "scroll-up" : "scroll-down", .parent = m, .size = {3, 3},
                                                  .position = {10, side < 0 ? -10.5 : 14.5}, .angle = 90.0 * side},
                                       .texture = kit_texture("guiSelectionArrows", 2, 2),
                                       .frame = 1});
        arrow | AddButtonScale({.action = [g, side] {
            startSound("options-btn", {.level1 = "sm-btn"});
            g->move(side * lines_per_page);
        },
                                .scale_min = 1.0,
                                .scale_max = 1.3});
    }
    m->add_event("keys", [](Widget&) {});
    modal | AddKey(GLFW_KEY_UP, [g] { g->move(-1); }) | AddKey(GLFW_KEY_DOWN, [g] { g->move(1); }) |
        AddKey(GLFW_KEY_PAGEUP, [g] { g->move(-lines_per_page); }) | AddKey(GLFW_KEY_PAGEDOWN, [g] { g->move(lines_per_page); });

    // Makes an action that closes the dialog and then runs the given thunk once the box has gone.
    // A dialog that has gone or does not take input, for instance under another box, is left
    // alone.
    auto close = [g](Thunk then) {
        return [g, then] {
            WidgetPtr box = g->modal.lock();
            if (!box || !box->is_input_active()) return;
            JumpOutAndDelete(*box, {.next = then});
        };
    };
    // The tag serves both as the button's text and as its widget name. The buttons stand nine
    // units apart in one column, from -12 to 15.
    auto button = [&](const char* tag, double y, Thunk action) {
        kit_button({.text = kit_text(tag),
                    .parent = m,
                    .name = tag,
                    .position = {28, y},
                    .size = {20, 8},
                    .scale = 1.1,
                    .alpha = 0.4,
                    .scale_alpha = 5.0,
                    .sound = "sm-btn",
                    .action = std::move(action)});
    };
    button("PlayerMenuBtn-Add", -12, [g] { g->ask_new_player(true); });
    // The old name is copied when the entry opens, and the rename goes by that copy, not by the
    // line selected when the answer comes.
    button("PlayerMenuBtn-Rename", -3, [g] {
        if (!g->has_list()) return;
        const std::optional<std::string> old = g->chosen();
        if (!old) return;
        showNameEntry(g->box(), {.caption = kit_text("PlayerMenuBox-RenamePlayer"),
                                 .init = *old,
                                 .result =
                                     [g, old](const std::string& name) {
                                         // An unchanged name ends here, before the list could take
                                         // it for one already in use.
                                         if (name == *old) return;
                                         g->players->rename(
                                             *old, name,
                                             [g] {
                                                 g->refresh();
                                                 g->save();
                                             },
                                             [g](const std::string& tag) { g->message(kit_text(tag)); });
                                     },
                                 .valid_entry = [](const std::string& s) { return !s.empty(); }});
    });
    // Asks before deleting, with the name as the message. The name is fixed when the question
    // opens, so the player removed is the one shown in it.
    button("PlayerMenuBtn-Delete", 6, [g] {
        if (!g->has_list()) return;
        const std::optional<std::string> name = g->chosen();
        if (!name) return;
        showMessageBox(g->box(), {.caption = kit_text("PlayerMenuBox-Confirm"),
                                  .message = plain_text(*name),
                                  .ok = [g, name] {
                                      g->players->remove(*name, [g] {
                                          // The refresh comes first because the test for an empty
                                          // list below reads the names it has just fetched.
                                          g->refresh();
                                          g->save();
                                          // Nobody left to play: a new player is asked for at once.
                                          if (g->names.empty()) g->ask_new_player(false);
                                      });
                                  },
                                  .ok_caption = kit_text("PlayerMenuBtn-Delete"),
                                  .cancel = Thunk{}});
    });
    // Makes the selected player the current one and saves before closing, so that the caller's
    // done finds the choice made. No separate test for the list is needed: without one there are
    // no names, and nothing is chosen.
    button("PlayerMenuBtn-Select", 15, [g, close, done = o.done] {
        const std::optional<std::string> name = g->chosen();
        if (!name) return;
        g->players->select(*name);
        g->save();
        close(done)();
    });
    modal | AddKey(GLFW_KEY_ESC, close({}));
    JumpIn(*modal);
    return modal;
}

// ---- the player panel ----------------------------------------------------------------------

namespace {

// Builds what the panels have in common: the frame with the player's name as a button that runs
// the action. The frame's picture is handed back through image, so that callers can hang their own
// texts on it; the tree owns it.
WidgetPtr player_panel(Widget& parent, KorvelLocalPlayer& player, Thunk action, Widget*& image) {
    // The position is minus half of the scene's 120 by 75, its upper left corner. The layer is
    // named only when the parent has none to pass down.
    WidgetPtr panel = WidgetContainer({.name = "PlayerInfo", .layer = kit_layer(&parent), .parent = &parent, .position = {-60, -37.5}});
    WidgetPtr frame = WidgetImage({.widget = {.name = "guiPlayerInfo", .parent = panel.get(), .size = {30, 20}, .position = {16, 11},
                                              .alpha = 0.9},
                                   .texture = kit_opaque_texture("guiPlayerInfo"),
                                   .additive = true});
    image = frame.get();
    WidgetPtr name = WidgetText({.widget = {.name = "player-name", .parent = image, .position = {0, -4.8}},
                                 .font = WidgetArg<GraphicFontPtr>(player_name_font(player.name())),
                                 .text = plain_text(player.name()),
                                 .line_height = 5.0});
    // A long name is fitted to 27, within the picture's width of 30.
    fit_text_width(*name, 27);
    name | AddButtonScale({.action = std::move(action), .scale_min = 1.0, .scale_max = 1.2}) | AddButtonSound("player-btn", true);
    return panel;
}

}  // namespace

WidgetPtr ShowPlayerInfo(Widget& parent, const GameMode& mode, KorvelLocalPlayer& player, Thunk action, PlayerInfoOptions o) {
    Widget* image = nullptr;
    WidgetPtr panel = player_panel(parent, player, std::move(action), image);
    // The delayed part keeps plain pointers to the player and the parent, so both must still exist
    // when it runs. The mode's name is copied, so the mode itself need not.
    KorvelLocalPlayer* p = &player;
    const std::string mode_name = mode.name;
    Widget* screen = &parent;
    Delayed(image, o.delay, [image, screen, p, mode_name, o] {
        // Kept as the stored value, besides the integer below, so that it can be written back in
        // its own form. A player without a score counts as 0.
        const Value stored = player_get(*p, mode_name, "score", version_best, Value(std::int64_t(0)));
        const std::int64_t score = stored.to_integer();
        const std::int64_t previous = player_get(*p, mode_name, "previous-score", version_best, Value(std::int64_t(0))).to_integer();
        const int rank = player_rank(score);
        // The eleven texts go with the eleven thresholds, rank 0 to 10; a new threshold needs a
        // new text and a new count here.
        WidgetPtr title = WidgetText({.widget = {.name = "rank", .parent = image, .position = {0, 2.5}},
                                      .font = kit_font(KitFont::small),
                                      .text = WidgetArg<TextValue>(text_list("PlayerInfo-Ranks", 11)[std::size_t(rank)]),
                                      .line_height = 4.0});
        title->alpha = 0.0;
        FadeIn(*title, {.init_delay = 0.0, .duration = 1.0});
        // At the top rank there is no next score, and the title gets no tip.
        if (std::optional<std::int64_t> next = next_rank_score(score))
            title | AddTip({.tip = {kit_text("PlayerInfo-NextLevelAt"), plain_text(to_ddd_ddd_ddd(*next))}, .position = {0, 36.0}});
        // True when the score has passed a threshold since the last recorded one. From 4'000'000
        // to 6'000'000 the rank goes from 1 to 2 and "LevelUp_L2" is shown; from 6'000'000 to
        // 9'000'000 it stays 2 and nothing is written.
        if (rank > player_rank(previous)) {
            if (o.show_unlock) o.show_unlock(korvel_scene_graph(), "LevelUp_L" + std::to_string(rank));
            // Recording the score keeps the same rise from being announced the next time the panel
            // is shown. A score stored as a double is copied as it is, so its fraction is not
            // lost.
            player_set(*p, mode_name, "previous-score", stored.is<double>() ? stored : Value(score), version_best);
            if (p->save().is_failed()) showErrorBox(screen, {.message = kit_text("ErrorCantSavePlayer")});
        }
    });
    return panel;
}

// The panel for modes that count solved puzzles and time instead of a score. It reads the saved
// data at once, without a delay, and writes nothing.
WidgetPtr ShowPlayerInfoEnigma(Widget& parent, const GameMode& mode, KorvelLocalPlayer& player, Thunk action) {
    Widget* image = nullptr;
    WidgetPtr panel = player_panel(parent, player, std::move(action), image);
    const std::int64_t solved = player_get(player, mode.name, "nb-solved", version_best, Value(std::int64_t(0))).to_integer();
    const double time = player_get(player, mode.name, "total-time", version_best, Value(0.0)).to_number(0.0);
    // Only exactly one puzzle has its own sentence; 0 takes the same text as the larger counts,
    // with the number added to it.
    WidgetArg<TextValue> count = solved == 1 ? kit_text("PlayerInfo-NbSolved-1-puzzle")
                                             : WidgetArg<TextValue>(text_append("PlayerInfo-NbSolved-more-then-1-puzzle",
                                                                                {text_append_number(std::to_string(solved))}));
    WidgetPtr solved_text = WidgetText(
        {.widget = {.name = "solved", .parent = image, .position = {0, 1.5}}, .font = kit_font(KitFont::small), .text = count, .line_height = 3.5});
    WidgetPtr clock = WidgetText({.widget = {.name = "time", .parent = image, .position = {0, 5.0}},
                                  .font = kit_font(KitFont::small),
                                  .text = plain_text(to_mm_ss(time)),
                                  .line_height = 3.0});
    // Counts and clocks from the saved data can be of any size; they stay on the panel.
    fit_text_width(*solved_text, 27, TextFit::shrink);
    fit_text_width(*clock, 27, TextFit::shrink);
    return panel;
}

// The panel with the name alone, for when there are no results to show; the picture's pointer is
// not needed.
WidgetPtr ShowPlayerInfoGeneric(Widget& parent, KorvelLocalPlayer& player, Thunk action) {
    Widget* image = nullptr;
    return player_panel(parent, player, std::move(action), image);
}

}  // namespace korvel
