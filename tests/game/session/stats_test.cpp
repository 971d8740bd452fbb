/*
 * Checks how two values of one statistic are merged and how the panel lines are formatted.
 * KorvelStats::best looks up a rule by name and returns a function of two values, or an empty
 * result for a name without a rule; korvel_format_stats turns a table into lines of label, value
 * and world value.
 */
#include <gtest/gtest.h>

#include "game/session/wave_info.hpp"

namespace korvel {
namespace {

TEST(KorvelStats, BestValuesByStatistic) {
    struct Case {
        const char* name;
        Value a, b, best;
    };
    // Time and marbles sent keep the lower value, energy and score the higher; emblem bits are
    // joined, 5 | 2 being 7, and a value of the wrong type loses to a sound one.
    const Case cases[] = {
        {"gameEnergy", 3.0, 5.5, 5.5},
        {"gameTime", 80.0, 75.0, 75.0},
        {"gameNbSentWorld", std::int64_t(9), std::int64_t(12), std::int64_t(9)},
        {"gameScore", std::int64_t(9), std::int64_t(12), std::int64_t(12)},
        {"gameBfEmblemWon", std::int64_t(5), std::int64_t(2), std::int64_t(7)},
        {"gameScore", "bad", std::int64_t(12), std::int64_t(12)},
    };
    for (const Case& c : cases) EXPECT_EQ(KorvelStats::best(c.name)(c.a, c.b), c.best) << c.name;
    EXPECT_FALSE(KorvelStats::best("gameSeqEnergized"));

    Value short_words = ValueList{Value(ValueList{1, 2})};
    Value long_words = ValueList{Value(ValueList{1, 2, 3, 4, 5, 6, 7, 8})};
    EXPECT_EQ(KorvelStats::best("gameWords")(long_words, short_words), long_words);
    AwardList slow{}, fast{};
    slow[0] = KorvelAward::make(AwardAxis::final_time, 120.0);
    fast[0] = KorvelAward::make(AwardAxis::final_time, 40.0);
    EXPECT_EQ(KorvelStats::best("gameAwards")(to_value(slow), to_value(fast)), to_value(fast));
}

TEST(KorvelStats, PanelLinesFormatTimeAndPoints) {
    StatsTable t{{"gameNbSent", std::int64_t(14)},  {"gameNbSentWorld", std::int64_t(40)},
                 {"gameTime", 65.7},                  {"gameTimeWorld", 300.5},
                 {"gameWaveScore", 1234567.2},        {"gameScore", std::int64_t(2000000)}};
    std::vector<StatsLine> lines = korvel_format_stats(t);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].label_tag, "WaveRequired");
    EXPECT_EQ(lines[0].value, "14");
    EXPECT_EQ(lines[0].world_value, "40");
    EXPECT_EQ(lines[1].value, "") << "absent";
    // 65.7 s is cut to 1:05, while the world time stays a plain number.
    EXPECT_EQ(lines[5].value, "1:05");
    EXPECT_EQ(lines[5].world_value, "300.5");
    EXPECT_EQ(lines[6].value, "1,234,568") << "rounded up";
    EXPECT_EQ(lines[6].world_value, "2000000");
}

}  // namespace
}  // namespace korvel
