#include "scripted_player.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/catalogue/catalogue.hpp"
#include "foundation/error.hpp"

namespace korvel {

namespace {

Vec3 direction(const Vec3& v) { return length2(v) > 1e-12 ? normalize(v) : Vec3{0, 0, 1}; }

double angle_between(const Vec3& a, const Vec3& b) { return std::acos(std::clamp(dot(direction(a), direction(b)), -1.0, 1.0)); }

bool is_landed(const Marble& m) { return !m.test.logic.type.is_virgin.now.value_or(true); }

bool is_basic(int kind) { return kind >= 0 && kind < Korvel_NbBasicMarblesTypes; }

// The marbles in flight the player can still steer, nearest the planet first: the one about
// to land is the one a turn of the planet still helps.
std::vector<const Marble*> falling_marbles(const Korvel& w) {
    std::vector<const Marble*> out;
    for (const auto& m : w.Marble_)
        if (!is_landed(*m) && m->test.motion.position.now && m->test.is_alive) out.push_back(m.get());
    std::sort(out.begin(), out.end(), [](const Marble* a, const Marble* b) {
        return length2(*a->test.motion.position.now) < length2(*b->test.motion.position.now);
    });
    return out;
}

const PreMarble* next_waiting(const Korvel& w) {
    for (const auto& p : w.PreMarble_)
        if (p->test.is_alive && p->test.marble_sender.is_next_in_action && !p->test.marble_sender.is_dying) return p.get();
    return nullptr;
}

}  // namespace

ScriptedPlayer::ScriptedPlayer(ScriptedPlayerOptions options) : o_(options) {}

void ScriptedPlayer::survey(const Korvel& w) {
    // The landed marbles that stay (not burning, not held by ice), split into touching groups
    // of one kind, and for each group what its burning would set off: the marbles of other
    // kinds that touch three of its members explode and take their own group with them.
    landed_.clear();
    for (const auto& m : w.Marble_) {
        const auto& t = m->test;
        if (!is_landed(*m) || !t.motion.local_position.now || !t.is_alive) continue;
        if (t.logic.life.is_to_be_ignited.now || t.logic.life.is_frozen_solid) continue;
        landed_.push_back({*t.motion.local_position.now, t.logic.type.id.now, -1});
    }
    const double reach2 = o_.group_distance * o_.group_distance;
    group_size_.clear();
    for (std::size_t i = 0; i < landed_.size(); ++i) {
        if (landed_[i].group >= 0) continue;
        const int g = int(group_size_.size());
        group_size_.push_back(0);
        std::vector<std::size_t> open{i};
        landed_[i].group = g;
        while (!open.empty()) {
            const std::size_t a = open.back();
            open.pop_back();
            ++group_size_[std::size_t(g)];
            for (std::size_t b = 0; b < landed_.size(); ++b)
                if (landed_[b].group < 0 && landed_[b].kind == landed_[a].kind && length2(landed_[a].at - landed_[b].at) < reach2) {
                    landed_[b].group = g;
                    open.push_back(b);
                }
        }
    }
    group_chain_.assign(group_size_.size(), 0.0);
    std::vector<int> touching(group_size_.size(), 0);
    for (std::size_t q = 0; q < landed_.size(); ++q) {
        if (!is_basic(landed_[q].kind)) continue;
        std::fill(touching.begin(), touching.end(), 0);
        for (std::size_t j = 0; j < landed_.size(); ++j)
            if (landed_[j].kind != landed_[q].kind && length2(landed_[j].at - landed_[q].at) < reach2)
                ++touching[std::size_t(landed_[j].group)];
        for (std::size_t g = 0; g < touching.size(); ++g)
            if (touching[g] >= 3) group_chain_[g] += group_size_[std::size_t(landed_[q].group)];
    }
}

double ScriptedPlayer::worth(int kind, bool is_comet, const Vec3& at) const {
    // The groups of the kind with a member near the place join the marble landing there:
    // four together pop, and a comet burns whatever it touches, so the place is worth the
    // marbles that go and the explosions their fire sets off; a smaller group only grows
    // toward that. A white marble takes the kind it touches first, so it is worth the best
    // kind near it.
    if (kind == Korvel_BlackMarble || !(is_basic(kind) || kind == Korvel_WhiteMarble)) return 0.0;
    const double merge2 = o_.merge_distance * o_.merge_distance;
    double best = 0.0;
    for (int k = 0; k < Korvel_NbBasicMarblesTypes; ++k) {
        if (kind != Korvel_WhiteMarble && k != kind) continue;
        seen_.clear();
        int size = 0;
        double chain = 0.0;
        for (const Landed& o : landed_)
            if (o.kind == k && length2(o.at - at) < merge2 && std::find(seen_.begin(), seen_.end(), o.group) == seen_.end()) {
                seen_.push_back(o.group);
                size += group_size_[std::size_t(o.group)];
                chain += group_chain_[std::size_t(o.group)];
            }
        if (size == 0) continue;
        best = std::max(best, is_comet || size >= 3 ? 4.0 + size + o_.chain_weight * chain : double(size));
    }
    return best;
}

std::optional<ScriptedPlayer::Aim> ScriptedPlayer::aim_for(const Korvel& w, const Falling& a, const Falling* b) const {
    // Each landed marble that suits `a` is a place to bring under it; the planet turns the
    // shortest way there. A second marble falling at the same time lands where that turn
    // takes it, so a place is judged by what both marbles find.
    const Pivot pivot = planet_pivot(w);
    const Vec3 a_local = transform(inverse(pivot), a.landing);
    const Vec3 b_local = b ? transform(inverse(pivot), b->landing) : Vec3{};
    Aim stay{a.landing, worth(a.kind, a.is_comet, a_local) + (b ? worth(b->kind, b->is_comet, b_local) : 0.0)};
    std::optional<Aim> best;
    double best_score = stay.score + o_.turn_margin;
    for (const Landed& c : landed_) {
        if (a.kind != Korvel_WhiteMarble && c.kind != a.kind) continue;
        const Vec3 p = transform(pivot, c.at);
        const double turn = angle_between(p, a.landing);
        if (turn > a.reach) continue;  // it lands before the planet gets there
        double score = worth(a.kind, a.is_comet, c.at) - o_.turn_cost * turn;
        if (b) {
            // The turn that brings c under a, applied to where b would land.
            const Vec3 axis = cross(direction(p), direction(a.landing));
            Pivot after = pivot;
            if (length2(axis) > 1e-18) after = quat_rotation(turn, normalize(axis)) * pivot;
            score += worth(b->kind, b->is_comet, transform(inverse(after), b->landing));
        }
        if (score > best_score) {
            best_score = score;
            best = Aim{p, score};
        }
    }
    return best;
}

void ScriptedPlayer::before_tick(const Korvel& w, KorvelControl& control, double step) {
    aim_.reset();
    control.is_control_planet = false;
    survey(w);
    const auto& dynamics = w.global->test.motion.dynamics;
    // The marbles still high enough to be steered, nearest the planet first.
    std::vector<Falling> falling;
    for (const Marble* m : falling_marbles(w)) {
        const Vec3 at = *m->test.motion.position.now;
        const RayCast below = dynamics->snap_on_planet(at);
        if (!below.is_succeded()) continue;
        const double height = length(at) - length(below.position);
        if (height < o_.committed_height) continue;  // too late to move the planet under it
        // How long until it lands, from its speed toward the planet and the pull on it.
        const auto& past = m->test.motion.position.past;
        const double v = past && step > 0 ? std::max(0.0, (length(*past) - length(at)) / step) : 0.0;
        const double a = o_.fall_pull;
        const double t = 2.0 * height / (v + std::sqrt(v * v + 2.0 * a * height));
        falling.push_back({below.position, m->test.logic.type.id.now, m->test.logic.type.is_comet.now,
                           o_.turn_speed * t + o_.aim_tolerance});
    }
    const PreMarble* waiting = nullptr;
    if (falling.empty()) {
        if (!(waiting = next_waiting(w))) return;
        const RayCast below = dynamics->snap_on_planet(waiting->test.marble_sender.position);
        falling.push_back({below.is_succeded() ? below.position : waiting->test.marble_sender.position, waiting->test.type,
                           waiting->test.is_comet, 1e9});
    }
    const Falling& first = falling[0];
    const std::optional<Aim> target = aim_for(w, first, falling.size() > 1 ? &falling[1] : nullptr);
    const double off = target ? angle_between(target->at, first.landing) : 0.0;
    if (target) {
        aim_ = direction(target->at);
        // Ease in: a planet spun hard shakes its groups apart.
        const double turn = std::min(off, std::min(o_.turn_speed, o_.turn_gain * off) * step);
        const Vec3 axis = cross(direction(target->at), direction(first.landing));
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

std::uint64_t ball_world_hash(const BallWorld& w) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&](double d) {
        const float f = float(d);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        for (int b = 0; b < 4; ++b) h = (h ^ ((u >> (8 * b)) & 0xFFu)) * 1099511628211ull;
    };
    for (int id = 0; id < ball_world_max_balls; ++id)
        if (auto b = w.ball(id))
            for (const Vec3& v : {b->committed_position, b->position, b->velocity}) {
                mix(v.x);
                mix(v.y);
                mix(v.z);
            }
    return h;
}

HeadlessWaveResult play_headless_wave(const std::string& name, const HeadlessWaveOptions& o) {
    const GameMode* mode = headless_catalogue().get(name);
    if (!mode) throw Error("no game mode " + name);
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    auto world = Korvel_new({.resources = &resources,
                             .game_control = &control,
                             .input = &input,
                             .effects = o.effects,
                             .time = [&now] { return now; }});
    KorvelWaveInfo& info = *control.wave_info;
    ClearedTally tally(info);
    world->global->wave_info = &tally;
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
        if (o.on_tick) o.on_tick(*world, info, r.ticks);
        // Before the set-up lands the statistics see an empty planet: the wave session
        // only listens for the end once the wave has started.
        if (r.ticks > 60 && flag("gameOver") && flag("gameSafeToEnd")) break;
    }
    // A wave given no tick was never played: its empty planet is not a cleared one.
    if (r.ticks == 0) r.cause = "not-played";
    for (const char* cause : {"gameTimeOut", "gameEnergyOut", "gameMarblesOut", "gameMarblesCleared"})
        if (r.ticks > 0 && flag(cause)) r.cause = cause;
    r.is_won = r.cause == "gameMarblesCleared";
    r.score = info.get_signal<std::int64_t>("gameWaveScore")->get();
    r.sent = info.get_signal<std::int64_t>("gameNbSent")->get();
    r.cleared = info.get_signal<std::int64_t>("gameNbCleared")->get();
    r.time = info.get_signal<double>("gameTime")->get();
    r.counted_cleared = tally.cleared;
    r.balls = ball_world_hash(world->global->test.motion.dynamics->world());
    Korvel_destroy(*world);
    return r;
}

}  // namespace korvel
