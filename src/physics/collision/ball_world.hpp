// The ball world: up to 250 balls rolling on, falling onto and bouncing off one collision
// shape, the planet, which the player turns.
//
// Everything inside is planet space (the shape's own frame); the world basis turns it into
// world space. The world is one fixed block of memory: ball slots, the pair table and the
// grid are pools sized once, and no operation of a step allocates. A ball's id is its slot
// index; operations given an id that is out of range or names no live ball do nothing and
// answer a failure value, so a stale or refused id (-1) can never crash the game.
//
// One sub-step, in order: update_ball_contacts, begin_physic_step, change_world_rotation (or
// set_world_rotation), add_planet_attraction_forces, add_friction_forces, evaluate_velocity,
// evaluate_position, update_collisions, end_physic_step, add_surfaces_from_ball_contacts.
// Forces accumulate only between begin_physic_step and evaluate_velocity.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "physics/collision/ball_grid.hpp"
#include "physics/collision/shape.hpp"
#include "physics/collision/shape_data.hpp"

namespace korvel {

inline constexpr int ball_world_max_balls = 250;
inline constexpr int ball_world_max_pairs = 2500;
inline constexpr int ball_max_contacts = 20;
// The id answered when no ball could be made.
inline constexpr int no_ball = -1;
// Contact-list id of the shape (other entries name a ball).
inline constexpr int shape_contact_id = -1;

// Property bits of a ball (the low byte is what get_properties reports).
inline constexpr std::uint32_t BALL_FIXED = 1;           // never moved by the collision step
inline constexpr std::uint32_t BALL_PASS_THROUGH = 2;    // ignores shape and balls until it falls inward
inline constexpr std::uint32_t BALL_HOLD_AT_REST = 4;    // at rest it counts as fixed
inline constexpr std::uint32_t BALL_AIR_MAGNET = 8;      // airborne attraction uses the magnet constant
inline constexpr std::uint32_t BALL_KEEP_VELOCITY = 16;  // velocity is not recomputed after the slide
inline constexpr std::uint32_t BALL_TOUCHING_SHAPE = 32; // set by the world: the shape was touched

// A new ball. Named fields rather than a bit word, so that no caller can invert a flag.
struct BallDef {
    Vec3 position{};  // planet space
    Vec3 velocity{};
    bool movable = true;
    bool pass_through = false;
    bool hold_at_rest = false;
    bool air_magnet = false;
    bool keep_velocity = false;

    std::uint32_t flags() const;
};

// A change of a ball's properties: every field given is set, the others are kept.
struct BallPropertyChange {
    std::optional<bool> movable{};
    std::optional<bool> pass_through{};
    std::optional<bool> hold_at_rest{};
    std::optional<bool> air_magnet{};
    std::optional<bool> keep_velocity{};
};

// The attraction towards the planet's centre. A missing magnet constant is the airborne
// one; a missing solo constant is the grounded one.
struct PlanetAttraction {
    float airborn_cte = 0;
    std::optional<float> airborn_magnet_cte{};
    float grounded_cte = 0;             // grounded balls without marble contacts
    std::optional<float> solo_grounded_cte{};  // grounded balls with at least one marble contact
    float magnetic_radius = 0;
    float magnetic_cte = 0;
};

// The result of the ray and snap queries, in world space. Only a result with
// nb_collisions > 0 carries a position and normals.
struct RayCast {
    std::int32_t nb_collisions = 0;
    Vec3 position{};
    Vec3 normal{};
    Vec3 normal2{};
    Vec3 normal3{};
    float distance = 0;

    bool is_succeded() const { return nb_collisions > 0; }
};

// What tests and debug views may read of one live ball.
struct BallState {
    Vec3 committed_position{};
    Vec3 position{};
    Vec3 velocity{};
    std::uint32_t flags = 0;
    float flatness = 0;
    bool moving = false;
    bool unsupported = false;
    bool in_grid = false;
    int contact_count = 0;       // entries of the contact list (shape and balls)
    int ball_contact_count = 0;  // pairs the ball belongs to
};

class BallWorld {
public:
    // The world takes one allocation for its whole life (about 250 KB).
    static std::unique_ptr<BallWorld> create();

    BallWorld();
    ~BallWorld();
    BallWorld(const BallWorld&) = delete;
    BallWorld& operator=(const BallWorld&) = delete;

    // ---- the shape --------------------------------------------------------------------
    // Each replaces the installed shape (deleting it first). A shape built without data is
    // deleted at once and the world is left without a shape; they answer whether a shape is
    // now installed.
    bool install_shape(std::unique_ptr<Shape> shape);
    bool init_shape(const CollisionShapeData& data);
    bool init_shape_union_of2(float step, const CollisionShapeData& data);
    bool init_shape_ng2d(const NG2DData& data);
    bool init_shape_ng3d(const NG3DData& data);
    bool has_shape() const { return shape_ != nullptr; }
    const Shape* shape() const { return shape_.get(); }

    // ---- balls ------------------------------------------------------------------------
    // Wipes every ball and the pairs; identity basis, dt 1/60, speeds 0.2 and 4.0. The shape
    // stays installed.
    void init();
    // The new ball's id (the lowest free slot), or no_ball when no shape is installed or all
    // 250 slots are taken. A destroyed ball's slot is free again only after the next
    // update_ball_contacts.
    [[nodiscard]] int create_ball(const BallDef& def);
    // False when the id names no live ball.
    bool destroy_ball(int id);
    // The working position (planet space); nothing for an id that names no live ball.
    std::optional<Vec3> ball_get_position(int id) const;
    // Sets the working position; the next collision step slides the ball there from its
    // committed position.
    bool ball_set_position(int id, const Vec3& position);
    // For i < n = min(out.size() / 4, 250): a live ball's planet-space position goes to
    // out[4i .. 4i + 2]; element 4i + 3 and free slots are left untouched. Answers n.
    int get_local_positions(std::span<float> out) const;
    // The same in world space.
    int get_global_positions(std::span<float> out) const;
    // For i < n = min(out.size(), 250): a live ball's low flag byte goes to out[i]. Answers n.
    int get_properties(std::span<std::uint8_t> out) const;
    // flags := (bits & mask) | (flags & ~mask); BALL_TOUCHING_SHAPE stays the world's own.
    bool ball_set_properties(int id, std::uint32_t bits, std::uint32_t mask);
    bool ball_set_properties(int id, const BallPropertyChange& change);
    bool ball_colliding_with_planet(int id) const;
    // For every live ball whose flags meet the mask: committed position, position and
    // velocity := M v with M the matrix of the three axes as given (ignored when not finite).
    void rotate_given_balls(const Vec3& x_axis, const Vec3& y_axis, const Vec3& z_axis, std::uint32_t mask);

    // ---- one step ---------------------------------------------------------------------
    // Rebuilds the grid, breaks pairs that are `break_distance` apart (or whose ball died or
    // left the grid), frees destroyed slots and pairs balls nearer than `contact_distance`.
    void update_ball_contacts(float contact_distance, float break_distance);
    // Opens a step. Fixed rate: dt is 1/60 and the step is active once a whole 1/60 s has
    // accumulated (missed steps collapse into one). Variable: dt is the given length and the
    // step is active when the previous step was variable too. A length that is not positive
    // makes the step inactive rather than dividing by zero.
    void begin_physic_step(bool fixed_rate, bool no_step, float dt);
    // Turns the planet to a new basis within the running simulation: balls in flight keep
    // their world-space course, supported balls are slid along the turning shape. Axes that
    // are not finite or do not span a plane leave the basis as it is.
    void change_world_rotation(const Vec3& x_axis, const Vec3& y_axis, const Vec3& z_axis);
    // Sets the basis without touching any ball.
    void set_world_rotation(const Vec3& x_axis, const Vec3& y_axis, const Vec3& z_axis);
    void add_planet_attraction_forces(const PlanetAttraction& attraction);
    // Drag; the grounded coefficients apply to balls without and with marble contacts.
    void add_friction_forces(float airborn, float grounded_alone, float grounded_in_contact);
    // Mutual attraction of paired balls that both touch the shape.
    void add_balls_attraction_forces(float k);
    void evaluate_velocity();
    void damp_balls_velocity(float k);
    void evaluate_position();
    // Moves every movable ball, in index order, with the slide solver (marble diameter,
    // speed limit of the recomputed velocities).
    void update_collisions(float diameter, float max_speed);
    void end_physic_step(float damping);
    // Adds the ball-ball contact normals of pairs nearer than 1.05 * distance to both balls'
    // contact lists.
    void add_surfaces_from_ball_contacts(float distance);
    // Refreshes the shape contacts of every live ball.
    void snap_balls_on_planet();
    void set_moving_speeds(float stop_speed, float start_speed);

    // ---- contacts and queries ---------------------------------------------------------
    // Calls f(lower id, higher id) once per pair, in pair-table order; answers the pair
    // count. f may call back into the world.
    template <class F>
    int for_each_ball_contact(F&& f) const {
        for (int k = 0; k < pair_count_; ++k) {
            BallPair p = pairs_[std::size_t(k)];
            f(int(p.a), int(p.b));
        }
        return pair_count_;
    }
    int pair_count() const { return pair_count_; }

    // A ray from a live ball along its velocity against the shape.
    RayCast ball_ray_cast(int id) const;
    // The shape surface under a world-space point (none: no hit, normal (0, 0, 1)).
    RayCast snap_on_planet(const std::optional<Vec3>& point) const;
    // A world-space ray against the shape.
    RayCast ray_cast(const Vec3& origin, const Vec3& direction) const;

    // ---- inspection -------------------------------------------------------------------
    std::optional<BallState> ball(int id) const;
    bool is_in_use(int id) const { return valid_id(id) && has(id, in_use_bit); }
    int live_balls() const;
    float dt() const { return dt_; }
    bool step_active() const { return step_active_; }
    float accumulator() const { return accumulator_; }
    std::array<Vec3, 3> basis() const { return {basis_[0].to_vec3(), basis_[1].to_vec3(), basis_[2].to_vec3()}; }
    const BallGrid& grid() const { return grid_; }
    // Checks the world's invariants (pairs and contact sets agree, the grid counts what was
    // entered, values are finite); answers the first broken one, empty when all hold.
    std::string validate() const;

private:
    struct BallPair {
        std::uint8_t a = 0, b = 0;  // a < b
    };
    struct BallContact {
        std::int32_t id = 0;
        Vec3f normal;
    };
    struct BallSet {
        std::array<std::uint64_t, 4> bits{};
        bool has(int i) const { return (bits[std::size_t(i >> 6)] >> (i & 63)) & 1u; }
        void add(int i) { bits[std::size_t(i >> 6)] |= std::uint64_t(1) << (i & 63); }
        void remove(int i) { bits[std::size_t(i >> 6)] &= ~(std::uint64_t(1) << (i & 63)); }
    };
    // Per-ball state bits.
    static constexpr std::uint8_t in_use_bit = 1, released_bit = 2, in_grid_bit = 4, was_in_grid_bit = 8,
                                  moving_bit = 16, unsupported_bit = 32, was_unsupported_bit = 64;
    static constexpr std::uint16_t not_entered = 0xFFFF;
    static constexpr int N = ball_world_max_balls;

    static bool valid_id(int id) { return id >= 0 && id < N; }
    bool has(int i, std::uint8_t bit) const { return (state_[std::size_t(i)] & bit) != 0; }
    void put(int i, std::uint8_t bit, bool on) {
        auto& s = state_[std::size_t(i)];
        s = on ? std::uint8_t(s | bit) : std::uint8_t(s & ~bit);
    }
    bool live(int i) const { return has(i, in_use_bit); }
    bool movable(int i) const;
    void wipe_slot(int i);
    Vec3f to_world(const Vec3f& v) const { return v.x * basis_[0] + v.y * basis_[1] + v.z * basis_[2]; }
    Vec3f to_planet(const Vec3f& v) const { return {dot(v, basis_[0]), dot(v, basis_[1]), dot(v, basis_[2])}; }
    bool try_add_pair(int i, int j, float distance2);
    void remove_pair_at(int k);

    // The solver (ball_solver.cpp).
    void refresh_shape_contacts(int i);
    void move_in_grid(int i);
    void ball_move(int i, float diameter, float max_speed);
    bool slide(int i, float diameter);
    bool slide_step(int i, float diameter, const Vec3f& dir, float& remaining);
    int overlap(int i, const Vec3f& target, float diameter, int ex1, int ex2, int ex3, int ex4) const;
    Vec3f sweep_target(const Vec3f& from, const Vec3f& target) const;

    // ---- hot per-step arrays
    std::array<Vec3f, N> committed_{};
    std::array<Vec3f, N> position_{};
    std::array<Vec3f, N> velocity_{};
    std::array<Vec3f, N> force_{};
    std::array<std::uint32_t, N> flags_{};
    std::array<float, N> flatness_{};
    std::array<std::uint8_t, N> state_{};
    std::array<std::uint8_t, N> chain_link_{};
    std::array<std::uint8_t, N> ball_contact_count_{};
    std::array<std::uint16_t, N> grid_key_{};  // key the ball is entered at, or not_entered
    // ---- colder data: rendering blend, contact lists, pair bookkeeping
    std::array<Vec3f, N> interpolation_start_{};
    std::array<Vec3f, N> interpolation_end_{};
    std::array<std::uint8_t, N> contact_count_{};
    std::array<std::array<BallContact, ball_max_contacts>, N> contacts_{};
    std::array<BallSet, N> contact_set_{};
    int pair_count_ = 0;
    std::array<BallPair, ball_world_max_pairs> pairs_{};
    BallGrid grid_;

    std::array<Vec3f, 3> basis_{Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, Vec3f{0, 0, 1}};
    std::array<Vec3f, 3> delta_{Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, Vec3f{0, 0, 1}};
    std::unique_ptr<Shape> shape_;
    float dt_ = 1.0f / 60.0f;
    float inverse_dt_ = 60.0f;
    float stop_speed_ = 0.2f;
    float start_speed_ = 4.0f;
    float accumulator_ = 0;
    bool step_active_ = false;
};

}  // namespace korvel
