// Volume groups, music by situation and its locks, the score counter, the session sound lock,
// the per-frame update and preloading.
#include <algorithm>
#include <thread>

#include "sound/levels.hpp"
#include "sound_fixture.hpp"

using namespace korvel;
using namespace korvel::sound_test;

namespace {

TEST(Levels, DecibelsAndSemitones) {
    EXPECT_NEAR(change_volume(-3.0), 0.501, 0.001);
    EXPECT_DOUBLE_EQ(change_volume(-10.0), 0.1);
    EXPECT_NEAR(change_pitch(12.0), 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(approach(0.0, 1.0, 0.5, 0.25, 0.25), 0.5);   // rising: a step of dt/up
    EXPECT_DOUBLE_EQ(approach(1.0, 0.0, 0.5, 0.25, 0.125), 0.5);  // falling: dt/down
    EXPECT_DOUBLE_EQ(approach(0.2, 1.0, 0.1, 0.1, 5.0), 1.0);     // never past the target
    // An envelope ending at 0 is divided by 1; "za" shortened to 0.5 is silent after it.
    EXPECT_DOUBLE_EQ(tweak_env_curve("az").at(0.5), 0.5 / 1.0);
    EXPECT_DOUBLE_EQ(tweak_env_curve("za").at(0.0), 1.0);
    EXPECT_NEAR(sound_tweak_shorten(0.8, "za", 0.5).at(0.25), 0.4, 1e-6);
    EXPECT_DOUBLE_EQ(sound_tweak_shorten(0.8, "za", 0.5).at(0.6), 0.0);
}

TEST_F(SoundDesign, GroupsFollowTheOptions) {
    const SoundDesignState& s = sounds.state();
    EXPECT_NEAR(s.music_volume, 0.48, 1e-6);  // the option curve holds floats
    EXPECT_NEAR(s.ambient_volume, 0.340, 0.001);
    EXPECT_NEAR(s.gamefx_volume, 0.381, 0.001);
    EXPECT_NEAR(s.menu_volume, 0.191, 0.001);
    EXPECT_NEAR(s.transition_volume, 0.381, 0.001);
    music->set(Value(1.0));
    soundfx->set(Value(0.0));
    EXPECT_NEAR(s.music_volume, 1.0, 1e-6);
    EXPECT_DOUBLE_EQ(s.gamefx_volume, 0.0);
    EXPECT_DOUBLE_EQ(s.menu_volume, 0.0);
    music->set(Value(std::int64_t(0)));
    EXPECT_DOUBLE_EQ(s.ambient_volume, 0.0);
    EXPECT_DOUBLE_EQ(engine().distances.reference_distance, 2.5);
    EXPECT_DOUBLE_EQ(engine().distances.max_distance, 40.0);
}

TEST_F(SoundDesign, TheMenuMusicFollowsTheMusicOptionLive) {
    rig.add_sound("music-menu-8-lp", testkit::encode_ogg(testkit::noise(6.0, 22050, 2), 2, 22050));
    sounds.music("menu");
    sounds.music("menu");  // the same situation again changes nothing
    run(3.0);              // past the music fader's rise
    AudioSources m = engine().current_main_music();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NEAR(alGetSourcef(m[0]->handle(), AL_GAIN), 0.48, 0.01);
    music->set(Value(1.0));
    frame();
    EXPECT_NEAR(alGetSourcef(m[0]->handle(), AL_GAIN), 1.0, 0.01);
    EXPECT_EQ(engine().sources_made(), 1u);
}

TEST_F(SoundDesign, GameMusicIsAStreamWithThreeAmbiencesAndAnUnknownSituationStopsIt) {
    sounds.music("action");
    sounds.music("action");
    EXPECT_EQ(engine().current_main_music().size(), 4u);
    sounds.music("jazz");
    EXPECT_TRUE(engine().current_main_music().empty());
    EXPECT_EQ(sounds.current_situation(), "jazz");
}

TEST_F(SoundDesign, TheMusicFallsToTheLastLocksLevelAndRisesOnlyWhenAllAreReleased) {
    Release release_a, release_b;
    sounds.music_lock({.music_fade_out_dt = 0.2, .music_fade_level = -10.0, .music_fade_in_dt = 0.5})([&](Release r) { release_a = r; });
    sounds.music_lock({.music_fade_out_dt = 0.2, .music_fade_level = -30.0, .music_fade_in_dt = 0.5})([&](Release r) { release_b = r; });
    // The level is approached a step of dt / fall time each frame.
    run(3.0);
    EXPECT_NEAR(sounds.state().music_fade_ratio, 0.001, 0.0002);
    release_a();
    release_a();  // a second release does nothing
    run(1.0);
    EXPECT_NEAR(sounds.state().music_fade_ratio, 0.001, 0.0002);
    EXPECT_EQ(sounds.state().music_lock_counter, 1);
    release_b();
    run(3.0);
    EXPECT_NEAR(sounds.state().music_fade_ratio, 1.0, 0.01);
}

TEST_F(SoundDesign, TheUpdateEasesPauseSlowMotionAndSilencesContactsAtLowFrameRates) {
    SoundDesignState& s = sounds.state();
    s.paused = true;
    s.slow_motion = true;
    run(1.0);
    EXPECT_LT(engine().global_gain, 1e-3);
    EXPECT_FALSE(engine().is_playing());
    EXPECT_NEAR(sounds.slow_motion_pitch(), 0.5, 0.01);
    s.paused = false;
    s.slow_motion = false;
    run(2.0);
    EXPECT_NEAR(engine().global_gain, 1.0, 1e-3);
    EXPECT_NEAR(sounds.slow_motion_pitch(), 1.0, 0.01);

    fps = 49.9;
    frame();
    EXPECT_TRUE(s.marble_sounds_off);
    fps = 50.0;
    frame();
    EXPECT_FALSE(s.marble_sounds_off);
}

TEST_F(SoundDesign, TheScoreCounterPlaysAboveItsThresholdWithABoundedPitch) {
    rig.add_sound("counter-lp-stereo", stand_in(1.0, 2));
    struct Case {
        double d;
        double semitones;  // nothing played when negative
    } cases[] = {{19999, -1}, {20000, 3.0}, {50000, 1.5}, {1e8, 12.0}};
    for (const Case& c : cases) {
        bool played = sounds.scoring(c.d);
        EXPECT_EQ(played, c.semitones >= 0) << c.d;
        if (!played) continue;
        run(0.2);
        ALuint handle = 0;
        engine().manager_exec_handle_list([&](std::span<const ALuint> names) {
            ASSERT_FALSE(names.empty());
            handle = names.back();  // the newest on the track
        });
        EXPECT_NEAR(alGetSourcef(handle, AL_PITCH), change_pitch(c.semitones), 1e-4) << c.d;
    }
    // The counter follows the SoundFX option like every other sound.
    soundfx->set(Value(0.0));
    sounds.scoring(30000);
    run(0.5);
    engine().manager_exec_handle_list([&](std::span<const ALuint> names) { EXPECT_EQ(alGetSourcef(names.back(), AL_GAIN), 0.0f); });
}

TEST_F(SoundDesign, TheSessionLockGatesTheAmbiences) {
    EXPECT_EQ(sounds.state().register_sound_lock_gain, 0.0);
    auto a = sounds.register_sound_lock();
    auto b = sounds.register_sound_lock();
    EXPECT_EQ(sounds.state().register_sound_lock_gain, 1.0);
    a();
    a();
    EXPECT_EQ(sounds.state().register_sound_lock_gain, 1.0);
    b();
    EXPECT_EQ(sounds.state().register_sound_lock_gain, 0.0);
    EXPECT_EQ(sounds.state().register_sound_lock_nb, 0);
}

// The names of a list that are decoded ahead: all but those decoded at their first play.
std::vector<std::string> ahead(const std::vector<std::string>& list) {
    const auto& later = first_play_sound_names();
    std::vector<std::string> out;
    for (const auto& n : list)
        if (std::find(later.begin(), later.end(), n) == later.end()) out.push_back(n);
    return out;
}

TEST_F(SoundDesign, PreloadingToleratesMissingSoundsWithOneWarningEach) {
    for (const auto& name : preload_b_names()) rig.add_sound(name, stand_in(0.05));
    testing::internal::CaptureStderr();
    sounds.preload_sounds();
    sounds.preload_sounds();
    std::string err = testing::internal::GetCapturedStderr();
    // Every sound of list a is missing here: one line each, and only the first time.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), long(ahead(preload_a_names()).size()));
    EXPECT_NE(err.find("data/sounds/marble-lock-angels.ogg"), std::string::npos);
    EXPECT_EQ(err.find("warning-time-4-orange"), std::string::npos);
    auto box = engine().load_sound("data/sounds/warning-time-4-orange.ogg");
    EXPECT_EQ(box->state(), SoundBuffer::State::ready);
}

// The stepped preload only asks: the sounds decode on threads of their own (as on the file
// service's workers) and come in at later frames, the interface sounds first.
TEST_F(SoundDesign, PreloadingInStepsLoadsTheInterfaceSoundsFirstThenTheRestOnce) {
    for (const auto& name : preload_b_names()) rig.add_sound(name, stand_in(0.05));
    rig.files().set_threads(true);
    testing::internal::CaptureStderr();
    rig.files().hold_work(true);
    EXPECT_FALSE(sounds.preload_sounds_step(2));
    EXPECT_EQ(rig.files().reads_started(), 2);
    auto first = [&](int i) { return engine().load_sound("data/sounds/" + ahead(preload_b_names())[std::size_t(i)] + ".ogg"); };
    EXPECT_TRUE(first(0)->is_loading() && first(1)->is_loading()) << "the step does not wait for the decoding";
    rig.files().hold_work(false);
    while (rig.files().work_unfinished() > 0) std::this_thread::yield();
    rig.frame();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(first(i)->state(), SoundBuffer::State::ready);
    EXPECT_EQ(std::string(testing::internal::GetCapturedStderr()), "");

    testing::internal::CaptureStderr();
    const std::size_t total = ahead(preload_a_names()).size() + ahead(preload_b_names()).size();
    std::size_t steps = 1;
    while (!sounds.preload_sounds_step(10)) {
        ++steps;
        ASSERT_LT(steps, 1000u);
        while (rig.files().work_unfinished() > 0) std::this_thread::yield();
        rig.frame();
    }
    EXPECT_GE(steps, (total - 2 + 9) / 10);  // ten asked a step at most
    EXPECT_EQ(rig.files().reads_started(), int(total));
    EXPECT_TRUE(sounds.preload_sounds_step(10));  // done: nothing more to do
    EXPECT_EQ(rig.files().reads_started(), int(total));
    for (const auto& name : ahead(preload_b_names()))
        EXPECT_EQ(engine().load_sound("data/sounds/" + name + ".ogg")->state(), SoundBuffer::State::ready) << name;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), long(ahead(preload_a_names()).size()));  // each missing one once
}

// A wave holds only what a wave plays: the screens' sounds are not decoded ahead, play at
// their first ask all the same, and are decoded only that once however often they play.
TEST_F(SoundDesign, AScreensSoundDecodesAtItsFirstPlayAndStaysForTheNext) {
    for (const auto* list : {&preload_a_names(), &preload_b_names()})
        for (const auto& name : *list) rig.add_sound(name, stand_in(0.2));
    // Before any preload (a wave opened straight from the start), too.
    for (int play = 0; play < 2; ++play) {
        engine().source(make_sound("launcher-x"));
        run(0.5);
    }
    EXPECT_EQ(rig.files().reads_started(), 1);
    sounds.preload_sounds();
    const int preloaded = rig.files().reads_started();
    EXPECT_EQ(preloaded, int(ahead(preload_a_names()).size() + ahead(preload_b_names()).size()));
    for (const auto* name : {"button-big-4", "mmenu_select2"}) {
        SCOPED_TRACE(name);
        for (int play = 0; play < 3; ++play) {
            // The design makes its definitions anew at every play and holds none of them.
            const std::size_t made = engine().sources_made();
            EXPECT_GT(engine().source(make_sound(name)).size(), 0u);
            EXPECT_EQ(engine().sources_made(), made + 1);
            float loudest = 0;
            for (int i = 0; i < 6; ++i) loudest = std::max(loudest, testkit::peak(rig.frame()));
            EXPECT_GT(loudest, 0.1f) << "play " << play << " is heard within a tenth of a second";
            run(0.5);
            EXPECT_EQ(engine().manager_size(), 0u) << "it played out";
        }
    }
    EXPECT_EQ(rig.files().reads_started(), preloaded + 2) << "each decoded once, at its first play";
}

TEST_F(SoundDesign, EveryPreloadedNameIsAPackSound) {
    // A name the pack lacks would print a warning at every start and leave its sound silent.
    EXPECT_EQ(standby_preload_names().size(), 30u);
    EXPECT_EQ(preload_a_names().size(), 78u);
    EXPECT_EQ(preload_b_names().size(), 41u);
    for (const auto* list : {&standby_preload_names(), &preload_a_names(), &preload_b_names()})
        for (const auto& n : *list) EXPECT_GT(pack_channels(n), 0) << n;
    // A sound decoded at its first play is one of the lists' (it is kept once played), and
    // nothing streamed is also decoded whole ahead.
    for (const auto& n : first_play_sound_names())
        EXPECT_EQ(std::count(preload_a_names().begin(), preload_a_names().end(), n) +
                      std::count(preload_b_names().begin(), preload_b_names().end(), n),
                  1) << n;
    for (const auto& n : standby_preload_names())
        for (const auto* list : {&preload_a_names(), &preload_b_names()})
            EXPECT_EQ(std::count(list->begin(), list->end(), n), 0) << n;
}

}  // namespace
