// A scripted player for headless games: it turns the planet so that every marble it sends
// lands on or next to a group of its own colour, and sends the next waiting marble once the
// planet is turned. It reads only what a player sees (where the marbles are, where the next
// one comes from and which colour it is) and acts only through the control record, so the
// rules it plays under are the game's own.
//
// play_headless_wave runs one wave of a game mode the way the wave session starts it, with
// this player or with none, at a fixed step, and answers how it ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "game/core/world.hpp"

namespace korvel {

struct ScriptedPlayerOptions {
    // The fastest the player turns the planet, in radians per second of game time.
    double turn_speed = 4.0;
    // A waiting marble is sent once the group it aims at is this close (radians) to
    // straight below its launch position.
    double aim_tolerance = 0.06;
    // Landed marbles closer than this (centre to centre) count as one group.
    double group_distance = 1.35;
    // What a radian of turning costs against one marble more in the group aimed at.
    double turn_cost = 0.1;
};

class ScriptedPlayer {
public:
    explicit ScriptedPlayer(ScriptedPlayerOptions options = {});

    // Before a tick: turns the planet toward this tick's aim and asks for a send when the
    // next waiting marble is on target. `step` is the game time the tick will advance.
    void before_tick(const Korvel& world, KorvelControl& control, double step);

    // The direction (world space, unit) the player wants under the marble it is aiming, and
    // the kind it aims for; nothing when it has no aim this tick.
    const std::optional<Vec3>& aim() const { return aim_; }
    int sends_requested() const { return sends_; }

private:
    // The landed marble of `kind` the player turns toward `from` (world directions), or
    // nothing when the planet has none.
    std::optional<Vec3> target_for(const Korvel& world, int kind, const Vec3& from) const;

    ScriptedPlayerOptions o_;
    std::optional<Vec3> aim_;
    int sends_ = 0;
};

struct HeadlessWaveOptions {
    int max_ticks = 60 * 60 * 15;  // a quarter of an hour of play at the step below
    double step = 1.0 / 60;
    bool scripted = true;  // false: nobody plays, the wave runs by itself
    ScriptedPlayerOptions player{};
};

struct HeadlessWaveResult {
    bool is_won = false;
    // The end flag that decided it: gameMarblesCleared, gameTimeOut, gameEnergyOut,
    // gameMarblesOut, or "running" when the bound came first.
    std::string cause = "running";
    std::int64_t score = 0;     // gameWaveScore
    std::int64_t sent = 0;      // gameNbSent: the marbles the player paid for
    std::int64_t cleared = 0;   // gameNbCleared
    // Marbles made (set-up, sent and comets) minus those still there: what the cleared
    // count must agree with.
    std::int64_t counted_cleared = 0;
    double time = 0.0;          // gameTime, the wave clock in seconds
    int ticks = 0;
    friend bool operator==(const HeadlessWaveResult&, const HeadlessWaveResult&) = default;
};

// The level catalogue the headless games play from, registered once.
GameModeRegistry& headless_catalogue();

// Plays one wave of `mode` headless (no drawing, no sound). The wave ends as the wave
// session ends it: once the statistics call the game over and it is safe to end. Throws
// korvel::Error for a mode the catalogue does not hold.
HeadlessWaveResult play_headless_wave(const std::string& mode, const HeadlessWaveOptions& options = {});

}  // namespace korvel
