// The sounds a running game starts and stops itself, as its marbles change state: each
// marble's launch and travel sound, its burning, comet or freezing loop, and the spark and
// lightning sounds of the chain reactions. The game's effects sink calls these; every
// sound it starts is stopped politely when the game says so, or at the latest when this
// object goes.
#pragma once

#include <map>
#include <memory>

#include "foundation/maths.hpp"
#include "sound/gameplay_sounds.hpp"

namespace korvel {

class MarbleSounds {
public:
    explicit MarbleSounds(KorvelSounds& sounds) : sounds_(sounds) {}
    ~MarbleSounds();
    MarbleSounds(const MarbleSounds&) = delete;
    MarbleSounds& operator=(const MarbleSounds&) = delete;

    // The launch and travel sound of marble `ball` (its own mode and kind), following
    // `position`; on false, the marble has landed or gone.
    void travel(int ball, bool on, bool step_mode, SoundMarbleMode mode, int kind, std::shared_ptr<const Vec3> position);
    // The burning loop of marble `ball` in the world's marble mode; on false, it went out.
    void ignited(int ball, bool on, SoundMarbleMode world_mode, bool comet, std::shared_ptr<const Vec3> position);
    // A waiting marble leaving its sender for the planet, at its launch position: a sound
    // of the menus' table, played out on its own.
    void launched(const Vec3& position);
    // A reaction's pre-launch spark and a group strike's lightning at a position; the answer
    // (never 0) names the sound for stop.
    int spark(const Vec3& position);
    int lightning(const Vec3& position);
    void stop(int sound);
    // Stops every sound started here.
    void stop_all();

    // Sounds playing or fading, by what started them (tests).
    std::size_t travelling() const { return travel_.size(); }
    std::size_t burning() const { return ignited_.size(); }
    std::size_t reacting() const { return reactions_.size(); }

private:
    int play(const AudioDefinition& definition, const Vec3& position);

    KorvelSounds& sounds_;
    std::map<int, AudioSources> travel_, ignited_, reactions_;
    int next_ = 1;
};

}  // namespace korvel
