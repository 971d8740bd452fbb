/*
 * Plays the part of a window system from plain fields: it answers from the scripted values and
 * records what it was asked. Opening needs a successful start first, and stopping also closes the
 * window.
 */
#include "platform/window/fake_window_system.hpp"

namespace korvel {

bool FakeWindowSystem::start() {
    started = can_start;
    return can_start;
}

void FakeWindowSystem::stop() {
    close_window();
    started = false;
}

bool FakeWindowSystem::open_window(const WindowRequest& request) {
    last_request = request;
    // The request is recorded even when refused. With max_samples at 16, a request for 18 fails at
    // 18 and 17 and opens at 16 as the window layer retries.
    if (!started || window_open || !can_open || request.samples > max_samples) return false;
    ++opens;
    window_open = true;
    width = request.fullscreen && request.mode.width > 0 ? request.mode.width : request.width;
    height = request.fullscreen && request.mode.height > 0 ? request.mode.height : request.height;
    if (request.fullscreen) fullscreen_modes.push_back(request.mode);
    return true;
}

void FakeWindowSystem::close_window() {
    window_open = false;
    relative = false;
    cursor_shown = true;
}

void FakeWindowSystem::set_client_size(int w, int h) {
    width = w;
    height = h;
    // A real window system reports the new size with the next events.
    queue({.kind = SystemEventKind::Resized, .width = w, .height = h});
}

std::optional<SystemEvent> FakeWindowSystem::next_event() {
    if (events.empty()) return std::nullopt;
    SystemEvent e = events.front();
    events.pop_front();
    return e;
}

bool FakeWindowSystem::cursor_position(int& cx, int& cy) {
    if (!window_open || !cursor_readable) return false;
    cx = cursor_x;
    cy = cursor_y;
    return true;
}

// No event is queued; the next poll finds the new position through cursor_position.
void FakeWindowSystem::warp_cursor(int wx, int wy) {
    warps.emplace_back(wx, wy);
    cursor_x = wx;
    cursor_y = wy;
}

std::optional<JoystickState> FakeWindowSystem::joystick(int index) {
    if (index < 0 || index >= int(joysticks.size())) return std::nullopt;
    return joysticks[std::size_t(index)];
}

void FakeWindowSystem::sleep_ms(std::uint32_t ms) {
    sleeps.push_back(ms);
    // Multiplied before dividing to keep precision: 5 ms at 1000000 ticks per second adds 5000.
    if (sleep_advances_clock) ticks += std::uint64_t(ms) * frequency / 1000;
}

}  // namespace korvel
