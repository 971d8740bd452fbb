// The sounds of a running game, driven by a made-up session's signals and reports.
#include "sound/levels.hpp"
#include "sound/marble_sounds.hpp"
#include "sound_fixture.hpp"

using namespace korvel;
using namespace korvel::sound_test;

namespace {

class Gameplay : public SoundDesign {
protected:
    GameplaySoundSignals g{.camera_pivot = make_signal<Pivot>(make_pivot(Vec3{0, 0, 10})),
                           .camera_velocity = make_signal<Vec3>(),
                           .paused = make_signal<bool>(false),
                           .mode = make_signal<std::string>("Genesis"),
                           .wave_score = make_signal<std::int64_t>(0),
                           .planet_angular_impulse = make_signal<Vec3>(),
                           .update_actual_dt = std::make_shared<Event<double>>(),
                           .will_be_done_soon = std::make_shared<Event<>>(),
                           .done = std::make_shared<Event<>>(),
                           .slow_motion = make_signal<bool>(false),
                           .doing_effect = make_signal<bool>(false),
                           .new_letter = std::make_shared<Event<>>(),
                           .word_done = std::make_shared<Event<>>()};
    std::shared_ptr<SessionSounds> session;

    void SetUp() override {
        for (const char* loop : {"jcube-lo-lp", "jcube-med-lp", "jcube-hi-lp"}) rig.add_sound(loop, stand_in(1.0));
        session = register_sounds(sounds, g);
    }
    // Moves the session's sound clock by dt (the game tick's report), and the frame.
    void tick(double dt = 1.0 / 60.0) {
        g.update_actual_dt->send(dt);
        frame(dt);
    }
    // Sources made so far (they end soon when their stand-in file is missing).
    std::size_t playing() { return rig.engine().sources_made(); }
};

TEST_F(Gameplay, RegistrationStartsTheSpinLoopsAndHoldsTheSessionLockUntilDone) {
    EXPECT_EQ(session->spin_loops().size(), 3u);
    EXPECT_EQ(sounds.state().register_sound_lock_gain, 1.0);
    g.planet_angular_impulse->set(Vec3{0, 200, 0});
    for (int i = 0; i < 30; ++i) {
        g.planet_angular_impulse->set(Vec3{0, 200.0 + i, 0});
        tick();
    }
    EXPECT_GT(session->spin(), 100.0);
    EXPECT_GT(session->spin_levels()[2], 0.01);  // the high loop rises above 80
    EXPECT_FALSE(is_stopped(session->spin_loops()));
    g.done->send();
    EXPECT_EQ(sounds.state().register_sound_lock_gain, 0.0);
    run(2.5);
    EXPECT_TRUE(is_stopped(session->spin_loops()));
}

TEST_F(Gameplay, ContactsAreRateLimitedOnTheSoundClockAndSilentOnTheFarSide) {
    tick(0.05);
    std::size_t base = playing();
    session->marble_collision({0, 0, 5}, 50.0);
    tick(0.005);
    session->marble_collision({0, 0, 5}, 50.0);
    EXPECT_EQ(playing(), base + 1);  // 0.005 s apart: only the first
    tick(0.02);
    session->marble_collision({0, 0, 5}, 50.0);
    EXPECT_EQ(playing(), base + 2);  // 0.02 s later: it sounds too
    tick(0.02);
    session->planet_collision({0, 0, -5}, 50.0);  // facing away from the camera
    session->marble_collision({3, 0, 0}, 50.0);   // on the horizon: dot product 0
    session->planet_collision({0, 0, 5}, 1e-10);  // too weak
    EXPECT_EQ(playing(), base + 2);

    fps = 49.0;  // low frame rate: contacts and take-offs fall silent
    tick(0.05);
    session->marble_collision({0, 0, 5}, 50.0);
    EXPECT_EQ(playing(), base + 2);
}

TEST_F(Gameplay, TakeOffsSoundOnlyWhenTheMarbleRisesFastEnough) {
    tick(0.05);
    std::size_t base = playing();
    Vec3 up{0, 0, 5};
    struct Case {
        Vec3 position;
        Vec3 velocity;
        std::size_t sources;
    } cases[] = {
        {up, {0, 0, 0.7}, 0},   // s = 0.028
        {up, {0, 0, -20}, 0},   // falling inwards
        {{0, 0, 0}, {0, 0, 20}, 0},  // at the centre: no outward direction
        {up, {0, 0, 1.0}, 2},   // s = 0.04: the first row, two sounds
        {up, {0, 0, 30}, 2},    // s = 1.2: the last row
    };
    for (const Case& c : cases) {
        std::size_t before = playing();
        marble_takeoff(sounds, [p = c.position] { return p; }, c.velocity);
        EXPECT_EQ(playing() - before, c.sources);
    }
    EXPECT_EQ(playing(), base + 4);
}

TEST_F(Gameplay, ScoreChangesWithinATenthOfASecondAreMergedAndPuzzlesAreSilent) {
    rig.add_sound("counter-lp-stereo", stand_in(1.0, 2));
    tick(0.2);
    std::size_t base = playing();
    g.wave_score->set(30000);  // +30000: the counter plays
    EXPECT_EQ(playing(), base + 1);
    tick(0.05);
    g.wave_score->set(45000);  // within 0.1 s: dropped, kept for the next change
    tick(0.1);
    g.wave_score->set(60000);  // +30000 since the last handled change (+15000 alone is too little)
    EXPECT_EQ(playing(), base + 2);
    tick(0.2);
    g.wave_score->set(10);  // a decrease plays nothing and lowers the last score
    tick(0.2);
    g.wave_score->set(20010);  // +20000 from there
    EXPECT_EQ(playing(), base + 3);

    g.mode->set("Enigma");
    EXPECT_TRUE(session->is_puzzle());
    tick(0.2);
    g.wave_score->set(90000);
    g.new_letter->send();
    EXPECT_EQ(playing(), base + 3);
    EXPECT_TRUE(session->word_sources().empty());
}

TEST_F(Gameplay, LettersSoundAtMostOnceInSixTenthsButANewWordAlwaysStarts) {
    tick(0.1);
    g.new_letter->send();
    EXPECT_EQ(session->word_sources().size(), 2u);  // the letter music and the first letter
    EXPECT_EQ(sounds.state().music_lock_counter, 1);
    tick(0.3);
    g.new_letter->send();
    EXPECT_EQ(session->word_sources().size(), 2u);
    tick(0.35);
    g.new_letter->send();
    EXPECT_EQ(session->word_sources().size(), 3u);
    g.word_done->send();
    EXPECT_TRUE(session->word_sources().empty());
    g.new_letter->send();  // a new word at once
    EXPECT_EQ(session->word_sources().size(), 2u);
    g.word_done->send();
    run(3.5);  // the aborted letter music fades out, then lets the music rise again
    EXPECT_EQ(sounds.state().music_lock_counter, 0);
}

TEST_F(Gameplay, ThePauseStopsTheSoundClockAndTheListenerFollowsTheCamera) {
    tick(0.5);
    double before = session->sound_clock();
    g.paused->set(true);
    EXPECT_TRUE(sounds.state().paused);
    tick(1.0);
    EXPECT_EQ(session->sound_clock(), before);
    g.paused->set(false);
    g.camera_pivot->set(make_pivot(Vec3{1, 2, 3}));
    g.camera_velocity->set(Vec3{0, 30, 0});
    for (int i = 0; i < 60; ++i) tick();
    EXPECT_NEAR(session->sound_clock(), before + 1.0, 1e-9);
    EXPECT_NEAR(sounds.state().rotation_speed_ratio, 1.0, 0.01);
    ALfloat p[3];
    alGetListenerfv(AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[1], 2.0f);
}

TEST_F(Gameplay, IgnitionsExplosionsAndPopsMakeTheirSounds) {
    tick(0.2);
    std::size_t base = playing();
    session->marble_ignited(SoundMarbleMode::info, {0, 0, 5});
    tick(0.2);
    session->marble_ignited(SoundMarbleMode::ice, {0, 0, 5});
    tick(0.2);
    session->marble_ignited(SoundMarbleMode::fire, {0, 0, 5});  // the burn loop is the world's own
    session->marble_explode();
    session->marble_popping({0, 0, 5});
    EXPECT_EQ(playing(), base + 4);
}

TEST_F(SoundDesign, MarbleTravelAndBurningSoundsByMode) {
    auto names = [](const AudioDefinition& d) {
        std::vector<std::string> out;
        for (const Leaf& l : leaves(d)) out.push_back(l.name);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(snd_marble_travel(sounds, false, SoundMarbleMode::ice, 3)), (V{"e-travel-ice2", "launch-marble"}));
    EXPECT_EQ(names(snd_marble_travel(sounds, false, SoundMarbleMode::info, 3)), (V{"launcher-x"}));
    EXPECT_EQ(names(snd_marble_travel(sounds, true, SoundMarbleMode::info, 3)), (V{"launcher-x", "e-trvl-new-4"}));
    EXPECT_EQ(names(snd_marble_travel(sounds, true, SoundMarbleMode::info, 12)), (V{"launcher-x", "e-trvl-new-10"}));
    EXPECT_TRUE(snd_marble_travel(sounds, true, SoundMarbleMode::fire, 3).is_none());

    auto at = [] { return Vec3{0, 0, 4}; };
    auto fire = sources_marble_ignited(sounds, SoundMarbleMode::fire, false, at);
    EXPECT_EQ(fire.size(), 2u);  // the ignition and the burn loop
    EXPECT_EQ(alGetSourcei(fire[0]->handle(), AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_EQ(sources_marble_ignited(sounds, SoundMarbleMode::fire, true, at).size(), 1u);
    auto ice = sources_marble_ignited(sounds, SoundMarbleMode::ice, false, at);
    ASSERT_EQ(ice.size(), 1u);
    EXPECT_EQ(alGetSourcei(ice[0]->handle(), AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_TRUE(sources_marble_ignited(sounds, SoundMarbleMode::info, false, at).empty());

    // The burn slows with the game.
    sounds.state().slow_motion = true;
    rig.add_sound("marble-comet-lp", stand_in(1.0));
    auto comet = sources_marble_ignited(sounds, SoundMarbleMode::fire, true, at);
    run(1.0);
    EXPECT_NEAR(alGetSourcef(comet[0]->handle(), AL_PITCH), 0.5, 0.02);
}

TEST_F(SoundDesign, AWaitingMarbleLeavingItsSenderSoundsOnceAndPlaysOut) {
    std::vector<std::string> names;
    for (const Leaf& l : leaves(sounds.menu_sound("strategy-marbles", "fade"))) names.push_back(l.name);
    EXPECT_EQ(names, std::vector<std::string>{"marbles-dissolve-launcher"});
    rig.add_sound("marbles-dissolve-launcher", stand_in(0.5));
    const std::size_t before = engine().sources_made();
    {
        MarbleSounds marbles(sounds);
        marbles.launched(Vec3{0, 0, 12});
        EXPECT_EQ(engine().sources_made(), before + 1) << "one launch, one sound";
    }
    EXPECT_GT(rig.run(0.2), 0.0f) << "it plays out after the game's sounds are gone";
}

}  // namespace
