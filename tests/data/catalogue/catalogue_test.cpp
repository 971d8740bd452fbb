/*
 * Checks the built-in tree of game modes and the puzzle set-ups against fixed values: counts,
 * order, inherited settings, neighbours, unlock chains and text tags. The mode tests share one
 * registry, filled on first use, and look modes up through a helper that throws on an unknown
 * name. The last test instead fills the tables the game itself uses and reads them through the
 * global functions. The counts are exact, so adding a mode or a set-up means changing them here
 * too.
 */
#include "data/catalogue/catalogue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "modes/local_data.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

// One registry for the whole program, filled from the embedded tables as the game does.
GameModeRegistry& catalogue() {
    // The lambda runs on the first call only. The registry is never deleted, so the references and
    // pointers that the tests take from it hold until the program ends.
    static GameModeRegistry* r = [] {
        auto* registry = new GameModeRegistry;
        register_catalogue(*registry);
        return registry;
    }();
    return *r;
}

// Throws on an unknown name, so a misspelt mode fails the test that asked for it with the name in
// the message, and callers can use the result without a null check.
const GameMode& mode(const std::string& name) {
    const GameMode* m = catalogue().get(name);
    if (!m) throw std::runtime_error("no mode " + name);
    return *m;
}

// Gives a null mode a printable name, so the end of a chain can be compared as text and a failed
// comparison shows both names.
std::string name_of(const GameMode* m) { return m ? m->name : "none"; }

// Builds the value of a generated snapshot or wave: the symbol "generate" goes in front of the
// items, and the result is wrapped as the single element of an outer list. With items 50 and "a"
// that is ((generate 50 "a")), so the first item sits at index 1 of the inner list.
ValueList generate(std::vector<Value> items) {
    items.insert(items.begin(), Value(Symbol{"generate"}));
    return ValueList{Value(ValueList(items))};
}
// Symbols and strings are different kinds of value: in the expected lists "random" is a symbol,
// while the colours "cmy" beside it are a string.
Value sym(const char* s) { return Value(Symbol{s}); }

TEST(Catalogue, TreeShapeAndRegistrationOrder) {
    const auto& names = catalogue().names();
    // The set drops duplicates, so the same size for list and set shows that no name was
    // registered twice.
    EXPECT_EQ(names.size(), 311u);
    std::set<std::string> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), 311u);
    // Children are registered before their parents.
    EXPECT_EQ(names.front(), "TestFrameRate");
    EXPECT_EQ(names[1], "Genesis_L0_1CubicBaseNormal");
    EXPECT_EQ(names[8], "Genesis_L0");
    EXPECT_EQ(names.back(), "Benchmarks");
    // A child's position has to be below its parent's. A child that was never registered is caught
    // as well: find then returns the end, position 311, which is below no index.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (const auto& child : mode(names[i]).children_name)
            EXPECT_LT(std::find(names.begin(), names.end(), child) - names.begin(), std::ptrdiff_t(i)) << child;

    EXPECT_EQ(list_leaves_name(mode("GameMode_Genesis"), catalogue()).size(), 84u);
    // Of these 268 leaves, 84 belong to Genesis, which leaves 184 for Journey and Enigma together.
    EXPECT_EQ(list_leaves_name(mode("Games"), catalogue()).size(), 268u);
    EXPECT_EQ(list_leaves_name(mode("Benchmarks"), catalogue()),
              std::vector<std::string>{"Benchmark_L0_1CubicBaseNormal"});
    EXPECT_EQ(mode("Games").children_name,
              (std::vector<std::string>{"GameMode_Genesis", "GameMode_Journey", "GameMode_Enigma"}));
    // The order matters here, since next and previous follow it. It is not the order of the puzzle
    // numbers: 46 comes before 21.
    EXPECT_EQ(mode("Enigma_L9").children_name,
              (std::vector<std::string>{"Enigma_Airborn_46", "Enigma_Airborn_21", "Enigma_Airborn_50",
                                        "Enigma_Airborn_58", "Enigma_Airborn_67", "Enigma_Airborn_75",
                                        "Enigma_Airborn_79", "Enigma_Airborn_66", "Enigma_Airborn_89",
                                        "Enigma_Airborn_86"}));
    // The frame-rate test is a root and a leaf: nothing to inherit.
    const GameMode& test = mode("TestFrameRate");
    EXPECT_FALSE(test.parent);
    EXPECT_TRUE(test.children_name.empty());
    // The delay is unset, which is different from a delay of zero.
    EXPECT_FALSE(test.start_wave_delay);
    EXPECT_EQ(test.great_circle, 5);
}

TEST(Catalogue, FirstActionWaveInheritsFromItsWorldAndMode) {
    // The expected values below are the ones in force on the leaf after inheritance, wherever in
    // the tree they were given.
    const GameMode& w = mode("Genesis_L0_1CubicBaseNormal");
    EXPECT_EQ(w.mode, "Genesis");
    EXPECT_EQ(w.tempo, 4.0);
    EXPECT_EQ(w.comet_delay, 4.0);
    EXPECT_EQ(w.start_wave_delay, 3.0);
    EXPECT_EQ(w.energy_max, 12.0);
    EXPECT_EQ(w.timeout, 600.0);
    EXPECT_TRUE(w.children_name.empty());
    EXPECT_EQ(w.shape, "CubicBase");
    ASSERT_TRUE(w.friction_param);
    EXPECT_FLOAT_EQ(w.friction_param->airborn, 3.75f);
    EXPECT_FLOAT_EQ(w.friction_param->grounded_solo, 0.5f);  // the other drag values keep their defaults
    EXPECT_EQ(w.dynamic_snapshot, generate({Value(50), Value(ValueList{sym("random"), Value("cmy")}), Value("a"), sym("random-drop")}));
    EXPECT_EQ(w.dynamic_wave, generate({Value(150), sym("popular"), Value("a.b.c.d"), sym("random-wave")}));
    EXPECT_EQ(w.wave_title, wave_title(1));
    ASSERT_TRUE(w.start_wave);
    EXPECT_EQ(w.start_wave->name, "Scenario-start-wave");
    // A start scenario carries two texts: the wave's own title and the tag of its mode. The
    // Journey wave further down is checked at index 1 for that second text.
    EXPECT_EQ(w.start_wave->texts, (std::vector<TextRef>{wave_title(1), TextRef::tag("Wave-Genesis")}));
    EXPECT_EQ(w.info_messages, std::vector<std::string>{"RulePopUp"});
    EXPECT_FALSE(w.is_bonus_wave);
    EXPECT_EQ(w.rules_window, (RulesWindowRef{"Genesis", 0}));

    const GameMode& bonus = mode("Genesis_S0_1CubicBaseNormal");
    EXPECT_TRUE(bonus.is_bonus_wave);
    EXPECT_EQ(bonus.info_messages, std::vector<std::string>{"RuleAlreadyFrozenMarble"});
    // Index 0 of the inner list is the symbol "generate", so index 1 is the first number: 0 for
    // this bonus wave, against 50 for the regular wave above.
    EXPECT_EQ((*bonus.dynamic_snapshot)[0].get_if<ValueList>()->at(1), Value(0));
    // A bonus wave takes its tempo from its world, not from the mode node.
    EXPECT_EQ(mode("Genesis_S3_1CubicBaseIceNormal").tempo, 3.0);

    // The first Journey wave has the same shape code as the first Genesis wave but differs in its
    // rules: 40 in place of 150, tempo 1 in place of 4, and no start delay at all.
    const GameMode& journey = mode("Journey_L0_1CubicBaseNormal");
    EXPECT_EQ(journey.dynamic_wave, generate({Value(40), sym("popular"), Value("a.b.c.d"), sym("random-wave")}));
    EXPECT_EQ(journey.tempo, 1.0);
    EXPECT_EQ(journey.comet_delay, 2.0);
    EXPECT_TRUE(journey.is_step_mode);
    EXPECT_FALSE(journey.start_wave_delay);
    EXPECT_EQ(journey.start_wave->texts[1], TextRef::tag("Wave-Journey"));

    // The black world changes only part of the recipe: the numbers 50 and 150 stay as in the first
    // world, while the colour string is longer and the wave string gains a leading "k".
    const GameMode& black = mode("Genesis_L9_1CubicBaseBlackNormal");
    EXPECT_EQ(black.dynamic_snapshot,
              generate({Value(50), Value(ValueList{sym("random"), Value("cmycmycmycmycmyk")}), Value("a"), sym("random-drop")}));
    EXPECT_EQ(black.dynamic_wave, generate({Value(150), sym("popular"), Value("k.a.b.c.d"), sym("random-wave")}));
    EXPECT_EQ(black.rules_window, (RulesWindowRef{"Genesis", 3}));
}

TEST(Catalogue, PuzzlesTakeTheirRulesFromTheModeAndTheirBackgroundFromTheLevel) {
    const GameMode& p = mode("Enigma_Airborn_01");
    EXPECT_EQ(p.mode, "Enigma");
    EXPECT_TRUE(p.is_step_mode);
    EXPECT_TRUE(p.is_keep_colors_alive);
    EXPECT_EQ(p.music, "puzzle");
    EXPECT_EQ(p.environment, "abstract-blue");
    EXPECT_EQ(p.info_messages, std::vector<std::string>{"RulePopUp"});
    EXPECT_TRUE(mode("Enigma_Airborn_13").info_messages.empty());
    EXPECT_EQ(mode("Enigma_Airborn_92").environment, "GreenCross");
    EXPECT_EQ(mode("Enigma_L3").title, TextRef::tag("EnigmaTitle_L3"));
    // Adding a bool to the counter adds 1 for a puzzle with messages and 0 for one without, as
    // with puzzle 13 above.
    std::size_t with_info = 0;
    for (const auto& n : list_leaves_name(mode("GameMode_Enigma"), catalogue())) with_info += !mode(n).info_messages.empty();
    EXPECT_EQ(with_info, 28u);
}

TEST(Catalogue, NextAndPreviousAcrossLevelsAndWorlds) {
    GameModeRegistry& r = catalogue();
    // The second argument bounds how far up the tree the search may go. With 1 it stays among the
    // children of the same parent, so the last wave of Genesis_L0 has no successor; with 2 it may
    // move on to the next world and takes that world's first wave.
    EXPECT_EQ(name_of(next(mode("Genesis_L0_5CubicBaseNormalTrio"), 1, r)), "none");
    EXPECT_EQ(name_of(next(mode("Genesis_L0_5CubicBaseNormalTrio"), 2, r)), "Genesis_L1_1CubicBaseRare");
    // Going up two levels does not leave the mode: after the last Genesis world comes nothing, not
    // the first Journey wave.
    EXPECT_EQ(name_of(next(mode("Genesis_L11_5CubicBaseCBlackWhiteNormal"), 2, r)), "none");
    EXPECT_EQ(name_of(next(mode("Enigma_Airborn_30"), 2, r)), "Enigma_Airborn_31");
    EXPECT_EQ(name_of(next(mode("Genesis_L3"), 1, r)), "Genesis_L4");
    EXPECT_EQ(name_of(previous(mode("Genesis_L0_1CubicBaseNormal"), r)), "none");
    // Journey_L2 plays its regular wave coded 4 fourth and the one coded 3 fifth.
    const GameMode& fourth = mode("Journey_L2_4CubicBaseRare");
    // The title counts the place in the world, not the code in the name: the wave coded 3 is
    // titled as the fifth. The step back from it shows that both directions use the same order.
    EXPECT_EQ(fourth.wave_title, wave_title(4));
    const GameMode* fifth = next(fourth, 1, r);
    EXPECT_EQ(name_of(fifth), "Journey_L2_3CubicTops3x1ANormal");
    EXPECT_EQ(fifth->wave_title, wave_title(5));
    EXPECT_EQ(name_of(previous(*fifth, r)), "Journey_L2_4CubicBaseRare");
}

TEST(Catalogue, UnlockChainsAndDefaultUnlocks) {
    EXPECT_EQ(catalogue().unlocked_list().size(), 28u);
    // Every world opens the next one, some also a puzzle level, the last worlds only that;
    // the first puzzle level opens the Action mode, ninety puzzles the last level.
    std::map<std::string, std::vector<std::string>> chains{
        {"Genesis_L3", {"next", "Enigma_L6"}}, {"Genesis_L7", {"next", "Enigma_L7"}}, {"Genesis_L11", {"Enigma_L8"}},
        {"Journey_L3", {"next", "Enigma_L3"}}, {"Journey_L7", {"next", "Enigma_L4"}}, {"Journey_L11", {"Enigma_L5"}},
        {"Enigma_L0", {"GameMode_Genesis"}},   {"Benchmark_L0", {"next"}},           {"GameMode_Enigma", {"Enigma_L9"}},
    };
    // try_emplace leaves an existing entry alone, so worlds 3 and 7 keep the two targets listed
    // above and the others get plain "next". The loop stops at 10 because world 11 is listed too.
    for (const char* play_mode : {"Genesis_L", "Journey_L"})
        for (int i = 0; i < 11; ++i) chains.try_emplace(play_mode + std::to_string(i), std::vector<std::string>{"next"});
    // Puzzle levels 1 to 9 must unlock nothing themselves. Level 0 is left out because its entry
    // is in the map already.
    for (int i = 1; i < 10; ++i) chains.try_emplace("Enigma_L" + std::to_string(i), std::vector<std::string>{});
    for (const auto& [node, unlocking] : chains) EXPECT_EQ(mode(node).unlocking, unlocking) << node;
    // So every world and every puzzle level is opened from the start or by some chain.
    std::set<std::string> opened(catalogue().unlocked_list().begin(), catalogue().unlocked_list().end());
    for (const auto& [node, unlocking] : chains)
        for (const std::string& u : unlocking) {
            // "next" is a word, not a mode name, and stands for the following sibling. Genesis_L3
            // thus opens Genesis_L4 through "next" and Enigma_L6 by name.
            const GameMode* m = u == "next" ? next(mode(node), 1, catalogue()) : catalogue().get(u);
            if (!m && u == "next") continue;  // the last world of its mode: nothing follows
            // Only "next" may lead nowhere; a target given by name has to exist. The assertion
            // also guards the use of the pointer below.
            ASSERT_NE(m, nullptr) << node << ": " << u;
            opened.insert(m->name);
        }
    // Covers the direct children of the three modes, that is the worlds and puzzle levels, not the
    // single waves or puzzles under them.
    for (const char* parent : {"GameMode_Genesis", "GameMode_Journey", "GameMode_Enigma"})
        for (const std::string& child : mode(parent).children_name) EXPECT_TRUE(opened.count(child)) << child << " never opens";
    EXPECT_EQ(mode("Journey_L7").unlock_message, "UnlockedJourney_L7");
    EXPECT_EQ(mode("Enigma_L3").unlock_message, "UnlockedEnigma_L3");
    EXPECT_EQ(mode("Benchmark_L0").unlock_message, "UnlockedGenesis_L0");
    EXPECT_EQ(mode("GameMode_Benchmark").unlock_message, "UnlockedGenesis");

    // A fresh profile opens exactly the default-unlocked modes.
    KorvelLocalData data(KorvelLocalData::defaults());
    const KorvelLocalPlayer& fresh = *data.players_list().current_player();
    std::set<std::string> open;
    for (const auto& n : catalogue().names())
        if (player_is_unlocked(fresh, n, catalogue())) open.insert(n);
    std::set<std::string> expected{"Genesis_L0", "Journey_L0", "Enigma_L0", "Enigma_L1", "Enigma_L2", "Enigma_Airborn_01",
                                   "Benchmark_L0"};
    // Seven levels with three puzzles each give 21 names, and with the seven above that makes 28,
    // the size of the default-unlocked list. For Enigma_L9 they are puzzles 46, 21 and 50, the
    // first three in child order.
    for (int level = 3; level <= 9; ++level) {
        const auto& kids = mode("Enigma_L" + std::to_string(level)).children_name;
        expected.insert(kids.begin(), kids.begin() + 3);
    }
    // Comparing whole sets catches a mode that is open but should not be, as well as one that is
    // missing.
    EXPECT_EQ(open, expected);
}

// Every name the catalogue hands other layers must resolve there.
TEST(Catalogue, EveryTextTagAndScenarioItNamesExists) {
    // This list and the emblems below are written out by hand. A mode that uses a new scenario or
    // emblem fails here until its name is added.
    const std::set<std::string> scenarios{"Scenario-next-wave", "Scenario-game-success", "Scenario-game-success-end",
                                          "Scenario-game-success-end-enigma", "Scenario-game-over", "Scenario-replay",
                                          "Scenario-exit-game", "Scenario-start-wave", "Scenario-start-game"};
    const std::set<std::string> emblems{
        "Andromeda", "Aquarius", "Aquila", "ArgoNavis", "Aries", "Artemis", "Cancer", "CanisMajor", "Capricornus",
        "Cerberus", "Cetus", "Chamaeleon", "Chimaera", "Colossus", "Cygnus", "Delphinus", "Draco", "Draco2",
        "Equuleus", "Gemini", "GoldenFleece", "Griffin", "Grus", "Hercules", "Hydra", "Hydrus", "Kraken",
        "Lacerta", "Leo", "Libra", "Luna", "Lupus", "Lynx", "Mars", "Medusa", "Mercury", "Mermaid", "Minotaur",
        "Monocerus", "Neptune", "Octopus", "Pan", "Panthera", "Pegasus", "Perseus", "Phoenix", "Pisces", "Pluto",
        "Sagittarius", "Scorpius", "Sol", "Spartan", "Sphynx", "Taurus", "Turtle", "UrsaMajor", "Venus", "Virgo", "Zeus"};
    const TextTables& texts = text_tables();
    // Only a reference of the tag kind is looked up in the text tables; other kinds pass
    // unchecked.
    auto check_text = [&](const TextRef& t, const std::string& where) {
        if (t.kind == TextRef::Kind::tag) {
            EXPECT_TRUE(texts.index(t.text)) << where << ": " << t.text;
        }
    };
    for (const auto& n : catalogue().names()) {
        const GameMode& m = mode(n);
        // Walks the scenario fields through pointers to members, which works because the eight
        // fields share one type. A new scenario field has to be added to this list to be checked.
        for (auto field : {&GameMode::next_wave, &GameMode::game_success, &GameMode::game_success_end, &GameMode::game_over,
                           &GameMode::replay, &GameMode::exit_game, &GameMode::start_wave, &GameMode::start_game}) {
            if (!(m.*field)) continue;
            EXPECT_TRUE(scenarios.count((m.*field)->name)) << n;
            for (const auto& t : (m.*field)->texts) check_text(t, n);
        }
        if (m.title) check_text(*m.title, n);
        if (m.wave_title) check_text(*m.wave_title, n);
        if (m.info)
            for (const auto& t : *m.info) check_text(t, n);
        if (m.unlock_message) {
            // The mode stores only the stem of the message, and the text table has to hold it with
            // "-0" added: "UnlockedGenesis" needs an entry "UnlockedGenesis-0".
            EXPECT_TRUE(texts.index(*m.unlock_message + "-0")) << n;
        }
        if (m.lst_emblems) {
            for (const auto& e : *m.lst_emblems) EXPECT_TRUE(emblems.count(e)) << n << ": " << e;
        }
        for (const auto& u : m.unlocking) EXPECT_TRUE(u == "next" || catalogue().get(u)) << n << ": " << u;
    }
}

TEST(Catalogue, WaveTitleSevenReadsWave7) {
    // The texts depend on the current language, so it is set before any of them is read. The
    // setting is global and stays in force after this test.
    set_text_language_signal(make_signal<Value>(Value(Symbol{"english"})));
    EXPECT_EQ(text_signal(wave_title(7))->get().text, "Wave 7");
    EXPECT_EQ(text_signal(*mode("Genesis_L0").title)->get().text, "a");
    EXPECT_EQ(text_signal((*mode("Genesis_L1").info)[3])->get().text, "skills. Be alert!");
}

TEST(Catalogue, BuiltinConfigurations) {
    EXPECT_EQ(configuration_names().size(), 151u);
    std::set<std::string> unique(configuration_names().begin(), configuration_names().end());
    EXPECT_EQ(unique.size(), 151u);
    // Every puzzle of the catalogue has a set-up name.
    for (const auto& n : list_leaves_name(mode("GameMode_Enigma"), catalogue())) EXPECT_TRUE(unique.count(n)) << n;

    KorvelConfigurationsTable table = builtin_configurations();
    KorvelConfiguration c;
    table.load_config(c, "Enigma_Airborn_01");
    EXPECT_EQ(c.shape, "CubicBaseA");
    ASSERT_TRUE(c.snapshot && c.wave);
    EXPECT_EQ(c.snapshot->size(), 3u);
    // all_of is true for an empty list, so the size check before it is needed. The height is
    // compared with a float literal because 3.2 as a double is not equal to the nearest float.
    EXPECT_TRUE(std::all_of(c.snapshot->begin(), c.snapshot->end(), [](const SnapshotItem& s) {
        return s.is_stationary && s.type == 0 && s.pos.y == 3.2f;
    }));
    EXPECT_EQ(c.wave->size(), 1u);
    EXPECT_EQ(c.camera_pivot->T.z, 18.0f);

    // The same object is loaded again, so these checks also show that the second set-up replaces
    // the three snapshot items of the first.
    table.load_config(c, "Enigma_Airborn_03");
    ASSERT_EQ(c.snapshot->size(), 1u);
    EXPECT_FALSE((*c.snapshot)[0].is_stationary);
    EXPECT_EQ((*c.snapshot)[0].type, 2);
    ASSERT_EQ(c.wave->size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The ranks run down while the index runs up: items 0 to 3 have ranks 3, 2, 1 and 0.
        EXPECT_EQ((*c.wave)[std::size_t(i)].rank, 3 - i);
        EXPECT_EQ((*c.wave)[std::size_t(i)].tempo, 1);
    }
    // Every name the game looks up has its set-up; a name the table lacks answers the empty
    // configuration of that name.
    EXPECT_EQ(table.size(), 151u);
    // The object still holds puzzle 03 at this point, so the empty fields below show that loading
    // an absent name clears the old snapshot and wave instead of leaving them.
    table.load_config(c, "Enigma_Airborn_101");
    EXPECT_EQ(c.name, "Enigma_Airborn_101");
    EXPECT_FALSE(c.shape || c.snapshot || c.wave || c.camera_pivot);
}

TEST(Catalogue, InstallFillsTheGameTablesOnce) {
    // Called twice on purpose: the counts below must be those of one filling, 311 modes and not
    // 622.
    install_catalogue();
    install_catalogue();
    EXPECT_EQ(game_modes().names().size(), 311u);
    EXPECT_EQ(game_modes().unlocked_list().size(), 28u);
    EXPECT_TRUE(the_game_mode("Genesis_L0"));
    KorvelConfiguration c;
    // The free function reads the installed table, unlike the previous test, which loads from a
    // table of its own.
    load_config(c, "Enigma_Airborn_01");
    EXPECT_EQ(c.snapshot->size(), 3u);
}

}  // namespace
}  // namespace korvel
