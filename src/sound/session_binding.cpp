/*
 * Connects a session's statistics to its gameplay sounds in two stages. Signals and events the
 * sounds can use directly are looked up by name, gathered in one struct and handed to the other
 * register_sounds overload, which answers the session's sounds. Reports from the game world are
 * then listened to one by one, and each listener passes on only the fields its sound method takes.
 */
#include "sound/session_binding.hpp"

namespace korvel {

// A mode other than fire, ice and info becomes other, so a new MarbleMode value compiles unchanged
// and sounds like other until it gets its own case.
SoundMarbleMode to_sound_mode(MarbleMode mode) {
    switch (mode) {
        case MarbleMode::fire: return SoundMarbleMode::fire;
        case MarbleMode::ice: return SoundMarbleMode::ice;
        case MarbleMode::info: return SoundMarbleMode::info;
        default: return SoundMarbleMode::other;
    }
}

std::shared_ptr<SessionSounds> register_sounds(KorvelSounds& sounds, const KorvelWaveInfo& info) {
    // new_letter is left null because gameNewLetter carries an ExplosionReport; a listener below
    // drops that payload and calls new_letter() on the sounds instead.
    GameplaySoundSignals g{.camera_pivot = info.get_signal<Pivot>("camera-pivot"),
                           .camera_velocity = info.get_signal<Vec3>("camera-velocity"),
                           .paused = info.get_signal<bool>("paused?"),
                           .mode = info.get_signal<std::string>("mode"),
                           .wave_score = info.get_signal<std::int64_t>("gameWaveScore"),
                           .planet_angular_impulse = info.get_signal<Vec3>("planet-angular-impulse"),
                           .update_actual_dt = info.get_event<double>("update-actual-dt!"),
                           .will_be_done_soon = info.get_event<>("will-be-done-soon"),
                           .done = info.get_event<>("done"),
                           .slow_motion = info.get_signal<bool>("gameSlowMotion"),
                           .doing_effect = info.get_signal<bool>("doing-effect?"),
                           .new_letter = nullptr,
                           .word_done = info.get_event<>("gameWordDone")};
    // The argument type picks the overload that takes GameplaySoundSignals, so this is not a
    // recursive call.
    std::shared_ptr<SessionSounds> ss = register_sounds(sounds, g);
    // The reports carry more than the sounds use; each listener keeps the sounds alive for
    // as long as the session's events live.
    info.get_event<ExplosionReport>("gameNewLetter")->listen([ss](const ExplosionReport&) { ss->new_letter(); });
    info.get_event<ContactReport>("planet-collision")->listen([ss](const ContactReport& r) { ss->planet_collision(r.position, r.strength); });
    info.get_event<ContactReport>("marble-collision")->listen([ss](const ContactReport& r) { ss->marble_collision(r.position, r.strength); });
    info.get_event<TakeoffReport>("marble-takeoff")->listen([ss](const TakeoffReport& r) { ss->marble_takeoff(r.position, r.velocity); });
    // marble_ignited takes the sound side's own enum, hence the translation before the call.
    info.get_event<MarbleReport>("marble-ignited!")->listen([ss](const MarbleReport& r) { ss->marble_ignited(to_sound_mode(r.mode), r.position); });
    info.get_event<ExplosionReport>("marble-explode!")->listen([ss](const ExplosionReport&) { ss->marble_explode(); });
    info.get_event<PoppingReport>("marble-popping!")->listen([ss](const PoppingReport& r) { ss->marble_popping(r.position); });
    return ss;
}

}  // namespace korvel
