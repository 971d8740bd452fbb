/*
 * Keeps the slots of the balls, tracks which of them are close together, and answers ray queries
 * against one shape. A slot goes from free to live in create_ball, to released in destroy_ball,
 * and back to free in update_ball_contacts, which first rebuilds the grid and breaks old pairs.
 * The pair table, the contact sets and the per-ball pair counts record the same facts, so
 * try_add_pair and remove_pair_at change all three together. Ball data stays in planet space, and
 * the queries convert at their edges with to_world and to_planet. validate checks that these
 * structures still agree.
 */
#include "physics/collision/ball_world.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "physics/collision/collision_shape.hpp"
#include "physics/collision/ng2d.hpp"
#include "physics/collision/ng3d.hpp"

namespace korvel {

// BALL_FIXED is the one inverted bit: a default BallDef gives 0, while movable = false with
// keep_velocity = true gives 1 | 16 = 17.
std::uint32_t BallDef::flags() const {
    return (movable ? 0u : BALL_FIXED) | (pass_through ? BALL_PASS_THROUGH : 0u) |
           (hold_at_rest ? BALL_HOLD_AT_REST : 0u) | (air_magnet ? BALL_AIR_MAGNET : 0u) |
           (keep_velocity ? BALL_KEEP_VELOCITY : 0u);
}

std::unique_ptr<BallWorld> BallWorld::create() { return std::make_unique<BallWorld>(); }

BallWorld::BallWorld() {
    grid_key_.fill(not_entered);
    init();
}

BallWorld::~BallWorld() = default;

// ---- shape ----------------------------------------------------------------------------

bool BallWorld::install_shape(std::unique_ptr<Shape> shape) {
    // The old shape goes first, so a null or empty replacement leaves the world with no shape
    // instead of the previous one. Shape contacts the balls already hold are not refreshed here.
    shape_.reset();
    if (shape && shape->has_data()) shape_ = std::move(shape);
    return shape_ != nullptr;
}

bool BallWorld::init_shape(const CollisionShapeData& data) {
    return install_shape(std::make_unique<CollisionShape>(data));
}
bool BallWorld::init_shape_union_of2(float step, const CollisionShapeData& data) {
    return install_shape(std::make_unique<CollisionShapeUnionOf2>(step, data));
}
bool BallWorld::init_shape_ng2d(const NG2DData& data) { return install_shape(std::make_unique<NG2D>(data)); }
bool BallWorld::init_shape_ng3d(const NG3DData& data) { return install_shape(std::make_unique<NG3D>(data)); }

// ---- lifecycle ------------------------------------------------------------------------

void BallWorld::wipe_slot(int i) {
    // A ball linked to itself ends its chain. Neither the pair table nor grid_key_ is touched
    // here, so the caller has to clear the ball out of both, as init and update_ball_contacts do.
    auto s = std::size_t(i);
    chain_link_[s] = std::uint8_t(i);
    state_[s] = 0;
    committed_[s] = position_[s] = velocity_[s] = force_[s] = {};
    interpolation_start_[s] = interpolation_end_[s] = {};
    // The entries in contacts_ stay behind; the zero count is what puts them out of use.
    contact_count_[s] = 0;
    contact_set_[s] = {};
    ball_contact_count_[s] = 0;
    flatness_[s] = 0;
    flags_[s] = 0;
}

void BallWorld::init() {
    for (int i = 0; i < N; ++i) wipe_slot(i);
    // No ball is left, so none may be left in the grid either.
    grid_.clear();
    // Key 0 is a real grid cell, so a ball that is not entered needs this separate value.
    grid_key_.fill(not_entered);
    basis_ = {Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, Vec3f{0, 0, 1}};
    delta_ = basis_;
    dt_ = 1.0f / 60.0f;
    inverse_dt_ = 60.0f;
    start_speed_ = 4.0f;
    stop_speed_ = 0.2f;
    accumulator_ = 0;
    step_active_ = false;
    // Zeroing the count empties the pair table, in step with the contact sets wiped above.
    pair_count_ = 0;
}

int BallWorld::create_ball(const BallDef& def) {
    if (!shape_) return no_ball;
    Vec3f p(def.position), v(def.velocity);
    // A NaN or infinity let in here would spread through distances and grid keys, so it is refused
    // before a slot is taken.
    if (!is_finite(p) || !is_finite(v)) return no_ball;
    for (int i = 0; i < N; ++i) {
        // A released slot is passed over because pairs and the grid may still name its id; reusing
        // it now would hand those to the new ball.
        if (has(i, in_use_bit) || has(i, released_bit)) continue;
        auto s = std::size_t(i);
        wipe_slot(i);
        put(i, in_use_bit, true);
        // All four start at the same point, so the new ball has no path to slide along and no jump
        // to blend.
        committed_[s] = position_[s] = interpolation_start_[s] = interpolation_end_[s] = p;
        velocity_[s] = v;
        flags_[s] = def.flags();
        // Needs the position and flags written above. Pairs with other balls come only with the
        // next update_ball_contacts.
        refresh_shape_contacts(i);
        return i;
    }
    return no_ball;
}

bool BallWorld::destroy_ball(int id) {
    if (!is_in_use(id)) return false;
    // Only the state bits change. From here the ball counts as not live, so a second call answers
    // false, while its pairs and grid entry wait for update_ball_contacts.
    put(id, in_use_bit, false);
    put(id, released_bit, true);
    return true;
}

std::optional<Vec3> BallWorld::ball_get_position(int id) const {
    if (!is_in_use(id)) return std::nullopt;
    return position_[std::size_t(id)].to_vec3();
}

bool BallWorld::ball_set_position(int id, const Vec3& position) {
    Vec3f p(position);
    if (!is_in_use(id) || !is_finite(p)) return false;
    position_[std::size_t(id)] = p;
    return true;
}

int BallWorld::get_local_positions(std::span<float> out) const {
    // The minimum is taken before narrowing to int, so a huge span cannot overflow. A span of 10
    // floats gives n = 2 and its last two floats are never written.
    int n = int(std::min<std::size_t>(out.size() / 4, N));
    for (int i = 0; i < n; ++i) {
        if (!live(i)) continue;
        const Vec3f& p = position_[std::size_t(i)];
        out[std::size_t(4 * i)] = p.x;
        out[std::size_t(4 * i + 1)] = p.y;
        out[std::size_t(4 * i + 2)] = p.z;
    }
    return n;
}

int BallWorld::get_global_positions(std::span<float> out) const {
    int n = int(std::min<std::size_t>(out.size() / 4, N));
    for (int i = 0; i < n; ++i) {
        if (!live(i)) continue;
        Vec3f p = to_world(position_[std::size_t(i)]);
        out[std::size_t(4 * i)] = p.x;
        out[std::size_t(4 * i + 1)] = p.y;
        out[std::size_t(4 * i + 2)] = p.z;
    }
    return n;
}

int BallWorld::get_properties(std::span<std::uint8_t> out) const {
    int n = int(std::min<std::size_t>(out.size(), N));
    for (int i = 0; i < n; ++i)
        if (live(i)) out[std::size_t(i)] = std::uint8_t(flags_[std::size_t(i)] & 0xFFu);
    return n;
}

bool BallWorld::ball_set_properties(int id, std::uint32_t bits, std::uint32_t mask) {
    if (!is_in_use(id)) return false;
    // The touching bit is dropped from the mask, so callers cannot change it. With flags 33, bits
    // 2 and mask 35, the mask becomes 3 and the result is 2 | 32 = 34.
    mask &= ~BALL_TOUCHING_SHAPE;
    auto& f = flags_[std::size_t(id)];
    f = (bits & mask) | (f & ~mask);
    return true;
}

bool BallWorld::ball_set_properties(int id, const BallPropertyChange& change) {
    std::uint32_t bits = 0, mask = 0;
    // An absent value leaves its bit out of the mask, which keeps the ball's current setting.
    // bit_when is the value that sets the bit: movable = true puts BALL_FIXED in the mask but not
    // in bits, and so clears it.
    auto take = [&](const std::optional<bool>& v, std::uint32_t bit, bool bit_when) {
        if (!v) return;
        mask |= bit;
        if (*v == bit_when) bits |= bit;
    };
    take(change.movable, BALL_FIXED, false);
    take(change.pass_through, BALL_PASS_THROUGH, true);
    take(change.hold_at_rest, BALL_HOLD_AT_REST, true);
    take(change.air_magnet, BALL_AIR_MAGNET, true);
    take(change.keep_velocity, BALL_KEEP_VELOCITY, true);
    return ball_set_properties(id, bits, mask);
}

bool BallWorld::ball_colliding_with_planet(int id) const {
    return is_in_use(id) && (flags_[std::size_t(id)] & BALL_TOUCHING_SHAPE) != 0;
}

void BallWorld::rotate_given_balls(const Vec3& x_axis, const Vec3& y_axis, const Vec3& z_axis, std::uint32_t mask) {
    Vec3f X(x_axis), Y(y_axis), Z(z_axis);
    if (!is_finite(X) || !is_finite(Y) || !is_finite(Z)) return;
    // The axes are the images of the unit vectors: with X = (0, 1, 0), the vector (2, 0, 0)
    // becomes (0, 2, 0). They are not normalised, so axes of another length also scale the balls'
    // positions and velocities.
    auto turn = [&](const Vec3f& v) { return v.x * X + v.y * Y + v.z * Z; };
    for (int i = 0; i < N; ++i) {
        auto s = std::size_t(i);
        if (!live(i) || (flags_[s] & mask) == 0) continue;
        // The committed and working positions turn together; turning only one would make the next
        // slide cover the rotation as if the ball had travelled it.
        committed_[s] = turn(committed_[s]);
        position_[s] = turn(position_[s]);
        velocity_[s] = turn(velocity_[s]);
    }
}

int BallWorld::live_balls() const {
    int n = 0;
    for (int i = 0; i < N; ++i) n += live(i) ? 1 : 0;
    return n;
}

std::optional<BallState> BallWorld::ball(int id) const {
    if (!is_in_use(id)) return std::nullopt;
    auto s = std::size_t(id);
    return BallState{committed_[s].to_vec3(), position_[s].to_vec3(), velocity_[s].to_vec3(), flags_[s],
                     flatness_[s],  has(id, moving_bit), has(id, unsupported_bit), has(id, in_grid_bit),
                     int(contact_count_[s]), int(ball_contact_count_[s])};
}

// ---- pairs ------------------------------------------------------------------------------

bool BallWorld::try_add_pair(int i, int j, float distance2) {
    // Requiring i < j gives a pair one single form, which the duplicate test and validate rely on.
    // A full table refuses the pair without any other sign than false.
    if (!valid_id(i) || !valid_id(j) || pair_count_ >= ball_world_max_pairs || !(i < j)) return false;
    // Written as a negated less-than so that a NaN distance is refused too.
    if (!(length2(position_[std::size_t(i)] - position_[std::size_t(j)]) < distance2)) return false;
    if (contact_set_[std::size_t(i)].has(j)) return false;
    pairs_[std::size_t(pair_count_++)] = {std::uint8_t(i), std::uint8_t(j)};
    contact_set_[std::size_t(i)].add(j);
    contact_set_[std::size_t(j)].add(i);
    // A ball has at most 249 partners, so the 8-bit count cannot overflow.
    ++ball_contact_count_[std::size_t(i)];
    ++ball_contact_count_[std::size_t(j)];
    return true;
}

void BallWorld::remove_pair_at(int k) {
    // Copied first, because the last line overwrites this entry. The last pair fills the gap:
    // removing k = 1 of 5 moves entry 4 to place 1, so the table keeps no order and a loop must
    // look at k again.
    BallPair p = pairs_[std::size_t(k)];
    contact_set_[p.a].remove(p.b);
    contact_set_[p.b].remove(p.a);
    --ball_contact_count_[p.a];
    --ball_contact_count_[p.b];
    pairs_[std::size_t(k)] = pairs_[std::size_t(--pair_count_)];
}

void BallWorld::update_ball_contacts(float contact_distance, float break_distance) {
    // The grid is handed the old keys to clear itself, so this has to come before they are
    // overwritten.
    grid_.clear(grid_key_, not_entered);
    grid_key_.fill(not_entered);
    for (int i = 0; i < N; ++i) {
        auto s = std::size_t(i);
        if (!live(i) || (flags_[s] & BALL_PASS_THROUGH)) continue;
        chain_link_[s] = std::uint8_t(i);
        put(i, was_in_grid_bit, has(i, in_grid_bit));
        bool inside = BallGrid::inside(position_[s]);
        put(i, in_grid_bit, inside);
        if (inside) {
            std::uint16_t key = BallGrid::key_of(position_[s]);
            chain_link_[s] = std::uint8_t(grid_.enter(i, key));
            grid_key_[s] = key;
        }
    }

    // A break distance above the contact distance stops pairs from flickering. With contact 1.0
    // and break 1.2, balls 1.1 apart stay paired (1.21 < 1.44) but would not be newly paired (1.21
    // is not below 1.0).
    float b2 = break_distance * break_distance;
    for (int k = 0; k < pair_count_;) {
        BallPair p = pairs_[std::size_t(k)];
        bool broken = !live(p.a) || !live(p.b) || !has(p.a, in_grid_bit) || !has(p.b, in_grid_bit) ||
                      !(length2(position_[p.b] - position_[p.a]) < b2);
        if (broken) remove_pair_at(k);  // the last pair moved here is examined next
        else ++k;
    }

    // Slots are freed only after their pairs are gone. Wiping earlier would zero the pair counts,
    // and remove_pair_at would then take an 8-bit count from 0 to 255.
    for (int i = 0; i < N; ++i)
        if (has(i, released_bit)) wipe_slot(i);

    float a2 = contact_distance * contact_distance;
    Vec3f reach{contact_distance, contact_distance, contact_distance};
    std::array<std::uint8_t, 20> found;
    for (int i = 0; i < N; ++i) {
        if (!live(i) || !has(i, in_grid_bit)) continue;
        const Vec3f& p = position_[std::size_t(i)];
        int n = grid_.query_box(p - reach, p + reach, found);
        for (int f = 0; f < n; ++f) {
            // Balls sharing a cell are chained; the grid reports only the latest of them.
            // Balls enter above in the order of their ids, so a chain goes down the ids, and
            // a pair is only made with a higher id: the chain's rest below i makes none.
            int j = found[std::size_t(f)];
            // If balls 3, 7 and 9 share a cell, the links run 9, 7, 3, and 3 points to itself.
            // Ball 3 tries 9 and 7, ball 7 tries only 9, and ball 9 tries none, so each pair comes
            // up once. The guard bounds the walk even if the links formed a loop.
            for (int guard = 0; guard < N && j > i; ++guard) {
                try_add_pair(i, j, a2);
                int next = chain_link_[std::size_t(j)];
                if (next == j) break;
                j = next;
            }
        }
    }
}

// ---- queries ----------------------------------------------------------------------------

RayCast BallWorld::ball_ray_cast(int id) const {
    RayCast r;
    if (!is_in_use(id) || !shape_) return r;
    // Position and velocity are already in planet space, so only the results need converting.
    Vec3f dir = unit(velocity_[std::size_t(id)]);
    ShapeHit hit = shape_->sweep_with_contact(position_[std::size_t(id)], dir, -dir);
    if (hit.hit) {
        r.nb_collisions = 1;
        r.position = to_world(hit.position).to_vec3();
        r.normal = to_world(hit.normal).to_vec3();
        r.distance = hit.distance;
    }
    return r;
}

RayCast BallWorld::snap_on_planet(const std::optional<Vec3>& point) const {
    RayCast r;
    r.normal = Vec3{0, 0, 1};
    if (!point || !shape_) return r;
    Vec3f q = to_planet(Vec3f(*point));
    // Points from q towards the planet's centre, which is the origin of planet space.
    Vec3f u = unit(-q);
    // A sweep from q to itself collects the surfaces touched at the point; only when there are
    // none does the ray below look for the surface.
    ShapeContacts c = shape_->sweep(q, q);
    Vec3f position = c.position;
    Vec3f normals[3] = {};
    int n = c.count < 3 ? c.count : 3;
    for (int k = 0; k < n; ++k) normals[k] = c.normals[std::size_t(k)];
    if (c.count == 0) {
        // Starts one unit further out than q and looks inward, so a surface slightly above the
        // point can still be found.
        ShapeHit hit = shape_->sweep_with_contact(q - u, u, -u);
        if (hit.hit) {
            n = 1;
            position = hit.position;
            normals[0] = hit.normal;
            r.distance = hit.distance;
        }
    }
    // Can exceed 3, although no more than three normals are copied out.
    r.nb_collisions = c.count > 0 ? c.count : n;
    r.position = to_world(position).to_vec3();
    r.normal = to_world(normals[0]).to_vec3();
    r.normal2 = to_world(normals[1]).to_vec3();
    r.normal3 = to_world(normals[2]).to_vec3();
    // Without a hit, normals[0] has just replaced the default normal, so it is put back.
    if (n == 0) r.normal = Vec3{0, 0, 1};
    return r;
}

RayCast BallWorld::ray_cast(const Vec3& origin, const Vec3& direction) const {
    RayCast r;
    if (!shape_) return r;
    // to_planet takes dot products with the basis axes, which undoes to_world only while those
    // axes are orthonormal. The origin needs no shift, since both spaces share the planet's
    // centre.
    Vec3f d = to_planet(unit(Vec3f(direction)));
    ShapeHit hit = shape_->sweep_with_contact(to_planet(Vec3f(origin)), d, -d);
    if (hit.hit) {
        r.nb_collisions = 1;
        r.position = to_world(hit.position).to_vec3();
        r.normal = to_world(hit.normal).to_vec3();
        r.distance = hit.distance;
    }
    return r;
}

// ---- invariants -----------------------------------------------------------------------

std::string BallWorld::validate() const {
    auto fail = [](const std::string& what, int i) { return what + " (ball " + std::to_string(i) + ")"; };
    std::array<int, N> pairs_of{};
    if (pair_count_ < 0 || pair_count_ > ball_world_max_pairs) return "pair count out of range";
    for (int k = 0; k < pair_count_; ++k) {
        BallPair p = pairs_[std::size_t(k)];
        // Together these two tests keep both ids below N before they are used as indices.
        if (!(p.a < p.b) || p.b >= N) return fail("pair not ordered", p.a);
        if (!contact_set_[p.a].has(p.b) || !contact_set_[p.b].has(p.a)) return fail("pair missing from contact set", p.a);
        // Compares every two pairs, which is about 3.1 million comparisons for a full table of
        // 2500.
        for (int m = k + 1; m < pair_count_; ++m)
            if (pairs_[std::size_t(m)].a == p.a && pairs_[std::size_t(m)].b == p.b) return fail("pair twice", p.a);
        ++pairs_of[p.a];
        ++pairs_of[p.b];
    }
    std::array<int, BallGrid::nb_nodes / 2> per_leaf{};
    int entered = 0;
    for (int i = 0; i < N; ++i) {
        auto s = std::size_t(i);
        if (has(i, in_use_bit) && has(i, released_bit)) return fail("slot both live and released", i);
        if (pairs_of[s] != ball_contact_count_[s]) return fail("ball contact count disagrees with pairs", i);
        int set_size = 0;
        for (std::uint64_t w : contact_set_[s].bits) set_size += std::popcount(w);
        if (set_size != pairs_of[s]) return fail("contact set disagrees with pairs", i);
        if (contact_count_[s] > ball_max_contacts) return fail("contact list overflow", i);
        if (grid_key_[s] != not_entered) {
            // A destroyed ball stays entered until the next contact update rebuilds the grid.
            if (!live(i) && !has(i, released_bit)) return fail("free slot still in the grid", i);
            ++per_leaf[grid_key_[s]];
            ++entered;
        }
        if (!live(i)) continue;
        if (!is_finite(position_[s]) || !is_finite(committed_[s]) || !is_finite(velocity_[s]))
            return fail("non-finite position or velocity", i);
        // The negated form makes a NaN flatness fail as well.
        if (!(flatness_[s] >= 0 && flatness_[s] <= 1.0001f)) return fail("flatness out of range", i);
    }
    if (grid_.total() != entered) return "grid root count " + std::to_string(grid_.total()) + " != " + std::to_string(entered);
    // Every node counts what lies below it and names a ball entered below it.
    for (std::uint32_t n = 0; n < BallGrid::nb_nodes - 1; ++n) {
        // Nodes below 0x8000 are leaves, indexed by key. The children of an inner node n are 2n
        // and 2n + 1 cut to 16 bits: 0x8000 has leaves 0 and 1, and 0xC000 has 0x8000 and 0x8001.
        const BallGrid::Node& node = grid_.node(n);
        int expect = n < 0x8000u ? per_leaf[n]
                                 : grid_.node((2 * n) & 0xFFFFu).count + grid_.node((2 * n + 1) & 0xFFFFu).count;
        if (node.count != expect) return "grid node " + std::to_string(n) + " miscounts";
        if (node.count == 0) continue;
        int id = node.id;
        if (!valid_id(id) || grid_key_[std::size_t(id)] == not_entered) return "grid node " + std::to_string(n) + " names no entered ball";
        // Climbs from the named ball's leaf; the ball lies below n only if the climb meets n
        // before it passes the root.
        std::uint32_t up = grid_key_[std::size_t(id)];
        while (up != n && up != BallGrid::above_root) up = BallGrid::parent(up);
        if (up != n) return "grid node " + std::to_string(n) + " names a ball outside it";
    }
    return {};
}

}  // namespace korvel
