// The one record through which the host of a running game (the game widget, its effects
// and the scenarios) steers the game world without touching it: one-shot requests, lasting
// settings, the camera and planet pivots the world writes back every tick, two request
// counters and the statistics of the session.
//
// The world reads the record at the start of every tick; the host sets one-shot requests
// between ticks and clears them with clear_msg() after the tick that saw them.
#pragma once

#include <memory>
#include <string>

#include "foundation/maths.hpp"
#include "game/session/wave_info.hpp"

namespace korvel {

struct GameMode;

struct KorvelControl {
    bool is_editing = false;          // level-editor mode
    std::string mode = "playing";     // any other name is not play
    double global_alpha = 1.0;        // opacity of the whole scene (0 hides the planet)
    double global_scale = 1.0;        // scale of the planet mesh
    bool is_reload_snapshot = false;  // one-shot: place the starting marbles again
    bool is_start_wave = false;       // one-shot: lay out and start the incoming wave
    bool is_end_wave = false;         // one-shot: end the wave
    std::shared_ptr<KorvelWaveInfo> wave_info = std::make_shared<KorvelWaveInfo>();
    bool is_show_wave_config = false;
    double initial_wave_delay = 0.0;  // seconds before the wave sender's first marble
    bool is_show_shape = true;
    bool is_doing_effect = false;     // a scripted effect drives the controls
    bool is_slow_motion_effect = false;
    double slow_motion_ratio = 0.01;
    double blur_effect = 0.8;
    Vec3 planet_rotation_effect{};
    Vec3 camera_rotation_effect{};
    bool is_reset_camera = false;     // one-shot: camera orientation back to identity
    bool is_control_camera = false;   // camera_pivot is imposed rather than computed
    Pivot camera_pivot = pivot_identity;  // written by the world every tick
    bool is_reset_planet = false;     // one-shot: planet orientation back to identity
    bool is_control_planet = false;
    Pivot planet_pivot = pivot_identity;  // written by the world every tick
    bool send_marble = false;         // one-shot: a marble-sending request
    const GameMode* game_mode = nullptr;
    // Request counters, not thread locks: the session is paused (sending is blocked) while
    // any holder has not released it.
    int paused_lock = 0;
    int sending_lock = 0;

    bool is_paused_lock() const { return paused_lock > 0; }
    bool is_sending_lock() const { return sending_lock > 0; }
    void hold_paused_lock() { ++paused_lock; }
    void hold_sending_lock() { ++sending_lock; }
    // A release without a matching hold is ignored: it must not let a later hold go
    // unnoticed.
    void release_paused_lock() { paused_lock = paused_lock > 0 ? paused_lock - 1 : 0; }
    void release_sending_lock() { sending_lock = sending_lock > 0 ? sending_lock - 1 : 0; }

    // Clears the one-shot requests; lasting settings, pivots and counters stay.
    void clear_msg();
};

}  // namespace korvel
