// The screens' services, the wave session as a screen, and the unlocking that follows a won
// world or a solved puzzle.
#include <algorithm>

#include "menus/kit/bars.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/screens/rules.hpp"
#include "menus/screens/screen_parts.hpp"
#include "menus/screens/screens.hpp"
#include "sound/session_binding.hpp"
#include "sound/sound_design.hpp"

namespace korvel {

using screen_parts::switch_later;

ScreenServices& screen_services() {
    static ScreenServices s;
    return s;
}

void screens_music(std::string_view situation) {
    if (KorvelSounds* s = KorvelSounds::installed()) s->music(situation);
}

namespace {

std::weak_ptr<WaveSession>& running_session() {
    static std::weak_ptr<WaveSession> s;
    return s;
}

// The session, its sounds and the holder screen that owns them.
struct QuestPlayHold {
    std::shared_ptr<WaveSession> session;
    std::shared_ptr<SessionSounds> sounds;
    Unregister wave_listener;
    ~QuestPlayHold() {
        if (wave_listener) wave_listener();
        sounds.reset();
        session.reset();
    }
};

}  // namespace

WaveSession* current_wave_session() { return running_session().lock().get(); }

void KorvelQuestPlay(const GameMode& world, KorvelLocalPlayer* player, MenuProcedure back, MenuProcedure quit) {
    const GameMode* w = &world;
    SetMenu([w, player, back, quit]() -> WidgetPtr {
        ScreenServices& sv = screen_services();
        Widget& root = korvel_scene_graph();
        WidgetPtr holder = WidgetContainer({.name = "QuestPlay", .parent = &root});
        auto hold = std::make_shared<QuestPlayHold>();
        WaveSessionOptions so;
        so.parent = &root;
        so.host = sv.host;
        so.universe = w;
        so.player = player;
        so.key_pressed = sv.key_pressed;
        so.window_active = sv.window_active;
        so.music = [](std::string_view situation) { screens_music(situation); };
        std::weak_ptr<QuestPlayHold> weak_hold = hold;
        so.show_pause_bar = [weak_hold](PauseBarActions a) {
            auto h = weak_hold.lock();
            if (!h || !h->session) return;
            const GameMode* wave = h->session->current_wave();
            showPauseBar({.game_mode = wave,
                          .parent = &korvel_scene_graph(),
                          .menu = a.menu,
                          .resume = a.resume,
                          .restart = a.restart,
                          .quit = a.quit,
                          .rules_window = [](Widget& over, const GameMode& m) { show_mode_rules(over, m); },
                          .show_hint = [](Widget& container, const std::string& tag) {
                              return ShowHint(container, "guiHintFrame", tag, {.layer = KorvelTopLayer});
                          }});
        };
        so.back = [back] { switch_later(back, 1.0); };
        so.quit_game = [quit] { switch_later(quit, 1.0); };
        hold->session = std::make_shared<WaveSession>(std::move(so));
        running_session() = hold->session;
        if (KorvelSounds* sounds = KorvelSounds::installed()) {
            sounds->preload_sounds();
            hold->sounds = register_sounds(*sounds, hold->session->wave_info());
        }
        // A world's last wave won: its unlocking, unless a success scenario stages it.
        hold->wave_listener = hold->session->wave_ended.listen([w, player](const WaveEnd& end) {
            if (!end.won || !end.wave || !player || next(*end.wave)) return;
            if (end.wave->game_success && game_modes().scenario(end.wave->game_success->name)) return;
            unlock_after_world(korvel_scene_graph(), *player, *w);
        });
        holder->add_strong_reference(hold);
        holder->add_event("quit", [](Widget& self) {
            // The session's widgets go with it; the holder may be deleted from its own event.
            WidgetPtr keep = self.shared();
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
    for (const std::string& name : list_leaves_name(*mode))
        if (player_get(player, name, "gameTime", version_best).truthy()) ++n;
    return n;
}

std::vector<std::string> unlock_after_puzzle(Widget& parent, KorvelLocalPlayer& player, const GameMode& puzzle) {
    std::vector<std::string> unlocked;
    // The three puzzles that follow, crossing into the next level.
    int count = 0;
    for (const GameMode* p = next(puzzle, 2); p && count < 3; p = next(*p, 2), ++count)
        if (!player_is_unlocked(player, p->name)) {
            player_unlock(player, p->name);
            unlocked.push_back(p->name);
        }
    std::vector<std::string> messages;
    auto take = [&](const UnlockingResult& r) {
        for (const std::string& n : r.unlocked) {
            unlocked.push_back(n);
            if (const GameMode* m = the_game_mode(n); m && m->unlock_message) messages.push_back(*m->unlock_message);
        }
    };
    // Every puzzle of the level solved: the level's own list.
    if (const GameMode* level = puzzle.parent) {
        bool complete = true;
        for (const GameMode* p : children(*level))
            complete = complete && player_get(player, p->name, "gameTime", version_best).truthy();
        if (complete) take(GameModeUnlocking(parent, player, *level, {.hide = true, .dont_save = true}));
    }
    // The menu promises the Action mode for the first ten solved puzzles, wherever they are.
    if (nb_solved_puzzles(player) >= action_unlock_puzzles)
        take(GameModeUnlocking(parent, player, puzzle, {.unlock_list = std::vector<std::string>{"GameMode_Genesis"}, .hide = true, .dont_save = true}));
    if (!messages.empty()) ShowUnlock(parent, messages);
    return unlocked;
}

}  // namespace korvel
