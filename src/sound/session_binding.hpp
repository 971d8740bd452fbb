// Binds the gameplay sounds to one session's statistics: its signals by name, and the game
// world's reports that the statistics pass on as events.
#pragma once

#include "game/session/wave_info.hpp"
#include "sound/gameplay_sounds.hpp"

namespace korvel {

// KorvelRegisterSounds over the session's statistics object (after the session's preload).
std::shared_ptr<SessionSounds> register_sounds(KorvelSounds& sounds, const KorvelWaveInfo& info);

SoundMarbleMode to_sound_mode(MarbleMode mode);

}  // namespace korvel
