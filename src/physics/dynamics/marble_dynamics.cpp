/*
 * Steps a ball world once per game tick and keeps two stores beside it, both indexed by ball id:
 * optional records of game facts with contact results, and flat arrays of the last reported
 * positions. The expected cycle is to create a ball, give its facts with ball_set_info, call
 * update, then read the results. Facts must be given again before each update, because the contact
 * counters add up until a new record replaces the old one. Accessors read these stores rather than
 * the world for positions and results, so they show the state as of the last update or creation.
 */
#include "physics/dynamics/marble_dynamics.hpp"

#include <cmath>
#include <cstdio>

namespace korvel {

namespace {

// Also guards the raw indexing of the position arrays, where slot id starts at float 4 * id.
bool valid_marble_id(int id) { return id >= 0 && id < MarbleDynamics::nb_max_marbles; }

// 1 / lerp(1/a, 1/b, t): blends two attractions on their reciprocals. Parameters that have
// no reciprocal fall back to blending the values themselves rather than to a NaN.
float blend_reciprocal(float a, float b, float t) {
    // Written as a negated test so that a NaN takes this branch as well as zero and negative
    // values.
    if (!(a > 0) || !(b > 0)) return a + (b - a) * t;
    float ia = 1.0f / a, ib = 1.0f / b;
    // With a = 10, b = 40 and t = 0.5 this gives 1 / (0.1 - 0.0375) = 16, where a plain blend
    // would give 25.
    return 1.0f / (ia + (ib - ia) * t);
}

}  // namespace

// Both limits belong to the finer plan: 0.04 gives three steps, 0.02 gives two of 0.01. The last
// fraction in use is 1 in every plan, so the planet's turn ends at its current pose; entries
// beyond count are padding.
SubStepPlan plan_sub_steps(float dt) {
    // Thirds and halves cover the frame time exactly, so no part of a slow frame is lost.
    if (dt >= 0.04f) return {3, dt / 3.0f, {1.0f / 3.0f, 2.0f / 3.0f, 1.0f}};
    if (dt >= 0.02f) return {2, 0.5f * dt, {0.5f, 1.0f, 1.0f}};
    return {1, dt, {1.0f, 1.0f, 1.0f}};
}

std::optional<PlanetAttraction> attraction_for(const UpdateParams& p) {
    if (p.use_level_gravity) {
        if (!p.gravity) return std::nullopt;
        const GravityParameters& g = *p.gravity;
        // The override replaces both blends with 1, which selects airborn_magnet for both
        // constants whatever the caller passed.
        float t_air = p.magnet_override ? 1.0f : p.air_blend;
        float t_mag = p.magnet_override ? 1.0f : p.magnet_blend;
        return PlanetAttraction{blend_reciprocal(g.airborn, g.airborn_magnet, t_air),
                                blend_reciprocal(g.airborn, g.airborn_magnet, t_mag),
                                g.grounded,
                                g.grounded_solo,
                                g.magnetic_radius,
                                g.magnetic};
    }
    if (p.strong_attraction) return PlanetAttraction{25.0f, std::nullopt, 25.0f, 25.0f, 5.0f, 5.0f};
    return PlanetAttraction{25.0f, std::nullopt, 0.0f, 0.0f, 0.0f, 0.0f};
}

// ---- the accessor view --------------------------------------------------------------

bool MarbleInfoView::marble_exists(int id) const { return d_->info(id) != nullptr; }
// In these predicates a missing record reads as false, so a false answer does not prove that the
// marble exists; marble_exists tells the two apart.
bool MarbleInfoView::is_marble_exploded(int id) const { auto m = d_->info(id); return m && m->facts.exploded; }
bool MarbleInfoView::is_marble_ignited(int id) const { auto m = d_->info(id); return m && m->facts.ignited; }
bool MarbleInfoView::is_marble_comet(int id) const { auto m = d_->info(id); return m && m->facts.comet; }
bool MarbleInfoView::is_marble_virgin(int id) const { auto m = d_->info(id); return m && m->facts.virgin; }
bool MarbleInfoView::is_marble_colliding(int id) const { auto m = d_->info(id); return m && m->nb_collisions > 0; }

std::optional<int> MarbleInfoView::marble_type(int id) const {
    auto m = d_->info(id);
    return m ? std::optional<int>(m->facts.type) : std::nullopt;
}

// Needs a valid slot number but no record, so a ball just created answers before its first
// ball_set_info.
std::optional<Vec3> MarbleInfoView::marble_local_position(int id) const {
    if (!valid_marble_id(id)) return std::nullopt;
    const float* p = d_->local_.data() + 4 * id;
    return Vec3{p[0], p[1], p[2]};
}

// Overwrites any change already requested, so the last caller wins. The request stays until
// ball_set_info or destroy_ball drops the record.
bool MarbleInfoView::marble_state_change(int id, const StateChange& change) const {
    MarbleInfo* m = d_->info_at(id);
    if (!m) return false;
    m->change_state = change;
    return true;
}

std::optional<int> MarbleInfoView::last_marble_created() const { return d_->last_marble_created(); }

// ---- the driver ---------------------------------------------------------------------

MarbleDynamics::MarbleDynamics() : world_(BallWorld::create()) { world_->init(); }

// The pointer leads into the record array itself: it must not be kept across destroy_ball, which
// ends the record.
const MarbleInfo* MarbleDynamics::info(int id) const {
    return valid_marble_id(id) && info_[std::size_t(id)] ? &*info_[std::size_t(id)] : nullptr;
}

MarbleInfo* MarbleDynamics::info_at(int id) {
    return valid_marble_id(id) && info_[std::size_t(id)] ? &*info_[std::size_t(id)] : nullptr;
}

bool MarbleDynamics::set_shape(const ShapeSetup& setup) {
    // Applied before the shape is tried, so the speed changes even when the installation fails.
    world_->set_moving_speeds(0.2f, setup.surface_min_speed.value_or(4.0f));
    struct Install {
        BallWorld& world;
        bool operator()(const std::monostate&) const {
            std::fputs("BallsCollisionPhysic_InitShape - No compiled shape...\n", stderr);
            return false;
        }
        bool operator()(const NG3DArgs& a) const {
            if (BallsCollisionPhysic_InitShapeNG3D(world, physics_shape_step, a)) return true;
            std::fputs("BallsCollisionPhysic_InitShapeNG3D - Wrong arguments...\n", stderr);
            return false;
        }
        bool operator()(const NG2DArgs& a) const {
            if (BallsCollisionPhysic_InitShapeNG2D(world, physics_shape_step, a)) return true;
            std::fputs("BallsCollisionPhysic_InitShapeNG2D - Wrong arguments...\n", stderr);
            return false;
        }
        bool operator()(const UnionOf2Args& a) const {
            if (BallsCollisionPhysic_InitShapeUnionOf2(world, physics_shape_step, a)) return true;
            std::fputs("BallsCollisionPhysic_InitShapeUnionOf2 - Wrong arguments...\n", stderr);
            return false;
        }
    };
    // The visitor's own answer is dropped; the world is asked instead whether it holds a shape.
    std::visit(Install{*world_}, setup.compiled_shape);
    return world_->has_shape();
}

int MarbleDynamics::create_ball(const MarbleBall& ball) {
    int id = world_->create_ball(BallDef{.position = ball.position,
                                         .velocity = ball.velocity,
                                         .movable = ball.movable,
                                         .pass_through = ball.pass_through,
                                         .keep_velocity = ball.keep_velocity});
    // A refusal leaves last_created_ and the position arrays untouched.
    if (id < 0) return no_ball;
    last_created_ = id;
    // Until the next update reports it, the new ball's slot would still show where the
    // slot's previous ball was.
    Vec3 p = *world_->ball_get_position(id);
    // The basis vectors are the planet's axes in world space, so the weighted sum turns a local
    // point into a global one. With basis[0] = (0, 1, 0), the local point (2, 0, 0) becomes (0, 2,
    // 0).
    auto basis = world_->basis();
    Vec3 w = p.x * basis[0] + p.y * basis[1] + p.z * basis[2];
    float* l = local_.data() + 4 * id;
    float* g = global_.data() + 4 * id;
    l[0] = p.x, l[1] = p.y, l[2] = p.z;
    g[0] = w.x, g[1] = w.y, g[2] = w.z;
    return id;
}

bool MarbleDynamics::destroy_ball(int id) {
    if (!valid_marble_id(id)) return false;
    // The record goes even if the world then reports no such ball, so facts cannot pass to the
    // slot's next ball.
    info_[std::size_t(id)].reset();
    return world_->destroy_ball(id);
}

bool MarbleDynamics::ball_set_info(int id, const MarbleFacts& facts) {
    if (!valid_marble_id(id)) return false;
    // Starting from a fresh record clears the counters, the ignition delay and any pending state
    // change along with the old facts.
    MarbleInfo fresh;
    fresh.id = id;
    fresh.facts = facts;
    info_[std::size_t(id)] = fresh;
    return true;
}

bool MarbleDynamics::ball_set_properties(int id, const MarbleProperties& p) {
    BallPropertyChange change;
    change.movable = p.movable;
    change.hold_at_rest = p.hold_at_rest;
    change.air_magnet = p.air_magnet;
    change.keep_velocity = p.keep_velocity;
    return world_->ball_set_properties(id, change);
}

bool MarbleDynamics::ball_set_position(int id, const Vec3& position) { return world_->ball_set_position(id, position); }

std::optional<Vec3> MarbleDynamics::ball_get_position(int id) const {
    // destroy_ball does not clear the slot's floats, so use is checked before they are read. A
    // move by ball_set_position shows here after the next update.
    if (!world_->is_in_use(id)) return std::nullopt;
    const float* g = global_.data() + 4 * id;
    return Vec3{g[0], g[1], g[2]};
}

bool MarbleDynamics::ball_is_colliding_with_planet(int id) const { return world_->ball_colliding_with_planet(id); }

std::optional<int> MarbleDynamics::ball_get_nb_marble_collisions(int id) const {
    auto m = info(id);
    return m ? std::optional<int>(m->nb_collisions) : std::nullopt;
}
std::optional<int> MarbleDynamics::ball_get_any_fire_count(int id) const {
    auto m = info(id);
    return m ? std::optional<int>(m->any_fire_count) : std::nullopt;
}
std::optional<float> MarbleDynamics::ball_get_neighbor_ignition_delay(int id) const {
    auto m = info(id);
    return m ? std::optional<float>(m->neighbor_ignition_delay) : std::nullopt;
}
std::optional<int> MarbleDynamics::ball_get_ignited_contacts(int id) const {
    auto m = info(id);
    return m ? std::optional<int>(m->ignited_contacts) : std::nullopt;
}
std::optional<StateChange> MarbleDynamics::ball_get_new_state(int id) const {
    // Nothing is answered both for a missing record and for a record without a request.
    auto m = info(id);
    return m ? m->change_state : std::nullopt;
}

// ---- update -------------------------------------------------------------------------

UpdateResult MarbleDynamics::update(const UpdateParams& p) {
    SubStepPlan plan = plan_sub_steps(p.dt);
    std::optional<PlanetAttraction> attraction = attraction_for(p);
    float max_speed = (p.friction ? *p.friction : default_friction_param).terminal_velocity;
    for (int k = 0; k < plan.count; ++k) {
        // Contacts are rebuilt in every sub-step, since the previous one moved the balls.
        world_->update_ball_contacts(physics_contact_distance, physics_contact_distance);
        // Running the rules in the last sub-step alone keeps a touching pair from being counted up
        // to three times in a slow frame.
        if (k == plan.count - 1) apply_contact_rules();
        world_->begin_physic_step(p.fixed_rate, p.no_step, plan.length);
        // With two sub-steps the planet stands halfway between its poses in the first and at
        // planet_now in the second.
        Quat q = lerp(p.planet_previous.Q, p.planet_now.Q, plan.fractions[std::size_t(k)]);
        Vec3 x = transform(q, Vec3{1, 0, 0}), y = transform(q, Vec3{0, 1, 0}), z = transform(q, Vec3{0, 0, 1});
        if (p.set_rotation) world_->set_world_rotation(x, y, z);
        else world_->change_world_rotation(x, y, z);
        // Forces are added before the velocity is evaluated, and the velocity before the position,
        // so each stage works on the result of the one before.
        if (attraction) world_->add_planet_attraction_forces(*attraction);
        if (p.friction)
            world_->add_friction_forces(p.friction->airborn, p.friction->grounded_solo, p.friction->grounded);
        world_->evaluate_velocity();
        world_->evaluate_position();
        world_->update_collisions(physics_marble_diameter, max_speed);
        world_->end_physic_step(p.damping);
        world_->add_surfaces_from_ball_contacts(1.0f);
    }
    // Copied out after the loop, so the contact rules above still see the positions of the
    // previous update or of creation.
    world_->get_local_positions(local_);
    int n = world_->get_global_positions(global_);
    return {n, plan.count};
}

// The rules run once per update on every touching pair, in both directions, over the facts
// the gameplay core gave with ball_set_info.
void MarbleDynamics::apply_contact_rules() {
    world_->for_each_ball_contact([this](int id1, int id2) {
        MarbleInfo* m1 = info_at(id1);
        MarbleInfo* m2 = info_at(id2);
        // A ball without a record takes no part, and its partner does not count it either.
        if (!m1 || !m2) return;
        contact_rule(*m1, *m2);
        contact_rule(*m2, *m1);
    });
}

// Writes results into a and reads only the facts of b, so the order of the two calls for a pair
// does not matter.
void MarbleDynamics::contact_rule(MarbleInfo& a, const MarbleInfo& b) {
    if (!b.facts.virgin) ++a.nb_collisions;
    if (a.facts.type == Korvel_WhiteMarble) {
        // A white marble takes the colour of the first coloured marble it really touches.
        if (b.facts.type != Korvel_WhiteMarble && b.facts.type != Korvel_BlackMarble && !a.change_state) {
            // Compares the squared distance of the centres with 1, a separate test from the
            // contact list's own distance. Offsets of 0.6 and 0.7 give 0.85 and pass; 0.6 and 0.8
            // reach 1 and do not.
            const float* pa = local_.data() + 4 * a.id;
            const float* pb = local_.data() + 4 * b.id;
            float dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
            if (dx * dx + dy * dy + dz * dz < 1.0f) a.change_state = NewKind{b.facts.type};
        }
        // White marbles leave here, so they count collisions but never gather fire counts or an
        // ignition delay.
        return;
    }
    if (a.facts.type == b.facts.type) {
        if (b.facts.exploded) return;
        if (b.facts.ignited) ++a.ignited_contacts;
        // A burning neighbour counts as delay 0, which no later neighbour can undercut.
        float d = b.facts.ignited ? 0.0f : b.facts.ignition_delay;
        if (d < 0) return;
        // A negative value means nothing stored yet, so it must not enter the minimum: from -1,
        // neighbours with 0.5 and then 0.3 leave 0.5 and then 0.3.
        a.neighbor_ignition_delay = a.neighbor_ignition_delay < 0 ? d : std::fmin(a.neighbor_ignition_delay, d);
    } else if (b.facts.ignited && !b.facts.exploded && !b.facts.comet) {
        // Comets are left out for other kinds only; a burning comet of the same kind is counted in
        // the branch above.
        ++a.any_fire_count;
        ++a.ignited_contacts;
    }
}

}  // namespace korvel
