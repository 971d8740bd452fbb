// Chain reactions: what marbles touching each other set off. ChainReactions runs every tick
// and owns the reaction steps, explosions, comets, popping of burning marbles and every
// report to the session; GroupLightning only shows arcs over same-colour groups while the
// world is in fire mode. Both work over the physics driver's per-marble view.
//
// A reaction is a chain of steps queued on a main queue, each run by the tick's drain (a
// step queued during the drain waits for the next tick), plus contact handlers served by
// one walk over the touching pairs per tick.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "foundation/maths.hpp"
#include "foundation/random.hpp"
#include "game/session/wave_info.hpp"
#include "physics/dynamics/marble_dynamics.hpp"

namespace korvel {

// What a finished reaction asks the world to make at the centre marble.
enum class ExplosionAction { none, create_comet, create_volatile_comet };

// What reactions draw and make heard. The world's effects implement it; the defaults do
// nothing, so the rules run headless.
class ReactionEffects {
public:
    virtual ~ReactionEffects() = default;
    // A spark sound of a reaction starts at a position; the answer identifies it for stop.
    virtual int spark_sound(const Vec3& /*position*/) { return 0; }
    virtual int lightning_sound(const Vec3& /*position*/) { return 0; }
    virtual void stop_sound(int /*sound*/) {}
    // One electric arc between two world positions, drawn this tick. `arc` names it: the
    // same arc drawn again in later ticks keeps its own shape between regenerations.
    virtual void lightning_arc(const Vec3& /*from*/, const Vec3& /*to*/, int /*kind*/, double /*alpha*/,
                               std::uint64_t /*arc*/) {}
    // The flare of a popping marble, following the marble.
    virtual void popping_flare(int /*kind*/, std::function<Vec3()> /*position*/) {}
};

struct ChainReactionsOptions {
    SessionReports* wave_info = nullptr;  // absent: nothing is reported
    // The comet rules of the session: comets refused, their speed and the airborne level.
    std::function<bool()> is_game_cant_generate_comet{};
    std::function<double()> game_generated_comet_speed{};
    std::function<int()> game_airborn_level{};
    std::function<void(ExplosionAction, const Vec3&, double speed, int kind)> make_explosion{};
    ReactionEffects* effects = nullptr;
};

// What one tick hands the reactions.
struct ReactionTick {
    Pivot planet_pivot{};
    double global_alpha = 1.0;
    MarbleMode marble_mode = MarbleMode::normal;
    bool is_reset_ignition = false;
    double dt = 0.0;
};

class ChainReactions {
public:
    ChainReactions(MarbleInfoView view, ChainReactionsOptions options);
    ~ChainReactions();
    ChainReactions(const ChainReactions&) = delete;
    ChainReactions& operator=(const ChainReactions&) = delete;

    // One tick; answers true while a reaction is in progress (steps remain queued).
    bool tick(const ReactionTick& in);

    bool is_chain() const { return chain_; }

    struct Reaction;
    using Step = std::function<void(double dt)>;
    using ContactHandler = std::function<void(int a, int b)>;

private:
    void start_reaction(int m, MarbleMode kind);
    void queue_popping(int m);
    Vec3 world_position(int id) const;
    std::shared_ptr<Reaction> make_reaction(int m, MarbleMode kind);
    void count_step(const std::shared_ptr<Reaction>& r);
    void select_step(const std::shared_ptr<Reaction>& r);
    void spark_step(const std::shared_ptr<Reaction>& r, int kind);
    void arc_step(const std::shared_ptr<Reaction>& r, double t);
    void finish(const std::shared_ptr<Reaction>& r);

    MarbleInfoView view_;
    ChainReactionsOptions options_;
    std::vector<Step> steps_;
    std::vector<ContactHandler> handlers_;
    bool chain_ = false;
    std::uint64_t reactions_made_ = 0;
    std::set<int> burning_;
    std::set<int> exploded_;
    Pivot planet_pivot_{};
    MarbleMode marble_mode_ = MarbleMode::normal;
    double alpha_ = 1.0;
};

// The arcs over same-colour groups shown in fire mode. It reports nothing.
class GroupLightning {
public:
    GroupLightning(MarbleInfoView view, ReactionEffects* effects, Random* random);
    ~GroupLightning();
    GroupLightning(const GroupLightning&) = delete;
    GroupLightning& operator=(const GroupLightning&) = delete;

    void tick(const Pivot& planet_pivot, double global_alpha, double dt);

    static constexpr unsigned count_mask = 255, group_bit = 256, seen_bit = 512, struck_bit = 1024;
    // Arcs stay this long after a strike, and a group is struck at most this often.
    static constexpr double arc_time = 0.5;
    static constexpr double strike_period = 1.5;

private:
    Vec3 world_position(int id) const;
    void count_contacts();
    void mark_groups();
    void strike();

    MarbleInfoView view_;
    ReactionEffects* effects_;
    Random* random_;
    std::vector<unsigned> flags_;
    Pivot planet_pivot_{};
    double alpha_ = 1.0;
    std::optional<int> last_, previous_;
    double since_strike_ = 0.0;
    double arc_left_ = 0.0;
    std::uint64_t strikes_ = 0;
    int struck_ = -1;
    int struck_kind_ = -1;
    std::vector<int> members_;
    std::vector<int> sounds_;
};

}  // namespace korvel
