// The game's sound as the frame loop drives it: the engine on the default output device,
// reading sound files through the file service, and the sound design over the player's
// Music and SoundFX options. Without a sound device the game runs silently.
#pragma once

#include <functional>
#include <memory>

#include "assets/files.hpp"
#include "audio/engine.hpp"
#include "sound/file_service.hpp"
#include "sound/sound_design.hpp"

namespace korvel {

struct GameAudioOptions {
    Files* files = nullptr;
    SignalPtr<Value> music{};    // the local option Music (default 0.5)
    SignalPtr<Value> soundfx{};  // the local option SoundFX (default 0.5)
    std::function<double()> clock{};       // the frame loop's clock
    std::function<double()> frame_rate{};  // the window layer's frame rate
    DeviceOpener open_device = [] { return open_default_device(); };
};

class GameAudio {
public:
    // Starts the engine (unless the AudioSound-off switch is on) and installs the sound
    // design as the game's.
    explicit GameAudio(GameAudioOptions options, AudioEngine& engine = audio_engine());
    ~GameAudio();
    GameAudio(const GameAudio&) = delete;
    GameAudio& operator=(const GameAudio&) = delete;

    KorvelSounds& sounds() { return *sounds_; }
    AudioEngine& engine() { return engine_; }

    // The frame loop's four steps.
    void sound_update(double frame_time) { sounds_->update(frame_time); }
    void audio_update() { engine_.manager_update(); }
    void audio_silence() { engine_.global_gain = 0.0; }
    void audio_terminate();

private:
    AudioEngine& engine_;
    Files* files_;
    std::unique_ptr<FileServiceSoundFiles> reader_;
    std::unique_ptr<KorvelSounds> sounds_;
};

}  // namespace korvel
