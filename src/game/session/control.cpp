/*
 * Lowers the one-shot flags together; a new one must be lowered here too, or its request repeats.
 */
#include "game/session/control.hpp"

namespace korvel {

void KorvelControl::clear_msg() {
    is_reset_camera = false;
    is_reset_planet = false;
    is_reload_snapshot = false;
    is_start_wave = false;
    is_end_wave = false;
    send_marble = false;
}

}  // namespace korvel
