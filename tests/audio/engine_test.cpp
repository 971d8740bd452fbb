// Sources, sequences, faders, tracks and the manager step, rendered on a loopback device.
#include <gtest/gtest.h>

#include "audio/al.hpp"
#include "audio/engine.hpp"
#include "audio/testkit.hpp"

using namespace korvel;
using testkit::LoopbackRig;

namespace {

constexpr int kRate = 44100;

// A mono 16-bit WAVE tone: `seconds` long, so its buffer holds seconds × 88200 bytes.
std::vector<std::uint8_t> wave_tone(double seconds, double freq = 440) {
    return testkit::make_wave(1, 16, kRate, testkit::to_pcm16(testkit::tone(freq, seconds, kRate, 1)));
}

ALint state_of(const AudioSourcePtr& s) { return s->handle() ? alGetSourcei(s->handle(), AL_SOURCE_STATE) : AL_NONE; }
float gain_of(const AudioSourcePtr& s) { return alGetSourcef(s->handle(), AL_GAIN); }

// Counts the locks held; each release works once.
struct LockCounter {
    std::shared_ptr<int> held = std::make_shared<int>(0);
    Lock lock() const {
        auto h = held;
        return [h](const std::function<void(Release)>& k) {
            ++*h;
            auto once = std::make_shared<bool>(true);
            k([h, once] {
                if (*once) --*h;
                *once = false;
            });
        };
    }
};

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.engine().is_initialized());
        rig.add_sound("tone1s", wave_tone(1.0));
        rig.add_sound("blip", wave_tone(0.2));
        rig.add_sound("loop", wave_tone(0.25, 330));
        rig.add_sound("out", wave_tone(0.25, 660));
        rig.add_sound("empty", testkit::make_wave(1, 16, kRate, std::vector<std::uint8_t>(6), 0));
    }
    AudioEngine& engine() { return rig.engine(); }
    LoopbackRig rig;
};

TEST(Factors, CombineAsTheDesignSays) {
    EXPECT_TRUE((Factor() * Factor()).is_none());
    EXPECT_DOUBLE_EQ((Factor() * Factor(0.5)).at(0.3), 0.5);
    Factor two_numbers = Factor(0.5) * Factor(4.0);
    EXPECT_TRUE(two_numbers.is_number());
    EXPECT_DOUBLE_EQ(two_numbers.at(0), 2.0);
    auto box = std::make_shared<double>(3.0);
    Factor mixed = Factor(2.0) * Factor(box) * Factor([](double p) { return p; });
    EXPECT_FALSE(mixed.is_constant());
    EXPECT_DOUBLE_EQ(mixed.at(0.5), 3.0);
    *box = 1.0;  // a box is read at each use
    EXPECT_DOUBLE_EQ(mixed.at(0.5), 1.0);
}

TEST_F(Engine, AOneShotSoundPlaysThroughAndEndsByItself) {
    AudioSources s = engine().source(make_sound("blip"));
    ASSERT_EQ(s.size(), 1u);
    float loud = rig.run(0.15);
    EXPECT_GT(loud, 0.1f);
    EXPECT_EQ(state_of(s[0]), AL_PLAYING);
    rig.run(0.3);
    EXPECT_TRUE(s[0]->has_ended());
    EXPECT_EQ(s[0]->handle(), 0u);
    EXPECT_TRUE(is_stopped(s));
    EXPECT_EQ(engine().manager_size(), 0u);
    EXPECT_LT(rig.run(0.1), 1e-6f);
}

TEST_F(Engine, GlobalGainZeroPausesEverySourceAndOneResumesWhereItWas) {
    // The fader's time-out counts update steps: a step after the pause must not
    // include the paused time, or the source would end at once on resuming.
    AudioSources s = engine().source(make_sound("tone1s", {.looping = true}), {.fader = make_fader({.timeout = 0.5})});
    rig.run(0.3);
    ASSERT_EQ(state_of(s[0]), AL_PLAYING);
    engine().global_gain = 0.0;
    rig.frame();
    EXPECT_EQ(state_of(s[0]), AL_PAUSED);
    ALint offset = alGetSourcei(s[0]->handle(), AL_SAMPLE_OFFSET);
    EXPECT_LT(rig.run(1.0), 1e-6f);
    EXPECT_EQ(alGetSourcei(s[0]->handle(), AL_SAMPLE_OFFSET), offset);
    engine().global_gain = 1.0;
    rig.frame();
    EXPECT_EQ(state_of(s[0]), AL_PLAYING);
    rig.run(0.1);
    EXPECT_FALSE(s[0]->has_ended());
    rig.run(0.2);
    EXPECT_TRUE(s[0]->has_ended());
}

TEST_F(Engine, TracksKeepOrReplaceTheirSource) {
    auto first = engine().source(make_sound("tone1s"), {.track = "t", .only_one = true});
    rig.run(0.2);
    auto again = engine().source(make_sound("blip"), {.track = "t", .only_one = true});
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], first[0]);  // still playing: nothing new
    EXPECT_EQ(engine().manager_size(), 1u);

    auto replacing = engine().source(make_sound("blip"), {.track = "t"});
    EXPECT_NE(replacing[0], first[0]);
    rig.run(2.1);  // the previous one was aborted: it fades out over the default 2 s
    EXPECT_TRUE(first[0]->has_ended());
}

TEST_F(Engine, ADelayedLoadingSoundStartsOnceItsBufferArrivesAndHoldsItsLockMeanwhile) {
    rig.add_sound("long", wave_tone(3.0));  // several pieces to read
    LockCounter locks;
    auto s = engine().source(make_sound("long", {.init_delay = 0.5}), {.lock = locks.lock()});
    EXPECT_EQ(*locks.held, 1);
    rig.run(0.45);
    EXPECT_EQ(state_of(s[0]), AL_INITIAL);
    EXPECT_EQ(rig.files().reads_started(), 0);
    double started = -1;
    for (int i = 0; i < 120 && started < 0; ++i) {
        rig.frame();
        if (state_of(s[0]) == AL_PLAYING) started = rig.time();
    }
    EXPECT_GT(started, 0.5);
    EXPECT_EQ(*locks.held, 1);
    s[0]->send(AudioMessage::abort);
    rig.run(2.2);
    EXPECT_EQ(*locks.held, 0);
}

TEST_F(Engine, MainMusicOfNothingAbortsTheMusicAndKeepsNothing) {
    engine().main_music(make_sound("tone1s", {.looping = true}), 0.5);
    auto music = engine().current_main_music();
    ASSERT_EQ(music.size(), 1u);
    rig.run(0.2);
    engine().main_music(nullptr);
    EXPECT_TRUE(engine().current_main_music().empty());
    rig.run(2.1);
    EXPECT_TRUE(music[0]->has_ended());
}

TEST_F(Engine, AnAbortedSourceFadesOutOverTheDefaultTwoSecondsThenEnds) {
    // A loop longer than the fall: an abort also ends the loop, which would otherwise
    // play out before the fall is over.
    rig.add_sound("tone3s", wave_tone(3.0));
    auto s = engine().source(make_sound("tone3s", {.looping = true}));
    rig.run(0.2);
    EXPECT_NEAR(gain_of(s[0]), 1.0, 1e-6);
    s[0]->send(AudioMessage::abort);
    rig.run(1.0);
    EXPECT_NEAR(gain_of(s[0]), 0.5, 0.02);
    EXPECT_EQ(state_of(s[0]), AL_PLAYING);
    rig.run(0.9);
    EXPECT_FALSE(s[0]->has_ended());
    rig.run(0.2);
    EXPECT_TRUE(s[0]->has_ended());
}

TEST_F(Engine, AStoppedLoopPlaysOnceMoreAtMostThenItsOutAndEnds) {
    auto loop = make_sound("loop");
    auto out = make_sound("out");
    auto s = engine().source(make_sequence({.loop = loop, .out = out}));
    rig.run(1.0);
    float gain = gain_of(s[0]);
    s[0]->send(AudioMessage::stop);
    bool out_played = false;
    double ended_after = -1;
    for (double t = 0; t < 1.5 && ended_after < 0; t += 1.0 / 60) {
        rig.frame();
        if (s[0]->has_ended()) ended_after = t;
        else {
            EXPECT_FLOAT_EQ(gain_of(s[0]), gain);
            if (out->box && ALuint(alGetSourcei(s[0]->handle(), AL_BUFFER)) == out->box->buffer()) out_played = true;
        }
    }
    EXPECT_TRUE(out_played);
    // At most what was queued of the loop (two copies) and the out.
    EXPECT_GT(ended_after, 0.2);
    EXPECT_LT(ended_after, 0.8);
}

TEST_F(Engine, TheGlobal3DGainScalesPositionedSourcesOnly) {
    engine().global_3d_gain = 0.5;
    Vec3 where{1, 2, 3};
    auto flat = engine().source(make_sound("tone1s", {.looping = true}));
    auto placed = engine().source(make_sound("tone1s", {.looping = true}), {.position = where});
    Vec3 moving{0, 0, 0};
    auto follow = engine().source(make_sound("tone1s", {.looping = true}), {.position = std::function<Vec3()>([&] { return moving; })});
    rig.run(0.2);
    EXPECT_NEAR(gain_of(flat[0]), 1.0, 1e-6);
    EXPECT_NEAR(gain_of(placed[0]), 0.5, 1e-6);
    EXPECT_EQ(alGetSourcei(flat[0]->handle(), AL_SOURCE_RELATIVE), AL_TRUE);
    EXPECT_EQ(alGetSourcei(placed[0]->handle(), AL_SOURCE_RELATIVE), AL_FALSE);
    EXPECT_FLOAT_EQ(alGetSourcef(placed[0]->handle(), AL_REFERENCE_DISTANCE), 30.0f);
    moving = Vec3{4, 5, 6};
    rig.frame();
    ALfloat p[3];
    alGetSourcefv(follow[0]->handle(), AL_POSITION, p);
    EXPECT_FLOAT_EQ(p[1], 5.0f);
}

TEST_F(Engine, AGainProcedureSeesThePlayedFractionOfTheCurrentBuffer) {
    std::vector<double> seen;
    auto s = engine().source(make_sound("tone1s", {.gain = [&](double p) {
                                                       seen.push_back(p);
                                                       return 1.0;
                                                   }}));
    rig.run(1.2);
    ASSERT_GT(seen.size(), 30u);
    EXPECT_LT(seen.front(), 0.05);
    double top = 0;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 0.0);
        EXPECT_LE(seen[i], 1.0);
        if (i) {
            EXPECT_GE(seen[i], seen[i - 1]);
        }
        top = std::max(top, seen[i]);
    }
    EXPECT_GT(top, 0.9);
}

TEST_F(Engine, AnEmptyBufferIsReportedAndItsGainLeftAlone) {
    testing::internal::CaptureStderr();
    auto s = engine().source(make_sound("empty", {.gain = 0.25}));
    rig.run(0.3);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("(\"No buffer available \" name: \"empty\" buffer: "), std::string::npos) << out;
    EXPECT_NE(out.find("size: 0)"), std::string::npos);
    EXPECT_TRUE(s[0]->has_ended());
}

TEST_F(Engine, AnUnreadableSoundFailsReleasesItsLockAndFreesItsTrack) {
    LockCounter locks;
    auto s = engine().source(make_sound("missing"), {.track = "warn", .only_one = true, .lock = locks.lock()});
    EXPECT_EQ(*locks.held, 1);
    rig.run(0.2);
    EXPECT_TRUE(s[0]->has_ended());
    EXPECT_EQ(*locks.held, 0);
    auto box = engine().load_sound("data/sounds/missing.ogg");
    EXPECT_EQ(box->state(), SoundBuffer::State::failed);
    auto next = engine().source(make_sound("blip"), {.track = "warn", .only_one = true});
    EXPECT_NE(next[0], s[0]);
}

TEST_F(Engine, FadersRiseTimeOutAndFall) {
    auto s = engine().source(make_sound("tone1s", {.looping = true}),
                             {.fader = make_fader({.in_delay = 0.5, .timeout = 1.0, .out_delay = 0.5})});
    rig.run(0.25);
    EXPECT_NEAR(gain_of(s[0]), 0.5, 0.1);
    rig.run(0.5);
    EXPECT_NEAR(gain_of(s[0]), 1.0, 1e-6);
    rig.run(0.5);  // the time-out has passed: falling
    EXPECT_LT(gain_of(s[0]), 0.9);
    rig.run(0.6);
    EXPECT_TRUE(s[0]->has_ended());
}

TEST_F(Engine, NestedDefinitionsGiveOneSourcePerLeafAndLoadsAreShared) {
    auto a = make_sound("blip");
    auto b = make_sound("blip");
    auto sources = engine().source(AudioDefinition{a, AudioDefinition{b, nullptr}});
    EXPECT_EQ(sources.size(), 2u);
    rig.run(0.1);
    EXPECT_EQ(a->box, b->box);
    EXPECT_EQ(rig.files().reads_started(), 1);
}

TEST_F(Engine, BlockingLoadsAreReadyAtOnce) {
    engine().blocking_loads = true;
    auto box = engine().load_sound("data/sounds/tone1s.ogg");
    engine().blocking_loads = false;
    EXPECT_EQ(box->state(), SoundBuffer::State::ready);
    EXPECT_EQ(alGetBufferi(box->buffer(), AL_SIZE), kRate * 2);
}

TEST_F(Engine, TheListenerFollowsThePivot) {
    Pivot p = make_pivot(quat_rotation(M_PI / 2, 0, 1, 0), Vec3{1, 2, 3});
    engine().listener_update_motion(p, 1.0 / 60);
    ALfloat pos[3], orient[6];
    alGetListenerfv(AL_POSITION, pos);
    alGetListenerfv(AL_ORIENTATION, orient);
    EXPECT_FLOAT_EQ(pos[2], 3.0f);
    EXPECT_NEAR(orient[0], 1.0, 1e-6);  // +z turned a quarter about y is +x
    EXPECT_NEAR(orient[4], -1.0, 1e-6);
}

}  // namespace

namespace {

// Files that, like the file service, run the manager step between the pieces of a blocking load.
class FeedingFiles : public SoundFiles {
public:
    MemorySoundFiles memory;
    AudioEngine* engine = nullptr;
    int inner_steps = 0;
    void read_stream(const std::string& filename, std::size_t piece_size, Reader reader, bool blocking) override {
        if (blocking) {
            auto process = reader.process;
            reader.process = [this, process](std::span<const std::uint8_t> piece, Continue next) {
                process(piece, next);
                ++inner_steps;
                engine->manager_update();
            };
        }
        memory.read_stream(filename, piece_size, std::move(reader), blocking);
    }
};

// A crowded game asks for more sounds than the device has sources. No more than the limit
// ever live; what gives way is, in order, a sound already asked to stop, the oldest placed
// sound that ends by itself (for a newer one, or anything more important), an interface
// sound that ends by itself, then placed loops (for sounds at the listener); music never
// gives way to effects or to other music.
TEST_F(Engine, PastTheSourceLimitTheLeastImportantSoundGivesWayQuietly) {
    engine().blocking_loads = true;
    engine().set_source_limit(6);
    const int errors = al_error_count();
    auto placed = [&](bool looping) {
        return engine().source(make_sound("tone1s", {.looping = looping}), {.position = SourcePosition(Vec3{1, 0, 0})});
    };
    auto listener = [&] { return engine().source(make_sound("tone1s", {.looping = true})); };
    auto alive = [](const AudioSources& s) { return !s.empty() && s[0]->handle() != 0 && !s[0]->has_ended(); };

    AudioSources music = listener(), menu = listener();
    AudioSources loop1 = placed(true), loop2 = placed(true);
    std::vector<AudioSources> contacts;
    for (int i = 0; i < 10; ++i) {
        contacts.push_back(placed(false));
        rig.frame();
        EXPECT_LE(engine().live_sources(), 6u);
    }
    EXPECT_EQ(engine().live_sources(), 6u);
    for (const auto& s : {music, menu, loop1, loop2}) EXPECT_TRUE(alive(s));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(alive(contacts[std::size_t(i)]), i >= 8) << "contact " << i;
    EXPECT_EQ(engine().sources_given_way(), 8u);

    // A loop takes the place of a sound that ends by itself, but not of another loop.
    AudioSources loop3 = placed(true), loop4 = placed(true), loop5 = placed(true);
    EXPECT_TRUE(alive(loop3) && alive(loop4));
    EXPECT_FALSE(alive(loop5));
    EXPECT_FALSE(alive(contacts[8]) || alive(contacts[9]));
    // Nor does a contact push out a loop: it is not played.
    EXPECT_FALSE(alive(placed(false)));
    // Music takes the oldest loop's place; other music's never. A lower limit is met at the
    // next sound.
    AudioSources click = listener();
    EXPECT_TRUE(alive(click));
    EXPECT_FALSE(alive(loop1));
    engine().set_source_limit(4);
    EXPECT_TRUE(alive(listener()));
    EXPECT_FALSE(alive(loop2) || alive(loop3) || alive(loop4));
    EXPECT_EQ(engine().live_sources(), 4u);
    EXPECT_FALSE(alive(listener()));
    // A sound asked to stop gives way first, even the music.
    abort_politely(music);
    EXPECT_TRUE(alive(placed(false)));
    EXPECT_TRUE(music[0]->has_ended());
    for (const auto& s : {menu, click}) EXPECT_TRUE(alive(s));
    EXPECT_EQ(engine().live_sources(), 4u);
    // Interface sounds that end by themselves give way to newer ones and to music, and take
    // a placed sound's place.
    engine().set_source_limit(6);
    AudioSources star1 = engine().source(make_sound("tone1s")), star2 = engine().source(make_sound("tone1s"));
    EXPECT_TRUE(alive(star1) && alive(star2));
    AudioSources star3 = engine().source(make_sound("tone1s"));
    EXPECT_TRUE(alive(star3));
    EXPECT_EQ(engine().live_sources(), 6u);
    AudioSources star4 = engine().source(make_sound("tone1s"));
    EXPECT_TRUE(alive(star4));
    EXPECT_FALSE(alive(star1));
    EXPECT_TRUE(alive(listener()));
    EXPECT_FALSE(alive(star2));
    EXPECT_FALSE(alive(placed(false))) << "a placed sound never pushes out an interface sound";
    EXPECT_EQ(al_error_count(), errors) << "running out is no error";
}

// The engine plays no more sources than the context was asked for (the game's most at once,
// with room), a full pool at that limit lets the newest sound play, and a device that
// refuses sooner than it said teaches the engine its real number; none of it writes a word.
TEST_F(Engine, TheAskedAndTheDevicesSourcesBoundTheEngineWithoutADiagnostic) {
    engine().blocking_loads = true;
    const std::size_t asked = std::size_t(context_mono_sources + context_stereo_sources);
    EXPECT_EQ(engine().source_limit(), asked);
    EXPECT_EQ(engine().peak_live_sources(), 0u);
    ALCint mono = 0, stereo = 0;
    alcGetIntegerv(engine().device()->device(), ALC_MONO_SOURCES, 1, &mono);
    alcGetIntegerv(engine().device()->device(), ALC_STEREO_SOURCES, 1, &stereo);
    const std::size_t device = std::size_t(mono + stereo);
    ASSERT_GE(device, asked);
    for (auto [limit, bound] : {std::pair{asked, asked}, std::pair{std::size_t(100000), device}}) {
        SCOPED_TRACE(limit);
        engine().set_source_limit(limit);
        const int errors = al_error_count();
        testing::internal::CaptureStderr();
        std::vector<AudioSources> crowd;
        for (std::size_t i = 0; i < bound + 40; ++i)
            crowd.push_back(engine().source(make_sound("tone1s"), {.position = SourcePosition(Vec3{0, 0, 1})}));
        rig.frame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(al_error_count(), errors);
        EXPECT_EQ(engine().live_sources(), bound);
        EXPECT_LE(engine().source_limit(), bound);
        EXPECT_TRUE(!crowd.back().empty() && crowd.back()[0]->handle() != 0) << "the newest plays";
        EXPECT_EQ(engine().peak_live_sources(), bound) << "the most at once is counted";
        for (auto& s : crowd) for (auto& x : s) x->end_now();
    }
}

TEST(EngineReentry, ABlockingLoadInsideAnUpdateDoesNotUpdateTheOtherSourcesAgain) {
    FeedingFiles files;
    double now = 0;
    AudioEngine engine;
    files.engine = &engine;
    files.memory.add("data/sounds/loop.ogg", wave_tone(1.0));
    files.memory.add("data/sounds/long.ogg", wave_tone(2.0));  // five pieces
    ASSERT_TRUE(engine.init({.open_device = []() -> std::unique_ptr<AlDevice> { return LoopbackDevice::open(); },
                             .compute_filename = [](const std::string& n) { return "data/sounds/" + n + ".ogg"; },
                             .files = &files,
                             .clock = [&] { return now; }}));
    int updates = 0;
    auto playing = engine.source(make_sound("loop", {.gain = [&](double) {
                                                         ++updates;
                                                         return 1.0;
                                                     },
                                                     .looping = true}));
    for (int i = 0; i < 6; ++i) {
        now += 1.0 / 60;
        files.memory.tick();
        engine.manager_update();
    }
    ASSERT_EQ(alGetSourcei(playing[0]->handle(), AL_SOURCE_STATE), AL_PLAYING);
    auto loading = engine.source(make_sound("long"));
    engine.blocking_loads = true;  // the next step loads "long" inline, piece by piece
    updates = 0;
    now += 1.0 / 60;
    engine.manager_update();
    EXPECT_GT(files.inner_steps, 1);
    EXPECT_EQ(updates, 1);  // once in the step, not again between the pieces
    EXPECT_EQ(alGetSourcei(loading[0]->handle(), AL_SOURCE_STATE), AL_PLAYING);
}

}  // namespace
