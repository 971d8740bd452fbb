/*
 * Drives the session statistics through a fixture and reads them back by name. Two actions open a
 * wave, then each tick reports time steps, marbles on the planet and flags, while separate calls
 * report marbles sent, landed, popped or exploded. From these come clocks, scores, energy,
 * warnings and awards. A sequence opens when is_cannot_send rises, ends when it falls and closes
 * once the sending lock is released too, so the order of flags and ticks matters. Other tests
 * cover the game mode, restarts, lookup by name and saved statistics.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "modes/game_mode.hpp"
#include "game/session/wave_info.hpp"

namespace korvel {
namespace {

// A session driven the way the world drives it: wave steps, then one report per tick.
class WaveInfoTest : public ::testing::Test {
protected:
    KorvelWaveInfo info;
    // The report is kept between ticks, so a flag or marble list set by a test stays in force
    // until it is changed.
    TickReport tick;

    void SetUp() override { tick.marbles_on_planet = tick.marbles_any = {0, 1, 1, 2}; }

    void start_wave() {
        info.send(SessionAction::wave_prestart);
        info.send(SessionAction::wave_start);
    }
    // Ticks of a quarter second (exact in binary, so the 2.0 s edge is exact).
    void run(double seconds, double game_step = 0.25) {
        // run(2.25) makes nine ticks. The real step stays at 0.25 s whatever game_step is, so
        // passing a smaller one slows the game clock alone; the default puts it back to 0.25 on
        // the next call.
        for (int i = 0; i < int(std::lround(seconds / 0.25)); ++i) {
            tick.dt = game_step;
            tick.actual_dt = 0.25;
            info.update(tick);
        }
    }
    // A running wave: its first 2.0 s of game time are over.
    void start_running_wave() {
        start_wave();
        // Eight ticks use up the 2.0 s and the ninth is the first to run, so gameTime already
        // stands at 0.25 when this returns. A failed ASSERT below leaves this helper but not the
        // test that called it.
        run(2.25);
        ASSERT_TRUE(value<bool>("game-running?"));
    }
    // The flag takes effect when a tick reports it, so one tick follows each change; true opens a
    // sequence and false ends it.
    void reaction(bool burning) {
        tick.is_cannot_send = burning;
        run(0.25);
    }
    // Electricity is the default because explosions by fire or electricity count, while
    // ExplosionCause::other earns nothing.
    void explode(int kind = 0, ExplosionCause cause = ExplosionCause::electricity) {
        info.marble_explode({kind, cause, Vec3(0, 0, 3)});
    }

    template <class T>
    T value(std::string_view name) {
        return info.get_signal<T>(name)->get();
    }
    int count_of(std::string_view name) {
        // The listener holds its own share of the counter, so the int neither moves nor dies when
        // counters_ grows; the returned index is what fired() takes.
        auto n = std::make_shared<int>(0);
        info.get_event<>(name)->listen([n] { ++*n; });
        counters_.push_back(n);
        return int(counters_.size() - 1);
    }
    int fired(int counter) const { return *counters_[std::size_t(counter)]; }
    // A chain as the HUD plays it: sending is locked while it burns, and its awards are
    // measured when it ends. `after` is what it leaves on the planet.
    AwardList chain(KindList after) {
        // The planet changes while the chain burns, and a tick follows so that the loss belongs to
        // this chain. The awards are taken inside gameSeqBeyondDone, before the lock is released,
        // because the counts of the sequence go back to zero when it closes.
        tick.is_sending_lock = true;
        reaction(true);
        tick.marbles_on_planet = after;
        run(0.25);
        AwardList measured;
        Unregister u = info.get_event<>("gameSeqBeyondDone")->listen([&] { measured = info.measure_chain_awards(); });
        reaction(false);
        // The listener writes to the local list by reference, so it must be removed before this
        // function returns.
        u();
        tick.is_sending_lock = false;
        run(0.25);
        return measured;
    }

private:
    std::vector<std::shared_ptr<int>> counters_;
};

TEST_F(WaveInfoTest, WaveClockWaitsTwoSecondsAndCountsRealTimeWhileMarblesLie) {
    start_wave();
    run(2.0);
    EXPECT_FALSE(value<bool>("game-running?"));
    EXPECT_EQ(value<double>("gameTime"), 0.0) << "still for the first 2.0 s of game time";
    run(0.25);
    EXPECT_EQ(value<double>("gameTime"), 0.25);
    run(1.0, 0.0025);  // slow motion: the game step is a hundredth, the wave clock is real time
    EXPECT_EQ(value<double>("gameTime"), 1.25);
    tick.marbles_on_planet.clear();
    run(1.0);
    EXPECT_EQ(value<double>("gameTime"), 1.25) << "still while the planet is empty";
    EXPECT_EQ(value<double>("gameTimeWorld"), 1.25);
    EXPECT_EQ(value<double>("actual-time"), 1.25) << "the name answers the session's sum";

    // A new wave restarts the wave clock, not the session's.
    tick.marbles_on_planet = {3};
    start_wave();
    // Of these 3.0 s the new wave waits through 2.0 and counts 1.0; the session's clock goes from
    // 1.25 to 2.25.
    run(3.0);
    EXPECT_EQ(value<double>("gameTime"), 1.0);
    EXPECT_EQ(value<double>("gameTimeWorld"), 2.25);
}

TEST_F(WaveInfoTest, TimerWarningsFollowTheSecondsLeft) {
    info.get_signal<std::optional<double>>("timeout")->set(240.0);
    struct Case {
        double elapsed;
        TimerLow warning;
    };
    // The limit is 240 s, so 181 s leave 59, 121 leave 119 and 61 leave 179, each just under 60,
    // 120 or 180. Part seconds bring no warning forward: 60.9 s leave 179.1 and still give none.
    for (Case c : {Case{181.0, TimerLow::really_low}, Case{121.0, TimerLow::low}, Case{61.0, TimerLow::getting_low},
                   Case{60.0, TimerLow::none}, Case{60.9, TimerLow::none}}) {
        info.set("gameTime", c.elapsed);
        EXPECT_EQ(value<TimerLow>("timer-low?"), c.warning) << c.elapsed << " s elapsed";
        EXPECT_FALSE(value<bool>("gameTimeOut"));
    }
    info.set("gameTime", 240.0);
    EXPECT_EQ(value<double>("count-down"), 0.0);
    EXPECT_TRUE(value<bool>("gameTimeOut"));
    EXPECT_TRUE(value<bool>("gameOver"));

    // Untimed: the count-down shows the elapsed time and nothing warns.
    info.get_signal<std::optional<double>>("timeout")->set(std::nullopt);
    info.set("gameTime", 500.5);
    EXPECT_EQ(value<double>("count-down"), 500.5);
    EXPECT_EQ(value<TimerLow>("timer-low?"), TimerLow::none);
    EXPECT_FALSE(value<bool>("gameTimeOut"));
}

TEST_F(WaveInfoTest, TheKthExplosionOfASequenceIsWorthKThousand) {
    start_running_wave();
    std::vector<std::int64_t> points;
    auto add = info.get_event<std::int64_t>("gameAddPoints");
    add->listen([&](const std::int64_t& p) { points.push_back(p); });
    reaction(true);
    explode();
    explode(Korvel_WhiteMarble, ExplosionCause::fire);
    explode();
    explode(0, ExplosionCause::other);  // no fire nor electricity: not counted
    EXPECT_EQ(points, (std::vector<std::int64_t>{1000, 2000, 3000}));
    // Three counted explosions give 1000 + 2000 + 3000; the white one takes its place as the
    // second in the row.
    EXPECT_EQ(value<std::int64_t>("gameWaveScore"), 6000);
    EXPECT_EQ(value<std::int64_t>("gameSeqNbWhiteExplosions"), 1);
    info.marble_ignited({2, MarbleMode::fire, {}});
    info.marble_change_state({2, MarbleMode::info, {}, MarbleState::pop});
    EXPECT_EQ(value<std::int64_t>("gameScore"), 6150);
}

TEST_F(WaveInfoTest, PaidMarblesCostEnergyAndEnergyOutWaitsForTheSequenceEnd) {
    start_running_wave();
    EXPECT_EQ(value<double>("gameEnergy-max"), 12.0);
    info.set("gameEnergy", 1.0);
    info.marble_sent({Korvel_BlackMarble, MarbleMode::info, {}, MarbleOrigin::wave});
    EXPECT_FALSE(value<bool>("counting-origin-marble?"));
    info.marble_sent({0, MarbleMode::ice, {}, MarbleOrigin::wave});
    EXPECT_EQ(value<double>("gameEnergy"), 1.0) << "black marbles and comets are free";
    info.marble_sent({0, MarbleMode::info, {}, MarbleOrigin::wave});
    EXPECT_TRUE(value<bool>("counting-origin-marble?"));
    EXPECT_EQ(value<double>("gameEnergy"), 0.0);
    EXPECT_EQ(value<std::int64_t>("gameNbSent"), 1);
    EXPECT_FALSE(value<bool>("gameEnergyOut"));
    // With the energy at zero, the loss still waits for a sequence to start and end, since pops in
    // it can give energy back.
    reaction(true);
    reaction(false);
    EXPECT_TRUE(value<bool>("gameEnergyOut")) << "decided at the end of the sequence";
    EXPECT_TRUE(value<bool>("gameOver"));
}

TEST_F(WaveInfoTest, PopsAfterTheFirstOfASequenceGiveEnergyUpToTheMaximum) {
    start_running_wave();
    info.set("gameEnergy", 10.5);
    reaction(true);
    auto pop = [&] { info.marble_change_state({1, MarbleMode::info, {}, MarbleState::pop}); };
    pop();
    EXPECT_EQ(value<double>("gameEnergy"), 10.5);
    // The second pop adds 1.0, giving 11.5; the third would reach 12.5 and is held at the maximum
    // of 12.0. The first pop gives no energy but is still among the 4 cleared.
    pop();
    EXPECT_EQ(value<double>("gameEnergy"), 11.5);
    pop();
    pop();
    EXPECT_EQ(value<double>("gameEnergy"), 12.0);
    EXPECT_EQ(value<std::int64_t>("gameSeqNbCleared"), 4);
}

TEST_F(WaveInfoTest, GeneratedCometSpeedFollowsTheFireMarblesAirborne) {
    auto speed = [&](int airborne) {
        KorvelWaveInfo fresh;
        for (int i = 0; i < airborne; ++i) fresh.marble_sent({0, MarbleMode::fire, {}, MarbleOrigin::explosion});
        EXPECT_EQ(fresh.nb_airborn_fire(), airborne);
        return fresh.get_signal<double>("gameGeneratedCometSpeed")->get();
    };
    EXPECT_NEAR(speed(0), 52.0, 1e-9);
    EXPECT_NEAR(speed(1), 52.0, 1e-9);
    EXPECT_NEAR(speed(2), 56.0, 0.01);
    EXPECT_NEAR(speed(4), 64.0, 0.01);
    EXPECT_NEAR(speed(5), 64.0, 1e-9);

    // With an airborne level of 2, a second fire marble in the air stops new comets.
    info.get_signal<std::optional<std::int64_t>>("gameAirbornLevel")->set(2);
    for (int i = 0; i < 2; ++i) info.marble_sent({0, MarbleMode::fire, {}, MarbleOrigin::explosion});
    // Two in the air reach the level of 2: new comets are barred and the speed is 52 again, where
    // it was about 56 without a level. One landing brings the count to 1 and lifts the bar.
    EXPECT_TRUE(value<bool>("gameCantGenerateComet?"));
    EXPECT_NEAR(value<double>("gameGeneratedCometSpeed"), 52.0, 1e-9);
    info.marble_landed({0, MarbleMode::fire, {}});
    EXPECT_FALSE(value<bool>("gameCantGenerateComet?"));
}

TEST_F(WaveInfoTest, SilenceWarningsFireOnceEach) {
    int shortly = count_of("player-silent-short"), long_ = count_of("player-silent-long"),
        back = count_of("player-not-silent");
    start_running_wave();  // the first 0.25 s running already count
    // 0.25 s from the start and 10.25 here make 10.5 s, past the short warning; 20.0 more make
    // 30.5, past the long one. The short warning must not repeat on the way.
    run(10.25);
    EXPECT_EQ(info.time_player_silent(), 10.5);
    EXPECT_EQ(fired(shortly), 1);
    run(20.0);
    EXPECT_EQ(fired(shortly), 1);
    EXPECT_EQ(fired(long_), 1);
    // One tick with this flag restarts the silence from zero, so the 10.5 s after it are enough to
    // warn again.
    tick.is_player_alive = true;
    run(0.25);
    EXPECT_EQ(fired(back), 1);
    tick.is_player_alive = false;
    run(10.5);
    EXPECT_EQ(fired(shortly), 2) << "a new silence warns again";
    info.key_event();
    EXPECT_EQ(info.time_player_silent(), 0.0);
}

TEST_F(WaveInfoTest, ASequenceClosesOnlyOnceTheHudReleasesTheSendingLock) {
    int start = count_of("gameSeqStart"), beyond = count_of("gameSeqBeyondDone");
    std::vector<SeqAction> done, closed;
    info.get_event<SeqAction>("gameSeqDone")->listen([&](const SeqAction& a) { done.push_back(a); });
    info.get_event<SeqAction>("gameSeq&AwardsDone")->listen([&](const SeqAction& a) { closed.push_back(a); });
    start_running_wave();
    EXPECT_TRUE(value<bool>("gameSeq&AwardsSafeToEnd"));
    tick.is_sending_lock = true;  // the HUD locks sending while it shows letters and awards
    reaction(true);
    EXPECT_EQ(fired(start), 1);
    EXPECT_FALSE(value<bool>("gameSafeToEnd"));
    explode();
    explode();
    // Burning stops but the lock holds: the sequence is reported done, as a major action, yet it
    // is not closed and its counts remain.
    reaction(false);
    EXPECT_EQ(done, std::vector<SeqAction>{SeqAction::major_action});
    EXPECT_EQ(fired(beyond), 1);
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(value<std::int64_t>("gameSeqNbExplosions"), 2) << "kept while the awards show";
    EXPECT_FALSE(value<bool>("gameSafeToEnd"));
    tick.is_sending_lock = false;
    // Set together with the released lock, this flag parts the two answers: the sequence and its
    // awards are finished, but the wave may not end yet.
    tick.is_cannot_end = true;
    run(0.25);
    EXPECT_EQ(closed, std::vector<SeqAction>{SeqAction::major_action});
    EXPECT_EQ(value<std::int64_t>("gameSeqNbExplosions"), 0) << "the next sequence starts from zero";
    EXPECT_EQ(value<std::int64_t>("gameMaxSeqNbExplosions"), 2);
    EXPECT_TRUE(value<bool>("gameSeq&AwardsSafeToEnd"));
    EXPECT_FALSE(value<bool>("gameSafeToEnd")) << "something still burns";
    tick.is_cannot_end = false;
    run(0.25);
    EXPECT_TRUE(value<bool>("gameSafeToEnd"));
}

TEST_F(WaveInfoTest, ChainsKeepTheirBestAwards) {
    tick.marbles_on_planet = {0, Korvel_BlackMarble};
    start_running_wave();
    info.marble_sent({0, MarbleMode::info, {}, MarbleOrigin::wave});
    reaction(true);
    for (int i = 0; i < 3; ++i) explode();
    // Emptied on the same tick that ends the chain, so the extinction must be counted before the
    // awards are measured.
    tick.marbles_on_planet = {};  // the chain cleared the planet, black included
    reaction(false);
    AwardList awards = value<AwardList>("gameAwards");
    const double t = value<double>("gameTime");
    ASSERT_TRUE(awards[std::size_t(AwardAxis::final_time)]);
    EXPECT_EQ(awards[std::size_t(AwardAxis::final_time)]->value, t);
    EXPECT_EQ(awards[std::size_t(AwardAxis::final_nb_required)]->value, 1.0) << "one paid marble";
    EXPECT_EQ(awards[std::size_t(AwardAxis::final_nb_explosions)]->value, 3.0);
    EXPECT_EQ(awards[std::size_t(AwardAxis::black_clear_nb_required)]->value, 1.0);
    EXPECT_EQ(awards[std::size_t(AwardAxis::one_min_nb_extinctions)]->value, 1.0) << "cyan went within a minute";
    EXPECT_FALSE(awards[std::size_t(AwardAxis::white_clear_time)]) << "white axes are never earned";
    EXPECT_FALSE(awards[std::size_t(AwardAxis::seq_nb_extinctions)]) << "one colour is not several";
}

TEST_F(WaveInfoTest, TheOneMinuteAwardGoesToTheChainThatWipesOutAColour) {
    tick.marbles_on_planet = {0, 1, 1, 2, 2};
    start_running_wave();
    auto one_min = [](const AwardList& a) { return a[std::size_t(AwardAxis::one_min_nb_extinctions)]; };
    // The planet loses kind 0 here, one of two marbles of kind 2 next, and then both of kind 1.
    // The first and third chains each end a colour and are credited with one; the second ends
    // none.
    const AwardList first = chain({1, 1, 2, 2});
    ASSERT_TRUE(one_min(first)) << "cyan went within the first minute";
    EXPECT_EQ(one_min(first)->value, 1.0);
    EXPECT_FALSE(one_min(chain({1, 1, 2}))) << "this chain wiped out nothing";
    const AwardList third = chain({2});
    ASSERT_TRUE(one_min(third)) << "magenta went, by this chain";
    EXPECT_EQ(one_min(third)->value, 1.0) << "its own colour, not the wave's two";
}

// Restarting (the pause bar's Restart) and retrying after a loss both lay the set-up out
// again under a new wave: the colours of the old set-up vanish, and a chain may be cut.
class WaveRestartTest : public WaveInfoTest {
protected:
    void restart_and_play(bool mid_chain) {
        tick.marbles_on_planet = {0, 1, 1, 2, 2};
        start_running_wave();
        int earned = 0;
        Unregister u =
            info.get_event<>("gameSeqBeyondDone")->listen([&] { earned += count_awards(info.measure_chain_awards()); });
        // With mid_chain the wave is cut while its sequence is open, the lock is held and a colour
        // has just gone, so there is an unmeasured extinction that must not reach the new wave.
        if (mid_chain) {
            tick.is_sending_lock = true;
            reaction(true);
            tick.marbles_on_planet = {1, 1, 2, 2};  // cyan has just gone
            run(0.25);
        }
        // The score belongs to the session and has to survive the restart unchanged.
        const std::int64_t score = value<std::int64_t>("gameScore");
        info.send(SessionAction::wave_prestart);
        // The empty report drops the lock and burning flags along with the marbles, so a cut chain
        // ends on this tick and the old colours vanish between prestart and start, where neither
        // may earn anything.
        tick = {};
        run(0.25);  // the old set-up is gone
        tick.marbles_on_planet = {0, 1, 1, 2, 2};
        run(0.25);  // the new one is laid out
        info.send(SessionAction::wave_start);
        // Six rounds of 1.25 s last 7.5 s, past the 2.0 s wait and well within the first minute,
        // so a wrongly kept extinction would show up as an award.
        for (int i = 0; i < 6; ++i) {  // small reactions that wipe out nothing
            run(0.75);
            reaction(true);
            reaction(false);
        }
        EXPECT_EQ(earned, 0);
        EXPECT_EQ(value<std::int64_t>("gameNbBasicTypesCleared"), 0);
        EXPECT_EQ(value<std::int64_t>("gameScore"), score);
        u();
        EXPECT_EQ(count_awards(chain({1, 1, 2, 2})), 1) << "the new wave's own first chain is measured";
    }
};

TEST_F(WaveRestartTest, ARestartDuringAChainEarnsNothingBeforeTheNewWavesFirstChain) { restart_and_play(true); }
TEST_F(WaveRestartTest, ARetryEarnsNothingBeforeTheNewWavesFirstChain) { restart_and_play(false); }

TEST_F(WaveInfoTest, KindsLeavingThePlanetAreCountedBySequence) {
    tick.marbles_on_planet = {0, 0, 2, Korvel_WhiteMarble};
    start_running_wave();
    std::vector<int> cleared;
    info.get_event<int>("marble-type-cleared")->listen([&](const int& k) { cleared.push_back(k); });
    tick.marbles_on_planet = {2};
    tick.nb_marbles_ignited = 3;  // a count, not a flag
    run(0.25);
    // Kind 0 is reported once although two marbles of it left. The white kind is reported too, but
    // has its own flag and stays out of the basic kinds.
    EXPECT_EQ(cleared, (std::vector<int>{0, Korvel_WhiteMarble}));
    EXPECT_EQ(value<KindList>("gameSeqBasicTypesCleared"), (KindList{0}));
    EXPECT_TRUE(value<bool>("gameSeqWhiteCleared"));
    EXPECT_EQ(value<std::int64_t>("gameNbBasicTypesCleared"), 1);
    EXPECT_EQ(value<std::int64_t>("nb-marbles-burning"), 3);
    // Kind 2 alone is left, and 1 << 2 is 4.
    EXPECT_EQ(value<std::int64_t>("types-bitfield"), 4);
}

TEST_F(WaveInfoTest, MarblesStillToLandAndTheEndsOfAWave) {
    start_running_wave();
    tick.nb_snapshot_marbles = 50;
    tick.nb_wave_marbles = 150;
    run(0.25);
    for (int i = 0; i < 60; ++i) info.marble_landed({0, MarbleMode::info, {}});
    // 50 in the set-up and 150 in the wave make 200, of which 60 have landed, so 140 are still to
    // come; 60 - 50 gives the 10 below.
    EXPECT_EQ(info.nb_incoming(), 140);
    EXPECT_EQ(value<std::int64_t>("nb-required"), 10) << "landed beyond the starting set-up";
    EXPECT_FALSE(value<bool>("gameOver"));
    tick.is_last_marble_sent = true;
    run(0.25);
    EXPECT_TRUE(value<bool>("gameMarblesOut"));
    EXPECT_TRUE(value<bool>("puzzleOver"));
    EXPECT_FALSE(value<bool>("gameCanShowInfo"));
    tick.marbles_on_planet.clear();
    run(0.25);
    EXPECT_TRUE(value<bool>("gameMarblesCleared"));
    info.send(SessionAction::wave_prestart);
    EXPECT_FALSE(value<bool>("gameMarblesOut")) << "a new wave starts afresh";
    EXPECT_FALSE(value<bool>("gameMarblesCleared")) << "not while the set-up is laid out";
}

TEST_F(WaveInfoTest, TheGameModeSetsLimitsAndTheRankRatchets) {
    GameMode mode;
    mode.timeout = 300.0;
    mode.energy_max = 8.0;
    mode.airborn_level = 1;
    mode.lst_next_level_score = std::vector<std::int64_t>{1000, 3000};
    EXPECT_TRUE(value<bool>("can-test-fps?"));
    info.set_game_mode(&mode);
    EXPECT_EQ(value<std::optional<double>>("timeout"), 300.0);
    EXPECT_EQ(value<double>("gameEnergy"), 8.0) << "the energy never exceeds the maximum";
    EXPECT_EQ(value<std::optional<std::int64_t>>("gameRankWon"), 0);
    EXPECT_EQ(value<std::int64_t>("gameBfEmblemWon"), 1) << "rank 0 is won at once";
    EXPECT_TRUE(value<bool>("can-test-fps?")) << "rank 0 is no rank won";
    auto add = info.get_event<std::int64_t>("gameAddPoints");
    // 999 points stop one short of the first threshold; the next single point sets bit 1, so the
    // bits go from 1 to 3.
    add->send(999);
    EXPECT_EQ(value<std::int64_t>("gameBfEmblemWon"), 1);
    add->send(1);
    EXPECT_EQ(value<std::int64_t>("gameBfEmblemWon"), 3);
    EXPECT_FALSE(value<bool>("can-test-fps?")) << "a rank is won";
    add->send(5000);
    EXPECT_EQ(value<std::optional<std::int64_t>>("gameRankWon"), 2);
    EXPECT_EQ(value<std::int64_t>("gameBfEmblemWon"), 7);
    info.set("gameEnergy", 2.0);
    info.send(SessionAction::wave_prestart);
    EXPECT_EQ(value<double>("gameEnergy"), 8.0) << "refilled to the mode's maximum";
    EXPECT_EQ(value<std::int64_t>("gameWaveScore"), 0);
    EXPECT_EQ(value<std::int64_t>("gameScore"), 6000);
}

TEST_F(WaveInfoTest, NamesAreBoundOnceAndCheckedForType) {
    auto letters = info.get_event<ExplosionReport>("gameNewLetter");
    int n = 0;
    letters->listen([&](const ExplosionReport&) { ++n; });
    explode();
    EXPECT_EQ(n, 1) << "gameNewLetter is fire-marble-explode!";
    EXPECT_THROW(info.get_signal<double>("no-such-statistic"), Error);
    EXPECT_THROW(info.get_signal<double>("gameScore"), Error) << "gameScore is an integer";
    EXPECT_THROW(info.get("marble-sent!"), Error) << "events hold no value";
    EXPECT_THROW(info.get("camera-pivot"), Error) << "pivots have no stored form";
    EXPECT_THROW(info.set("gameScore", "a lot"), Error);
    EXPECT_GE(info.names().size(), 150u);
    // A signal held by a consumer keeps working after the statistics object is gone.
    auto score = std::make_unique<KorvelWaveInfo>();
    auto sig = score->get_signal<std::int64_t>("gameScore");
    auto points = score->get_event<std::int64_t>("gameAddPoints");
    score.reset();
    points->send(50);
    EXPECT_EQ(sig->get(), 50);
}

TEST_F(WaveInfoTest, ImportSkipsFalseEntriesAndDropsBadOnesOneByOne) {
    info.set("gameScore", std::int64_t(700));
    std::ostringstream notices;
    // A false entry counts as no value: the 700 stays and the name is not reported as dropped.
    EXPECT_TRUE(info.import_stats({{"gameScore", false}, {"gameNbSentWorld", std::int64_t(12)}}, &notices).empty());
    EXPECT_EQ(value<std::int64_t>("gameScore"), 700);
    EXPECT_EQ(value<std::int64_t>("gameNbSentWorld"), 12);
    EXPECT_EQ(notices.str(), "");
    // A wrongly typed entry and an unknown name are dropped; the sound entries beside them
    // still import, and one notice names what was dropped.
    const auto dropped = info.import_stats({{"gameNbSentWorld", std::int64_t(40)},
                                            {"gameWords", "garbage"},
                                            {"noSuch\x1b[2JStat", std::int64_t(1)},
                                            {"gameScore", std::int64_t(900)}},
                                           &notices);
    EXPECT_EQ(dropped, (std::vector<std::string>{"gameWords", "noSuch\x1b[2JStat"}));
    EXPECT_EQ(value<std::int64_t>("gameNbSentWorld"), 40);
    EXPECT_EQ(value<std::int64_t>("gameScore"), 900);
    // The printed notice shows the escape byte as ?, so a saved name cannot send control sequences
    // to a terminal; the returned list keeps the raw name.
    EXPECT_EQ(notices.str(), "Saved statistics that could not be read were dropped: gameWords noSuch?[2JStat\n");

    // Exported statistics come back as they were.
    info.set("gameWords", ValueList{Value(ValueList{1, 2, 3})});
    info.get_signal<AwardList>("gameAwards")->set({KorvelAward::make(AwardAxis::final_time, 95.5)});
    StatsTable saved = info.export_stats(KorvelGameStatsVars);
    KorvelWaveInfo next;
    next.import_stats(saved);
    // Exporting from the second object must give the same table, so nothing is lost between typed
    // signals and stored values.
    EXPECT_EQ(next.export_stats(KorvelGameStatsVars), saved);
    EXPECT_EQ(next.get_signal<Words>("gameWords")->get(), (Words{{1, 2, 3}}));
}

}  // namespace
}  // namespace korvel
