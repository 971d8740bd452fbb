// The motion half of the ball world: opening a step, turning the planet, forces,
// integration, and the collision step in which every movable ball slides from its committed
// position towards its integrated one without sinking into the shape or another ball.
#include <algorithm>
#include <cmath>
#include <optional>

#include "physics/collision/ball_world.hpp"
#include "physics/collision/shape_maths.hpp"

namespace korvel {

namespace {

using shape_maths::smallest_root;

// Applies a basis given as the images of the three axes.
Vec3f turn_by(const std::array<Vec3f, 3>& m, const Vec3f& v) { return v.x * m[0] + v.y * m[1] + v.z * m[2]; }

// The geometric constructions of a slide. p is the ball's current position, t the proposed
// target, D the marble diameter; every construction answers a new target.
struct Slide {
    float D, r2, dt;

    // Shortens p -> out to the length of w when it is longer.
    static Vec3f limited(const Vec3f& p, const Vec3f& out, const Vec3f& w) {
        Vec3f e = out - p;
        float e2 = length2(e), w2 = length2(w);
        if (w2 < e2) return p + (std::sqrt(w2) / std::sqrt(e2)) * e;
        return out;
    }
    // Removes from v its part along w.
    static Vec3f tangential(const Vec3f& v, const Vec3f& w) {
        float ww = dot(w, w);
        return ww > 1e-16f ? v - (dot(v, w) / ww) * w : v;
    }

    // The fraction s of p -> t at which the ball first touches the ball at c; t moves there.
    float time_of_contact(const Vec3f& p, Vec3f& t, const Vec3f& c) const {
        Vec3f v = t - p, w = p - c;
        float s = smallest_root(length2(v), 2.0f * dot(v, w), length2(w) - r2);
        s = std::clamp(s, 0.0f, 1.0f);
        t = p + s * v;
        return s;
    }

    // Keeps a target that comes within 1.05 D of the ball at o on the sphere of radius D
    // about it, moving along that sphere no farther than the proposed motion; a target that
    // would still overlap deeply is eased out by at most 5 dt per step.
    Vec3f sphere_projection(const Vec3f& p, const Vec3f& t, const Vec3f& o) const {
        if (!(length2(t - o) < 1.1025f * r2)) return t;
        Vec3f v = t - p, w = p - o;
        Vec3f u = w + tangential(v, w);
        float lu = length(u);
        if (lu <= 1e-16f) return t;
        Vec3f out = o + (D / lu) * u;
        Vec3f e = out - p;
        float l = length(e);
        if (l > 1e-16f) {
            if (length2(v) < l * l) out = p + (length(v) / l) * e;
            if (length2(out - o) < 0.9025f * r2) out = p + std::fmin(5.0f * dt / l, 1.0f) * e;
        }
        return out;
    }

    // The circle where the sphere of radius D about a meets the plane (m, n), reached along
    // the motion p -> t.
    Vec3f plane_circle_along(const Vec3f& p, const Vec3f& t, const Vec3f& a, const Vec3f& m, const Vec3f& n) const {
        float h = dot(a - m, n);
        float rc = std::sqrt(std::fmax(0.0f, r2 - h * h));
        Vec3f cc = a - h * n, w = t - p;
        Vec3f out = p - cc;
        float wn = dot(w, n);
        out = wn > 1e-16f ? out - (dot(out, n) / wn) * w : out - dot(out, n) * n;
        return limited(p, cc + rc * unit(out), w);
    }

    // The same circle reached by the part of the motion tangential to the sphere.
    Vec3f plane_circle_tangential(const Vec3f& p, const Vec3f& t, const Vec3f& a, const Vec3f& m, const Vec3f& n) const {
        float h = dot(a - m, n);
        float rc = std::sqrt(std::fmax(0.0f, r2 - h * h));
        Vec3f cc = a - h * n;
        Vec3f vt = tangential(t - p, p - a);
        Vec3f out = p + vt - cc;
        out = out - dot(out, n) * n;
        return limited(p, cc + rc * unit(out), vt);
    }

    // Between two balls: the circle on a's sphere in the plane halfway to b.
    Vec3f bisector_circle(const Vec3f& p, const Vec3f& t, const Vec3f& a, const Vec3f& b) const {
        return plane_circle_along(p, t, a, 0.5f * (a + b), unit(a - b));
    }

    // Resting on two balls at once: the circle of points at distance D from both.
    Vec3f two_spheres(const Vec3f& p, const Vec3f& t, const Vec3f& a, const Vec3f& b) const {
        // Clear of one ball, the target need only roll on the other, unless rolling there
        // puts it inside the first: then it belongs in the groove between the two.
        if (length2(t - a) > r2) {
            Vec3f out = sphere_projection(p, t, b);
            if (!(length2(out - a) < r2)) return out;
        } else if (length2(t - b) > r2) {
            Vec3f out = sphere_projection(p, t, a);
            if (!(length2(out - b) < r2)) return out;
        }
        Vec3f m = 0.5f * (a + b), v = b - a;
        float h = length2(v);
        if (h <= 0.0001f) return t;
        float rc = std::sqrt(std::fmax(0.0f, r2 - 0.25f * h));
        Vec3f out = t;
        float pt2 = length2(p - t);
        if (pt2 > length2(p - m)) out = p + ((length(p - m) - 0.5f * rc) / std::sqrt(pt2)) * (t - p);
        out = out - m;
        out = out - (dot(v, out) / h) * v;
        return limited(p, m + rc * unit(out), t - p);
    }

    // The point at distance D from three balls, on p's side; none when they are too far apart
    // or in a line.
    std::optional<Vec3f> three_spheres(const Vec3f& p, const Vec3f& a, const Vec3f& b, const Vec3f& f) const {
        Vec3f m1 = 0.5f * (a + b), u = b - a, m2 = 0.5f * (a + f), w = f - a;
        Vec3f k = cross(u, w), l = cross(k, u), g = m2 - m1;
        float wl = dot(w, l);
        if (std::fabs(wl) <= 0.0001f) return std::nullopt;
        Vec3f p0 = m1 + (dot(w, g) / wl) * l;
        Vec3f e = p0 - a;
        float q2 = length2(k), q1 = 2.0f * dot(k, e), q0 = length2(e) - r2;
        float disc = q1 * q1 - 4.0f * q2 * q0;
        if (disc < 0) return std::nullopt;
        if (std::fabs(q2) > 1e-16f) {
            float sq = std::sqrt(disc);
            Vec3f p1 = p0 + ((-q1 + sq) / (2.0f * q2)) * k, p2 = p0 + ((-q1 - sq) / (2.0f * q2)) * k;
            return dot(p2 - p1, 0.5f * (p1 + p2) - p) > 0 ? p1 : p2;
        }
        if (std::fabs(q1) > 1e-16f) return p0 + (-q0 / q1) * k;
        return std::nullopt;
    }

    // The circle at distance D from two balls, cut with the plane (m, n): the crossing on the
    // side of t.
    std::optional<Vec3f> two_spheres_plane(const Vec3f& a, const Vec3f& b, const Vec3f& m, const Vec3f& n,
                                           const Vec3f& t) const {
        Vec3f mid = 0.5f * (a + b), v = b - a;
        float h = length2(v);
        if (h <= 0.0001f) return std::nullopt;
        float rc = std::sqrt(std::fmax(0.0f, r2 - 0.25f * h));
        float e = dot(mid - m, n);
        float g = std::sqrt(std::fmax(0.0f, rc * rc - e * e));
        Vec3f base = mid - e * n, w = unit(cross(n, v));
        return dot(base, w) < dot(t, w) ? base + g * w : base - g * w;
    }
};

}  // namespace

bool BallWorld::movable(int i) const {
    std::uint32_t f = flags_[std::size_t(i)];
    if (f & BALL_FIXED) return false;
    return has(i, moving_bit) || !(f & BALL_HOLD_AT_REST);
}

// ---- opening, rotation, forces, integration --------------------------------------------

void BallWorld::begin_physic_step(bool fixed_rate, bool no_step, float t) {
    if (no_step) {
        step_active_ = false;
    } else if (fixed_rate) {
        dt_ = 1.0f / 60.0f;
        if (t > 0 && std::isfinite(t)) accumulator_ += t / dt_;
        step_active_ = accumulator_ >= 1.0f;
        while (accumulator_ >= 1.0f) accumulator_ -= 1.0f;
    } else if (!(t > 0) || !std::isfinite(t)) {
        // A zero-length step would divide the velocity update by zero.
        step_active_ = false;
    } else {
        dt_ = t;
        step_active_ = 1.0f - accumulator_ <= 1e-16f;
        accumulator_ = 1.0f;
    }
    inverse_dt_ = 1.0f / dt_;
    for (int i = 0; i < N; ++i)
        if (live(i)) force_[std::size_t(i)] = {};
}

namespace {
// Nothing when the axes are not finite or do not span a plane: turning every ball by such a
// basis would collapse them all onto a line.
std::optional<std::array<Vec3f, 3>> orthonormal(const Vec3& x_axis, const Vec3& y_axis) {
    Vec3f X(x_axis), Y(y_axis);
    if (!is_finite(X) || !is_finite(Y) || !(length2(X) > 1e-12f)) return std::nullopt;
    X = unit(X);
    Y = Y - dot(X, Y) * X;
    if (!(length2(Y) > 1e-12f)) return std::nullopt;
    Y = unit(Y);
    return std::array<Vec3f, 3>{X, Y, cross(X, Y)};
}
}  // namespace

void BallWorld::change_world_rotation(const Vec3& x_axis, const Vec3& y_axis, const Vec3&) {
    std::optional<std::array<Vec3f, 3>> turned = orthonormal(x_axis, y_axis);
    if (!turned) {
        delta_ = {Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, Vec3f{0, 0, 1}};
        return;
    }
    const std::array<Vec3f, 3>& b = *turned;
    for (int k = 0; k < 3; ++k)
        delta_[std::size_t(k)] = {dot(basis_[std::size_t(k)], b[0]), dot(basis_[std::size_t(k)], b[1]),
                                  dot(basis_[std::size_t(k)], b[2])};
    if (step_active_) {
        for (int i = 0; i < N; ++i) {
            if (!live(i) || !movable(i)) continue;
            auto s = std::size_t(i);
            position_[s] = turn_by(delta_, position_[s]);
            velocity_[s] = turn_by(delta_, velocity_[s]);
            if (has(i, unsupported_bit)) committed_[s] = turn_by(delta_, committed_[s]);
        }
    }
    basis_ = b;
}

void BallWorld::set_world_rotation(const Vec3& x_axis, const Vec3& y_axis, const Vec3&) {
    if (auto b = orthonormal(x_axis, y_axis)) basis_ = *b;
    delta_ = {Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, Vec3f{0, 0, 1}};
}

void BallWorld::add_planet_attraction_forces(const PlanetAttraction& a) {
    if (!step_active_) return;
    float magnet = a.airborn_magnet_cte.value_or(a.airborn_cte);
    float solo = a.solo_grounded_cte.value_or(a.grounded_cte);
    for (int i = 0; i < N; ++i) {
        if (!live(i)) continue;
        auto s = std::size_t(i);
        // Towards the centre from where the ball will be a step ahead.
        Vec3f v = -position_[s] - dt_ * velocity_[s];
        float h = length(v);
        if (h <= 1e-16f) continue;
        std::uint32_t f = flags_[s];
        float air = (f & BALL_AIR_MAGNET) ? magnet : a.airborn_cte;
        float k = air;
        if (f & BALL_TOUCHING_SHAPE) {
            float g = ball_contact_count_[s] == 0 ? a.grounded_cte : solo;
            k = flatness_[s] * g + (1.0f - flatness_[s]) * air;
        }
        if (h < a.magnetic_radius && !(f & BALL_PASS_THROUGH)) k += (a.magnetic_radius - h) * a.magnetic_cte;
        force_[s] += (k / h) * v;
    }
}

void BallWorld::add_friction_forces(float airborn, float grounded_alone, float grounded_in_contact) {
    if (!step_active_) return;
    for (int i = 0; i < N; ++i) {
        if (!live(i)) continue;
        auto s = std::size_t(i);
        float k = airborn;
        if (flags_[s] & BALL_TOUCHING_SHAPE) {
            float g = ball_contact_count_[s] == 0 ? grounded_alone : grounded_in_contact;
            k = flatness_[s] * g + (1.0f - flatness_[s]) * airborn;
        }
        force_[s] -= k * velocity_[s];
    }
}

void BallWorld::add_balls_attraction_forces(float k) {
    if (!step_active_) return;
    for (int n = 0; n < pair_count_; ++n) {
        BallPair p = pairs_[std::size_t(n)];
        if (!(flags_[p.a] & BALL_TOUCHING_SHAPE) || !(flags_[p.b] & BALL_TOUCHING_SHAPE)) continue;
        Vec3f d = position_[p.b] - position_[p.a];
        float l = length(d);
        // Coincident balls have no direction to pull along.
        if (l <= 1e-6f) continue;
        Vec3f f = (-k / (l * l * l)) * d;
        force_[p.b] += f;
        force_[p.a] -= f;
    }
}

void BallWorld::evaluate_velocity() {
    if (!step_active_) return;
    for (int i = 0; i < N; ++i)
        if (live(i)) velocity_[std::size_t(i)] += dt_ * force_[std::size_t(i)];
}

void BallWorld::damp_balls_velocity(float k) {
    for (int i = 0; i < N; ++i)
        if (live(i)) velocity_[std::size_t(i)] = k * velocity_[std::size_t(i)];
}

void BallWorld::evaluate_position() {
    if (!step_active_) return;
    for (int i = 0; i < N; ++i)
        if (live(i)) position_[std::size_t(i)] += dt_ * velocity_[std::size_t(i)];
}

void BallWorld::end_physic_step(float damping) {
    if (damping != 1.0f) damp_balls_velocity(damping);
}

void BallWorld::add_surfaces_from_ball_contacts(float distance) {
    float limit = 1.1f * distance * distance;
    for (int n = 0; n < pair_count_; ++n) {
        BallPair p = pairs_[std::size_t(n)];
        Vec3f d = position_[p.b] - position_[p.a];
        if (!(length2(d) < limit)) continue;
        // unit() answers a fixed direction for coincident balls instead of a NaN.
        Vec3f normal = -unit(d);
        if (contact_count_[p.a] < ball_max_contacts) contacts_[p.a][contact_count_[p.a]++] = {int(p.b), normal};
        if (contact_count_[p.b] < ball_max_contacts) contacts_[p.b][contact_count_[p.b]++] = {int(p.a), -normal};
    }
}

void BallWorld::snap_balls_on_planet() {
    if (!shape_) return;
    for (int i = 0; i < N; ++i)
        if (live(i)) refresh_shape_contacts(i);
}

void BallWorld::set_moving_speeds(float stop_speed, float start_speed) {
    stop_speed_ = stop_speed;
    start_speed_ = start_speed;
}

// ---- shape contacts and the grid ------------------------------------------------------

void BallWorld::refresh_shape_contacts(int i) {
    auto s = std::size_t(i);
    if (flags_[s] & BALL_PASS_THROUGH) {
        flags_[s] &= ~BALL_TOUCHING_SHAPE;
        flatness_[s] = 0;
        contact_count_[s] = 0;
        return;
    }
    if (!shape_) return;
    float c2 = length2(committed_[s]);
    ShapeContacts found;
    if (length2(position_[s]) > c2 && c2 > 400.0f) {
        // Flying outward beyond radius 20: held there.
        committed_[s] = 20.0f * unit(committed_[s]);
        position_[s] = committed_[s];
        velocity_[s] = {};
    } else {
        found = shape_->sweep(committed_[s], position_[s]);
        position_[s] = found.position;
    }
    if (found.count > 0) flags_[s] |= BALL_TOUCHING_SHAPE;
    else flags_[s] &= ~BALL_TOUCHING_SHAPE;
    contact_count_[s] = 0;
    float flat = 0;
    for (int k = 0; k < found.count; ++k) {
        const Vec3f& n = found.normals[std::size_t(k)];
        float c = dot(position_[s], n);
        if (c > 0) flat = std::fmax(flat, c * c);
        if (contact_count_[s] < ball_max_contacts) contacts_[s][contact_count_[s]++] = {shape_contact_id, n};
    }
    float p2 = length2(position_[s]);
    flatness_[s] = p2 > 1e-16f ? flat / p2 : 1.0f;
}

void BallWorld::move_in_grid(int i) {
    auto s = std::size_t(i);
    const Vec3f& p = position_[s];
    bool inside = BallGrid::inside(p);
    std::uint16_t key = BallGrid::key_of(p);
    std::uint16_t old = grid_key_[s];
    if (old == not_entered) {
        if (!inside) return;
    } else {
        if (key == old && inside) return;
        // The ball is removed from the key it was entered at (not from its committed
        // position's key, which a turn of the planet may have changed).
        int replacement = 0;
        if (grid_.node(old).count >= 2)
            for (int j = 0; j < N; ++j)
                if (j != i && grid_key_[std::size_t(j)] == old) {
                    replacement = j;
                    break;
                }
        grid_.remove(i, old, replacement);
    }
    grid_.enter(i, key);
    grid_key_[s] = key;
}

// ---- the collision step ---------------------------------------------------------------

void BallWorld::update_collisions(float diameter, float max_speed) {
    for (int i = 0; i < N; ++i) {
        if (!live(i)) continue;
        auto s = std::size_t(i);
        if (!movable(i)) {
            position_[s] = committed_[s];
            velocity_[s] = {};
            continue;
        }
        if (step_active_) {
            interpolation_start_[s] = committed_[s];
            ball_move(i, diameter, max_speed);
            interpolation_end_[s] = position_[s];
        }
        // Rendered positions blend between the last two resolved ones in fixed-rate mode.
        position_[s] = accumulator_ == 1.0f
                           ? interpolation_end_[s]
                           : interpolation_start_[s] + accumulator_ * (interpolation_end_[s] - interpolation_start_[s]);
    }
}

void BallWorld::ball_move(int i, float diameter, float max_speed) {
    auto s = std::size_t(i);
    bool in_grid = has(i, in_grid_bit);
    if (!in_grid) put(i, moving_bit, true);
    if (!(flags_[s] & BALL_PASS_THROUGH)) {
        // Outside the grid no neighbour can be found: the shape alone is consulted.
        if (!in_grid || slide(i, diameter)) {
            refresh_shape_contacts(i);
            move_in_grid(i);
        }
    } else if (length2(position_[s]) >= length2(committed_[s])) {
        put(i, moving_bit, true);
    } else {
        flags_[s] &= ~BALL_PASS_THROUGH;
    }
    if (!(flags_[s] & BALL_KEEP_VELOCITY) && has(i, was_in_grid_bit)) {
        // A supported ball's committed position was not turned with the planet: compare
        // against where it now lies in planet space.
        Vec3f p0 = has(i, was_unsupported_bit) ? committed_[s] : turn_by(delta_, committed_[s]);
        put(i, was_unsupported_bit, has(i, unsupported_bit));
        Vec3f v = inverse_dt_ * (position_[s] - p0);
        float l = length(v);
        if (l > max_speed) v = (max_speed / l) * v;
        velocity_[s] = v;
    }
    committed_[s] = position_[s];
}

bool BallWorld::slide(int i, float diameter) {
    auto s = std::size_t(i);
    float start = start_speed_ * dt_, stop = stop_speed_ * dt_;
    if (dt_ < 0.015f) {
        start *= dt_ * 60.0f;
        stop *= dt_ * 60.0f;
    }
    Vec3f d = position_[s] - committed_[s];
    float l = length(d);
    position_[s] = committed_[s];
    // A resting ball on the shape needs a larger push to start than a moving one to go on.
    float threshold = !has(i, moving_bit) && (flags_[s] & BALL_TOUCHING_SHAPE) ? start : stop;
    if (!(l > threshold)) {
        put(i, moving_bit, false);
        return false;
    }
    Vec3f dir = (1.0f / l) * d;
    float remaining = l;
    for (int k = 0; k < 5; ++k)
        if (!slide_step(i, diameter, dir, remaining)) break;
    bool moving = length2(position_[s] - committed_[s]) > threshold * threshold;
    put(i, moving_bit, moving);
    if (!moving) position_[s] = committed_[s];
    return moving;
}

Vec3f BallWorld::sweep_target(const Vec3f& from, const Vec3f& target) const {
    if (!shape_) return target;
    ShapeContacts c = shape_->sweep(from, target);
    return c.count > 0 ? c.position : target;
}

int BallWorld::overlap(int i, const Vec3f& target, float diameter, int ex1, int ex2, int ex3, int ex4) const {
    float reach = diameter - 0.01f;
    std::array<std::uint8_t, N> ids;
    int n = grid_.query_box(target - Vec3f{reach, reach, reach}, target + Vec3f{reach, reach, reach}, ids);
    for (int f = 0; f < n; ++f) {
        int k = ids[std::size_t(f)];
        if (k == i || k == ex1 || k == ex2 || k == ex3 || k == ex4 || k >= N) continue;
        if (length2(target - committed_[std::size_t(k)]) < reach * reach) return k;
    }
    return -1;
}

bool BallWorld::slide_step(int i, float D, const Vec3f& dir, float& L) {
    auto s = std::size_t(i);
    Vec3f p = position_[s];
    const Slide g{D, D * D, dt_};
    constexpr int shape_id = 255;

    // Gather what touches p, shape first, then the balls.
    struct Touch {
        int id;
        Vec3f n;
    };
    std::array<Touch, ball_max_contacts> touch;
    int nt = 0;
    if (shape_) {
        ShapeContacts c = shape_->sweep(p, p);
        for (int k = 0; k < c.count && nt < ball_max_contacts; ++k) touch[std::size_t(nt++)] = {shape_id, c.normals[std::size_t(k)]};
    }
    float reach = 1.02f * D;
    std::array<std::uint8_t, N> ids;
    int n = grid_.query_box(p - Vec3f{reach, reach, reach}, p + Vec3f{reach, reach, reach}, ids);
    for (int f = 0; f < n && nt < ball_max_contacts; ++f) {
        int j = ids[std::size_t(f)];
        if (j == i || j >= N) continue;
        Vec3f w = p - committed_[std::size_t(j)];
        if (length2(w) < reach * reach) touch[std::size_t(nt++)] = {j, w};
    }
    // Only what opposes the motion constrains it.
    int kept = 0;
    for (int k = 0; k < nt && kept < 3; ++k)
        if (dot(dir, touch[std::size_t(k)].n) < 0) touch[std::size_t(kept++)] = touch[std::size_t(k)];

    if (kept == 3) return false;

    if (kept == 0 || (kept == 1 && touch[0].id == shape_id) || (kept == 2 && touch[0].id == shape_id && touch[1].id == shape_id)) {
        // Free move, or a slide along the shape.
        bool on_shape = kept > 0;
        Vec3f target = p + L * dir;
        if (on_shape) put(i, unsupported_bit, false);
        else if (length2(p) > 40.960003f) put(i, unsupported_bit, true);
        target = sweep_target(p, target);
        float travelled = L;
        int previous = -1;
        bool hit = false;
        for (int round = 0; round < 10; ++round) {
            int k = overlap(i, target, D, previous, -1, -1, -1);
            if (k < 0) break;
            travelled *= g.time_of_contact(p, target, committed_[std::size_t(k)]);
            previous = k;
            hit = true;
            if (on_shape) target = sweep_target(p, target);
        }
        if (on_shape) {
            if (hit) {
                int k = overlap(i, target, D, -1, -1, -1, -1);
                if (k >= 0) travelled *= g.time_of_contact(p, target, committed_[std::size_t(k)]);
            }
            target = sweep_target(p, target);
        }
        position_[s] = target;
        L -= travelled;
        return travelled > 0 && hit;
    }

    // Rolling around one or two balls: a quarter diameter at a time.
    int j = touch[0].id == shape_id ? touch[1].id : touch[0].id;
    bool two_balls = kept == 2 && touch[0].id != shape_id && touch[1].id != shape_id;
    int k2 = two_balls ? touch[1].id : -1;
    const Vec3f& cj = committed_[std::size_t(j)];
    float step = std::fmin(L, 0.25f * D);
    Vec3f target = p + step * dir;
    if (two_balls) {
        if (!has(j, unsupported_bit) || !has(k2, unsupported_bit)) put(i, unsupported_bit, false);
        target = g.two_spheres(p, target, cj, committed_[std::size_t(k2)]);
    } else if (kept == 2) {
        // One ball and the shape: roll on the ball along the shape's plane.
        put(i, unsupported_bit, false);
        const Vec3f& normal = touch[0].id == shape_id ? touch[0].n : touch[1].n;
        target = g.plane_circle_tangential(p, target, cj, p, normal);
    } else {
        if (!has(j, unsupported_bit)) put(i, unsupported_bit, false);
        target = g.sphere_projection(p, target, cj);
    }
    float initial = length(target - p), best = initial;
    int previous = -1;
    for (int round = 0; round < 10; ++round) {
        int m = overlap(i, target, D, j, k2, previous, -1);
        if (m < 0) break;
        const Vec3f& cm = committed_[std::size_t(m)];
        if (two_balls) {
            if (auto q = g.three_spheres(p, cj, committed_[std::size_t(k2)], cm)) target = *q;
        } else {
            target = g.bisector_circle(p, target, cj, cm);
        }
        best = length(target - p);
        previous = m;
    }
    if (shape_) {
        ShapeContacts c = shape_->sweep(p, target);
        for (int k = 0; k < c.count; ++k) {
            const Vec3f& normal = c.normals[std::size_t(k)];
            std::optional<Vec3f> candidate;
            if (two_balls) candidate = g.two_spheres_plane(cj, committed_[std::size_t(k2)], c.position, normal, target);
            else candidate = g.plane_circle_along(p, target, cj, c.position, normal);
            // A nearer point along the shape is taken only where no other ball lies: it
            // keeps clear of the rolled-on balls and the shape, not of the rest.
            if (candidate && length(*candidate - p) < best && overlap(i, *candidate, D, j, k2, -1, -1) < 0) {
                target = *candidate;
                best = length(target - p);
            }
        }
    }
    target = sweep_target(p, target);
    if (best < initial) step *= best / initial;
    position_[s] = target;
    L -= step;
    return step > 0 && L > 0;
}

}  // namespace korvel
