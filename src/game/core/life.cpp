// The life of a marble in one tick: its kind, heat, ignition countdown, burning, explosion,
// freezing and popping, its death, and what the session hears about it.
#include <algorithm>
#include <cmath>
#include <map>

#include "game/core/tick.hpp"
#include "game/marbles/draw_marbles.hpp"

namespace korvel {

namespace {

// The fall, in units, over which the aiming mark grows from its smallest to its largest:
// about the way from the launching sphere down to the planet.
constexpr double aim_mark_fall = 10.0;

bool is_state(const std::optional<StateChange>& s, StateName n) {
    return s && std::holds_alternative<StateName>(*s) && std::get<StateName>(*s) == n;
}

// A named state, or a kind number: a white marble that touched a coloured one.
std::optional<MarbleState> to_report_state(const StateChange& s) {
    if (!std::holds_alternative<StateName>(s)) return MarbleState::other;
    switch (std::get<StateName>(s)) {
        case StateName::ignite: return MarbleState::ignite;
        case StateName::freeze: return MarbleState::freeze;
        case StateName::pop: return MarbleState::pop;
        case StateName::pop_target: return MarbleState::pop_target;
        case StateName::popping: return MarbleState::popping;
    }
    return std::nullopt;
}

// The most frequent basic kind, ties to the lower kind; white when none is counted.
int most_popular_basic_kind(const KindList& kinds) {
    std::array<int, Korvel_NbBasicMarblesTypes> counts{};
    for (int k : kinds)
        if (k >= 0 && k < Korvel_NbBasicMarblesTypes) ++counts[std::size_t(k)];
    int best = Korvel_WhiteMarble, best_count = 0;
    for (int k = 0; k < Korvel_NbBasicMarblesTypes; ++k)
        if (counts[std::size_t(k)] > best_count) best = k, best_count = counts[std::size_t(k)];
    return best;
}

}  // namespace

double burn_time(int fire_level, MarbleMode mode) {
    if (fire_level >= 3 && (mode == MarbleMode::info || mode == MarbleMode::ice)) return 1.0;
    return std::min(3.0, std::pow(1.1, fire_level));
}

void marble_life(Korvel& w, Marble& m) {
    Global& g = *w.global;
    const auto& gt = g.test;
    const auto& lg = gt.logic;
    const MarbleMode mm = lg.marble_mode.now;
    const double step = gt.dt_handler.value;
    auto& t = m.test;
    auto& life = t.logic.life;
    auto& type = t.logic.type;
    const bool virgin = type.is_virgin.now.value_or(true);
    const bool was_virgin = type.is_virgin.past.value_or(true);
    const Vec3 position = t.motion.position.now.value_or(Vec3{});

    // 1. State change from the driver. It is asked again here, not only after the physics
    // step: the reactions of this tick (popping, pop, ignite) write their changes into the
    // driver after that read, and the next tick's facts renew the driver's records, so a
    // change read only then would be lost and no reaction could ever clear a marble.
    if (gt.motion.dynamics && t.motion.id >= 0)
        if (auto later = gt.motion.dynamics->ball_get_new_state(t.motion.id)) t.motion.new_state = later;
    const auto want = t.motion.new_state;
    t.logic.want_new_state = want;
    life.ignite_in_fire = life.ignite_in_fire || is_state(want, StateName::ignite);
    life.state.roll();
    if (want) life.state.now = want;

    // 3. Kind.
    if (type.id_change_ratio > 1.0) type.previous_id = type.id.now;
    type.id.roll();
    if (type.id.now == Korvel_WhiteMarble && t.motion.is_touching_marble && want &&
        std::holds_alternative<NewKind>(*want)) {
        type.id.now = std::get<NewKind>(*want).kind;
    } else if (virgin && type.is_comet.now && mm == MarbleMode::fire && lg.marble_mode.past == MarbleMode::fire) {
        if (!is_bit_set(lg.bitfield_types_on_planet_delayed, type.id.now) && lg.bitfield_types_on_planet_delayed != 0)
            type.id.now = most_popular_basic_kind(lg.type_lst_on_planet_strict);
    }
    const int kind = type.id.now;

    // 4. The travel sound stops when the marble lands.
    if (!virgin && was_virgin && w.effects) w.effects->marble_travel_sound(marble_sound(w, m, m.parameter.mode), false);

    // 6. Time spent among three or more burning marbles of other kinds.
    auto& around = t.logic.around;
    if (lg.is_reset_ignition || kind == Korvel_RockMarble || gt.is_editor_mode)
        around.any_fire_time_above_3 = 0.0;
    else if (t.motion.any_fire_count >= 3 || around.any_fire_time_above_3 > 0.2)
        around.any_fire_time_above_3 += step;

    // 7. Neighbourhood countdown.
    const double a = around.ignition_delay.now;
    double next;
    if (lg.is_reset_ignition || life.is_done.now || gt.is_editor_mode || kind == Korvel_BlackMarble) {
        next = -1.0;
    } else {
        const double n = t.motion.neighbor_ignition_delay, b = lg.base_ignition_delay;
        if (n > 0)
            next = a < 0 ? -1.0 : std::max(0.0, a - step);
        else
            next = a < 0 ? b + n : std::max(0.0, std::min(b + n, a - step));
    }
    // A marble sent in info mode sets off its group where it lands: without this nothing
    // could ever start burning in that mode, since every marble there starts cold. Only the
    // wave's marbles do: the set-up dropped before the wave lands quietly.
    if (!virgin && was_virgin && m.parameter.mode == MarbleMode::info && m.parameter.origin == MarbleOrigin::wave &&
        mm == MarbleMode::info && !lg.is_reset_marble_mode)
        next = 0.0;
    around.ignition_delay.set(next);

    // 8. Kind change progress.
    type.id_change_ratio = kind == type.previous_id ? 0.0 : type.id_change_ratio + 100.0 * step;

    // 9, 10. Heat.
    life.ignition_delay = mm == MarbleMode::ice && life.is_frozen_solid ? -1.0 : around.ignition_delay.now;
    const double d = life.ignition_delay;
    const bool counting_done = d >= 0.0 && d < 0.001;
    if (life.is_done.now || gt.is_editor_mode)
        life.heat = 0;
    else if (gt.is_game_over)
        life.heat = 2;
    else if (mm == MarbleMode::ice)
        life.heat = life.is_frozen_solid ? 0 : counting_done ? 2 : life.is_exploded.now ? 4 : type.is_comet.now ? 1 : 0;
    else
        life.heat = counting_done ? 2 : (mm == MarbleMode::fire && life.ignite_in_fire) ? 3 : type.is_comet.now ? 1 : 0;

    // 11-14. Burning.
    bool ignited;
    if (lg.is_reset_marble_mode)
        ignited = false;
    else if (lg.is_reset_ignition)
        ignited = life.heat > 0;
    else
        ignited = life.is_done.now ? false : (life.is_ignited.now || life.heat > 0);
    life.is_ignited.set(ignited);
    life.is_to_be_ignited.set(life.is_done.now || lg.is_reset_marble_mode ? false
                                                                         : (ignited || life.ignition_delay >= 0.0));
    if (lg.is_reset_ignition || lg.is_reset_marble_mode || life.is_done.now)
        life.fire_level = life.heat;
    else
        life.fire_level = std::max(life.fire_level, life.heat);
    life.is_exploded.set(lg.is_reset_marble_mode || lg.is_reset_ignition
                             ? false
                             : (life.is_exploded.now || (!virgin && around.any_fire_time_above_3 >= 0.4)));

    // 15-19. The burn.
    const bool eternal = t.editor.is_eternal.now;
    life.is_dying = ignited && !virgin && !eternal;
    if (life.is_done.now || eternal)
        life.total_time = infinite_time;
    else if (type.is_comet.now && mm == MarbleMode::fire)
        life.total_time = m.parameter.is_not_virgin ? 0.15 : 1.0;
    else if (life.is_ignited.now && !life.is_ignited.past)
        life.total_time = burn_time(life.fire_level, mm);
    life.time_ignited = life.is_dying ? life.time_ignited + step : 0.0;
    life.time_left = life.total_time - life.time_ignited;
    life.base_ratio = life.is_dying ? std::clamp(life.time_left / life.total_time, 0.0, 1.0) : 1.0;
    life.ratio = std::min(1.0, (type.is_comet.now ? 2.0 : 1.0) * life.base_ratio);
    life.is_done.set(lg.is_reset_ignition ? false : (life.is_done.now || (ignited && life.time_left < 0.0)));

    // 20, 21. Freezing and popping.
    if (!life.is_frozen_solid) {
        const bool freeze = is_state(want, StateName::freeze) ||
                            (mm == MarbleMode::ice && life.fire_level >= 2 && life.is_done.now && !life.is_done.past);
        life.is_frozen_solid = freeze && t.motion.is_touching_planet;
    }
    if (life.is_active)
        life.is_active = !(is_state(want, StateName::pop) || is_state(want, StateName::pop_target) ||
                           (mm == MarbleMode::fire && life.is_done.now));

    // 22. An ignite change outside fire mode takes the world into fire mode next tick.
    if (life.ignite_in_fire && lg.marble_mode.past != MarbleMode::fire) g.test.logic.box_marble_mode = MarbleMode::fire;

    // 23. Reports.
    if (g.wave_info) {
        if (was_virgin && !virgin) g.wave_info->marble_landed({kind, m.parameter.mode, position});
        if (!type.is_comet.now && life.is_to_be_ignited.now && !life.is_to_be_ignited.past)
            g.wave_info->marble_ignited({kind, mm, position});
        if (life.state.now && !(life.state.now == life.state.past))
            if (auto s = to_report_state(*life.state.now)) {
                std::optional<int> taken;
                if (const NewKind* k = std::get_if<NewKind>(&*life.state.now)) taken = k->kind;
                g.wave_info->marble_change_state({kind, mm, position, *s, taken});
            }
    }

    // 24. Death.
    t.is_alive = life.is_active && t.editor.is_alive && t.snapshot.is_alive && !gt.dynamic_marble_sender.is_new_snapshot;

    // 25. Burning sound.
    if (w.effects && life.is_ignited.changed()) w.effects->marble_ignited_sound(marble_sound(w, m, mm), ignited);

    // 26. Physics properties.
    t.motion.is_movable.set(!life.is_frozen_solid);
    if (t.motion.is_movable.changed() || virgin != was_virgin)
        t.motion.is_set_properties = gt.motion.dynamics->ball_set_properties(
            t.motion.id, {.movable = t.motion.is_movable.now,
                          .keep_velocity = virgin,
                          .hold_at_rest = false,
                          .air_magnet = virgin && lg.is_sending_mode});

    // 27. Drawing. The trail's rule: a comet, alive, in a world no longer in mode info.
    if (const auto& trail = t.marble_graphics.trail) {
        trail->position = position;
        trail->is_active = type.is_comet.now && life.is_active && mm != MarbleMode::info;
    }
    if (w.effects && gt.global_alpha > 0.0)
        w.effects->marble({position, gt.global_alpha, life.ratio, type.previous_id, kind, type.id_change_ratio,
                           type.is_comet.now, life.is_frozen_solid, ignited, life.surrounding_heat, mm,
                           t.marble_graphics.time, reinterpret_cast<std::uintptr_t>(&m)});

    // 27b. The aiming mark of a marble on its way down: where it will land, when that
    // point faces the viewer.
    if (w.effects && virgin && mm != MarbleMode::normal && gt.global_alpha > 0.0) {
        const RayCast hit = gt.motion.dynamics->snap_on_planet(position);
        const Vec3 eye = g.game_control->camera_pivot.T;
        if (hit.is_succeded() && dot(hit.normal, eye - hit.position) > 0.0) {
            const double fall = length(position - hit.position);
            w.effects->aim_mark({hit.position, hit.normal, kind, 0.6 + 0.9 * std::clamp(fall / aim_mark_fall, 0.0, 1.0),
                                 gt.global_alpha});
        }
    }

    // 28. Flares while it burns.
    auto& timer = t.marble_graphics.action_timer.timer;
    timer.set(!ignited ? 0.0 : timer.now + (virgin ? g.actual_dt.now : step));
    // A marble still in flight has its flares on real time, so they keep up with it.
    if (w.effects && timer.changed() && flare_is_due(timer.past, timer.now))
        emit_effect(w, w.effects->flare(kind, position, mm, type.is_comet.now, eternal), virgin);

    // 29. Kind fields for the lists of the tick.
    const bool tbi = life.is_to_be_ignited.now;
    t.logic.type_id = !tbi && !virgin ? kind : -1;
    t.logic.type_id2 = !tbi ? kind : -1;
    t.logic.type_id3 = !want && !tbi && !virgin ? kind : -1;
    t.logic.type_id_delayed = !ignited ? kind : -1;
    t.logic.type_ignited = tbi ? kind : -1;
    t.logic.type_ignited_short = tbi && life.base_ratio > 0.75 ? kind : -1;
    t.logic.type_ignited2 =
        tbi && (!type.is_comet.now || !virgin || type.origin == MarbleOrigin::explosion) ? kind : -1;

    // 30. Time in the air.
    life.time_airborn = life.is_frozen_solid || life.is_landed ? 0.0 : life.time_airborn + step;
    life.is_airborn = life.time_airborn > 0.2;
}

void run_marble_lives(Korvel& w) {
    for (auto& m : w.Marble_) marble_life(w, *m);
}

}  // namespace korvel
