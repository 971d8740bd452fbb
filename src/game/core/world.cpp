/*
 * Builds a game world, creates the marbles, waiting marbles and effects that live in it, and
 * removes them when they are done. New objects go into separate queues and join the live lists
 * only when the matching removal function runs, so creating one during a walk over a live list
 * does not disturb that walk. Chain reactions and group lightning call back into the world through
 * an effects adapter and an explosion callback, both tied to the world's address. The physics
 * dynamics must exist before marbles are created or reactions are wired.
 */
#include "game/core/world.hpp"

#include <cmath>

#include "foundation/error.hpp"
#include "game/marbles/draw_marbles.hpp"

namespace korvel {

namespace {

// The reactions' arcs and sounds go to the effects as they are; a popping marble's flares
// become effects of the world's own, which follow the marble while it lasts.
class WorldReactionEffects final : public ReactionEffects {
public:
    explicit WorldReactionEffects(Korvel& w) : w_(w) {}
    // Without an effects object the sound id returned is 0, and the reactions carry on silently.
    int spark_sound(const Vec3& p) override { return w_.effects ? w_.effects->spark_sound(p) : 0; }
    int lightning_sound(const Vec3& p) override { return w_.effects ? w_.effects->lightning_sound(p) : 0; }
    void stop_sound(int s) override {
        if (w_.effects) w_.effects->stop_sound(s);
    }
    void lightning_arc(const Vec3& a, const Vec3& b, int kind, double alpha, std::uint64_t arc) override {
        if (!w_.effects) return;
        const MarbleDynamics& d = *w_.global->test.motion.dynamics;
        // The surface normal is sampled at both ends and halfway between them. For ends (2,0,0)
        // and (0,2,0) the middle sample is taken at (1,1,0), which lies nearer the centre than
        // either end.
        w_.effects->lightning({.from = a,
                               .to = b,
                               .normal_from = Korvel_Marble_Normal_Up(d, a),
                               .normal_to = Korvel_Marble_Normal_Up(d, b),
                               .normal_mid = Korvel_Marble_Normal_Up(d, 0.5 * (a + b)),
                               .kind = kind,
                               .alpha = alpha,
                               .arc = arc});
    }
    void popping_flare(int kind, std::function<Vec3()> position) override {
        if (w_.effects && position) emit_effect(w_, w_.effects->flare(kind, position(), MarbleMode::ice, false, false), false);
    }

private:
    // The world owns this object, so the reference lasts as long as it is needed, provided the
    // world is never moved to another address.
    Korvel& w_;
};

// Lends the adapter without giving up ownership. It is null until Korvel_new has stored one, so
// the reactions are wired after that.
ReactionEffects* reaction_effects(Korvel& w) { return w.reaction_effects.get(); }

// The direction comets are thrown toward: the viewer's, or straight up before the camera
// has been placed.
// Long enough for a comet at the slowest explosion speed to get clear of its neighbours.
constexpr double comet_launch_time = 0.25;

Vec3 comet_reference(const Korvel& w) {
    const Vec3 eye = camera_pivot(w).T;
    // The limit applies to the squared length, so an eye closer than 1e-6 to the origin counts as
    // not placed. This avoids handing on a direction of no length.
    return length2(eye) > 1e-12 ? eye : Vec3{0, 0, 1};
}

}  // namespace

// Adds the normals of up to three surfaces hit and scales the sum to unit length, so a point in a
// crease gets a direction between its faces: (1,0,0) and (0,1,0) give about (0.71,0.71,0). When
// the cast fails or the normals cancel out, the direction away from the planet's centre is used,
// and (0,1,0) at the centre itself.
Vec3 Korvel_Marble_Normal_Up(const MarbleDynamics& dynamics, const Vec3& position) {
    const Vec3 outward = length2(position) > 1e-12 ? normalize(position) : Vec3{0, 1, 0};
    const RayCast r = dynamics.snap_on_planet(position);
    if (!r.is_succeded()) return outward;
    Vec3 sum = r.normal;
    if (r.nb_collisions > 1) sum = sum + r.normal2;
    if (r.nb_collisions > 2) sum = sum + r.normal3;
    return length2(sum) > 1e-12 ? normalize(sum) : outward;
}

// The mode comes from the caller because the travel sound goes by the marble's launch mode and the
// ignited sound by the world's current one.
MarbleSound marble_sound(const Korvel& w, const Marble& m, MarbleMode mode) {
    return {.ball_id = m.test.motion.id,
            .kind = m.test.logic.type.id.now,
            .mode = mode,
            .is_comet = m.test.logic.type.is_comet.now,
            .is_step_mode = w.global->test.is_step_mode,
            .position = m.test.motion.sound_position};
}

// Until the planet has a pivot the identity stands in, so marbles can be created before the first
// placement.
Pivot planet_pivot(const Korvel& world) {
    return world.Planet_->test.camera_planet_dynamics.pivot.now.value_or(pivot_identity);
}

Pivot camera_pivot(const Korvel& world) {
    return world.Camera_->test.camera_planet_dynamics.pivot.now.value_or(pivot_identity);
}

// Throws before building anything if the game control, input or time is absent. Effects and wave
// info are optional, and later code tests for them.
std::unique_ptr<Korvel> Korvel_new(const KorvelOptions& o) {
    if (!o.game_control) throw Error("Korvel-new: no game control");
    if (!o.input) throw Error("Korvel-new: no input");
    if (!o.time) throw Error("Korvel-new: no time");
    auto w = std::make_unique<Korvel>();
    w->Planet_ = std::make_unique<Planet>();
    w->global = std::make_unique<Global>();
    w->Camera_ = std::make_unique<Camera>();
    w->effects = o.effects;
    w->reaction_effects = std::make_unique<WorldReactionEffects>(*w);
    w->input = o.input;

    Global& g = *w->global;
    g.ftime = o.time;
    g.resources = o.resources;
    g.configuration = o.configuration;
    g.game_control = o.game_control;
    g.sender_positions = o.sender_positions;
    g.texture_detail = o.texture_detail;
    // A borrowed pointer: the wave info has to outlive the world's use of it.
    g.wave_info = o.game_control->wave_info.get();
    g.test.input_control.slow_motion_ratio = 0.01;
    g.test.input_control.slow_motion_blur = 0.8;

    g.test.motion.dynamics = std::make_unique<MarbleDynamics>();
    Korvel* world = w.get();
    KorvelWaveInfo* stats = o.game_control->wave_info.get();
    ChainReactionsOptions ro;
    ro.wave_info = g.wave_info;
    // Without wave info these three callbacks stay empty. With it, each getter is looked up once
    // by name but called at every query, so the reactions read the value at that moment.
    if (stats) {
        auto cant = stats->getter("gameCantGenerateComet?");
        auto speed = stats->getter("gameGeneratedCometSpeed");
        auto level = stats->getter("gameAirbornLevel");
        ro.is_game_cant_generate_comet = [cant] { return cant().truthy(); };
        ro.game_generated_comet_speed = [speed] { return speed().to_number(); };
        ro.game_airborn_level = [level] { return int(level().to_number()); };
    }
    // Captures the plain world pointer, which stays valid when the unique_ptr is returned because
    // the world itself does not move.
    ro.make_explosion = [world](ExplosionAction a, const Vec3& p, double s, int k) { make_explosion(*world, a, p, s, k); };
    ro.effects = reaction_effects(*w);
    // Both reaction objects work from this one view of the dynamics, so the dynamics must be
    // created first and not replaced while they exist.
    MarbleInfoView view = g.test.motion.dynamics->expose_marble_info();
    g.test.logic.info_lightning_function = std::make_unique<ChainReactions>(view, std::move(ro));
    g.test.logic.lightning_function = std::make_unique<GroupLightning>(view, reaction_effects(*w), &w->random);
    return w;
}

// The explosion is drawn for every action, even when no comet follows. If the physics then refuses
// the comet's ball, only the drawing remains.
void make_explosion(Korvel& world, ExplosionAction action, const Vec3& position, double speed, int kind) {
    // Reactions explode marbles by electricity.
    if (world.effects) emit_effect(world, world.effects->explosion(kind, ExplosionCause::electricity, position), false);
    if (action == ExplosionAction::none) return;
    Marble::Options m{.type = kind,
                      .pos = position,
                      .speed = -speed,
                      .mode = MarbleMode::fire,
                      .origin = MarbleOrigin::explosion,
                      .is_comet = true,
                      .is_not_virgin = action == ExplosionAction::create_volatile_comet};
    Korvel_Marble_create(world, m);
}

// Creates the physics ball first, then the marble around it, and queues the marble for
// remove_dead_marbles to add to the live list. The returned pointer survives that move, since only
// the owning pointer changes place, but it dies when the marble is removed. Callers must expect
// null.
Marble* Korvel_Marble_create(Korvel& world, const Marble::Options& o) {
    Global& g = *world.global;
    const Pivot pivot = planet_pivot(world);
    Vec3 local, position;
    // A local position wins over a world one, and with neither the marble starts at the world
    // origin. Both forms are kept, since physics uses the local one and sounds and trails the
    // world one.
    if (o.local_pos) {
        local = *o.local_pos;
        position = transform(pivot, local);
    } else {
        position = o.pos.value_or(Vec3{});
        local = transform(inverse(pivot), position);
    }
    Vec3 velocity{};
    // An explicit velocity wins over a speed; with neither the marble starts at rest.
    if (o.vel) {
        velocity = *o.vel;
    } else if (o.speed) {
        // A launch speed: half across the view and half toward the viewer, so an
        // explosion's comet arcs over the planet on the side the player sees. The
        // explosion hands its speed negated; a comet is thrown off the planet whatever the
        // sign, since one thrown into it lands at once and never flies.
        velocity = Korvel_ExplodingMarbleInitialVelocity(std::abs(*o.speed), position, comet_reference(world));
    }
    // The ball lives in the planet's frame, so the velocity is turned into it too.
    const Vec3 local_velocity = transform(inverse(pivot.Q), velocity);
    const int id = g.test.motion.dynamics->create_ball(
        MarbleBall{.position = local, .velocity = local_velocity, .movable = !o.is_stationary});
    // A refused ball (no shape, no free slot) makes no marble and tells nobody.
    if (id < 0) return nullptr;

    auto m = std::make_unique<Marble>();
    m->parameter = o;
    auto& t = m->test;
    t.editor.is_comet = o.is_comet;
    // Both halves of such a pair start equal, so comparing present with past shows no change on a
    // new marble.
    t.logic.type.is_comet = {o.is_comet, o.is_comet};
    t.editor.is_eternal = {o.is_eternal, o.is_eternal};
    t.logic.type.origin = o.origin;
    // Left undecided unless the options rule it out; nothing here sets it to true.
    t.logic.type.is_virgin = {std::nullopt, std::nullopt};
    if (o.is_not_virgin) t.logic.type.is_virgin = {false, false};
    // Only a comet thrown by an explosion and not marked as volatile gets this launch time; other
    // marbles keep the field's default.
    if (o.is_comet && o.origin == MarbleOrigin::explosion && !o.is_not_virgin) t.motion.launch_time_left = comet_launch_time;
    t.editor.is_stationary = o.is_stationary;
    t.editor.type = o.type;
    t.logic.type.previous_id = o.type;
    t.logic.type.id = {o.type, o.type};
    t.logic.life.is_frozen_solid = o.is_stationary;
    t.motion.is_movable = {!o.is_stationary, !o.is_stationary};
    t.motion.id = id;
    // The second half stays empty because a new marble has no earlier position to compare with.
    t.motion.position = {position, std::nullopt};
    t.motion.local_position = {local, std::nullopt};

    // A marble made without a mode (a set-up marble) leaves the world's mode as it is.
    g.test.logic.box_marble_mode = o.mode;
    ++g.test.logic.box_count;
    *t.motion.sound_position = position;
    if (o.mode == MarbleMode::info) {
        // The marble and its trail effect share this head, so the effect can still read it after
        // the marble is gone.
        t.marble_graphics.trail = std::make_shared<TrailHead>(TrailHead{.position = position});
        if (world.effects) emit_effect(world, world.effects->trail(t.marble_graphics.trail), false);
    }
    // A marble of the starting set-up was never launched: it has no travel sound.
    if (world.effects && !o.is_snapshot) world.effects->marble_travel_sound(marble_sound(world, *m, o.mode), true);
    Marble* raw = m.get();
    world.new_Marble.push_back(std::move(m));
    return raw;
}

// Queues a waiting marble, which joins the live list at the next remove_dead_waiting_marbles. It
// has no physics ball.
PreMarble* Korvel_PreMarble_create(Korvel& world, const PreMarble::Options& o) {
    auto p = std::make_unique<PreMarble>();
    p->parameter = o;
    p->test.rank = o.rank;
    p->test.type = o.type;
    p->test.is_comet = o.is_comet;
    p->test.dir = o.dir;
    PreMarble* raw = p.get();
    world.new_PreMarble.push_back(std::move(p));
    return raw;
}

Particle* Korvel_Particle_create(Korvel& world, std::function<bool(double)> draw) {
    auto p = std::make_unique<Particle>();
    p->draw = std::move(draw);
    Particle* raw = p.get();
    world.new_Particle.push_back(std::move(p));
    return raw;
}

// Same as Korvel_Particle_create but for the separate real-time list, which has its own removal
// pass.
Particle* Korvel_ParticleActualTime_create(Korvel& world, std::function<bool(double)> draw) {
    auto p = std::make_unique<Particle>();
    p->draw = std::move(draw);
    Particle* raw = p.get();
    world.new_ParticleActualTime.push_back(std::move(p));
    return raw;
}

void emit_effect(Korvel& world, GameEffects::EffectDraw draw, bool real_time) {
    // An empty draw function means there is nothing to show, so no particle is made for it.
    if (!draw) return;
    if (real_time)
        Korvel_ParticleActualTime_create(world, std::move(draw));
    else
        Korvel_Particle_create(world, std::move(draw));
}

namespace {
// Drops the finished objects, then appends the new ones without testing them, so each new object
// stays at least until the next call. With live A (finished) and B, and fresh C, the result is B,
// C.
template <class T, class Alive>
void keep_alive_then_join(std::vector<std::unique_ptr<T>>& live, std::vector<std::unique_ptr<T>>& fresh, Alive alive) {
    std::erase_if(live, [&](const std::unique_ptr<T>& o) { return !alive(*o); });
    for (auto& o : fresh) live.push_back(std::move(o));
    // Moving the pointers out leaves null entries behind, which must go or they would join the
    // live list next time.
    fresh.clear();
}
}  // namespace

void remove_finished_effects(Korvel& w) {
    keep_alive_then_join(w.Particle_, w.new_Particle, [](const Particle& p) { return p.test.particle_graphics.is_active; });
}

void remove_finished_real_time_effects(Korvel& w) {
    keep_alive_then_join(w.ParticleActualTime, w.new_ParticleActualTime,
                         [](const Particle& p) { return p.test.particle_graphics.is_active; });
}

void remove_dead_waiting_marbles(Korvel& w) {
    keep_alive_then_join(w.PreMarble_, w.new_PreMarble, [](const PreMarble& p) { return p.test.is_alive; });
}

// Passing true for all empties both the live list and the queue; otherwise only dead live marbles
// go and queued ones join untested.
void remove_dead_marbles(Korvel& w, bool all) {
    MarbleDynamics& d = *w.global->test.motion.dynamics;
    auto remove = [&](Marble& m) {
        // Each marble's ball, trail and sounds are released here while the marble still exists,
        // because its id and options are needed to name them.
        d.destroy_ball(m.test.motion.id);
        if (const auto& trail = m.test.marble_graphics.trail) trail->is_gone = true;
        if (w.effects) {
            // Uses the mode stored at creation, the same one the travel sound was started with.
            w.effects->marble_travel_sound(marble_sound(w, m, m.parameter.mode), false);
            w.effects->marble_ignited_sound(marble_sound(w, m, w.global->test.logic.marble_mode.now), false);
        }
    };
    std::erase_if(w.Marble_, [&](const std::unique_ptr<Marble>& m) {
        if (all || !m->test.is_alive) {
            remove(*m);
            return true;
        }
        return false;
    });
    if (all) {
        // Queued marbles already own a ball and may have a sound playing, so they need the same
        // release as live ones.
        for (auto& m : w.new_Marble) remove(*m);
        w.new_Marble.clear();
    }
    for (auto& m : w.new_Marble) w.Marble_.push_back(std::move(m));
    w.new_Marble.clear();
}

void release_returned_mouse(Korvel& w) {
    if (w.global->mouse.is_returning.past && w.input) w.input->lock_mouse(false);
}

// Removes every marble, but effects and waiting marbles get only their usual pass: those still
// active stay in their lists until the world object itself is freed.
void Korvel_destroy(Korvel& w) {
    remove_finished_effects(w);
    remove_dead_marbles(w, true);
    remove_finished_real_time_effects(w);
    release_returned_mouse(w);
    remove_dead_waiting_marbles(w);
}

}  // namespace korvel
