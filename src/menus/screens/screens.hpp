// The game's screens, from the splash to the main menu, the mode menus (the world maps of
// the Action and Strategy modes and the puzzle grid) and the credits, and the wave
// sessions they start. One screen is current at a time (SetMenu); a session started from a
// map comes back to that map, or to the main menu.
//
// The screens reach the rest of the program through ScreenServices, which the program fills
// once at start-up: the game's resources and input for the game views, the keys the
// sessions read, the music, and the parts a later layer may provide (the start-up frame-rate
// test, the puzzle session).
//
// Design names: PartnerSplashScreen, SplashScreen, MainMenu, MenuCredits, MenuJourney,
// MenuGenesis, MenuQuestPlay, MenuEnigma, ExploreWorldsMenu keep their names; DoBlur →
// DoBlur; cheat-enigma-final? → is_cheat_enigma_final.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "menus/kit/vocabulary.hpp"
#include "menus/session/session_services.hpp"
#include "menus/session/wave_session.hpp"
#include "modes/game_mode.hpp"
#include "modes/local_data.hpp"

namespace korvel {

// What the screens need of the program beside what every session borrows
// (session_services()): how to end it, the texture memory, and two parts tests replace.
struct ScreenServices {
    bool has_pad = false;
    // Ends the program with the status.
    std::function<void(int)> exit{};
    // Whether texture memory ran out (the splash lowers the texture detail then).
    std::function<bool()> texture_out_of_memory{};
    // The start-up frame-rate test on the splash screen: builds its game view under the
    // screen and calls done when it has measured. Absent: a pause in its place.
    std::function<void(Widget& screen, std::function<void()> done)> frame_rate_test{};
    // Starts a puzzle session as the current screen. Absent: the grid cannot start one.
    std::function<void(const GameMode& puzzle, KorvelLocalPlayer* player)> start_puzzle{};
    // Whether the hidden code words work (the partner setting decides; off unless set).
    bool allows_cheats = false;
};
ScreenServices& screen_services();

// The music of a situation ("menu", "puzzle", a wave's music), when there is sound.
void screens_music(std::string_view situation);
// Lends the sessions' scenarios what the screens draw (rules, hints, the world tour, the
// unlocking) and gives the screen services their game parts (the frame-rate test, the
// puzzle session). Called once by the program after the catalogue.
void install_screens();

// ---- splash screens, main menu, credits -------------------------------------------------

// The partner's splash (none in this build: white for 0.1 s), then SplashScreen.
void PartnerSplashScreen(MenuProcedure next);
// The maker's logo while the frame-rate test runs, then next.
void SplashScreen(MenuProcedure next);
// Seconds the partner step lasts without a partner image, before its fade.
inline constexpr double partner_white_seconds = 0.1;
inline constexpr double partner_fade_seconds = 0.5;
// The game's sounds load after the splash, this many a frame, once the next screen has been
// in for this long.
inline constexpr int sounds_a_frame = 3;
inline constexpr double sounds_preload_delay = 1.0;

WidgetPtr MainMenu();
WidgetPtr MenuCredits();

// Whether the player may play the Action mode, and the number of puzzles solved.
bool is_action_unlocked(const KorvelLocalPlayer& player);
// Choosing Action: the map when unlocked, else the unlock message over the menu.
void choose_action(Widget& menu);
// Choosing Puzzle: the rules first for a player who never solved a puzzle, then the grid.
void choose_puzzle(Widget& menu);

// ---- world maps -------------------------------------------------------------------------

struct QuestMapOptions {
    const GameMode* game_mode = nullptr;  // GameMode_Journey or GameMode_Genesis
    std::string mandala_image;
    std::string sound_class;  // strategy or action
    std::string fx_menu_to_gameplay, sfx_menu_to_gameplay;
    std::string fx_gameplay_to_menu, sfx_gameplay_to_menu;
};
WidgetPtr MenuQuestPlay(const QuestMapOptions& o);
WidgetPtr MenuJourney();
WidgetPtr MenuGenesis();
// The pictures the map's first frame draws, made before the map: read and decoded in the
// background from then on, they are ready by that frame. Held until the map is made.
std::vector<GraphicTexturePtr> MenuJourneyPictures();
std::vector<GraphicTexturePtr> MenuGenesisPictures();
// The world a map symbol starts: refused (false) for a world the player has not unlocked.
bool start_world(const GameMode& world, KorvelLocalPlayer* player, const MenuProcedure& back);
// Whether every world of the mode has been completed by the player.
bool all_worlds_complete(const GameMode& mode, const KorvelLocalPlayer& player);
// "Explore": the tour when every world is complete, else the requirement message.
void choose_explore(Widget& map, const GameMode& mode);

// The crest a world still has to give: the text tag of its rank's name and the score that
// opens it, none when the mode sets no score for that rank.
struct EmblemGoal {
    std::string rank_tag;
    std::optional<std::int64_t> score;
    bool operator==(const EmblemGoal&) const = default;
};
// The first rank after the first whose bit is clear among the emblems; none once every
// emblem is won.
std::optional<EmblemGoal> emblem_goal(std::uint64_t bits, std::span<const std::string> emblems,
                                      std::span<const std::int64_t> thresholds);

// The hidden code words: the typed text's last five letters against the sixteen words;
// answers the index of the matching word, none for no match.
std::optional<std::size_t> match_code_word(std::string_view typed);
const std::vector<std::string>& code_words();
// The word that sets the final-puzzle flag.
inline constexpr std::size_t final_puzzle_code = 15;

// The world tour shown once every world is complete: as a screen of its own returning to
// back, or over parent (a session's finale), calling done when it is over.
void ExploreWorldsMenu(MenuProcedure back, const GameMode& mode);
WidgetPtr ExploreWorlds(Widget& parent, const GameMode& mode, Thunk done);
// Blurs the game widget to target over duration while it is marked as doing an effect.
void DoBlur(Widget& game_widget, double duration = 2.0, double target = 0.5);

// ---- the puzzle grid ---------------------------------------------------------------------

WidgetPtr MenuEnigma();
// The level the grid opens at: the level of the last puzzle looked at when it is open,
// else the first.
const GameMode* grid_start_level(const KorvelLocalPlayer& player);
// Puzzles with a best time, over the whole mode.
int nb_solved_puzzles(const KorvelLocalPlayer& player);

// ---- sessions -----------------------------------------------------------------------------

// The wave session being played, while there is one.
WaveSession* current_wave_session();
// Starts the world's session as the current screen: back (the pause bar's map entry)
// and quit (leaving the session) return to those screens.
void play_world(const GameMode& world, KorvelLocalPlayer* player, MenuProcedure back, MenuProcedure quit);
// Applies a won world's unlocking (once the last wave of a world is won): its list, saved
// and shown over the parent.
void unlock_after_world(Widget& parent, KorvelLocalPlayer& player, const GameMode& world);
// The Action mode for a player who has solved ten puzzles, wherever they are (the main
// menu promises it so), shown over parent; answers whether it was unlocked now.
bool unlock_action_if_earned(Widget& parent, KorvelLocalPlayer& player);
// Puzzles to solve before the Action mode opens.
inline constexpr int action_unlock_puzzles = 10;

}  // namespace korvel
