// A scripted window system for tests and headless runs: events are queued by the test and
// handed out by the poll, the cursor, display modes and clock are plain fields, and every
// request the window layer makes is written down.
#pragma once

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/window/window_system.hpp"

namespace korvel {

class FakeWindowSystem final : public WindowSystem {
public:
    // ---- script
    bool can_start = true;
    bool can_open = true;
    int max_samples = 16;  // opening with more samples fails
    std::string error = "no display";
    std::vector<SystemMode> modes = {{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 32, 60}, {1280, 800, 32, 60}};
    SystemMode desktop = {1920, 1080, 32, 60};
    PixelFormat format = {8, 8, 8, 8, 16, 8, 0, 0, 0, 0, 0, 0, 0, 1};
    int cursor_x = 0, cursor_y = 0;
    bool cursor_readable = true;
    std::set<int> held_keys;  // what key_held_now answers
    std::vector<JoystickState> joysticks;
    std::uint64_t ticks = 0;  // the counter, at frequency ticks per second
    std::uint64_t frequency = 1000000;
    bool sleep_advances_clock = true;

    // Queues an event for the next poll.
    void queue(SystemEvent e) { events.push_back(e); }
    void queue_key(int key) {  // a press and a release
        queue({.kind = SystemEventKind::KeyDown, .key = key});
        queue({.kind = SystemEventKind::KeyUp, .key = key});
    }
    void advance_seconds(double s) { ticks += std::uint64_t(s * double(frequency)); }

    // ---- record
    bool started = false;
    bool window_open = false;
    int opens = 0;
    WindowRequest last_request;
    std::string title;
    int width = 0, height = 0;
    int x = 0, y = 0;
    bool cursor_shown = true, confined = false, captured = false, relative = false, keys_grabbed = false;
    int swaps = 0;
    int iconifies = 0, restores = 0;
    std::vector<std::pair<int, int>> warps;
    std::vector<std::uint32_t> sleeps;
    std::vector<SystemMode> fullscreen_modes;  // every switch of display mode
    std::deque<SystemEvent> events;

    bool start() override;
    void stop() override;
    std::string last_error() const override { return error; }
    bool open_window(const WindowRequest& request) override;
    void close_window() override;
    void* native_handle() override { return window_open ? this : nullptr; }
    void client_size(int& w, int& h) override {
        w = width;
        h = height;
    }
    PixelFormat pixel_format() override { return format; }
    void swap() override { ++swaps; }
    void set_title(const std::string& t) override { title = t; }
    void set_client_size(int w, int h) override;
    void set_position(int nx, int ny) override {
        x = nx;
        y = ny;
    }
    void iconify() override { ++iconifies; }
    void restore() override { ++restores; }
    void raise_and_focus() override {}
    void set_fullscreen_mode_active(bool) override {}
    void set_fullscreen_mode(const SystemMode& m) override { fullscreen_modes.push_back(m); }
    std::vector<SystemMode> display_modes() override { return modes; }
    SystemMode desktop_mode() override { return desktop; }
    std::optional<SystemEvent> next_event() override;
    void wait_event() override {}
    bool cursor_position(int& cx, int& cy) override;
    void warp_cursor(int wx, int wy) override;
    void show_cursor(bool shown) override { cursor_shown = shown; }
    void confine_cursor(bool c) override { confined = c; }
    void capture_mouse(bool c) override { captured = c; }
    void set_relative_mouse(bool on) override { relative = on; }
    bool key_held_now(int key) override { return held_keys.count(key) != 0; }
    void grab_system_keys(bool grab) override { keys_grabbed = grab; }
    std::optional<JoystickState> joystick(int index) override;
    std::uint64_t counter() override { return ticks; }
    std::uint64_t counter_frequency() override { return frequency; }
    void sleep_ms(std::uint32_t ms) override;
};

}  // namespace korvel
