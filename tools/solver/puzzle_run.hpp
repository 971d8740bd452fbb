// One play of a puzzle set-up on the real game core, headless, at the fixed step of 1/60 s,
// started the way the puzzle session starts it: the set-up is loaded by the puzzle's name,
// the snapshot placed, the wave laid out a tick later, and the controls held by the opening
// effect for its first 2.1 s. The player is a scripted mouse: it turns the planet and
// clicks to send the marble in action.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/core/world.hpp"

namespace korvel {

// The catalogue's game modes and set-ups, built once for every run of this process.
GameModeRegistry& puzzle_registry();
const KorvelConfigurationsTable& puzzle_configurations();

// The launch position of the marble in action, in world space, for a camera left where the
// set-up puts it: where a sent marble starts its fall.
Vec3 enigma_launch_position();

class PuzzleRun {
public:
    static constexpr double step = 1.0 / 60.0;
    // The ticks of the opening effect, during which the player's controls do nothing.
    static constexpr int opening_ticks = 126;

    // Throws korvel::Error for a name that is neither a game mode nor a set-up.
    explicit PuzzleRun(const std::string& name);
    // The game mode of name played on the given set-up instead of its own; with effects,
    // each tick also queues its drawing there.
    PuzzleRun(const std::string& name, const KorvelConfiguration& configuration, GameEffects* effects = nullptr);
    ~PuzzleRun();
    PuzzleRun(const PuzzleRun&) = delete;
    PuzzleRun& operator=(const PuzzleRun&) = delete;

    // Keeps the wave from starting (call before the first tick): only the set-up plays.
    void hold_wave() { is_wave_held_ = true; }

    // One tick with the mouse moved by (dx, dy) pixels and the send button held or not.
    void tick(double dx = 0.0, double dy = 0.0, bool send = false);

    int ticks() const { return ticks_; }
    // Whether the player may send now (nothing airborne, burning or reacting, a marble waits).
    bool can_send() const;
    // Nothing in flight, burning or reacting: the planet is quiet.
    bool is_quiet() const;
    bool is_solved() const;       // every marble cleared
    bool is_over() const;         // solved, or the last marble sent and the planet quiet
    int nb_waiting() const;       // marbles still to send
    int nb_marbles() const;       // marbles on the planet
    double game_time() const;     // the session's clock
    // Marbles on the planet, in planet space, with their kinds.
    struct MarbleAt {
        int kind = 0;
        Vec3 local;
        bool is_stationary = false;
    };
    std::vector<MarbleAt> marbles() const;
    Pivot planet_pivot() const;
    // The kind of the marble in action, -1 when none waits.
    int next_kind() const;

    Korvel& world() { return *world_; }
    KorvelControl& control() { return control_; }
    KorvelWaveInfo& wave_info() { return *control_.wave_info; }
    const std::shared_ptr<KorvelConfiguration>& configuration() const { return configuration_; }

private:
    bool flag(const char* name) const;

    KorvelControl control_;
    ScriptedInput input_;
    KorvelR resources_;
    std::shared_ptr<KorvelConfiguration> configuration_;
    double now_ = 0.0;
    int ticks_ = 0;
    bool is_wave_held_ = false;
    std::unique_ptr<Korvel> world_;
};

}  // namespace korvel
