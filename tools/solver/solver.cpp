/*
 * Searches for a script that clears a puzzle by playing ever longer scripts from the start.
 * solve() keeps a small set of plays; for each it replays the steps to recover the state, asks
 * candidate_spots() where the next marble could go, has aim() turn each spot into pixels, and runs
 * the script with that marble added. better() ranks the results and the front ones begin the next
 * round. Worlds are not kept between plays: what passes from round to round is the steps and the
 * few figures in Play.
 */
#include "solver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace korvel {

namespace {

// The turn the game gives a mouse move of d pixels about one of the camera's axes.
Quat axis_turn(double sensitivity, double d, const Vec3& axis) {
    // The angle is sensitivity * d / 45 degrees: at 21.6, a move of 100 pixels turns the planet by
    // 48 degrees. It has to agree with the game's own turn, or aimed marbles land beside their
    // spot.
    return quat_rotation(sensitivity * d / 45.0 * DEGREE, axis.x, axis.y, axis.z);
}

double angle_between(const Vec3& a, const Vec3& b) {
    // Rounding can push the dot product of two nearly parallel unit vectors just past 1, where
    // acos gives NaN; the clamp prevents that.
    const double c = std::clamp(dot(normalize(a), normalize(b)), -1.0, 1.0);
    return std::acos(c) / DEGREE;
}

struct Play {
    std::vector<ScriptStep> steps;
    bool is_solved = false;
    bool is_over = false;
    int marbles_left = 0;
    int waiting = 0;
    double cluster = 0.0;  // how well the marbles left are gathered by colour
    int ticks = 0;
    double game_time = 0.0;
};

// Sizes of the same-kind clusters (marbles nearer than a diameter and a bit).
double cluster_measure(const std::vector<PuzzleRun::MarbleAt>& marbles) {
    const std::size_t n = marbles.size();
    std::vector<int> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = int(i);
    // Finds the root of a marble's cluster and shortens the chain on the way, so later lookups
    // take fewer steps.
    auto find = [&](int i) {
        while (parent[std::size_t(i)] != i) i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            if (marbles[i].kind == marbles[j].kind && length(marbles[i].local - marbles[j].local) < 1.1)
                parent[std::size_t(find(int(i)))] = find(int(j));
    std::map<int, int> sizes;
    for (std::size_t i = 0; i < n; ++i) ++sizes[find(int(i))];
    // Squaring the sizes rewards gathering: four marbles in clusters of 3 and 1 score 10, while
    // two pairs score 8.
    double m = 0.0;
    for (auto [root, size] : sizes) m += double(size) * size;
    return m;
}

// Compares in order of weight: solved, fewest marbles left, best gathered, then fewest ticks.
// Equal plays give false both ways, as std::sort requires. Cluster scores are sums of whole
// squares, so comparing them with != is exact.
bool better(const Play& a, const Play& b) {
    if (a.is_solved != b.is_solved) return a.is_solved;
    if (a.marbles_left != b.marbles_left) return a.marbles_left < b.marbles_left;
    if (a.cluster != b.cluster) return a.cluster > b.cluster;
    return a.ticks < b.ticks;
}

// Spots worth sending the next marble to: the clusters and marbles it can join, then the
// faces of the planet.
std::vector<Vec3> candidate_spots(const std::vector<PuzzleRun::MarbleAt>& marbles, int kind) {
    // For a white or black marble, or when the kind is unknown (-1), every marble counts as one it
    // can join, and the others list stays empty.
    const bool any = kind == Korvel_WhiteMarble || kind == Korvel_BlackMarble || kind < 0;
    std::vector<Vec3> spots;
    // Skips a point at the centre, which has no direction, and one within 8 degrees of a spot
    // already listed. The earlier spot wins, so the order of the calls below is the order of
    // preference, and solve() cuts the list from the back.
    auto add = [&spots](const Vec3& p) {
        if (length(p) < 1e-6) return;
        for (const Vec3& q : spots)
            if (angle_between(p, q) < 8.0) return;
        spots.push_back(p);
    };
    std::vector<const PuzzleRun::MarbleAt*> same, others;
    for (const auto& m : marbles) (any || m.kind == kind ? same : others).push_back(&m);
    // Centroids of each marble's near same-kind neighbourhood first: landing there joins
    // the most marbles.
    for (const auto* m : same) {
        Vec3 c{};
        int n = 0;
        // The marble itself is at distance 0, so n is at least 1 and the division below is sound.
        // The kind is compared again because the same list can hold mixed kinds.
        for (const auto* o : same)
            if (o->kind == m->kind && length(o->local - m->local) < 2.2) c = c + o->local, ++n;
        add((1.0 / n) * c);
    }
    for (const auto* m : same) add(m->local);
    for (const auto* m : others) add(m->local);
    // The faces come last and don't depend on the marbles, so even an empty planet yields six
    // spots.
    for (Vec3 f : {Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}}) add(f);
    return spots;
}

}  // namespace

Turn aim(const Pivot& planet, const Vec3& local_point, double sensitivity) {
    const Vec3 target = normalize(enigma_launch_position());
    const Vec3 p = normalize(local_point);
    auto error = [&](int dx, int dy, bool pitch_first) {
        const Quat yaw = axis_turn(sensitivity, dx, {0, 1, 0}), pitch = axis_turn(sensitivity, dy, {1, 0, 0});
        // The right-hand factor acts first, and both turns act after the planet's present
        // orientation. Turns about different axes don't commute, so the two orders reach different
        // results and both are tried.
        const Quat q = (pitch_first ? yaw * pitch : pitch * yaw) * planet.Q;
        return angle_between(transform(q, p), target);
    };
    // A half turn either way on each axis.
    const int range = int(std::ceil(180.0 * 45.0 / sensitivity));
    Turn best;
    for (bool pitch_first : {false, true}) {
        for (int dx = -range; dx <= range; dx += 6)
            for (int dy = -range; dy <= range; dy += 6)
                if (double e = error(dx, dy, pitch_first); e < best.error_degrees) best = {dx, dy, e, pitch_first};
    }
    // Copied because best changes during the fine search, while the window of 6 pixels either side
    // must stay centred on the coarse result.
    const Turn coarse = best;
    for (int dx = coarse.dx - 6; dx <= coarse.dx + 6; ++dx)
        for (int dy = coarse.dy - 6; dy <= coarse.dy + 6; ++dy)
            if (double e = error(dx, dy, coarse.is_pitch_first); e < best.error_degrees) best = {dx, dy, e, coarse.is_pitch_first};
    return best;
}

SolveResult solve(const std::string& name, const SolveOptions& o, const std::optional<KorvelConfiguration>& configuration) {
    auto make_run = [&] { return configuration ? std::make_unique<PuzzleRun>(name, *configuration) : std::make_unique<PuzzleRun>(name); };
    int plays = 0;
    auto run_play = [&](std::vector<ScriptStep> steps) {
        ++plays;
        auto run_ptr = make_run();
        PuzzleRun& run = *run_ptr;
        play_opening(run);
        for (const ScriptStep& st : steps) play_step(run, st);
        Play p;
        p.steps = std::move(steps);
        p.waiting = run.nb_waiting();
        // Once the last marble is gone, reactions may still be clearing the planet, so the play
        // gets up to settle_limit more ticks before it is measured. These ticks count in p.ticks.
        if (p.waiting == 0)
            for (int i = 0; i < settle_limit && !run.is_solved(); ++i) run.tick();
        p.is_solved = run.is_solved();
        p.is_over = run.is_over();
        p.marbles_left = run.nb_marbles();
        p.cluster = cluster_measure(run.marbles());
        p.ticks = run.ticks();
        p.game_time = run.game_time();
        return p;
    };
    auto finish = [&](const Play& p) {
        SolveResult r;
        r.is_solved = p.is_solved;
        r.script = {name, plays, p.steps};
        r.replay = {p.is_solved, p.ticks, p.game_time, p.marbles_left};
        return r;
    };

    // The search starts from the play without any steps. A set-up that clears itself is returned
    // here with an empty script.
    std::vector<Play> beam{run_play({})};
    if (beam.front().is_solved) return finish(beam.front());
    Play best = beam.front();
    while (!beam.empty() && plays < o.max_plays) {
        std::vector<Play> next;
        for (const Play& base : beam) {
            if (base.waiting == 0) continue;
            // Where the planet and the marbles are before this marble goes.
            auto run_ptr = make_run();
            PuzzleRun& run = *run_ptr;
            // Recovering the state costs a play as well. With the default 14 candidates at two
            // speeds, one base can use 1 + 28 = 29 plays, and a full beam of 4 uses 116 per round.
            ++plays;
            play_opening(run);
            for (const ScriptStep& st : base.steps) play_step(run, st);
            // If the marble can't go after these steps, the base gets no successors and drops out
            // of the beam; best may still hold it.
            if (!run.can_send()) continue;
            const double sensitivity = run.world().global->resources ? run.world().global->resources->MouseSensitivity() : 21.6;
            auto spots = candidate_spots(run.marbles(), run.next_kind());
            if (int(spots.size()) > o.candidates) spots.resize(std::size_t(o.candidates));
            struct Try {
                Vec3 spot;
                int speed;
            };
            std::vector<Try> tries;
            // A gentle turn keeps loose marbles where they lie; tried after the quick ones.
            for (const Vec3& spot : spots) tries.push_back({spot, turn_speed});
            for (const Vec3& spot : spots) tries.push_back({spot, 1});
            for (const Try& tr : tries) {
                const Vec3& spot = tr.spot;
                const Turn t = aim(run.planet_pivot(), spot, sensitivity);
                std::vector<ScriptStep> steps = base.steps;
                // A single step stands for the sideways-first order, so the other order is written
                // as two steps. Parts of zero pixels add no step.
                if (t.is_pitch_first) {
                    if (t.dy != 0) steps.push_back({ScriptStep::Kind::turn, 0, t.dy, tr.speed});
                    if (t.dx != 0) steps.push_back({ScriptStep::Kind::turn, t.dx, 0, tr.speed});
                } else if (t.dx != 0 || t.dy != 0) {
                    steps.push_back({ScriptStep::Kind::turn, t.dx, t.dy, tr.speed});
                }
                steps.push_back({ScriptStep::Kind::wait, tr.speed == turn_speed ? 6 : 40});
                steps.push_back({ScriptStep::Kind::send});
                steps.push_back({ScriptStep::Kind::settle});
                Play p = run_play(std::move(steps));
                if (std::getenv("KORVEL_SOLVER_DEBUG"))
                    std::fprintf(stderr, "  spot %.2f %.2f %.2f turn %d %d (%.1f deg) -> left %d waiting %d solved %d\n", spot.x, spot.y,
                                 spot.z, t.dx, t.dy, t.error_degrees, p.marbles_left, p.waiting, p.is_solved);
                // The first solution ends the search at once, even if a shorter script might
                // exist.
                if (p.is_solved) {
                    if (o.log) o.log(name + ": solved after " + std::to_string(plays) + " plays");
                    return finish(p);
                }
                // Compared before the move on the next line, which leaves p without its steps.
                if (better(p, best)) best = p;
                next.push_back(std::move(p));
                if (plays >= o.max_plays) break;
            }
            if (plays >= o.max_plays) break;
        }
        // Plays from all bases compete together, so one strong base can fill the next beam. If no
        // base could be extended, next is empty and the loop ends before max_plays.
        std::sort(next.begin(), next.end(), better);
        if (int(next.size()) > o.beam) next.resize(std::size_t(o.beam));
        beam = std::move(next);
    }
    if (o.log) o.log(name + ": not solved after " + std::to_string(plays) + " plays, best leaves " + std::to_string(best.marbles_left));
    // The best play of any round is returned with is_solved false, so its script and marbles left
    // can still be looked at.
    return finish(best);
}

}  // namespace korvel
