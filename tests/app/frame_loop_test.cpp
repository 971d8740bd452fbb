/*
 * Steps a frame loop through its turns on a virtual clock and checks which calls it makes, in what
 * order and with what times. The platform and client doubles append to one shared log, so the
 * order between the two can be compared as plain strings, while update times, sound times and
 * event values go to vectors of their own. The fixture starts the loop and steps it by hand; tests
 * that need a fresh loop build one on a local log. Pauses, the fixed physics step and the ways a
 * loop ends are all checked through these records.
 */
#include "app/frame_loop.hpp"

#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "foundation/exit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace korvel;

namespace {

using Log = std::vector<std::string>;

// Entries match as whole strings: "terminate" does not match "audio terminate", so the two
// shutdown calls can be told apart and counted separately.
bool has(const Log& l, const std::string& what) { return std::find(l.begin(), l.end(), what) != l.end(); }
int count(const Log& l, const std::string& what) { return int(std::count(l.begin(), l.end(), what)); }

// A window on a virtual clock: each turn the test sets what the window reports, and every
// call the loop makes is logged.
struct FakePlatform : FramePlatform {
    Log& log;
    // Moves only when a test moves it, and sleep() leaves it alone. Tests that build their own
    // platform never advance it, so all their turns happen at time 0.
    double clock = 0.0;
    bool opened = true, active = true, iconified = false, device_ready = true, cursor_inside = true, mouse_locked = false;
    int width = 800;
    explicit FakePlatform(Log& l) : log(l) {}

    // The queries from here to is_mouse_locked() leave no trace in the log, so an expected log
    // lists just the calls that act.
    double now() override { return clock; }
    bool is_opened() override { return opened; }
    int window_width() override { return width; }
    bool is_iconified() override { return iconified; }
    bool is_active() override { return active; }
    bool is_cursor_inside_window() override { return cursor_inside; }
    bool is_device_ready() override { return device_ready; }
    bool is_mouse_locked() override { return mouse_locked; }
    void set_system_cursor_visible(bool v) override { log.push_back(v ? "cursor shown" : "cursor hidden"); }
    void set_mouse_lock(bool l) override { log.push_back(l ? "lock on" : "lock off"); }
    void enable_system_keys() override { log.push_back("system keys"); }
    void clear_to_white() override { log.push_back("white"); }
    void swap_buffers() override { log.push_back("swap"); }
    // std::to_string writes six decimals, which is why the tests look for "sleep 0.020000".
    void sleep(double s) override { log.push_back("sleep " + std::to_string(s)); }
    void terminate() override { log.push_back("terminate"); }
};

struct RecordingClient : FrameClient {
    Log& log;
    std::vector<double> updates, sound_times;
    // Runs inside scene_update(), after the update is logged and its time stored, so a test can
    // close the window, request an exit or throw in the middle of a turn.
    std::function<void()> on_update;
    explicit RecordingClient(Log& l) : log(l) {}

    void files_init() override { log.push_back("files init"); }
    void files_tick() override { log.push_back("files tick"); }
    void pad_update() override { log.push_back("pad"); }
    void scene_update(double dt) override {
        log.push_back("update");
        updates.push_back(dt);
        if (on_update) on_update();
    }
    void sound_update(double t) override {
        log.push_back("sound");
        sound_times.push_back(t);
    }
    void audio_update() override { log.push_back("audio"); }
    void audio_silence() override { log.push_back("silence"); }
    void scene_render() override { log.push_back("render"); }
    void context_render() override { log.push_back("flush"); }
    void context_discard() override { log.push_back("discard"); }
    void audio_terminate() override { log.push_back("audio terminate"); }
};

struct LoopFixture : ::testing::Test {
    // Must stay above platform and client, which bind references to it as they are constructed.
    // The loop comes last for the same reason: it takes the platform, the client, the events and
    // the error stream.
    Log log;
    FakePlatform platform{log};
    RecordingClient client{log};
    Event<double> frame_update, reset_low;
    std::vector<double> sent, resets;
    std::ostringstream errors;
    FrameLoop loop{platform, client, {.frame_update = &frame_update, .reset_low_frame_rate = &reset_low}, errors};

    // The listeners are attached before start(), so nothing the loop sends from then on is missed.
    LoopFixture() {
        frame_update.listen([this](const double& t) { sent.push_back(t); });
        reset_low.listen([this](const double& t) { resets.push_back(t); });
        loop.start();
    }
    // One turn, dt seconds after the previous one; answers what the turn logged.
    Log turn(double dt = 1.0 / 60) {
        // Clearing first makes the result cover this turn alone. The member log keeps the same
        // entries until the next call, and a test that calls loop.turn() directly adds to them.
        log.clear();
        platform.clock += dt;
        loop.turn();
        return log;
    }
};

}  // namespace

TEST_F(LoopFixture, RunningTurnInOrder) {
    Log l = turn();
    // Compares the whole log, so an extra call fails as surely as a missing or misplaced one.
    // White comes after the flush and before the swap, so it covers what was just drawn.
    EXPECT_EQ(l, (Log{"cursor hidden", "lock off", "files tick", "pad", "update", "sound", "audio", "render", "flush",
                      "white", "swap"}));
    EXPECT_EQ(sent.size(), 1u);  // the very first running turn already sends
}

TEST_F(LoopFixture, FrameTimeSmoothing) {
    // The long frame is damped, not passed on raw. The expected 0.02 agrees with nine frames of
    // 1/60 s averaged with this one: (0.15 + 0.05) / 10. The frame rate is its inverse, 1 / 0.02 =
    // 50.
    turn(0.05);
    EXPECT_NEAR(loop.smoothed_frame_time(), 0.02, 1e-12);
    EXPECT_NEAR(loop.frame_rate(), 50.0, 1e-9);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NEAR(sent[0], 0.02, 1e-12);
    EXPECT_NEAR(client.updates[0], 0.02, 1e-12);
}

TEST_F(LoopFixture, FocusLossPausesUntilATurnAfterItReturns) {
    turn();
    platform.active = false;
    Log first_paused = turn();
    EXPECT_TRUE(has(first_paused, "system keys"));
    EXPECT_TRUE(has(first_paused, "silence"));
    EXPECT_TRUE(has(first_paused, "update"));    // one last scene update...
    EXPECT_TRUE(has(first_paused, "discard"));   // ...whose drawing is thrown away
    EXPECT_TRUE(has(first_paused, "sleep 0.020000"));
    EXPECT_FALSE(has(first_paused, "render"));
    EXPECT_TRUE(has(first_paused, "swap"));
    // Exactly one reset after a running turn and a paused one: losing focus sends it, running does
    // not.
    EXPECT_EQ(resets, (std::vector<double>{1.0}));

    Log second_paused = turn();
    EXPECT_FALSE(has(second_paused, "update"));
    EXPECT_FALSE(has(second_paused, "discard"));

    platform.active = true;
    Log back = turn();  // was-active is still false: paused once more
    EXPECT_FALSE(has(back, "render"));
    // The window is active again, so this turn does not sleep although it is still paused.
    EXPECT_FALSE(has(back, "sleep 0.020000"));
    // Counted relative to this point, so the check does not depend on how many updates the earlier
    // turns sent.
    std::size_t before = sent.size();
    Log runs = turn();  // runs, but right after a pause it sends no frame update
    EXPECT_TRUE(has(runs, "render"));
    EXPECT_EQ(sent.size(), before);
    turn();
    EXPECT_EQ(sent.size(), before + 1);
}

TEST_F(LoopFixture, EveryPauseReasonPauses) {
    struct Case {
        const char* name;
        std::function<void(FakePlatform&)> set;
    } cases[] = {
        {"zero width", [](FakePlatform& p) { p.width = 0; }},
        {"iconified", [](FakePlatform& p) { p.iconified = true; }},
        {"device not ready", [](FakePlatform& p) { p.device_ready = false; }},
        {"inactive", [](FakePlatform& p) { p.active = false; }},
    };
    // Each reason gets a new loop and a log that hides the fixture's, so no pause carries over
    // from one case to the next. The reason is set before the first turn, and the empty event set
    // shows that a loop can pause with no events supplied.
    for (const Case& c : cases) {
        Log log;
        FakePlatform p(log);
        RecordingClient cl(log);
        std::ostringstream err;
        FrameLoop l(p, cl, {}, err);
        c.set(p);
        l.turn();
        EXPECT_FALSE(has(log, "render")) << c.name;
        EXPECT_TRUE(has(log, "swap")) << c.name;  // still presented, so the window layer can restore the device
        EXPECT_TRUE(has(log, "system keys")) << c.name;
    }
}

TEST_F(LoopFixture, OnlyTheFirstTwoTurnsAreWhite) {
    EXPECT_TRUE(has(turn(), "white"));
    EXPECT_TRUE(has(turn(), "white"));
    EXPECT_FALSE(has(turn(), "white"));

    Log log2;
    FakePlatform p(log2);
    RecordingClient c(log2);
    std::ostringstream err;
    // Shows that paused turns use up the white ones too: the limit counts turns since the loop
    // began, not turns that drew something. Turns 0 and 1 pause here, so turn 2 is the first to
    // render and is already past the limit.
    FrameLoop late(p, c, {}, err);
    p.active = false;
    late.turn();  // turn 0 paused: not cleared
    p.active = true;
    late.turn();  // turn 1 paused (was inactive)
    log2.clear();
    late.turn();  // turn 2 runs: past the white frames
    EXPECT_FALSE(has(log2, "white"));
    EXPECT_TRUE(has(log2, "render"));
}

TEST_F(LoopFixture, FixedPhysicsStepGoesToTheSceneOnly) {
    debug_value_set(debug_switch::korvel_physics_dt, Value(0.01));
    turn(0.05);
    // The switch is set through a free function and not on the loop, so it would outlast this
    // fixture. It is emptied before the checks so that later tests get the smoothed time again.
    debug_value_set(debug_switch::korvel_physics_dt, Value());
    EXPECT_EQ(client.updates, (std::vector<double>{0.01}));
    EXPECT_NEAR(client.sound_times[0], 0.02, 1e-12);
    EXPECT_NEAR(sent[0], 0.02, 1e-12);
}

TEST_F(LoopFixture, CursorAndMouseLock) {
    // A pointer outside the window would show the system cursor, as the last turn below checks;
    // the mouse lock overrides that and keeps it hidden.
    platform.mouse_locked = true;
    platform.cursor_inside = false;
    Log l = turn();
    EXPECT_TRUE(has(l, "cursor hidden"));
    EXPECT_TRUE(has(l, "lock on"));
    platform.device_ready = false;  // paused: the lock is let go
    l = turn();
    EXPECT_TRUE(has(l, "lock off"));
    platform.device_ready = true;
    platform.mouse_locked = false;
    l = turn();
    EXPECT_TRUE(has(l, "cursor shown"));  // pointer outside and not captured
}

TEST_F(LoopFixture, ClosedWindowEndsWithStatusZero) {
    turn();
    platform.opened = false;
    Log l = turn();
    // Nothing but the shutdown: a turn that finds the window closed does not tick files, update,
    // render or swap.
    EXPECT_EQ(l, (Log{"terminate", "audio terminate"}));
    EXPECT_EQ(loop.exit_status(), exit_ok);
    // Calls the loop directly, so the log is not cleared and the count below spans both turns. A
    // turn after the end answers false and does not terminate a second time.
    EXPECT_FALSE(loop.turn());
    EXPECT_EQ(count(log, "terminate"), 1);
}

TEST_F(LoopFixture, ExitRequestEndsAfterTheTurn) {
    // The request arrives during the scene update, before sound and rendering, yet the turn still
    // reaches its swap before shutting down.
    client.on_update = [] { request_exit(3); };  // through the program's exit
    Log l = turn();
    EXPECT_TRUE(has(l, "swap"));  // the turn completes
    EXPECT_EQ(l.back(), "audio terminate");
    EXPECT_TRUE(loop.has_ended());
    EXPECT_EQ(loop.exit_status(), 3);
}

TEST(FrameLoopRun, ErrorsEndTheProgramWithTheirStatus) {
    struct Case {
        std::function<void()> fail;
        int status;
        const char* message;
    } cases[] = {
        {[] { throw Error("no such level"); }, exit_error, "*** ERROR -- no such level\n"},
        {[] { throw FatalError("corrupt world"); }, exit_fatal, "*** FATAL ERROR -- corrupt world\n"},
        {[] { throw std::bad_alloc(); }, exit_fatal, "*** FATAL ERROR -- out of memory\n"},
    };
    for (const Case& c : cases) {
        Log log;
        FakePlatform p(log);
        RecordingClient cl(log);
        int updates = 0;
        cl.on_update = [&] {
            // Two updates succeed before the third throws, so the failure strikes a loop already
            // running. run() must catch it, write the message, shut down once and return the
            // status.
            if (++updates == 3) c.fail();
        };
        std::ostringstream err;
        FrameLoop l(p, cl, {}, err);
        EXPECT_EQ(l.run(), c.status);
        EXPECT_EQ(err.str(), c.message);
        EXPECT_EQ(log.back(), "audio terminate");
        EXPECT_EQ(count(log, "terminate"), 1);
    }
}

TEST(FrameLoopRun, ClosedWindowRunEndsCleanly) {
    Log log;
    FakePlatform p(log);
    RecordingClient cl(log);
    int turns = 0;
    cl.on_update = [&] {
        // Closes the window from inside the fifth update; run() then has to stop by itself, with
        // nothing written to the error stream.
        if (++turns == 5) p.opened = false;
    };
    std::ostringstream err;
    FrameLoop l(p, cl, {}, err);
    EXPECT_EQ(l.run(), exit_ok);
    EXPECT_EQ(log.front(), "files init");
    EXPECT_EQ(err.str(), "");
}
