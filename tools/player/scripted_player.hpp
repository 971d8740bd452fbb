// A scripted player for headless games: it turns the planet so that each falling marble
// lands on or next to a group of its own colour, and sends the next waiting marble once the
// planet is turned. It prefers a group the marble makes pop, and among those one whose fire
// explodes marbles of other colours; a comet goes to the biggest group of its colour. Of two
// marbles falling at once it steers the lower and judges the turn by where both land. It
// turns gently, since a planet spun hard shakes its groups apart. It reads only what a
// player sees (where the marbles are, where the next one comes from and which colour it is)
// and acts only through the control record, so the rules it plays under are the game's own.
//
// play_headless_wave runs one wave of a game mode the way the wave session starts it, with
// this player or with none, at a fixed step, and answers how it ended.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/core/world.hpp"

namespace korvel {

struct ScriptedPlayerOptions {
    // The fastest the player turns the planet, in radians per second of game time.
    double turn_speed = 3.0;
    // A waiting marble is sent once the group it aims at is this close (radians) to
    // straight below its launch position.
    double aim_tolerance = 0.06;
    // Landed marbles closer than this (centre to centre) count as one group.
    double group_distance = 1.35;
    // A marble landing beside one of a group also touches the groups this close to it.
    double merge_distance = 1.6;
    // Below this height over the planet a falling marble lands where it lands: the player
    // turns to the next one.
    double committed_height = 0.6;
    // The pull on a falling marble (units a second squared) the player reckons with when it
    // judges how far it can still turn the planet before the marble lands.
    double fall_pull = 15.0;
    // What a radian of turning costs against one marble more in the group aimed at.
    double turn_cost = 0.1;
    // What a marble that a group's fire would explode is worth against one the group holds.
    double chain_weight = 1.0;
    // The planet turns only for a place worth this much more than where the marble falls.
    double turn_margin = 0.5;
    // Near its aim the planet turns at this many radians a second per radian still to go.
    double turn_gain = 3.0;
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
    struct Landed {
        Vec3 at;  // planet space
        int kind;
        int group;
    };
    struct Falling {
        Vec3 landing;  // world space, where it lands if the planet stays
        int kind;
        bool is_comet;
        double reach;  // radians the planet can still turn before it lands
    };
    struct Aim {
        Vec3 at;  // world space: the point to bring under the marble
        double score;
    };
    // The landed marbles of this tick in groups, and what each group's fire would set off.
    void survey(const Korvel& world);
    // What landing at `at` (planet space) is worth for a marble of `kind`.
    double worth(int kind, bool is_comet, const Vec3& at) const;
    // Where to turn the planet for `a`, also judged for `b` landing at the same time;
    // nothing when no turn is worth more than staying.
    std::optional<Aim> aim_for(const Korvel& world, const Falling& a, const Falling* b) const;

    ScriptedPlayerOptions o_;
    std::vector<Landed> landed_;
    std::vector<int> group_size_;
    std::vector<double> group_chain_;
    mutable std::vector<int> seen_;
    std::optional<Vec3> aim_;
    int sends_ = 0;
};

struct HeadlessWaveOptions {
    int max_ticks = 60 * 60 * 15;  // a quarter of an hour of play at the step below
    double step = 1.0 / 60;
    bool scripted = true;  // false: nobody plays, the wave runs by itself
    ScriptedPlayerOptions player{};
    GameEffects* effects = nullptr;  // absent: nothing drawn or heard
    // Called after every tick, for developer traces.
    std::function<void(const Korvel&, KorvelWaveInfo&, int tick)> on_tick;
};

struct HeadlessWaveResult {
    bool is_won = false;
    // The end flag that decided it: gameMarblesCleared, gameTimeOut, gameEnergyOut,
    // gameMarblesOut, "running" when the bound came first, or "not-played" when the bound
    // allowed no tick at all.
    std::string cause = "running";
    std::int64_t score = 0;     // gameWaveScore
    std::int64_t sent = 0;      // gameNbSent: the marbles the player paid for
    std::int64_t cleared = 0;   // gameNbCleared
    // The marbles the world reported popped, target-popped or set burning away in fire
    // mode, counted apart from the statistics: what the cleared count must agree with.
    std::int64_t counted_cleared = 0;
    double time = 0.0;          // gameTime, the wave clock in seconds
    int ticks = 0;
    // ball_world_hash of the ball world when the wave ended: where two builds play apart,
    // it shows at once, long before a score does.
    std::uint64_t balls = 0;
    friend bool operator==(const HeadlessWaveResult&, const HeadlessWaveResult&) = default;
};

// Passes the world's reports on to the statistics and counts, apart from them, the marbles
// the rules clear: popped, target-popped, or set burning away in fire mode. A burning comet
// was never on the planet and clears nothing. Put in place of the world's reports once the
// world is made.
class ClearedTally : public SessionReports {
public:
    explicit ClearedTally(SessionReports& statistics) : inner_(statistics) {}
    std::int64_t cleared = 0;

    void update(const TickReport& r) override { inner_.update(r); }
    void marble_sent(const MarbleSentReport& r) override { inner_.marble_sent(r); }
    void marble_landed(const MarbleReport& r) override { inner_.marble_landed(r); }
    void marble_ignited(const MarbleReport& r) override {
        if (r.mode == MarbleMode::fire) ++cleared;
        inner_.marble_ignited(r);
    }
    void marble_explode(const ExplosionReport& r) override { inner_.marble_explode(r); }
    void marble_change_state(const StateChangeReport& r) override {
        if (r.state == MarbleState::pop || r.state == MarbleState::pop_target) ++cleared;
        inner_.marble_change_state(r);
    }
    void marble_popping(const PoppingReport& r) override { inner_.marble_popping(r); }
    void planet_collision(const ContactReport& r) override { inner_.planet_collision(r); }
    void marble_collision(const ContactReport& r) override { inner_.marble_collision(r); }
    void marble_takeoff(const TakeoffReport& r) override { inner_.marble_takeoff(r); }
    void marble_apex(const ApexReport& r) override { inner_.marble_apex(r); }

private:
    SessionReports& inner_;
};

// FNV-1a over the bits of every live ball's committed position, position and velocity.
std::uint64_t ball_world_hash(const BallWorld& w);

// The level catalogue the headless games play from, registered once.
GameModeRegistry& headless_catalogue();

// Plays one wave of `mode` headless (no drawing, no sound). The wave ends as the wave
// session ends it: once the statistics call the game over and it is safe to end. Throws
// korvel::Error for a mode the catalogue does not hold.
HeadlessWaveResult play_headless_wave(const std::string& mode, const HeadlessWaveOptions& options = {});

}  // namespace korvel
