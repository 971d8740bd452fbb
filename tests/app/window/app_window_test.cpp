/*
 * Checks the size, letterbox and full-screen rules as plain functions, then a frame-rate watch fed
 * with made-up frame times, and last a whole AppWindow. The App fixture puts that window over a
 * scripted system and a recording back end: a test queues events or moves the fake's cursor, lets
 * swap_buffers or glfwPollEvents read them, and looks at what the window did. The glfw and glx
 * calls work on state shared by the whole process, so one window is terminated before the next
 * opens. The fake's desktop and modes are set before start, while the option signals may also
 * change afterwards.
 */
#include "app/window/app_window.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "app/frame_loop.hpp"
#include "app/app_window_platform.hpp"
#include "foundation/config.hpp"
#include "platform/render/recording_backend.hpp"
#include "platform/window/fake_window_system.hpp"

namespace korvel {
namespace {

// ---- rules

TEST(AppWindowRules, WindowedSizeFromTheDesktop) {
    // The rows show 4/5 of the desktop's width with 5/8 of that as height: 1280 gives 1024 and
    // 640. A large desktop stops at 1280 x 800, since 4/5 of 1920 would be 1536. On a low one the
    // height stops at 4/5 of the desktop's: 1024 x 600 gives 819 wide, whose 5/8 is 511, so 480 is
    // taken instead. Fractions are cut off, which is why 1 x 1 ends at 0 x 0.
    struct Case {
        int dw, dh, w, h;
    } cases[] = {{1920, 1080, 1280, 800}, {1280, 1024, 1024, 640}, {1000, 700, 800, 500}, {1024, 600, 819, 480},
                 {1, 1, 0, 0}};
    for (const Case& c : cases) {
        int w, h;
        windowed_size_for(c.dw, c.dh, w, h);
        EXPECT_EQ(w, c.w) << c.dw << "x" << c.dh;
        EXPECT_EQ(h, c.h) << c.dw << "x" << c.dh;
    }
}

TEST(AppWindowRules, LetterBox) {
    struct Case {
        int w, h;
        bool allowed;
        Vec2 effective;
    } cases[] = {
        {1280, 800, true, {1280, 800}},   // already 0.625
        {1000, 1000, true, {1000, 625}},  // too tall: bars above and below
        {1600, 800, true, {1280, 800}},   // too wide: bars left and right
        {1600, 800, false, {1600, 800}},
        {1, 1000, true, {1, 1}},  // never below a pixel
    };
    for (const Case& c : cases) {
        // 0.625 is height over width. 1000 x 1000 keeps its width and gets 1000 * 0.625 = 625
        // rows; 1600 x 800 keeps its height and gets 800 / 0.625 = 1280 columns. For 1 x 1000 the
        // height would be 0.625 of a pixel, which is raised to 1.
        ContextSizes s = compute_context_sizes(c.w, c.h, c.allowed, 0.625, 1.0);
        EXPECT_EQ(s.effective_size, c.effective) << c.w << "x" << c.h;
        // Letterboxing changes the effective size alone; the real size stays that of the window.
        EXPECT_EQ(s.real_size, Vec2(c.w, c.h));
    }
    // The last argument scales the size to draw at, so 0.5 turns 1280 x 800 into 640 x 400.
    EXPECT_EQ(compute_context_sizes(1280, 800, true, 0.625, 0.5).size, Vec2(640, 400));
}

TEST(AppWindowRules, FullScreenModeChoice) {
    // 800 x 600 is listed twice with different colour depths, so the low-resolution case below
    // also checks that the 8-bit entry is taken and not the first match by size.
    const std::vector<GLFWvidmode> modes = {{640, 480, 8, 8, 8},   {800, 600, 5, 5, 6},   {800, 600, 8, 8, 8},
                                            {1024, 768, 8, 8, 8},  {1280, 1024, 8, 8, 8}, {1920, 1200, 8, 8, 8},
                                            {2560, 1600, 8, 8, 8}};
    const GLFWvidmode desk{1920, 1200, 8, 8, 8};
    EXPECT_EQ(choose_fullscreen_mode("fullscreen-default", desk, modes), (GLFWvidmode{1920, 1200, 8, 8, 8}));
    // The high-resolution choice may go beyond the desktop: 2560 x 1600 wins over the desktop's
    // own 1920 x 1200.
    EXPECT_EQ(choose_fullscreen_mode("fullscreen-hires", desk, modes), (GLFWvidmode{2560, 1600, 8, 8, 8}));
    EXPECT_EQ(choose_fullscreen_mode("fullscreen-lowres", desk, modes), (GLFWvidmode{1024, 768, 8, 8, 8}));
    const GLFWvidmode small{1280, 1024, 8, 8, 8};
    EXPECT_EQ(choose_fullscreen_mode("fullscreen-lowres", small, modes), (GLFWvidmode{800, 600, 8, 8, 8}));
    // The desktop's mode is not in the list here. 1280 x 1024 is narrow enough for 1366 x 768 but
    // too tall, so the choice falls to 1024 x 768, which fits both ways.
    EXPECT_EQ(choose_fullscreen_mode("fullscreen-default", GLFWvidmode{1366, 768, 8, 8, 8}, modes),
              (GLFWvidmode{1024, 768, 8, 8, 8}));
    // With nothing but a 640 x 480 mode to choose from, the desktop's own mode is returned
    // although the list does not hold it.
    EXPECT_EQ(choose_fullscreen_mode("fullscreen-default", desk, {{640, 480, 8, 8, 8}}), desk);
}

// ---- the watch

class Watch : public ::testing::Test {
protected:
    // The callbacks capture the fixture and use members declared after the watch, so they may run
    // only once the whole fixture has been constructed.
    FrameRateWatch watch{{
        .texture_out_of_memory = [this] { return short_memory; },
        .report = [this](bool low) { reports.push_back(low); },
        .lower_texture_detail =
            [this] {
                // Answering false tells the watch that nothing was lowered. From 1.0 the detail
                // goes to 0.5 and then to 0.0; a value such as 0.4 is refused because a full step
                // would take it below zero.
                if (detail < 0.5) return false;
                detail -= 0.5;
                return true;
            },
    }};
    std::vector<bool> reports;
    bool short_memory = false;
    double detail = 1.0;
    void run(double seconds, double fps) {
        // Adding 0.5 rounds the frame count to the nearest whole number, so a product that lands
        // just under 13 still sends 13 frames.
        for (int i = 0; i < int(seconds * fps + 0.5); ++i) watch.frame(1.0 / fps);
    }
};

TEST_F(Watch, ReportsEachMeasuredSecond) {
    watch.frame(0.05);  // the first frame after a restart is not counted
    // -999 is what the watch holds while no frame has been counted since its restart.
    EXPECT_EQ(watch.out_of_texture_time(), -999.0);
    run(3.5, 20);
    // 70 frames of 0.05 s make 3.5 s. Even if every measured second costs a skipped frame besides
    // its 20, three of them need 63 frames and fit.
    ASSERT_GE(reports.size(), 3u);
    for (bool low : reports) EXPECT_TRUE(low);
    reports.clear();
    run(3.2, 60);
    // A restart skips one frame each time; the frame rate stays well above 25.
    ASSERT_GE(reports.size(), 2u);
    for (bool low : reports) EXPECT_FALSE(low);
}

TEST_F(Watch, GraceSecondsAreNotMeasured) {
    watch.frame(0.1);
    watch.reset(2.0);
    watch.frame(0.1);  // clears the skip flag only
    EXPECT_EQ(watch.out_of_texture_time(), -999.0);
    // 1.9 s stays just short of the 2 s given to reset, so neither a report nor a count of texture
    // time may have begun.
    run(1.9, 10);  // 19 frames of grace
    EXPECT_TRUE(reports.empty());
    EXPECT_LT(watch.out_of_texture_time(), 0.0);
    // 13 frames finish the grace and leave enough for one measured second but not for two, hence
    // exactly one report; 10 frames a second counts as low.
    run(1.3, 10);
    EXPECT_EQ(reports, (std::vector<bool>{true}));
}

TEST_F(Watch, ShortTextureMemoryLowersTheDetailStepByStep) {
    short_memory = true;
    watch.frame(0.1);
    run(7.5, 10);  // about 6.5 s of counted frames
    // One lowering and no more: the count starts again after a step, so a second step needs
    // another full stretch of short memory.
    EXPECT_EQ(detail, 0.5);
    EXPECT_LT(watch.out_of_texture_time(), 1.5);  // counting again from 0
    run(7.5, 10);
    EXPECT_EQ(detail, 0.0);
    detail = 0.4;
    run(7.5, 10);
    EXPECT_EQ(detail, 0.4);  // not lowered below its floor
}

// ---- the window over the scripted system and the recording back end

class App : public ::testing::Test {
protected:
    // The test keeps its own pointer to the fake that the options hand to the window, so it can go
    // on scripting events and reading results after start. The exit callback records the status
    // and returns, which lets a test look at the window after it has asked to exit.
    void SetUp() override {
        glx_reset();
        glx_recorder_reset();
        fake = std::make_shared<FakeWindowSystem>();
        fake->desktop = {1920, 1080, 32, 60};
        options.lookup = recording_glx_lookup;
        options.window_system = fake;
        options.video_mode = make_signal<Value>(Value(Symbol{"window"}));
        options.textures_detail = make_signal<Value>(Value(1.0));
        options.exit = [this](int status) { exits.push_back(status); };
        options.on_context_sizes = [this](const ContextSizes& s) { sizes = s; };
        options.free_textures = [this] { ++frees; };
    }
    void TearDown() override {
        // This also runs after a failed start and after a test that has already terminated the
        // window, so terminate has to accept both. It comes before the reset because the window
        // may still use the glx state while closing.
        window.terminate();
        glx_reset();
    }
    void key(SystemEventKind kind, int k) { fake->queue({.kind = kind, .key = k}); }

    std::shared_ptr<FakeWindowSystem> fake;
    AppWindowOptions options;
    AppWindow window;
    std::vector<int> exits;
    ContextSizes sizes;
    int frees = 0;
};

TEST_F(App, OpensWindowedAtTheSizeTheRulesGive) {
    std::vector<double> grace;
    // The listener has to be in place before start, since the 2 seconds of grace are sent while
    // the window opens.
    window.resetLowFrameRateSignal.listen([&](double g) { grace.push_back(g); });
    ASSERT_TRUE(window.start(options));
    EXPECT_EQ(glfwGetWindowWidth(), 1280);
    EXPECT_EQ(glfwGetWindowHeight(), 800);
    EXPECT_FALSE(fake->last_request.fullscreen);
    EXPECT_EQ(fake->title, "Korvel");
    EXPECT_FALSE(fake->cursor_shown);
    EXPECT_EQ(glx_recorder().swap_interval, 1);
    EXPECT_EQ(glx_recorder().clear_color, (GlxColor{1, 1, 1, 1}));
    EXPECT_EQ(grace, (std::vector<double>{2.0}));
    EXPECT_EQ(sizes.real_size, Vec2(1280, 800));
    EXPECT_EQ(sizes.effective_size, Vec2(1280, 800));
}

TEST_F(App, SwitchesOfThisRunAreNeverSaved) {
    options.video_mode->set(Value(Symbol{"fullscreen-default"}));
    options.force_window = true;
    ASSERT_TRUE(window.start(options));
    EXPECT_FALSE(fake->last_request.fullscreen);
    // The forced mode decides how the window opens but is not written back to the option, where it
    // would be taken for the player's own choice.
    EXPECT_EQ(options.video_mode->get(), Value(Symbol{"fullscreen-default"}));
    window.terminate();

    options.video_mode->set(Value(Symbol{"window"}));
    options.force_window = true;
    options.force_fullscreen = true;  // both: full screen wins
    AppWindow second;
    ASSERT_TRUE(second.start(options));
    EXPECT_TRUE(fake->last_request.fullscreen);
    EXPECT_EQ(options.video_mode->get(), Value(Symbol{"window"}));
    second.terminate();
}

TEST_F(App, FullScreenInTheChosenMode) {
    options.video_mode->set(Value(Symbol{"fullscreen-default"}));
    fake->modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1920, 1080, 32, 60}};
    testing::internal::CaptureStderr();
    ASSERT_TRUE(window.start(options));
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fake->last_request.fullscreen);
    EXPECT_EQ(glfwGetWindowWidth(), 1920);
    // The text is compared letter for letter, so the spelling here has to follow the logged line.
    EXPECT_NE(log.find("Width: 1920 Heigth: 1080"), std::string::npos);
    EXPECT_TRUE(window.is_fullscreen());
}

TEST_F(App, AWindowThatCannotOpenSaysWhyAndExitsNonZero) {
    fake->can_open = false;
    fake->error = "no GLX visual";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window.start(options));
    // Both lines on standard error, the window layer's first.
    std::string err = testing::internal::GetCapturedStderr();
    auto glfw = err.find("GLFW ERROR: The window cannot open: no GLX visual"), after = err.find("*** ERROR");
    // Both texts must be found before their order means anything: npos is the largest value, so a
    // missing second line would pass the comparison below.
    EXPECT_NE(glfw, std::string::npos) << err;
    EXPECT_NE(after, std::string::npos) << err;
    EXPECT_LT(glfw, after) << err;
    EXPECT_EQ(exits, (std::vector<int>{1}));
}

TEST_F(App, SuperLowResolutionFollowsTheDetail) {
    options.textures_detail->set(Value(0.0));
    ASSERT_TRUE(window.start(options));
    EXPECT_EQ(glxGetSuperlowResolution(), 1);
    // Setting the signal is enough; the new detail reaches the back end without a frame or a
    // restart.
    options.textures_detail->set(Value(0.5));
    EXPECT_EQ(glxGetSuperlowResolution(), 0);
    EXPECT_EQ(window.texture_filename("sky", "", false, std::nullopt, AppWindow::ColorBlindFile::plain),
              make_texture_filename("sky", {.lowres = true}));
    // A font with threshold 0 never takes its low-resolution file.
    options.textures_detail->set(Value(0.0));
    EXPECT_EQ(window.texture_filename("font", "fonts", true, 0.0, AppWindow::ColorBlindFile::plain),
              make_texture_filename("font", {.path = "fonts", .alpha = true}));
}

TEST_F(App, ColourBlindFilesOnlyForTexturesThatHaveThem) {
    using File = AppWindow::ColorBlindFile;
    options.color_blind = make_signal<Value>(Value(true));
    ASSERT_TRUE(window.start(options));
    const std::string plain = make_texture_filename("marble", {.alpha = true}),
                      marked = make_texture_filename("marble", {.color_blind = true, .alpha = true});
    // by_option looks at the option at the time of the call, so the same request gives the plain
    // name once the option is set to false further down.
    EXPECT_EQ(window.texture_filename("marble", "", true, std::nullopt, File::by_option), marked);
    EXPECT_EQ(window.texture_filename("marble", "", true, std::nullopt, File::marked), marked);
    EXPECT_EQ(window.texture_filename("sky", "", false, std::nullopt, File::plain), make_texture_filename("sky"));
    options.color_blind->set(Value(false));
    EXPECT_EQ(window.texture_filename("marble", "", true, std::nullopt, File::by_option), plain);
    // A texture that names its file keeps it whatever the option says.
    EXPECT_EQ(window.texture_filename("marble", "", true, std::nullopt, File::marked), marked);
    EXPECT_EQ(window.texture_filename("marble", "", true, std::nullopt, File::plain), plain);
}

TEST_F(App, NarrowWindowIsWidened) {
    ASSERT_TRUE(window.start(options));
    // 600 x 700 is taller than wide and is widened to 4/3 of its height: 933.3, rounded up to 934.
    // 800 x 700 is left alone although it is narrower than 4/3, and is letterboxed to 800 x 500
    // instead.
    glfwSetWindowSize(600, 700);
    window.swap_buffers();
    window.swap_buffers();
    EXPECT_EQ(glfwGetWindowWidth(), 934);
    EXPECT_EQ(glfwGetWindowHeight(), 700);
    glfwSetWindowSize(800, 700);
    window.swap_buffers();
    window.swap_buffers();
    EXPECT_EQ(glfwGetWindowWidth(), 800);
    EXPECT_EQ(sizes.effective_size, Vec2(800, 500));
}

TEST_F(App, AltF4Exits) {
    ASSERT_TRUE(window.start(options));
    // F4 is pressed and released without Alt first, to show that the key alone does not exit. The
    // second round uses the right Alt key.
    key(SystemEventKind::KeyDown, GLFW_KEY_F4);
    key(SystemEventKind::KeyUp, GLFW_KEY_F4);
    window.swap_buffers();
    EXPECT_TRUE(exits.empty());
    key(SystemEventKind::KeyDown, GLFW_KEY_RALT);
    key(SystemEventKind::KeyDown, GLFW_KEY_F4);
    window.swap_buffers();
    EXPECT_EQ(exits, (std::vector<int>{0}));
}

TEST_F(App, AnInactiveWindowStillHearsItsEvents) {
    ASSERT_TRUE(window.start(options));
    fake->queue({.kind = SystemEventKind::FocusLost});
    window.swap_buffers();
    EXPECT_FALSE(glfwIsWindowActive());
    const int swaps = fake->swaps;
    fake->queue({.kind = SystemEventKind::FocusGained});
    // Whether to swap is settled before the events are read, so the call that learns of the
    // regained focus still skips its swap and the next one makes it.
    window.swap_buffers();  // no swap while inactive, but the events are read
    EXPECT_EQ(fake->swaps, swaps);
    EXPECT_TRUE(glfwIsWindowActive());
    window.swap_buffers();
    EXPECT_EQ(fake->swaps, swaps + 1);
}

TEST_F(App, DeviceBitsOfTheSwap) {
    glx_recorder().offers_swap_buffers = true;
    ASSERT_TRUE(window.start(options));
    EXPECT_TRUE(window.device_ready());
    // The answer is passed on to the caller, and the reload bit also makes the window call
    // free_textures once. An answer stays in force until the test sets another.
    glx_recorder().swap_answer = GLX_RELOAD_TEXTURES;
    EXPECT_EQ(window.swap_buffers(), GLX_RELOAD_TEXTURES);
    EXPECT_EQ(frees, 1);
    glx_recorder().swap_answer = GLX_UNAVAILABLE;
    window.swap_buffers();
    EXPECT_FALSE(window.device_ready());
    glx_recorder().swap_answer = 0;
    window.swap_buffers();
    EXPECT_TRUE(window.device_ready());
}

TEST_F(App, LiveMouseFromTheCentre) {
    ASSERT_TRUE(window.start(options));  // 1280 x 800
    // The fake counts from the top-left corner, the live mouse from the centre with y upwards: 700
    // - 640 = 60 and 400 - 100 = 300.
    fake->cursor_x = 700, fake->cursor_y = 100;
    glfwPollEvents();
    LiveMouse& m = window.mouse();
    EXPECT_EQ(m.x(), 60);
    EXPECT_EQ(m.y(), 300);
    EXPECT_EQ(m.screen_rect(), Rect(-640, -400, 640, 400));
    // Going back, 640 - 40.7 = 599.3 and 400 - 10.2 = 389.8; both are cut to whole pixels, giving
    // 599 and 389.
    m.set(-40.7, 10.2);
    EXPECT_EQ(glfwGetMousePosX(), 599);
    EXPECT_EQ(glfwGetMousePosY(), 389);
    // An iconified window reports the centre, whatever the cursor's last place was.
    fake->queue({.kind = SystemEventKind::Iconified});
    glfwPollEvents();
    EXPECT_EQ(m.x(), 0);
    EXPECT_EQ(m.y(), 0);
}

// On a display of another shape than the picture, the pointer is read over the letterboxed
// picture: a pointer at a point of the picture reads as the same share of the screen
// rectangle across and down, in every mode the options offer, so that the drawn cursor
// sits on it. The pictures' places are counted by hand from the window's pixels (top row 0).
TEST_F(App, ThePointerIsReadOverTheLetterboxedPicture) {
    fake->desktop = {1000, 700, 32, 60};
    fake->modes = {{800, 600, 32, 60}, {1000, 700, 32, 60}, {1280, 1024, 32, 60}};
    // An odd number of spare pixels cannot be split evenly. For 1001 x 560 the picture is 560 /
    // 0.625 = 896 wide, leaving 105 and a left bar of 52. For 800 x 699 it is 500 high, leaving
    // 199 with 100 of them above.
    struct Case {
        const char* mode;
        int resize_w, resize_h;  // a window the player resized; 0 keeps it
        int w, h;                // the window
        int left, top, pw, ph;   // the picture in it
    } cases[] = {
        {"fullscreen-default", 0, 0, 1000, 700, 0, 38, 1000, 625},
        {"fullscreen-hires", 0, 0, 1280, 1024, 0, 112, 1280, 800},
        {"fullscreen-lowres", 0, 0, 800, 600, 0, 50, 800, 500},
        {"window", 0, 0, 800, 500, 0, 0, 800, 500},
        {"window", 1001, 560, 1001, 560, 52, 0, 896, 560},  // bars at the sides
        {"window", 800, 699, 800, 699, 0, 100, 800, 500},
    };
    testing::internal::CaptureStderr();  // the full-screen openings are logged
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        options.video_mode->set(Value(Symbol{c.mode}));
        AppWindow shown;
        ASSERT_TRUE(shown.start(options));
        if (c.resize_w) {
            glfwSetWindowSize(c.resize_w, c.resize_h);
            shown.swap_buffers();
        }
        ASSERT_EQ(glfwGetWindowWidth(), c.w);
        ASSERT_EQ(glfwGetWindowHeight(), c.h);
        EXPECT_EQ(sizes.effective_size, Vec2(c.pw, c.ph));
        LiveMouse& m = shown.mouse();
        // These shares fall on whole pixels for every picture in the table, for example 0.6 * 625
        // = 375, so the cast to int loses nothing and the shares can be compared exactly. A share
        // of 1.0 is the picture's far edge, one past its last pixel.
        for (const auto& [across, down] : {std::pair{0.0, 0.0}, {0.25, 0.6}, {1.0, 1.0}}) {
            fake->cursor_x = c.left + int(across * c.pw);
            fake->cursor_y = c.top + int(down * c.ph);
            glfwPollEvents();
            const Rect r = m.screen_rect();
            EXPECT_DOUBLE_EQ((m.x() - r.x0) / (r.x1 - r.x0), across);
            // y grows upwards in the rectangle, so the share down is measured from its top edge,
            // y1.
            EXPECT_DOUBLE_EQ((r.y1 - m.y()) / (r.y1 - r.y0), down);
        }
        shown.terminate();
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(App, FrameRateReportsFollowTheFrameSignals) {
    ASSERT_TRUE(window.start(options));
    std::vector<bool> reports;
    window.lowFrameRateSignal.listen([&](bool low) { reports.push_back(low); });
    // The signal alone drives the watch; no buffers are swapped. The 2 s of grace from start use
    // up part of the 6 s, and the rest is long enough to be measured.
    for (int i = 0; i < 120; ++i) window.frameUpdateSignal.send(0.05);  // 20 fps for 6 s
    EXPECT_FALSE(reports.empty());
    EXPECT_TRUE(reports.back());
}

// ---- the frame loop over the window

TEST_F(App, DrivesTheFrameLoop) {
    ASSERT_TRUE(window.start(options));
    AppWindowPlatform platform(window);
    FrameClient client;
    std::ostringstream errors;
    // The loop is given pointers to the window's own signals, so the window has to outlive it.
    FrameLoop loop(platform, client, {.frame_update = &window.frameUpdateSignal,
                                      .reset_low_frame_rate = &window.resetLowFrameRateSignal},
                   errors);
    int updates = 0;
    window.frameUpdateSignal.listen([&](double) { ++updates; });
    loop.start();
    for (int i = 0; i < 5; ++i) {
        // The clock is the fake's and is moved by hand, one sixtieth of a second before each turn;
        // every such turn must send exactly one update.
        fake->advance_seconds(1.0 / 60);
        ASSERT_TRUE(loop.turn());
    }
    EXPECT_EQ(updates, 5);
    fake->queue({.kind = SystemEventKind::CloseRequested});
    loop.turn();           // the swap reads the request and closes the window
    EXPECT_FALSE(loop.turn());  // a closed window ends the program
    EXPECT_EQ(loop.exit_status(), 0);
    EXPECT_EQ(errors.str(), "");
}

}  // namespace
}  // namespace korvel
