#include "menus/session/wave_session.hpp"

#include <cstdio>
#include <vector>

#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "menus/kit/bars.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/hud/hud.hpp"
#include "menus/session/frame_rate_test.hpp"
#include "menus/session/scenarios.hpp"

namespace korvel {

namespace {

std::vector<std::string> names_of(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

StatsTable to_stats(const std::map<std::string, Value>& m) { return StatsTable(m.begin(), m.end()); }

// Runs f on the widget's next update, once.
void next_frame(Widget& w, std::function<void()> f) {
    w.add_widget_update("next-frame", [f = std::move(f)](Widget&, double) {
        f();
        return false;
    });
}

}  // namespace

const GameMode* WaveSession::choose_start(const GameMode* universe, const GameMode* game_mode,
                                          const KorvelLocalPlayer* player) {
    if (game_mode) return game_mode;
    if (!universe) return nullptr;
    if (player) {
        Value stored = player_get(*player, universe->name, "continue");
        if (auto name = stored.get_if<std::string>())
            if (const GameMode* m = the_game_mode(*name)) return m;
        if (auto name = stored.get_if<Symbol>())
            if (const GameMode* m = the_game_mode(name->name)) return m;
    }
    return first_child(universe);
}

WaveSession::WaveSession(WaveSessionOptions o) : options_(std::move(o)) {
    universe_ = options_.universe ? options_.universe : options_.game_mode ? options_.game_mode->parent : nullptr;
    mode_root_ = universe_ ? universe_->parent : nullptr;
    start_mode_ = choose_start(universe_, options_.game_mode, options_.player);

    // The screen holds the session's steps; the game view is its sibling, behind the
    // screens a later layer puts on top.
    WidgetOptions screen;
    screen.name = "KorvelQuestPlay";
    screen.parent = options_.parent;
    screen.size = {120.0, 75.0};
    screen_ = Widget::make(screen);
    WidgetOptions game;
    game.name = "Gameplay";
    game.parent = options_.parent;
    game.alpha = 0.0;
    game_widget_ = GameWidget::make(game, options_.host);
    game_ = GameWidget::of(*game_widget_);
    SetGameplay(game_widget_.get());
    // Keys pressed on the screens before the session are not the session's.
    (void)key(SessionKey::pause);
    (void)key(SessionKey::leave);

    // The frame-rate watch of the real window (a session without one has nothing to watch).
    watch_session_frame_rate(*screen_, *game_widget_);

    // The HUD sits on the game view; it stays hidden until the first wave starts. With the
    // HUD switched off for debugging, an empty stand-in takes its place.
    GameWidget* g = game_;
    if (debug_value(debug_switch::korvel_hud_off).truthy()) {
        hud_ = WidgetContainer({.name = "hud", .parent = game_widget_.get()});
    } else {
        hud_ = KorvelHud({.parent = game_widget_.get(),
                          .wave_info = &game_->wave_info(),
                          .game_mode = start_mode_,
                          .lock_sending = [g]() -> std::function<void()> {
                              ReleaseOnce r = g->lock_sending();
                              return [r] { r(); };
                          },
                          .resources = options_.host.resources});
        // The great circle and the score frame belong to the game view itself: the circle
        // stays around the planet on the start screen and between waves, while the rest of
        // the display hides.
        auto move_to_game = [this](const char* name) {
            Widget* p = hud_part(*hud_, name);
            if (p) game_widget_->add_child(p->shared());
            return p;
        };
        great_circle_ = move_to_game("hudGreatCircle");
        score_ = move_to_game("hudScore");
        if (score_) score_->visible = false;
    }
    hud_->visible = false;

    KorvelWaveInfo& info = wave_info();
    if (options_.player && universe_)
        info.set("gameBfEmblemWon", Value(player_emblem_bits(*options_.player, universe_->name)));
    game_widget_->alpha = 1.0;
    if (start_mode_) {
        game_->set_field("GameMode", start_mode_->name);
        if (options_.player) {
            info.import_stats(to_stats(player_get_into_table(*options_.player, start_mode_->name,
                                                             names_of(KorvelGameStatsVars), version_best)));
        }
    }
    game_->hide("planet");
    if (options_.music) options_.music("menu");
    std::weak_ptr<bool> alive = alive_;
    screen_->add_widget_update("start", delayed(start_delay, [this, alive] {
                                   if (alive.lock()) start_step();
                               }));
}

WaveSession::~WaveSession() {
    send_done();
    if (Gameplay() == game_widget_.get()) SetGameplay(nullptr);
    *alive_ = false;
    close_pause();
    if (game_widget_) game_widget_->remove_from_parent();
    if (screen_) screen_->remove_from_parent();
}

Widget* WaveSession::hud_great_circle() { return great_circle_; }
Widget* WaveSession::hud_score() { return score_; }

void WaveSession::start_step() {
    if (!start_mode_) {
        std::fputs("No games to play...\n", stderr);
        left_ = true;
        send_done();
        if (options_.back) options_.back();
        return;
    }
    const GameMode* first = universe_ ? first_child(universe_) : nullptr;
    const bool continuing = !options_.game_mode && start_mode_ != first && first;
    std::weak_ptr<bool> alive = alive_;
    // A saved game in progress is offered by the start-game step; the plain continuation
    // starts the world from its first wave.
    can_continue_ = continuing;
    const GameMode* begin = continuing ? first : start_mode_;
    wrap_cont(*start_mode_, *this, &GameMode::start_game, [this, alive, begin, continuing] {
        if (!alive.lock()) return;
        // Unstaged (no start-game scenario), a saved game goes on where it was left.
        if (continuing && can_continue_ && !game_modes().scenario("Scenario-start-game")) {
            continue_saved_game();
            return;
        }
        can_continue_ = false;
        wave_loop(begin, 1, 0, {});
    });
}

std::function<void()> WaveSession::continue_procedure() {
    if (!can_continue_) return {};
    std::weak_ptr<bool> alive = alive_;
    return [this, alive] {
        if (alive.lock()) continue_saved_game();
    };
}

void WaveSession::continue_saved_game() {
    if (!can_continue_) return;
    can_continue_ = false;
    StatsTable stats;
    if (options_.player)
        stats = to_stats(player_get_into_table(*options_.player, universe_->name, names_of(KorvelGameStatsVars), version_last));
    Value score = stats.count("gameScore") ? stats["gameScore"] : Value(false);
    wave_loop(start_mode_, 1, std::int64_t(score.to_number(0.0)), std::move(stats));
}

void WaveSession::wave_loop(const GameMode* wave, int number, std::int64_t score, StatsTable stats) {
    if (!wave) throw Error("WaveSession: no wave to play");
    wave_ = wave;
    number_ = number;
    start_score_ = score;
    start_stats_ = stats;
    running_ = false;
    close_pause();
    // The pictures a wave draws only as it goes (the HUD's letters and medals, the
    // end-of-wave panels) are read and decoded before the first wave's first frame and held
    // for the session: no wave reads them while it plays. Not sooner: the screen the session
    // came from may still hold its own pictures.
    if (play_pictures_.empty()) {
        play_pictures_ = end_of_wave_pictures();
        if (!debug_value(debug_switch::korvel_hud_off).truthy())
            for (GraphicTexturePtr& t : KorvelHud_pictures_made_in_play()) play_pictures_.push_back(std::move(t));
        // (Without the program's texture service, as in a headless session, nothing loads.)
        if (GraphicTexture_is_initialised()) GraphicTexture_finish_loads();
    }

    game_->set_field("GameMode", wave->name);
    game_->show("planet");
    game_->load_configuration(wave->name);
    game_->reload_snapshot();
    KorvelWaveInfo& info = wave_info();
    info.set("gameScore", Value(score));
    info.import_stats(stats);
    if (options_.music) options_.music(wave->music ? *wave->music : "action");

    // The snapshot is laid out by the next tick; the wave starts in the tick after it.
    std::weak_ptr<bool> alive = alive_;
    wrap_cont(*wave, *this, &GameMode::start_wave, [this, alive] {
        next_frame(*screen_, [this, alive] {
            if (alive.lock()) begin_wave();
        });
    });
}

void WaveSession::begin_wave() {
    game_->start_wave();
    if (wave_->is_no_hud) {
        if (hud_->visible) FadeOutAndHide(*hud_);
        if (score_ && score_->visible) FadeOutAndHide(*score_);
    } else {
        if (!hud_->visible) ShowAndFadeIn(*hud_, {.init_delay = 0.0, .duration = 1.0});
        if (score_ && !score_->visible) ShowAndFadeIn(*score_, {.init_delay = 0.0, .duration = 1.0});
    }
    running_ = true;
    // A key that answered the screens between waves (Click to continue, Retry, a rules
    // page) is not this wave's.
    (void)key(SessionKey::pause);
    (void)key(SessionKey::leave);
    had_play_ = false;
    unsettled_time_ = 0.0;
    game_widget_->cancel_updates("tick");
    game_widget_->add_widget_update("tick", [this](Widget&, double dt) { return tick(dt); });
}

bool WaveSession::tick(double dt) {
    if (!running_) return false;
    KorvelWaveInfo& info = wave_info();
    if (game_->control().is_paused_lock() || game_->control().is_editing) {
        // Without a pause bar the keys themselves resume or leave.
        if (pause_release_ && !options_.show_pause_bar) {
            if (key(SessionKey::pause)) close_pause();
            else if (key(SessionKey::leave)) leave();
        }
        return running_;
    }
    const bool inactive = options_.window_active && !options_.window_active();
    if (key(SessionKey::pause) || inactive || info.time_player_silent() > inactivity_pause) {
        open_pause();
        return true;
    }
    if (key(SessionKey::leave)) {
        leave();
        return false;
    }
    end_check(dt);
    return running_;
}

void WaveSession::end_check(double dt) {
    const KorvelWaveInfo& info = wave_info();
    const bool over = info.flag("gameOver");
    // Until the wave has had marbles to clear (its snapshot laid out or its first marbles
    // landed), an empty planet reads as cleared: that is no end.
    had_play_ = had_play_ || !over || info.get_signal<std::int64_t>("gameNbSent")->get() > 0;
    if (!had_play_) return;
    WaveFacts facts{.is_safe_to_end = info.flag("gameSafeToEnd"),
                    .is_game_over = over,
                    .is_no_hud = wave_->is_no_hud,
                    .is_marbles_cleared = info.flag("gameMarblesCleared"),
                    .is_time_out = info.flag("gameTimeOut"),
                    .is_energy_out = info.flag("gameEnergyOut"),
                    .is_marbles_out = info.flag("gameMarblesOut")};
    WaveDecision d = decide_wave_end(facts);
    if (d.outcome == WaveOutcome::playing) return;
    // Out of marbles, but the last one sent is still on its way, or what it touched is about
    // to react: it may yet clear the planet. Time and energy run out for good. A marble that
    // never comes to rest (one flung off into space) does not hold the wave for ever.
    const bool only_out_of_marbles = d.outcome == WaveOutcome::lost && facts.is_marbles_out && !facts.is_time_out &&
                                     !facts.is_energy_out;
    if (only_out_of_marbles && !game_->host().is_settled() && (unsettled_time_ += dt) < settle_limit) return;
    finish_wave(d.outcome == WaveOutcome::won, d.caption_tag);
}

void WaveSession::finish_wave(bool won, std::string caption_tag) {
    running_ = false;
    game_->end_wave();
    if (hud_->visible) FadeOutAndHide(*hud_);
    KorvelWaveInfo& info = wave_info();
    const std::int64_t score = std::int64_t(info.get("gameScore").to_number(0.0));
    StatsTable game_stats = info.export_stats(KorvelGameStatsVars);
    StatsTable wave_stats = info.export_stats(KorvelWaveStatsVars);
    wave_ended.send(WaveEnd{wave_, number_, won, caption_tag, score});
    // The scenario screens of the wave leave with it.
    screen_->exec_event("wave-ending");
    if (won) {
        save_won_wave(score, game_stats, wave_stats);
        after_won_wave(score, std::move(game_stats));
        return;
    }
    // The game-over step answers Retry (the session's replay) or leaves through its
    // continuation; unstaged, a lost wave is played again.
    const bool staged = wave_->game_over && game_modes().scenario(wave_->game_over->name);
    std::weak_ptr<bool> alive = alive_;
    wrap_cont(*wave_, *this, &GameMode::game_over, [this, staged, alive] {
        if (!alive.lock()) return;
        if (staged)
            leave();
        else
            replay();
    }, ValueList{Value(caption_tag), Value(std::int64_t(number_))});
}

void WaveSession::save_won_wave(std::int64_t, const StatsTable& game_stats, const StatsTable& wave_stats) {
    KorvelLocalPlayer* p = options_.player;
    if (!p || !universe_) return;
    const GameMode* following = next(*wave_);
    player_set(*p, universe_->name, "continue", following ? Value(following->name) : Value(false));
    std::map<std::string, Value> game_table(game_stats.begin(), game_stats.end());
    player_set_from_table(*p, universe_->name, game_table);
    std::map<std::string, Value> wave_table(wave_stats.begin(), wave_stats.end());
    player_set_best_from_table(*p, wave_->name, wave_table, [](const std::string& f) { return KorvelStats::best(f); });
    // The universe keeps the best of the statistics that only grow, and its emblem bits
    // joined: a crest once won stays won, whatever a later game reaches.
    std::map<std::string, Value> monotone;
    for (std::string_view f : KorvelMonotoneGameStatsVars)
        if (auto it = game_stats.find(f); it != game_stats.end()) monotone.emplace(std::string(f), it->second);
    if (auto it = game_stats.find("gameBfEmblemWon"); it != game_stats.end()) monotone.emplace(it->first, it->second);
    player_set_best_from_table(*p, universe_->name, monotone, [](const std::string& f) { return KorvelStats::best(f); });
    if (mode_root_) {
        double total = 0.0;
        for (const GameMode* child : children(*mode_root_))
            total += player_get(*p, child->name, "gameScore", version_best, Value(std::int64_t(0))).to_number(0.0);
        player_set(*p, mode_root_->name, "score", Value(Value(total).to_integer()), version_best);
    }
    // The results stay in memory either way; the player hears of a failed save once.
    if (!p->save().is_failed() || told_save_failure_) return;
    told_save_failure_ = true;
    if (options_.save_failed)
        options_.save_failed();
    else
        showErrorBox(screen_.get(), {.message = kit_text("ErrorCantSavePlayer")});
}

void WaveSession::after_won_wave(std::int64_t score, StatsTable game_stats) {
    if (const GameMode* following = next(*wave_)) {
        const int n = number_ + 1;
        std::weak_ptr<bool> alive = alive_;
        wrap_cont(*wave_, *this, &GameMode::next_wave, [this, alive, following, n, score, stats = std::move(game_stats)] {
            if (!alive.lock()) return;
            wave_loop(following, n, score, stats);
        });
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    wrap_cont(*wave_, *this, &GameMode::game_success, [this, alive] {
        if (!alive.lock()) return;
        if (universe_ && !next(*universe_) && mode_root_)
            wrap_cont(*mode_root_, *this, &GameMode::game_success_end, [this, alive] {
                if (alive.lock()) leave();
            });
        else
            leave();
    });
}

void WaveSession::replay() {
    if (left_ || !wave_ || replaying_) return;
    replaying_ = true;
    running_ = false;
    close_pause();
    // The replay step stages the hand-over; the wave is played again when it is done.
    std::weak_ptr<bool> alive = alive_;
    wrap_cont(*wave_, *this, &GameMode::replay, [this, alive] {
        if (!alive.lock()) return;
        replaying_ = false;
        if (left_) return;
        const GameMode* again = the_game_mode(wave_->name);
        wave_loop(again ? again : wave_, number_, start_score_, start_stats_);
    });
}

void WaveSession::leave() { leave_through(options_.quit_game); }
void WaveSession::back() { leave_through(options_.back); }

std::vector<StatsLine> WaveSession::wave_information() { return korvel_format_stats(wave_info().export_stats(KorvelWaveStatsVars)); }

void WaveSession::leave_through(const std::function<void()>& done) {
    if (left_) return;
    left_ = true;
    running_ = false;
    close_pause();
    if (Gameplay() == game_widget_.get()) SetGameplay(nullptr);
    wave_info().get_event<>("will-be-done-soon")->send();
    game_->end_game();
    const GameMode* mode = wave_ ? wave_ : start_mode_;
    if (!mode) {
        send_done();
        if (done) done();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    wrap_cont(*mode, *this, &GameMode::exit_game, [this, alive, done] {
        if (alive.lock()) send_done();
        if (done) done();
    });
}

void WaveSession::send_done() {
    if (done_sent_) return;
    done_sent_ = true;
    wave_info().get_event<>("done")->send();
}

void WaveSession::open_pause() {
    if (pause_release_) return;  // one pause bar at a time
    pause_release_ = game_->pause();
    if (!options_.show_pause_bar) return;
    auto release_then = [this](std::function<void()> f) {
        return [this, f = std::move(f)] {
            close_pause();
            f();
        };
    };
    options_.show_pause_bar(PauseBarActions{
        .resume = release_then([] {}),
        .restart = release_then([this] { replay(); }),
        .menu = release_then([this] { leave_through(options_.back); }),
        .quit = release_then([this] { leave(); }),
    });
}

void WaveSession::close_pause() {
    ReleaseOnce r = std::exchange(pause_release_, ReleaseOnce{});
    r();
}

WidgetPtr KorvelQuestPlay(WaveSessionOptions o) {
    const SessionServices& s = session_services();
    if (!o.host.resources) o.host = host_options(s);
    if (!o.player) o.player = GetCurrentPlayer();
    if (!o.key_pressed) o.key_pressed = s.key_pressed;
    if (!o.window_active) o.window_active = s.window_active;
    if (!o.music) o.music = s.music;
    if (!o.show_pause_bar)
        o.show_pause_bar = [](PauseBarActions a) {
            Widget* game = Gameplay();
            showPauseBar({.game_mode = game && GameWidget::of(*game) ? GameWidget::of(*game)->control().game_mode : nullptr,
                          .parent = game ? game->parent() : nullptr,
                          .menu = a.menu,
                          .resume = a.resume,
                          .restart = a.restart,
                          .quit = a.quit,
                          .y = 17.0});
        };
    WidgetPtr answer;
    SetMenu([&o, &answer, &s] {
        auto session = std::make_shared<WaveSession>(std::move(o));
        if (s.register_sounds) session->screen().add_strong_reference(s.register_sounds(session->wave_info()));
        answer = session->screen().shared();
        keep_session_until_quit(session, session->screen());
        return answer;
    });
    return answer;
}

}  // namespace korvel
