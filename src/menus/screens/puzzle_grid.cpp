// The puzzle grid of the Puzzle mode: the ten levels at the left, the selected level's ten
// puzzles as thumbnails, and the hovered puzzle's set-up shown in the game view behind.
#include "foundation/format.hpp"
#include "graphics/texture.hpp"
#include "menus/kit/bars.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/screens/rules.hpp"
#include "menus/screens/screen_parts.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/game_widget.hpp"
#include "modes/saved_file.hpp"
#include "platform/window/glfw.hpp"

namespace korvel {

using namespace screen_parts;

namespace {

// Names both the root of the mode tree that the grid walks and the player record that holds
// last-puzzle-seen.
constexpr const char* enigma_mode = "GameMode_Enigma";

// The five columns of thumbnails sit right of centre with room for a hovered thumbnail
// (grown to 15 units) and the caption above them inside the 120-unit-wide screen.
constexpr double grid_centre_x = 29.0;
// Columns stand at 8, 18.5, 29, 39.5 and 50. A hovered thumbnail in the last one reaches 57.5,
// still inside the screen's right edge at 60.
constexpr double grid_step_x = 10.5;


// A stored time doubles as the mark of a solved puzzle: nullopt means unsolved to the totals, the
// spark and is_level_open alike.
std::optional<double> best_time(const KorvelLocalPlayer& p, const std::string& puzzle) {
    const Value v = player_get(p, puzzle, "gameTime", version_best);
    if (!v.truthy()) return std::nullopt;
    return v.to_number(0.0);
}

// The value is accepted as a string or as a Symbol; anything else yields an empty string, which
// grid_start_level takes as "no puzzle seen".
std::string last_seen(const KorvelLocalPlayer& p) {
    const Value v = player_get(p, enigma_mode, "last-puzzle-seen");
    if (auto s = v.get_if<std::string>()) return *s;
    if (auto s = v.get_if<Symbol>()) return s->name;
    return {};
}

// The level shown by the open grid; kept while the program runs, so a grid reopened after a
// click on another level shows that level.
const GameMode*& shown_level() {
    // Returned by reference so that callers can assign through it. It does not own the level, so
    // the mode tree has to outlive it.
    static const GameMode* level = nullptr;
    return level;
}

// Whether the grid opens a level for the player: unlocked, or one of its puzzles solved
// (the session goes on from a level's last puzzle into the next level, locked or not).
bool is_level_open(const KorvelLocalPlayer& player, const GameMode& level) {
    if (player_is_unlocked(player, level.name)) return true;
    // One solved puzzle is enough, so a level reached by playing on stays open here even while its
    // own unlock is absent.
    for (const GameMode* puzzle : children(level))
        if (best_time(player, puzzle->name)) return true;
    return false;
}

}  // namespace

// Gives the level of the puzzle last seen, or the first level when that puzzle is unknown, lies
// elsewhere in the tree or belongs to a closed level.
const GameMode* grid_start_level(const KorvelLocalPlayer& player) {
    const GameMode* mode = the_game_mode(enigma_mode);
    const std::string seen = last_seen(player);
    // The puzzle must sit exactly two steps below the mode (puzzle, level, mode). The name of a
    // level itself fails the test, because its grandparent is not the mode.
    if (const GameMode* p = seen.empty() ? nullptr : the_game_mode(seen);
        p && p->parent && p->parent->parent == mode && is_level_open(player, *p->parent))
        return p->parent;
    return mode ? first_child(mode) : nullptr;
}

// Builds the screen in dependency order: game view, player totals, start level, the fill function,
// then the level titles that call it. An unknown mode gives back the bare screen.
WidgetPtr MenuEnigma() {
    WidgetPtr screen = make_screen("MenuEnigma", 1.0, 1.5);
    Widget* s = screen.get();
    const GameMode* mode = the_game_mode(enigma_mode);
    if (!mode) return screen;
    KorvelLocalPlayer* player = current_player();

    WidgetPtr game = GameWidget::make({.name = "Gameplay", .parent = s}, host_options());
    GameWidget* g = GameWidget::of(*game);
    if (g) {
        g->set_field("GameMode", mode->name);
        g->set_field("Mode", Symbol{"menu"});
        // The planet stays hidden until a hover has lasted long enough to load a puzzle's set-up.
        g->hide("planet");
        g->clear_shape();
    }
    screens_music("puzzle");

    if (player) {
        // The panel reads the count and the total of the best times.
        int solved = 0;
        double total = 0.0;
        // Walks the puzzles of the whole mode, not just the shown level. Three best times of 40,
        // 65.5 and 90 give nb-solved 3 and total-time 195.5.
        for (const std::string& name : list_leaves_name(*mode))
            if (std::optional<double> t = best_time(*player, name)) ++solved, total += *t;
        player_set(*player, mode->name, "nb-solved", Value(std::int64_t(solved)), version_best);
        player_set(*player, mode->name, "total-time", Value(total), version_best);
        // Both totals must be stored before this call. After a change of player the menu is built
        // anew, since the handlers below hold the old player pointer and the thumbnails show the
        // old results.
        ShowPlayerInfoEnigma(*s, *mode, *player, [s] { showChangePlayer(s, {.done = [] { SetMenu(MenuEnigma); }}); });
        // Ten puzzles solved open the Action mode, wherever they were solved.
        unlock_action_if_earned(*s, *player);
    }

    // With a player, the start follows last-puzzle-seen; the remembered level counts only when
    // there is no player.
    const GameMode* start = player ? grid_start_level(*player) : shown_level();
    // Start can still be null after this if the mode has no levels, hence the test before the
    // first fill.
    if (!start || start->parent != mode) start = first_child(mode);
    shown_level() = start;

    WidgetPtr grid = WidgetContainer({.name = "puzzles", .layer = KorvelMainMenuLayer, .parent = s});
    Widget* grid_box = grid.get();
    WidgetPtr caption = WidgetText({.widget = {.name = "grid-caption", .layer = KorvelMainMenuLayer, .parent = s, .position = {grid_centre_x, 9.5},
                                               .color = Vec3(1, 1, 0.4)},
                                    .font = kit_font(KitFont::big),
                                    .text = kit_text("Click-icon-to-Start"),
                                    .line_height = 4.0});
    Widget* cap = caption.get();

    // Fills the grid with a level's puzzles.
    auto fill = std::make_shared<std::function<void(const GameMode&)>>();
    // The screen owns the fill function, so a shared pointer captured inside it would close a
    // cycle and keep the screen alive for good.
    std::weak_ptr<Widget> weak_screen = screen;
    *fill = [grid_box, cap, player, g, weak_screen](const GameMode& level) {
        shown_level() = &level;
        // Loops over a copy of the list, because removing a child changes the container's own list
        // during the walk.
        for (const WidgetPtr& c : std::vector<WidgetPtr>(grid_box->children())) c->remove_from_parent();
        const std::vector<const GameMode*> puzzles = children(level);
        for (std::size_t i = 0; i < puzzles.size() && i < 10; ++i) {
            const GameMode* puzzle = puzzles[i];
            // A puzzle's own unlock decides here; an open level can therefore show dimmed puzzles.
            // Without a player nothing is locked.
            const bool open = !player || player_is_unlocked(*player, puzzle->name);
            // Integer division picks the row and the remainder the column: puzzle 7 gets column 2,
            // row 1, so x = 29 and y = 27.5.
            const Vec2 at{grid_centre_x + grid_step_x * (double(i % 5) - 2.0), 16.0 + 11.5 * double(i / 5)};
            // The spark and the best time hang on this cell rather than on the thumbnail, so the
            // hover's scale and alpha targets are set on the picture alone.
            WidgetPtr cell = WidgetContainer({.name = "cell-" + puzzle->name, .parent = grid_box, .position = at});
            // A missing thumbnail draws the texture's place-holder; the cell still works.
            WidgetPtr thumb = WidgetImage({.widget = {.name = puzzle->name, .parent = cell.get(), .size = {10, 10},
                                                      .alpha = open ? 1.0 : 0.35,
                                                      .color = open ? Widget_white : Vec3(0.5, 0.5, 0.5)},
                                           .texture = make_GraphicTexture("vignettes/" + puzzle->name, {.alpha = true, .priority = 10.0})});
            if (player)
                if (std::optional<double> t = best_time(*player, puzzle->name)) {
                    WidgetImage({.widget = {.name = "spark", .parent = cell.get(), .size = {8, 8}, .position = {4, -4}},
                                 .texture = kit_opaque_texture("particleSpark"),
                                 .additive = true});
                    WidgetText({.widget = {.name = "best", .parent = cell.get(), .position = {0, 6.3}, .color = Vec3(1, 1, 0.4)},
                                .font = kit_font(KitFont::small),
                                .text = plain_text(to_mm_ss(*t)),
                                .line_height = 2.0});
                }
            Widget* th = thumb.get();
            MouseEvents ev;
            ev.hoverIn = [th, cap, open, puzzle, player, g](Widget&) {
                SetScaleTarget(*th, 1.5, 0.3);
                SetAlphaTarget(*th, open ? 1.6 : 0.6, 0.3);
                startSound("puzzle-btn", {.level1 = "hover-in"});
                SetText(*cap, kit_text(open ? "Click-icon-to-Start" : "SolvePrevious"));
                // Hovering is enough to move the remembered puzzle, even a locked one. The change
                // is not saved here; a click that starts a puzzle saves the player.
                if (player) player_set(*player, enigma_mode, "last-puzzle-seen", Value(puzzle->name));
                // The set-up follows a second later, if the pointer stays.
                Delayed(th, 1.0, [puzzle, g] {
                    if (!g) return;
                    g->set_field("GameMode", puzzle->name);
                    g->show("planet");
                    g->load_configuration(puzzle->name);
                    g->reload_snapshot();
                    startSound("sfx-menu-puzzle-show-new-config");
                }, "show-config");
            };
            ev.hoverOut = [th, open](Widget&) {
                // Must use the same name as the delayed call in hoverIn. Sweeping across the grid
                // then loads no set-ups on the way.
                cancel_delayed(*th, "show-config");
                SetScaleTarget(*th, 1.0, 0.3);
                SetAlphaTarget(*th, open ? 1.0 : 0.35, 0.3);
            };
            ev.click = [weak_screen, open, puzzle, player](Widget&) {
                WidgetPtr me = weak_screen.lock();
                // Inactive input means that a start or another menu change is already under way,
                // or that a dialog has locked the screen; a locked puzzle ignores the click.
                if (!me || !me->is_input_active() || !open) return;
                // Leaves before input is disabled, so the grid remains usable after the message.
                if (!screen_services().start_puzzle) {
                    showMessageBox(me.get(), {.caption = kit_text("MenuBtn-Enigma"), .message = kit_text("SolvePrevious"), .blue_frame = true});
                    return;
                }
                if (player) {
                    player_set(*player, enigma_mode, "last-puzzle-seen", Value(puzzle->name));
                    // A failed save is reported but does not stop the puzzle from starting.
                    if (player->save().is_failed()) showErrorBox(me.get(), {.message = kit_text("ErrorCantSavePlayer")});
                }
                // From here a second click fails the is_input_active test, so the start is queued
                // once.
                DisableInput(*me);
                startSound("puzzle-btn", {.level1 = "select"});
                startFX("transition-back-main-menu", {.duration = 4.0, .layer = KorvelTopLayer});
                startSound("sfx-menu-puzzle->game-puzzle");
                // The delay hangs on the scene graph, not on this screen, so it does not depend on
                // the screen's lifetime. The service is tested again because half a second has
                // passed.
                Delayed(&korvel_scene_graph(), 0.5, [puzzle, player] {
                    if (screen_services().start_puzzle) screen_services().start_puzzle(*puzzle, player);
                }, "start-puzzle");
            };
            UseMouseEvent(*thumb);
            thumb | AddMouseEvents(ev);
        }
    };
    // This is the lasting owner of fill; the title handlers hold weak pointers and do nothing once
    // the screen has gone.
    screen->add_strong_reference(fill);

    // The levels at the left; a locked one cannot be opened.
    const std::vector<const GameMode*> levels = children(*mode);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const GameMode* level = levels[i];
        const bool open = !player || is_level_open(*player, *level);
        const double y = -14.0 + 5.2 * double(i);
        WidgetPtr title = WidgetText({.widget = {.name = "level-" + level->name, .layer = KorvelMainMenuLayer, .parent = s,
                                                 .anchor = {0, 0.5}, .position = {-54, y},
                                                 .alpha = level == start ? 1.0 : (open ? 0.6 : 0.3)},
                                      .font = kit_font(KitFont::hud),
                                      .text = level->title ? WidgetArg<TextValue>(text_signal(*level->title)) : plain_text(level->name),
                                      .line_height = 4.0});
        // The continue below skips the mouse handlers, which is what makes a locked title inert.
        if (!open) {
            WidgetText({.widget = {.name = "locked", .parent = title.get(), .anchor = {0, 0.5}, .position = {0.5, 2.6},
                                   .color = Vec3(1, 0.5, 0.4)},
                        .font = kit_font(KitFont::small),
                        .text = kit_text("Locked"),
                        .line_height = 2.5});
            continue;
        }
        Widget* t = title.get();
        std::weak_ptr<std::function<void(const GameMode&)>> weak_fill = fill;
        UseMouseEvent(*t);
        title | AddMouseEvents({.hoverIn = [t](Widget&) { SetScaleTarget(*t, 1.1, 0.2); },
                                .hoverOut = [t](Widget&) { SetScaleTarget(*t, 1.0, 0.2); },
                                .click = [t, s, level, weak_fill](Widget&) {
                                    auto f = weak_fill.lock();
                                    if (!f || !s->is_input_active()) return;
                                    // Open titles have alpha 0.6 or 1.0 and locked ones 0.3, so
                                    // the 0.45 threshold resets the former selection without
                                    // brightening locked levels. The clicked title is raised
                                    // afterwards, or this loop would dim it too.
                                    for (Widget* d : s->descendants())
                                        if (d->name.rfind("level-", 0) == 0 && d->alpha > 0.45) d->alpha = 0.6;
                                    t->alpha = 1.0;
                                    startSound("puzzle-btn", {.level1 = "select"});
                                    (*f)(*level);
                                }});
    }
    if (start) (*fill)(*start);

    MenuHyperlinks(*s, {.initialize = [s](const HyperlinkMaker& link) {
                            link({.text = kit_text("MenuBtn-Options"), .tip = kit_text("MenuBtnTip-Options"), .action = [s] { showKorvelOptions(s); }});
                            link({.text = kit_text("EnigmaBtn-Rules"), .tip = kit_text("EnigmaBtnTip-Rules"), .action = [s] { ShowRulesEnigma(*s); }});
                            link({.text = kit_text("EnigmaBtn-Quit"), .tip = kit_text("EnigmaBtnTip-Quit"),
                                  .action = [s] {
                                      // Covers the Escape key as well as the mouse: once quitting
                                      // has begun, a repeat finds input disabled and does not
                                      // queue a second switch.
                                      if (!s->is_input_active()) return;
                                      DisableInput(*s);
                                      startSound("sfx-menu-puzzle->main");
                                      startFX("transition-back-main-menu", {.duration = 4.0, .layer = KorvelTopLayer});
                                      switch_later(MainMenu, 1.0);
                                  },
                                  .key = GLFW_KEY_ESC});
                        },
                        .init_delay = 1.0});
    FadeIn(*s, {.duration = 1.0});
    return screen;
}

}  // namespace korvel
