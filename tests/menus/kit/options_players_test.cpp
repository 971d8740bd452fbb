// The options dialog, the name entry, the player manager and the player panel over saved
// data of the test's own: what each row writes and when, what is saved, and what the
// player is told when a save fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/format.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/kit/kit_fixture.hpp"
#include "modes/saved_file.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

struct Saved : kit_test::Kit {
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("korvel-kit-" + std::to_string(::getpid()));
    std::filesystem::path file = folder / "Korvel.cnf";
    int saves = 0;
    bool can_save = true;
    std::unique_ptr<KorvelLocalData> data;

    void SetUp() override {
        Kit::SetUp();
        std::filesystem::remove_all(folder);
        data = std::make_unique<KorvelLocalData>(KorvelLocalData::defaults(), [this](const SavedData& d) {
            ++saves;
            return can_save && save_saved_data(file, d);
        });
    }
    void TearDown() override {
        Kit::TearDown();
        std::filesystem::remove_all(folder);
    }
    Value option(const std::string& key) { return data->options().get_signal(key)->get(); }
    Widget* in_row(const char* option, const char* part) {
        Widget* row = find(std::string("row-") + option);
        return row ? FindChild(*row, part) : nullptr;
    }
    void press(const char* option, const char* arrow) {
        Widget* a = in_row(option, arrow);
        ASSERT_NE(a, nullptr) << option << " " << arrow;
        a->exec_event("click");
    }
    std::vector<std::string> texts_named(std::string_view name) {
        std::vector<std::string> out;
        for (Widget* d : root->descendants())
            if (d->name == name) out.push_back(GetText(*d));
        return out;
    }
};

TEST_F(Saved, RightOfLoudIsNoneAndDoneWritesItAndSavesOnce) {
    data->options().get_signal("Music", Value(0.5))->set(Value(1.0));
    showKorvelOptions(nullptr, {.options = &data->options()});
    EXPECT_EQ(GetText(*in_row("Music", "label")), "Loud");
    step(1.0);
    press("Music", "right-arrow");
    EXPECT_EQ(GetText(*in_row("Music", "label")), "None");
    EXPECT_EQ(option("Music"), Value(1.0));  // the pointer never left the row
    key(GLFW_KEY_ENTER);
    EXPECT_EQ(option("Music"), Value(0.0));
    EXPECT_EQ(saves, 1);
    step(1.0);
    EXPECT_EQ(find("guiOptionsFrame"), nullptr);
    SavedDataLoad back = load_saved_data(file);
    ASSERT_EQ(back.source, SavedDataLoad::Source::file);
    bool found = false;
    for (const auto& [k, v] : back.data.options)
        if (k == "Music") {
            found = true;
            EXPECT_EQ(v.to_number(-1), 0.0);
        }
    EXPECT_TRUE(found);
}

TEST_F(Saved, LeavingARowWritesItAndEscDoesWhatDoneDoes) {
    showKorvelOptions(nullptr, {.options = &data->options()});
    step(1.0);
    press("MouseSpeed", "left-arrow");
    in_row("MouseSpeed", "selection")->exec_event("hoverOut");
    EXPECT_EQ(option("MouseSpeed"), Value(-1));
    press("Language", "left-arrow");  // wraps from the first to the last
    EXPECT_EQ(GetText(*in_row("Language", "label")), "*Japanese*");
    key(GLFW_KEY_ESC);
    EXPECT_EQ(option("Language"), Value(Symbol{"japanese"}));
    EXPECT_EQ(saves, 1);
}

TEST_F(Saved, ChangingTheVideoModeAsksAgainEvenWhenChangedBack) {
    showKorvelOptions(nullptr, {.options = &data->options()});
    step(1.0);
    EXPECT_EQ(option("AutoResolution"), Value(Symbol{"quiet"}));
    press("VideoMode", "right-arrow");
    press("VideoMode", "left-arrow");
    key(GLFW_KEY_ENTER);
    EXPECT_EQ(option("VideoMode"), Value(Symbol{"fullscreen-default"}));
    EXPECT_EQ(option("AutoResolution"), Value(Symbol{"ask"}));
}

TEST_F(Saved, AFailedSaveIsShownAndTheValuesStaySet) {
    can_save = false;
    showKorvelOptions(nullptr, {.options = &data->options()});
    step(1.0);
    press("SoundFX", "right-arrow");
    key(GLFW_KEY_ENTER);
    step(1.0);
    EXPECT_EQ(option("SoundFX"), Value(0.75));
    // The message is broken into lines to fit its box.
    std::string message;
    for (const std::string& line : texts_named("message")) message += (message.empty() ? "" : " ") + line;
    EXPECT_EQ(message, get_translated_text("ErrorCantSaveOptions", "english").text);
    EXPECT_EQ(texts_named("caption"), (std::vector<std::string>{"Error"}));
}

// The player hears of a save only where one was tried and failed: saved data that this
// run keeps nowhere (the player was told so when it was read) tries no save and says no
// more at each one.
TEST_F(Saved, OnlyASaveTriedAndFailedIsTold) {
    struct Case {
        const char* name;
        bool kept, can_save, told;
    };
    for (const Case c : {Case{"stored", true, true, false}, Case{"failed", true, false, true}, Case{"kept nowhere", false, false, false}}) {
        SCOPED_TRACE(c.name);
        reset_korvel_scene_graph();
        root = korvel_scene_graph_ptr();
        if (!c.kept) data = std::make_unique<KorvelLocalData>(KorvelLocalData::defaults());
        data->options().get_signal("SoundFX", Value(0.5))->set(Value(0.5));
        can_save = c.can_save;
        const int before = saves;
        showKorvelOptions(nullptr, {.options = &data->options()});
        step(1.0);
        press("SoundFX", "right-arrow");
        key(GLFW_KEY_ENTER);
        step(1.0);
        EXPECT_EQ(saves - before, c.kept ? 1 : 0);
        EXPECT_EQ(!texts_named("message").empty(), c.told);
        EXPECT_EQ(option("SoundFX"), Value(0.75)) << "the choice stays set either way";
    }
}

TEST_F(Saved, TheNameEntryShowsOkOnlyForAValidName) {
    std::vector<std::string> results;
    showNameEntry(nullptr, {.result = [&](const std::string& n) { results.push_back(n); }});
    step(1.0);
    Widget* ok = find("ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->visible);
    key(GLFW_KEY_ENTER);
    step(1.0);
    EXPECT_TRUE(results.empty());
    type(U'Z');
    EXPECT_TRUE(ok->visible);
    key(GLFW_KEY_ENTER);
    step(1.0);
    EXPECT_EQ(results, (std::vector<std::string>{"Z"}));
    // A stored name longer than allowed comes in cut to the limit.
    showNameEntry(nullptr, {.init = std::string(20, 'a')});
    EXPECT_EQ(texts_named("entry"), (std::vector<std::string>{std::string(16, 'a')}));
}

TEST_F(Saved, ThePlayerManagerAddsRefusesACaseTwinAndSelects) {
    KorvelLocalPlayersList& players = data->players_list();
    const std::string first = players.list_player_names().front();
    bool done = false;
    showChangePlayer(nullptr, {.players = &players, .done = [&] { done = true; }});
    step(1.0);
    find("PlayerMenuBtn-Add")->exec_event("click");
    step(1.0);
    EXPECT_EQ(texts_named("entry"), (std::vector<std::string>{"player"}));
    key(GLFW_KEY_ENTER);
    step(1.0);
    EXPECT_EQ(players.list_player_names().front(), "player");
    EXPECT_EQ(saves, 1);
    // The same name in capitals is the same player.
    find("PlayerMenuBtn-Add")->exec_event("click");
    step(1.0);
    for (int i = 0; i < 6; ++i) key(GLFW_KEY_BACKSPACE);
    for (char32_t c : std::u32string(U"PLAYER")) type(c);
    key(GLFW_KEY_ENTER);
    step(1.0);
    EXPECT_EQ(texts_named("message"), (std::vector<std::string>{"This name is already used."}));
    key(GLFW_KEY_ENTER);
    step(1.0);
    EXPECT_EQ(players.list_player_names().size(), 4u);
    // The new player is the one selected in the list; Select makes it current.
    find("PlayerMenuBtn-Select")->exec_event("click");
    step(1.0);
    EXPECT_EQ(*players.current_player_name(), "player");
    EXPECT_TRUE(done);
    EXPECT_NE(first, "player");
}

TEST_F(Saved, DeletingEveryPlayerAsksForANewOne) {
    KorvelLocalPlayersList& players = data->players_list();
    showChangePlayer(nullptr, {.players = &players});
    step(1.0);
    while (!players.list_player_names().empty()) {
        const std::string current = *players.current_player_name();
        find("PlayerMenuBtn-Delete")->exec_event("click");
        step(1.0);
        key(GLFW_KEY_ENTER);  // "Delete" in the confirmation box
        step(1.0);
        // Never a current player that no longer exists.
        if (!players.list_player_names().empty()) {
            ASSERT_TRUE(players.current_player());
            EXPECT_NE(*players.current_player_name(), current);
        }
    }
    // The entry cannot be dismissed: the game needs a player.
    EXPECT_EQ(find("cancel"), nullptr);
    key(GLFW_KEY_ESC);
    step(1.0);
    ASSERT_EQ(texts_named("entry").size(), 1u);
    key(GLFW_KEY_ENTER);
    step(1.0);
    EXPECT_EQ(players.list_player_names(), (std::vector<std::string>{"player"}));
    ASSERT_TRUE(players.current_player());
    EXPECT_EQ(*players.current_player_name(), "player");
}

TEST(Ranks, TitlesFromTheBestScore) {
    struct Case {
        std::int64_t score;
        int rank;
        std::optional<std::int64_t> next;
    } cases[] = {{0, 0, 2'000'000},          {1'999'999, 0, 2'000'000},  {2'000'000, 1, 5'000'000},
                 {49'999'999, 8, 50'000'000}, {100'000'000, 10, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(player_rank(c.score), c.rank) << c.score;
        EXPECT_EQ(next_rank_score(c.score), c.next) << c.score;
    }
}

TEST_F(Saved, ThePanelShowsTheRankAndTheNextLevel) {
    KorvelLocalPlayer& p = *data->players_list().current_player();
    GameMode mode;
    mode.name = "Genesis";
    player_set(p, mode.name, "score", Value(std::int64_t(2'000'000)), version_best);
    std::vector<std::string> unlocked;
    WidgetPtr screen = WidgetContainer({.name = "screen", .layer = 8});
    ShowPlayerInfo(*screen, mode, p, {}, {.show_unlock = [&](Widget&, const std::string& tag) { unlocked.push_back(tag); }});
    EXPECT_EQ(texts_named("player-name"), (std::vector<std::string>{p.name()}));
    EXPECT_TRUE(texts_named("rank").empty());
    step(4.1);
    EXPECT_EQ(texts_named("rank"), (std::vector<std::string>{"Seeker"}));
    EXPECT_EQ(texts_named("tip-line"), (std::vector<std::string>{"next level at", "5,000,000"}));
    // A new rank is announced once.
    EXPECT_EQ(unlocked, (std::vector<std::string>{"LevelUp_L1"}));
    EXPECT_EQ(player_get(p, mode.name, "previous-score", version_best, Value()).to_number(0), 2'000'000.0);
    ShowPlayerInfo(*screen, mode, p, {}, {.show_unlock = [&](Widget&, const std::string& tag) { unlocked.push_back(tag); }});
    step(4.1);
    EXPECT_EQ(unlocked.size(), 1u);
}

// A best of 3.0e9 stored as a real, past what the encoding's integers hold: the panel ranks
// it, stores it as the previous score, and that save succeeds and loads back; a save that
// fails there is told.
TEST_F(Saved, ABestScorePast32BitsRanksSavesAndReloads) {
    SavedData stored = KorvelLocalData::defaults();
    for (const char* mode : {"Genesis", "Journey"})
        stored.players[0].fields.emplace_back(progress_key(mode, "score", version_best), Value(3.0e9));
    ASSERT_TRUE(save_saved_data(file, stored));
    data = std::make_unique<KorvelLocalData>(load_saved_data(file).data, [this](const SavedData& d) {
        ++saves;
        return can_save && save_saved_data(file, d);
    });
    KorvelLocalPlayer& p = *data->players_list().current_player();
    WidgetPtr screen = WidgetContainer({.name = "screen", .layer = 8});
    std::vector<std::string> unlocked;
    auto show = [&](const char* name) {
        GameMode mode;
        mode.name = name;
        ShowPlayerInfo(*screen, mode, p, {}, {.show_unlock = [&](Widget&, const std::string& tag) { unlocked.push_back(tag); }});
        step(4.1);
    };
    show("Genesis");
    EXPECT_EQ(texts_named("rank"), (std::vector<std::string>{"Great Oracle"}));
    EXPECT_EQ(unlocked, (std::vector<std::string>{"LevelUp_L10"}));
    EXPECT_EQ(saves, 1);
    SavedDataLoad back = load_saved_data(file);
    EXPECT_EQ(back.source, SavedDataLoad::Source::file);
    KorvelLocalData reloaded(back.data);
    EXPECT_EQ(player_get(*reloaded.players_list().current_player(), "Genesis", "previous-score", version_best, Value()), Value(3.0e9));

    can_save = false;
    show("Journey");
    EXPECT_EQ(saves, 2);
    std::string told;  // the message is broken into lines to fit its box
    for (const std::string& line : texts_named("message")) told += (told.empty() ? "" : " ") + line;
    EXPECT_EQ(told, get_translated_text("ErrorCantSavePlayer", "english").text);
}

// Names, counts and clocks from the saved data can be of any length: each stays within its
// panel, and the name entry takes a stored name of any length cut to its limit.
TEST_F(Saved, LongNamesAndHugeClocksStayWithinTheirPanels) {
    KorvelLocalPlayersList& players = data->players_list();
    players.add(std::string(200'000, 'W'));
    players.select(std::string(200'000, 'W'));
    KorvelLocalPlayer& p = *players.current_player();
    GameMode mode;
    mode.name = "Enigma";
    player_set(p, mode.name, "total-time", Value(1e300), version_best);
    player_set(p, mode.name, "nb-solved", Value(std::int64_t(1) << 40), version_best);
    WidgetPtr screen = WidgetContainer({.name = "screen", .layer = 8});
    ShowPlayerInfoEnigma(*screen, mode, p, {});
    auto drawn_width = [](Widget* w) { return w->size.x * w->scale.x; };
    Widget* name = find("player-name");
    ASSERT_NE(name, nullptr);
    EXPECT_LE(drawn_width(name), 27.0);
    EXPECT_EQ(GetText(*name).substr(0, 3), "WWW");
    EXPECT_EQ(GetText(*name).substr(GetText(*name).size() - 3), "...");
    for (const char* part : {"time", "solved"}) {
        Widget* w = find(part);
        ASSERT_NE(w, nullptr) << part;
        EXPECT_LE(drawn_width(w), 27.0 + 1e-9) << part;
    }
    EXPECT_EQ(GetText(*find("time")), to_mm_ss(1e300));  // smaller, but every digit kept
    screen->remove_from_parent();

    showChangePlayer(nullptr, {.players = &players});
    step(1.0);
    for (Widget* d : root->descendants())
        if (d->name == "player-name") {
            EXPECT_LE(GetText(*d).size(), 64u + 3u);
        }
    find("PlayerMenuBtn-Rename")->exec_event("click");
    step(1.0);
    EXPECT_EQ(texts_named("entry"), (std::vector<std::string>{std::string(16, 'W')}));
}

}  // namespace
}  // namespace korvel
