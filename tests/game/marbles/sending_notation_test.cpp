/*
 * Checks how the text of a sending description becomes forms, patterns and counts, before any
 * marble is sent. Text is read as data, each generate form is sorted into count, binding,
 * placement and pattern, and the pattern string is parsed further into nested lists of items.
 * Malformed forms must throw an error that names the description and the place, while an argument
 * of an unknown sort is reported and skipped. The popularity order and the marble totals, which
 * the sender builds on, are checked here too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "game/marbles/sending_notation.hpp"
#include "sending_test_support.hpp"

namespace korvel {
namespace {

using testing_support::description;
using ::testing::HasSubstr;

// Arguments are told apart by what they are and not by where they stand: the third form puts its
// count 7 last, after the pattern and the placement.
TEST(SendingNotation, ReadsEveryKindOfArgumentInAnyOrder) {
    SendingDescription d = description(R"(((generate "#A.a.#B.b.c.d" random-wave 150 popular)
                                           (generate (random "cmycmycmyk") 0 "a" random-drop)
                                           (generate (forced "CMw") "a:b?c|d" (random-wave 5 30) 7)
                                           (generate pick-snapshot "a" unpopular)))",
                                       "four forms");
    ASSERT_EQ(d.forms.size(), 4u);
    EXPECT_EQ(d.name, "four forms");
    const SendingForm& wave = d.forms[0];
    EXPECT_EQ(wave.count, 150);
    EXPECT_EQ(wave.binding, SendingBinding::popular);
    EXPECT_EQ(wave.placement, SendingPlacement::random_wave);
    EXPECT_EQ(wave.pattern_text, "#A.a.#B.b.c.d");
    const SendingForm& drop = d.forms[1];
    EXPECT_EQ(drop.count, 0);
    EXPECT_EQ(drop.binding, SendingBinding::random);
    // The letters c, m and y stand for kinds 0, 1 and 2, and k for black. Repeats are kept,
    // because they are the weights of the random choice.
    EXPECT_EQ(drop.colours, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2, Korvel_BlackMarble}));
    const SendingForm& forced = d.forms[2];
    EXPECT_EQ(forced.colours, (std::vector<int>{0, 1, Korvel_WhiteMarble})) << "colour letters ignore case";
    EXPECT_EQ(forced.wave_height_min, 5.0);
    EXPECT_EQ(forced.wave_height_max, 30.0);
    EXPECT_FALSE(d.forms[3].count) << "a pick form may leave its count to the list";
    // A lone form is a description of one form.
    EXPECT_EQ(description(R"((generate 3 planet "a"))").forms.size(), 1u);
}

// The nesting is sequence, step, alternative, item: '|' parts sequences, ':' parts steps and '?'
// parts alternatives. In "a.b?W,x" that gives one step with two alternatives, "a.b" and "W,x". A
// pause does not split anything; it is an item in its alternative, so "W,x" holds three.
TEST(SendingNotation, PatternsSplitIntoSequencesStepsAndAlternatives) {
    using K = PatternItem::Kind;
    SendingPattern p = parse_sending_pattern("a:a:a:A|a.b?W,x|3<>^v~%#o k Q");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].size(), 4u);
    EXPECT_TRUE(p[0][3][0][0].is_comet);
    ASSERT_EQ(p[1].size(), 1u);
    ASSERT_EQ(p[1][0].size(), 2u);
    const PatternAlternative& w = p[1][0][1];
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].slot, KDL_SlotW);
    EXPECT_FALSE(w[0].is_comet) << "a white marble is never a comet";
    EXPECT_EQ(w[1].kind, K::short_pause);
    EXPECT_EQ(w[2].slot, KDL_SlotX);
    std::vector<K> kinds;
    for (const PatternItem& i : p[2][0][0]) kinds.push_back(i.kind);
    EXPECT_EQ(kinds, (std::vector<K>{K::digit, K::turn_left, K::turn_right, K::up, K::down, K::normal_mode, K::fire_mode,
                                     K::ice_mode, K::origin, K::marble}))
        << "spaces and letters of no alphabet are ignored";
    EXPECT_EQ(p[2][0][0][0].digit, 3);
}

// Places in the messages count from 1, and arguments are counted after the head: in (generate 10
// 20 "a") the 20 is argument 2.
TEST(SendingNotation, BadDescriptionsNameTheDescriptionAndThePlace) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {R"(((spawn 10 "a")))", "form 1: a form must be headed by generate"},
        {R"(((generate 10 (random "cmq") "a")))", "argument 2: character 3 of \"cmq\" is not a colour letter"},
        {R"(((generate 10 (random) "a")))", "takes one string of colour letters"},
        {R"(((generate 10 20 "a")))", "argument 2: a second marble count 20"},
        {R"(((generate 10 "a" "b")))", "a second pattern"},
        {R"(((generate 10 "a" popular planet)))", "a second binding planet"},
        {R"(((generate -3 "a")))", "a negative marble count -3"},
        {R"(((generate "a" popular)))", "no marble count"},
        {R"(((generate 10 popular)))", "no pattern"},
        {R"(((generate 10 popular ".,~<")))", "pattern \".,~<\" sends no marble"},
        {R"(((generate 10 "a" (random-wave 50 20))))", "height angles out of order"},
        {R"((7))", "form 1: a form must be a list"},
    };
    // A plain try block is used because the message matters as well as the throw: it must hold
    // both the description's name and the complaint.
    for (const Case& c : cases) {
        try {
            description(c.text, "Genesis_L0_1CubicBaseNormal");
            ADD_FAILURE() << c.text << " was accepted";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr("sending description Genesis_L0_1CubicBaseNormal")) << c.text;
            EXPECT_THAT(e.what(), HasSubstr(c.says)) << c.text;
        }
    }
    // A zero count may name a pattern that sends nothing: it sends nothing anyway.
    EXPECT_NO_THROW(description(R"(((generate 0 ".")))"));
}

// Each unknown argument is told twice, as a line on the stream and as text in the skipped list, in
// the order met. The 2.5 is not taken for a second marble count, so it is skipped where a 20 in
// its place would throw.
TEST(SendingNotation, AnUnknownArgumentIsToldAndSkipped) {
    std::ostringstream told;
    const Value v = read_data(R"(((generate 10 "a") (generate 12 sideways popular "a.b" 2.5 (tilt 3) random-drop)))").at(0);
    const SendingDescription d = parse_sending_description(v, "Genesis_L0_1CubicBaseNormal", told);
    EXPECT_EQ(told.str(),
              "(KDL-MarbleSender unknown-argument sideways)\n(KDL-MarbleSender unknown-argument 2.5)\n"
              "(KDL-MarbleSender unknown-argument (tilt 3))\n");
    EXPECT_EQ(d.skipped, (std::vector<std::string>{"sideways", "2.5", "(tilt 3)"}));
    ASSERT_EQ(d.forms.size(), 2u);
    const SendingForm& f = d.forms[1];
    EXPECT_EQ(f.count, 12) << "the rest of the form still counts";
    EXPECT_EQ(f.binding, SendingBinding::popular);
    EXPECT_EQ(f.pattern_text, "a.b");
    EXPECT_EQ(f.placement, SendingPlacement::random_drop);
}

// Kind 1 lies there three times, 2 and 4 twice, 0 and 5 once. Ties go to the lower kind, so 2
// comes before 4 and 0 before 5. Kinds from 6 up are left out, and so is the absent 3.
TEST(SendingNotation, PopularityOrdersBasicKindsByCountThenKind) {
    std::vector<int> kinds{0, 1, 1, 2, 4, 5, 2, 6, 1, 7, 4, 8};
    EXPECT_EQ(kdl_popularity(kinds), (std::vector<int>{1, 2, 4, 0, 5}));
    std::vector<int> all{0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(kdl_popularity(all), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(kdl_popularity({}), std::vector<int>{});
}

TEST(SendingNotation, MarbleCounts) {
    SendingDescription d = description(R"(((generate 150 popular "a.b" wave) (generate 50 (random "cmy") "a" drop)))");
    EXPECT_EQ(kdl_marble_sender_nb_marbles(d), 200);
    EXPECT_EQ(kdl_marble_sender_nb_marbles(d, 0, 0, true), 300) << "the ending sends 100 more";
    SendingDescription pick = description(R"(((generate pick-wave "a") (generate 5 pick-snapshot "a")))");
    EXPECT_EQ(kdl_marble_sender_nb_marbles(pick, 0, 0), 0) << "nothing to pick from";
    // The list sizes are given as snapshot 2, wave 7. The pick-wave form has no count and takes
    // the wave's 7; the other keeps its own 5 although the snapshot holds fewer, which makes 12.
    EXPECT_EQ(kdl_marble_sender_nb_marbles(pick, 2, 7), 12);
}

}  // namespace
}  // namespace korvel
