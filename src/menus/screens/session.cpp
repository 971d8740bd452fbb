// The screens' services, what they lend the sessions, the wave session as a screen, and
// the unlocking that follows a won world or the tenth solved puzzle.
#include <algorithm>

#include "menus/kit/bars.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/screens/rules.hpp"
#include "menus/screens/screen_parts.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/frame_rate_test.hpp"
#include "menus/session/puzzle_session.hpp"
#include "menus/session/scenarios.hpp"
#include "modes/saved_file.hpp"

namespace korvel {

using screen_parts::current_player;
using screen_parts::switch_later;

// Built on the first call and the same object ever after, so what the program sets at start-up and
// what install_screens() adds are seen by every caller.
ScreenServices& screen_services() {
    static ScreenServices s;
    return s;
}

void screens_music(std::string_view situation) {
    // Without a music service the request is dropped, so callers need no test of their own.
    if (session_services().music) session_services().music(situation);
}

namespace {

// The pause bar's hint, in either session: the plain hint frame, jumping in and out as the
// bar's arrows change it.
WidgetPtr pause_bar_hint(Widget& container, const std::string& tag) {
    return ShowHint(container, "guiHintFrame", tag,
                    {.in_animation = [](Widget& w) { JumpIn(w); },
                     .out_animation = [](Widget& w) { JumpOutAndDelete(w); },
                     .layer = KorvelTopLayer});
}

// A weak pointer, because the holder screen owns the session through QuestPlayHold. It expires
// when that session is destroyed, so nobody has to clear it.
std::weak_ptr<WaveSession>& running_session() {
    static std::weak_ptr<WaveSession> s;
    return s;
}

// The session, its sounds and the listener of its waves, held by the session's holder
// screen: they go when it receives `quit`.
struct QuestPlayHold {
    std::shared_ptr<WaveSession> session;
    std::shared_ptr<void> sounds;
    Unregister wave_listener;
    // The order matters: the listener comes off while the session it listens to still exists, then
    // the sounds go, and the session last. Unregister is a function, so it has to be called here.
    ~QuestPlayHold() {
        // Empty until play_world() has registered the listener; a hold dropped earlier has nothing
        // to undo.
        if (wave_listener) wave_listener();
        sounds.reset();
        session.reset();
    }
};


// The default for ScreenServices::start_puzzle. The puzzle and the player are kept by address, so
// both must outlive the session.
void start_puzzle_session(const GameMode& puzzle, KorvelLocalPlayer* player) {
    PuzzleSessionOptions o;
    o.game_mode = &puzzle;
    o.player = player;
    o.exit_game = [] { switch_later(MenuEnigma, 0.0); };
    o.quit_game = [] { switch_later(MainMenu, 0.0); };
    // The grid reopens where the player left off.
    o.next_enigm = [player](const GameMode& next, int) {
        // Stores the name of the puzzle, not its index, in the player's record for the whole
        // Enigma mode. Without a player nothing is recorded.
        if (player) player_set(*player, "GameMode_Enigma", "last-puzzle-seen", Value(next.name));
    };
    o.show_pause_bar = [](PauseBarActions a) {
        Widget* game = Gameplay();
        // Looked up when the bar opens rather than captured at the start, since next_enigm shows
        // that a session can move on to another puzzle. With no game widget, both the mode and the
        // parent are passed as null.
        const GameMode* mode = game && GameWidget::of(*game) ? GameWidget::of(*game)->control().game_mode : nullptr;
        showPauseBar({.game_mode = mode,
                      .parent = game ? game->parent() : nullptr,
                      .menu = a.menu,
                      .resume = a.resume,
                      .restart = a.restart,
                      .quit = a.quit,
                      .menu_title = kit_text("QuestMenuBtn-Puzzles"),
                      .menu_tip = kit_text("QuestMenuWorldTip-Return-Puzzles-to-Selection"),
                      .y = 3.0,
                      .rules_window = [](Widget& over, const GameMode& m) { show_mode_rules(over, m); },
                      .show_hint = pause_bar_hint});
    };
    KorvelEnigma(std::move(o));
}

}  // namespace

void install_screens() {
    ScenarioHooks& h = scenario_hooks();
    h.rules_window = [](Widget& over, const GameMode& mode, Thunk done) {
        // A mode without a rules window calls done at once; a scenario waiting for it would
        // otherwise stop there.
        if (mode.rules_window)
            show_mode_rules(over, mode, done);
        else if (done)
            done();
    };
    h.show_hint = [](Widget& container, const std::string& tag, const std::string& frame, double close_delay, Thunk done) {
        // A delay of zero or less means the standard info_lifetime; 2.5 stays 2.5 seconds.
        const double after = close_delay > 0 ? close_delay : info_lifetime;
        // ShowHint hands its closer to this receiver, which starts the timer on the container. The
        // hint is closed before done runs, so the scenario goes on with the hint already leaving.
        ShowHint(container, frame, tag, {.closer_receiver = [&container, after, done](InfoCloser close) {
                     Delayed(&container, after, [close, done] {
                         close();
                         if (done) done();
                     }, "hint-close");
                 }});
    };
    h.explore_worlds = [](const GameMode& mode_root, Thunk done) { ExploreWorlds(korvel_scene_graph(), mode_root, done); };
    h.game_mode_unlocking = [](Widget& over, const GameMode& mode, bool save) {
        // The hook says whether to save and the option says whether not to, hence the negation.
        // Without a current player nothing is unlocked.
        if (KorvelLocalPlayer* p = current_player()) GameModeUnlocking(over, *p, mode, {.dont_save = !save});
    };
    h.options = [](Widget& over) { showKorvelOptions(&over); };
    h.show_unlock = [](Widget& over, const std::string& tag) { ShowUnlock(over, {tag}); };

    ScreenServices& sv = screen_services();
    // Filled only when empty, here and for start_puzzle, so a replacement set before this call is
    // kept. The scenario hooks above are overwritten each time.
    if (!sv.frame_rate_test)
        sv.frame_rate_test = [](Widget& screen, std::function<void()> done) { run_frame_rate_test(screen, {.done = done}); };
    if (!sv.start_puzzle) sv.start_puzzle = start_puzzle_session;
}

// Null when no session runs. The raw pointer does not keep the session alive, so use it at once
// and do not store it.
WaveSession* current_wave_session() { return running_session().lock().get(); }

// The world and the player are captured by address and must outlive the session; back and quit are
// copied. The session is built inside the procedure given to SetMenu, not before it.
void play_world(const GameMode& world, KorvelLocalPlayer* player, MenuProcedure back, MenuProcedure quit) {
    const GameMode* w = &world;
    SetMenu([w, player, back, quit]() -> WidgetPtr {
        const SessionServices& services = session_services();
        Widget& root = korvel_scene_graph();
        // The session's own widgets go under the root, not under this container: the holder is
        // there to carry the session's lifetime and to receive "quit".
        WidgetPtr holder = WidgetContainer({.name = "QuestPlay", .parent = &root});
        auto hold = std::make_shared<QuestPlayHold>();
        WaveSessionOptions so;
        so.parent = &root;
        so.host = host_options(services);
        so.universe = w;
        so.player = player;
        so.key_pressed = services.key_pressed;
        so.window_active = services.window_active;
        so.music = services.music;
        // Weak, because the session keeps this callback and the hold keeps the session: a strong
        // reference would close a circle and neither would be freed.
        std::weak_ptr<QuestPlayHold> weak_hold = hold;
        so.show_pause_bar = [weak_hold](PauseBarActions a) {
            auto h = weak_hold.lock();
            if (!h || !h->session) return;
            showPauseBar({.game_mode = h->session->current_wave(),
                          .parent = &korvel_scene_graph(),
                          .menu = a.menu,
                          .resume = a.resume,
                          .restart = a.restart,
                          .quit = a.quit,
                          .y = 17.0,
                          .rules_window = [](Widget& over, const GameMode& m) { show_mode_rules(over, m); },
                          .show_hint = pause_bar_hint});
        };
        so.back = [back] { switch_later(back, 1.0); };
        so.quit_game = [quit] { switch_later(quit, 1.0); };
        hold->session = std::make_shared<WaveSession>(std::move(so));
        running_session() = hold->session;
        // Comes after the session is made, as the sounds are chosen from its wave information. The
        // service may be absent.
        if (services.register_sounds) hold->sounds = services.register_sounds(hold->session->wave_info());
        // A world's last wave won: its unlocking, unless a success scenario stages it.
        hold->wave_listener = hold->session->wave_ended.listen([w, player](const WaveEnd& end) {
            // next() answering a wave means the world goes on, so winning an earlier wave stops
            // here, as does a loss or a session without a player.
            if (!end.won || !end.wave || !player || next(*end.wave)) return;
            // The success scenario counts only if the catalogue knows its name; otherwise the
            // unlocking is done here.
            if (end.wave->game_success && game_modes().scenario(end.wave->game_success->name)) return;
            unlock_after_world(korvel_scene_graph(), *player, *w);
        });
        // From here the holder has the lasting strong reference to the session, as
        // running_session() and the pause bar hold weak ones.
        holder->add_strong_reference(hold);
        holder->add_event("quit", [](Widget& self) {
            // The session's widgets go with it.
            WidgetPtr keep = self.shared();
            // Removal may drop the last reference held by the tree; keep makes the widget last
            // until this handler returns.
            self.remove_from_parent();
        });
        return holder;
    });
}

void unlock_after_world(Widget& parent, KorvelLocalPlayer& player, const GameMode& world) {
    GameModeUnlocking(parent, player, world);
}

int nb_solved_puzzles(const KorvelLocalPlayer& player) {
    const GameMode* mode = the_game_mode("GameMode_Enigma");
    if (!mode) return 0;
    int n = 0;
    // Counts the leaves below the levels, the puzzles themselves. One without a best "gameTime"
    // was not solved and adds nothing.
    for (const std::string& name : list_leaves_name(*mode))
        if (player_get(player, name, "gameTime", version_best).truthy()) ++n;
    return n;
}

bool unlock_action_if_earned(Widget& parent, KorvelLocalPlayer& player) {
    // With nine puzzles solved this answers false, with ten it goes on. The unlocked test comes
    // first and spares the count for a player who has the mode already.
    if (is_action_unlocked(player) || nb_solved_puzzles(player) < action_unlock_puzzles) return false;
    const GameMode* action = the_game_mode("GameMode_Genesis");
    if (!action) return false;
    // Passes a list holding the Action mode alone instead of leaving the choice to the mode's own
    // list. An empty result means nothing new was opened.
    return !GameModeUnlocking(parent, player, *action, {.unlock_list = std::vector<std::string>{action->name}}).unlocked.empty();
}

}  // namespace korvel
