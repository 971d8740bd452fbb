// Scripted physics scenes shared by the tests and the benchmarks: a rain of marbles dropped
// from radius 16 onto a planet turning at 30 degrees a second, and the pile it leaves.
//
// A scene takes the planet as compiled shape arrays, so the same script runs on the test
// rounded box and on any compiled planet shape. The drop schedule is a pure function of the
// script, so other engines can replay the same rain.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/maths.hpp"
#include "foundation/random.hpp"
#include "physics/dynamics/marble_dynamics.hpp"

namespace korvel::test {

struct RainScript {
    int nb_marbles = 250;
    int drop_every = 2;  // ticks between two drops
    float drop_radius = 16.0f;
    float degrees_per_second = 30.0f;
    float dt = 1.0f / 60.0f;
    std::uint64_t seed = 20261215;
};

struct Drop {
    int tick = 0;
    Vec3 position;  // planet space at the drop tick
    int kind = 0;
};

// Where and when each marble falls: directions uniform on the sphere.
inline std::vector<Drop> rain_drops(const RainScript& s) {
    Random r(s.seed);
    std::vector<Drop> drops;
    for (int i = 0; i < s.nb_marbles; ++i) {
        double z = 2.0 * r.real() - 1.0, a = 2.0 * PI * r.real();
        double q = std::sqrt(std::fmax(0.0, 1.0 - z * z));
        Vec3 dir{q * std::cos(a), q * std::sin(a), z};
        drops.push_back({i * s.drop_every, double(s.drop_radius) * dir, int(r.integer(6))});
    }
    return drops;
}

// The planet's turn after `tick` ticks: about a tilted axis, at the script's rate.
inline Quat planet_turn(const RainScript& s, int tick) {
    double angle = double(s.degrees_per_second) * DEGREE * double(s.dt) * tick;
    return quat_rotation(angle, 0.3, 1.0, 0.2);
}

class RainScene {
public:
    RainScene(const CompiledShapeArgs& shape, RainScript script = {})
        : script_(script), drops_(rain_drops(script)) {
        dynamics_.set_shape({.compiled_shape = shape, .surface_min_speed = 1.0f});
    }

    // Drops the marbles due at this tick, then runs one update.
    void tick() {
        while (next_ < drops_.size() && drops_[next_].tick <= tick_) {
            const Drop& d = drops_[next_++];
            // The drop point is fixed in world space; the ball lives in planet space.
            Vec3 local = transform(inverse(planet_turn(script_, tick_)), d.position);
            int id = dynamics_.create_ball({.position = local, .velocity = {}});
            if (id >= 0) {
                dynamics_.ball_set_properties(id, {.movable = true, .air_magnet = true});
                kinds_[std::size_t(id)] = d.kind;
            }
        }
        for (int id = 0; id < ball_world_max_balls; ++id)
            if (dynamics_.world().is_in_use(id))
                dynamics_.ball_set_info(id, {.type = kinds_[std::size_t(id)], .virgin = false});
        UpdateParams p;
        p.planet_previous = make_pivot(planet_turn(script_, tick_));
        p.planet_now = make_pivot(planet_turn(script_, tick_ + 1));
        p.use_level_gravity = true;
        p.magnet_blend = 1.0f;
        p.dt = script_.dt;
        dynamics_.update(p);
        ++tick_;
    }
    void run(int ticks) {
        for (int k = 0; k < ticks; ++k) tick();
    }

    MarbleDynamics& dynamics() { return dynamics_; }
    const RainScript& script() const { return script_; }
    int ticks() const { return tick_; }

    // FNV-1a over the bits of every live ball's committed position, position and velocity.
    std::uint64_t state_hash() const {
        std::uint64_t h = 1469598103934665603ull;
        auto mix = [&](float f) {
            std::uint32_t u;
            std::memcpy(&u, &f, 4);
            for (int b = 0; b < 4; ++b) h = (h ^ ((u >> (8 * b)) & 0xFFu)) * 1099511628211ull;
        };
        for (int id = 0; id < ball_world_max_balls; ++id) {
            auto b = dynamics_.world().ball(id);
            if (!b) continue;
            for (const Vec3& v : {b->committed_position, b->position, b->velocity}) {
                mix(v.x);
                mix(v.y);
                mix(v.z);
            }
        }
        return h;
    }

private:
    RainScript script_;
    std::vector<Drop> drops_;
    std::size_t next_ = 0;
    int tick_ = 0;
    std::array<int, ball_world_max_balls> kinds_{};
    MarbleDynamics dynamics_;
};

}  // namespace korvel::test
