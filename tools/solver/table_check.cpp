#include "table_check.hpp"

#include <cmath>
#include <cstdio>

#include "puzzle_run.hpp"

namespace korvel {

namespace {

// How far a laid marble may sit off the surface it rests on: two skins, so that the puzzle
// cube's faces, laid at 3.2, pass.
constexpr double rest_tolerance = 2.0 * shape_skin;
constexpr double overlap_tolerance = 0.1;

std::string describe(const std::string& name, std::size_t i, const SnapshotItem& s) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "%s: marble %zu (kind %d at (%.2f %.2f %.2f))", name.c_str(), i, s.type, s.pos.x,
                  s.pos.y, s.pos.z);
    return buf;
}

// How far below the surface the point lies (negative: above it), the surface found below
// the point toward the planet's centre.
double depth_below_surface(const MarbleDynamics& d, const Vec3& p) {
    if (length(p) < 0.5) return 1e9;
    const RayCast r = d.snap_on_planet(p);
    if (!r.is_succeded()) return -1e9;
    return length(r.position) - length(p);
}

}  // namespace

std::vector<std::size_t> marbles_not_at_rest(const std::string& name, const KorvelConfiguration& configuration,
                                             std::vector<std::string>* faults) {
    std::vector<std::size_t> out;
    if (!configuration.snapshot || configuration.snapshot->empty()) return out;
    const auto& snap = *configuration.snapshot;
    // A second of physics: every marble lies on the planet, or on a marble that does.
    PuzzleRun run(name, configuration);
    run.hold_wave();
    while (run.ticks() < 1 + 60) run.tick();
    const MarbleDynamics& d = *run.world().global->test.motion.dynamics;
    auto rest_depth = [&d](const Vec3& p) { return depth_below_surface(d, p); };
    std::vector<Vec3> now;
    for (const auto& m : run.world().Marble_)
        if (m->parameter.is_snapshot) now.push_back(m->test.motion.local_position.now.value_or(Vec3{}));
    if (now.size() < snap.size()) {
        if (faults) faults->push_back(name + ": " + std::to_string(snap.size() - now.size()) + " of its marbles could not be placed");
        return {};
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
        const double depth = rest_depth(now[i]);
        bool resting = std::abs(depth) <= rest_tolerance;
        for (std::size_t j = 0; j < now.size() && !resting; ++j)
            resting = j != i && length(now[i] - now[j]) <= physics_marble_diameter + overlap_tolerance &&
                      std::abs(rest_depth(now[j])) <= rest_tolerance;
        if (!resting) out.push_back(i);
    }
    return out;
}

std::vector<std::string> setup_faults(const std::string& name, const KorvelConfiguration& configuration) {
    std::vector<std::string> faults;
    if (!configuration.snapshot || configuration.snapshot->empty()) return faults;
    const auto& snap = *configuration.snapshot;
    // The wave never starts: only the set-up's marbles and the physics run.
    PuzzleRun run(name, configuration);
    run.hold_wave();
    run.tick();
    const MarbleDynamics& d = *run.world().global->test.motion.dynamics;

    auto rest_depth = [&d](const Vec3& p) { return depth_below_surface(d, p); };
    for (std::size_t i = 0; i < snap.size(); ++i) {
        if (rest_depth(snap[i].pos) > rest_tolerance) faults.push_back(describe(name, i, snap[i]) + " lies inside the planet's solid");
        for (std::size_t j = i + 1; j < snap.size(); ++j)
            if (length(snap[i].pos - snap[j].pos) < physics_marble_diameter - overlap_tolerance)
                faults.push_back(describe(name, i, snap[i]) + " overlaps marble " + std::to_string(j));
    }

    const std::vector<std::size_t> loose = marbles_not_at_rest(name, configuration, &faults);
    for (std::size_t i : loose) faults.push_back(describe(name, i, snap[i]) + " does not rest on the planet after a second");
    return faults;
}

}  // namespace korvel
