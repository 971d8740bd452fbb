// A player's progress as play makes it, staged as in the game: a world played to its end by
// the scripted player through the wave session, every puzzle solved in order through the
// puzzle session (each solve proven by its stored solution), each saved to a real file and
// loaded back, then the screens built from what was loaded: the map's crest and spark, the
// world's start screen, the world tour and the puzzle grid. Also a file of an earlier build,
// which kept the emblem bits only with the latest play.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "data/catalogue/catalogue.hpp"
#include "foundation/format.hpp"
#include "input_script.hpp"
#include "menus/kit/kit_fixture.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/one_colour_wave.hpp"
#include "menus/session/puzzle_session.hpp"
#include "menus/session/scenarios.hpp"
#include "menus/session/wave_session.hpp"
#include "modes/saved_file.hpp"
#include "scripted_player.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

bool shows(Widget& w, const std::string& text) {
    for (Widget* d : w.descendants())
        if (widget_text_object(*d) && GetText(*d) == text) return true;
    return false;
}

std::string emblem_title(const char* name) { return text_signal(korvel_embleme_index(name)->title)->get().text; }

// A play mode of one world of one wave, played as the Action mode plays: the first world's
// emblems, and a wave of one colour that the scripted player clears (with energy to spare,
// so that its misses do not end it). The first threshold is low enough for that play to
// pass, the second out of reach. The world opens Genesis_L1.
const std::vector<std::int64_t> progress_thresholds{100000, 100000000};

void register_progress_mode() {
    GameModeRegistry& r = game_modes();
    if (r.has("TestProgressMode")) return;
    r.add("TestProgressMode", [](const GameMode*) {
        auto m = std::make_unique<GameMode>(*the_game_mode("GameMode_Genesis"));
        m->name = "TestProgressMode";
        m->parent = nullptr;
        m->children_name = {"TestProgressWorld"};
        return m;
    });
    r.add("TestProgressWorld", [](const GameMode* parent) {
        auto m = std::make_unique<GameMode>(*the_game_mode("Genesis_L0"));
        m->name = "TestProgressWorld";
        m->parent = parent;
        m->children_name = {"TestProgressWave"};
        m->unlocking = {"Genesis_L1"};
        m->lst_next_level_score = progress_thresholds;
        return m;
    });
    r.add("TestProgressWave", [](const GameMode* parent) {
        auto m = std::make_unique<GameMode>(*the_game_mode("Genesis_L0_1CubicBaseNormal"));
        m->name = "TestProgressWave";
        m->parent = parent;
        test_waves::make_one_colour(*m);
        m->energy_max = 100.0;
        m->lst_next_level_score = progress_thresholds;
        return m;
    });
    r.set_parent("TestProgressWorld", "TestProgressMode");
    r.set_parent("TestProgressWave", "TestProgressWorld");
}

const std::map<std::string, InputScript>& stored_solutions() {
    static const std::map<std::string, InputScript> scripts = [] {
        std::ifstream in(std::string(KORVEL_SOURCE_DIR) + "/data/catalogue/solutions.txt");
        std::stringstream text;
        text << in.rdbuf();
        std::map<std::string, InputScript> out;
        for (InputScript& s : parse_scripts(text.str(), "solutions.txt")) out[s.name] = std::move(s);
        return out;
    }();
    return scripts;
}

struct Progress : kit_test::Kit {
    static void SetUpTestSuite() {
        install_catalogue();
        install_scenarios();
        register_progress_mode();
    }

    std::filesystem::path home = std::filesystem::temp_directory_path() /
                                 ("korvel-progress-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::path file() const { return home / "Korvel.cnf"; }
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;

    void SetUp() override {
        Kit::SetUp();
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        reload_the_korvel_local_data(file());
        screen_services() = {};
        session_services() = {};
        session_services().resources = &resources;
        session_services().input = &input;
        install_screens();
        // The rules page waits for its Continue; a player who has read it goes on.
        scenario_hooks().rules_window = [](Widget&, const GameMode&, Thunk done) {
            if (done) done();
        };
    }
    void TearDown() override {
        MenuBack();
        step(2.0);
        scenario_hooks() = {};
        screen_services() = {};
        session_services() = {};
        Kit::TearDown();
        std::filesystem::remove_all(home);
    }
    KorvelLocalPlayer& player() { return *the_korvel_local_data().players_list().current_player(); }
    // What the game reads at its next start.
    void load_saved_file() {
        ASSERT_TRUE(std::filesystem::exists(file()));
        reload_the_korvel_local_data(file());
    }
    std::string menu_name() { return current_menu() ? current_menu()->name : std::string(); }

    // The names of the emblems the tour of a mode shows, to its end.
    std::set<std::string> tour(const GameMode& mode) {
        bool done = false;
        WidgetPtr t = ExploreWorlds(*root, mode, [&done] { done = true; });
        std::set<std::string> shown;
        for (int f = 0; f < 60 * 120 && !done; ++f) {
            step();
            for (Widget* d : t->descendants())
                if (d->name == "emblem") shown.insert(GetText(*d));
        }
        EXPECT_TRUE(done) << "the tour never ended";
        step(1.5);
        return shown;
    }
    // The wave session of the world's start screen, once it has faded in.
    WaveSession* start_screen_of(const GameMode& world) {
        play_world(world, &player(), MainMenu, MainMenu);
        step(4.5);
        return current_wave_session();
    }
};

// The whole chain of a world: won in play, saved, loaded, then every screen that reads it.
TEST_F(Progress, AWorldPlayedToItsEndIsSavedLoadedAndShownOnEveryScreen) {
    const GameMode& mode = *the_game_mode("TestProgressMode");
    const GameMode& world = *the_game_mode("TestProgressWorld");
    ASSERT_FALSE(player_is_unlocked(player(), "Genesis_L1"));
    player_unlock(player(), world.name);  // as the map's first world is
    play_world(world, &player(), MainMenu, MainMenu);
    ScriptedPlayer hand;
    std::optional<WaveEnd> end;
    std::set<std::string> toured_after_play;
    bool subscribed = false;
    Unregister listening;
    for (int f = 0; f < 60 * 60 * 8 && !(end && menu_name() == "MainMenu"); ++f) {
        if (WaveSession* s = current_wave_session()) {
            if (!subscribed) {
                listening = s->wave_ended.listen([&end](const WaveEnd& e) { end = e; });
                subscribed = true;
            }
            if (s->is_running()) hand.before_tick(s->game().host().world(), s->game().control(), 1.0 / 60);
            s->wave_info().key_event();  // a player at the keys: the session never pauses itself
        }
        step();
        if (end && f % 10 == 0)
            for (Widget* d : root->descendants())
                if (d->name == "emblem" && d->parent() && d->parent()->name == "ExploreWorlds") toured_after_play.insert(GetText(*d));
    }
    ASSERT_TRUE(end) << "the wave never ended";
    ASSERT_TRUE(end->won) << end->caption_tag << " " << end->score;
    ASSERT_GE(end->score, progress_thresholds[0]) << "the play no longer passes the first threshold";
    EXPECT_EQ(menu_name(), "MainMenu") << "the session did not end through the finale and the tour";
    // The tour that closes the mode names the two crests just won.
    const std::set<std::string> two{emblem_title("Spartan"), emblem_title("Andromeda")};
    EXPECT_EQ(toured_after_play, two);

    load_saved_file();
    KorvelLocalPlayer& p = player();
    EXPECT_EQ(player_get(p, world.name, "gameBfEmblemWon", version_best), Value(std::int64_t(3)));
    EXPECT_EQ(player_get(p, world.name, "gameScore", version_best), Value(end->score));
    EXPECT_EQ(player_get(p, mode.name, "score", version_best), Value(end->score));
    EXPECT_EQ(player_get(p, world.name, "continue"), Value(false));
    EXPECT_TRUE(player_get(p, "TestProgressWave", "gameTime", version_best).truthy());
    EXPECT_TRUE(player_is_unlocked(p, "Genesis_L1"));

    // The map: the world's spark and crest, its records and the crest still to win.
    SetMenu([] {
        return MenuQuestPlay({.game_mode = the_game_mode("TestProgressMode"), .mandala_image = "hudMandalaGlassG", .sound_class = "action"});
    });
    step(1.5);
    Widget* slot = FindChild(*current_menu(), "world-TestProgressWorld");
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(FindChild(*slot, "spark"), nullptr);
    mx = 0, my = 32;  // the first world's symbol, straight below the centre
    step(0.5);
    Widget* info = FindChild(*current_menu(), "world-info");
    ASSERT_NE(info, nullptr);
    Widget* crest = FindChild(*info, "crest");
    ASSERT_NE(crest, nullptr);
    EXPECT_EQ(widget_image_object(*crest)->texture->name(), "hudCrestAndromeda");
    EXPECT_TRUE(shows(*info, to_ddd_ddd_ddd(end->score)));
    EXPECT_TRUE(shows(*info, "Supreme Guardian"));
    EXPECT_TRUE(shows(*info, "with 100,000,000"));
    mx = 0, my = 0;
    MenuBack();
    step(2.0);

    // The start screen: the best crest, the two won on the ring, the records and the player.
    WaveSession* s = start_screen_of(world);
    ASSERT_NE(s, nullptr);
    Widget* best = FindChild(s->screen(), "best-crest");
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(widget_image_object(*best)->texture->name(), "hudCrestAndromeda");
    for (auto [name, won] : {std::pair{"emblem-Spartan", true}, {"emblem-Andromeda", true}, {"emblem-Monocerus", false}}) {
        Widget* e = FindChild(s->screen(), name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->dictionary_get_value("won").truthy(), won) << name;
    }
    Widget* records = FindChild(s->screen(), "wave-information");
    ASSERT_NE(records, nullptr);
    EXPECT_TRUE(shows(*records, "RECORDS"));
    EXPECT_TRUE(shows(*records, to_ddd_ddd_ddd(end->score)));
    // Every row of the records holds a value, and every row is clear of the world's title
    // (drawn upwards from 2 units over the bottom edge, 6 units high).
    Widget* title = FindChild(s->screen(), "world-title");
    ASSERT_NE(title, nullptr);
    const double title_top = GetPositionY(*title) - 6.0;
    int rows = 0;
    for (const WidgetPtr& row : records->children()) {
        if (!widget_text_object(*row) || row->anchor.x != 0.0) continue;  // the values, left-aligned
        ++rows;
        EXPECT_FALSE(GetText(*row).empty());
        EXPECT_LT(GetPositionY(*records) + GetPositionY(*row) + 1.5, title_top) << GetText(*row);
    }
    EXPECT_GE(rows, 5);
    Widget* panel = FindChild(s->screen(), "PlayerInfo");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(shows(*panel, p.name()));
    MenuBack();
    step(2.0);

    // The tour, from the loaded file.
    EXPECT_EQ(tour(mode), two);
}

// Which crests the tour names, for each set of bits, kept as the best or (as in a file of
// an earlier build) only with the latest play.
TEST_F(Progress, TheTourNamesTheEmblemOfEveryBitSet) {
    const GameMode& mode = *the_game_mode("TestProgressMode");
    const std::string s = emblem_title("Spartan"), a = emblem_title("Andromeda"), m = emblem_title("Monocerus");
    const std::pair<std::int64_t, std::set<std::string>> cases[] = {
        {0, {}}, {1, {s}}, {3, {s, a}}, {5, {s, m}}, {7, {s, a, m}}};
    for (std::string_view version : {version_best, version_last})
        for (const auto& [bits, names] : cases) {
            SCOPED_TRACE(std::string(version) + " " + std::to_string(bits));
            player_set(player(), "TestProgressWorld", "gameBfEmblemWon", Value(bits), version);
            EXPECT_EQ(tour(mode), names);
            player_set(player(), "TestProgressWorld", "gameBfEmblemWon", Value(false), version);
        }
}

// A file written before the best bits were kept: the crests it holds show everywhere, and
// a new game of the world starts from them, so that winning it again cannot lose them.
TEST_F(Progress, AnOlderFileWithEmblemBitsOnlyFromTheLatestPlayShowsItsCrests) {
    player_set(player(), "GameMode_Genesis", "score", Value(std::int64_t(1200000)), version_best);
    player_set(player(), "Genesis_L0", "gameScore", Value(std::int64_t(1200000)), version_best);
    player_set(player(), "Genesis_L0", "gameBfEmblemWon", Value(std::int64_t(3)), version_last);
    ASSERT_TRUE(player().save());
    load_saved_file();
    ASSERT_EQ(player_get(player(), "Genesis_L0", "gameBfEmblemWon", version_best), Value(false));

    SetMenu(MenuGenesis);
    step(1.5);
    Widget* slot = FindChild(*current_menu(), "world-Genesis_L0");
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(FindChild(*slot, "spark"), nullptr);
    MenuBack();
    step(2.0);

    WaveSession* s = start_screen_of(*the_game_mode("Genesis_L0"));
    ASSERT_NE(s, nullptr);
    Widget* best = FindChild(s->screen(), "best-crest");
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(widget_image_object(*best)->texture->name(), "hudCrestAndromeda");
    EXPECT_EQ(s->wave_info().get("gameBfEmblemWon"), Value(std::int64_t(3)));
}

// Every puzzle in play order: each stored solution replayed on the game core solves its
// puzzle, and the puzzle session then ends it as solved, saving and unlocking as it does
// for a player; the session moves on by itself, across levels, to the finale.
TEST_F(Progress, SolvingEveryPuzzleInOrderOpensWhatTheCatalogueSaysAndTheGridShowsIt) {
    const GameMode& enigma = *the_game_mode("GameMode_Enigma");
    const std::vector<std::string> order = list_leaves_name(enigma);
    ASSERT_EQ(order.size(), 100u);
    PuzzleSessionOptions o;
    o.parent = root.get();
    o.game_mode = the_game_mode(order.front());
    o.player = &player();
    o.host = GameHostOptions{.resources = &resources, .input = &input};
    bool finale_done = false;
    o.quit_game = [&finale_done] { finale_done = true; };
    o.use_services = false;
    auto session = std::make_unique<PuzzleSession>(std::move(o));
    std::optional<int> action_at, last_level_at;
    for (std::size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(order[i]);
        for (int f = 0; f < 60 * 20 && !(session->is_running() && session->puzzle()->name == order[i]); ++f) step();
        ASSERT_TRUE(session->is_running() && session->puzzle()->name == order[i]) << "the session did not move on";
        auto script = stored_solutions().find(order[i]);
        ASSERT_NE(script, stored_solutions().end()) << "no stored solution";
        ASSERT_TRUE(replay(script->second).is_solved);
        step(0.1);
        session->end_puzzle(true);
        ASSERT_TRUE(session->last_save() && session->last_save()->saved);
        if (!action_at && player_is_unlocked(player(), "GameMode_Genesis")) action_at = int(i + 1);
        if (!last_level_at && player_is_unlocked(player(), "Enigma_L9")) last_level_at = int(i + 1);
    }
    EXPECT_EQ(action_at, 10);       // the first level's reward
    EXPECT_EQ(last_level_at, 90);   // every level before the last
    for (int f = 0; f < 60 * 10; ++f) step();
    if (Widget* go_on = FindChild(session->screen(), "continue")) go_on->exec_event("click");
    step(3.0);
    EXPECT_TRUE(finale_done);
    session.reset();

    load_saved_file();
    for (const std::string& name : order) {
        EXPECT_TRUE(player_get(player(), name, "gameTime", version_best).truthy()) << name;
        EXPECT_TRUE(player_is_unlocked(player(), name)) << name;
    }
    EXPECT_TRUE(player_is_unlocked(player(), "GameMode_Genesis"));
    EXPECT_TRUE(player_is_unlocked(player(), "Enigma_L9"));
    // The levels the worlds open are not opened by puzzles.
    EXPECT_FALSE(player_is_unlocked(player(), "Enigma_L3"));

    // The grid: no level is locked, and each shows its ten puzzles open and solved.
    SetMenu(MenuEnigma);
    step(1.5);
    int locked = 0;
    for (Widget* d : current_menu()->descendants()) locked += d->name == "locked";
    EXPECT_EQ(locked, 0);
    for (const GameMode* level : children(enigma)) {
        SCOPED_TRACE(level->name);
        Widget* title = FindChild(*current_menu(), "level-" + level->name);
        ASSERT_NE(title, nullptr);
        title->exec_event("click");
        step(0.2);
        for (const GameMode* puzzle : children(*level)) {
            Widget* cell = FindChild(*current_menu(), "cell-" + puzzle->name);
            ASSERT_NE(cell, nullptr) << puzzle->name;
            EXPECT_NE(FindChild(*cell, "spark"), nullptr) << puzzle->name;
            EXPECT_EQ(FindChild(*cell, puzzle->name)->alpha, 1.0) << puzzle->name;
        }
    }
}

// Both sessions watch the frame rate: a slow second of play lowers the texture detail.
TEST_F(Progress, BothSessionsWatchTheFrameRateWhileThePlayerPlays) {
    Event<bool> watch;
    session_services().low_frame_rate = &watch;
    auto detail = [] { return the_korvel_local_data().options().get_signal("TexturesDetail", Value(1.0))->get().to_number(1.0); };
    {
        SCOPED_TRACE("puzzle");
        PuzzleSessionOptions o;
        o.parent = root.get();
        o.game_mode = the_game_mode("Enigma_Airborn_13");  // no hint before it
        o.player = &player();
        o.host = GameHostOptions{.resources = &resources, .input = &input};
        o.use_services = false;
        auto session = std::make_unique<PuzzleSession>(std::move(o));
        step(3.0);
        ASSERT_TRUE(session->is_running());
        watch.send(true);
        EXPECT_EQ(detail(), 0.5);
    }
    // The first watch, finished with its session, turned the lowering from quiet to ask.
    the_korvel_local_data().options().get_signal("TexturesDetail", Value(1.0))->set(Value(1.0));
    the_korvel_local_data().options().get_signal("AutoResolution")->set(Value(Symbol{"quiet"}));
    {
        SCOPED_TRACE("wave");
        player_set(player(), "GameMode_Genesis", "score", Value(std::int64_t(5000)), version_best);  // no rules first
        play_world(*the_game_mode("Genesis_L1"), &player(), MainMenu, MainMenu);
        for (int f = 0; f < 60 * 20 && !(current_wave_session() && current_wave_session()->is_running()); ++f) step();
        ASSERT_TRUE(current_wave_session() && current_wave_session()->is_running());
        step(1.0);
        watch.send(true);
        EXPECT_EQ(detail(), 0.5);
    }
}

}  // namespace
}  // namespace korvel
