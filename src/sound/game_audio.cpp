/*
 * Builds the file reader, sets up the engine and makes the sound design in that order, and at the
 * end unhooks the file service before terminating the engine.
 */
#include "sound/game_audio.hpp"

#include "foundation/config.hpp"

namespace korvel {

GameAudio::GameAudio(GameAudioOptions o, AudioEngine& engine) : engine_(engine), files_(o.files) {
    // Made before init(), which is given the raw pointer; without files it stays null.
    if (files_) reader_ = std::make_unique<FileServiceSoundFiles>(*files_);
    engine_.init({.open_device = std::move(o.open_device),
                  .compute_filename = [](const std::string& name) { return make_sound_filename(name); },
                  .first_file_or_more_recent_in_debug = {},
                  .files = reader_.get(),
                  .clock = std::move(o.clock),
                  .off = debug_value(debug_switch::audio_sound_off).truthy()});
    // Inline loads (the preloads) keep the playing sounds fed between their pieces.
    if (files_) files_->set_between_pieces([e = &engine_] { e->manager_update(); });
    sounds_ = std::make_unique<KorvelSounds>(engine_, SoundDesignOptions{.music = o.music, .soundfx = o.soundfx, .frame_rate = o.frame_rate});
    KorvelSounds::install(sounds_.get());
}

// Runs while reader_, whose raw pointer the engine was given, still exists: members are destroyed
// after this body.
GameAudio::~GameAudio() { audio_terminate(); }

void GameAudio::audio_terminate() {
    if (files_) files_->set_between_pieces({});
    engine_.terminate();
}

}  // namespace korvel
