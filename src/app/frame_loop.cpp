/*
 * Times, runs and ends the program's turns. run() calls start() and then turn() until it answers
 * false. A turn with the window open takes either the running or the paused branch, chosen from
 * the window's present state and from was_active_, left by the turn before; previous_ran_ carries
 * the branch taken into the next turn. An exit request only sets exit_status_, and shut_down()
 * does the closing once.
 */
#include "app/frame_loop.hpp"

#include <exception>
#include <new>
#include <ostream>

#include "foundation/config.hpp"
#include "foundation/curves.hpp"
#include "foundation/error.hpp"
#include "foundation/exit.hpp"

namespace korvel {

FrameLoop::FrameLoop(FramePlatform& platform, FrameClient& client, FrameSignals signals, std::ostream& errors)
    : platform_(platform), client_(client), signals_(signals), errors_(errors) {
    // The handler captures this, so the destructor has to clear it before the loop is gone.
    set_exit_handler([this](int status) { request_exit(status); });
    last_turn_time_ = platform_.now();
}

FrameLoop::~FrameLoop() { set_exit_handler({}); }

void FrameLoop::request_exit(int status) { exit_status_ = status; }

// Without this restart, the time spent loading since construction would count as the first frame:
// 5 s would lift the smoothed time by about 0.5 s.
void FrameLoop::start() {
    last_turn_time_ = platform_.now();
    client_.files_init();
}

namespace {
// A fixed physics step set by the developer switch, else the smoothed frame time.
double update_step(double smoothed) {
    Value fixed = debug_value(debug_switch::korvel_physics_dt);
    return fixed.truthy() ? fixed.to_number(smoothed) : smoothed;
}
}  // namespace

bool FrameLoop::turn() {
    if (ended_) return false;

    double now = platform_.now();
    double measured = now - last_turn_time_;
    // Moves a tenth of the way to the measured time: from 1/60 s, a 0.1 s hitch gives 0.025 s, so
    // frame_rate_ reads 40 and not 10.
    double smoothed = lerp(smoothed_, measured, 0.1);
    bool opened = platform_.is_opened();
    bool minimised = platform_.window_width() == 0 || platform_.is_iconified();
    bool active = platform_.is_active();
    bool paused = minimised || !platform_.is_device_ready() || !active;
    bool mouse_locked = platform_.is_mouse_locked();

    if (!opened) {
        request_exit(exit_ok);
        shut_down();
        return false;
    }
    last_turn_time_ = now;
    smoothed_ = smoothed;

    // The game draws its own cursor over an active window.
    bool own_cursor = active && was_active_ && (mouse_locked || platform_.is_cursor_inside_window());
    platform_.set_system_cursor_visible(!own_cursor);
    platform_.set_mouse_lock(!paused && mouse_locked);

    client_.files_tick();
    client_.pad_update();
    frame_rate_ = 1.0 / smoothed_;
    // last_update_time_ still holds the previous turn's value here, so this must come before
    // either branch sets it again.
    frame_time_ = platform_.now() - last_update_time_;

    // A turn runs only when the window was already active at the end of the previous one.
    bool runs = !minimised && platform_.is_device_ready() && active && was_active_;
    if (runs) {
        last_update_time_ = platform_.now();
        // When the player returns from another window, the first active turn still takes the
        // paused branch, the second runs without this signal, and the third sends it.
        if (previous_ran_ && signals_.frame_update) signals_.frame_update->send(smoothed_);
        previous_ran_ = true;
        client_.scene_update(update_step(smoothed_));
        client_.sound_update(smoothed_);
        client_.audio_update();
        client_.scene_render();
        client_.context_render();
        // Comes after the drawing so that the white covers it. Paused turns count in turn_counter_
        // too.
        if (turn_counter_ < 2) platform_.clear_to_white();  // the first frames shown are plain white
        platform_.swap_buffers();
    } else {
        platform_.enable_system_keys();
        last_update_time_ = platform_.now();
        if (signals_.reset_low_frame_rate) signals_.reset_low_frame_rate->send(1.0);
        client_.audio_silence();
        client_.audio_update();
        if (previous_ran_) {
            // The first paused turn still advances the scene once, but shows nothing of it.
            client_.scene_update(update_step(smoothed_));
            client_.context_discard();
        }
        platform_.swap_buffers();
        previous_ran_ = false;
    }

    if (!active) platform_.sleep(0.02);
    was_active_ = active;
    ++turn_counter_;
    frame_time_ = platform_.now() - last_turn_time_;

    // Tests whether a status is present, not its value, so a requested 0 ends the program too.
    if (exit_status_) {
        shut_down();
        return false;
    }
    return true;
}

void FrameLoop::shut_down() {
    if (ended_) return;
    // Set before anything closes, so a nested or repeated call returns at once.
    ended_ = true;
    if (!exit_status_) exit_status_ = exit_ok;
    // Each closes even when the other fails, so the window never outlives an audio error.
    try {
        platform_.terminate();
    } catch (const std::exception& e) {
        errors_ << "*** ERROR -- while closing the window: " << e.what() << "\n";
    }
    try {
        client_.audio_terminate();
    } catch (const std::exception& e) {
        errors_ << "*** ERROR -- while closing the audio: " << e.what() << "\n";
    }
}

int FrameLoop::run() {
    int status = exit_error;
    try {
        start();
        while (turn()) {
        }
        return *exit_status_;
    } catch (const FatalError& e) {
        errors_ << "*** FATAL ERROR -- " << e.what() << "\n";
        status = exit_fatal;
    } catch (const std::bad_alloc&) {
        errors_ << "*** FATAL ERROR -- out of memory\n";
        status = exit_fatal;
    } catch (const std::exception& e) {
        errors_ << "*** ERROR -- " << e.what() << "\n";
    } catch (...) {
        errors_ << "*** ERROR -- unknown error\n";
    }
    errors_.flush();
    // Replaces any status requested earlier; shut_down() then keeps it, because one is already
    // set.
    exit_status_ = status;
    shut_down();
    return status;
}

}  // namespace korvel
