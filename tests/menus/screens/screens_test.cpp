// The screens headless, over the scripted window and the recording back end: the hint and
// rules panels, the unlocking, the splash timing, the main menu's choices, the world maps'
// locks and the puzzle grid's memory of the last puzzle looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "assets/asset_catalogue.hpp"
#include "environments/environment_widget.hpp"
#include "data/catalogue/catalogue.hpp"
#include "menus/hud/hud.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/kit/bars.hpp"
#include "menus/kit/kit_fixture.hpp"
#include "menus/screens/rules.hpp"
#include "menus/session/puzzle_session.hpp"
#include "menus/screens/screens.hpp"
#include "modes/saved_file.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

// Every text of a subtree, in tree order.
std::vector<std::string> texts_of(Widget& w) {
    std::vector<std::string> out;
    for (Widget* d : w.descendants())
        if (widget_text_object(*d)) out.push_back(GetText(*d));
    return out;
}
bool shows(Widget& w, const std::string& text) {
    for (const std::string& t : texts_of(w))
        if (t == text) return true;
    return false;
}
// The interface pictures under w that the pack has no file for: a JPEG asked for as a PNG
// (or the reverse) never loads, and the player sees the place-holder.
std::vector<std::string> pictures_missing_from_the_pack(Widget& w) {
    std::vector<std::string> missing;
    for (Widget* d : w.descendants()) {
        WidgetImageObject* image = widget_image_object(*d);
        if (!image || !image->texture || image->texture->filename() || image->texture->path()) continue;
        const GraphicTexture& t = *image->texture;
        const std::string file = "data/images/" + t.name() + (t.is_alpha() ? ".png" : ".jpg");
        if (t.name().find('/') == std::string::npos && !assets::find_asset(file)) missing.push_back(file);
    }
    return missing;
}
int count_named(Widget& w, std::string_view name) {
    int n = 0;
    for (Widget* d : w.descendants()) n += d->name == name;
    return n;
}

struct Screens : kit_test::Kit {
    static void SetUpTestSuite() { install_catalogue(); }

    std::filesystem::path home = std::filesystem::temp_directory_path() /
                                 ("korvel-screens-" + std::to_string(::getpid()) + "-" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    int exits = 0;

    void SetUp() override {
        Kit::SetUp();
        std::filesystem::remove_all(home);
        std::filesystem::create_directories(home);
        reload_the_korvel_local_data(home / "Korvel.cnf");
        screen_services() = {};
        screen_services().exit = [this](int) { ++exits; };
        session_services() = {};
        session_services().resources = &resources;
        session_services().input = &input;
    }
    void TearDown() override {
        MenuBack();
        step(2.0);
        screen_services() = {};
        session_services() = {};
        Kit::TearDown();
        std::filesystem::remove_all(home);
    }
    KorvelLocalPlayer& player() { return *the_korvel_local_data().players_list().current_player(); }
    std::string menu_name() { return current_menu() ? current_menu()->name : std::string(); }
};

// ---- hints and rules ----------------------------------------------------------------------

TEST_F(Screens, AnUnknownHintSaysSoWithItsNameAndNoIcon) {
    WidgetPtr panel = ShowHint(*root, "guiHintFrame", "Hint-no-such-thing");
    EXPECT_TRUE(shows(*panel, "Hint not found Hint-no-such-thing"));
    EXPECT_EQ(count_named(*panel, "icon"), 0);
    WidgetPtr known = ShowHint(*root, "guiHintFrame", "RuleFire");
    EXPECT_EQ(count_named(*known, "icon"), 1);
    // Each closes itself after its time.
    std::weak_ptr<Widget> gone = panel;
    panel.reset();
    known.reset();
    step(info_lifetime + 1.0);
    EXPECT_TRUE(gone.expired());
}

// A panel over signals follows them: new lines show in its middle and the old text goes two
// seconds later, a new kind changes the icon, and the closer can also give it a new text.
TEST_F(Screens, AnInfoPanelFollowsItsSignalsAndItsCloserCanChangeItsText) {
    auto kind = make_signal<std::string>("text");
    auto lines = make_signal<std::vector<TextSignal>>({text("Hint-spin-0"), text("Hint-spin-1")});
    InfoCloser closer;
    WidgetPtr panel = ShowInfo(*root, "guiHintFrame", kind, lines, {.closer_receiver = [&](InfoCloser c) { closer = c; }});
    // The texts of that name, joined (a wide text is shown a line each).
    auto texts = [&](const char* name) {
        std::vector<std::string> out;
        for (Widget* d : panel->descendants())
            if (d->name == name) out.push_back(GetText(*d));
        return out;
    };
    auto joined = [&](const char* name) {
        std::string all;
        for (const std::string& t : texts(name)) all += (all.empty() ? "" : " ") + t;
        return all;
    };
    EXPECT_EQ(joined("text"), "Spin the shape quickly to shuffle all Korvel");
    EXPECT_EQ(count_named(*panel, "icon"), 0);
    lines->set({text("Hint-single-0"), text("Hint-single-1")});
    EXPECT_EQ(texts("text"), std::vector<std::string>{"Single Korvel are easier to move around"});
    EXPECT_FALSE(texts("old-text").empty());
    step(2.1);
    EXPECT_TRUE(texts("old-text").empty()) << "the text before stays";
    kind->set("RuleFire");
    EXPECT_EQ(count_named(*panel, "icon"), 1);
    closer(text("Hint-stack-0"));
    EXPECT_EQ(texts("text"), std::vector<std::string>{"Stacking Korvel can help"});
    step(2.1);
    closer();
    step(1.0);
    EXPECT_EQ(panel->parent(), nullptr) << "the closer without a text closes";

    // A hint held by a signal: a new symbol brings its own text and icon into the panel.
    auto hint = make_signal<std::string>("Hint-spin");
    WidgetPtr h = ShowHint(*root, "guiHintFrame", hint);
    EXPECT_EQ(count_named(*h, "icon"), 1);  // the hint icon
    hint->set("ControlPause");
    EXPECT_EQ(count_named(*h, "icon"), 0);  // plain text
    bool told = false;
    for (Widget* d : h->descendants()) told = told || (d->name == "text" && GetText(*d) == "Press the Space bar to pause at any time");
    EXPECT_TRUE(told);
}

TEST_F(Screens, AnInfoTextSplitsAtFortyFiveUnitsIntoLinesAroundItsRow) {
    struct Case {
        double width;
        std::size_t lines;
        std::vector<double> rows;
    };
    for (const Case& c : {Case{44.0, 2, {1.0}}, Case{44.99, 3, {1.0}}, Case{45.0, 2, {-0.6, 2.6}},
                          Case{60.0, 3, {-2.2, 1.0, 4.2}}, Case{80.0, 1, {1.0}}}) {
        const std::vector<double> rows = info_line_rows(c.width, c.lines);
        ASSERT_EQ(rows.size(), c.rows.size()) << c.width;
        for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_NEAR(rows[i], c.rows[i], 1e-9) << c.width;
    }
}

TEST_F(Screens, RulesPagesShowMoreOnlyWithSpecialMarblesAndTheExtraPageShowsThatMany) {
    auto buttons = [](Widget& page) {
        std::vector<std::string> out;
        for (Widget* d : page.descendants())
            if (d->name == "rules-button") out.push_back(GetText(*d));
        return out;
    };
    WidgetPtr plain = ShowRulesGenesis(*root, {}, 0);
    EXPECT_EQ(buttons(*plain), (std::vector<std::string>{"Controls", "Continue"}));
    Delete(*plain);
    WidgetPtr enigma = ShowRulesEnigma(*root);
    EXPECT_EQ(buttons(*enigma), (std::vector<std::string>{"More", "Controls", "Continue"}));
    EXPECT_TRUE(shows(*enigma, "Puzzle Mode Rules"));
    Delete(*enigma);

    WidgetPtr extra = ShowRulesPage(*root, RulesMode::Genesis, RulesPage::extra, {}, 2);
    const std::vector<std::string> t = texts_of(*extra);
    auto has_line = [&](const std::string& s) { return std::find(t.begin(), t.end(), s) != t.end(); };
    EXPECT_TRUE(has_line("A frozen Korvel freezes any matching") || has_line("A frozen Korvel freezes any matching colored Korvel it touches upon landing as well as any they surround"));
    EXPECT_TRUE(has_line("A White Korvel changes to the color") || has_line("A White Korvel changes to the color of the first Korvel it hits"));
    EXPECT_FALSE(has_line("Black Korvel can only be") || has_line("Black Korvel can only be cleared by popping"));
    Delete(*extra);

    // Continue runs the caller's procedure once the page has left.
    int closed = 0;
    WidgetPtr page = ShowRulesJourney(*root, [&] { ++closed; }, 1);
    step(1.2);
    Widget* cont = nullptr;
    for (Widget* d : page->descendants())
        if (d->name == "rules-button" && GetText(*d) == "Continue") cont = d;
    ASSERT_NE(cont, nullptr);
    Send(*cont, "click");
    cont = nullptr;
    step(1.0);
    EXPECT_EQ(closed, 1);
}

// ---- texts follow the language --------------------------------------------------------------

// Every text widget of the scene whose text is the English entry of some tag, and those tags.
struct TaggedText {
    std::weak_ptr<Widget> widget;
    std::string english;
    std::vector<std::size_t> tags;
};
std::vector<TaggedText> tagged_texts(Widget& root) {
    const TextTables& t = text_tables();
    const auto& english = t.table("english");
    std::vector<TaggedText> out;
    for (Widget* d : root.descendants()) {
        if (!widget_text_object(*d)) continue;
        const std::string shown = GetText(*d);
        if (shown.empty()) continue;
        TaggedText tagged{d->shared(), shown, {}};
        for (std::size_t i = 0; i < english.size(); ++i)
            if (english[i].text == shown) tagged.tags.push_back(i);
        if (!tagged.tags.empty()) out.push_back(std::move(tagged));
    }
    return out;
}

struct Languages : Screens {
    void SetUp() override {
        Screens::SetUp();
        init_text_language(the_korvel_local_data().options(), std::nullopt, std::nullopt);
    }
    void TearDown() override {
        Screens::TearDown();
        set_text_language_signal(make_signal<Value>(Value(Symbol{"english"})));
    }
    void choose(const char* language) {
        the_korvel_local_data().options().get_signal("Language")->set(Value(Symbol{language}));
        step(0.1);
    }
    // Switches to the language: every widget that showed a tag's English text shows that
    // tag's text in the language. Answers how many widgets were checked.
    std::size_t expect_retexted(const char* language) {
        const std::vector<TaggedText> before = tagged_texts(*root);
        testing::internal::CaptureStdout();
        choose(language);
        const std::string told = testing::internal::GetCapturedStdout();
        EXPECT_EQ(told.find("U+"), std::string::npos) << "a missing glyph: " << told;
        const auto& table = text_tables().table(language);
        std::size_t checked = 0;
        for (const TaggedText& t : before) {
            WidgetPtr w = t.widget.lock();
            if (!w) continue;
            const std::string now = GetText(*w);
            bool translated = false;
            for (std::size_t i : t.tags) translated = translated || table[i].text == now;
            EXPECT_TRUE(translated) << w->name << " still reads \"" << now << "\" in " << language;
            ++checked;
        }
        choose("english");
        for (const TaggedText& t : before) {
            if (WidgetPtr w = t.widget.lock()) {
                EXPECT_EQ(GetText(*w), t.english) << w->name << " back in english";
            }
        }
        return checked;
    }
};

// Screens, dialogs, bars and the HUD are built from tags and then left to the widget tree:
// the test keeps no text signal, so each widget must keep alive what it follows.
TEST_F(Languages, EveryTextBuiltFromATagFollowsAChangeOfLanguage) {
    struct Case {
        const char* what;
        std::function<void()> show;
        std::size_t at_least;
    };
    KorvelWaveInfo info;
    info.set_game_mode(the_game_mode("Genesis_L0_1CubicBaseNormal"));
    WidgetPtr hud;
    const Case cases[] = {
        {"main menu", [] { SetMenu(MainMenu); }, 7},
        {"strategy map", [] { SetMenu(MenuJourney); }, 5},
        {"puzzle grid", [] { SetMenu(MenuEnigma); }, 3},
        {"options", [this] { showKorvelOptions(root.get()); }, 16},
        {"players", [this] { showChangePlayer(root.get()); }, 5},
        {"message box", [this] { showMessageBox(root.get(), {.message = kit_text("ExploreViewRequirements")}); }, 3},
        {"pause bar", [this] { showPauseBar({.parent = root.get(), .quit = [] {}}); }, 3},
        {"rules", [this] { ShowRulesGenesis(*root, {}, 0); }, 4},
        {"hud", [&] { hud = KorvelHud({.parent = root.get(), .wave_info = &info}); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<WidgetPtr> before = root->children();
        c.show();
        step(5.0);
        EXPECT_GE(expect_retexted("french"), c.at_least);
        EXPECT_GE(expect_retexted("german"), c.at_least);
        // Back from Japanese, whose fonts have none of the Latin sheets' glyphs.
        EXPECT_GE(expect_retexted("japanese"), c.at_least);
        MenuBack();
        hud.reset();
        for (const WidgetPtr& child : std::vector<WidgetPtr>(root->children()))
            if (std::find(before.begin(), before.end(), child) == before.end()) Delete(*child);
        step(2.0);
    }
}

// ---- unlocking ----------------------------------------------------------------------------

struct Unlocking : Screens {
    int saves = 0;
    bool can_save = true;
    KorvelLocalData data{KorvelLocalData::defaults(), [this](const SavedData&) {
                             ++saves;
                             return can_save;
                         }};
    KorvelLocalPlayer& p() { return *data.players_list().current_player(); }
};

// The unlock panels ring by their kind: a world, mode or puzzles unlocked plays the unlock
// chime, a rank reached the longer level-up sound (each a tone of its own length here).
struct UnlockSounds : Screens {
    kit_test::MenuSoundRig sound;
    void SetUp() override {
        Screens::SetUp();
        sound.install({{"unlock-magickal", 0.2}, {"level-up-2b-fast", 1.5}});
    }
    void TearDown() override {
        Screens::TearDown();
        sound.uninstall();
    }
    void play(double seconds) {
        sound.play(seconds, [this] { step(); });
    }
    // The sounds playing under the scene root.
    int playing() {
        int n = 0;
        for (const WidgetPtr& c : root->children())
            if (WidgetAudioSourceObject* o = c->name == "sound" ? widget_audio_source_object(*c) : nullptr)
                n += !o->sources().empty() && !o->is_stopped();
        return n;
    }
};

TEST_F(UnlockSounds, AWorldUnlockChimesAndARankPlaysTheLevelUp) {
    ShowUnlock(*root, {"UnlockedJourney_L1"});
    play(0.2);
    EXPECT_EQ(playing(), 1) << "no unlock chime";
    play(0.6);
    EXPECT_EQ(playing(), 0) << "the chime is the short one";
    ShowUnlock(*root, {"LevelUp_L1"});
    play(0.8);
    EXPECT_EQ(playing(), 1) << "no level-up sound for a rank";
}

TEST_F(Unlocking, NothingNewSavesNothingShowsNothingAndEndsAtOnce) {
    const GameMode& world = *the_game_mode("Genesis_L0");  // unlocks the next world
    player_unlock(p(), "Genesis_L1");
    int ended = 0;
    UnlockingResult r = GameModeUnlocking(*root, p(), world, {.ending_action = [&] { ++ended; }});
    EXPECT_TRUE(r.unlocked.empty());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(ended, 1);
    step(1.0);
    EXPECT_EQ(count_named(*root, "info-panel"), 0);
}

TEST_F(Unlocking, ThreeMessagesStackEveryTwoSecondsAndTheEndingFollows) {
    const GameMode& world = *the_game_mode("Journey_L3");  // next and a puzzle level
    double clock = 0;
    double ended_at = -1;
    UnlockingResult r = GameModeUnlocking(*root, p(), world,
                                          {.unlock_list = std::vector<std::string>{"next", "Enigma_L3", "GameMode_Genesis", "NoSuchMode"},
                                           .ending_action = [&] { ended_at = clock; }});
    EXPECT_EQ(r.unlocked, (std::vector<std::string>{"Journey_L4", "Enigma_L3", "GameMode_Genesis"}));
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(player_is_unlocked(p(), "Enigma_L3"));
    std::vector<std::pair<double, double>> appeared;  // (time, y)
    for (; clock < 15.0; clock += 1.0 / 60) {
        root->update(1.0 / 60);
        for (Widget* d : root->descendants())
            if (d->name.rfind("unlock-Unlocked", 0) == 0 && d->dictionary_get_value("seen").is_none()) {
                d->dictionary_set_value("seen", true);
                appeared.emplace_back(clock, GetPositionY(*d));
            }
    }
    ASSERT_EQ(appeared.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(appeared[i].first, 0.1 + 2.0 * i, 0.05);
        EXPECT_DOUBLE_EQ(appeared[i].second, -42.0 - 24.0 + 16.0 * i);
    }
    EXPECT_NEAR(ended_at, 14.0, 0.05);
}

TEST_F(Unlocking, AFailedSaveIsShownAndTheUnlockStaysInMemory) {
    can_save = false;
    UnlockingResult r = GameModeUnlocking(*root, p(), *the_game_mode("Genesis_L0"), {.hide = true});
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(player_is_unlocked(p(), "Genesis_L1"));
    EXPECT_TRUE(shows(*root, "Error"));
}

TEST_F(Screens, TheTenthSolvedPuzzleOpensTheActionModeWhereverItWas) {
    // Nine of the first level and one of the next: ten puzzles, the first level not complete.
    std::vector<const GameMode*> solved = children(*the_game_mode("Enigma_L0"));
    solved.pop_back();
    solved.push_back(children(*the_game_mode("Enigma_L1")).front());
    for (std::size_t i = 0; i < solved.size(); ++i) {
        player_set(player(), solved[i]->name, "gameTime", Value(30.0), version_best);
        EXPECT_EQ(unlock_action_if_earned(*root, player()), i + 1 == solved.size()) << i;
    }
    EXPECT_TRUE(is_action_unlocked(player()));
    EXPECT_FALSE(unlock_action_if_earned(*root, player()));  // once
    // Saved with the unlock.
    EXPECT_TRUE(std::filesystem::exists(home / "Korvel.cnf"));
}

// ---- splash and main menu -------------------------------------------------------------------

TEST_F(Screens, WithoutAPartnerImageThePartnerStepLastsATenthOfASecondAndItsFade) {
    PartnerSplashScreen(MainMenu);
    EXPECT_EQ(menu_name(), "PartnerSplashScreen");
    step(0.05);
    EXPECT_EQ(menu_name(), "PartnerSplashScreen");
    step(0.1);
    EXPECT_EQ(menu_name(), "SplashScreen");
    // The white is gone once its fade is over.
    step(partner_fade_seconds + 0.1);
    EXPECT_EQ(count_named(*root, "white"), 0);
    // The maker's logo, then the main menu.
    step(8.0);
    EXPECT_EQ(menu_name(), "MainMenu");
}

TEST_F(Screens, EscapeOnTheMainMenuQuitsAndActionBeforeTenPuzzlesStays) {
    SetMenu(MainMenu);
    step(1.5);
    Widget* action = FindChild(*current_menu(), "MenuBtn-Genesis");
    ASSERT_NE(action, nullptr);
    choose_action(*current_menu());
    step(1.5);
    EXPECT_TRUE(shows(*root, "Unlock by solving first 10 puzzles."));
    EXPECT_EQ(menu_name(), "MainMenu");
    key(GLFW_KEY_ENTER);  // the box closes
    step(1.5);
    key(GLFW_KEY_ESC);
    EXPECT_EQ(exits, 1);
}

// A screen that has faded out is drawn no more: before it is deleted (its sounds may still
// play), it is hidden and its images let go of their pictures, so that only the registry's
// short hold keeps them beside the next screen's.
TEST_F(Screens, AScreenThatHasFadedOutLetsGoOfItsPicturesBeforeItIsDeleted) {
    SetMenu(MainMenu);
    step(1.5);
    std::weak_ptr<Widget> menu = current_menu()->shared();
    std::vector<WidgetImageObject*> images;
    for (Widget* d : current_menu()->descendants())
        if (WidgetImageObject* image = widget_image_object(*d); image && image->texture) images.push_back(image);
    ASSERT_GE(images.size(), 4u);
    SetMenu(MenuJourney);
    step(0.2);  // fading out: still drawn
    ASSERT_FALSE(menu.expired());
    EXPECT_TRUE(menu.lock()->visible);
    EXPECT_TRUE(images.front()->texture);
    step(0.5);  // faded out, not deleted yet
    ASSERT_FALSE(menu.expired());
    EXPECT_FALSE(menu.lock()->visible);
    for (WidgetImageObject* image : images) EXPECT_FALSE(image->texture);
    step(1.0);
    EXPECT_TRUE(menu.expired());
}

TEST_F(Screens, APlayerWhoNeverSolvedAPuzzleReadsTheRulesBeforeTheGrid) {
    SetMenu(MainMenu);
    step(1.5);
    choose_puzzle(*current_menu());
    step(1.5);
    EXPECT_TRUE(shows(*root, "Puzzle Mode Rules"));
    EXPECT_EQ(menu_name(), "MainMenu");
    key(GLFW_KEY_ESC);  // the page is modal: the menu's ESC does nothing
    EXPECT_EQ(exits, 0);

    // With a puzzle solved, the grid comes at once.
    player_set(player(), "Enigma_Airborn_01", "gameTime", Value(12.0), version_best);
    SetMenu(MainMenu);
    step(1.5);
    choose_puzzle(*current_menu());
    step(1.5);
    EXPECT_EQ(menu_name(), "MenuEnigma");
}

// ---- world maps and the grid -----------------------------------------------------------------

TEST_F(Screens, ALockedWorldCannotStartAndAnUnlockedOneStartsAtItsContinueWave) {
    const GameMode& locked = *the_game_mode("Journey_L5");
    EXPECT_FALSE(start_world(locked, &player(), MenuJourney));
    EXPECT_EQ(current_wave_session(), nullptr);

    const GameMode& first = *the_game_mode("Journey_L0");
    const GameMode* third = children(first)[2];
    player_set(player(), first.name, "continue", Value(third->name));
    EXPECT_TRUE(start_world(first, &player(), MenuJourney));
    ASSERT_NE(current_wave_session(), nullptr);
    EXPECT_EQ(current_wave_session()->start_mode(), third);
    MenuBack();
    step(0.1);
    EXPECT_EQ(current_wave_session(), nullptr);
}

// Once the mandala has landed (4 s) its ring flashes: a `mandala` environment every half
// second, each played on the main-menu layer for two seconds, so four at most at a time.
TEST_F(Screens, TheMapFlashesItsMandalaEveryHalfSecondOnceItHasLanded) {
    SetMenu(MenuJourney);
    Widget* map = current_menu();
    ASSERT_NE(map, nullptr);
    std::vector<double> started;
    std::size_t most_at_once = 0;
    double t = 0;
    for (; t < 8.0; t += 1.0 / 60) {
        step();
        std::size_t now = 0;
        for (Widget* d : map->descendants()) {
            WidgetKorvelEnvironment* e = WidgetKorvelEnvironment::of(*d);
            if (!e || !e->environment() || e->environment()->name != "mandala") continue;
            ++now;
            EXPECT_EQ(d->effective_layer(), std::optional<int>(KorvelMainMenuLayer));
            if (d->dictionary_get_value("seen").is_none()) {
                d->dictionary_set_value("seen", true);
                started.push_back(t);
            }
        }
        most_at_once = std::max(most_at_once, now);
    }
    ASSERT_GE(started.size(), 8u);
    EXPECT_NEAR(started[0], 4.0, 0.05);
    for (std::size_t k = 1; k < started.size(); ++k) EXPECT_NEAR(started[k] - started[k - 1], 0.5, 0.05) << k;
    EXPECT_LE(most_at_once, 5u);
    EXPECT_GE(most_at_once, 4u);
}

// A puzzle opens on its hint, which the player reads before the puzzle starts: the panel
// has a layer to be drawn on (the scene root's), though nothing between names one.
TEST_F(Screens, APuzzleOpensOnItsHintDrawnOverThePlanet) {
    install_screens();
    ASSERT_FALSE(the_game_mode("Enigma_Airborn_01")->info_messages.empty());
    KorvelEnigma_by_name("Enigma_Airborn_01", {});
    step(4.0);
    int panels = 0;
    for (Widget* d : root->descendants()) {
        if (d->name != "info-panel") continue;
        ++panels;
        EXPECT_TRUE(d->is_really_visible());
        EXPECT_EQ(d->effective_layer(), std::optional<int>(KorvelMainMenuLayer));
        EXPECT_GT(d->alpha, 0.9);
        EXPECT_TRUE(shows(*d, "Pop Korvel by matching 4 Korvel of the same color") || shows(*d, "Pop Korvel by matching 4"));
    }
    EXPECT_EQ(panels, 1);
    MenuBack();
    for (const WidgetPtr& c : std::vector<WidgetPtr>(root->children()))
        if (c->name == "KorvelEnigma") Delete(*c);
}

TEST_F(Screens, TheMapGreysLockedWorldsAndExploreAsksForEveryWorld) {
    SetMenu(MenuJourney);
    step(1.0);
    Widget* map = current_menu();
    ASSERT_NE(map, nullptr);
    Widget* first = FindChild(*map, "world-Journey_L0");
    Widget* locked = FindChild(*map, "world-Journey_L1");
    ASSERT_TRUE(first && locked);
    auto font_of = [](Widget& slot) { return widget_text_object(*FindChild(slot, "symbol"))->text().font(); };
    EXPECT_EQ(font_of(*first), korvel_mandala_font());
    EXPECT_EQ(font_of(*locked), korvel_mandala_font_grey());

    choose_explore(*map, *the_game_mode("GameMode_Journey"));
    step(1.0);
    EXPECT_TRUE(shows(*root, "Unlock by completing all Worlds"));
    EXPECT_EQ(menu_name(), "GameMode_Journey");
}

// A new player has no score: the map shows no high-score table, not even its title. Once
// someone has scored, the title stands over the names and their scores.
TEST_F(Screens, TheMapShowsHighScoresOnlyOnceSomeoneHasScored) {
    SetMenu(MenuJourney);
    step(1.0);
    ASSERT_NE(current_menu(), nullptr);
    EXPECT_EQ(FindChild(*current_menu(), "HighScores"), nullptr);
    EXPECT_EQ(count_named(*current_menu(), "hs-name"), 0);

    player_set(player(), "GameMode_Journey", "score", Value(std::int64_t{1234567}), version_best);
    MenuBack();
    step(2.0);
    SetMenu(MenuJourney);
    step(1.0);
    ASSERT_NE(current_menu(), nullptr);
    EXPECT_NE(FindChild(*current_menu(), "HighScores"), nullptr);
    EXPECT_EQ(count_named(*current_menu(), "hs-name"), 1);
    EXPECT_TRUE(shows(*current_menu(), player().name()));
    EXPECT_TRUE(shows(*current_menu(), "1,234,567"));
}

// A saved file whose best is 3.0e9, a real past what the encoding's integers hold, by a
// player of a 1,000-character name: the map opens, shows the score whole, and the name stops
// before it.
TEST_F(Screens, TheMapShowsABestPast32BitsWithALongNameBeforeIt) {
    SavedData stored = KorvelLocalData::defaults();
    stored.players.insert(stored.players.begin(), SavedProfile{std::string(1000, 'M'), {}});
    stored.players[0].fields.emplace_back(progress_key("GameMode_Journey", "score", version_best), Value(3.0e9));
    stored.current_player_name = stored.players[0].name;
    ASSERT_TRUE(save_saved_data(home / "Korvel.cnf", stored));
    reload_the_korvel_local_data(home / "Korvel.cnf");
    SetMenu(MenuJourney);
    step(1.0);
    ASSERT_NE(current_menu(), nullptr);
    EXPECT_TRUE(shows(*current_menu(), "3,000,000,000"));
    Widget* name = FindChild(*current_menu(), "hs-name");
    Widget* score = FindChild(*current_menu(), "hs-score");
    ASSERT_TRUE(name && score);
    EXPECT_LT(name->position.x + name->size.x, score->position.x - score->size.x);
}

// A world never played greets the player as a new find; once played, its best statistics
// show in the panel and the crest still to win names its rank and the score it needs.
TEST_F(Screens, HoveringAWorldShowsItsBestStatisticsAndTheCrestStillToWin) {
    const std::string world = "Journey_L0";
    auto hover_first_world = [&] {
        SetMenu(MenuJourney);
        step(1.5);
        mx = 0, my = 0;
        step();
        mx = 0, my = 32;  // the first world's symbol, straight below the centre
        step(0.5);
        Widget* info = FindChild(*current_menu(), "world-info");
        EXPECT_NE(info, nullptr);
        return info;
    };
    Widget* info = hover_first_world();
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(shows(*info, "New World"));
    EXPECT_TRUE(shows(*info, "Discovered!"));
    EXPECT_EQ(FindChild(*info, "wave-information"), nullptr);
    EXPECT_EQ(count_named(*current_menu(), "best-crest"), 0) << "nothing won there yet";
    EXPECT_TRUE(shows(*info, "Major Guardian"));
    EXPECT_TRUE(shows(*info, "with 1,000,000"));
    MenuBack();
    step(2.0);

    player_set(player(), world, "gameScore", Value(std::int64_t{1234567}), version_best);
    player_set(player(), world, "gameTimeWorld", Value(125.0), version_best);
    player_set(player(), world, "gameBfEmblemWon", Value(std::int64_t{3}), version_best);
    info = hover_first_world();
    ASSERT_NE(info, nullptr);
    Widget* panel = FindChild(*info, "wave-information");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(shows(*panel, "RECORDS"));
    EXPECT_TRUE(shows(*panel, "1,234,567"));
    EXPECT_TRUE(shows(*panel, "2:05"));
    EXPECT_FALSE(shows(*info, "New World"));
    EXPECT_FALSE(shows(*info, "Major Guardian"));
    EXPECT_TRUE(shows(*info, "Supreme Guardian"));
    EXPECT_TRUE(shows(*info, "with 2,000,000"));
    EXPECT_EQ(count_named(*current_menu(), "spark"), 1);
    // The world's best crest lies on the mandala, and large in the panel under the pointer.
    EXPECT_EQ(count_named(*current_menu(), "best-crest"), 1);
    Widget* crest = FindChild(*info, "crest");
    ASSERT_NE(crest, nullptr);
    EXPECT_EQ(crest->size, Vec2(48, 48));
    EXPECT_EQ(pictures_missing_from_the_pack(*current_menu()), std::vector<std::string>{});
}

// The section that lights up on hover lies under the hovered symbol, not across the
// mandala from it.
TEST_F(Screens, AHoveredWorldsSectionGlowsUnderItsSymbol) {
    SetMenu(MenuJourney);
    step(1.5);
    for (int i : {1, 3, 8}) {
        SCOPED_TRACE(i);
        const double rad = 30.0 * i * std::numbers::pi / 180.0;
        const Vec2 at{32 * std::sin(rad), 32 * std::cos(rad)};
        mx = 0, my = 0;
        step(0.5);
        mx = at.x, my = at.y;
        step(0.5);
        std::optional<Vec2> glow;
        current_menu()->draw(KorvelMainMenuLayer, [&](Widget& w, const WidgetComposed& c) {
            if (w.name == "section" && c.alpha > 0.5) glow = c.position;
        }, {1, 1});
        ASSERT_TRUE(glow.has_value());
        EXPECT_NEAR(glow->x, at.x * 31 / 32, 0.5);
        EXPECT_NEAR(glow->y, at.y * 31 / 32, 0.5);
    }
}

// The world tour names each crest won in a world as the crest's voice ends: from 3.0 s
// after the crest comes to 6.6 s, the next crest 3.0 s later.
TEST_F(Screens, TheWorldTourNamesEachCrestFromThreeSecondsToSixAndAHalf) {
    player_set(player(), "Journey_L0", "gameBfEmblemWon", Value(std::int64_t{3}), version_best);
    WidgetPtr tour = ExploreWorlds(*root, *the_game_mode("GameMode_Journey"), [] {});
    // The shown names, by their alpha, at a time after the first world's first crest came.
    double now = 0.0;
    auto names_at = [&](double t) {
        step(0.1 + t - now);
        now = 0.1 + t;
        std::vector<double> alphas;
        for (Widget* d : tour->descendants())
            if (d->name == "emblem") alphas.push_back(d->alpha);
        return alphas;
    };
    now = -0.1;
    EXPECT_EQ(names_at(2.9), std::vector<double>{0.0}) << "the first name waits for its voice";
    std::vector<double> a = names_at(4.2);
    ASSERT_EQ(a.size(), 2u) << "the second crest has come";
    EXPECT_GT(a[0], 0.9);
    EXPECT_EQ(a[1], 0.0);
    a = names_at(6.4);
    ASSERT_EQ(a.size(), 2u);
    EXPECT_GT(a[0], 0.9);
    EXPECT_GT(a[1], 0.2);
    EXPECT_LT(a[1], 0.6);
    a = names_at(7.5);
    ASSERT_EQ(a.size(), 1u) << "the first name has gone";
    EXPECT_GT(a[0], 0.9);
    Delete(*tour);
}

// The map's symbols sound their own notes when hovered and clicked, the mandala lands with
// its boom and drops in silence, and a puzzle's thumbnail sounds when hovered and chosen.
struct ScreenSounds : Screens {
    kit_test::MenuSoundRig sound;
    void SetUp() override {
        Screens::SetUp();
        sound.install({{"mandaletter-f3f4", 3.0}, {"mandaletter-f4", 3.0}, {"mandaletter-c4", 3.0}, {"mandaletter-f3", 3.0},
                       {"mandala-browse-c4-lp_alt", 3.0}, {"puzzle-browse", 3.0}, {"mmenu_select2", 3.0}},
                      {{"mandala-bada-boom-2", 3.0}});
    }
    void TearDown() override {
        Screens::TearDown();
        sound.uninstall();
    }
    int playing(std::string_view event) { return kit_test::MenuSoundRig::playing(*root, event); }
};

TEST_F(ScreenSounds, TheMapsSymbolsSoundWhenHoveredAndClickedAndAThumbnailWhenHoveredAndChosen) {
    SetMenu(MenuJourney);
    step(1.5);
    EXPECT_EQ(playing("sfx-menu-mandala-drop"), 0);
    for (int i : {0, 7}) {  // the first world is open, the eighth not yet
        SCOPED_TRACE(i);
        const double rad = 30.0 * i * std::numbers::pi / 180.0;
        mx = 0, my = 0;
        step(0.5);
        const int before = playing("sfx-menu-hoverIn-symbol");
        mx = 32 * std::sin(rad), my = 32 * std::cos(rad);
        step(0.2);
        EXPECT_EQ(playing("sfx-menu-hoverIn-symbol"), before + 1) << "a hovered symbol is silent";
    }
    const Vec2 first{0, 32};
    click_at(first);
    EXPECT_EQ(playing("sfx-menu-click-symbol"), 1) << "a clicked symbol is silent";
    MenuBack();
    step(2.0);

    SetMenu(MenuEnigma);
    step(0.5);
    Widget* thumb = FindChild(*current_menu(), "Enigma_Airborn_01");
    ASSERT_NE(thumb, nullptr);
    thumb->exec_event("hoverIn");
    EXPECT_EQ(playing("puzzle-btn"), 1) << "a hovered thumbnail is silent";
    // Choosing an open puzzle sounds as it starts; a locked one neither sounds nor starts.
    std::vector<std::string> started;
    screen_services().start_puzzle = [&](const GameMode& puzzle, KorvelLocalPlayer*) { started.push_back(puzzle.name); };
    Widget* locked = FindChild(*current_menu(), "Enigma_Airborn_02");
    ASSERT_NE(locked, nullptr);
    locked->exec_event("click");
    EXPECT_EQ(playing("puzzle-btn"), 1) << "a locked thumbnail sounds when clicked";
    thumb->exec_event("click");
    EXPECT_EQ(playing("puzzle-btn"), 2) << "a chosen puzzle is silent";
    step(1.0);
    EXPECT_EQ(started, std::vector<std::string>{"Enigma_Airborn_01"});
}

// A hovered symbol's note fades out with its fader once the pointer leaves, and leaving
// starts no note; under a pointer that stays, the note plays on.
TEST_F(ScreenSounds, LeavingASymbolFadesItsNoteOutAndStartsNoOther) {
    auto play = [this](double seconds) { sound.play(seconds, [this] { step(); }); };
    SetMenu(MenuJourney);
    play(1.5);
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left" : "stayed");
        mx = 0, my = 0;
        play(3.5);  // the 3-second stand-in of an earlier note has ended
        ASSERT_EQ(playing("sfx-menu-hoverIn-symbol"), 0);
        mx = 0, my = 32;
        play(0.3);
        EXPECT_EQ(playing("sfx-menu-hoverIn-symbol"), 1);
        if (leave) mx = 0, my = 0;
        play(0.2);
        EXPECT_EQ(playing("sfx-menu-hoverIn-symbol"), 1) << "leaving started a note";
        play(1.3);  // the 1.2-second fall, and a frame
        EXPECT_EQ(playing("sfx-menu-hoverIn-symbol"), leave ? 0 : 1);
    }
}

TEST_F(Screens, TheCrestStillToWinIsTheFirstRankNotWonWithItsScoreOrNone) {
    const std::vector<std::string> emblems{"Spartan", "Andromeda", "Monocerus"};
    const std::vector<std::int64_t> scores{1000, 3000};
    struct Case {
        std::uint64_t bits;
        std::vector<std::int64_t> thresholds;
        std::optional<EmblemGoal> goal;
    };
    const Case cases[] = {
        {0, scores, EmblemGoal{"Major-Guardian", 1000}},
        {1, scores, EmblemGoal{"Major-Guardian", 1000}},
        {3, scores, EmblemGoal{"Supreme-Guardian", 3000}},
        {5, scores, EmblemGoal{"Major-Guardian", 1000}},
        {7, scores, std::nullopt},
        {1, {}, EmblemGoal{"Major-Guardian", std::nullopt}},
        {3, {1000}, EmblemGoal{"Supreme-Guardian", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(emblem_goal(c.bits, emblems, c.thresholds), c.goal);
    }
    EXPECT_EQ(emblem_goal(0, {}, scores), std::nullopt);
}

TEST_F(Screens, TheGridReopensAtTheLevelOfTheLastPuzzleLookedAt) {
    EXPECT_EQ(grid_start_level(player())->name, "Enigma_L0");
    const GameMode* looked = children(*the_game_mode("Enigma_L2"))[4];
    player_set(player(), "GameMode_Enigma", "last-puzzle-seen", Value(looked->name));
    EXPECT_EQ(grid_start_level(player())->name, "Enigma_L2");
    SetMenu(MenuEnigma);
    step(0.5);
    EXPECT_NE(FindChild(*current_menu(), "cell-" + looked->name), nullptr);
    EXPECT_EQ(FindChild(*current_menu(), "cell-Enigma_Airborn_01"), nullptr);
}

// A solved puzzle's cell carries a spark over its best time, in a picture the pack holds.
TEST_F(Screens, TheGridMarksASolvedPuzzleWithASparkAndItsBestTime) {
    const GameMode* solved = children(*the_game_mode("Enigma_L0"))[0];
    player_set(player(), solved->name, "gameTime", Value(83.0), version_best);
    SetMenu(MenuEnigma);
    step(0.5);
    Widget* cell = FindChild(*current_menu(), "cell-" + solved->name);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(FindChild(*cell, "spark"), nullptr);
    EXPECT_TRUE(shows(*cell, "1:23"));
    EXPECT_EQ(pictures_missing_from_the_pack(*current_menu()), std::vector<std::string>{});
}

TEST_F(Screens, ACodeWordTypedOnTheMapUnlocksOnlyWhereTheBuildAllowsIt) {
    const std::string word = code_words()[1];  // opens the second world of both modes
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        screen_services().allows_cheats = allowed;
        SetMenu(MenuJourney);
        step(1.5);
        for (char c : "x" + word) type(char32_t(std::tolower(static_cast<unsigned char>(c))));
        step(0.5);
        EXPECT_EQ(player_is_unlocked(player(), "Journey_L1"), allowed);
        EXPECT_EQ(player_is_unlocked(player(), "Genesis_L1"), allowed);
        MenuBack();
        step(2.0);
    }
}

TEST_F(Screens, CodeWordsAreSixteenDistinctFiveLetterWordsMatchedOnTheLastFiveTyped) {
    const std::vector<std::string>& words = code_words();
    ASSERT_EQ(words.size(), 16u);
    for (const std::string& w : words) {
        EXPECT_EQ(w.size(), 5u);
        EXPECT_EQ(std::count(words.begin(), words.end(), w), 1);
    }
    EXPECT_EQ(match_code_word("zzorbit"), std::optional<std::size_t>(0));
    EXPECT_EQ(match_code_word(words[final_puzzle_code]), std::optional<std::size_t>(final_puzzle_code));
    EXPECT_EQ(match_code_word("orbi"), std::nullopt);
    EXPECT_EQ(match_code_word("orbitx"), std::nullopt);
}

}  // namespace
}  // namespace korvel
