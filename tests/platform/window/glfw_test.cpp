/*
 * Drives the window layer against a fake window system and a recording render back end instead of
 * a real display and driver. Most input tests queue system events or change the fake's state, call
 * glfwPollEvents, and then compare what the callbacks received with what the query functions
 * answer. Window system, back end and window are state shared by the whole process, so the
 * start-up tests install the fake and remove it themselves. A few helper functions, such as those
 * for video modes and sleep times, are checked directly with tables of values.
 */
#include "platform/window/glfw.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/render/opengl_backend.hpp"
#include "platform/render/window_system_names.hpp"
#include "window_fixture.hpp"

namespace korvel {
namespace {

// ---- starting

// Answers the recording back end's entries except one.
const char* missing_entry = nullptr;
// The withheld name travels through missing_entry, so it must be set before start-up begins. While
// it is null, all lookups go to the recording back end.
GlxProc recording_without(const char* name) {
    if (missing_entry && name && std::strcmp(name, missing_entry) == 0) return nullptr;
    return recording_glx_lookup(name);
}

// One row: the entry to withhold and the complete error text that start-up must then print.
struct StartCase {
    const char* missing;
    const char* message;
};

class GlfwStart : public ::testing::TestWithParam<StartCase> {
protected:
    // The layer is shut down while the fake is still installed, and only then is the fake dropped.
    // Clearing missing_entry last lets the next test find all entries again.
    void TearDown() override {
        glfwTerminate();
        glfw_use_window_system(nullptr);
        glx_reset();
        missing_entry = nullptr;
    }
};

TEST_P(GlfwStart, MissingRequiredEntryIsNamed) {
    missing_entry = GetParam().missing;
    glfw_use_window_system(std::make_shared<FakeWindowSystem>());
    testing::internal::CaptureStderr();
    EXPECT_EQ(glxInitWith(GLX_OPENGL, recording_without), 0);
    // The whole output is compared, so a second message or a missing newline fails the test too.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().message);
    // A failed start leaves the layer unstarted, so opening a window is refused as well.
    EXPECT_EQ(glfwOpenWindow(0, 0, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 0);
}

// Each row runs as its own test, with TearDown between them, so one withheld entry cannot affect
// the next.
INSTANTIATE_TEST_SUITE_P(
    Entries, GlfwStart,
    ::testing::Values(StartCase{"glxTexImage2D", "GLFW ERROR: The glx function glxTexImage2D is not defined\n"},
                      StartCase{"glxMakeCurrent", "GLFW ERROR: The glx function glxMakeCurrent is not defined\n"},
                      StartCase{"glxGetFloatv", "GLFW ERROR: The glx function glxGetFloatv is not defined\n"}));

TEST(GlfwStartFailures, UnknownRendererAndBrokenSystem) {
    glfw_use_window_system(std::make_shared<FakeWindowSystem>());
    testing::internal::CaptureStderr();
    // Number 7 selects no renderer. Start-up reports that first and then stops at the first
    // required entry it cannot find, so two lines are expected in this order.
    EXPECT_EQ(glxInit(7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "GLX: Unknown renderer 7\nGLFW ERROR: The glx function glxTexImage2D is not defined\n");

    testing::internal::CaptureStderr();
    EXPECT_EQ(glfwInitEXT(nullptr), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("GLFW ERROR"), std::string::npos);

    // The lookup is complete this time, so the failure can only come from the window system, and
    // the system's own error text has to reach the user.
    auto broken = std::make_shared<FakeWindowSystem>();
    broken->can_start = false;
    broken->error = "no display :9";
    glfw_use_window_system(broken);
    testing::internal::CaptureStderr();
    EXPECT_EQ(glxInitWith(GLX_OPENGL, recording_glx_lookup), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no display :9"), std::string::npos);
    // There is no fixture to clean up here, so the broken fake is removed by hand before other
    // tests run.
    glfw_use_window_system(nullptr);
    glx_reset();
}

// ---- opening

using GlfwOpen = FakeWindowTest;

TEST_F(GlfwOpen, SizeDefaults) {
    // A missing dimension follows from the other at 4:3: width 800 gives 800 * 3 / 4 = 600, and
    // height 600 gives 800. If neither is positive the size is 640 by 480, and a complete size is
    // kept as given, even 300 by 200.
    struct Case {
        int w, h, want_w, want_h;
    } cases[] = {{800, 0, 800, 600}, {0, 600, 800, 600}, {0, 0, 640, 480}, {-5, -5, 640, 480}, {300, 200, 300, 200}};
    for (const Case& c : cases) {
        ASSERT_EQ(glfwOpenWindow(c.w, c.h, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 1);
        int w = 0, h = 0;
        glfwGetWindowSize(&w, &h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
        // A second open is refused while a window exists, so each case has to close its own.
        glfwCloseWindow();
    }
}

TEST_F(GlfwOpen, RefusesBadModesAndASecondWindow) {
    // The refused mode must leave nothing half open, since the next call has to succeed.
    EXPECT_EQ(glfwOpenWindow(640, 480, 8, 8, 8, 8, 16, 8, 0x10003), 0);
    EXPECT_EQ(glfwOpenWindow(640, 480, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 1);
    EXPECT_EQ(glfwOpenWindow(640, 480, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 0);
    // The refused second open leaves the first window as it was.
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 1);
}

TEST_F(GlfwOpen, FirstFrameIsWhiteAndPresented) {
    // The frame is sized before opening because the clear happens during the open. Its 4 by 4
    // pixels of four bytes make the 64 bytes of 255 checked below.
    rec().resize_frame(4, 4);
    open();
    EXPECT_EQ(rec().clear_color, (GlxColor{1, 1, 1, 1}));
    EXPECT_EQ(rec().frame, std::vector<std::uint8_t>(64, 255));
    EXPECT_EQ(fake->swaps, 1);
    EXPECT_TRUE(rec().context_current);
}

TEST_F(GlfwOpen, HintsApplyToOneOpenOnly) {
    glfwOpenWindowHint(GLFW_WINDOW_NO_RESIZE, 1);
    glfwOpenWindowHint(GLFW_FSAA_SAMPLES, 4);
    open();
    EXPECT_FALSE(fake->last_request.resizable);
    EXPECT_EQ(fake->last_request.samples, 4);
    EXPECT_EQ(glfwGetWindowParam(GLFW_WINDOW_NO_RESIZE), 1);
    glfwCloseWindow();
    // No hint is set again, so this request goes back to a resizable window with 0 samples.
    open();
    EXPECT_TRUE(fake->last_request.resizable);
    EXPECT_EQ(fake->last_request.samples, 0);
}

TEST_F(GlfwOpen, MultisamplingFallsBackOneSampleAtATime) {
    // The request for 4 samples goes down through 3 to 2, which the fake accepts, and last_request
    // holds that final attempt.
    fake->max_samples = 2;
    glfwOpenWindowHint(GLFW_FSAA_SAMPLES, 4);
    open();
    EXPECT_EQ(fake->last_request.samples, 2);
}

TEST_F(GlfwOpen, FailureSaysWhy) {
    fake->can_open = false;
    fake->error = "no visual with 8 alpha bits";
    testing::internal::CaptureStderr();
    EXPECT_EQ(glfwOpenWindow(640, 480, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "GLFW ERROR: The window cannot open: no visual with 8 alpha bits\n");
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
}

TEST_F(GlfwOpen, FullScreenTakesTheClosestModeAndHidesTheCursor) {
    ASSERT_EQ(glfwOpenWindow(900, 700, 8, 8, 8, 8, 16, 8, GLFW_FULLSCREEN), 1);
    EXPECT_EQ(fake->last_request.mode, (SystemMode{800, 600, 32, 60}));
    // The window takes the size of the chosen mode, not the 900 by 700 that was asked for.
    EXPECT_EQ(glfwGetWindowWidth(), 800);
    // Full screen hides and confines the pointer without a call to glfwDisable.
    EXPECT_FALSE(fake->cursor_shown);
    EXPECT_TRUE(fake->confined);
}

TEST_F(GlfwOpen, SwapAnswersTheBackEndsBits) {
    open();
    EXPECT_EQ(glfwSwapBuffers(), 0);
    // One swap comes from the first frame shown on opening, the other from the call above.
    EXPECT_EQ(fake->swaps, 2);
    // The layer is stopped and started again so that the new start sees a back end with its own
    // swap entry.
    glfwTerminate();
    // A back end that presents itself (as the Direct3D ones do) reports the device state.
    rec().offers_swap_buffers = true;
    rec().swap_answer = GLX_RELOAD_TEXTURES | GLX_UNAVAILABLE;
    ASSERT_EQ(glfwInit({.lookup = recording_glx_lookup, .window_system = fake}), 1);
    // Opening presents a first frame here too, but through the back end, so the fake's count stays
    // at 2.
    open();
    EXPECT_EQ(glfwSwapBuffers(), GLX_RELOAD_TEXTURES | GLX_UNAVAILABLE);
    EXPECT_EQ(fake->swaps, 2);  // the system's own swap is not used then
}

TEST_F(GlfwOpen, SwapIntervalThroughTheRenamingLookup) {
    open();
    glfwSwapInterval(1);
    EXPECT_EQ(rec().swap_interval, 1);
    EXPECT_NE(glfwGetProcAddress("glxSwapIntervalEXT"), nullptr);
    EXPECT_TRUE(glfwExtensionSupported("GL_SGIS_generate_mipmap"));
    EXPECT_TRUE(glfwExtensionSupported(WSI_EXT_SWAP_CONTROL));
    // Only a complete extension name matches. A prefix of a listed name, two names joined by a
    // space and an empty string are all refused.
    EXPECT_FALSE(glfwExtensionSupported("GL_SGIS"));
    EXPECT_FALSE(glfwExtensionSupported("GL_SGIS_generate_mipmap GL_ARB"));
    EXPECT_FALSE(glfwExtensionSupported(""));
}

TEST(GlfwVersion, ParsesTheLeadingNumbers) {
    // Parts that are missing become 0, so "3" gives 3, 0, 0. Parsing stops at the first text after
    // the leading number: the 22.3.6 in the first row must not end up as the revision. Text
    // without a leading number, or null, gives three zeros.
    struct Case {
        const char* text;
        int major, minor, revision;
    } cases[] = {{"4.5 (Compatibility Profile) Mesa 22.3.6", 4, 5, 0},
                 {"1.2.1", 1, 2, 1},
                 {"2.1 Korvel", 2, 1, 0},
                 {"garbage", 0, 0, 0},
                 {"3", 3, 0, 0},
                 {nullptr, 0, 0, 0}};
    for (const Case& c : cases) {
        // These start uninitialised, so the parser has to write all three even when the text is
        // null.
        int a, b, d;
        glfw_parse_gl_version(c.text, a, b, d);
        EXPECT_EQ(a, c.major) << (c.text ? c.text : "null");
        EXPECT_EQ(b, c.minor);
        EXPECT_EQ(d, c.revision);
    }
}

// ---- keys and characters

class GlfwInput : public FakeWindowTest {
protected:
    void SetUp() override {
        FakeWindowTest::SetUp();
        open();
        glfwSetKeyCallback([this](int k, int a) { keys.push_back({k, a}); });
        glfwSetCharCallback([this](int c, int a) { chars.push_back({c, a}); });
        glfwSetMouseButtonCallback([this](int b, int a) { buttons.push_back({b, a}); });
        glfwSetMousePosCallback([this](int x, int y) { positions.push_back({x, y}); });
        // Drops positions reported during set-up, so that the tests count only what they cause
        // themselves.
        positions.clear();
    }
    // Reports in order of arrival: a code with its action, or x with y. Comparing whole vectors
    // also catches extra or misordered reports.
    std::vector<std::pair<int, int>> keys, chars, buttons, positions;
};

TEST_F(GlfwInput, UnknownAndOutOfRangeKeysAreIgnored) {
    key_down(GLFW_KEY_UNKNOWN);
    key_down(320);
    key_down('A');
    key_up(GLFW_KEY_UNKNOWN);
    glfwPollEvents();
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{'A', GLFW_PRESS}}));
    // Out-of-range queries answer released, whether below the range or above it.
    EXPECT_EQ(glfwGetKey(-1), GLFW_RELEASE);
    EXPECT_EQ(glfwGetKey(320), GLFW_RELEASE);
    EXPECT_EQ(glfwGetKey('A'), GLFW_PRESS);
}

TEST_F(GlfwInput, RepeatsAndStrayReleases) {
    key_up('B');  // never pressed
    key_down('B');
    key_down('B');  // held: the system repeats
    glfwPollEvents();
    EXPECT_EQ(keys.size(), 1u);
    glfwEnable(GLFW_KEY_REPEAT);
    key_down('B');
    key_up('B');
    glfwPollEvents();
    // The first poll reported one press, as the stray release and the repeat were dropped. With
    // key repeat on, the still held key reports a second press and then its release.
    EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{'B', 1}, {'B', 1}, {'B', 0}}));
}

TEST_F(GlfwInput, StickyKeysAnswerPressedOnce) {
    glfwEnable(GLFW_STICKY_KEYS);
    // The key is up again by the time the poll ends, so only the sticky mode lets the first read
    // still answer pressed. That read uses it up.
    fake->queue_key(GLFW_KEY_SPACE);
    glfwPollEvents();
    EXPECT_EQ(glfwGetKey(GLFW_KEY_SPACE), GLFW_PRESS);
    EXPECT_EQ(glfwGetKey(GLFW_KEY_SPACE), GLFW_RELEASE);
    fake->queue_key(GLFW_KEY_ESC);
    glfwPollEvents();
    glfwDisable(GLFW_STICKY_KEYS);  // forgets what was not read
    EXPECT_EQ(glfwGetKey(GLFW_KEY_ESC), GLFW_RELEASE);

    glfwEnable(GLFW_STICKY_MOUSE_BUTTONS);
    fake->queue({.kind = SystemEventKind::ButtonDown, .button = 1});
    fake->queue({.kind = SystemEventKind::ButtonUp, .button = 1});
    glfwPollEvents();
    EXPECT_EQ(glfwGetMouseButton(GLFW_MOUSE_BUTTON_RIGHT), GLFW_PRESS);
    EXPECT_EQ(glfwGetMouseButton(GLFW_MOUSE_BUTTON_RIGHT), GLFW_RELEASE);
    // Sticky mode changes only what queries answer. The callback still gets both the press and the
    // release.
    EXPECT_EQ(buttons, (std::vector<std::pair<int, int>>{{1, 1}, {1, 0}}));
}

TEST_F(GlfwInput, ShiftReleasesBothAndStuckShiftIsFreed) {
    key_down(GLFW_KEY_LSHIFT);
    key_down(GLFW_KEY_RSHIFT);
    // Only the right shift gets a release event, yet both must read as released afterwards.
    key_up(GLFW_KEY_RSHIFT);
    glfwPollEvents();
    EXPECT_EQ(glfwGetKey(GLFW_KEY_LSHIFT), GLFW_RELEASE);
    EXPECT_EQ(glfwGetKey(GLFW_KEY_RSHIFT), GLFW_RELEASE);
    // Pressed here, released while another window had the keyboard.
    fake->held_keys = {GLFW_KEY_LSHIFT};
    // held_keys is filled before the poll because the poll compares a pressed shift with what the
    // system holds. Were it empty, the shift would be freed at once.
    key_down(GLFW_KEY_LSHIFT);
    glfwPollEvents();
    EXPECT_EQ(glfwGetKey(GLFW_KEY_LSHIFT), GLFW_PRESS);
    // No release event is queued. The poll itself notices that the system no longer holds the
    // shift and reports the release.
    fake->held_keys.clear();
    glfwPollEvents();
    EXPECT_EQ(glfwGetKey(GLFW_KEY_LSHIFT), GLFW_RELEASE);
    EXPECT_EQ(keys.back(), (std::pair<int, int>{GLFW_KEY_LSHIFT, GLFW_RELEASE}));
}

TEST_F(GlfwInput, CharactersAreFilteredAndReleasedWithTheirKey) {
    // Control characters are dropped: 0x1F, 0x7F and 0x9F here. The other three, 0xA0 directly
    // after that range among them, each give a press and, when X goes up, a release.
    for (char32_t c : {U'\x1F', U'a', U'\x7F', U'\xA0', U'\x9F', U'\x416'}) {
        key_down('X');
        text(c);
        key_up('X');
    }
    glfwPollEvents();
    EXPECT_EQ(chars, (std::vector<std::pair<int, int>>{
                         {'a', 1}, {'a', 0}, {0xA0, 1}, {0xA0, 0}, {0x416, 1}, {0x416, 0}}));
    chars.clear();
    key_down('Q');
    text(U'q');
    key_down('Q');
    text(U'q');  // held: not reported again while key repeat is off
    glfwPollEvents();
    EXPECT_EQ(chars, (std::vector<std::pair<int, int>>{{'q', 1}}));
}

// Text that no key typed (an input method's, an on-screen keyboard's) is pressed and
// released at once, so the same character again is new; a key's own character is released
// with the key.
TEST_F(GlfwInput, TextWithoutAKeyIsReleasedAtOnce) {
    text(U'さ');
    text(U'さ');
    key_down(GLFW_KEY_ENTER);  // types nothing itself: the text after its release is keyless
    key_up(GLFW_KEY_ENTER);
    text(U'さ');
    key_down('A');
    // The keyless flag keeps these two from being tied to the A that is held, so each gets its
    // release at once. The unflagged 'a' after them still belongs to the key and stays pressed
    // until A goes up.
    fake->queue({.kind = SystemEventKind::Text, .character = U'ク', .keyless = true});
    fake->queue({.kind = SystemEventKind::Text, .character = U'ク', .keyless = true});
    text(U'a');
    glfwPollEvents();
    // Three keyless characters and two flagged ones give five pairs, followed by a single press
    // for 'a'.
    const std::vector<std::pair<int, int>> pressed_and_released{{0x3055, 1}, {0x3055, 0}, {0x3055, 1}, {0x3055, 0}, {0x3055, 1},
                                                                {0x3055, 0}, {0x30AF, 1}, {0x30AF, 0}, {0x30AF, 1}, {0x30AF, 0},
                                                                {'a', 1}};
    EXPECT_EQ(chars, pressed_and_released);
    key_up('A');
    glfwPollEvents();
    EXPECT_EQ(chars.back(), (std::pair<int, int>{'a', 0}));
}

TEST_F(GlfwInput, MousePositionComesFromThePoll) {
    // No event is queued: the poll asks the system for the cursor position and reports it only if
    // it changed.
    fake->cursor_x = 100, fake->cursor_y = 50;
    glfwPollEvents();
    glfwPollEvents();  // unchanged: not reported again
    EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{100, 50}}));
    fake->cursor_x = -20;  // outside the window
    glfwPollEvents();
    EXPECT_FALSE(glfwIsCursorInsideWindow());
    // Positions outside the window are passed on without clamping.
    EXPECT_EQ(glfwGetMousePosX(), -20);
}

TEST_F(GlfwInput, MouseLockAccumulatesRawMotion) {
    fake->cursor_x = 600, fake->cursor_y = 100;
    glfwPollEvents();
    positions.clear();
    glfwEnable(GLFW_MOUSE_LOCK);
    EXPECT_EQ(glfwGetMousePosX(), 600);  // locking keeps the reported position
    EXPECT_TRUE(fake->relative);
    // Enabling the lock may move the pointer itself, and only the warps made by the poll are to be
    // counted.
    fake->warps.clear();
    // Each motion adds to the virtual position: 600 + 10 = 610, then 620 with 100 + 3 = 103. The
    // motion of zero gives no report.
    raw(10, 0);
    raw(10, 3);
    raw(0, 0);
    glfwPollEvents();
    // Past the window's width: the virtual position is unbounded.
    EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{610, 100}, {620, 103}}));
    // Three motions in one poll lead to a single warp, to the centre of the 640 by 480 window.
    EXPECT_EQ(fake->warps, (std::vector<std::pair<int, int>>{{320, 240}}));
    // The system cursor sits at the centre, and the poll does not read it while locked.
    glfwPollEvents();
    EXPECT_EQ(glfwGetMousePosX(), 620);
    positions.clear();
    glfwDisable(GLFW_MOUSE_LOCK);
    // Unlocking gives up the virtual position and reports where the system cursor really is, at
    // the centre.
    EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{320, 240}}));
    EXPECT_FALSE(fake->relative);
    // Raw motion without the lock moves nothing.
    raw(5, 5);
    glfwPollEvents();
    // The one entry is the report from unlocking, so the unlocked motion added nothing.
    EXPECT_EQ(positions.size(), 1u);
}

TEST_F(GlfwInput, WheelCountsNotches) {
    int wheel = 0;
    glfwSetMouseWheelCallback([&](int w) { wheel = w; });
    fake->queue({.kind = SystemEventKind::Wheel, .wheel = 2});
    fake->queue({.kind = SystemEventKind::Wheel, .wheel = -3});
    glfwPollEvents();
    // The callback gets the running total, 2 - 3 = -1, and not the -3 of the last event.
    EXPECT_EQ(wheel, -1);
    EXPECT_EQ(glfwGetMouseWheel(), -1);
}

TEST_F(GlfwInput, LosingFocusReleasesEverythingAndFreesThePointer) {
    // Cursor and lock are changed first, so that the test can see both undone when focus goes and
    // applied again when it returns.
    glfwDisable(GLFW_MOUSE_CURSOR);
    glfwEnable(GLFW_MOUSE_LOCK);
    key_down('W');
    fake->queue({.kind = SystemEventKind::ButtonDown, .button = 0});
    event(SystemEventKind::FocusLost);
    glfwPollEvents();
    EXPECT_EQ(glfwGetWindowParam(GLFW_ACTIVE), 0);
    // No release events were queued for W or the button: losing focus produces them.
    EXPECT_EQ(keys.back(), (std::pair<int, int>{'W', GLFW_RELEASE}));
    EXPECT_EQ(buttons.back(), (std::pair<int, int>{0, GLFW_RELEASE}));
    EXPECT_TRUE(fake->cursor_shown);
    EXPECT_FALSE(fake->relative);
    EXPECT_FALSE(fake->confined);
    event(SystemEventKind::FocusGained);
    glfwPollEvents();
    EXPECT_EQ(glfwGetWindowParam(GLFW_ACTIVE), 1);
    // The hidden cursor and the lock are remembered across the loss of focus and need no new
    // calls.
    EXPECT_FALSE(fake->cursor_shown);
    EXPECT_TRUE(fake->relative);
}

TEST_F(GlfwInput, IconifiedCountsAsInactive) {
    event(SystemEventKind::Iconified);
    glfwPollEvents();
    // The parameter follows focus alone, while glfwIsWindowActive also requires that the window is
    // not iconified.
    EXPECT_EQ(glfwGetWindowParam(GLFW_ACTIVE), 1);
    EXPECT_EQ(glfwGetWindowParam(GLFW_ICONIFIED), 1);
    EXPECT_FALSE(glfwIsWindowActive());
    event(SystemEventKind::Restored);
    glfwPollEvents();
    EXPECT_TRUE(glfwIsWindowActive());
}

TEST_F(GlfwInput, CloseProtocol) {
    int asked = 0;
    // Answering 0 keeps the window open and 1 lets it close, so the first request is turned down
    // and the second accepted.
    glfwSetWindowCloseCallback([&] { return ++asked > 1 ? 1 : 0; });
    event(SystemEventKind::CloseRequested);
    glfwPollEvents();
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 1);
    event(SystemEventKind::CloseRequested);
    glfwPollEvents();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
    // Without a callback the window just closes.
    open();
    event(SystemEventKind::CloseRequested);
    glfwPollEvents();
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
}

TEST_F(GlfwInput, ResizeIsReportedAndKept) {
    std::pair<int, int> size;
    glfwSetWindowSizeCallback([&](int w, int h) { size = {w, h}; });
    EXPECT_EQ(size, (std::pair<int, int>{640, 480}));  // called at once
    glfwSetWindowSize(934, 700);
    glfwPollEvents();
    EXPECT_EQ(size, (std::pair<int, int>{934, 700}));
    EXPECT_EQ(glfwGetWindowHeight(), 700);
}

// ---- video modes, clock, joysticks

TEST(GlfwVideoModes, ListRules) {
    // The 8-bit mode is left out, and modes that differ only in refresh rate merge, as the two 800
    // by 600 entries do. 15 bits split into 5, 5, 5 and 16 into 5, 5, 6 with the larger share in
    // the last field, while 24 and 32 both give 8, 8, 8.
    const std::vector<SystemMode> system = {
        {640, 480, 8, 60},   {800, 600, 32, 60}, {800, 600, 32, 75}, {640, 480, 16, 60},
        {1024, 768, 24, 60}, {640, 480, 15, 60}, {320, 200, 32, 60},
    };
    // Colour depth sorts before size, which puts 320 by 200 at 24 bits after 640 by 480 at 16.
    const std::vector<GLFWvidmode> want = {
        {640, 480, 5, 5, 5}, {640, 480, 5, 5, 6}, {320, 200, 8, 8, 8}, {800, 600, 8, 8, 8}, {1024, 768, 8, 8, 8},
    };
    // A limit of 300 leaves room for the full list. With a limit of 2, the modes are taken in
    // system order and sorted afterwards, so the 15-bit mode is never reached.
    EXPECT_EQ(glfw_video_modes_from(system, 300), want);
    // The enumeration stops once max modes are listed.
    EXPECT_EQ(glfw_video_modes_from(system, 2), (std::vector<GLFWvidmode>{{640, 480, 5, 5, 6}, {800, 600, 8, 8, 8}}));
}

TEST(GlfwVideoModes, ClosestMode) {
    const std::vector<SystemMode> modes = {{640, 480, 16, 60}, {800, 600, 32, 60}, {800, 600, 32, 85}, {1280, 1024, 32, 60}};
    const SystemMode desktop{1920, 1080, 32, 60};
    // 800 by 600 is off by 224 and 168, while 1280 by 1024 is off by 256 in both directions. A
    // refresh rate of 0 states no preference and gets the 60 entry, whereas 85 picks the other
    // one.
    EXPECT_EQ(glfw_closest_mode(modes, desktop, 1024, 768, 24, 0), (SystemMode{800, 600, 32, 60}));
    EXPECT_EQ(glfw_closest_mode(modes, desktop, 1024, 768, 24, 85), (SystemMode{800, 600, 32, 85}));
    EXPECT_EQ(glfw_closest_mode(modes, desktop, 640, 480, 16, 0), (SystemMode{640, 480, 16, 60}));
    // With no modes to choose from, the desktop mode is the answer.
    EXPECT_EQ(glfw_closest_mode({}, desktop, 640, 480, 16, 0), desktop);
}

TEST_F(GlfwOpen, ClockAndSleep) {
    fake->advance_seconds(2.5);
    EXPECT_DOUBLE_EQ(glfwGetTime(), 2.5);
    glfwSetTime(10.0);
    fake->advance_seconds(0.25);
    // Setting the time moves the origin: 10.0 plus the 0.25 that passed since.
    EXPECT_DOUBLE_EQ(glfwGetTime(), 10.25);
    // Seconds become whole milliseconds. Zero stays 0, but a tiny or negative time sleeps for 1,
    // 12.5 becomes 13, and a huge value is capped at 2147483647 instead of overflowing.
    struct Case {
        double t;
        std::uint32_t ms;
    } cases[] = {{0, 0}, {0.0004, 1}, {-3, 1}, {0.02, 20}, {0.0125, 13}, {1e10, 2147483647u}};
    for (const Case& c : cases) EXPECT_EQ(glfw_sleep_ms(c.t), c.ms) << c.t;
    glfwSleep(0.02);
    EXPECT_EQ(fake->sleeps.back(), 20u);
}

TEST_F(GlfwOpen, JoystickAxesAreNormalisedWithYAndVNegated) {
    // Seven axis values, their range and three buttons. The range maps to -1 through 1, so X at
    // its minimum gives -1, and Y and V at their maximum give 1, negated to -1.
    fake->joysticks.push_back({{-32768, 32767, 0, 0, 0, 32767, 0}, -32768, 32767, {true, false, true}});
    EXPECT_EQ(glfwGetJoystickParam(0, GLFW_PRESENT), 1);
    EXPECT_EQ(glfwGetJoystickParam(1, GLFW_PRESENT), 0);
    EXPECT_EQ(glfwGetJoystickParam(0, GLFW_AXES), 7);
    EXPECT_EQ(glfwGetJoystickParam(0, GLFW_BUTTONS), 3);
    float pos[8] = {};
    ASSERT_EQ(glfwGetJoystickPos(0, pos, 8), 6);  // X, Y, Z, R, U, V at most
    EXPECT_FLOAT_EQ(pos[0], -1);
    EXPECT_FLOAT_EQ(pos[1], -1);
    // The range has no exact middle, so 0 maps to about 0.000015 and needs a tolerance.
    EXPECT_NEAR(pos[2], 0, 1e-4);
    EXPECT_FLOAT_EQ(pos[5], -1);
    // The caller's array size limits the result, here to two of the six positions.
    EXPECT_EQ(glfwGetJoystickPos(0, pos, 2), 2);
    unsigned char b[2] = {};
    EXPECT_EQ(glfwGetJoystickButtons(0, b, 2), 2);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 0);
}

TEST(GlfwBeforeStart, EverythingAnswersNothing) {
    // Ends whatever an earlier test may have left running, so the calls below really meet an
    // unstarted layer.
    glfwTerminate();
    EXPECT_EQ(glfwOpenWindow(0, 0, 8, 8, 8, 8, 16, 8, GLFW_WINDOW), 0);
    EXPECT_EQ(glfwGetKey('A'), 0);
    EXPECT_EQ(glfwSwapBuffers(), 0);
    EXPECT_EQ(glfwGetWindowParam(GLFW_OPENED), 0);
    EXPECT_EQ(glfwGetTime(), 0.0);
    glfwPollEvents();
    glfwEnable(GLFW_MOUSE_LOCK);
    int major = 0;
    // The version is available without a start, and null outputs are allowed.
    glfwGetVersion(&major, nullptr, nullptr);
    EXPECT_EQ(major, 2);
}

}  // namespace
}  // namespace korvel
