// A window layer over the scripted window system and the recording back end.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/render/recording_backend.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/fake_window_system.hpp"

namespace korvel {

// The helpers only queue events in the fake; a test has them delivered by calling
// glfwPollEvents(), in the order they were queued.
class FakeWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        glx_reset();
        glx_recorder_reset();
        fake = std::make_shared<FakeWindowSystem>();
        // The fixture keeps its own share of the fake, so a test can go on queueing events after
        // the layer has taken it. The lookup sends OpenGL calls to the recorder that rec()
        // returns.
        ASSERT_EQ(glfwInit({.lookup = recording_glx_lookup, .window_system = fake}), 1);
    }
    void TearDown() override {
        glfwTerminate();
        // The fake is taken out again, or a later test in the same program could start on it.
        glfw_use_window_system(nullptr);
        glx_reset();
    }
    // Opens a 640 x 480 window and drops what opening queued.
    void open(int mode = GLFW_WINDOW) {
        ASSERT_EQ(glfwOpenWindow(640, 480, 8, 8, 8, 8, 16, 8, mode), 1);
        glfwPollEvents();
    }
    void key_down(int key) { fake->queue({.kind = SystemEventKind::KeyDown, .key = key}); }
    void key_up(int key) { fake->queue({.kind = SystemEventKind::KeyUp, .key = key}); }
    void text(char32_t c) { fake->queue({.kind = SystemEventKind::Text, .character = c}); }
    void raw(int dx, int dy) { fake->queue({.kind = SystemEventKind::RawMotion, .dx = dx, .dy = dy}); }
    void event(SystemEventKind k) { fake->queue({.kind = k}); }
    GlxRecorder& rec() { return glx_recorder(); }

    std::shared_ptr<FakeWindowSystem> fake;
};

}  // namespace korvel
