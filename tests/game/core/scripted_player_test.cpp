// The scripted player plays the first Action and the first Strategy wave headless and wins
// both by clearing the planet: its play is repeatable, each marble it clears is counted
// once, and the recorded outcome holds.
#include <gtest/gtest.h>

#include "scripted_player.hpp"

namespace korvel {

static std::ostream& operator<<(std::ostream& o, const HeadlessWaveResult& r) {
    return o << "{" << (r.is_won ? "won" : "lost") << ", \"" << r.cause << "\", " << r.score << ", " << r.sent << ", "
             << r.cleared << "/" << r.counted_cleared << ", " << r.ticks << "}";
}

namespace {

TEST(ScriptedPlayer, WinsTheFirstWavesAlikeTwiceWithTheRecordedOutcome) {
    struct Case {
        const char* mode;
        bool won;
        const char* cause;
        std::int64_t score, sent;
    };
    const Case cases[] = {
        {"Genesis_L0_1CubicBaseNormal", true, "gameMarblesCleared", 23900, 37},
        {"Journey_L0_1CubicBaseNormal", true, "gameMarblesCleared", 16300, 32},
        // Its comets once hung still in the air over a pack and held the wave forever.
        {"Genesis_L1_1CubicBaseRare", true, "gameMarblesCleared", 27050, 74},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const HeadlessWaveResult first = play_headless_wave(c.mode);
        EXPECT_EQ(first, play_headless_wave(c.mode));
        EXPECT_EQ(first.cleared, first.counted_cleared);
        EXPECT_EQ(first.is_won, c.won) << first;
        EXPECT_EQ(first.cause, c.cause) << first;
        // Every build plays the same game: one rounding kept or dropped shows here.
        EXPECT_EQ(first.score, c.score) << first;
        EXPECT_EQ(first.sent, c.sent) << first;
    }
}

TEST(ScriptedPlayer, WithoutAPlayerTheWaveRunsOutOfEnergy) {
    HeadlessWaveOptions o;
    o.scripted = false;
    const HeadlessWaveResult r = play_headless_wave("Genesis_L0_1CubicBaseNormal", o);
    EXPECT_FALSE(r.is_won) << r;
    EXPECT_EQ(r.cleared, r.counted_cleared);
    EXPECT_THROW(play_headless_wave("NoSuchWave"), Error);
}

// A bound of no tick lists the waves without playing them: none is won.
TEST(ScriptedPlayer, AWaveGivenNoTickIsNotPlayed) {
    HeadlessWaveOptions o;
    o.max_ticks = 0;
    const HeadlessWaveResult r = play_headless_wave("Genesis_L0_1CubicBaseNormal", o);
    EXPECT_FALSE(r.is_won) << r;
    EXPECT_EQ(r.cause, "not-played");
    EXPECT_EQ(r.ticks, 0);
}

}  // namespace
}  // namespace korvel
