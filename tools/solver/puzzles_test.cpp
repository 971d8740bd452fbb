// The built-in set-ups on the game core: every one lies on its planet, and every puzzle's
// stored solution solves it when replayed at the fixed step.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "data/catalogue/catalogue.hpp"
#include "foundation/error.hpp"
#include "input_script.hpp"
#include "solver.hpp"
#include "table_check.hpp"

namespace korvel {
namespace {

// Read and parsed once, then shared by the level tests. If a name occurs twice in the file, the
// later script replaces the earlier one.
const std::map<std::string, InputScript>& stored_solutions() {
    static const std::map<std::string, InputScript> scripts = [] {
        const std::string file = std::string(KORVEL_SOURCE_DIR) + "/data/catalogue/solutions.txt";
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::map<std::string, InputScript> out;
        for (auto& s : parse_scripts(text.str(), "solutions.txt")) out[s.name] = s;
        return out;
    }();
    return scripts;
}

// The result of the level's lookup is dereferenced without a test, so the level must be
// registered. Level 3, for instance, lists the children of "Enigma_L3".
std::vector<std::string> level_puzzles(int level) {
    std::vector<std::string> out;
    for (const GameMode* p : children(*puzzle_registry().get("Enigma_L" + std::to_string(level)), puzzle_registry()))
        out.push_back(p->name);
    return out;
}

// The parameter is the level number, so a failure is reported under its level and SCOPED_TRACE
// adds the puzzle's name.
class PuzzleSolutions : public ::testing::TestWithParam<int> {};

TEST_P(PuzzleSolutions, EveryStoredSolutionSolvesItsPuzzleInTime) {
    for (const std::string& name : level_puzzles(GetParam())) {
        SCOPED_TRACE(name);
        auto it = stored_solutions().find(name);
        // A missing script ends the test for the whole level, because ASSERT returns from the
        // function. The EXPECT checks further down let the loop go on to the next puzzle.
        ASSERT_NE(it, stored_solutions().end()) << "no stored solution";
        const GameMode* mode = puzzle_registry().get(name);
        // A puzzle without a timeout of its own gets 600. The comparison below is strict, so
        // finishing exactly at the limit fails.
        const double limit = mode && mode->timeout ? *mode->timeout : 600.0;
        const ReplayResult r = replay(it->second);
        EXPECT_TRUE(r.is_solved) << r.marbles_left << " marbles left";
        EXPECT_LT(r.game_time, limit);
    }
}

// Range leaves out its end, so this makes levels 0 to 9.
INSTANTIATE_TEST_SUITE_P(Levels, PuzzleSolutions, ::testing::Range(0, 10));

TEST(PuzzleTable, EverySetUpLiesOnItsPlanet) {
    for (const std::string& name : configuration_names()) {
        KorvelConfiguration c;
        puzzle_configurations().load_config(c, name);
        // Faults are added as non-fatal failures, so one run lists them for all the set-ups and
        // doesn't stop at the first.
        for (const std::string& fault : setup_faults(name, c)) ADD_FAILURE() << fault;
    }
}

TEST(PuzzleTable, SizesOfTheSetUps) {
    int no_shape = 0;
    struct Span {
        // The start values are reversed on purpose: the first add() sets both ends. A group that
        // matched no name would keep 1000 and 0 and fail the exact checks below.
        std::size_t low = 1000, high = 0;
        void add(std::size_t n) { low = std::min(low, n), high = std::max(high, n); }
    } puzzle_snapshots, puzzle_waves, bonus_snapshots;
    int snapshot_marbles = 0, stationary = 0, wave_marbles = 0, comets = 0;
    for (const std::string& name : configuration_names()) {
        SCOPED_TRACE(name);
        auto c = puzzle_configurations().find(name);
        ASSERT_TRUE(c) << "no entry";
        no_shape += !c->shape;
        // An absent index counts as 0, so this fails only for a set-up that asks for another
        // scale.
        EXPECT_EQ(c->shape_scale_index.value_or(0), 0);
        const std::size_t snapshot = c->snapshot ? c->snapshot->size() : 0, wave = c->wave ? c->wave->size() : 0;
        if (c->snapshot)
            for (const SnapshotItem& s : *c->snapshot) ++snapshot_marbles, stationary += s.is_stationary;
        if (c->wave)
            for (const WaveItem& w : *c->wave) ++wave_marbles, comets += w.is_comet;
        // rfind with position 0 can match only at the start, which makes it a prefix test. In this
        // group a wave of three must list the ranks 2, 1, 0. Names with none of the three prefixes
        // still count towards the totals.
        if (name.rfind("Enigma_Airborn_", 0) == 0) {
            puzzle_snapshots.add(snapshot);
            puzzle_waves.add(wave);
            // Ranks run down to 0 in the order listed.
            for (std::size_t i = 0; i < wave; ++i) EXPECT_EQ((*c->wave)[i].rank, int(wave - 1 - i));
        } else if (name.rfind("Genesis_S", 0) == 0 || name.rfind("Journey_S", 0) == 0) {
            bonus_snapshots.add(snapshot);
            EXPECT_EQ(wave, 0u);
        }
    }
    // An exact count, as are the spans below: adding or removing a set-up without a shape means
    // changing this number too.
    EXPECT_EQ(no_shape, 38);
    // The puzzles run from one marble to a full planet, the bonus waves from a few to many.
    EXPECT_EQ(puzzle_snapshots.low, 1u);
    EXPECT_EQ(puzzle_snapshots.high, 52u);
    EXPECT_EQ(puzzle_waves.low, 1u);
    EXPECT_EQ(puzzle_waves.high, 13u);
    EXPECT_EQ(bonus_snapshots.low, 6u);
    EXPECT_EQ(bonus_snapshots.high, 53u);
    // The totals stay near those of the table the game was balanced on.
    const std::pair<int, int> totals[] = {{snapshot_marbles, 2560}, {stationary, 1560}, {wave_marbles, 512}, {comets, 154}};
    // The margin is 3 percent of each balanced value. For the 154 comets it is 4.62, so 150 to 158
    // pass; for the 2560 snapshot marbles it is 76.8, so 2484 to 2636 pass.
    for (auto [total, balanced] : totals) EXPECT_NEAR(total, balanced, 0.03 * balanced);
}

TEST(PuzzleTable, AnAuthoringErrorNamesTheEntryAndTheMarble) {
    struct Case {
        std::vector<SnapshotItem> marbles;
        const char* expected;
    };
    // One broken layout for each message: a marble too deep, two marbles 0.3 apart, and one placed
    // too high to rest. The marble numbers in the messages count from 0 in the order listed.
    const Case cases[] = {
        {{{true, 0, {0.0, 3.2, 0.0}}, {true, 1, {0.0, 1.0, 0.0}}}, "Test_Setup: marble 1 (kind 1 at (0.00 1.00 0.00)) lies inside the planet's solid"},
        {{{true, 0, {0.0, 3.2, 0.0}}, {true, 2, {0.3, 3.2, 0.0}}}, "Test_Setup: marble 0 (kind 0 at (0.00 3.20 0.00)) overlaps marble 1"},
        {{{true, 4, {0.0, 6.0, 0.0}}}, "Test_Setup: marble 0 (kind 4 at (0.00 6.00 0.00)) does not rest on the planet after a second"},
    };
    for (const Case& c : cases) {
        KorvelConfiguration config;
        config.name = "Test_Setup";
        config.shape = "CubicBaseA";
        config.snapshot = c.marbles;
        const auto faults = setup_faults("Test_Setup", config);
        // The whole message must match, with its two-decimal coordinates, but other faults may be
        // reported beside it.
        EXPECT_NE(std::find(faults.begin(), faults.end(), c.expected), faults.end()) << c.expected;
    }
    // The opposite case: a real set-up must give no faults, so a check that complained about
    // everything would fail here.
    KorvelConfiguration sound;
    puzzle_configurations().load_config(sound, "Enigma_Airborn_01");
    EXPECT_TRUE(setup_faults("Enigma_Airborn_01", sound).empty());
}

TEST(InputScript, TextRoundTripsAndBadScriptsNameTheEntry) {
    const char* text = "(Enigma_Airborn_01 (effort 3) (turn 0 -293) (turn 271 0 1) (wait 6) (send) (settle))";
    const auto scripts = parse_scripts(text, "t");
    ASSERT_EQ(scripts.size(), 1u);
    EXPECT_EQ(scripts[0].effort, 3);
    // The effort goes to its own field and isn't a step, which leaves two turns, a wait, a send
    // and a settle. The second turn's third number is its speed.
    ASSERT_EQ(scripts[0].steps.size(), 5u);
    EXPECT_EQ(scripts[0].steps[1].speed, 1);
    const auto again = parse_scripts(format_script(scripts[0]), "t");
    EXPECT_EQ(again[0].steps, scripts[0].steps);

    const std::pair<const char*, const char*> bad[] = {
        {"(Enigma_Airborn_01 (jump 3))", "t: Enigma_Airborn_01: unknown step jump"},
        {"(Enigma_Airborn_01 (wait -1))", "a wait cannot be negative"},
        {"(Enigma_Airborn_01 (turn 1))", "(turn) takes 2 or 3 numbers"},
        {"(Enigma_Airborn_01 (turn 1 2 0))", "speed of at least 1"},
        {"(Enigma_Airborn_01 (send 2))", "(send) takes 0 numbers"},
        {"(3 (send))", "expected (NAME step ...)"},
    };
    // Each text must throw korvel::Error. The expected words need only occur somewhere in the
    // message, so most cases leave out the prefix that the first one spells out in full.
    for (auto [t, message] : bad) {
        try {
            parse_scripts(t, "t");
            ADD_FAILURE() << t;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
}

TEST(Solver, FindsTheFirstPuzzlesSolution) {
    const SolveResult r = solve("Enigma_Airborn_01", {.max_plays = 40});
    ASSERT_TRUE(r.is_solved);
    // The script is played again in a new run, which shows that the steps alone solve the puzzle
    // without anything left over from the search.
    EXPECT_TRUE(replay(r.script).is_solved);
    EXPECT_GT(r.script.effort, 0);
}

}  // namespace
}  // namespace korvel
