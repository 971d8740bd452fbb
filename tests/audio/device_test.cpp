// Without a sound device the game plays on silently; the engine's hooks and switches.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "audio/al.hpp"
#include "audio/engine.hpp"
#include "audio/testkit.hpp"
#include "foundation/error.hpp"

using namespace korvel;

namespace {

// Runs one engine per test through `init` with a device that fails to open, with the off switch,
// and with the default device on a null driver. In the first two `init` returns false, yet the
// filename hook it was given still answers afterwards. The last needs real time: each pass ticks
// the files, updates the manager and sleeps, until the sound ends.
TEST(NoDevice, TheEngineRunsSilentlyAndSaysSoOnce) {
    MemorySoundFiles files;
    AudioEngine engine;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(engine.init({.open_device = [] { return open_default_device("no such device"); },
                              .compute_filename = [](const std::string& n) { return n + ".ogg"; },
                              .first_file_or_more_recent_in_debug = {},
                              .files = &files,
                              .clock = [] { return 0.0; },
                              .off = false}));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("alcOpenDevice failed\n"), std::string::npos);
    EXPECT_NE(err.find("No sound device: the game runs without sound.\n"), std::string::npos);

    // The messages of `init` are already taken, so this second capture must stay empty from here
    // through `terminate`.
    testing::internal::CaptureStderr();
    auto s = engine.source(make_sound("anything"), {.track = "t", .only_one = true});
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(is_stopped(s));
    engine.main_music(make_stream("music"));
    for (int i = 0; i < 5; ++i) engine.manager_update();
    engine.listener_update_motion(Pivot{}, 0.1);
    // Without a device the buffer stays in `loading`, because no read is ever started for it.
    EXPECT_EQ(engine.load_sound("x.ogg")->state(), SoundBuffer::State::loading);
    EXPECT_EQ(files.reads_started(), 0);
    EXPECT_EQ(engine.filename(AudioSound{.name = "menu"}), "menu.ogg");
    engine.terminate();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(NoDevice, TheOffSwitchKeepsTheEngineClosedAndTheHookBeforeInitRaises) {
    AudioEngine engine;
    EXPECT_THROW(engine.filename(std::string("menu")), Error);
    EXPECT_FALSE(engine.init({.compute_filename = [](const std::string& n) { return n; }, .off = true}));
    EXPECT_FALSE(engine.is_initialized());
    EXPECT_EQ(engine.filename(std::string("menu")), "menu");
}

// The game's own path on the null output driver, in real time.
TEST(NullDriver, SmokeTestPlaysOnTheDefaultDevice) {
    const char* drivers = std::getenv("ALSOFT_DRIVERS");
    // The null test comes first, since building a `std::string` from a null pointer is undefined.
    if (!drivers || std::string(drivers) != "null") GTEST_SKIP() << "needs ALSOFT_DRIVERS=null (set by ctest)";
    MemorySoundFiles files;
    files.add("blip.ogg", testkit::encode_ogg(testkit::tone(440, 0.3, 22050, 1), 1, 22050));
    AudioEngine engine;
    auto start = std::chrono::steady_clock::now();
    // Fatal on failure: without a device `source` returns an empty list and `s[0]` below would be
    // out of range.
    ASSERT_TRUE(engine.init({.compute_filename = [](const std::string& n) { return n + ".ogg"; },
                             .files = &files,
                             .clock = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); }}));
    auto s = engine.source(make_sound("blip"));
    bool played = false;
    // 100 passes of at least 10 ms give the 0.3 s tone a second or more to load and play.
    for (int i = 0; i < 100 && !s[0]->has_ended(); ++i) {
        files.tick();
        engine.manager_update();
        // The handle is 0 once a source has ended, so playing is noted as it happens rather than
        // asked after the loop.
        if (s[0]->handle() && alGetSourcei(s[0]->handle(), AL_SOURCE_STATE) == AL_PLAYING) played = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(played);
}

}  // namespace
