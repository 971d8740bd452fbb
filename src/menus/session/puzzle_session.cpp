/*
 * Plays a chain of puzzles from the first hint to the finale, with the game view and a screen for
 * captions and bars side by side under one parent. start_puzzle() resets the state and installs a
 * per-frame check, which opens the pause, leaves, or ends the puzzle as solved or unsolved. A
 * solve is recorded and saved before the next puzzle or the finale follows; a failure offers
 * another try. Delayed steps are updates on the screen widget, and those that reach back into the
 * session first check that it still exists. Once left_ is set, restarting and leaving again do
 * nothing.
 */
#include "menus/session/puzzle_session.hpp"

#include <algorithm>

#include "environments/environment_tables.hpp"
#include "environments/environment_widget.hpp"
#include "foundation/error.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/session/frame_rate_test.hpp"
#include "menus/hud/hud.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/window/glfw.hpp"

namespace korvel {

namespace {

// Starts fully transparent; solved() and unsolved() bring it in with JumpIn.
WidgetPtr big_caption(Widget& parent, std::string_view tag, KitFont font) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.position = {0, -20};
    wo.layer = KorvelTopLayer;
    wo.alpha = 0.0;
    return WidgetText({.widget = wo, .font = kit_font(font), .text = kit_text(tag), .line_height = 15.0, .additive = true});
}

}  // namespace

// Answers a reference, so a caller switches it by assigning to the call. While on, solving any
// puzzle leads to the finale.
bool& cheat_enigma_final() {
    static bool on = false;
    return on;
}

// Null when no puzzle follows; the unlocking loop and the test for the last puzzle rely on that.
const GameMode* next_puzzle(const GameMode& puzzle) { return next(puzzle, 2); }

// Order matters: the new time is recorded before the level and mode are counted, so this solve
// counts toward both, and the player is saved last, so the file holds the unlocks as well. The
// unlocking callback runs on each solve that meets its condition, replays included, not just the
// first.
PuzzleSave save_solved_puzzle(KorvelLocalPlayer& p, const GameMode& puzzle, double time,
                              const std::function<void(const GameMode&)>& unlocking) {
    PuzzleSave out;
    // The next three puzzles, crossing into the next level after a level's last one.
    const GameMode* n = &puzzle;
    // The size is tested before stepping on, so n moves at most three times. With two puzzles
    // left, both are unlocked and the loop ends on null.
    while (out.unlocked.size() < 3 && (n = next_puzzle(*n))) {
        player_unlock(p, n->name);
        out.unlocked.push_back(n->name);
    }
    // A value that is no number loses to the other one, so a first solve is taken as it is. With
    // 42.5 stored, a new 40.0 wins and a new 50.0 is dropped.
    auto lowest = [](const Value& a, const Value& b) {
        const bool an = a.get_if<double>() || a.get_if<std::int64_t>();
        const bool bn = b.get_if<double>() || b.get_if<std::int64_t>();
        if (!an) return b;
        if (!bn) return a;
        return a.to_number() <= b.to_number() ? a : b;
    };
    player_set_best(p, puzzle.name, lowest, "gameTime", Value(time));
    out.best_time = player_get(p, puzzle.name, "gameTime", version_best, Value(time)).to_number(time);
    auto has_time = [&p](const std::string& name) {
        const Value v = player_get(p, name, "gameTime", version_best);
        return v.get_if<double>() || v.get_if<std::int64_t>();
    };
    // The tree is read upward: the puzzle's parent is its level, and the level's parent the whole
    // mode. A puzzle without a parent skips both counts.
    if (const GameMode* level = puzzle.parent) {
        const std::vector<const GameMode*> kids = children(*level);
        out.level_completed = std::all_of(kids.begin(), kids.end(), [&](const GameMode* k) { return has_time(k->name); });
        if (out.level_completed && unlocking) unlocking(*level);
        if (const GameMode* mode = level->parent) {
            // Counts the leaves of the whole mode that have a best time, not just this level's;
            // the mode is reported from 90 on.
            for (const std::string& leaf : list_leaves_name(*mode)) out.nb_solved += has_time(leaf) ? 1 : 0;
            if (out.nb_solved >= 90 && unlocking) unlocking(*mode);
        }
    }
    out.saved = p.save();
    return out;
}

// Each option given by the caller wins over the matching service. With use_services off, the
// services are never fetched, and without a player of its own the session saves nothing.
PuzzleSession::PuzzleSession(PuzzleSessionOptions o) : o_(std::move(o)) {
    const SessionServices* s = o_.use_services ? &session_services() : nullptr;
    puzzle_ = o_.game_mode;
    if (!puzzle_) throw Error("KorvelEnigma: no puzzle to play");
    player_ = o_.player ? o_.player : (o_.use_services ? GetCurrentPlayer() : nullptr);
    key_pressed_ = o_.key_pressed ? o_.key_pressed : (s ? s->key_pressed : nullptr);
    window_active_ = o_.window_active ? o_.window_active : (s ? s->window_active : nullptr);

    WidgetOptions screen;
    screen.name = "KorvelEnigma";
    screen.parent = o_.parent;
    screen.size = {120.0, 75.0};
    screen_ = Widget::make(screen);
    WidgetOptions game;
    game.name = "Gameplay";
    game.parent = o_.parent;
    game.alpha = 0.0;
    game_widget_ = GameWidget::make(game, o_.host ? *o_.host : host_options(s ? *s : SessionServices{}));
    game_ = GameWidget::of(*game_widget_);
    // Both widgets share a parent, so the game goes behind the screen that carries the captions
    // and bars.
    game_widget_->move_to_back();
    SetGameplay(game_widget_.get());
    // Keys pressed on the grid before the session are not the session's.
    (void)key(SessionKey::pause);
    (void)key(SessionKey::leave);
    // As a child of the game view, the display slows with it during a pause and fades with it on
    // leaving. It stays transparent until start_puzzle() fades it in.
    hud_ = KorvelHudEnigma({.parent = game_widget_.get(), .wave_info = &game_->wave_info()});
    hud_->alpha = 0.0;
    if (s && s->register_sounds) sounds_ = s->register_sounds(wave_info());

    // Taken before a game mode is set. start_puzzle() imports it again each time, so no puzzle
    // inherits the statistics of the one before.
    initial_stats_ = wave_info().export_stats(KorvelGameStatsVars);
    game_widget_->alpha = 1.0;
    game_->set_field("GameMode", puzzle_->name);
    game_->show("planet");
    // The frame-rate watch of the real window (a session without one has nothing to watch).
    watch_session_frame_rate(*screen_, *game_widget_);
    if (s && s->music) s->music(puzzle_->music ? *puzzle_->music : "puzzle");

    // Held weakly, so a callback that fires after the session is gone finds nothing and returns.
    std::weak_ptr<bool> alive = alive_;
    auto first = [this, alive] {
        if (alive.lock()) start_puzzle(puzzle_, 1);
    };
    // With a hint to show, the puzzle starts when the hint calls back. Otherwise it starts from a
    // screen update instead of inside this constructor.
    if (!puzzle_->info_messages.empty() && scenario_hooks().show_hint) {
        WidgetOptions holder;
        holder.parent = game_widget_.get();
        holder.position = {0, -42};
        WidgetPtr box = WidgetContainer(holder);
        scenario_hooks().show_hint(*box, puzzle_->info_messages.front(), "guiHintFrameEnigma", 0.0, first);
    } else {
        screen_->add_widget_update("first", once(first));
    }
}

// The pause is released while the host still exists. The global gameplay is cleared only if it is
// still this game, so a session that has already taken over keeps its own.
PuzzleSession::~PuzzleSession() {
    *alive_ = false;
    close_pause();
    if (Gameplay() == game_widget_.get()) SetGameplay(nullptr);
    if (game_widget_) game_widget_->remove_from_parent();
    if (screen_) screen_->remove_from_parent();
}

std::vector<StatsLine> PuzzleSession::wave_information() {
    return korvel_format_stats(wave_info().export_stats(KorvelWaveStatsVars));
}

// Used for the first puzzle, the next one and a replay. The steps build on each other: statistics
// go back to their start before the mode is set, and the set-up is loaded before the snapshot
// reload that lays it out. running_ turns true only after all of that.
void PuzzleSession::start_puzzle(const GameMode* puzzle, int enigm) {
    puzzle_ = puzzle;
    enigm_ = enigm;
    running_ = false;
    had_play_ = false;
    unsettled_time_ = 0.0;
    close_pause();
    wave_info().import_stats(initial_stats_);
    game_->set_field("GameMode", puzzle->name);
    game_->load_configuration(puzzle->name);
    game_->reload_snapshot();
    game_->set_field("DoingEffect?", true);
    std::weak_ptr<Widget> weak_hud = hud_;
    // The display begins to fade in after 0.3 s and is full at about 1.3 s, before the opening
    // effect ends at 2.1 s.
    screen_->add_widget_update("hud-in", delayed(0.3, [weak_hud] {
        if (auto h = weak_hud.lock()) ShowAndFadeIn(*h, {.init_delay = 0.0, .duration = 1.0});
    }));
    GameWidget* g = game_;
    screen_->add_widget_update("effect-done", delayed(2.1, [g] { g->set_field("DoingEffect?", false); }));
    game_->start_wave();
    running_ = true;
    // A key that answered the screens before this puzzle (a Retry, a hint) is not its.
    (void)key(SessionKey::pause);
    (void)key(SessionKey::leave);
    // Without this, a check left from an earlier start would run beside the new one.
    screen_->cancel_updates("game-update");
    screen_->add_widget_update("game-update", [this](Widget&, double dt) { return tick(dt); });
}

// Answers whether the check should run again next frame. Pause and window are looked at before the
// leave key, and all of them before the state of the puzzle.
bool PuzzleSession::tick(double dt) {
    if (!running_) return false;
    // Nothing is judged while paused or editing. The pause key resumes here only when no pause bar
    // can appear, that is with neither a custom bar nor the services; otherwise the bar does it.
    if (game_->control().is_paused_lock() || game_->control().is_editing) {
        if (pause_release_ && !o_.show_pause_bar && o_.use_services == false) {
            if (key(SessionKey::pause)) close_pause();
        }
        return running_;
    }
    // Losing the window's focus opens the pause as the key does. Without a window check the window
    // counts as active.
    const bool inactive = window_active_ && !window_active_();
    if (key(SessionKey::pause) || inactive) {
        open_pause();
        return true;
    }
    if (key(SessionKey::leave)) {
        leave();
        return false;
    }
    const KorvelWaveInfo& info = wave_info();
    const bool over = info.flag("puzzleOver");
    // An empty planet before the set-up is laid out is no solve.
    had_play_ = had_play_ || !over;
    // Play must have been seen at least once, the statistics must allow an end, and the puzzle
    // must be over. Only then does time without rest add up, toward settle_limit; start_puzzle()
    // sets it back to zero.
    if (!had_play_ || !info.flag("gameSafeToEnd") || !over) return true;
    // The last marble sent is still on its way, or what it touched is about to react. A
    // marble that never comes to rest (one flung off into space) does not hold the puzzle
    // for ever.
    if (!game_->host().is_settled() && (unsettled_time_ += dt) < settle_limit) return true;
    end_puzzle(info.flag("gameMarblesCleared"));
    return false;
}

// Removes the per-frame check before the outcome is handled, so a puzzle ends once.
void PuzzleSession::end_puzzle(bool is_solved) {
    if (left_) return;
    running_ = false;
    screen_->cancel_updates("game-update");
    if (is_solved)
        solved();
    else
        unsolved();
}

void PuzzleSession::solved() {
    game_->end_wave();
    FadeOutAndHide(*hud_);
    puzzle_ended.send(puzzle_, true);
    const double time = wave_info().get("gameTime").to_number(0.0);
    // Saved first, whatever follows: a finale must not lose the last solve.
    if (player_) {
        last_save_ = save_solved_puzzle(*player_, *puzzle_, time, [this](const GameMode& node) {
            if (scenario_hooks().game_mode_unlocking) scenario_hooks().game_mode_unlocking(*screen_, node, false);
        });
        // The exchange is reached only after a failed save, so the player is told at the first
        // failure and not again in this session.
        if (last_save_->saved.is_failed() && !std::exchange(told_save_failure_, true)) {
            if (o_.save_failed)
                o_.save_failed();
            else
                showErrorBox(screen_.get(), {.message = kit_text("ErrorCantSavePlayer")});
        }
    }
    // The caller's option decides if it is set; otherwise the puzzle is last when none follows.
    const bool last = o_.last_enigm.value_or(next_puzzle(*puzzle_) == nullptr);
    std::weak_ptr<bool> alive = alive_;
    if (last || cheat_enigma_final()) {
        // The finale belongs to the mode two steps up the tree; a puzzle without such an ancestor
        // uses its own entry.
        const GameMode* mode = puzzle_->parent ? puzzle_->parent->parent : nullptr;
        const GameMode& m = mode ? *mode : *puzzle_;
        run_scenario(m.game_success_end ? m.game_success_end->name : "", *this, m, [this, alive] {
            if (!alive.lock()) return;
            // Set before quitting, so a replay or leave requested afterwards does nothing.
            left_ = true;
            if (o_.quit_game) o_.quit_game();
        });
        return;
    }
    WidgetPtr text = big_caption(*screen_, "Puzzle-Solved", KitFont::hud);
    JumpIn(*text, {.sound = "puzzle-solved"});
    std::weak_ptr<Widget> weak = text;
    const GameMode* following = next_puzzle(*puzzle_);
    const int n = enigm_ + 1;
    // The caption stays 2 s, then the transition starts and the next puzzle is set up 2 s into it,
    // 4 s after the solve. The transition lasts 2 s plus its usual length, so it is still running
    // when the planet changes.
    screen_->add_widget_update("solved", delayed(2.0, [this, weak, alive, following, n] {
        if (!alive.lock()) return;
        if (auto t = weak.lock()) JumpOutAndDelete(*t);
        startSound("sfx-game-puzzle->menu-puzzle");
        startFX("transition-planet-success", {.duration = 2.0 + transitionDuration()});
        screen_->add_widget_update("next", delayed(2.0, [this, alive, following, n] {
            // The player may have left during the second wait, so left_ is tested as well.
            if (!alive.lock() || left_) return;
            if (o_.next_enigm) o_.next_enigm(*following, n);
            start_puzzle(following, n);
        }));
    }));
}

void PuzzleSession::unsolved() {
    game_->end_wave();
    FadeOutAndHide(*hud_);
    puzzle_ended.send(puzzle_, false);
    WidgetPtr text = big_caption(*screen_, "Puzzle-Unsolved", KitFont::hud_red);
    // The loop plays under the caption, so that it stops when the caption goes.
    JumpIn(*text, {.sound = ""});
    startSound("puzzle-unsolved", {.level1 = "in", .parent = text.get(), .track = "puzzle-unsolved"});
    std::weak_ptr<Widget> weak = text;
    std::weak_ptr<bool> alive = alive_;
    // Shared by both answers. The caption is held weakly, since it may be gone by the time the
    // player decides.
    auto clear = [weak] {
        if (auto t = weak.lock()) JumpOutAndDelete(*t);
    };
    Thunk yes = [this, alive, clear] {
        if (!alive.lock()) return;
        clear();
        replay();
    };
    Thunk no = [this, alive, clear] {
        if (!alive.lock()) return;
        clear();
        leave();
    };
    // A caller's own question replaces the built-in bar and gets the same two answers.
    if (o_.ask_retry)
        o_.ask_retry(*screen_, yes, no);
    else
        showQuestionBar({.parent = screen_.get(), .question = kit_text("Puzzle-Retry"), .yes = yes, .no = no});
}

// The old puzzle stops being checked at once, but the new start waits 2 s so that it happens
// during the transition. left_ is tested again then, because leaving in the meantime must win.
void PuzzleSession::replay() {
    if (left_) return;
    startSound("sfx-game-puzzle-replay");
    startFX("transition-planet-success", {.duration = 4.0 + transitionDuration()});
    std::weak_ptr<bool> alive = alive_;
    running_ = false;
    screen_->cancel_updates("game-update");
    screen_->add_widget_update("replay", delayed(2.0, [this, alive] {
        if (alive.lock() && !left_) start_puzzle(puzzle_, enigm_);
    }));
}

void PuzzleSession::leave() { leave_to(o_.exit_game, 2.0); }

// Setting left_ first makes a second call harmless and stops any replay or next puzzle still
// waiting. The pause is released before the fades so that they run at normal speed.
void PuzzleSession::leave_to(const Thunk& then, double delay) {
    if (left_) return;
    left_ = true;
    running_ = false;
    close_pause();
    screen_->cancel_updates("game-update");
    startSound("sfx-game-puzzle->menu-puzzle");
    startFX("transition-planet-success", {.duration = transitionDuration()});
    wave_info().get_event<>("will-be-done-soon")->send();
    if (Gameplay() == game_widget_.get()) SetGameplay(nullptr);
    // The display and the planet go under the transition's light, not all at once.
    if (hud_->visible) FadeOutAndHide(*hud_);
    SetAlphaTarget(*game_widget_, 0.0);
    SetScaleTarget(*game_widget_, 0.0);
    // A copy, because then may refer to an option stored in the session, while the delayed step
    // needs a callback of its own.
    Thunk done = then;
    std::weak_ptr<bool> alive = alive_;
    screen_->add_widget_update("leave", delayed(delay, [alive, done] {
        if (!alive.lock()) return;
        if (done) done();
    }));
}

// pause_release_ doubles as the mark of an open pause, so a second call takes no second hold.
void PuzzleSession::open_pause() {
    if (pause_release_) return;
    pause_release_ = game_->pause();
    // Each button releases the pause first and acts afterwards, so a restart or leave does not
    // begin in slowed time.
    auto release_then = [this](Thunk f) {
        return [this, f = std::move(f)] {
            close_pause();
            if (f) f();
        };
    };
    PauseBarActions a{.resume = release_then({}),
                      .restart = release_then([this] { replay(); }),
                      .menu = release_then([this] { leave(); }),
                      .quit = release_then([this] { leave(); })};
    if (o_.show_pause_bar) {
        o_.show_pause_bar(std::move(a));
        return;
    }
    // With neither a custom bar nor the services, the game is simply held until tick() sees the
    // pause key again.
    if (!o_.use_services) return;
    showPauseBar({.game_mode = puzzle_,
                  .parent = screen_.get(),
                  .menu = a.menu,
                  .resume = a.resume,
                  .restart = a.restart,
                  .quit = a.quit,
                  .menu_title = kit_text("QuestMenuBtn-Puzzles"),
                  .menu_tip = kit_text("QuestMenuWorldTip-Return-Puzzles-to-Selection"),
                  .y = 3.0});
}

// The member is emptied before the release runs, so a nested call finds nothing to release. An
// empty release does nothing, which lets callers use this without asking whether a pause is open.
void PuzzleSession::close_pause() {
    ReleaseOnce r = std::exchange(pause_release_, ReleaseOnce{});
    r();
}

// The lambda uses options and answer by reference, so it has to run before SetMenu returns. The
// local pointer to the session ends with the lambda; keep_session_until_quit is handed the session
// so that it lives on with its screen.
WidgetPtr KorvelEnigma(PuzzleSessionOptions options) {
    WidgetPtr answer;
    SetMenu([&options, &answer] {
        auto session = std::make_shared<PuzzleSession>(std::move(options));
        answer = session->screen().shared();
        keep_session_until_quit(session, session->screen());
        return answer;
    });
    return answer;
}

// An unknown name throws here, before SetMenu is called, so the current menu is left as it was.
WidgetPtr KorvelEnigma_by_name(const std::string& puzzle, PuzzleSessionOptions options) {
    options.game_mode = the_game_mode(puzzle);
    if (!options.game_mode) throw Error("KorvelEnigma: no puzzle named " + puzzle);
    return KorvelEnigma(std::move(options));
}

}  // namespace korvel
