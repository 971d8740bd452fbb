// The sound design's units and envelope makers. A level of v dB is the gain 10^(v/10)
// (so −3 dB is about 0.5 and −10 dB is 0.1); a pitch of n semitones the factor
// 1.0594630943592953^n.
#pragma once

#include <cmath>
#include <string_view>

#include "audio/factor.hpp"
#include "foundation/curves.hpp"

namespace korvel {

inline double change_volume(double v) { return std::pow(10.0, v / 10.0); }
inline double change_pitch(double n) { return std::pow(1.0594630943592953, n); }

// Eases current towards target: a step of dt / r of the way, r the fall time when current is
// at or above target, else the rise time.
inline double approach(double current, double target, double up, double down, double dt) {
    double r = current >= target ? down : up;
    return lerp(current, target, clamp01(dt / r));
}

// Letter curves over [0, 1] (the played fraction of a sound), as gain procedures.
// From 0 up to ymax.
Factor sound_tweak(double ymax, std::string_view letters);
// From min up to max.
Factor tweak_curve(std::string_view letters, double min = 0.0, double max = 1.0);
// From 0 up to gainmax over t/duration while t < duration, 0 from then on.
Factor sound_tweak_shorten(double gainmax, std::string_view letters, double duration);
// The curve divided by its value at 1, so that it ends at 1 (a divisor of 1 when that is 0).
Factor tweak_env_curve(std::string_view letters, double min = 0.0, double max = 1.0);

}  // namespace korvel
