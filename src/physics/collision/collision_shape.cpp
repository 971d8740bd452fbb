/*
 * Evaluates solids described by small command trees, one root per grid cell, and moves points
 * against them. The constructor merges commands and floats into words_ and checks every cell's
 * tree; grid queries find nothing while valid_ is false. Point queries pick a cell, then recurse
 * over its command for a side, a distance, a surface point or a ray crossing. sweep_with_contact
 * walks cells along a ray and calls sweep at the hit for the normal, while sweep uses it to find
 * the first obstacle and then slides. CollisionShapeUnionOf2 sweeps against one union command
 * instead of the cells.
 */
#include "physics/collision/collision_shape.hpp"

#include <bit>
#include <cmath>
#include <cstdio>

#include "physics/collision/shape_maths.hpp"

namespace korvel {

using shape_maths::smallest_root;

namespace {

constexpr int max_depth = 32;  // nesting limit of commands (also stops reference cycles)
// Distance reported where there is no surface. It is finite and signed, so a complement turns
// empty (big) into full (-big), and fmin or fmax then lets the other operand of a combination
// decide.
constexpr float big = 1e15f;

// For example 0x09000010 is kind 9 with its first argument at word 16.
constexpr std::uint32_t kind_of(std::uint32_t command) { return command >> 24; }
constexpr std::uint32_t index_of(std::uint32_t command) { return command & 0xFFFFFFu; }

// Must agree with the offsets read in the evaluators below: check_command relies on these counts
// to keep every later read inside words_. The -1 for an unknown kind makes the whole shape
// invalid.
int argument_words(std::uint32_t kind) {
    switch (kind) {
    case 0: case 1: return 0;
    case 2: return 4;
    case 3: case 4: case 5: case 6: case 7: case 8: return 1;
    case 9: return 4;
    case 10: case 11: return 8;
    case 12: return 11;
    case 13: return 3;
    case 14: case 15: return 2;
    case 16: return 1;
    default: return -1;
    }
}

// Values within 0.01 of zero count as on the surface, so 0.005 gives 0 and -0.02 gives -1. A NaN
// fails both tests and also gives 0.
int side_of(float signed_value) { return signed_value < -0.01f ? -1 : (signed_value > 0.01f ? 1 : 0); }

// A unit vector perpendicular to n, for points exactly on an axis.
Vec3f perpendicular(const Vec3f& n) {
    // Crossing with an axis nearly parallel to n would give a vector close to zero, so y replaces
    // x once |n.x| reaches 0.9.
    Vec3f c = cross(n, std::fabs(n.x) < 0.9f ? Vec3f{1, 0, 0} : Vec3f{0, 1, 0});
    return unit(c);
}

// Appends normals while room remains.
int append(Vec3f* normals, int n, int room, const Vec3f* more, int count) {
    // Starts writing at n and returns the new total; normals that do not fit are dropped without
    // notice.
    for (int k = 0; k < count && n < room; ++k) normals[n++] = more[k];
    return n;
}

}  // namespace

// Every early return leaves valid_ false, which is how bad data is reported. Arguments may
// outnumber commands but not the reverse, since each command slot may look up the argument of the
// same index.
CollisionShape::CollisionShape(const CollisionShapeData& data) {
    if (data.commands.empty() || data.arguments.size() < data.commands.size() || data.cells.size() > nb_cells) return;
    min_ = Vec3f(data.min);
    max_ = Vec3f(data.max);
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(min_[a]) || !std::isfinite(max_[a]) || !(max_[a] > min_[a])) return;
    // The comparison above is written as a negation, so an empty or inverted box is refused before
    // its size is used as a divisor here.
    centre_ = 0.5f * (min_ + max_);
    Vec3f size = max_ - min_;
    cell_size_ = (1.0f / grid_size) * size;
    inverse_cell_ = {1.0f / cell_size_.x, 1.0f / cell_size_.y, 1.0f / cell_size_.z};
    // Slots marked 0xFFFFFFFF take the bits of their float argument, so one index addresses both
    // floats and nested commands. The marker cannot hide a usable command: its kind would be 255,
    // which argument_words rejects.
    words_.resize(data.commands.size());
    for (std::size_t i = 0; i < words_.size(); ++i)
        words_[i] = data.commands[i] == 0xFFFFFFFFu ? std::bit_cast<std::uint32_t>(data.arguments[i]) : data.commands[i];
    // Cells beyond the supplied ones keep the value 0, the empty command.
    for (std::size_t i = 0; i < data.cells.size(); ++i) cells_[i] = data.cells[i];
    // Checking every root here is what lets command_side recurse without a depth limit and lets
    // word() read without a bounds test.
    for (std::uint32_t c : cells_)
        if (!check_command(c, 0)) return;
    valid_ = true;
}

// Accepts a command when its arguments fit in words_ and, for kinds 13 and up, when each argument
// is itself an acceptable command. A tree that refers back to itself exceeds max_depth and is
// refused.
bool CollisionShape::check_command(std::uint32_t command, int depth) const {
    if (depth > max_depth) return false;
    std::uint32_t kind = kind_of(command);
    int n = argument_words(kind);
    if (n < 0 || std::size_t(index_of(command)) + std::size_t(n) > words_.size()) return false;
    if (kind >= 13)
        for (int k = 0; k < n; ++k)
            if (!check_command(words_[index_of(command) + std::uint32_t(k)], depth + 1)) return false;
    return true;
}

float CollisionShape::fword(std::uint32_t index) const { return std::bit_cast<float>(words_[index]); }

int CollisionShape::cell_of(const Vec3f& p) const {
    if (!valid_) return -1;
    int q[3];
    for (int a = 0; a < 3; ++a) {
        // Measures in cells from the centre, then shifts by 8 so the box covers 0 to 16. With a
        // box from 0 to 32 the centre is 16 and a cell is 2 wide, so p = 5 gives -5.5 + 8 = 2.5,
        // cell 2.
        float v = (p[a] - centre_[a]) * inverse_cell_[a] + float(grid_size / 2);
        // Written as a negation so that a NaN coordinate also counts as outside.
        if (!(v >= 0 && v < float(grid_size))) return -1;
        q[a] = int(std::floor(v));
    }
    // Four bits per axis: cells 2, 3, 1 pack to 2 + 48 + 256 = 306.
    return q[0] | q[1] << 4 | q[2] << 8;
}

int CollisionShape::side(const Vec3f& p) const {
    int c = cell_of(p);
    return c < 0 ? 1 : command_side(cells_[std::size_t(c)], p);
}

// ---- sides and distances ------------------------------------------------------------

int CollisionShape::command_side(std::uint32_t command, const Vec3f& p) const {
    std::uint32_t i = index_of(command);
    switch (kind_of(command)) {
    case 0: return 1;
    case 1: return -1;
    // Uses the torus polynomial, which needs no square root and is negative inside. With R = 2 and
    // r = 1 the stored constants are 3 and 16: a point in the ring's plane 2 from the centre gives
    // 49 - 64 = -15, and one 3 away gives 144 - 144 = 0. The 0.01 band therefore applies to the
    // polynomial, not to a length.
    case 12: {
        Vec3f v = p - vword(i);
        Vec3f n = vword(i + 3);
        float v2 = length2(v), vn = dot(v, n);
        float k = v2 + fword(i + 9);
        return side_of(k * k - fword(i + 10) * (v2 - vn * vn));
    }
    // A point on the condition's surface (side 0) takes the else branch; the distance, surface and
    // ray code split the same way and must stay in step.
    case 13: return command_side(word(i), p) == -1 ? command_side(word(i + 1), p) : command_side(word(i + 2), p);
    // With sides ordered -1, 0, 1, the minimum means inside either solid; the intersection below
    // takes the maximum, inside both.
    case 14: {
        int a = command_side(word(i), p), b = command_side(word(i + 1), p);
        return a < b ? a : b;
    }
    case 15: {
        int a = command_side(word(i), p), b = command_side(word(i + 1), p);
        return a > b ? a : b;
    }
    case 16: return -command_side(word(i), p);
    default: return side_of(command_distance(command, p));
    }
}

// The result is exact for simple surfaces with unit normals, but combinations give an estimate.
// For x < 0 intersected with y < 0, the point (3, 4) yields 4 although the corner is 5 away.
float CollisionShape::command_distance(std::uint32_t command, const Vec3f& p, int depth) const {
    if (depth > max_depth) return big;
    std::uint32_t i = index_of(command);
    switch (kind_of(command)) {
    case 0: return big;
    case 1: return -big;
    case 2: return dot(vword(i), p) - fword(i + 3);
    case 3: return p.x - fword(i);
    case 4: return fword(i) - p.x;
    case 5: return p.y - fword(i);
    case 6: return fword(i) - p.y;
    case 7: return p.z - fword(i);
    case 8: return fword(i) - p.z;
    case 9: return length(p - vword(i)) - fword(i + 3);
    case 10: {
        Vec3f w = p - vword(i), n = vword(i + 3);
        return length(w - dot(w, n) * n) - fword(i + 7);
    }
    // Works in the half plane of height along the axis and radius rho. With slope 1, along 3 and
    // rho 1 the result is (1 - 3) / sqrt(2), about -1.41.
    case 11: {
        Vec3f w = p - vword(i), n = vword(i + 3);
        float along = dot(w, n) - fword(i + 6), slope = fword(i + 7);
        float rho = length(w - dot(w, n) * n);
        return (rho - slope * along) / std::sqrt(1.0f + slope * slope);
    }
    // Projects p onto the ring's plane, takes the nearest point g of the ring's centre circle,
    // then measures from g as for a sphere of the tube's radius.
    case 12: {
        Vec3f c = vword(i), n = vword(i + 3);
        Vec3f q = p + (fword(i + 6) - dot(n, p)) * n;
        Vec3f g = c + fword(i + 7) * unit(q - c);
        return length(p - g) - fword(i + 8);
    }
    case 13:
        return command_side(word(i), p) == -1 ? command_distance(word(i + 1), p, depth + 1)
                                               : command_distance(word(i + 2), p, depth + 1);
    case 14: return std::fmin(command_distance(word(i), p, depth + 1), command_distance(word(i + 1), p, depth + 1));
    case 15: return std::fmax(command_distance(word(i), p, depth + 1), command_distance(word(i + 1), p, depth + 1));
    case 16: return -command_distance(word(i), p, depth + 1);
    default: return big;
    }
}

// ---- moving points onto surfaces ----------------------------------------------------

int CollisionShape::command_resolve(std::uint32_t command, Vec3f& p, Vec3f* normals, int room) const {
    // This test is what leaves outside points alone: the simple kinds in surface_of ignore
    // inside_only and would pull such a point onto the surface.
    if (command_side(command, p) > 0) return 0;
    return surface_of(command, p, normals, room, true, 0);
}

int CollisionShape::command_surface(std::uint32_t command, Vec3f& p, Vec3f* normals, int room) const {
    return surface_of(command, p, normals, room, false, 0);
}

// Moves p onto the command's surface and writes its outward normals there. Combinations
// first move onto the surface that bounds the combined solid near p; when the point found
// is not on the combined surface (it lies inside the other solid of a union, outside the
// other solid of an intersection), the nearest surface point is on the crease where the two
// surfaces meet, found by moving to the line where both tangent planes meet, a few times.
int CollisionShape::surface_of(std::uint32_t command, Vec3f& p, Vec3f* normals, int room, bool inside_only,
                               int depth) const {
    // With no room there is nowhere to put a normal, so p stays put too; the lambda below may then
    // write normals[0] unconditionally.
    if (room <= 0 || depth > max_depth) return 0;
    std::uint32_t i = index_of(command);
    std::uint32_t kind = kind_of(command);
    auto one = [&](const Vec3f& q, const Vec3f& n) {
        p = q;
        normals[0] = n;
        return 1;
    };
    switch (kind) {
    case 0: case 1: return 0;
    case 2: {
        Vec3f n = vword(i);
        return one(p - (dot(n, p) - fword(i + 3)) * n, n);
    }
    case 3: case 4: case 5: case 6: case 7: case 8: {
        // Kinds 3 to 8 run through the axes in pairs, + then -. Kind 6 gives axis 1 and s = -1,
        // the plane y = a with normal -y.
        int axis = int(kind - 3) / 2;
        float s = (kind - 3) % 2 == 0 ? 1.0f : -1.0f;
        Vec3f q = p;
        q.set(axis, fword(i));
        return one(q, shape_maths::axis_vector(axis, s));
    }
    case 9: {
        Vec3f c = vword(i);
        Vec3f u = unit(p - c);
        return one(c + fword(i + 3) * u, u);
    }
    case 10: {
        Vec3f c = vword(i), n = vword(i + 3);
        Vec3f w = p - c;
        float along = dot(w, n);
        Vec3f radial = w - along * n;
        Vec3f u = length2(radial) > 1e-32f ? unit(radial) : perpendicular(n);
        return one(c + along * n + fword(i + 7) * u, u);
    }
    case 11: {
        Vec3f c = vword(i), n = vword(i + 3);
        float offset = fword(i + 6), slope = fword(i + 7);
        Vec3f w = p - c;
        float along = dot(w, n) - offset;
        Vec3f radial = w - dot(w, n) * n;
        // A point on the axis has no radial direction of its own: any perpendicular will do.
        Vec3f u = length2(radial) > 1e-32f ? unit(radial) : perpendicular(n);
        float rho = dot(radial, u);
        float k2 = 1.0f + slope * slope, k = std::sqrt(k2);
        // Projects (along, rho) onto the cone's side line. With slope 1, along 3 and rho 1 the
        // foot is (3 + 1) / 2 = 2, so the surface point has height 2 and radius 2. The clamp at 0
        // sends points behind the apex to the apex rather than to the mirrored cone.
        float foot = std::fmax(0.0f, (along + rho * slope) / k2);
        Vec3f q = c + (offset + foot) * n + (foot * slope) * u;
        return one(q, (1.0f / k) * ((-slope) * n + u));
    }
    case 12: {
        Vec3f c = vword(i), n = vword(i + 3);
        Vec3f q = p + (fword(i + 6) - dot(n, p)) * n;
        Vec3f g = c + fword(i + 7) * unit(q - c);
        Vec3f u = unit(p - g);
        return one(g + fword(i + 8) * u, u);
    }
    case 16: {
        if (inside_only && command_side(command, p) > 0) return 0;
        // A point inside the complement is outside its operand, so the operand is asked with
        // inside_only off; its outward normals then point into the complement and are flipped.
        int n = surface_of(word(i), p, normals, room, false, depth + 1);
        for (int k = 0; k < n; ++k) normals[k] = -normals[k];
        return n;
    }
    case 13: {
        int n = 0;
        // The move can carry p across the condition, where the other branch's surface applies, so
        // the choice is made again until the branch holds, for at most ten rounds. Later rounds
        // drop inside_only because p may then be on either side of the new branch.
        for (int round = 0; round < 10; ++round) {
            bool then_side = command_side(word(i), p) == -1;
            Vec3f q = p;
            n = surface_of(word(then_side ? i + 1 : i + 2), q, normals, room, inside_only && round == 0, depth + 1);
            if (n == 0) return round == 0 ? 0 : n;
            p = q;
            if ((command_side(word(i), p) == -1) == then_side) break;
        }
        return n;
    }
    case 14: case 15: {
        bool is_union = kind == 14;
        std::uint32_t a = word(i), b = word(i + 1);
        if (inside_only && command_side(command, p) > 0) return 0;
        Vec3f na[shape_max_normals], nb[shape_max_normals];
        int n = 0;
        for (int round = 0; round < 10; ++round) {
            float da = command_distance(a, p, depth + 1), db = command_distance(b, p, depth + 1);
            // A point inside both solids must leave the deeper one to leave a union, but only
            // reach the nearer face to leave an intersection. With da = -0.2 and db = -1, b bounds
            // the union and a the intersection.
            bool a_bounds = is_union ? da <= db : da >= db;
            std::uint32_t first = a_bounds ? a : b, other = a_bounds ? b : a;
            Vec3f q = p;
            n = surface_of(first, q, normals, room, false, depth + 1);
            float d_other = command_distance(other, q, depth + 1);
            bool on_surface = is_union ? d_other >= -0.01f : d_other <= 0.01f;
            if (n == 0 || on_surface) {
                p = q;
                return n;
            }
            // The crease: the point nearest p on both tangent planes.
            Vec3f pa = p, pb = p;
            int ka = surface_of(a, pa, na, shape_max_normals, false, depth + 1);
            int kb = surface_of(b, pb, nb, shape_max_normals, false, depth + 1);
            if (ka == 0 || kb == 0) {
                p = q;
                return n;
            }
            // Solves for a step alpha * na + beta * nb that covers ea along na and eb along nb.
            // With ea = 1, eb = 0.5 and c = 0.5, det is 0.75, giving alpha = 1 and beta = 0. Such
            // a step has no part along the crease, so it is the shortest one.
            float ea = dot(na[0], pa - p), eb = dot(nb[0], pb - p), c = dot(na[0], nb[0]);
            float det = 1.0f - c * c;
            // Nearly parallel normals have no usable crease line and would make the division blow
            // up, so the point on the bounding surface is kept.
            if (det < 1e-6f) {
                p = q;
                return n;
            }
            float alpha = (ea - c * eb) / det, beta = (eb - c * ea) / det;
            p = p + alpha * na[0] + beta * nb[0];
            // On the crease both solids touch the point, so both sets of normals are reported, a's
            // first, cut off at room.
            n = append(normals, 0, room, na, ka);
            n = append(normals, n, room, nb, kb);
            // Flat faces meet this after one step; curved ones need new tangent planes from the
            // moved p.
            if (std::fabs(command_distance(a, p, depth + 1)) <= 0.01f &&
                std::fabs(command_distance(b, p, depth + 1)) <= 0.01f)
                return n;
        }
        return n;
    }
    default: return 0;
    }
}

// ---- rays ---------------------------------------------------------------------------

float CollisionShape::command_ray(std::uint32_t command, const Vec3f& from, const Vec3f& direction) const {
    return ray_of(command, from, direction, 0);
}

float CollisionShape::ray_of(std::uint32_t command, const Vec3f& o, const Vec3f& d, int depth) const {
    if (depth > max_depth) return shape_no_hit;
    std::uint32_t i = index_of(command);
    std::uint32_t kind = kind_of(command);
    // Crossings behind the origin, and a NaN from a degenerate equation, both become a miss.
    auto ahead = [](float t) { return t >= 0 && t < shape_no_hit ? t : shape_no_hit; };
    switch (kind) {
    case 2: {
        Vec3f n = vword(i);
        float dn = dot(n, d);
        if (std::fabs(dn) <= 1e-16f) return shape_no_hit;
        return ahead((fword(i + 3) - dot(n, o)) / dn);
    }
    case 3: case 4: case 5: case 6: case 7: case 8: {
        int axis = int(kind - 3) / 2;
        if (std::fabs(d[axis]) <= 1e-16f) return shape_no_hit;
        return ahead((fword(i) - o[axis]) / d[axis]);
    }
    case 9: {
        Vec3f w = o - vword(i);
        float r = fword(i + 3);
        return ahead(smallest_root(length2(d), 2.0f * dot(d, w), length2(w) - r * r));
    }
    case 10: {
        Vec3f n = vword(i + 3), w = o - vword(i);
        // Removing the axis component from origin and direction leaves a ray against a circle. The
        // reduced direction is no longer of unit length, hence length2(dr) as the quadratic's
        // leading coefficient.
        Vec3f wr = w - dot(w, n) * n, dr = d - dot(d, n) * n;
        float r = fword(i + 7);
        return ahead(smallest_root(length2(dr), 2.0f * dot(dr, wr), length2(wr) - r * r));
    }
    case 11: {
        Vec3f n = vword(i + 3), w = o - vword(i);
        float offset = fword(i + 6), s2 = fword(i + 7) * fword(i + 7);
        float wn = dot(w, n), dn = dot(d, n), a0 = wn - offset;
        float q2 = length2(d) - dn * dn - s2 * dn * dn;
        float q1 = 2.0f * (dot(w, d) - wn * dn - s2 * a0 * dn);
        float q0 = length2(w) - wn * wn - s2 * a0 * a0;
        float t1 = smallest_root(q2, q1, q0), t2 = shape_maths::largest_root(q2, q1, q0);
        float best = shape_no_hit;
        // The quadratic describes a double cone. Roots where the height a0 + t * dn is negative
        // lie on the mirrored half, so both roots are tried and the nearest valid one kept.
        for (float t : {t1, t2})
            if (t >= 0 && t < best && a0 + t * dn >= 0) best = t;
        return best;
    }
    case 12: {
        // Newton steps along the ray on the torus polynomial.
        Vec3f c = vword(i), n = vword(i + 3);
        float k = fword(i + 9), r4 = fword(i + 10);
        float t = 0;
        for (int round = 0; round < 10; ++round) {
            Vec3f x = o + t * d - c;
            float x2 = length2(x), xn = dot(x, n);
            float dx2 = 2.0f * dot(x, d), dxn = dot(d, n);
            float f = (x2 + k) * (x2 + k) - r4 * (x2 - xn * xn);
            if (std::fabs(f) <= 0.01f) return ahead(t);
            float df = 2.0f * (x2 + k) * dx2 - r4 * (dx2 - 2.0f * xn * dxn);
            if (std::fabs(df) <= 0.01f) return shape_no_hit;
            // Dividing by the absolute slope lets the sign of f set the direction: outside the
            // torus the step goes forward along the ray, inside it goes back.
            t = t + f / std::fabs(df);
        }
        return shape_no_hit;
    }
    case 13: {
        float best = shape_no_hit;
        // Each branch's crossing counts only where the condition selects that branch. Comparing
        // with best first also avoids evaluating a point at distance shape_no_hit.
        float tt = ray_of(word(i + 1), o, d, depth + 1), te = ray_of(word(i + 2), o, d, depth + 1);
        if (tt < best && command_side(word(i), o + tt * d) == -1) best = tt;
        if (te < best && command_side(word(i), o + te * d) != -1) best = te;
        return best;
    }
    case 14: return std::fmin(ray_of(word(i), o, d, depth + 1), ray_of(word(i + 1), o, d, depth + 1));
    case 15: {
        float best = shape_no_hit;
        float ta = ray_of(word(i), o, d, depth + 1), tb = ray_of(word(i + 1), o, d, depth + 1);
        // A crossing of one solid bounds the intersection only where it lies in or on the other.
        if (ta < best && command_side(word(i + 1), o + ta * d) <= 0) best = ta;
        if (tb < best && command_side(word(i), o + tb * d) <= 0) best = tb;
        return best;
    }
    case 16: return ray_of(word(i), o, d, depth + 1);
    default: return shape_no_hit;
    }
}

// Walks the 16^3 cells from the ray's entry into the box, asking each cell that is neither
// empty nor full for its command's crossing; a crossing counts once it lies before the cell's
// exit.
ShapeHit CollisionShape::sweep_with_contact(const Vec3f& from, const Vec3f& dir, const Vec3f& default_normal) const {
    ShapeHit miss;
    miss.normal = default_normal;
    if (!valid_ || !is_finite(from) || !is_finite(dir)) return miss;
    float inv[3];
    // Axes the ray hardly moves along get a placeholder instead of a division by almost zero; the
    // cell walk below skips them.
    for (int a = 0; a < 3; ++a) inv[a] = std::fabs(dir[a]) < 1e-16f ? shape_no_hit : 1.0f / dir[a];

    Vec3f e = from;
    float travelled = 0;
    if (cell_of(from) < 0) {
        float entry = 0;
        for (int a = 0; a < 3; ++a) {
            if (from[a] < min_[a]) {
                if (!(dir[a] > 0)) return miss;
                // The box is entered once the last axis gets inside, hence the maximum. The extra
                // 0.01 carries the point past the face so cell_of accepts it: from -2 towards a
                // face at 0 with dir 0.5, entry is 2 * 2 + 0.01 = 4.01.
                entry = std::fmax(entry, (min_[a] - from[a]) * inv[a] + 0.01f);
            } else if (from[a] > max_[a]) {
                if (!(dir[a] < 0)) return miss;
                entry = std::fmax(entry, (max_[a] - from[a]) * inv[a] + 0.01f);
            }
        }
        e = from + entry * dir;
        travelled = entry;
        if (cell_of(e) < 0) return miss;
    }
    int cell = cell_of(e);
    int q[3] = {cell & 15, (cell >> 4) & 15, cell >> 8};
    // A straight ray crosses at most 1 + 3 * 15 = 46 cells of the grid, so the limit of 100 does
    // not cut a walk short.
    for (int n = 0; n < 100; ++n) {
        std::uint32_t command = cells_[std::size_t(q[0] | q[1] << 4 | q[2] << 8)];
        float t_hit = shape_no_hit;
        if (kind_of(command) > 1) t_hit = ray_of(command, e, dir, 0);
        int axis = 0;
        float exit = shape_no_hit;
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(dir[a]) < 1e-16f) continue;
            float face = min_[a] + float(dir[a] > 0 ? q[a] + 1 : q[a]) * cell_size_[a];
            float t = (face - e[a]) * inv[a];
            if (t < exit) exit = t, axis = a;
        }
        int next = q[axis] + (dir[axis] > 0 ? 1 : -1);
        // There is no next cell, so the test below ends the walk with this cell's crossing or a
        // miss.
        if (next < 0 || next >= grid_size) exit = shape_no_hit;
        // A crossing beyond the exit lies in a neighbour, whose own command decides there.
        if (exit >= t_hit) {
            if (t_hit >= shape_no_hit) return miss;
            Vec3f hit = e + t_hit * dir;
            // A zero-length sweep gathers the normals at the hit. The call is virtual, so a
            // derived class answers with its own sweep; if it reports no contact the normal falls
            // back to +x.
            ShapeContacts at = sweep(hit, hit);
            return {true, hit, at.count > 0 ? at.normals[0] : Vec3f{1, 0, 0}, travelled + t_hit};
        }
        // Rounding can leave e slightly past the face, giving a small negative exit that would
        // move the ray backwards.
        exit = std::fmax(exit, 0.0f);
        e = e + exit * dir;
        travelled += exit;
        // The cell index is stepped rather than recomputed from e, so a point exactly on a face
        // cannot land back in the cell it just left.
        q[axis] = next;
    }
    return miss;
}

// ---- sweep --------------------------------------------------------------------------

ShapeContacts CollisionShape::sweep(const Vec3f& from, const Vec3f& to) const {
    ShapeContacts out;
    out.position = to;
    if (!valid_) return out;
    // Starting outside the box counts as being in an empty cell, on the outside.
    int start_cell = cell_of(from);
    std::uint32_t start = start_cell < 0 ? 0 : cells_[std::size_t(start_cell)];
    int start_side = start_cell < 0 ? 1 : command_side(start, from);
    Vec3f r = from;
    if (start_side > 0) {
        Vec3f d = to - from;
        float l = length(d);
        if (l > 1e-16f) {
            ShapeHit hit = CollisionShape::sweep_with_contact(from, (1.0f / l) * d, -((1.0f / l) * d));
            // Nothing lies between from and to, so the point arrives without contact. The message
            // only flags an end point that tests as inside all the same.
            if (!hit.hit || hit.distance > l + 1e-16f) {
                if (side(to) < 0) std::fputs("Error0!!!\n", stderr);
                return out;
            }
            r = hit.position;
        } else {
            if (side(to) < 0) std::fputs("Error1!!!\n", stderr);
            return out;
        }
    } else if (start_side < 0) {
        // These normals are discarded because r may have moved into another cell, whose command
        // supplies the ones used below.
        Vec3f ignored[shape_max_normals];
        surface_of(start, r, ignored, 3, false, 0);
    }

    // From the surface at r: slide the rest of the motion along the surfaces it pushes into.
    int cell = cell_of(r);
    if (cell < 0) return out;
    std::uint32_t command = cells_[std::size_t(cell)];
    Vec3f at_r[shape_max_normals];
    int nr = surface_of(command, r, at_r, 3, false, 0);
    Vec3f m = to - r;
    Vec3f kept[3];
    int nk = 0;
    // Surfaces the motion leaves or runs along do not restrict it, so only normals opposing m are
    // kept.
    for (int k = 0; k < nr && nk < 3; ++k)
        if (dot(at_r[k], m) < -1e-16f) kept[nk++] = at_r[k];
    // One surface removes the motion into it: m = (1, 0, -1) against +z becomes (1, 0, 0). Two
    // leave only the motion along their common line: (-1, 2, -1) against +z and +x becomes (0, 2,
    // 0). Three stop the point.
    if (nk == 1) {
        m = m - dot(kept[0], m) * kept[0];
    } else if (nk == 2) {
        Vec3f s = cross(kept[0], kept[1]);
        float s2 = length2(s);
        m = s2 > 1e-16f ? (dot(s, m) / s2) * s : Vec3f{};
    } else if (nk == 3) {
        m = Vec3f{};
    }
    Vec3f point = r + m;
    // The slide ended clear of the surface, as when it passes a convex edge, so no contact is
    // reported.
    if (side(point) > 0) {
        out.position = point;
        return out;
    }
    // Settles the point with the command of r's cell; the side tests that follow use the point's
    // own cell, which may differ.
    out.count = surface_of(command, point, out.normals.data(), 3, false, 0);
    if (side(point) < 0) {
        if (side(r) < 0) {
            ShapeHit hit = CollisionShape::sweep_with_contact(point, unit(point), -unit(point));
            if (hit.hit) {
                point = hit.position;
                int c = cell_of(point);
                if (c >= 0) out.count = surface_of(cells_[std::size_t(c)], point, out.normals.data(), 3, false, 0);
            }
        } else {
            // Bisects between r, which is not inside, and the point, which is. Forty halvings
            // shrink the gap about 10^12 times, and taking the outside end avoids finishing in the
            // solid.
            Vec3f outside = r, inside = point;
            for (int k = 0; k < 40; ++k) {
                Vec3f mid = 0.5f * (outside + inside);
                (side(mid) > 0 ? outside : inside) = mid;
            }
            point = outside;
            int c = cell_of(point);
            if (c >= 0) {
                Vec3f more[shape_max_normals];
                int nm = surface_of(cells_[std::size_t(c)], point, more, 3, false, 0);
                // Contacts of the cell finally reached join those already found, without a check
                // for duplicates, so a normal may appear twice.
                out.count = append(out.normals.data(), out.count, shape_max_normals, more, nm);
            }
        }
        if (side(point) < 0) std::fputs("Error2!!!\n", stderr);
    }
    out.position = point;
    return out;
}

// ---- union of two -------------------------------------------------------------------

CollisionShapeUnionOf2::CollisionShapeUnionOf2(float step, const CollisionShapeData& data)
    : CollisionShape(data), step_(step) {
    if (!valid_) return;
    // The base data passed, but the shape counts as invalid again until the step is positive and
    // finite and a union has been found.
    valid_ = false;
    if (!(step > 0) || !std::isfinite(step)) return;
    // The first union in cell order is the one each sweep uses, wherever the point is.
    for (std::uint32_t c : cells_)
        if (kind_of(c) == 14) {
            union_command_ = c;
            valid_ = true;
            return;
        }
}

ShapeContacts CollisionShapeUnionOf2::sweep(const Vec3f& from, const Vec3f& to) const {
    ShapeContacts out;
    // Outside the solid nothing touches: the point simply arrives.
    out.position = to;
    // Only the end point is tested here, so a motion that passes through the solid and comes out
    // again reports no contact.
    if (!valid_ || command_side(union_command_, to) > 0) return out;
    // The callback resolves p against the union, so an outside point is left alone with no
    // contacts, and an inside one gets at most three normals.
    ShapeContacts moved = shape_maths::stepped_sweep(
        from, to, step_, [this](Vec3f& p, Vec3f* n) { return command_resolve(union_command_, p, n, 3); });
    out = moved;
    // Keep the point a skin inside each surface it touches, so the next query finds it again.
    for (int k = 0; k < out.count; ++k) out.position = out.position - shape_skin * out.normals[std::size_t(k)];
    return out;
}

}  // namespace korvel
