// The application window as the frame loop's platform: the loop asks about the window,
// the pointer and the device through this, and presents through it.
#pragma once

#include "app/frame_loop.hpp"
#include "app/window/app_window.hpp"
#include "platform/window/binding.hpp"

namespace korvel {

// Borrows the window and keeps no other state: the clock, device, mouse, presenting and closing go
// through window_, while the opened, size, focus and cursor answers come from the window library's
// global functions. The AppWindow must outlive this object.
class AppWindowPlatform final : public FramePlatform {
public:
    explicit AppWindowPlatform(AppWindow& window) : window_(window) {}

    double now() override { return window_.time(); }
    bool is_opened() override { return glfwGetWindowParam(GLFW_OPENED) == int(GLX_TRUE); }
    // FrameLoop::turn takes a width of 0 as minimised, just like the iconified flag.
    int window_width() override { return glfwGetWindowWidth(); }
    bool is_iconified() override { return glfwGetWindowParam(GLFW_ICONIFIED) == int(GLX_TRUE); }
    bool is_active() override { return glfwIsWindowActive(); }
    bool is_cursor_inside_window() override { return glfwIsCursorInsideWindow(); }
    bool is_device_ready() override { return window_.device_ready(); }
    bool is_mouse_locked() override { return window_.mouse().is_lock(); }
    void set_system_cursor_visible(bool visible) override {
        visible ? glfwEnable(GLFW_MOUSE_CURSOR) : glfwDisable(GLFW_MOUSE_CURSOR);
    }
    // Switches the lock in the window library without calling the mouse's own lock. While the
    // window is open the loop passes the is_mouse_locked() answer here each turn, or false when
    // paused.
    void set_mouse_lock(bool locked) override { locked ? glfwEnable(GLFW_MOUSE_LOCK) : glfwDisable(GLFW_MOUSE_LOCK); }
    void enable_system_keys() override { glfwEnable(GLFW_SYSTEM_KEYS); }
    void clear_to_white() override {
        glxClearColor(1, 1, 1, 1);
        glxClear(GLX_COLOR_BUFFER_BIT);
    }
    void swap_buffers() override { window_.swap_buffers(); }
    void sleep(double seconds) override { glfwSleep(seconds); }
    void terminate() override { window_.terminate(); }

private:
    AppWindow& window_;
};

}  // namespace korvel
