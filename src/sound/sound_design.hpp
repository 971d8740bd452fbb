// The sound design: volume groups that follow the player's Music and SoundFX options,
// music and ambiences by situation with the music lock that lowers them under a jingle,
// the session sound lock, the tables of menu, transition and event sounds, the gameplay
// sounds of a session, and the per-frame update that eases the slow-motion pitch, the pause
// gain and the music level.
//
// Design names: KorvelSounds-update → update, KorvelMusic → music,
// KorvelR-PreloadSounds[A|B] → preload_sounds[_a|_b], KorvelSounds-scoring → scoring,
// KorvelSounds-music-lock! → music_lock, register-sound-lock! → register_sound_lock,
// KorvelR-MenuSound → menu_sound, KorvelSound-cursor-star → cursor_star,
// KorvelR-SndLightning → snd_lightning, KorvelR-PreLaunchSpark → pre_launch_spark.
// The globals of the design live in SoundDesignState.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "audio/engine.hpp"
#include "foundation/random.hpp"
#include "signals/signal.hpp"
#include "signals/value.hpp"

namespace korvel {

struct SoundDesignState {
    double mastervolume = 1.0;
    // Volume groups.
    double music_volume = 0.0;
    double ambient_volume = 0.0;
    double gamefx_volume = 0.0;
    double menu_volume = 0.0;
    double transition_volume = 0.0;
    // Round-robin memories of the finale sounds: the previous draw of each.
    int exmcheck1 = 0, exmcheck2 = 0, exmcheck3 = 0, enigend = 0;
    bool marble_sounds_off = false;
    // The session sound lock: 1.0 while a session has its sounds registered.
    double register_sound_lock_gain = 0.0;
    int register_sound_lock_nb = 0;
    // From the session's signals.
    bool slow_motion = false;
    bool doing_effect = false;
    bool paused = false;
    // Eased by update().
    double game_speed_ratio = 1.0;
    double no_effect_ratio = 0.0;
    double pause_modified_gain = 1.0;
    double slow_motion_pitch_value = 1.0;
    double rotation_speed_ratio = 1.0;
    double music_fade_ratio = 1.0;
    // The music lock; the last lock taken sets the fade times and level.
    int music_lock_counter = 0;
    double music_lock_fade_out_dt = 0.1;
    double music_lock_fade_in_dt = 0.1;
    double music_lock_fade_level = -20.0;
    double ambient_music_level_ratio = 0.68;
};

struct MusicLockOptions {
    double music_fade_out_dt = 0.25;
    double music_fade_level = -25.0;  // dB while locked
    double music_fade_in_dt = 0.55;
    std::string msg{};  // when given, taking and releasing are traced on standard output
};

struct SoundDesignOptions {
    SignalPtr<Value> music{};    // the Music option (0 to 1); absent or not a number reads 0.5
    SignalPtr<Value> soundfx{};  // the SoundFX option
    std::function<double()> frame_rate{};           // frames per second; absent reads 60
    std::function<bool()> marble_sounds_debug{};    // absent: the MarbleSounds-off switch
    Random* random = nullptr;                       // absent: the default generator
};

// Decoded bytes an ambience stream keeps waiting ahead of its queued buffers (0.74 s of
// stereo; music keeps the streams' default).
inline constexpr std::size_t ambience_preload_size = 131072;

class KorvelSounds {
public:
    KorvelSounds(AudioEngine& engine, SoundDesignOptions options = {});
    ~KorvelSounds();
    KorvelSounds(const KorvelSounds&) = delete;
    KorvelSounds& operator=(const KorvelSounds&) = delete;

    AudioEngine& engine() const { return engine_; }
    SoundDesignState& state() { return *s_; }
    const SoundDesignState& state() const { return *s_; }
    // For procedures that read the groups live and may outlive this object.
    const std::shared_ptr<SoundDesignState>& shared_state() const { return s_; }

    // Recompute the groups from an option value in [0, 1].
    void update_music_volume(double x);
    void update_gamefx_volume(double x);

    // Switches the main music to the situation's (menu, action, strategy, puzzle); the same
    // situation again changes nothing; any other stops the music.
    void music(std::string_view situation);
    const std::optional<std::string>& current_situation() const { return situation_; }

    // Load the gameplay sounds (a), the interface sounds (b), or both, at once. A sound that
    // is missing is reported once and otherwise ignored.
    void preload_sounds_a();
    void preload_sounds_b();
    void preload_sounds();
    // The same spread over frames, without waiting: asks for the next count sounds of both
    // lists, the interface sounds first, and answers whether every one is in (loaded or
    // reported missing). They decode away from the main thread; a sound played before it is
    // in waits for its decoding (or loads on its own) and plays once it has.
    bool preload_sounds_step(int count);

    // Plays the score counter for a score increase; false when the increase is too small.
    bool scoring(double d);

    // A lock in the engine's form: held while its source plays, it lowers the music.
    Lock music_lock(MusicLockOptions options = {}) const;
    // Takes the session sound lock; answers its release (which works once).
    std::function<void()> register_sound_lock();

    // The dynamic pitch of slowed sounds.
    double slow_motion_pitch() const { return s_->slow_motion_pitch_value; }
    Factor slow_motion_pitch_factor() const;

    // Eases the three spin levels towards value (rises above 5, 60 and 80).
    static void vibe_control(double& level1, double& level2, double& level3, double value, double dt);

    // Once a frame, with the smoothed frame time.
    void update(double dt);

    const FaderMaker& anti_fader() const { return anti_fader_; }
    const FaderMaker& music_fader() const { return music_fader_; }
    AudioDefinition snd_lightning() const;
    AudioDefinition pre_launch_spark() const;

    // The interface sound of an event, with its variant and index; nothing for an event
    // (or variant) that has none.
    AudioDefinition menu_sound(std::string_view event, std::string_view variant = {}, std::optional<int> index = std::nullopt);
    AudioDefinition cursor_star();

    // The sound design of the running game (the app installs it; tests make their own).
    static void install(KorvelSounds* sounds);
    static KorvelSounds* installed();

    Random& random() const { return *random_; }
    double gain(double db, double group) const { return change_volume_db(db) * group; }

private:
    static double change_volume_db(double db);
    double option_value(const SignalPtr<Value>& option) const;
    // Makes each named sound once: a list already made is left as it is.
    void name_sounds(std::vector<AudioSoundPtr>& list, const std::vector<std::string>& names);
    void preload(std::vector<AudioSoundPtr>& list, const std::vector<std::string>& names);
    void keep_listed_sounds();
    void load_now(AudioSound& sound);
    void report_missing(const AudioSound& sound, const SoundBuffer& box);
    AudioDefinition music_lock_holder(double timeout, MusicLockOptions lock) const;
    AudioDefinition show_awards(int index);
    AudioDefinition round_robin(std::string_view event);

    AudioEngine& engine_;
    std::shared_ptr<SoundDesignState> s_;
    SoundDesignOptions options_;
    Random* random_;
    std::vector<Unregister> option_listeners_;
    std::optional<std::string> situation_;
    FaderMaker anti_fader_;
    FaderMaker music_fader_;
    FaderMaker lightning_fader_;
    FaderMaker spark_fader_;
    AudioDefinition scoring_definition_;
    std::vector<AudioSoundPtr> preload_a_, preload_b_;  // the lists less the first-play sounds
    bool keeps_told_ = false;                            // the engine keeps every listed sound
    std::size_t preload_next_ = 0;  // the stepped preload's next sound, over b then a
    // Sounds the stepped preload asked for whose decoding (on the file service's workers)
    // has not ended yet.
    std::vector<AudioSoundPtr> preload_waiting_;
    std::set<std::string> reported_missing_;
};

// The sound lists of the design, by sound name.
const std::vector<std::string>& standby_preload_names();  // the streams; nothing loads them ahead
const std::vector<std::string>& preload_a_names();        // gameplay and menu sounds
const std::vector<std::string>& preload_b_names();        // interface and effect sounds
// The sounds of the lists above decoded at their first play rather than ahead, then kept
// like the others: those only the screens play (menus, maps, the puzzle grid), and those
// that nothing plays.
const std::vector<std::string>& first_play_sound_names();

}  // namespace korvel
