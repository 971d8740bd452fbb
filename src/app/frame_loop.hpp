// The frame loop: one turn per presented frame, on the main thread, until the program
// ends. Each turn reads the clock, smooths the frame time, decides whether the game runs
// or is paused, drains the file service, polls the pad, and on a running turn updates the
// widget tree, the sound and the audio sources, draws and presents; a paused turn
// silences the audio and only presents.
//
// Everything the loop touches comes in through two small interfaces, so tests drive it
// turn by turn with a virtual clock and no window.
#pragma once

#include <iosfwd>
#include <optional>

#include "signals/signal.hpp"

namespace korvel {

// Exit statuses of the program.
inline constexpr int exit_ok = 0;     // a normal exit or a closed window
inline constexpr int exit_error = 1;  // an error reached the frame loop
inline constexpr int exit_fatal = 70; // an unrecoverable failure (internal state, memory)

// The window, the drawing device and the clock, as the loop sees them.
class FramePlatform {
public:
    virtual ~FramePlatform() = default;
    virtual double now() = 0;  // seconds
    virtual bool is_opened() = 0;
    virtual int window_width() = 0;
    virtual bool is_iconified() = 0;
    virtual bool is_active() = 0;
    virtual bool is_cursor_inside_window() = 0;
    virtual bool is_device_ready() = 0;
    // Whether the current mouse holds the pointer captured.
    virtual bool is_mouse_locked() = 0;
    virtual void set_system_cursor_visible(bool visible) = 0;
    virtual void set_mouse_lock(bool locked) = 0;
    // The system's own keys work again (while the game is paused).
    virtual void enable_system_keys() = 0;
    // Clears the back buffer to opaque white.
    virtual void clear_to_white() = 0;
    // Presents the frame; the window layer looks after a lost device and texture reloads.
    virtual void swap_buffers() = 0;
    virtual void sleep(double seconds) = 0;
    // Closes the window layer.
    virtual void terminate() = 0;
};

// The subsystems the loop drives. Every step does nothing until its subsystem plugs in.
class FrameClient {
public:
    virtual ~FrameClient() = default;
    virtual void files_init() {}                  // this thread becomes the file service's
    virtual void files_tick() {}                  // runs queued file requests and completions
    virtual void pad_update() {}
    virtual void scene_update(double /*dt*/) {}   // the widget tree from its root
    virtual void sound_update(double /*frame_time*/) {}
    virtual void audio_update() {}                // the audio sources
    virtual void audio_silence() {}               // global gain 0 while paused
    virtual void scene_render() {}                // queues the widget tree's drawing
    virtual void context_render() {}              // draws the queued layers
    virtual void context_discard() {}             // drops what was queued
    virtual void audio_terminate() {}
};

struct FrameSignals {
    // Sent with the smoothed frame time on running turns, except one right after a pause.
    Event<double>* frame_update = nullptr;
    // Sent with a grace time in seconds on paused turns.
    Event<double>* reset_low_frame_rate = nullptr;
};

class FrameLoop {
public:
    // Installs itself as the program's exit handler for as long as it lives; errors and
    // fatal failures caught by run() are written to errors.
    FrameLoop(FramePlatform& platform, FrameClient& client, FrameSignals signals, std::ostream& errors);
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;
    ~FrameLoop();

    // Before the first turn: restarts the frame clock and hands the file service this thread.
    void start();

    // One turn. Answers false once the program has ended (the window closed or an exit was
    // requested): the window layer and the audio are closed by then and exit_status()
    // holds the status. An exception from any step propagates; run() handles it.
    bool turn();

    // start(), then turns until the end; answers the exit status. An error ends the
    // program with exit_error, a FatalError or exhausted memory with exit_fatal, each
    // after one line on the error stream and an orderly shut-down.
    int run();

    // Records the status; the program ends at the end of the current turn.
    void request_exit(int status);

    std::optional<int> exit_status() const { return exit_status_; }
    bool has_ended() const { return ended_; }

    double smoothed_frame_time() const { return smoothed_; }
    double frame_rate() const { return frame_rate_; }  // 1 / smoothed frame time
    // The last update's distance from the previous one, then (at the end of the turn) the
    // turn's own duration.
    double frame_time() const { return frame_time_; }
    int turn_count() const { return turn_counter_; }

private:
    void shut_down();

    FramePlatform& platform_;
    FrameClient& client_;
    FrameSignals signals_;
    std::ostream& errors_;

    double last_turn_time_ = 0.0;
    double last_update_time_ = 0.0;
    double smoothed_ = 1.0 / 60;
    bool was_active_ = true;
    bool previous_ran_ = true;
    std::optional<int> exit_status_;
    int turn_counter_ = 0;
    bool ended_ = false;

    double frame_rate_ = 60.0;
    double frame_time_ = 1.0;
};

}  // namespace korvel
