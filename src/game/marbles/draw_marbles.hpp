// The geometry behind marble drawing that needs no graphics: where waiting marbles sit
// around the planet, the start velocity of an explosion's comet, the flare emission rate
// and the shape of a lightning arc. The drawing itself (game/core/draw_game.hpp) turns
// these into queued sprites and strips.
#pragma once

#include <vector>

#include "foundation/maths.hpp"
#include "foundation/random.hpp"

namespace korvel {

// A waiting marble's position for the Puzzle layout: an ellipse, 12 degrees per rank from
// 230 degrees on, shrinking to 0.94 of its size as the move-in progress t reaches 1; each
// rank sits 0.2 further back. L is the launching radius.
Vec3 Korvel_enigma_sender_position(double rank, double t, double launching_radius);
// The Strategy layout: 7 degrees per rank from 235 degrees on, 0.43 back per rank.
Vec3 Korvel_strategy_mode_sender_position(double rank, double launching_radius);

// The start velocity of a comet made by an explosion: along the part of the position
// across the reference direction plus that direction, pointing away from the planet.
Vec3 Korvel_ExplodingMarbleInitialVelocity(double speed, const Vec3& position, const Vec3& reference);

// Whether a burning marble throws off a flare as its burn timer moves from previous to
// timer: one flare each time floor(30 x timer) grows, so 30 a second of burning time.
bool flare_is_due(double previous_timer, double timer);

struct LightningOptions {
    double thickness_min = 1.0;
    double thickness_max = 1.2;
    double thickness_var = 0.0;
    double arc = 0.5;
    double arc_speed = 0.2;  // accepted; the drawing does not use it
    double fixing = 1.0;
    double random_up = 0.0;
    double random_side = 0.2;
    double random_toward = 0.2;
    double sizzling = 0.4;
    double skipping = 8.0;
    double frame_time = 0.057;
    int sections_count = 5;
    double offset_up = 0.3;
};

// One arc between two marbles. Its jagged shape is kept for frame_time seconds of drawing
// time, then made anew, so it flickers at a steady rate whatever the frame rate.
class LightningShape {
public:
    explicit LightningShape(LightningOptions options = {});
    // Advances the arc's timer and answers the points of this frame. a and b are the ends,
    // normal_a, normal_b and normal_mid the planet's surface normals under the ends and
    // the midpoint.
    const std::vector<Vec3>& advance(double dt, const Vec3& a, const Vec3& b, const Vec3& normal_a,
                                     const Vec3& normal_b, const Vec3& normal_mid, Random& random);
    const std::vector<Vec3>& points() const { return points_; }
    const std::vector<double>& widths() const { return widths_; }
    const LightningOptions& options() const { return o_; }

private:
    LightningOptions o_;
    std::vector<Vec3> points_;
    std::vector<double> widths_;
    // Offsets from the straight bowed line, kept between regenerations so that the arc
    // follows its marbles without changing shape.
    std::vector<Vec3> offsets_;
    double timer_ = 0.0;
    bool made_ = false;
};

}  // namespace korvel
