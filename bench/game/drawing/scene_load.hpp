// What a frame benchmark's measured frames held, averaged per frame, so that a benchmark
// whose scene no longer is the crowded wave it claims says so instead of reporting figures.
#pragma once

#include <benchmark/benchmark.h>

#include "graphics/graphic_context.hpp"
#include "wave_scene.hpp"

namespace korvel {

// What the measured frames held, averaged per frame.
struct SceneLoad {
    double marbles = 0, burning = 0, particles = 0, queued = 0;
    // Call after the frame's drawing is queued and before it is rendered.
    void add(WaveScene& s, const GraphicContext& context) {
        marbles += double(s.marble_count());
        burning += s.ignited_count();
        particles += double(s.effects()->particle_count());
        for (int layer = 0; layer < context.nb_layers(); ++layer) queued += double(context.queued(layer));
    }
    // A stretch without 200 marbles or without a chain burning no longer measures what the
    // figures claim (the wave or its rules changed): say so rather than report them.
    bool is_busy(double frames) const { return marbles >= 200 * frames && burning > 0; }
    void report(benchmark::State& state, double frames) const {
        state.counters["marbles"] = marbles / frames;
        state.counters["burning"] = burning / frames;
        state.counters["particles"] = particles / frames;
        state.counters["queued"] = queued / frames;
    }
};

}  // namespace korvel
