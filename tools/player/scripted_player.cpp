#include "scripted_player.hpp"

#include <algorithm>
#include <cmath>

#include "data/catalogue/catalogue.hpp"
#include "foundation/error.hpp"

namespace korvel {

namespace {

Vec3 direction(const Vec3& v) { return length2(v) > 1e-12 ? normalize(v) : Vec3{0, 0, 1}; }

double angle_between(const Vec3& a, const Vec3& b) { return std::acos(std::clamp(dot(direction(a), direction(b)), -1.0, 1.0)); }

bool is_landed(const Marble& m) { return !m.test.logic.type.is_virgin.now.value_or(true); }

// The marble the player is steering: the virgin in flight closest to the planet.
const Marble* falling_marble(const Korvel& w) {
    const Marble* best = nullptr;
    for (const auto& m : w.Marble_) {
        if (is_landed(*m) || !m->test.motion.position.now || m->test.logic.type.is_comet.now) continue;
        if (!best || length2(*m->test.motion.position.now) < length2(*best->test.motion.position.now)) best = m.get();
    }
    return best;
}

const PreMarble* next_waiting(const Korvel& w) {
    for (const auto& p : w.PreMarble_)
        if (p->test.is_alive && p->test.marble_sender.is_next_in_action && !p->test.marble_sender.is_dying) return p.get();
    return nullptr;
}

}  // namespace

ScriptedPlayer::ScriptedPlayer(ScriptedPlayerOptions options) : o_(options) {}

std::optional<Vec3> ScriptedPlayer::target_for(const Korvel& w, int kind, const Vec3& from) const {
    // The landed marbles of the kind, split into touching groups. A group of three or more
    // pops with the marble added; a smaller one grows toward that. Among groups alike the
    // nearest turn wins, so the player does not spin the planet for nothing.
    const Pivot pivot = planet_pivot(w);
    std::vector<Vec3> at;
    for (const auto& m : w.Marble_) {
        const auto& t = m->test;
        if (!is_landed(*m) || t.logic.type.id.now != kind || !t.motion.local_position.now) continue;
        if (t.logic.life.is_to_be_ignited.now || t.logic.life.is_frozen_solid) continue;  // already going, or held
        at.push_back(*t.motion.local_position.now);
    }
    const double reach2 = o_.group_distance * o_.group_distance;
    std::vector<int> group(at.size(), -1);
    std::vector<int> sizes;
    for (std::size_t i = 0; i < at.size(); ++i) {
        if (group[i] >= 0) continue;
        const int g = int(sizes.size());
        sizes.push_back(0);
        std::vector<std::size_t> open{i};
        group[i] = g;
        while (!open.empty()) {
            const std::size_t a = open.back();
            open.pop_back();
            ++sizes[std::size_t(g)];
            for (std::size_t b = 0; b < at.size(); ++b)
                if (group[b] < 0 && length2(at[a] - at[b]) < reach2) {
                    group[b] = g;
                    open.push_back(b);
                }
        }
    }
    std::optional<Vec3> best;
    double best_score = -1e300;
    for (std::size_t i = 0; i < at.size(); ++i) {
        const Vec3 p = transform(pivot, at[i]);
        const double score = std::min(sizes[std::size_t(group[i])], 3) - o_.turn_cost * angle_between(p, from);
        if (score > best_score) {
            best_score = score;
            best = p;
        }
    }
    return best;
}

void ScriptedPlayer::before_tick(const Korvel& w, KorvelControl& control, double step) {
    aim_.reset();
    control.is_control_planet = false;
    // Where the marble comes from, and its colour: the one falling, else the next to send.
    std::optional<Vec3> from;
    int kind = -1;
    const PreMarble* waiting = nullptr;
    if (const Marble* m = falling_marble(w)) {
        from = *m->test.motion.position.now;
        kind = m->test.logic.type.id.now;
    } else if ((waiting = next_waiting(w))) {
        from = waiting->test.marble_sender.position;
        kind = waiting->test.type;
    } else {
        return;
    }
    // Where it will land if the planet stays as it is: the point below it along its fall.
    const RayCast below = w.global->test.motion.dynamics->snap_on_planet(*from);
    const Vec3 landing = below.is_succeded() ? below.position : *from;
    // A black or white marble, or a colour the planet lacks, goes wherever it falls.
    const std::optional<Vec3> target = target_for(w, kind, landing);
    const double off = target ? angle_between(*target, landing) : 0.0;
    if (target) {
        aim_ = direction(*target);
        const double turn = std::min(off, o_.turn_speed * step);
        const Vec3 axis = cross(direction(*target), direction(landing));
        if (off > 1e-6 && length2(axis) > 1e-18) {
            Pivot next = quat_rotation(turn, normalize(axis)) * planet_pivot(w);
            next.Q = normalize(next.Q);
            control.is_control_planet = true;
            control.planet_pivot = next;
        }
    }
    if (waiting && off <= o_.aim_tolerance) {
        control.send_marble = true;
        ++sends_;
    }
}

GameModeRegistry& headless_catalogue() {
    static GameModeRegistry* r = [] {
        auto* registry = new GameModeRegistry;
        register_catalogue(*registry);
        return registry;
    }();
    return *r;
}

HeadlessWaveResult play_headless_wave(const std::string& name, const HeadlessWaveOptions& o) {
    const GameMode* mode = headless_catalogue().get(name);
    if (!mode) throw Error("no game mode " + name);
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    auto world = Korvel_new({.resources = &resources, .game_control = &control, .input = &input, .time = [&now] { return now; }});
    KorvelWaveInfo& info = *control.wave_info;
    info.set_game_mode(mode);
    control.game_mode = mode;
    control.mode = "playing";
    info.send(SessionAction::wave_prestart);
    info.send(SessionAction::wave_start);
    auto flag = [&](const char* s) { return info.get_signal<bool>(s)->get(); };
    ScriptedPlayer player(o.player);
    HeadlessWaveResult r;
    for (r.ticks = 0; r.ticks < o.max_ticks; ++r.ticks) {
        // The snapshot first, the wave a tick later, as the session starts them.
        control.is_reload_snapshot = r.ticks == 0;
        control.is_start_wave = r.ticks == 1;
        if (o.scripted && r.ticks > 1) player.before_tick(*world, control, o.step);
        now += o.step;
        Korvel_update(*world);
        control.clear_msg();
        // Before the set-up lands the statistics see an empty planet: the wave session
        // only listens for the end once the wave has started.
        if (r.ticks > 60 && flag("gameOver") && flag("gameSafeToEnd")) break;
    }
    for (const char* cause : {"gameTimeOut", "gameEnergyOut", "gameMarblesOut", "gameMarblesCleared"})
        if (flag(cause)) r.cause = cause;
    r.is_won = r.cause == "gameMarblesCleared";
    r.score = info.get_signal<std::int64_t>("gameWaveScore")->get();
    r.sent = info.get_signal<std::int64_t>("gameNbSent")->get();
    r.cleared = info.get_signal<std::int64_t>("gameNbCleared")->get();
    r.time = info.get_signal<double>("gameTime")->get();
    r.counted_cleared = world->global->test.logic.box_count - std::int64_t(world->Marble_.size());
    Korvel_destroy(*world);
    return r;
}

}  // namespace korvel
