/*
 * Collides points and rays with a solid of revolution about z: a point is folded to (rho, z), and
 * the grid cell there names the primitive to test. The constructor checks and copies the data and
 * sets valid_ last; while that is false, cell_of answers -1 and rays miss. sweep passes resolve to
 * the shared stepping helper. In sweep_with_contact, rays in or close to a plane through the axis
 * go cell by cell in walk_profile; the rest try the listed planes and cylinders and confirm each
 * candidate with inside.
 */
#include "physics/collision/ng2d.hpp"

#include <cmath>

#include "physics/collision/shape_maths.hpp"

namespace korvel {

using shape_maths::smallest_root;

namespace {

constexpr float skin = shape_skin;

float rho_of(const Vec3f& p) { return std::sqrt(p.x * p.x + p.y * p.y); }

// The horizontal unit direction away from the axis; +x on the axis itself.
Vec3f radial_of(const Vec3f& p, float rho) { return rho > 1e-16f ? Vec3f{p.x / rho, p.y / rho, 0} : Vec3f{1, 0, 0}; }

// The surface tested lies skin inside the stored one. A z exactly on it gives 0 and still applies,
// so a point that resolve has just placed there goes on reporting its contact.
bool face_applies(const GridPrimitive& q, float z) { return q.sign.z * ((q.origin.z - q.sign.z * skin) - z) >= 0; }
bool wall_applies(const GridPrimitive& q, float rho) { return q.sign.x * ((q.origin.x - q.sign.x * skin) - rho) >= 0; }

}  // namespace

// A failed check returns early with valid_ still false, leaving an object that reports no contact.
// The rho axis is built first because its cell count is the stride of z.
NG2D::NG2D(const NG2DData& data) : step_(data.step) {
    if (!(step_ > 0) || !std::isfinite(step_)) return;
    if (!axes_[0].build(data.rho, 1)) return;
    if (!axes_[1].build(data.z, axes_[0].cells())) return;
    std::size_t nb_cells = std::size_t(axes_[0].cells()) * std::size_t(axes_[1].cells());
    std::size_t nb_primitives = data.primitives.size() / 8;
    if (data.grid.size() < nb_cells || nb_primitives == 0) return;
    if (data.up_planes.data() == nullptr || data.down_planes.data() == nullptr || data.cylinders.data() == nullptr)
        return;
    for (std::size_t i = 0; i < nb_cells; ++i) {
        std::uint16_t g = data.grid[i];
        // An entry holds the kind in its low 5 bits and the primitive number above them: 67 is 2 *
        // 32 + 3, so primitive 2 with kind 3. Checking both here lets later lookups index
        // primitives_ without a bounds test.
        if (g != 0 && ((g & 31) >= nb_kinds || std::size_t(g >> 5) >= nb_primitives)) return;
    }
    grid_.assign(data.grid.begin(), data.grid.begin() + std::ptrdiff_t(nb_cells));
    primitives_.resize(nb_primitives);
    for (std::size_t i = 0; i < nb_primitives; ++i) {
        const float* f = data.primitives.data() + 8 * i;
        // The inverse radius is taken as stored, not computed, and walk_profile scales torus
        // normals by it, so it has to match the radius.
        primitives_[i] = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6], f[7]};
    }
    up_planes_.assign(data.up_planes.begin(), data.up_planes.end());
    down_planes_.assign(data.down_planes.begin(), data.down_planes.end());
    cylinders_.assign(data.cylinders.begin(), data.cylinders.end());
    valid_ = true;
}

int NG2D::cell_of(const Vec3f& p) const {
    if (!valid_) return -1;
    float rho = rho_of(p);
    if (!axes_[0].contains(rho) || !axes_[1].contains(p.z)) return -1;
    return grid_[std::size_t(axes_[0].strided_index(rho) + axes_[1].strided_index(p.z))];
}

// Changes p only when there is contact. normals needs room for two, the most that kind 4 writes.
int NG2D::resolve(Vec3f& p, Vec3f* normals) const {
    int g = cell_of(p);
    if (g <= 0) return 0;
    const GridPrimitive& q = primitives_[std::size_t(g >> 5)];
    float rho = rho_of(p);
    Vec3f e = radial_of(p, rho);
    auto face = [&](int n) {
        p.z = q.origin.z - q.sign.z * skin;
        normals[n] = {0, 0, q.sign.z};
        return n + 1;
    };
    auto wall = [&](int n) {
        float r = q.origin.x - q.sign.x * skin;
        p.x = r * e.x;
        p.y = r * e.y;
        normals[n] = q.sign.x * e;
        return n + 1;
    };
    switch (g & 31) {
    case 1: {
        float l = length(p);
        Vec3f u = l < 1e-16f ? Vec3f{0, 0, 1} : (1.0f / l) * p;
        p = p + 0.5f * u;
        normals[0] = u;
        return 1;
    }
    case 2: return face_applies(q, p.z) ? face(0) : 0;
    case 3: return wall_applies(q, rho) ? wall(0) : 0;
    case 4: {
        // Both tests use the point as it came in. The wall then writes x and y and the face z, so
        // neither move disturbs the other; the wall's normal comes first.
        bool fw = wall_applies(q, rho), ff = face_applies(q, p.z);
        int n = fw ? wall(0) : 0;
        return ff ? face(n) : n;
    }
    case 5: {
        float wr = rho - q.origin.x, wz = p.z - q.origin.z;
        float l2 = wr * wr + wz * wz;
        if (!(l2 < q.radius * q.radius)) return 0;
        float l = std::sqrt(l2);
        // The circle's centre gives no direction, so a point there leaves along +rho.
        float ur = l > 1e-16f ? wr / l : 1.0f, uz = l > 1e-16f ? wz / l : 0.0f;
        float r = q.radius - skin;
        float new_rho = q.origin.x + r * ur;
        p = Vec3f{new_rho * e.x, new_rho * e.y, q.origin.z + r * uz};
        normals[0] = ur * e + Vec3f{0, 0, uz};
        return 1;
    }
    default: return 0;
    }
}

// Unlike resolve, this tests the stored surfaces without the skin. The face, wall and torus
// comparisons are strict, so a point exactly on a surface is not inside and a ray candidate has to
// lie past its crossing.
bool NG2D::inside(const Vec3f& p) const {
    int g = cell_of(p);
    if (g <= 0) return false;
    const GridPrimitive& q = primitives_[std::size_t(g >> 5)];
    float rho = rho_of(p);
    bool below_face = q.sign.z * (q.origin.z - p.z) > 0;
    bool inside_wall = q.sign.x * (q.origin.x - rho) > 0;
    switch (g & 31) {
    case 1: return true;
    case 2: return below_face;
    case 3: return inside_wall;
    case 4: return below_face || inside_wall;
    case 5: {
        float wr = rho - q.origin.x, wz = p.z - q.origin.z;
        return wr * wr + wz * wz < q.radius * q.radius;
    }
    default: return false;
    }
}

ShapeContacts NG2D::sweep(const Vec3f& from, const Vec3f& to) const {
    return shape_maths::stepped_sweep(from, to, step_, [this](Vec3f& p, Vec3f* n) { return resolve(p, n); });
}

// A ray in a plane through the axis stays in the profile: walk the (rho, z) grid, cut where
// the ray crosses the axis so that rho changes linearly along each piece.
ShapeHit NG2D::walk_profile(const Vec3f& o, const Vec3f& d, const Vec3f& default_normal) const {
    // The caller has already checked valid_ and finite input. Distances are multiples of d, which
    // need not be a unit vector.
    ShapeHit miss;
    miss.normal = default_normal;
    float lxy = std::sqrt(d.x * d.x + d.y * d.y);
    Vec3f w = lxy > 1e-8f ? Vec3f{d.x / lxy, d.y / lxy, 0} : radial_of(o, rho_of(o));
    float u0 = o.x * w.x + o.y * w.y, du = d.x * w.x + d.y * w.y;
    float pieces[3] = {0, shape_no_hit, shape_no_hit};
    int nb_pieces = 1;
    // From x = -3 moving along +x, u0 is -3 and du is 1, so the cut falls at t = 3: rho shrinks
    // from 3 to 0 on the first piece and grows again on the second.
    if (std::fabs(du) > 1e-16f && -u0 / du > 0) pieces[nb_pieces++] = -u0 / du;
    // One budget for both pieces; a ray that uses it up is a miss.
    int cells_left = 100;
    for (int piece = 0; piece < nb_pieces; ++piece) {
        float ta = pieces[piece], tb = piece + 1 < nb_pieces ? pieces[piece + 1] : shape_no_hit;
        // The sign is sampled away from the cut, where u is 0. The last piece has no end, so one
        // unit of t past its start serves.
        float umid = u0 + (tb < shape_no_hit ? 0.5f * (ta + tb) : ta + 1.0f) * du;
        float sigma = umid < 0 ? -1.0f : 1.0f;
        float ra = sigma * (u0 + ta * du), dr = sigma * du;
        float za = o.z + ta * d.z, dz = d.z;
        float pos[2] = {ra, za}, dir[2] = {dr, dz};
        float inv[2];
        bool moves[2];
        for (int a = 0; a < 2; ++a) {
            moves[a] = std::fabs(dir[a]) > 1e-16f;
            inv[a] = moves[a] ? 1.0f / dir[a] : 0.0f;
        }
        // Entry into the grid's range, in the piece's own parameter s = t - ta.
        float entry = 0;
        bool ok = true;
        for (int a = 0; a < 2 && ok; ++a) {
            const GridAxis& ax = axes_[std::size_t(a)];
            if (pos[a] < ax.x0) {
                if (dir[a] > 0) entry = std::fmax(entry, (ax.x0 - pos[a]) * inv[a] + 0.01f);
                else ok = false;
            } else if (pos[a] > ax.x1) {
                if (dir[a] < 0) entry = std::fmax(entry, (ax.x1 - pos[a]) * inv[a] + 0.01f);
                else ok = false;
            }
        }
        if (!ok || ta + entry >= tb) continue;
        float start[2] = {pos[0] + entry * dir[0], pos[1] + entry * dir[1]};
        if (!axes_[0].contains(start[0]) || !axes_[1].contains(start[1])) continue;
        int index[2], next[2], cell = 0;
        float boundary[2];
        for (int a = 0; a < 2; ++a) {
            const GridAxis& ax = axes_[std::size_t(a)];
            index[a] = ax.index(start[a]);
            cell += index[a] * ax.stride;
            next[a] = dir[a] > 0 ? index[a] + 1 : index[a];
            // Measured from pos, not from start, so that exits and surface crossings share the
            // parameter s.
            boundary[a] = moves[a] ? (ax.breakpoints[std::size_t(next[a])] - pos[a]) * inv[a] : shape_no_hit;
        }
        for (; cells_left > 0; --cells_left) {
            int g = grid_[std::size_t(cell)];
            float s = shape_no_hit, nr = 0, nz = 0;
            if (g != 0) {
                const GridPrimitive& q = primitives_[std::size_t(g >> 5)];
                int kind = g & 31;
                auto keep = [&](float c, float cr, float cz) {
                    if (c >= 0 && c < s) s = c, nr = cr, nz = cz;
                };
                if ((kind == 2 || kind == 4) && moves[1]) keep((q.origin.z - pos[1]) * inv[1], 0, q.sign.z);
                if ((kind == 3 || kind == 4) && moves[0]) keep((q.origin.x - pos[0]) * inv[0], q.sign.x, 0);
                if (kind == 5) {
                    float wr = pos[0] - q.origin.x, wz = pos[1] - q.origin.z;
                    float c = smallest_root(dr * dr + dz * dz, 2.0f * (dr * wr + dz * wz),
                                            wr * wr + wz * wz - q.radius * q.radius);
                    if (c < shape_no_hit) keep(c, (wr + c * dr) * q.inverse_radius, (wz + c * dz) * q.inverse_radius);
                }
            }
            int a = boundary[1] <= boundary[0] ? 1 : 0;
            float exit = boundary[a];
            if (s < shape_no_hit && exit > s && ta + s <= tb) {
                float t = ta + s;
                Vec3f hit = o + t * d;
                // A hit on the axis has no radial direction of its own, so the side being
                // travelled supplies it.
                Vec3f e = rho_of(hit) > 1e-16f ? radial_of(hit, rho_of(hit)) : sigma * w;
                return {true, hit, nr * e + Vec3f{0, 0, nz}, t};
            }
            // Ends this piece only: either neither coordinate moves, or the piece is over before
            // the next cell.
            if (exit >= shape_no_hit || ta + exit >= tb) break;
            const GridAxis& ax = axes_[std::size_t(a)];
            if (dir[a] > 0) {
                if (++index[a] >= ax.cells()) break;
                cell += ax.stride;
                ++next[a];
            } else {
                if (--index[a] < 0) break;
                cell -= ax.stride;
                --next[a];
            }
            boundary[a] = (ax.breakpoints[std::size_t(next[a])] - pos[a]) * inv[a];
        }
    }
    return miss;
}

ShapeHit NG2D::sweep_with_contact(const Vec3f& o, const Vec3f& d, const Vec3f& default_normal) const {
    ShapeHit miss;
    miss.normal = default_normal;
    if (!valid_ || !is_finite(o) || !is_finite(d)) return miss;
    // The left side is the horizontal length of d times the line's distance from the axis. From
    // (3, 0), direction (0, 1) gives 3 and is handled below; direction (1, 0) gives 0 and walks
    // the profile, as does a vertical ray.
    if (std::fabs(o.x * d.y - o.y * d.x) <= 0.01f) return walk_profile(o, d, default_normal);

    // Elsewhere the ray meets the solid on one of its horizontal faces or cylinder walls:
    // test each a little past the crossing and keep the nearest that lands in the solid.
    ShapeHit best = miss;
    auto consider = [&](float t, const Vec3f& normal) {
        if (!(t > 0) || t >= best.distance) return;
        Vec3f p = o + t * d;
        // The listed planes and cylinders have no ends, so the primitive of the cell at p decides
        // whether solid is there.
        if (!inside(p)) return;
        best = {true, p, normal, t};
    };
    if (d.z > 0)
        for (float h : up_planes_) consider((h - o.z) / d.z + 0.05f, {0, 0, -1});
    if (d.z < 0)
        for (float h : down_planes_) consider((h - o.z) / d.z + 0.05f, {0, 0, 1});
    float a = d.x * d.x + d.y * d.y, b = 2.0f * (o.x * d.x + o.y * d.y), c0 = o.x * o.x + o.y * o.y;
    for (float radius : cylinders_) {
        // The sign of radius tells the side: a positive wall is met from outside at the smallest
        // root, a negative one from within at the largest.
        float t = radius > 0 ? smallest_root(a, b, c0 - radius * radius)
                             : shape_maths::largest_root(a, b, c0 - radius * radius);
        if (t >= shape_no_hit) continue;
        t += 0.05f;
        Vec3f p = o + t * d;
        // Dividing by a negative radius turns the normal towards the axis: at (5, 0) with radius
        // -5 it is (-1, 0).
        consider(t, {p.x / radius, p.y / radius, 0});
    }
    return best;
}

}  // namespace korvel
