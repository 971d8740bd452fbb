// The wave session's pieces: the drawing's geometry and queued work, the end decision and
// the counted pause of the game host.
#include <gtest/gtest.h>

#include "game/core/draw_game.hpp"
#include "game/marbles/draw_marbles.hpp"
#include "menus/session/game_host.hpp"

namespace korvel {
namespace {

TEST(SenderPaths, PuzzleAndStrategyLayouts) {
    const Vec3 p = Korvel_enigma_sender_position(0, 0, 16);
    EXPECT_NEAR(p.x, -3.888, 1e-3);
    EXPECT_NEAR(p.y, -3.964, 1e-3);
    EXPECT_NEAR(p.z, -16.0, 1e-5);
    const Vec3 s = Korvel_strategy_mode_sender_position(1, 16);
    EXPECT_NEAR(s.x, -3.075, 1e-3);
    EXPECT_NEAR(s.y, -3.901, 1e-3);
    EXPECT_NEAR(s.z, -15.57, 1e-5);
    // Fully moved in, the puzzle ellipse is 0.94 of its size.
    EXPECT_NEAR(Korvel_enigma_sender_position(0, 1, 16).y, 5.0 * 0.94 * std::sin(dg(230)), 1e-5);
}

TEST(ExplodingComet, PointsAwayAlongTheSurface) {
    const Vec3 v = Korvel_ExplodingMarbleInitialVelocity(3.0, Vec3{5, 0, 0}, Vec3{0, 1, 0});
    EXPECT_NEAR(length(v), 3.0, 1e-5);
    EXPECT_GT(dot(v, Vec3{5, 0, 0}), 0.0);
    EXPECT_NEAR(v.x, v.y, 1e-6);  // half across, half along the reference
}

TEST(FlareEmission, ThirtyASecondOfBurning) {
    struct Case {
        double from, to;
        bool due;
    } cases[] = {{0.0, 0.03, false}, {0.03, 0.04, true}, {0.5, 0.5, false}, {0.0, 1.0, true}};
    for (const auto& c : cases) EXPECT_EQ(flare_is_due(c.from, c.to), c.due) << c.from << " -> " << c.to;
}

TEST(Lightning, ShapeHoldsForAFrameTimeThenChanges) {
    LightningShape arc;
    Random random;
    const Vec3 a{5, 0, 0}, b{5, 1, 0}, n{1, 0, 0};
    const auto first = arc.advance(0.0, a, b, n, n, n, random);
    const auto second = arc.advance(0.05, a, b, n, n, n, random);
    EXPECT_EQ(first, second);
    const auto third = arc.advance(0.01, a, b, n, n, n, random);
    EXPECT_NE(second, third);
    ASSERT_EQ(third.size(), 6u);
    // With full fixing the ends do not jitter: they sit on the lifted end points.
    EXPECT_TRUE(near(third.front(), a + 0.3 * n, 1e-5));
    EXPECT_TRUE(near(third.back(), b + 0.3 * n, 1e-5));
    for (double w : arc.widths()) {
        EXPECT_GE(w, 1.0);
        EXPECT_LE(w, 1.2);
    }
}

struct Drawing : ::testing::Test {
    KorvelR resources = make_theKorvelResources(nullptr);
    GraphicContext context{game_context_options({800, 500})};
    DrawingEffects effects{context, resources};
};

TEST_F(Drawing, MarblesAndPlanetGoToTheirLayers) {
    effects.planet({});
    EXPECT_EQ(context.queued(KorvelShapeLayer), 1u);
    MarbleDrawing m;
    m.position = {0, 0, 5};
    m.kind = 2;
    effects.marble(m);
    EXPECT_EQ(context.queued(KorvelMarbleLayer), 2u);  // the marble and its glare
    effects.waiting_marble({.position = {3, 0, -10}, .kind = 1});
    EXPECT_EQ(context.queued(KorvelMarbleLayer), 3u);
}

TEST_F(Drawing, BurstsForElectricityAndFireDrawnByTheirAgeUntilOver) {
    EXPECT_FALSE(effects.explosion(1, ExplosionCause::other, {0, 0, 5})) << "a plain explosion has no burst";
    for (ExplosionCause cause : {ExplosionCause::electricity, ExplosionCause::fire}) {
        auto burst = effects.explosion(1, cause, {0, 0, 5});
        ASSERT_TRUE(burst);
        EXPECT_TRUE(burst(0.1));
        effects.update(1.0 / 60);
        EXPECT_EQ(effects.particle_count(), std::size_t(DrawingEffects::burst_particles));
        EXPECT_GT(context.queued(KorvelMarbleLayer), 0u);
        // It lives by the age it is drawn with, not by the frames that pass.
        effects.update(5.0);
        EXPECT_TRUE(burst(0.5));
        EXPECT_FALSE(burst(2.0)) << "over once every particle's life has run out";
        effects.update(1.0 / 60);
    }
}

// A trail grows behind its head while its rule holds, stops and retracts while it does not,
// and ends once its marble has gone and it has retracted.
TEST_F(Drawing, ATrailFollowsItsHeadWhileItsRuleHoldsAndEndsOnceItsMarbleIsGone) {
    auto head = std::make_shared<TrailHead>(TrailHead{.position = {0, 0, 8}});
    auto trail = effects.trail(head);
    ASSERT_TRUE(trail);
    double age = 0.0;
    // Each frame's tick draws it with its age, as the world draws its effects.
    auto frame = [&] {
        head->position.x += 0.1;
        age += 1.0 / 60;
        const bool alive = trail(age);
        const std::size_t queued = context.queued(KorvelBetweenShapeMarbleLayer);
        context.reset();
        return std::pair{alive, queued};
    };
    for (int i = 0; i < 30; ++i) EXPECT_EQ(frame(), std::pair(true, std::size_t(0))) << "the rule does not hold yet";
    head->is_active = true;
    std::size_t drawn = 0;
    for (int i = 0; i < 30; ++i) drawn += frame().second;
    EXPECT_GT(drawn, 25u);
    head->is_gone = true;
    int frames = 0;
    while (frame().first) ASSERT_LT(++frames, 120);
    EXPECT_EQ(frame().second, 0u);
}

TEST_F(Drawing, AnAimMarkLiesFlatOnThePlanet) {
    effects.aim_mark({.position = {0, 0, 3}, .normal = {0, 0, 1}, .kind = 1, .size = 1.0});
    EXPECT_EQ(context.queued(KorvelMarbleLayer), 1u);
}

TEST(WaveEnd, DecisionAndCaptions) {
    struct Case {
        WaveFacts facts;
        WaveOutcome outcome;
        const char* caption;
    } cases[] = {
        {{.is_safe_to_end = false, .is_game_over = true, .is_marbles_cleared = true}, WaveOutcome::playing, ""},
        {{.is_safe_to_end = true, .is_game_over = false}, WaveOutcome::playing, ""},
        {{.is_safe_to_end = true, .is_game_over = true, .is_marbles_cleared = true}, WaveOutcome::won, ""},
        {{.is_safe_to_end = true, .is_game_over = true, .is_no_hud = true, .is_marbles_out = true}, WaveOutcome::won, ""},
        {{.is_safe_to_end = true, .is_game_over = true, .is_time_out = true, .is_energy_out = true}, WaveOutcome::lost, "Times Up"},
        {{.is_safe_to_end = true, .is_game_over = true, .is_energy_out = true, .is_marbles_out = true}, WaveOutcome::lost, "Out of Energy"},
        {{.is_safe_to_end = true, .is_game_over = true, .is_marbles_out = true}, WaveOutcome::lost, "Out of Korvel"},
        {{.is_safe_to_end = true, .is_game_over = true}, WaveOutcome::lost, "Incomplete"},
    };
    for (const auto& c : cases) {
        const WaveDecision d = decide_wave_end(c.facts);
        EXPECT_EQ(d.outcome, c.outcome);
        EXPECT_EQ(caption_text(d.caption_tag), c.caption);
    }
}

TEST(GameHost, CountedPauseAsksForTheSlowTimeFactorUntilEveryHoldIsReleased) {
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    GameHost host({.resources = &resources, .input = &input});
    std::vector<double> asked;
    host.on_time_factor([&asked](double f) { asked.push_back(f); });
    host.update(0.5);
    EXPECT_DOUBLE_EQ(host.game_time(), 0.5);
    ReleaseOnce first = host.pause();
    ReleaseOnce second = host.pause();
    EXPECT_TRUE(host.wave_info().get_signal<bool>("paused?")->get());
    EXPECT_EQ(asked, std::vector<double>{GameHost::paused_time_factor}) << "the first hold asks, once";
    // The step it is given is its view's, already slowed: the host does not slow it again.
    host.update(GameHost::paused_time_factor);
    EXPECT_DOUBLE_EQ(host.game_time(), 0.5 + GameHost::paused_time_factor);
    first();
    first();  // a release acts once: the second hold still pauses
    EXPECT_TRUE(host.is_paused());
    EXPECT_EQ(asked.size(), 1u);
    second();
    EXPECT_FALSE(host.is_paused());
    EXPECT_EQ(asked, (std::vector<double>{GameHost::paused_time_factor, 1.0}));
    EXPECT_FALSE(host.wave_info().get_signal<bool>("paused?")->get());
    EXPECT_EQ(host.control().paused_lock, 0);
    ReleaseOnce lock = host.lock_sending();
    EXPECT_TRUE(host.control().is_sending_lock());
    lock();
    lock();
    EXPECT_EQ(host.control().sending_lock, 0);
}

// The HUD's widgets release their holds after the game view that owns the host is gone.
TEST(GameHost, AHoldReleasedAfterTheHostIsGoneDoesNothing) {
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    ReleaseOnce pause, sending;
    {
        GameHost host({.resources = &resources, .input = &input});
        pause = host.pause();
        sending = host.lock_sending();
    }
    pause();
    sending();
    EXPECT_FALSE(pause);
    EXPECT_FALSE(sending);
}

TEST(GameHost, RequiresAnInput) {
    EXPECT_THROW(GameHost({}), Error);
}

}  // namespace
}  // namespace korvel
