/*
 * Runs the ball world's rain, pile and box queries on whatever shape arrays the given function
 * answers. Registration copies that function into each benchmark, which calls it when it runs. The
 * rain times whole scenes built outside the clock, the pile times single ticks of one scene, and
 * the query benchmark copies settled positions into a grid of its own. The first two turn the
 * shared allocation counter into allocations per update.
 */
#include "planet_benchmarks.hpp"

#include <benchmark/benchmark.h>

#include <memory>

#include "allocations.hpp"
#include "physics/scenes.hpp"

namespace korvel::bench {

namespace {

// Counted in frames, not seconds: 600 cover 10 s at 1/60 and 30 s at 1/20.
constexpr int rain_updates = 600;
constexpr int settle_updates = 300;

void report(benchmark::State& state, std::uint64_t allocations_during, double updates) {
    state.counters["update"] = benchmark::Counter(updates, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/update"] = double(allocations_during) / updates;
    // The size of the object itself; memory it might point to is not included.
    state.counters["world_bytes"] = double(sizeof(BallWorld));
}

test::RainScript script_at(float dt) {
    test::RainScript s;
    s.dt = dt;
    return s;
}

void rain(benchmark::State& state, const std::function<CompiledShapeArgs()>& planet, float dt) {
    CompiledShapeArgs shape = planet();
    std::uint64_t allocated = 0;
    double updates = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto scene = std::make_unique<test::RainScene>(shape, script_at(dt));
        // The counter is read between building the scene and running it, and again before the
        // scene is destroyed, so only the run's allocations are added up.
        std::uint64_t before = allocations();
        state.ResumeTiming();
        scene->run(rain_updates);
        state.PauseTiming();
        allocated += allocations() - before;
        updates += rain_updates;
        // Consuming the hash keeps the compiler from treating the run's result as unused.
        benchmark::DoNotOptimize(scene->state_hash());
        scene.reset();
        state.ResumeTiming();
    }
    report(state, allocated, updates);
    state.counters["sub_steps"] = plan_sub_steps(dt).count;
}

void pile(benchmark::State& state, const std::function<CompiledShapeArgs()>& planet, float dt) {
    test::RainScene scene(planet(), script_at(dt));
    scene.run(rain_updates + settle_updates);
    // Taken after settling, so it tells how many marbles the timed ticks start with.
    state.counters["marbles"] = scene.dynamics().world().live_balls();
    std::uint64_t before = allocations();
    for (auto _ : state) scene.tick();
    report(state, allocations() - before, double(state.iterations()));
    state.counters["sub_steps"] = plan_sub_steps(dt).count;
}

// The broad phase alone: a grid holding the settled pile, asked around every marble with the
// boxes of the contact search (up to 20 answers) and of the slide's two probes.
void grid_queries(benchmark::State& state, const std::function<CompiledShapeArgs()>& planet) {
    test::RainScene scene(planet());
    scene.run(rain_updates + settle_updates);
    const BallWorld& world = scene.dynamics().world();
    auto grid = std::make_unique<BallGrid>();
    std::vector<Vec3f> at;
    for (int id = 0; id < ball_world_max_balls; ++id)
        if (auto b = world.ball(id); b && BallGrid::inside(Vec3f(b->position))) {
            // The grid's ids are indices into `at`, so they stay without gaps where a world id was
            // empty or its ball lay outside the grid.
            grid->enter(int(at.size()), BallGrid::key_of(Vec3f(b->position)));
            at.emplace_back(b->position);
        }
    struct Probe {
        // Half the side of the box, as the query spans c - r to c + r.
        float reach;
        std::size_t room;
    };
    const Probe probes[] = {{physics_contact_distance, 20}, {1.02f * physics_marble_diameter, 250}, {physics_marble_diameter - 0.01f, 250}};
    std::array<std::uint8_t, 250> out;
    std::int64_t found = 0, queries = 0;
    for (auto _ : state) {
        for (const Probe& p : probes)
            for (const Vec3f& c : at) {
                const Vec3f r{p.reach, p.reach, p.reach};
                // room caps the answers and must not pass the 250 entries of out.
                found += grid->query_box(c - r, c + r, std::span(out).first(p.room));
                ++queries;
            }
        benchmark::DoNotOptimize(out);
    }
    // One iteration asks three boxes per marble, 750 for 250 marbles, so the time is given per
    // query instead.
    state.counters["query"] = benchmark::Counter(double(queries), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["found/query"] = double(found) / double(queries);
}

}  // namespace

void register_planet_benchmarks(const std::string& name, std::function<CompiledShapeArgs()> planet, bool slow_frames) {
    for (const FrameRate& f : frame_rates) {
        // The empty suffix marks the 60 frames a second rate, which is registered in either case.
        if (!f.suffix.empty() && !slow_frames) continue;
        const float dt = f.dt;
        benchmark::RegisterBenchmark(("Rain250_" + name + f.suffix).c_str(),
                                     [planet, dt](benchmark::State& s) { rain(s, planet, dt); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Pile250_" + name + f.suffix).c_str(),
                                     [planet, dt](benchmark::State& s) { pile(s, planet, dt); })
            ->Unit(benchmark::kMicrosecond);
    }
    // Registered once, outside the loop, because the settled pile is built with the script's
    // default step.
    benchmark::RegisterBenchmark(("GridQueries250_" + name).c_str(), [planet](benchmark::State& s) { grid_queries(s, planet); })
        ->Unit(benchmark::kMicrosecond);
}

}  // namespace korvel::bench
