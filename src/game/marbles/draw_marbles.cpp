/*
 * Works out positions, a start velocity and arc shapes as plain vectors. The free functions are
 * pure: the same arguments give the same answer. LightningShape keeps state between calls, a timer
 * with stored offsets and widths, and draws new random ones when a frame time has run out.
 */
#include "game/marbles/draw_marbles.hpp"

#include <cmath>

namespace korvel {

namespace {
double lerp1(double a, double b, double t) { return a + (b - a) * t; }
}  // namespace

Vec3 Korvel_enigma_sender_position(double r, double t, double L) {
    const double theta = dg(230.0 + 12.0 * r);
    return {(6.0 * lerp1(1.008, 0.94, t) - 0.03 * r) * std::cos(theta), 5.0 * lerp1(1.035, 0.94, t) * std::sin(theta),
            0.2 * r - L};
}

Vec3 Korvel_strategy_mode_sender_position(double r, double L) {
    const double theta = dg(235.0 + 7.0 * r);
    return {(6.58 - 0.03 * r) * std::cos(theta), 4.418 * std::sin(theta), 0.43 * r - L};
}

Vec3 Korvel_ExplodingMarbleInitialVelocity(double speed, const Vec3& position, const Vec3& reference) {
    const Vec3 n = normalize(reference);
    const Vec3 p = normalize(position);
    const Vec3 w = normalize(p - dot(p, n) * n);
    const Vec3 s = w + n;
    // s or its opposite is taken, whichever points away from the origin.
    const double sign = dot(s, position) > 0 ? 1.0 : -1.0;
    return (sign * speed) * normalize(s);
}

// From 0.03 to 0.04 the floor goes from 0 to 1 and a flare is due; from 0.04 to 0.05 it stays at
// 1.
bool flare_is_due(double previous_timer, double timer) {
    return std::floor(30.0 * timer) > std::floor(30.0 * previous_timer);
}

LightningShape::LightningShape(LightningOptions options) : o_(options) {
    // advance divides by the section count, so it must be at least one.
    if (o_.sections_count < 1) o_.sections_count = 1;
    const auto n = std::size_t(o_.sections_count + 1);
    points_.assign(n, Vec3{});
    widths_.assign(n, o_.thickness_min);
    offsets_.assign(n, Vec3{});
}

const std::vector<Vec3>& LightningShape::advance(double dt, const Vec3& a0, const Vec3& b0, const Vec3& normal_a,
                                                 const Vec3& normal_b, const Vec3& normal_mid, Random& random) {
    const Vec3 a = a0 + o_.offset_up * normal_a;
    const Vec3 b = b0 + o_.offset_up * normal_b;
    Vec3 dir = b - a;
    dir = length2(dir) > 1e-12 ? normalize(dir) : Vec3{1, 0, 0};
    Vec3 side = cross(dir, normal_mid);
    side = length2(side) > 1e-12 ? normalize(side) : Vec3{0, 0, 1};
    const Vec3 up = normalize(cross(side, dir));

    timer_ += dt;
    bool regenerate = !made_;
    while (timer_ >= o_.frame_time) {
        timer_ -= o_.frame_time;
        regenerate = true;
    }
    const int n = o_.sections_count;
    for (int i = 0; i <= n; ++i) {
        const double t = double(i) / n;
        const double s = std::sin(PI * t);
        if (regenerate) {
            // With fixing at 1 the jitter follows the sine and fades at both ends, which keeps
            // them on the marbles; at 0 every point gets the full jitter.
            const double amplitude = lerp1(1.0, s, o_.fixing);
            const Vec3 r = random_vector_inside_unit_sphere(random);
            offsets_[std::size_t(i)] = amplitude * (double(r.x) * o_.random_side * side + double(r.y) * o_.random_up * up +
                                                    double(r.z) * o_.random_toward * dir);
            const double w = random_interval(random, o_.thickness_min, o_.thickness_max);
            widths_[std::size_t(i)] = made_ ? lerp1(widths_[std::size_t(i)], w, o_.thickness_var) : w;
        }
        points_[std::size_t(i)] = lerp(a, b, t) + (o_.arc * s) * up + offsets_[std::size_t(i)];
    }
    made_ = true;
    return points_;
}

}  // namespace korvel
