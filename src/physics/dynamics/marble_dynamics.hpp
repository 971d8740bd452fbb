// The marble physics driver: the game-side owner of one ball world. It installs the planet
// shape, keeps a record of game facts next to each ball, steps the physics of one game tick
// in one to three sub-steps, runs the marble-to-marble contact rules once per tick and hands
// positions, contacts and per-marble results to the gameplay core and the reactions.
//
// Ball ids are the world's slot indices. Every operation taking an id answers a failure
// value (false, nothing) for an id that names no marble, so a refused creation (-1) or a
// stale id can never crash or stop the game.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <variant>

#include "foundation/maths.hpp"
#include "physics/collision/ball_world.hpp"
#include "physics/collision/binding.hpp"
#include "physics/dynamics/marble_kinds.hpp"

namespace korvel {

// The arrays of a compiled union-of-two shape (the same fields as a plain grid shape).
struct UnionOf2Args : CollisionShapeArgs {};

// A compiled planet shape, by the collision class it is built into.
using CompiledShapeArgs = std::variant<std::monostate, NG3DArgs, NG2DArgs, UnionOf2Args>;

struct ShapeSetup {
    CompiledShapeArgs compiled_shape{};
    // The speed a marble resting on the surface must exceed to start moving; absent: 4.0.
    std::optional<float> surface_min_speed{};
};

// A new marble's ball.
struct MarbleBall {
    Vec3 position{};  // planet space
    Vec3 velocity{};
    bool movable = true;
    bool pass_through = false;
    bool keep_velocity = false;
};

// The properties the gameplay core changes while a marble lives (pass-through and the
// shape-contact bit are left as they are).
struct MarbleProperties {
    bool movable = true;
    bool keep_velocity = false;
    bool hold_at_rest = false;
    bool air_magnet = false;
};

// What the gameplay core tells the driver about a marble before each update.
struct MarbleFacts {
    int type = 0;  // marble kind
    bool comet = false;
    bool virgin = false;
    bool exploded = false;
    bool ignited = false;
    float ignition_delay = -1.0f;  // negative: none
};

// A change of state requested for a marble: a named one (set by the reactions), or the
// kind a white marble takes from a coloured marble it touched.
enum class StateName { ignite, freeze, pop, pop_target, popping };
struct NewKind {
    int kind = 0;
    friend bool operator==(const NewKind&, const NewKind&) = default;
};
using StateChange = std::variant<StateName, NewKind>;

// A marble's facts and the results of the contact rules, renewed by every ball_set_info.
struct MarbleInfo {
    int id = 0;
    MarbleFacts facts{};
    int any_fire_count = 0;                // burning neighbours of other kinds, comets excluded
    float neighbor_ignition_delay = -1.0f;  // smallest ignition delay among same-kind neighbours
    int nb_collisions = 0;                 // touching marbles that are not virgin
    int ignited_contacts = 0;              // touching burning marbles counted by the fire rules
    std::optional<StateChange> change_state{};
};

// One physics update. The blends move the airborne attraction from the level's airborne
// value (0) to its magnet value (1), blended on the reciprocals.
struct UpdateParams {
    std::optional<GravityParameters> gravity = default_gravity_param;    // absent: no attraction
    // Absent: no drag (speeds are still held to the default terminal velocity).
    std::optional<FrictionParameters> friction = default_friction_param;
    Pivot planet_previous{};
    Pivot planet_now{};
    bool use_level_gravity = false;
    bool set_rotation = false;     // set the planet's turn instead of turning within the step
    bool strong_attraction = false;
    float damping = 1.0f;          // velocity factor at the end of each sub-step
    bool magnet_override = false;  // both blends at 1
    float magnet_blend = 0;        // blend of the magnet constant
    float air_blend = 0;           // blend of the airborne constant
    bool fixed_rate = false;
    bool no_step = false;
    float dt = 1.0f / 60.0f;       // frame time
};

struct UpdateResult {
    int nb_positions = 0;  // position slots written (250)
    int nb_sub_steps = 0;
};

// How a frame is cut into sub-steps: three below 25 frames per second, two below 50, else
// one; the sub-steps cover the whole frame and turn the planet at the given fractions.
struct SubStepPlan {
    int count = 1;
    float length = 0;
    std::array<float, 3> fractions{1, 1, 1};
};
SubStepPlan plan_sub_steps(float dt);

// The planet attraction an update applies; nothing when level gravity is asked for without
// gravity parameters.
std::optional<PlanetAttraction> attraction_for(const UpdateParams& params);

class MarbleDynamics;

// The per-marble accessors the reaction rules work with.
class MarbleInfoView {
public:
    explicit MarbleInfoView(MarbleDynamics& dynamics) : d_(&dynamics) {}

    MarbleDynamics& dynamics() const { return *d_; }
    int marbles_vector_length() const { return Marble_Dynamics_NB_MAX_MARBLES; }
    bool marble_exists(int id) const;
    bool is_marble_exploded(int id) const;
    bool is_marble_ignited(int id) const;
    bool is_marble_comet(int id) const;
    bool is_marble_virgin(int id) const;
    std::optional<int> marble_type(int id) const;
    bool is_marble_colliding(int id) const;
    std::optional<Vec3> marble_local_position(int id) const;  // as of the last update
    bool marble_state_change(int id, const StateChange& change) const;
    std::optional<int> last_marble_created() const;
    // Calls f(lower id, higher id) for every touching pair of the world; answers their count.
    template <class F>
    int for_each_marble_contact(F&& f) const;

private:
    MarbleDynamics* d_;
};

class MarbleDynamics {
public:
    static constexpr int nb_max_marbles = Marble_Dynamics_NB_MAX_MARBLES;

    MarbleDynamics();

    // Installs the planet shape; answers whether one is installed. Problems print one line.
    bool set_shape(const ShapeSetup& setup);

    // The new ball's id, or -1 when the world refused it (no shape, or no free slot): the
    // caller keeps that marble out of the physics.
    [[nodiscard]] int create_ball(const MarbleBall& ball);
    // False for an id that names no ball.
    bool destroy_ball(int id);
    // Renews the marble's record; false for an id outside 0..255.
    bool ball_set_info(int id, const MarbleFacts& facts);
    bool ball_set_properties(int id, const MarbleProperties& properties);
    bool ball_set_position(int id, const Vec3& position);
    // World-space position as of the last update (or creation); nothing for a bad id.
    std::optional<Vec3> ball_get_position(int id) const;
    bool ball_is_colliding_with_planet(int id) const;
    std::optional<int> ball_get_nb_marble_collisions(int id) const;
    std::optional<int> ball_get_any_fire_count(int id) const;
    std::optional<float> ball_get_neighbor_ignition_delay(int id) const;
    std::optional<int> ball_get_ignited_contacts(int id) const;
    // The state change the contact rules or the reactions asked for; nothing when none.
    std::optional<StateChange> ball_get_new_state(int id) const;
    const MarbleInfo* info(int id) const;

    UpdateResult update(const UpdateParams& params);

    RayCast snap_on_planet(const std::optional<Vec3>& point) const { return world_->snap_on_planet(point); }
    RayCast ray_cast(const Vec3& origin, const Vec3& direction) const { return world_->ray_cast(origin, direction); }
    // Four floats a ball id (x, y, z, unused), as of the last update.
    std::span<const float> get_local_positions() const { return local_; }
    std::span<const float> get_global_positions() const { return global_; }

    MarbleInfoView expose_marble_info() { return MarbleInfoView(*this); }
    std::optional<int> last_marble_created() const {
        return last_created_ >= 0 ? std::optional<int>(last_created_) : std::nullopt;
    }
    const BallWorld& world() const { return *world_; }

private:
    friend class MarbleInfoView;
    MarbleInfo* info_at(int id);
    void apply_contact_rules();
    void contact_rule(MarbleInfo& a, const MarbleInfo& b);

    std::unique_ptr<BallWorld> world_;
    std::array<std::optional<MarbleInfo>, nb_max_marbles> info_;
    std::array<float, 4 * nb_max_marbles> local_{};
    std::array<float, 4 * nb_max_marbles> global_{};
    int last_created_ = -1;
};

template <class F>
int MarbleInfoView::for_each_marble_contact(F&& f) const {
    return d_->world_->for_each_ball_contact(std::forward<F>(f));
}

}  // namespace korvel
