// The audio engine: the device, the sound-file cache, the registered playing sources
// and their once-a-frame manager step, tracks, the main music, global gains and the
// listener. Everything runs on the main thread; there is no audio thread: streamed music
// is pumped by manager_update().
//
// Design names: AudioSound-init → init, AudioSound-terminate → terminate,
// AudioSound-Playing? → is_playing, AudioSound-GlobalGain → global_gain,
// AudioSound-Global3DGain → global_3d_gain, AudioFader-default → default_fader,
// AudioSound:load-sound → load_sound, AudioSource → source,
// AudioSource-MainMusic → main_music, AudioSource-manager-update! → manager_update,
// AudioListener-update-motion → listener_update_motion, alDefault*Distance → distances.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "audio/device.hpp"
#include "audio/files.hpp"
#include "audio/source.hpp"
#include "foundation/maths.hpp"

namespace korvel {

struct AudioInit {
    DeviceOpener open_device = [] { return open_default_device(); };
    // Sound name → file name (the game: "data/sounds/" name ".ogg").
    std::function<std::string(const std::string&)> compute_filename{};
    // File-choice hook applied to a file name before it is read.
    std::function<std::string(const std::string&)> first_file_or_more_recent_in_debug{};
    SoundFiles* files = nullptr;
    std::function<double()> clock{};  // seconds; the frame loop's clock
    bool off = false;               // the debug switch that keeps the engine silent
};

struct SourceOptions {
    Factor pitch{};
    Factor gain{};
    std::optional<SourcePosition> position{};  // absent: relative to the listener
    std::string track{};                       // a new source on a track aborts the previous one
    bool only_one = false;                   // with a track: keep a still playing source instead
    Lock lock{};
    FaderMaker fader{};
};

// Read when a positioned source is made.
struct AlDistances {
    double max_distance = 30.0;
    double reference_distance = 30.0;
    double rolloff_factor = 1.0;
};

class AudioEngine {
public:
    AudioEngine();
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // Stores the hooks and opens the device (unless off). Without a device the game
    // runs silently: one line on standard error says so, and every call below is a
    // harmless no-op. Answers is_initialized().
    bool init(AudioInit init);
    // Ends every source, frees the cached buffers and closes the device.
    void terminate();
    bool is_initialized() const { return device_ != nullptr; }

    double global_gain = 1.0;     // listener gain; at or below 0.001 every source pauses
    double global_3d_gain = 1.0;  // factor on the gain of positioned sources
    AlDistances distances;
    FaderMaker default_fader = make_fader({.out_delay = 2.0});

    bool is_playing() const { return global_gain > 0.001; }

    // Sound name → file name; throws korvel::Error before init.
    std::string filename(const std::string& sound_name) const;
    std::string filename(const AudioSound& sound) const { return filename(sound.name); }
    // The sound's buffer box (loaded through the cache on first use).
    SoundBufferPtr handle(AudioSound& sound);
    // The buffer's size in bytes; nothing while it is not loaded or empty.
    std::optional<int> size(AudioSound& sound);
    // The box of a sound file, shared by every user of the file while any holds it.
    SoundBufferPtr load_sound(const std::string& filename);
    void reset_load_sound_cache();
    // A sound of this file stays loaded once it has been asked for, until terminate, even
    // while nothing plays it: sound definitions are made anew at each play, and a sound
    // played often is decoded once. Nothing is loaded by this call.
    void keep_loaded(const std::string& filename);

    // While true, loads run inline: the sound is ready (or failed) when the call returns.
    bool blocking_loads = false;

    // One source per leaf of the definition (none without a device).
    AudioSources source(const AudioDefinition& definition, const SourceOptions& options = {});
    // Aborts the current main music, then plays and keeps the new one (none: silence).
    void main_music(const AudioDefinition& definition, Factor gain = {});
    const AudioSources& current_main_music() const { return main_music_; }

    // The per-frame step: listener gain, pause and resume, and every source's update.
    void manager_update();
    void manager_add(const AudioSourcePtr& source);
    void manager_remove(const AudioSource* source);
    // Applies f to the OpenAL names of every registered source.
    void manager_exec_handle_list(const std::function<void(std::span<const ALuint>)>& f) const;
    std::size_t manager_size() const { return sources_.size(); }
    // Sources made since init (a counter for tests and debugging).
    std::size_t sources_made() const { return sources_made_; }

    // At most this many sources hold an OpenAL source at once, delayed ones included: the
    // device's own number (lowered when the device refuses one sooner). Past it the least
    // important sound gives way, quietly: see make_source.
    std::size_t source_limit() const { return source_limit_; }
    void set_source_limit(std::size_t n) { source_limit_ = n; }
    // The sources holding an OpenAL source now.
    std::size_t live_sources() const;
    // The most sources that held an OpenAL source at once since init.
    std::size_t peak_live_sources() const { return peak_live_; }
    // Sounds left unplayed or cut short since init because no source was free.
    std::size_t sources_given_way() const { return given_way_; }

    // Listener at the pivot's translation, looking along its rotated +z, up its rotated −y.
    void listener_update_motion(const Pivot& pivot, double dt);

    AlDevice* device() const { return device_.get(); }
    SoundFiles* files() const { return files_; }
    double now() const { return clock_ ? clock_() : 0.0; }
    // Lives while the engine's context does; callbacks hold it weakly.
    std::weak_ptr<void> alive() const { return alive_; }

private:
    AudioSourcePtr make_source(const AudioDefinition& leaf, const SourceOptions& options);
    ALuint new_al_source(int importance);
    bool make_room(int importance);
    std::vector<AudioSourcePtr> live_track(const std::string& track);

    std::unique_ptr<AlDevice> device_;
    std::shared_ptr<int> alive_;
    SoundFiles* files_ = nullptr;
    std::function<double()> clock_;
    std::function<std::string(const std::string&)> compute_filename_;
    std::function<std::string(const std::string&)> choose_file_;
    std::map<std::string, std::weak_ptr<SoundBuffer>> cache_;
    std::size_t cache_pruned_at_ = 0;
    std::set<std::string> keep_names_;
    std::map<std::string, SoundBufferPtr> kept_;
    std::vector<AudioSourcePtr> sources_;
    struct Delayed {
        AudioSourcePtr source;
        double remaining;
    };
    std::vector<Delayed> delayed_;
    std::map<std::string, std::vector<std::weak_ptr<AudioSource>>> tracks_;
    AudioSources main_music_;
    std::optional<double> previous_time_;
    std::size_t sources_made_ = 0;
    std::size_t source_limit_ = 256;
    std::size_t given_way_ = 0;
    std::size_t peak_live_ = 0;
    bool paused_ = false;
    bool updating_ = false;  // inside manager_update
};

// The game's one engine.
AudioEngine& audio_engine();

}  // namespace korvel
