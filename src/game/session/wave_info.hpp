// The statistics of one play session: a table of named signals that turns what the game
// world reports (once per tick, and per marble event) into the wave clock and timer,
// counters, reaction sequences, energy, score, words, awards, emblem rank and end
// conditions. The HUD, the session controllers and the sound design read or listen to
// these signals by name.
//
// Names are resolved when a consumer binds (get_signal, get_event), never per frame: keep
// the answer. The game world reports through the typed SessionReports interface.
#pragma once

#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/maths.hpp"
#include "game/session/awards.hpp"
#include "game/session/emblems.hpp"
#include "game/session/marble_terms.hpp"
#include "signals/signal.hpp"
#include "signals/value.hpp"

namespace korvel {

struct GameMode;

// What the world reports once per tick.
struct TickReport {
    double dt = 0.0;         // game step (slowed by slow motion)
    double actual_dt = 0.0;  // real frame time
    int next_type = -1;      // kind of the next marble to send, -1 for none
    MarbleMode next_mode = MarbleMode::none;
    std::int64_t nb_snapshot_marbles = 0;
    std::int64_t nb_wave_marbles = 0;
    std::int64_t nb_marbles_sent = 0;
    bool is_last_marble_sent = false;  // the wave has no marble left to send
    KindList marbles_on_planet;
    KindList marbles_any;
    MarbleMode marble_mode = MarbleMode::none;
    std::int64_t nb_marbles_ignited = 0;
    std::int64_t nb_comets = 0;
    std::int64_t nb_marbles_frozen_solid = 0;
    bool is_cannot_send = false;  // something burns or reacts
    bool is_cannot_end = false;
    bool is_sending_lock = false;
    bool is_player_alive = false;  // the player acted this tick
    bool is_slow_motion = false;
    bool is_quick_drop = false;
    Pivot camera_pivot = pivot_identity;
    Vec3 camera_velocity;
    Vec3 planet_angular_impulse;
};

struct MarbleSentReport {
    int kind = 0;
    MarbleMode mode = MarbleMode::none;
    Vec3 position;
    MarbleOrigin origin = MarbleOrigin::none;
};
// A landing or an ignition.
struct MarbleReport {
    int kind = 0;
    MarbleMode mode = MarbleMode::none;
    Vec3 position;
};
struct ExplosionReport {
    int kind = 0;
    ExplosionCause cause = ExplosionCause::other;
    Vec3 position;
};
struct StateChangeReport {
    int kind = 0;
    MarbleMode mode = MarbleMode::none;
    Vec3 position;
    MarbleState state = MarbleState::other;
    // With state other: the kind a white marble took from the marble it touched.
    std::optional<int> taken_kind{};
};
struct PoppingReport {
    int kind = 0;
    Vec3 position;
};
// A marble hitting the planet or another marble.
struct ContactReport {
    Vec3 position;
    double strength = 0.0;
};
struct TakeoffReport {
    std::function<Vec3()> position;
    Vec3 velocity;
};
struct ApexReport {
    std::function<Vec3()> position;
};

// The reports the game world makes to its session. The world holds this interface so that
// a test can put a recorder in place of the statistics.
class SessionReports {
public:
    virtual ~SessionReports() = default;
    virtual void update(const TickReport& r) = 0;
    // Every launched marble: wave marbles, set-up marbles and the comets of explosions.
    virtual void marble_sent(const MarbleSentReport& r) = 0;
    virtual void marble_landed(const MarbleReport& r) = 0;
    virtual void marble_ignited(const MarbleReport& r) = 0;
    virtual void marble_explode(const ExplosionReport& r) = 0;
    virtual void marble_change_state(const StateChangeReport& r) = 0;
    // A burning marble dissolving (sent while it pops).
    virtual void marble_popping(const PoppingReport& r) = 0;
    virtual void planet_collision(const ContactReport& r) = 0;
    virtual void marble_collision(const ContactReport& r) = 0;
    virtual void marble_takeoff(const TakeoffReport& r) = 0;
    virtual void marble_apex(const ApexReport& r) = 0;
};

enum class SessionAction { wave_prestart, wave_start, wave_end, game_end };
// How a reaction sequence ended, by its number of explosions (0, 1, 2 or more).
enum class SeqAction { no_action, minor_action, major_action };
enum class TimerLow { none, getting_low, low, really_low };

std::string_view to_string(SeqAction a);
std::string_view to_string(TimerLow t);

// Statistics carried from wave to wave and saved with a game in progress.
inline constexpr std::string_view KorvelGameStatsVars[] = {
    "gameScore",          "gameEnergy",           "gameWords",
    "gameAwards",         "gameBfEmblemWon",      "gameTimeWorld",
    "gameNbSentWorld",    "gameNbClearedWorld",   "gameNbExplosionsWorld",
    "gameMaxSeqNbClearedWorld", "gameMaxSeqNbExplosionsWorld"};
// Statistics that only grow over a world.
inline constexpr std::string_view KorvelMonotoneGameStatsVars[] = {
    "gameScore", "gameAwards", "gameNbClearedWorld", "gameNbExplosionsWorld", "gameMaxSeqNbClearedWorld",
    "gameMaxSeqNbExplosionsWorld"};
// Statistics of one wave.
inline constexpr std::string_view KorvelWaveStatsVars[] = {
    "gameWaveScore", "gameTime", "gameNbSent", "gameNbCleared", "gameNbExplosions", "gameMaxSeqNbCleared",
    "gameMaxSeqNbExplosions"};

// Statistic values by name, as stored and exported.
using StatsTable = std::map<std::string, Value, std::less<>>;

class KorvelWaveInfo final : public SessionReports {
public:
    KorvelWaveInfo();
    ~KorvelWaveInfo() override;
    KorvelWaveInfo(const KorvelWaveInfo&) = delete;
    KorvelWaveInfo& operator=(const KorvelWaveInfo&) = delete;

    // ---- Binding by name (throws korvel::Error for an unknown name or another type) ----

    // The value signal registered under name. The signal keeps the statistics alive.
    template <class T>
    SignalPtr<T> get_signal(std::string_view name) const {
        return std::static_pointer_cast<Signal<T>>(lookup(name, typeid(Signal<T>), "a value signal of another type"));
    }
    // The current value of the yes-or-no statistic registered under name.
    bool flag(std::string_view name) const { return get_signal<bool>(name)->get(); }
    // The event registered under name.
    template <class... A>
    std::shared_ptr<Event<A...>> get_event(std::string_view name) const {
        return std::static_pointer_cast<Event<A...>>(lookup(name, typeid(Event<A...>), "an event of other arguments"));
    }
    bool has(std::string_view name) const;
    // Every registered name, in registration order (aliases included).
    std::vector<std::string> names() const;

    // Untyped access for stored statistics and tables. get and set throw korvel::Error for
    // events and for values that have no stored form (pivots, the game mode); set also for
    // a value of the wrong kind.
    Value get(std::string_view name) const;
    void set(std::string_view name, const Value& v);
    std::function<Value()> getter(std::string_view name) const;
    std::function<void(const Value&)> setter(std::string_view name);
    StatsTable export_stats(std::span<const std::string_view> names) const;
    // For every statistic with a stored form, whether a stored value is of its kind (false,
    // which an import skips, is always accepted). The checks hold no statistics object.
    static std::map<std::string, std::function<bool(const Value&)>, std::less<>> stored_kinds();
    // Sets each named statistic from the table, skipping false entries. An entry that does
    // not import (an unknown name, a value of the wrong kind) is dropped on its own and the
    // others still import, so a damaged saved game costs only its damaged statistics. The
    // dropped names are answered and, when there are any, named in one notice on `notices`.
    std::vector<std::string> import_stats(const StatsTable& table, std::ostream* notices = &std::cerr);

    // Steps of the session: prestart (the wave is laid out), start, end of wave, end of game.
    void send(SessionAction action);
    // The session's game mode; its time limit, title, energy and thresholds follow it.
    void set_game_mode(const GameMode* mode);
    // A key press ends the player's silence (the host wires the window's key events here).
    void key_event();

    // ---- Current values ----
    double time() const;
    std::int64_t nb_incoming() const;
    Vec3 last_explosion_position() const;
    std::int64_t nb_marbles_left() const;
    std::int64_t nb_airborn_fire() const;
    bool is_last_marble_sent() const;
    double time_last_marble_sent() const;
    double time_player_silent() const;
    bool is_cannot_send() const;
    // What the sequence just finished measured, and the awards it earns (none when the wave
    // stopped being played under it). The sequence's statistics are kept until its awards
    // have been shown.
    ChainMeasures chain_measures() const;
    AwardList measure_chain_awards() const;

    // ---- Reports of the game world ----
    void update(const TickReport& r) override;
    void marble_sent(const MarbleSentReport& r) override;
    void marble_landed(const MarbleReport& r) override;
    void marble_ignited(const MarbleReport& r) override;
    void marble_explode(const ExplosionReport& r) override;
    void marble_change_state(const StateChangeReport& r) override;
    void marble_popping(const PoppingReport& r) override;
    void planet_collision(const ContactReport& r) override;
    void marble_collision(const ContactReport& r) override;
    void marble_takeoff(const TakeoffReport& r) override;
    void marble_apex(const ApexReport& r) override;

    struct State;

private:
    std::shared_ptr<void> lookup(std::string_view name, std::type_index type, const char* mismatch) const;
    std::shared_ptr<State> s_;
};

// ---- Stored statistics -----------------------------------------------------------------

namespace KorvelStats {
// Combines two stored values of a statistic into the better one; nothing for a statistic
// that has no rule. A value that is not of the statistic's kind loses to the other.
std::function<Value(const Value&, const Value&)> best(std::string_view name);
}  // namespace KorvelStats

// One line of the statistics panel: its label and the wave's and the session's value.
struct StatsLine {
    std::string label_tag;
    std::string value;
    std::string world_value;
};
// The lines of the statistics panel for a table of stored statistics ("" where absent).
std::vector<StatsLine> korvel_format_stats(const StatsTable& table);
// The same lines for a world's statistics, each line's value the world's own, written
// for the player (times as minutes and seconds, points grouped by thousands).
std::vector<StatsLine> korvel_format_world_stats(const StatsTable& table);

// Conversions between stored values and the typed values of the statistics.
Value to_value(const AwardList& awards);
Value to_value(const Words& words);
// Nothing when v is not an award list or a word list.
std::optional<AwardList> awards_from_value(const Value& v);
std::optional<Words> words_from_value(const Value& v);

}  // namespace korvel
