/*
 * Advances the world by one tick: Korvel_update calls the phases in a fixed order on the shared
 * state under the world's global record. Clock and input come first and fix the game step; then
 * the planet and camera turn, the ball world steps, and its contacts are read back into the
 * marbles. Marble lives run on those contacts, the sending rules count the result, and waiting
 * marbles launch by those rules. Many values are now and past pairs, and setting one moves the old
 * value into the past, so an extra write within a tick hides a change from whoever reads it later.
 * Lists and flags built late in a tick are read early in the next one, so the early phases work
 * with last tick's counts.
 */
#include "game/core/tick.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/config.hpp"
#include "game/marbles/sending_notation.hpp"
#include "physics/dynamics/shapes.hpp"

namespace korvel {

namespace {

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// A comet that bursts out of a pack can be left hanging, still, on what remains of it; one
// that has not moved (less than this a tick) for this long has landed there.
constexpr double still_distance = 1e-4;
// Counted in seconds of the game step, so slow motion stretches it: at the ratio 0.01 a marble has
// to hang still for ten real seconds.
constexpr double still_landing_time = 0.1;

// The per-marble kind fields hold -1 where a marble does not count for a list, and those entries
// are dropped here. The list comes in by value, so the caller's own copy keeps them.
KindList filtered(KindList l) {
    std::erase_if(l, [](int k) { return k < 0; });
    return l;
}

BitSet bits_of(const KindList& l) { return index_list_to_bitfield(std::span<const int>(l)); }

// Turns a pivot by a camera-space impulse, as the player's mouse turns the planet.
Pivot rotate_by_impulse(const Pivot& old, const Vec3& impulse, const Pivot& camera_orientation, bool paused) {
    // The length of the scaled impulse is the angle in degrees. An impulse of length 90 turns by 2
    // degrees while the game runs and by 0.00015 while it is paused, so a paused world hardly
    // moves but still goes through the same path.
    const Vec3 v = (paused ? 1.0 / 600000.0 : 1.0 / 45.0) * transform(camera_orientation.Q, impulse);
    const double a = length(v);
    // Written as a negation so that NaN is turned away together with zero: neither has an axis to
    // turn about, and a NaN let through would stay in the pivot for good, since each result is the
    // next tick's input.
    if (!(a > 1e-10)) return old;
    // The new turn is multiplied on the left, so it acts after the old pivot and about the outer
    // axes, not the pivot's own. The quaternion is normalized because the result feeds the next
    // tick and rounding errors would add up.
    Pivot turned = make_pivot(quat_rotation(a * DEGREE, v.x, v.y, v.z)) * old;
    turned.Q = normalize(turned.Q);
    return turned;
}

// Only the direction of the sender's position is used; the distance comes from the game mode. A
// set-up marble takes the snapshot radius, then the wave radius when there is none, then 15; a
// marble of another origin skips the snapshot radius.
void send_marble_from_sender(Korvel& w, const SentMarble& s, MarbleOrigin origin) {
    Global& g = *w.global;
    const GameMode* mode = g.game_mode.now;
    double radius = 15.0;
    if (mode && origin == MarbleOrigin::snapshot && mode->snapshot_launching_radius)
        radius = *mode->snapshot_launching_radius;
    else if (mode && mode->wave_launching_radius)
        radius = *mode->wave_launching_radius;
    const double len = length(s.position);
    // With a radius of 15 the position (0, 3, 4), of length 5, becomes (0, 9, 12). A position at
    // the centre has no direction and would divide by zero, so it goes to the z axis instead.
    const Vec3 pos = len > 1e-10 ? (radius / len) * s.position : Vec3{0, 0, float(radius)};
    // A marble the physics has no room for is not made, and the statistics never hear of it.
    const Marble* m = Korvel_Marble_create(w, {.type = s.kind,
                                               .pos = pos,
                                               .speed = g.test.dynamic_marble_sender.initial_speed,
                                               .mode = s.mode,
                                               .origin = origin,
                                               .is_comet = s.is_comet});
    if (m && g.wave_info) g.wave_info->marble_sent({s.kind, s.mode, pos, origin});
}

// Builds a sender from a textual description and the kinds picked in the configuration. An empty
// initial delay is passed on as it is, and without a game mode the description is parsed under an
// empty name.
std::unique_ptr<KDL_FiberMarbleSender> make_sender(Korvel& w, const ValueList& description, MarbleOrigin origin,
                                                   std::optional<double> initial_delay) {
    Global& g = *w.global;
    FiberSenderOptions o;
    o.initial_delay = initial_delay;
    Korvel* world = &w;
    // The callback keeps a plain pointer to the world, so the world has to outlive the sender and
    // stay at the same address while the sender can still tick.
    o.send_marble = [world, origin](const SentMarble& s) { send_marble_from_sender(*world, s, origin); };
    o.no_kwx_when_no_basic_type_present = true;
    if (g.configuration) {
        if (g.configuration->snapshot) o.snapshot = to_picked_marbles(*g.configuration->snapshot);
        if (g.configuration->wave) o.wave = to_picked_marbles(*g.configuration->wave);
    }
    o.origin = origin;
    // Only a wave waits between its rounds; a set-up is poured in without such pauses.
    o.is_pausing_between_rounds = origin == MarbleOrigin::wave;
    const std::string name = g.game_mode.now ? g.game_mode.now->name : std::string();
    return std::make_unique<KDL_FiberMarbleSender>(parse_sending_description(description, name), std::move(o));
}

// Declared early because advance_clock_and_input may need the shape before turn_planet resolves
// it; the definition stands further down in the same unnamed namespace.
void resolve_planet_shape(Korvel& w);

// The background: the game mode's environment, or the plain sky box when the developer
// switch asks for it or the texture detail is low. A new mode or a flipped switch starts
// the environment again at time 0; otherwise its time runs with the game.
void choose_environment(Global& g, const GameMode* mode, double step) {
    auto& e = g.test.environment_graphic;
    const Value sky = debug_value(debug_switch::korvel_shape_use_skybox);
    const bool use_skybox = sky.truthy() ||
                            (g.texture_detail && g.texture_detail() <= 0.5);
    // The mode is compared by address, so a change of the environment name inside the same mode
    // object is not noticed; the name is read again only when this branch runs.
    if (mode != e.mode || use_skybox != e.is_using_skybox) {
        e.mode = mode;
        e.is_using_skybox = use_skybox;
        e.name = use_skybox ? "skybox" : (mode && mode->environment ? *mode->environment : std::string());
        e.time = 0.0;
    } else {
        e.time += step;
    }
}
}  // namespace

// Gives the place of a queue position on a tilted ring, 0.45 radians per rank, drawn inwards from
// 12 to 9.9 as the fraction goes from 0 to 1. Rank 0 at fraction 0 is (12, 0, 0); rank 1 at
// fraction 1 is about (8.91, 0.66, 4.31). The rank may be fractional, which lets the marbles glide
// between places.
Vec3 ring_sender_position(double rank, double fraction) {
    const double a = rank * 0.45;
    const double r = 12.0 - 2.1 * clamp01(fraction);
    return {r * std::cos(a), 0.3 * r * std::sin(a * 0.5), r * std::sin(a)};
}

// ---- clock, control and input -----------------------------------------------------------

void advance_clock_and_input(Korvel& w) {
    Global& g = *w.global;
    auto& t = g.test;
    KorvelControl& c = *g.game_control;

    t.is_game_over = false;
    t.is_editor_using_gravity = true;
    t.marble_sender.launching_radius = 10.0;
    t.input_control.slow_motion_ratio = 0.01;
    t.input_control.slow_motion_blur = 0.8;

    // Counts of waiting marbles.
    t.marble_sender.nb_premarbles.set(int(w.PreMarble_.size()));
    // Looks at the count of the tick before, so the flag comes up one tick after the queue was
    // first counted empty.
    t.marble_sender.is_last_marble_sent.set(t.marble_sender.nb_premarbles.past == 0);

    // Marble mode and count from the boxes the last created marble filled.
    if (t.logic.box_marble_mode == MarbleMode::none)
        t.logic.marble_mode.roll();
    else
        t.logic.marble_mode.set(t.logic.box_marble_mode);
    // The boxes are not emptied here: with no new marble the same values are set again next tick,
    // so a change of mode or count shows in changed() for a single tick.
    t.logic.count.set(t.logic.box_count);
    const MarbleMode mm = t.logic.marble_mode.now;
    t.logic.is_sending_mode = mm == MarbleMode::info || mm == MarbleMode::ice;
    t.logic.base_ignition_delay = mm == MarbleMode::info ? 0.0 : 0.15;

    // Clock: the real frame time, at most 0.05 s.
    g.time.set(g.ftime());
    // The first tick has no past time and keeps 0. A difference that is not finite is also taken
    // as 0, because it would otherwise spread into every timer through the game step.
    double dt = 0.0;
    if (g.time.past && g.time.now) dt = *g.time.now - *g.time.past;
    if (!std::isfinite(dt)) dt = 0.0;
    g.actual_dt.set(std::min(dt, 0.05));
    const double actual_dt = g.actual_dt.now;

    g.game_mode.set(c.game_mode);
    const GameMode* mode = g.game_mode.now;

    // Mouse: held by the game while it plays and is not paused.
    auto& ms = g.mouse;
    ms.is_returning.set(c.mode == "playing" && !c.is_paused_lock());
    const MouseState in = w.input->mouse();
    ms.x.set(in.x);
    ms.y.set(in.y);
    ms.wheel.set(in.wheel);
    ms.is_btn_left.set(ms.left_latch.read(in.left, in.left_presses));
    ms.is_btn_right.set(ms.right_latch.read(in.right, in.right_presses));
    if (ms.is_returning.changed()) w.input->lock_mouse(ms.is_returning.now);
    // Counts the ticks since the game took hold of the mouse, 1 in the first, and falls back to 0
    // as soon as it lets go. The clamp below receives it along with the motion.
    ms.localreturning_counter = ms.is_returning.now ? ms.localreturning_counter + 1 : 0;
    // The speed limit is a speed: it is measured against the time the motion came in over,
    // this frame's whole time, not the step the game caps at 0.05 s; with the cap a slow
    // machine would turn the planet less for the same hand.
    const double motion_time = std::max(dt, g.actual_dt.past);
    // For a frame of 0.2 s the step passed is 0.05 but the motion time is 0.2. The last tick's
    // step is a lower bound for the motion time, so a frame that is nearly instantaneous does not
    // make an ordinary motion look extremely fast.
    ms.dx = KorvelClampMouseSpeed(ms.localreturning_counter, ms.dx, ms.x.past, ms.x.now, actual_dt, motion_time);
    ms.dy = KorvelClampMouseSpeed(ms.localreturning_counter, ms.dy, ms.y.past, ms.y.now, actual_dt, motion_time);
    // The cursor goes back to the origin only after its position was read above; done earlier, it
    // would wipe out this tick's motion.
    if (ms.is_returning.now) w.input->set_mouse(0.0, 0.0);

    // Mode flags.
    t.mode = c.mode;
    t.global_alpha = c.global_alpha;
    t.global_scale = c.global_scale;
    t.is_editor_mode = c.is_editing;
    t.is_playing_mode = !c.is_editing && c.mode == "playing";

    t.snapshot.is_changing_snapshot = c.is_reload_snapshot;
    t.wave.is_changing_wave = c.is_start_wave;
    t.mouse_sensitivity = g.resources ? g.resources->MouseSensitivity() : 0.0;

    // The control chain. The pad is the default one: it reports nothing.
    t.mouse_control = {};
    // Any change of a button counts, a release as much as a press, and so does the smallest motion
    // left after the clamp. A button merely held down does not.
    t.mouse_control.is_player_alive = ms.is_btn_left.changed() || ms.is_btn_right.changed() || ms.dx != 0.0 || ms.dy != 0.0;
    t.merge_control = {};
    t.merge_control.is_next_marble = t.mouse_control.is_next_marble;
    t.merge_control.slow_motion_ratio = t.mouse_control.slow_motion_ratio;
    t.merge_control.slow_motion_blur = t.mouse_control.slow_motion_blur;
    t.merge_control.is_slow_motion = ms.is_btn_left.now;
    t.merge_slow_motion.set(t.merge_control.is_slow_motion);
    t.merge_control.is_slow = ms.is_btn_left.now;
    t.merge_control.is_quick_marble = ms.is_btn_right.now;
    t.merge_control.is_player_alive = t.mouse_control.is_player_alive;

    t.is_step_mode = mode && mode->is_step_mode;
    auto& ic = t.input_control;
    const bool slow_allowed = !(mode && mode->is_no_slow_motion) && t.is_playing_mode;
    if (!slow_allowed) {
        ic.is_slow_motion = false;
    } else if (!t.is_step_mode) {
        ic.is_slow_motion = t.merge_control.is_slow_motion;
    } else {
        // In step mode slow motion needs a marble in the air, and it is refused while an unlanded
        // marble is about if the mode of the tick before was info or ice. The airborne and
        // unlanded flags are last tick's, since the phases that compute them run later.
        const bool previous_sending =
            t.logic.marble_mode.past == MarbleMode::info || t.logic.marble_mode.past == MarbleMode::ice;
        ic.is_slow_motion = t.merge_control.is_slow_motion && t.logic.is_any_airborn &&
                            (!t.logic.is_any_virgin || !previous_sending);
    }
    // In step mode either button calls the next marble, but not while last tick's rules forbade
    // sending or a marble was airborne. A button held through a reaction therefore takes effect as
    // soon as the world has settled.
    if (!t.is_step_mode)
        ic.is_next_marble = t.merge_control.is_next_marble;
    else
        ic.is_next_marble = !(t.logic.is_cannot_send.now || t.logic.is_any_airborn) &&
                            (t.merge_control.is_slow || t.merge_control.is_quick_marble);
    t.marble_sender.is_keep_colors_alive = mode && mode->is_keep_colors_alive;
    // Cleared each tick, so that a mode without a layout, or a world without a lookup for them,
    // falls back to the ring in place_waiting_marbles instead of keeping the previous mode's
    // layout.
    t.marble_sender.f_sender_position = nullptr;
    if (mode && mode->f_sender_position && g.sender_positions)
        t.marble_sender.f_sender_position = g.sender_positions(*mode->f_sender_position);

    auto& bc = t.basic_control;
    bc.is_slow = t.merge_control.is_slow;
    bc.is_quick_marble = t.merge_control.is_quick_marble;
    bc.is_player_alive = t.merge_control.is_player_alive;
    bc.is_slow_motion = ic.is_slow_motion;
    bc.is_next_marble = ic.is_next_marble;
    bc.slow_motion_ratio = ic.slow_motion_ratio;
    bc.slow_motion_blur = ic.slow_motion_blur;

    t.controlled_effect.is_active = c.is_doing_effect;
    t.controlled_effect.control = {.is_slow_motion = c.is_slow_motion_effect,
                                   .is_slow = c.is_slow_motion_effect,
                                   .slow_motion_ratio = c.slow_motion_ratio,
                                   .slow_motion_blur = c.blur_effect};
    // A running effect replaces the player's control as a whole. The fields its record does not
    // name keep their defaults, so quick drops and requests for the next marble do not get through
    // until the effect ends.
    t.control = t.controlled_effect.is_active ? t.controlled_effect.control : bc;

    // The game step.
    t.dt_handler.value = t.control.is_slow_motion ? actual_dt * t.control.slow_motion_ratio : actual_dt;
    // This is the step that game-time phases read from dt_handler. At a ratio of 0.01 a frame of
    // 0.016 s becomes a step of 0.00016 s, while actual_dt stays at 0.016 for what must go on at
    // normal speed.
    const double step = t.dt_handler.value;
    const double target = t.control.is_slow_motion ? t.control.slow_motion_blur : 0.4;
    // Eased in real time, so the blur builds up at the same pace in slow motion. A frame of 0.016
    // s closes 9.6 percent of the gap; the largest step, 0.05 s, closes 30 percent, so the value
    // cannot overshoot. The first tick starts at the target.
    t.blend_value = t.blend_value ? *t.blend_value + 6.0 * actual_dt * (target - *t.blend_value) : target;

    // A freshly loaded set-up stands still for a second, then speeds up smoothly.
    auto& sn = t.snapshot;
    sn.time_since_snapshot_change = sn.is_changing_snapshot ? 0.0 : sn.time_since_snapshot_change + step;
    if (sn.time_since_snapshot_change < 1.0) {
        sn.velocity_factor = 0.0;
    } else if (!sn.velocity_factor) {
        // Reached only when the factor was never set. After a standstill the optional holds 0.0,
        // which counts as set, so a new set-up goes on to the easing below and not straight to
        // full speed.
        sn.velocity_factor = 1.0;
    } else {
        // At 60 ticks a second this is 0.03: the factor goes from 0 to 0.03, then 0.0591, and
        // closes in on 1. Multiplying by the step keeps the pace about equal at other frame rates.
        const double a = 0.03 * step * 60.0;
        sn.velocity_factor = *sn.velocity_factor * (1.0 - a) + a;
    }
    choose_environment(g, mode, step);

    // Sender parameters.
    auto& ds = t.dynamic_marble_sender;
    ds.f_period = mode && mode->tempo ? *mode->tempo : 4.0;
    ds.period = ds.f_period;
    ds.sending_boost = mode && mode->sending_boost ? *mode->sending_boost : 0.0;
    ds.falling_boost = mode && mode->falling_boost ? *mode->falling_boost : 0.0;
    ds.comet_delay = mode && mode->comet_delay ? *mode->comet_delay : 1.0;
    ds.initial_speed = mode && mode->initial_speed ? *mode->initial_speed : 0.0;
    // A start keeps the sender playing until an end is requested. If both arrive in one tick, the
    // end wins because it is applied last.
    if (c.is_start_wave) ds.is_playing = true;
    if (c.is_end_wave) ds.is_playing = false;
    ds.is_new_snapshot = sn.is_changing_snapshot;

    t.is_paused = c.is_paused_lock();
    t.marble_sender.is_sending_new_wave = c.is_start_wave;
    t.marble_sender.sending_timer = c.is_start_wave ? 0.0 : t.marble_sender.sending_timer + step;
    // A step of almost zero gives 1 rather than a division by zero; the camera velocity is scaled
    // by this.
    t.status_analyser.inv_actual_dt = actual_dt < 1e-10 ? 1.0 : 1.0 / actual_dt;

    // Ignition reset: the fire state starts afresh whenever nothing burns.
    auto& lg = t.logic;
    // In info and ice mode each new marble starts the state afresh, even if the mode stays the
    // same, because the count changes with it. In the other modes only a change of mode does.
    lg.is_reset_marble_mode = lg.marble_mode.changed() || (lg.is_sending_mode && lg.count.changed());
    // The list is the one apply_sending_rules left at the end of the last tick. The reset is
    // therefore on in every tick that follows one without burning marbles, and goes off the tick
    // after the first ignition was counted.
    lg.is_reset_ignition = lg.is_reset_marble_mode || lg.type_lst_ignited2.empty();
    lg.is_cannot_change_mode = !lg.is_reset_ignition;

    // Snapshot: the starting marbles. The old set-up dies in carry_marble_values_forward. The
    // marbles need the planet's shape in the physics before they can be placed.
    if (!w.Planet_->test.is_shape_installed && (sn.is_changing_snapshot || c.is_start_wave)) {
        // turn_planet, which normally resolves the shape, runs only later in the tick. When it
        // resolves the same shape again, changed() turns false, and the regular install after the
        // physics step does not send the shape twice.
        resolve_planet_shape(w);
        install_planet_shape(w);
    }
    if (sn.is_changing_snapshot && g.configuration && g.configuration->snapshot) {
        for (const SnapshotItem& s : *g.configuration->snapshot)
            Korvel_Marble_create(w, {.type = s.type,
                                     .local_pos = s.pos,
                                     .is_stationary = s.is_stationary,
                                     .is_snapshot = true});
    }
    // The incoming wave as waiting marbles; the old ones die in rank_waiting_marbles.
    if (c.is_start_wave && g.configuration && g.configuration->wave) {
        for (const WaveItem& i : *g.configuration->wave)
            Korvel_PreMarble_create(
                w, {.rank = i.rank, .type = i.type, .is_comet = i.is_comet, .tempo = i.tempo, .dir = i.dir});
    }
    // The dynamic senders.
    if (sn.is_changing_snapshot) {
        // The sender of the old set-up goes first, so that nothing of it is sent into the new one
        // even when the new mode has no dynamic set-up.
        ds.snapshot_sender.reset();
        if (mode && mode->dynamic_snapshot) {
            ds.snapshot_sender = make_sender(w, *mode->dynamic_snapshot, MarbleOrigin::snapshot, std::nullopt);
            ds.nb_snapshot_marbles = ds.snapshot_sender->nb_marbles;
        }
    }
    // A change of set-up has precedence: with a wave start in the same tick the old sender is
    // dropped and none is built. The test also guarantees that the branch below has a mode with a
    // dynamic wave to read.
    if (sn.is_changing_snapshot || !(mode && mode->dynamic_wave)) {
        ds.wave_sender.reset();
    } else if (t.marble_sender.is_sending_new_wave) {
        ds.wave_sender = make_sender(w, *mode->dynamic_wave, MarbleOrigin::wave, c.initial_wave_delay);
    }
}

// ---- effects ageing ---------------------------------------------------------------------

void age_effects(Korvel& w) {
    for (auto& p : w.Particle_) p->test.particle_graphics.time += w.global->test.dt_handler.value;
}

void age_real_time_effects(Korvel& w) {
    for (auto& p : w.ParticleActualTime) p->test.particle_graphics.time += w.global->actual_dt.now;
}

// ---- planet and camera ------------------------------------------------------------------

namespace {
// Resolves the shape from the names given by the configuration and the game mode. Without
// resources only the name is found and the shape is null, which makes install_planet_shape and
// draw_planet return early. The pairs are set on each call, even with equal values, so that
// changed() compares with the call before.
void resolve_planet_shape(Korvel& w) {
    Global& g = *w.global;
    auto& t = w.Planet_->test;
    const GameMode* mode = g.game_mode.now;
    std::optional<std::string_view> cs, ms;
    if (g.configuration && g.configuration->shape) cs = *g.configuration->shape;
    if (mode && mode->shape) ms = *mode->shape;
    if (g.resources) {
        // This is the overload that takes the resources, not a recursive call. The names are views
        // into the configuration and the mode, which must not change until it returns.
        PlanetShape planet = resolve_planet_shape(*g.resources, cs, ms);
        t.shape_name = planet.name;
        t.shape.set(planet.shape);
    } else {
        t.shape_name = resolve_shape_name(cs, ms);
        t.shape.set(nullptr);
    }
    t.shape_scale_index.set(g.configuration && g.configuration->shape_scale_index ? *g.configuration->shape_scale_index : 0);
    t.mesh_scale = (t.shape.now ? t.shape.now->shape_scale_factor(t.shape_scale_index.now) : 1.0) * g.test.global_scale;
}
}  // namespace

void turn_planet(Korvel& w) {
    Global& g = *w.global;
    KorvelControl& c = *g.game_control;
    auto& t = w.Planet_->test;
    resolve_planet_shape(w);

    // The axes are crossed on purpose: vertical motion of the mouse turns the planet about the
    // camera's x axis and horizontal motion about its y axis.
    t.mouse_control.angular_impulse = g.test.mouse_sensitivity * Vec3{g.mouse.dy, g.mouse.dx, 0.0};
    t.pad_control.angular_impulse = {};
    t.merge_control.angular_impulse = t.mouse_control.angular_impulse + t.pad_control.angular_impulse;
    // The player cannot turn the planet in slow motion. The effect's own impulse is not touched by
    // this and still applies below.
    t.input_control.angular_impulse = g.test.input_control.is_slow_motion ? Vec3{} : t.merge_control.angular_impulse;
    t.basic_control.angular_impulse = t.input_control.angular_impulse;
    t.controlled_effect.control.angular_impulse = c.planet_rotation_effect;
    t.control.angular_impulse =
        g.test.controlled_effect.is_active ? t.controlled_effect.control.angular_impulse : t.basic_control.angular_impulse;

    auto& pivot = t.camera_planet_dynamics.pivot;
    // A session that controls the planet dictates the pivot, ahead of a reset; the first tick has
    // no pivot and starts from the identity. Otherwise the impulse is turned by the camera's
    // orientation, which is still last tick's because place_camera runs later.
    std::optional<Pivot> next;
    if (c.is_control_planet)
        next = c.planet_pivot;
    else if (c.is_reset_planet || !pivot.now)
        next = pivot_identity;
    else
        next = rotate_by_impulse(*pivot.now, t.control.angular_impulse,
                                 w.Camera_->test.camera_planet_dynamics.orientation.value_or(pivot_identity),
                                 g.test.is_paused);
    pivot.set(next);
    // Written back so that the session reads the current pivot and, if it takes control next tick
    // without changing it, the planet does not jump.
    c.planet_pivot = *pivot.now;
    t.camera_planet_dynamics.position = pivot.now->T;
}

void place_camera(Korvel& w) {
    Global& g = *w.global;
    KorvelControl& c = *g.game_control;
    auto& t = w.Camera_->test;
    t.controlled_effect.control.angular_impulse = c.camera_rotation_effect;
    // Mouse motion does not turn the camera. Outside an effect the impulse is zero, and
    // rotate_by_impulse then returns the orientation unchanged.
    t.control.angular_impulse = g.test.controlled_effect.is_active ? c.camera_rotation_effect : Vec3{};
    auto& d = t.camera_planet_dynamics;
    d.distance = 18.0;
    if (c.is_control_camera)
        d.orientation = c.camera_pivot;
    else if (c.is_reset_camera || !d.orientation)
        d.orientation = pivot_identity;
    else
        d.orientation = rotate_by_impulse(*d.orientation, t.control.angular_impulse, *d.orientation, g.test.is_paused);
    // The offset is applied before the orientation, so the camera circles the origin at a constant
    // distance. With the identity orientation it stands at (0, 0, 18).
    d.pivot.set(*d.orientation * make_pivot(Vec3{0.0, 0.0, d.distance}));
    c.camera_pivot = *d.pivot.now;
    d.position = d.pivot.now->T;
}

// ---- waiting marbles --------------------------------------------------------------------

void rank_waiting_marbles(Korvel& w) {
    const double step = w.global->test.dt_handler.value;
    const bool new_wave = w.global->test.wave.is_changing_wave;
    for (auto& p : w.PreMarble_) {
        auto& s = p->test.marble_sender;
        if (new_wave) p->test.wave.is_alive = false;
        // A wave's ranks count from 0, the first to go, while the queue's position 1 is the
        // marble in action: the stored rank is taken one place up, or the rank-0 marble (the
        // only one of a one-marble wave) would never be sent.
        s.rank = p->test.rank + 1;
        // Follows the rank by 2 percent of the gap per tick at 60 ticks a second: a marble moving
        // up from 2 to 1 is drawn at 1.98 after the first tick. A new marble starts right at its
        // rank rather than sliding in from 0.
        s.smooth_rank = s.smooth_rank ? *s.smooth_rank + 0.02 * 60.0 * step * (s.rank - *s.smooth_rank) : double(s.rank);
        s.is_next_in_action = s.rank == 1;
        // Runs only while the marble is at the front and restarts from 0 otherwise;
        // place_waiting_marbles uses it to bring the marble closer.
        s.timer_next_in_action = s.is_next_in_action ? s.timer_next_in_action + step : 0.0;
    }
}

void place_waiting_marbles(Korvel& w) {
    Global& g = *w.global;
    const SenderPosition& f = g.test.marble_sender.f_sender_position;
    // The game modes' layouts place the queue on the screen, in front of the camera; the
    // ring of a world without one turns with the planet.
    const Pivot pivot = f ? camera_pivot(w) : planet_pivot(w);
    for (auto& p : w.PreMarble_) {
        auto& s = p->test.marble_sender;
        // Stays 0 for the first three seconds at the front and reaches 1 after four. At 3.5 s it
        // is 0.5, which on the ring is a radius of 10.95.
        const double fraction = clamp01(s.timer_next_in_action - 3.0);
        const double rank = s.smooth_rank.value_or(s.rank);
        s.local_position = f ? f(rank, fraction) : ring_sender_position(rank, fraction);
        s.position = transform(pivot, s.local_position);
    }
}

void launch_waiting_marbles(Korvel& w) {
    Global& g = *w.global;
    auto& t = g.test;
    const double step = t.dt_handler.value;
    for (auto& p : w.PreMarble_) {
        auto& s = p->test.marble_sender;
        if (!s.is_dying) {
            // A waiting marble is given up when its kind has left the planet, by the set counted
            // earlier in this same tick. That set is empty once only black and white are left, so
            // waiting white marbles go then too. The decision is final: a kind that comes back
            // does not revive a dying marble.
            const bool gone = !t.marble_sender.is_keep_colors_alive &&
                              !is_bit_set(t.logic.bitfield_types_on_planet_or_white, p->test.type);
            s.is_dying = g.game_control->is_end_wave || gone;
        }
        if (s.is_dying) s.life_ratio += step;
        s.emitter.timer += step;
        // Ten flares for each second of game time: the timer going from 0.19 to 0.21 takes the
        // count from 1 to 2, and that change emits one.
        s.emitter.icount.set(long(10.0 * s.emitter.timer));
        if (w.effects && s.emitter.icount.changed()) emit_effect(w, w.effects->waiting_flare(p->test.type, s.position), false);
        if (w.effects)
            w.effects->waiting_marble(
                {s.position, p->test.type, p->test.is_comet, s.life_ratio, reinterpret_cast<std::uintptr_t>(p.get())});

        s.is_do_send.set(s.is_next_in_action && t.marble_sender.is_sending);
        bool sent = false;
        // Acts on the first tick of a send only, so a request held over several ticks does not
        // launch again. After a launch that failed for lack of room, the send has to stop and
        // start anew before the next attempt.
        if (s.is_do_send.now && !s.is_do_send.past && !s.is_dying) {
            const MarbleMode mode = p->test.is_comet ? MarbleMode::ice : MarbleMode::info;
            if (Korvel_Marble_create(w, {.type = p->test.type,
                                         .pos = s.position,
                                         .mode = mode,
                                         .origin = MarbleOrigin::wave,
                                         .is_comet = p->test.is_comet})) {
                if (g.wave_info) g.wave_info->marble_sent({p->test.type, mode, s.position, MarbleOrigin::wave});
                if (w.effects) w.effects->marble_launched(s.position);
                sent = true;
            }
            // Without room on the planet it stays in the queue for the next send.
        }
        // A marble that was sent leaves at once, as the planet now has its own object for it. A
        // dying one stays until its life ratio passes 1, about a second of game time, so that its
        // fading can be drawn.
        s.is_alive = !sent && !(s.is_dying && s.life_ratio > 1.0);
        p->test.is_alive = p->test.wave.is_alive && s.is_alive;
    }
    // The others move up a rank once the one in action has gone.
    for (auto& p : w.PreMarble_)
        if (!p->test.is_alive && p->test.marble_sender.is_do_send.now)
            for (auto& q : w.PreMarble_)
                if (q->test.is_alive && q->test.rank > 0) --q->test.rank;
}

// ---- marbles and physics ------------------------------------------------------------------

void carry_marble_values_forward(Korvel& w) {
    const auto& gt = w.global->test;
    for (auto& m : w.Marble_) {
        auto& t = m->test;
        t.editor.is_eternal.roll();
        // now: airborne in the last tick; past: in the tick before that.
        t.motion.is_past_airborn.set(t.motion.is_airborn);
        t.snapshot.is_alive = !gt.snapshot.is_changing_snapshot;
        t.marble_graphics.time += gt.dt_handler.value;
        // In fire mode a comet remains one after landing; in the other modes it loses the flag
        // once it is no longer virgin. That is known from the last contact read, so the flag
        // outlasts the landing until the next tick.
        const bool virgin = t.logic.type.is_virgin.now.value_or(true);
        if (gt.logic.marble_mode.now == MarbleMode::fire)
            t.logic.type.is_comet.roll();
        else
            t.logic.type.is_comet.set(t.logic.type.is_comet.now && virgin);
    }
}

// Hands the balls what last tick's lives decided, before the physics step. Heat and countdowns
// thus reach the neighbours one tick later, and a chain of marbles catches fire step by step. The
// dynamics must exist, as in the other physics phases.
void push_marbles_to_physics(Korvel& w) {
    MarbleDynamics& d = *w.global->test.motion.dynamics;
    for (auto& m : w.Marble_) {
        auto& t = m->test;
        d.ball_set_info(t.motion.id, {.type = t.logic.type.id.now,
                                      .comet = t.logic.type.is_comet.now,
                                      .virgin = t.logic.type.is_virgin.now.value_or(true),
                                      .exploded = t.logic.life.is_exploded.now,
                                      .ignited = t.logic.life.is_ignited.now,
                                      .ignition_delay = float(t.logic.around.ignition_delay.now)});
    }
}

void install_planet_shape(Korvel& w) {
    auto& t = w.Planet_->test;
    if (t.is_shape_installed && !t.shape.changed() && !t.shape_scale_index.changed()) return;
    // Set before the checks below, so a shape that is null or has no compiled form counts as dealt
    // with and is not tried again until the shape or its scale index changes.
    t.is_shape_installed = true;
    if (!t.shape.now) return;
    const CompiledShapeAny* compiled = t.shape.now->compiled_shape(t.shape_scale_index.now);
    if (!compiled) return;
    ShapeSetup setup;
    setup.surface_min_speed = float(t.shape.now->surface_min_speed);
    // Each compiled form is turned into its own argument type. A form without a branch here would
    // leave the setup without a shape, so a new alternative needs one as well.
    std::visit(
        [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, CompiledShapeNG3D>)
                setup.compiled_shape = to_shape_args(s);
            else if constexpr (std::is_same_v<S, CompiledShapeNG2D>)
                setup.compiled_shape = to_shape_args(s);
            else if constexpr (std::is_same_v<S, CompiledShapeUnionOf2>)
                setup.compiled_shape = UnionOf2Args{to_shape_args(s)};
        },
        *compiled);
    w.global->test.motion.dynamics->set_shape(setup);
}

UpdateParams physics_update_params(const Korvel& w) {
    const Global& g = *w.global;
    const auto& t = g.test;
    const GameMode* mode = g.game_mode.now;
    const auto& pivot = w.Planet_->test.camera_planet_dynamics.pivot;
    UpdateParams u;
    u.gravity = mode && mode->gravity_param ? *mode->gravity_param : default_gravity_param;
    u.friction = mode && mode->friction_param ? *mode->friction_param : default_friction_param;
    // In the first tick there is no past pivot, and the current one takes its place: the physics
    // sees a planet at rest instead of a sudden turn from the identity.
    u.planet_previous = pivot.past.value_or(pivot.now.value_or(pivot_identity));
    u.planet_now = pivot.now.value_or(pivot_identity);
    u.use_level_gravity = t.is_playing_mode && !t.is_editor_mode;
    u.set_rotation = t.is_editor_mode;
    u.strong_attraction = t.is_editor_using_gravity;
    u.damping = float(t.snapshot.velocity_factor.value_or(1.0));
    u.magnet_override = t.control.is_quick_marble;
    u.magnet_blend = float(std::clamp(t.dynamic_marble_sender.sending_boost, 0.0, 1.0));
    u.air_blend = float(std::clamp(t.dynamic_marble_sender.falling_boost, 0.0, 1.0));
    // Deep slow motion steps the ball world at its fixed rate rather than in tiny steps.
    u.fixed_rate = t.control.is_slow_motion && t.control.slow_motion_ratio <= 0.1;
    // Pausing is passed as a flag because dt below keeps its normal value; the step is not zero
    // just because the game is paused.
    u.no_step = t.is_paused;
    u.dt = float(t.dt_handler.value);
    return u;
}

void step_physics(Korvel& w) { w.global->test.motion.dynamics->update(physics_update_params(w)); }

void read_contacts_and_heat(Korvel& w) {
    Global& g = *w.global;
    auto& gt = g.test;
    MarbleDynamics& d = *gt.motion.dynamics;
    const double step = gt.dt_handler.value;
    auto local = d.get_local_positions();
    auto global = d.get_global_positions();
    for (auto& m : w.Marble_) {
        auto& t = m->test;
        const int id = t.motion.id;
        t.motion.any_fire_count = d.ball_get_any_fire_count(id).value_or(0);
        // No value becomes -1, which marble_life adds to the base delay: 0.15 - 1 = -0.85, and a
        // negative delay means no countdown. A default of 0 would start a countdown of 0.15 s in a
        // marble with no burning neighbour.
        t.motion.neighbor_ignition_delay = d.ball_get_neighbor_ignition_delay(id).value_or(-1.0f);
        // The arrays hold four numbers for each ball, indexed by its physics id and not by its
        // place in the marble list; the first three are the coordinates.
        const std::size_t i = std::size_t(id) * 4;
        t.motion.local_position.set(Vec3{local[i], local[i + 1], local[i + 2]});
        t.motion.position.set(Vec3{global[i], global[i + 1], global[i + 2]});
        *t.motion.sound_position = *t.motion.position.now;
        // Kept before it is overwritten, since a planet collision is reported only on the tick in
        // which contact begins.
        const bool was_touching_planet = t.motion.is_touching_planet;
        t.motion.is_touching_planet = d.ball_is_colliding_with_planet(id);
        t.motion.nb_marble_collisions.set(d.ball_get_nb_marble_collisions(id).value_or(0));
        t.motion.is_touching_marble = t.motion.nb_marble_collisions.now > 0;
        t.motion.is_airborn = !t.motion.is_touching_planet && !t.motion.is_touching_marble;
        t.logic.life.is_landed = !t.motion.is_airborn;
        const Vec3 pos = *t.motion.position.now;
        const Vec3 prev = t.motion.position.past.value_or(pos);
        // Falling means getting closer to the centre, which the negative dot product tells, and it
        // takes two airborne ticks in a row so that a single lost contact is not mistaken for a
        // flight.
        t.motion.is_falling.set(t.motion.is_airborn && t.motion.is_past_airborn.now && dot(pos - prev, pos) < 0.0);

        auto& v = t.logic.type.is_virgin;
        const bool touching = t.motion.is_touching_planet || t.motion.is_touching_marble;
        // During the launch time contact does not count as landing, so a marble born inside a pack
        // is not landed at once. The time runs down only while it touches something, and the first
        // tick free of contact ends it. The flag is read before the countdown, so the tick in
        // which the time runs out still counts.
        const bool launching = t.motion.launch_time_left > 0.0;
        if (launching) t.motion.launch_time_left = touching ? t.motion.launch_time_left - gt.dt_handler.value : 0.0;
        // Only marbles that came from an explosion can count as still; the others are always taken
        // as moving and land by contact. Squared lengths are compared to avoid a root.
        const bool moved = t.logic.type.origin != MarbleOrigin::explosion || length2(pos - prev) > still_distance * still_distance;
        // The time must be unbroken: one tick of motion puts it back to 0, and so does a step of
        // zero length, in which nothing could have moved.
        t.motion.still_time = moved || gt.dt_handler.value <= 0.0 ? 0.0 : t.motion.still_time + gt.dt_handler.value;
        const bool at_rest = t.motion.still_time >= still_landing_time;
        if (v.now.value_or(true)) {
            // A marble lands by contact after its launch, by hanging still, or by being frozen
            // solid. A comet in fire mode also lands when last tick's set of kinds on the planet
            // was empty, as nothing is left for it to hit.
            v.set((launching || !touching) && !at_rest && !t.logic.life.is_frozen_solid &&
                  (gt.logic.bitfield_types_on_planet != 0 || !t.logic.type.is_comet.now ||
                   gt.logic.marble_mode.now != MarbleMode::fire));
        } else {
            // Landing is never undone here. Rolling makes past equal to now, so the change is
            // visible to marble_life for exactly one tick.
            v.roll();
        }
        t.motion.new_state = d.ball_get_new_state(id);

        auto& heat = t.logic.life;
        const double n = t.motion.any_fire_count;
        if (gt.logic.is_reset_ignition || heat.is_done.now) {
            heat.surrounding_heat = 0.0;
        } else if (!heat.is_surrounding_heat_set) {
            heat.surrounding_heat = n;
        } else {
            // Heat rises five times faster than it fades. At 60 ticks a second, three burning
            // neighbours take it from 0 to 0.3 in one tick, and losing them takes it from 3 to
            // 2.94. At the longest step the factor is 0.3, so it never overshoots.
            const double k = (n > heat.surrounding_heat ? 0.1 : 0.02) * 60.0 * step;
            heat.surrounding_heat += k * (n - heat.surrounding_heat);
        }
        heat.is_surrounding_heat_set = true;

        // What follows is reporting only and divides by the step, so a step of zero must not get
        // there. State that the rest of the tick needs has to be updated above this line.
        if (step <= 0.0 || !g.wave_info) continue;
        const Vec3 lp = *t.motion.local_position.now;
        // This is the square of the speed: a move of 0.1 in 0.05 s gives 0.01 / 0.0025 = 4 for a
        // speed of 2. Without a past position it is 0.
        const double local_speed =
            t.motion.local_position.past ? dot(lp - *t.motion.local_position.past, lp - *t.motion.local_position.past) / (step * step) : 0.0;
        // Sounds that follow the marble may outlive it: they hold its shared sound position,
        // which stays where the marble last was once it is gone.
        auto position_of = [p = std::shared_ptr<const Vec3>(t.motion.sound_position)] { return *p; };
        // Divided by the distance from the centre, the test asks for an approach of more than one
        // unit a second: with a step of 0.02 the marble must have come over 0.02 closer. Marbles
        // that merely roll or settle make no sound.
        if (t.motion.is_touching_planet && !was_touching_planet &&
            dot(prev - pos, pos) > step * length(pos))
            g.wave_info->planet_collision({pos, local_speed});
        // Only a growing number of contacts is reported; a marble that swaps one neighbour for
        // another within a tick counts as no collision.
        if (t.motion.nb_marble_collisions.now > t.motion.nb_marble_collisions.past)
            g.wave_info->marble_collision({pos, local_speed});
        // Read again because the landing was decided above. A takeoff belongs to landed marbles
        // and an apex to those still on their first flight, so a marble reports at most one of the
        // two in a tick.
        const bool virgin = t.logic.type.is_virgin.now.value_or(true);
        // A flight's second airborne tick: once per flight, however long it lasts.
        if (!virgin && t.motion.is_airborn && t.motion.is_past_airborn.now && !t.motion.is_past_airborn.past)
            g.wave_info->marble_takeoff({position_of, (1.0 / step) * (pos - prev)});
        if (virgin && t.motion.is_falling.now && !t.motion.is_falling.past) g.wave_info->marble_apex({position_of});
    }
}

// ---- camera, reactions, drawing -----------------------------------------------------------

void run_reactions_and_camera(Korvel& w) {
    Global& g = *w.global;
    auto& t = g.test;
    int virgins = 0;
    for (auto& m : w.Marble_) virgins += m->test.logic.type.is_virgin.now.value_or(true) ? 1 : 0;
    // Counted after the contacts were read, so a marble that landed in this tick no longer holds
    // up the next send.
    t.marble_sender.nb_virgins = virgins;
    t.logic.is_any_virgin = virgins > 0;
    if (w.effects) {
        w.effects->game_step(t.dt_handler.value);
        w.effects->camera(camera_pivot(w));
        if (t.control.is_slow_motion) w.effects->blur(t.blend_value.value_or(0.4));
    }
    const Pivot pp = planet_pivot(w);
    const GameMode* mode = g.game_mode.now;
    // The lightning stops advancing as soon as the world leaves fire mode, or in a mode that
    // forbids it.
    if (t.logic.marble_mode.now == MarbleMode::fire && !(mode && mode->is_no_electricity))
        t.logic.lightning_function->tick(pp, t.global_alpha, t.dt_handler.value);
    // Ticked in every mode. The result is kept as a pair because apply_sending_rules looks at both
    // values and so holds back sending for one tick after the lightning ends.
    t.logic.info_lightning.set(t.logic.info_lightning_function->tick({.planet_pivot = pp,
                                                                      .global_alpha = t.global_alpha,
                                                                      .marble_mode = t.logic.marble_mode.now,
                                                                      .is_reset_ignition = t.logic.is_reset_ignition,
                                                                      .dt = t.dt_handler.value}));
    if (w.effects && t.global_alpha > 0.0 && !t.environment_graphic.name.empty()) {
        // The background turns by half of 5 degrees a second of environment time.
        const double h = 5.0 * t.environment_graphic.time * PI / 180.0 * 0.5;
        // A quaternion takes half the angle: after 36 s the background has turned 180 degrees, h
        // is a right angle and the result is a half turn about y. A sine near zero, at the start
        // and after each full turn of 72 s, is replaced by the exact identity.
        const Quat q = std::abs(std::sin(h)) <= 1e-10 ? quat_identity : Quat{std::cos(h), 0.0, std::sin(h), 0.0};
        w.effects->environment(t.environment_graphic.name, t.environment_graphic.time, t.global_alpha, make_pivot(q));
    }
}

namespace {
// The draw function also decides about the effect's life: its answer becomes is_active. An effect
// without one is marked inactive the first time it comes through here.
void draw_particles(std::vector<std::unique_ptr<Particle>>& list) {
    for (auto& p : list)
        p->test.particle_graphics.is_active = p->draw ? p->draw(p->test.particle_graphics.time) : false;
}
}  // namespace

void draw_effects(Korvel& w) { draw_particles(w.Particle_); }
void draw_real_time_effects(Korvel& w) { draw_particles(w.ParticleActualTime); }

void draw_planet(Korvel& w) {
    Global& g = *w.global;
    auto& t = w.Planet_->test;
    if (!w.effects || !t.shape.now || !g.game_control->is_show_shape || g.test.global_alpha <= 0.0) return;
    const GameMode* mode = g.game_mode.now;
    w.effects->planet({t.shape.now, planet_pivot(w), mode && mode->airborn_level ? *mode->airborn_level : 0, t.mesh_scale});
}

// ---- counts, sending rules, report --------------------------------------------------------

void apply_sending_rules(Korvel& w) {
    Global& g = *w.global;
    auto& t = g.test;
    auto& lg = t.logic;
    KorvelControl& c = *g.game_control;
    const MarbleMode mm = lg.marble_mode.now;
    // These four lists still contain a -1 for each marble that does not count, and are filtered
    // below only in the modes that use them.
    KindList id1, id2, id3, delayed;
    lg.type_lst.clear();
    lg.type_lst_ignited.clear();
    lg.type_lst_ignited_short.clear();
    lg.type_lst_ignited2.clear();
    lg.is_any_airborn = false;
    lg.nb_marbles_ignited = lg.nb_marbles_frozen_solid = lg.nb_comets = 0;
    lg.is_need_fire_mode = false;
    for (auto& m : w.Marble_) {
        const auto& l = m->test.logic;
        lg.is_any_airborn = lg.is_any_airborn || l.life.is_airborn;
        lg.nb_marbles_ignited += l.life.is_to_be_ignited.now ? 1 : 0;
        lg.nb_marbles_frozen_solid += l.life.is_frozen_solid ? 1 : 0;
        lg.nb_comets += l.type.is_comet.now ? 1 : 0;
        lg.type_lst.push_back(l.type.id.now);
        lg.type_lst_ignited.push_back(l.type_ignited);
        lg.type_lst_ignited_short.push_back(l.type_ignited_short);
        lg.type_lst_ignited2.push_back(l.type_ignited2);
        id1.push_back(l.type_id);
        id2.push_back(l.type_id2);
        id3.push_back(l.type_id3);
        delayed.push_back(l.type_id_delayed);
        // marble_life has already asked for fire mode, but the mode turns only at the start of the
        // next tick. Until then this flag keeps anything from being sent and the wave from ending.
        if (mm != MarbleMode::fire && l.life.ignite_in_fire) lg.is_need_fire_mode = true;
    }
    lg.type_lst_ignited = filtered(lg.type_lst_ignited);
    lg.type_lst_ignited_short = filtered(lg.type_lst_ignited_short);
    lg.type_lst_ignited2 = filtered(lg.type_lst_ignited2);
    if (mm == MarbleMode::fire) {
        KindList a = filtered(id1), b = filtered(id2);
        // Normally only landed marbles that are not about to burn count. When more than ten others
        // are in flight, they count too: with 12 landed, 23 in all switches to the longer list and
        // 22 does not. Colours coming back down in a large burst are then not taken for gone.
        lg.type_lst_on_planet = b.size() > a.size() + 10 ? b : a;
        lg.type_lst_on_planet_strict = filtered(id3);
    } else {
        lg.type_lst_on_planet = lg.type_lst;
        lg.type_lst_on_planet_strict = lg.type_lst;
    }
    // Here a marble counts until it really burns, even while its countdown runs, whereas the
    // fire-mode list above drops it as soon as the countdown starts.
    lg.type_lst_on_planet_delayed =
        mm == MarbleMode::fire || mm == MarbleMode::info ? filtered(delayed) : lg.type_lst;
    lg.bitfield_types_on_planet = bits_of(lg.type_lst_on_planet);
    lg.bitfield_types_on_planet_delayed = bits_of(lg.type_lst_on_planet_delayed);
    // White is added as long as some other kind than black or white is left: a planet with red and
    // black allows white too. With only black and white left the set becomes 0, and
    // launch_waiting_marbles then gives up the queue unless the mode keeps colours alive.
    const BitSet others = bit_reset(bit_reset(lg.bitfield_types_on_planet, Korvel_BlackMarble), Korvel_WhiteMarble);
    lg.bitfield_types_on_planet_or_white = others == 0 ? 0 : bit_set(lg.bitfield_types_on_planet, Korvel_WhiteMarble);

    const bool reacting = lg.info_lightning.now || lg.info_lightning.past;
    // In info and ice mode only fires with more than three quarters of their burn left hold back
    // the next marble, and those still counting down. A burn of 1.21 s thus blocks for about 0.3
    // s. The other modes wait for all burning to end.
    lg.is_cannot_send.set(lg.is_need_fire_mode ||
                          !(lg.is_sending_mode ? lg.type_lst_ignited_short : lg.type_lst_ignited).empty() || reacting);
    // Ending is stricter than sending: it waits for the full list in every mode, since a fire near
    // its end can still change the outcome.
    lg.is_cannot_end.set(lg.is_need_fire_mode || !lg.type_lst_ignited.empty() || reacting);
    auto& ms = t.marble_sender;
    // A marble counts as airborne only after 0.2 s without contact, so small hops do not delay the
    // next send.
    ms.is_can_send = ms.nb_virgins == 0 && !c.is_sending_lock() && !lg.is_cannot_send.now && !lg.is_any_airborn;
    ms.is_sending = t.is_playing_mode && !ms.is_last_marble_sent.now && ms.is_can_send &&
                    (t.control.is_next_marble || c.send_marble);

    auto& ds = t.dynamic_marble_sender;
    ds.is_wait_sending = !lg.type_lst_ignited.empty();
    const Pivot cp = camera_pivot(w), pp = planet_pivot(w);
    // The listener moves with the camera; its sounds hear that motion.
    const auto& camera = w.Camera_->test.camera_planet_dynamics.pivot;
    t.status_analyser.camera_velocity =
        camera.past && camera.now ? t.status_analyser.inv_actual_dt * (camera.now->T - camera.past->T) : Vec3{};
    FiberSenderTick in{.tempo = ds.period,
                       .comet_delay = ds.comet_delay,
                       .camera_pivot = cp,
                       .planet_pivot = pp,
                       .type_lst_on_planet = lg.type_lst_on_planet,
                       .bitfield_types_on_planet_or_white = lg.bitfield_types_on_planet_or_white};
    if (ds.snapshot_sender) {
        // Works on a copy because the set-up sender may always send, while the shared record goes
        // on to the wave sender with its own condition.
        FiberSenderTick s = in;
        s.is_send_now = true;
        ds.snapshot_sender->tick(t.dt_handler.value, s);
    }
    if (ds.wave_sender) {
        in.is_send_now = wave_sender_send_now(ds.is_playing, ms.nb_premarbles.now, ds.is_wait_sending || reacting);
        ds.wave_sender->tick(wave_sender_step(t.dt_handler.value, t.control.is_quick_marble, ms.nb_virgins,
                                              t.is_step_mode, lg.is_any_airborn),
                             in);
        ds.nb_wave_marbles = ds.wave_sender->nb_marbles;
        ds.nb_marbles_sent = ds.wave_sender->count;
        ds.next_type = ds.wave_sender->next_type;
        ds.next_mode = ds.wave_sender->next_mode;
        // A stopped sender may still have a marble announced, so the wave counts as sent only when
        // the next kind is negative as well.
        ds.is_last_marble_sent.set(!ds.wave_sender->is_running && ds.next_type < 0);
    } else {
        // Without a sender no next marble is announced, which also clears what a dropped sender
        // had left behind.
        ds.next_type = -1;
        ds.next_mode = MarbleMode::none;
    }
    if (g.wave_info) {
        // A world without a dynamic wave is reported from its queue of waiting marbles: its own
        // flag tells when the last one went, and the count of sent marbles is 0.
        const bool wave = bool(ds.wave_sender);
        g.wave_info->update({.dt = t.dt_handler.value,
                             .actual_dt = g.actual_dt.now,
                             .next_type = ds.next_type,
                             .next_mode = ds.next_mode,
                             .nb_snapshot_marbles = ds.nb_snapshot_marbles,
                             .nb_wave_marbles = ds.nb_wave_marbles,
                             .nb_marbles_sent = wave ? ds.nb_marbles_sent : std::int64_t(0),
                             .is_last_marble_sent = wave ? ds.is_last_marble_sent.now : ms.is_last_marble_sent.now,
                             .marbles_on_planet = lg.type_lst_on_planet,
                             .marbles_any = lg.type_lst,
                             .marble_mode = mm,
                             .nb_marbles_ignited = lg.nb_marbles_ignited,
                             .nb_comets = lg.nb_comets,
                             .nb_marbles_frozen_solid = lg.nb_marbles_frozen_solid,
                             .is_cannot_send = lg.is_cannot_send.now,
                             .is_cannot_end = lg.is_cannot_end.now,
                             .is_sending_lock = c.is_sending_lock(),
                             .is_player_alive = t.control.is_player_alive,
                             .is_slow_motion = t.control.is_slow_motion,
                             .is_quick_drop = t.control.is_quick_marble,
                             .camera_pivot = cp,
                             .camera_velocity = t.status_analyser.camera_velocity,
                             .planet_angular_impulse = w.Planet_->test.control.angular_impulse});
    }
}

void advance_sending_timer(Korvel& w) {
    auto& ms = w.global->test.marble_sender;
    ms.is_sent_something = ms.is_sending;
    ms.timer = ms.is_sending ? ms.timer + w.global->test.dt_handler.value : 0.0;
}

// The order is part of the rules. Physics needs the planet's pivot of this tick, lives need the
// contacts just read, the lists need the finished lives, and launching needs the sending decision.
// Moving a phase makes its readers work with values one tick old.
void Korvel_update(Korvel& w) {
    advance_clock_and_input(w);      // clock, control record, input, control chain, wave requests
    age_effects(w);                  // effects age by the game step (slow motion and pause slow them)
    turn_planet(w);                  // rotation impulses, planet pivot, planet shape
    rank_waiting_marbles(w);         // waiting-marble ranks and timers
    age_real_time_effects(w);        // effects that age by the real frame time
    carry_marble_values_forward(w);  // past values, graphics time, comet flag
    place_camera(w);                 // camera pivot
    push_marbles_to_physics(w);      // marble facts to the physics balls
    step_physics(w);                 // one step of the ball world
    install_planet_shape(w);         // a new planet shape into the ball world
    read_contacts_and_heat(w);       // contacts read back, heat, motion events
    run_reactions_and_camera(w);     // camera, blur, chain reactions, environment
    draw_effects(w);                 // game-time effects drawn
    draw_planet(w);                  // the planet drawn
    place_waiting_marbles(w);        // waiting marbles placed and drawn
    draw_real_time_effects(w);       // real-time effects drawn
    run_marble_lives(w);             // marble life states: burning, freezing, popping, comets
    apply_sending_rules(w);          // kind lists, sending rules, the tick's report, senders
    launch_waiting_marbles(w);       // waiting marbles launched onto the planet
    advance_sending_timer(w);        // how long the player has been sending
    // The dead go last, so that every phase of this tick saw the same objects.
    remove_finished_effects(w);
    remove_dead_marbles(w, false);
    remove_finished_real_time_effects(w);
    remove_dead_waiting_marbles(w);
}

}  // namespace korvel
