/*
 * Pins down how a measured value on an axis becomes an award with points, a grade, a picture frame
 * and message texts. KorvelAward::make turns a value into an award or nothing, best merges two
 * awards or two whole lists, and award_chain measures a chain on the axes that apply to it. The
 * last test collects the tags named by awards, emblems and the statistics panel and looks each one
 * up in the text tables, so a tag without a text shows up here.
 */
#include <gtest/gtest.h>

#include "game/session/awards.hpp"
#include "game/session/emblems.hpp"
#include "game/session/wave_info.hpp"

namespace korvel {
namespace {

using A = AwardAxis;

// One row of the table below: what make must answer for a value on an axis. When earned is false,
// the points and grade are not compared.
struct AwardCase {
    AwardAxis axis;
    double value;
    bool earned;
    std::int64_t points;
    int grade;
};

TEST(KorvelAward, ConditionsPointsAndGrades) {
    // Rows sit on both sides of a limit, and the limits differ in kind: final_time is earned at
    // 179.9 but not at 180.0, while black_clear_time is still earned at 300.0. Counts differ at
    // the low end too, since final_nb_required refuses 0 whereas black_clear_nb_required takes 0
    // as its best value.
    const AwardCase cases[] = {
        {A::final_time, 179.9, true, 20000, 0},
        {A::final_time, 180.0, false, 0, 0},
        {A::final_time, 29.0, true, 120000, 3},
        {A::final_time, 59.0, true, 100000, 2},
        {A::black_clear_time, 300.0, true, 40000, 0},
        {A::black_clear_time, 301.0, false, 0, 0},
        {A::final_nb_required, 1, true, 1000000, 3},
        {A::final_nb_required, 3, true, 250000, 1},
        {A::final_nb_required, 10, true, 20000, 0},
        {A::final_nb_required, 0, false, 0, 0},
        {A::final_nb_required, 11, false, 0, 0},
        {A::final_nb_explosions, 1, false, 0, 0},
        {A::final_nb_explosions, 7, true, 245000, 3},
        {A::black_clear_nb_required, 0, true, 625000, 3},  // none sent: the top of the scale
        {A::black_clear_nb_required, 1, true, 576000, 3},
        {A::black_clear_nb_required, 20, true, 25000, 0},
        {A::black_clear_nb_required, 21, false, 0, 0},
        {A::black_clear_nb_explosions, 3, true, 45000, 2},
        {A::seq_nb_cleared, 29, false, 0, 0},
        {A::seq_nb_cleared, 30, true, 30000, 0},
        {A::seq_nb_cleared, 50, true, 70000, 3},
        {A::seq_nb_extinctions, 2, true, 20000, 0},
        {A::one_min_nb_extinctions, 1, true, 20000, 0},
        {A::one_min_nb_extinctions, 4, true, 320000, 3},
        {A::white_clear_time, 1.0, false, 0, 0},
        {A::white_clear_nb_required, 1, false, 0, 0},
        {A::white_clear_nb_explosions, 9, false, 0, 0},
    };
    for (const AwardCase& c : cases) {
        auto award = KorvelAward::make(c.axis, c.value);
        SCOPED_TRACE(std::string(to_string(c.axis)) + " " + std::to_string(c.value));
        EXPECT_EQ(award.has_value(), c.earned);
        if (!award) continue;
        EXPECT_EQ(award->score(), c.points);
        EXPECT_EQ(award->level(), c.grade);
    }
}

TEST(KorvelAward, FramesAndIndices) {
    EXPECT_EQ(KorvelAward::make(A::final_time, 10.0)->frame(), 38);
    EXPECT_EQ(KorvelAward::make(A::final_time, 150.0)->frame(), 2);
    EXPECT_EQ(KorvelAward::make(A::seq_nb_extinctions, 5)->frame(), 32);
    EXPECT_EQ(KorvelAward::make(A::final_time, 10.0)->axis_index(), 5);
    // The never-earned white axes still have their pictures, places and texts.
    KorvelAward white{A::white_clear_nb_explosions, 1};
    // The award is built directly because make gives nothing for this axis, so these lookups must
    // not depend on make.
    EXPECT_EQ(white.frame(), 27);
    EXPECT_EQ(white.axis_index(), 0);
    EXPECT_EQ(white.message(), std::vector<TextRef>{TextRef::tag("AwardsMessage-white-clear-nb-explosions-1-0")});
}

TEST(KorvelAward, MessagesUseSingleAndPluralForms) {
    using V = std::vector<TextRef>;
    // 60.5 s still takes the one-minute texts, while 61.0 s counts as 2 started minutes and passes
    // that number to the second line.
    EXPECT_EQ((KorvelAward{A::final_time, 60.5}.message()),
              (V{TextRef::tag("AwardsMessage-final-time-1-0"), TextRef::tag("AwardsMessage-final-time-1-1")}));
    EXPECT_EQ((KorvelAward{A::final_time, 61.0}.message()),
              (V{TextRef::tag("AwardsMessage-final-time-more-0"), TextRef::tag("AwardsMessage-final-time-more-1", {"2"})}))
        << "told in started minutes";
    EXPECT_EQ((KorvelAward{A::seq_nb_extinctions, 3}.message()),
              (V{TextRef::tag("AwardsMessage-seq-nb-extinctions-more-0", {"3"}),
                 TextRef::tag("AwardsMessage-seq-nb-extinctions-more-1")}));
    EXPECT_EQ((KorvelAward{A::one_min_nb_extinctions, 1}.message()),
              (V{TextRef::tag("AwardsMessage-one-min-nb-extinctions-first-0"),
                 TextRef::tag("AwardsMessage-one-min-nb-extinctions-first-1")}));
    EXPECT_EQ((KorvelAward{A::final_nb_required, 4}.message()),
              (V{TextRef::tag("AwardsMessage-final-nb-required-more-0"),
                 TextRef::tag("AwardsMessage-final-nb-required-more-1", {"4"})}));
    EXPECT_EQ((KorvelAward{A::final_nb_explosions, 5}.message()),
              (V{TextRef::tag("AwardsMessage-final-nb-explosions-more", {"5"})}));
    EXPECT_EQ((KorvelAward{A::black_clear_nb_explosions, 1}.message()),
              (V{TextRef::tag("AwardsMessage-black-clear-nb-explosions-more", {"1"})}))
        << "no single form";
}

TEST(KorvelAward, BestKeepsTheBetterValueAndTheSecondOnTies) {
    auto t100 = KorvelAward::make(A::final_time, 100.0), t90 = KorvelAward::make(A::final_time, 90.0);
    // Less is better for a time, so 90.0 s wins from either side; for extinctions more is better,
    // so 4 beats 2 further down.
    EXPECT_EQ(KorvelAward::best(t100, t90), t90);
    EXPECT_EQ(KorvelAward::best(t90, t100), t90);
    KorvelAward a{A::final_time, 90.0}, b{A::final_time, 90.0};
    EXPECT_EQ(KorvelAward::best(a, b), b);
    auto e2 = KorvelAward::make(A::seq_nb_extinctions, 2), e4 = KorvelAward::make(A::seq_nb_extinctions, 4);
    EXPECT_EQ(KorvelAward::best(e4, e2), e4);
    EXPECT_EQ(KorvelAward::best(std::nullopt, e2), e2);
    AwardList x{}, y{};
    x[0] = t100;
    y[0] = t90;
    y[10] = e2;
    // Lists merge slot by slot: slot 0 keeps the faster 90.0 s, and slot 10, empty in x, takes the
    // award from y, which makes two in all.
    AwardList best = KorvelAward::best(x, y);
    EXPECT_EQ(best[0], t90);
    EXPECT_EQ(best[10], e2);
    EXPECT_EQ(count_awards(best), 2);
}

TEST(KorvelAward, ChainsAreMeasuredOnlyOnTheirAxes) {
    ChainMeasures m{.is_planet_cleared = false, .wave_time = 75.0, .nb_required = 3, .seq_nb_explosions = 3,
                    .seq_nb_cleared = 44, .seq_nb_extinctions = 2};
    // At 75 s with marbles still on the planet, the final axes and the first-minute axis are
    // closed, yet the 44 marbles cleared in the chain still count.
    AwardList a = award_chain(m);
    EXPECT_FALSE(a[std::size_t(A::final_time)]) << "the planet is not cleared";
    EXPECT_FALSE(a[std::size_t(A::one_min_nb_extinctions)]) << "past the first minute";
    ASSERT_TRUE(a[std::size_t(A::seq_nb_cleared)]);
    EXPECT_EQ(a[std::size_t(A::seq_nb_cleared)]->level(), 1);
    m.is_planet_cleared = true;
    m.is_black_cleared = true;
    a = award_chain(m);
    EXPECT_EQ(a[std::size_t(A::final_nb_required)]->value, 3.0);
    EXPECT_EQ(a[std::size_t(A::black_clear_time)]->value, 75.0);
    // Three final axes, three black axes, seq_nb_cleared and seq_nb_extinctions make 8; the
    // first-minute axis stays empty at 75 s and the white ones are never earned.
    EXPECT_EQ(count_awards(a), 8);
    // Every black marble cleared before the player sent any.
    a = award_chain({.is_black_cleared = true, .wave_time = 20.0, .nb_required = 0});
    ASSERT_TRUE(a[std::size_t(A::black_clear_nb_required)]);
    EXPECT_EQ(a[std::size_t(A::black_clear_nb_required)]->score(), 625000);
    EXPECT_EQ(a[std::size_t(A::black_clear_nb_required)]->level(), 3);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// Every text the awards, the emblems and the statistics panel name is in the text tables.
TEST(SessionTexts, EveryTagNamedIsInTheTables) {
    const TextTables& tables = text_tables();
    std::vector<TextRef> refs;
    // Three values per axis reach the different message forms: 1.0 the single one where it exists,
    // 5.0 the plural of a count, and 61.0 the plural of a time told in minutes.
    for (int a = 0; a < Korvel_NbAwardAxes; ++a)
        for (double v : {1.0, 5.0, 61.0}) {
            auto m = KorvelAward{AwardAxis(a), v}.message();
            refs.insert(refs.end(), m.begin(), m.end());
        }
    for (std::string_view name : korvel_emblem_names()) {
        // Each listed name must resolve to an entry, or there are no texts to collect.
        auto e = korvel_embleme_index(name);
        refs.insert(refs.end(), {e->title, e->desc1, e->desc2});
    }
    for (const StatsLine& line : korvel_format_stats({})) refs.push_back(TextRef::tag(line.label_tag));
    for (const TextRef& r : refs) EXPECT_TRUE(tables.index(r.text)) << r.text;

    // 61.0 s is 2 started minutes, and the filled-in second line must show that figure.
    auto lines = award_message_signals(KorvelAward{AwardAxis::final_time, 61.0});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1]->get().text.find('2'), std::string::npos) << lines[1]->get().text;
}

}  // namespace
}  // namespace korvel
