/*
 * Finds the contacts of points and rays with a solid stored as small primitives in the cells of an
 * irregular 3-D grid. GridAxis::build prepares each axis, and the NG3D constructor then checks the
 * grid entries and sets valid_ last, after which nothing changes. A point goes through cell_of and
 * resolve to resolve_grid_primitive, which moves it to a surface one skin inside the stored one. A
 * ray walks the cells in sweep_with_contact, asking primitive_holds as it enters a cell and
 * ray_grid_primitive for a crossing within it, both by the stored surfaces.
 */
#include "physics/collision/ng3d.hpp"

#include <cmath>

#include "physics/collision/shape_maths.hpp"

namespace korvel {

using shape_maths::axis_vector;
using shape_maths::smallest_root;

// Nothing is written until the checks have passed, so a failed build leaves the axis as it was.
bool GridAxis::build(const GridAxisData& data, int axis_stride) {
    if (data.bins.size() < 2 || data.breakpoints.size() < 2) return false;
    for (std::size_t i = 0; i < data.breakpoints.size(); ++i) {
        if (!std::isfinite(data.breakpoints[i])) return false;
        // Strict increase also keeps x1 - x0 above zero for the division that gives scale.
        if (i > 0 && !(data.breakpoints[i] > data.breakpoints[i - 1])) return false;
    }
    int nb_cells = int(data.breakpoints.size()) - 1;
    // The lookup clamps the bin number, so the table's last entry is never read.
    for (std::size_t i = 0; i + 1 < data.bins.size(); ++i)
        if (data.bins[i] < 0 || data.bins[i] >= nb_cells) return false;
    breakpoints.assign(data.breakpoints.begin(), data.breakpoints.end());
    bins.assign(data.bins.begin(), data.bins.end());
    stride = axis_stride;
    strided_bins.resize(bins.size());
    for (std::size_t i = 0; i < bins.size(); ++i) strided_bins[i] = bins[i] * stride;
    nb_bins = int(bins.size()) - 1;
    x0 = breakpoints.front();
    x1 = breakpoints.back();
    // Turns a coordinate into a uniform bin number. With breakpoints 0, 1, 4 and four bins, scale
    // is 1; 2.5 falls in bin 2, whose entry should name cell 1. A bin answers one cell for its
    // whole width, so the lookup is exact only where inner breakpoints fall on bin borders.
    scale = float(nb_bins) / (x1 - x0);
    return true;
}

// The strides are 1, the x cells, and the x cells times the y cells, so the axes have to be built
// in this order. In a grid of 4 by 3 by 2 cells, cell (1, 2, 1) is entry 1 + 2 * 4 + 1 * 12 = 21.
NG3D::NG3D(const NG3DData& data) : step_(data.step) {
    if (!(step_ > 0) || !std::isfinite(step_)) return;
    if (!axes_[0].build(data.x, 1)) return;
    if (!axes_[1].build(data.y, axes_[0].cells())) return;
    if (!axes_[2].build(data.z, axes_[0].cells() * axes_[1].cells())) return;
    std::size_t nb_cells = std::size_t(axes_[0].cells()) * std::size_t(axes_[1].cells()) * std::size_t(axes_[2].cells());
    std::size_t nb_primitives = data.primitives.size() / 8;
    if (data.grid.size() < nb_cells || nb_primitives == 0) return;
    for (std::size_t i = 0; i < nb_cells; ++i) {
        std::uint16_t g = data.grid[i];
        if (g == 0) continue;
        // resolve and the ray walk index primitives_ straight from the entry, relying on this
        // check.
        if ((g & 31) >= nb_kinds || std::size_t(g >> 5) >= nb_primitives) return;
    }
    grid_.assign(data.grid.begin(), data.grid.begin() + std::ptrdiff_t(nb_cells));
    primitives_.resize(nb_primitives);
    for (std::size_t i = 0; i < nb_primitives; ++i) {
        const float* f = data.primitives.data() + 8 * i;
        primitives_[i] = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, f[6], f[7]};
    }
    valid_ = true;
}

int NG3D::cell_of(const Vec3f& p) const {
    if (!valid_) return -1;
    if (!axes_[0].contains(p.x) || !axes_[1].contains(p.y) || !axes_[2].contains(p.z)) return -1;
    return grid_[std::size_t(axes_[0].strided_index(p.x) + axes_[1].strided_index(p.y) + axes_[2].strided_index(p.z))];
}

int NG3D::resolve(Vec3f& p, Vec3f* normals) const {
    int g = cell_of(p);
    if (g <= 0) return 0;
    return resolve_grid_primitive(g & 31, primitives_[std::size_t(g >> 5)], p, normals);
}

ShapeContacts NG3D::sweep(const Vec3f& from, const Vec3f& to) const {
    return shape_maths::stepped_sweep(from, to, step_, [this](Vec3f& p, Vec3f* n) { return resolve(p, n); });
}

// ---- primitives ---------------------------------------------------------------------

namespace {

// How far before a cell's entry a ray crossing still counts for that cell (rounding of
// the entry distance).
constexpr float ray_cell_tolerance = 1e-3f;

// The two axes across a cylinder along `axis`.
constexpr int across1(int axis) { return axis == 0 ? 1 : 0; }
// Together with across1 this gives y and z for axis 0, x and z for 1, x and y for 2.
constexpr int across2(int axis) { return axis == 2 ? 1 : 2; }

// Face a applies when p lies at or beyond its active surface into the solid.
bool face_applies(const GridPrimitive& q, int a, const Vec3f& p) {
    float target = q.origin[a] - q.sign[a] * shape_skin;
    return q.sign[a] * (target - p[a]) >= 0;
}

// Moves one coordinate only and answers the new count, so calls can be chained with n as the next
// free slot in normals.
int face(const GridPrimitive& q, int a, Vec3f& p, Vec3f* normals, int n) {
    p.set(a, q.origin[a] - q.sign[a] * shape_skin);
    normals[n] = axis_vector(a, q.sign[a]);
    return n + 1;
}

int single_face(const GridPrimitive& q, int a, Vec3f& p, Vec3f* normals) {
    return face_applies(q, a, p) ? face(q, a, p, normals, 0) : 0;
}

// An inside edge: the union of the half spaces behind faces a and b.
int edge(const GridPrimitive& q, int a, int b, Vec3f& p, Vec3f* normals) {
    // Both tests come before either move. Face a changes only coordinate a, so setting it leaves
    // the result for b valid.
    bool fa = face_applies(q, a, p), fb = face_applies(q, b, p);
    if (!fa) return single_face(q, b, p, normals);
    if (!fb) return face(q, a, p, normals, 0);
    int n = face(q, a, p, normals, 0);
    return face(q, b, p, normals, n);
}

int corner(const GridPrimitive& q, Vec3f& p, Vec3f* normals) {
    if (!face_applies(q, 0, p)) return edge(q, 1, 2, p, normals);
    if (!face_applies(q, 1, p)) return edge(q, 0, 2, p, normals);
    if (!face_applies(q, 2, p)) return edge(q, 0, 1, p, normals);
    int n = face(q, 0, p, normals, 0);
    n = face(q, 1, p, normals, n);
    return face(q, 2, p, normals, n);
}

// Radial direction of p from the cylinder along `axis`, and whether p is nearer than r.
bool cylinder_radial(const GridPrimitive& q, int axis, const Vec3f& p, Vec3f& u) {
    int b = across1(axis), c = across2(axis);
    float db = p[b] - q.origin[b], dc = p[c] - q.origin[c];
    float rho2 = db * db + dc * dc;
    if (!(rho2 < q.radius * q.radius)) return false;
    float rho = std::sqrt(rho2);
    u = Vec3f{};
    if (rho > 1e-16f) {
        u.set(b, db / rho);
        u.set(c, dc / rho);
    } else {
        // On the axis itself: out towards the solid's outside, as the signs say.
        float l = std::sqrt(q.sign[b] * q.sign[b] + q.sign[c] * q.sign[c]);
        u.set(b, l > 0 ? q.sign[b] / l : 1.0f);
        u.set(c, l > 0 ? q.sign[c] / l : 0.0f);
    }
    return true;
}

// For a cylinder along z through the origin with radius 5, p = (0.6, 0.8, 7) has u = (0.6, 0.8, 0)
// and moves to (5 - skin) * (0.6, 0.8) with z still 7.
int cylinder(const GridPrimitive& q, int axis, Vec3f& p, Vec3f* normals) {
    Vec3f u;
    if (!cylinder_radial(q, axis, p, u)) return 0;
    int b = across1(axis), c = across2(axis);
    float r = q.radius - shape_skin;
    p.set(b, q.origin[b] + r * u[b]);
    p.set(c, q.origin[c] + r * u[c]);
    normals[0] = u;
    return 1;
}

int two_cylinders(const GridPrimitive& q, int a1, int a2, Vec3f& p, Vec3f* normals) {
    Vec3f u1, u2;
    bool in1 = cylinder_radial(q, a1, p, u1), in2 = cylinder_radial(q, a2, p, u2);
    if (in1 && in2) {
        // Inside both, the whole of p is replaced, including its coordinates along the two axes:
        // it lands r - skin from the origin point. The normals stay the two separate radial
        // directions.
        p = q.origin + (q.radius - shape_skin) * unit(u1 + u2);
        normals[0] = u1;
        normals[1] = u2;
        return 2;
    }
    if (in1) return cylinder(q, a1, p, normals);
    if (in2) return cylinder(q, a2, p, normals);
    return 0;
}

int three_cylinders(const GridPrimitive& q, Vec3f& p, Vec3f* normals) {
    Vec3f u;
    // Only the answers matter here; u is overwritten by each call and not used.
    bool in[3] = {cylinder_radial(q, 0, p, u), cylinder_radial(q, 1, p, u), cylinder_radial(q, 2, p, u)};
    if (in[0] && in[1] && in[2]) {
        // 0.70710677 is 1 / sqrt(2). With signs of 1 or -1 it puts p at r - skin from all three
        // axes at once: for r - skin = 10, k is 7.07 and the distance from an axis is sqrt(50 +
        // 50) = 10.
        float k = (q.radius - shape_skin) * 0.70710677f;
        p = q.origin + Vec3f{k * q.sign.x, k * q.sign.y, k * q.sign.z};
        for (int a = 0; a < 3; ++a) normals[a] = axis_vector(a, q.sign[a]);
        return 3;
    }
    if (in[0] && in[1]) return two_cylinders(q, 0, 1, p, normals);
    if (in[1] && in[2]) return two_cylinders(q, 1, 2, p, normals);
    if (in[2] && in[0]) return two_cylinders(q, 2, 0, p, normals);
    for (int a = 0; a < 3; ++a)
        if (in[a]) return cylinder(q, a, p, normals);
    return 0;
}

int capped_cylinder(const GridPrimitive& q, int axis, Vec3f& p, Vec3f* normals) {
    Vec3f u;
    if (!cylinder_radial(q, axis, p, u)) return single_face(q, axis, p, normals);
    // The cylinder move keeps the axis coordinate, so the face is applied afterwards without
    // undoing it. Even when both move p, only the radial normal is reported.
    bool onto_face = face_applies(q, axis, p);
    cylinder(q, axis, p, normals);
    if (onto_face) p.set(axis, q.origin[axis] - q.sign[axis] * shape_skin);
    return 1;
}

int sphere(const GridPrimitive& q, Vec3f& p, Vec3f* normals) {
    Vec3f d = p - q.origin;
    if (!(length2(d) < q.radius * q.radius)) return 0;
    Vec3f u = unit(d);
    p = q.origin + (q.radius - shape_skin) * u;
    normals[0] = u;
    return 1;
}

int buried(Vec3f& p, Vec3f* normals) {
    float l = length(p);
    Vec3f u = l < 1e-16f ? Vec3f{0, 0, 1} : (1.0f / l) * p;
    p = p + 0.5f * u;
    normals[0] = u;
    return 1;
}

}  // namespace

// Subtracting the first kind of a group gives the axis: kind 10 - 9 = 1 is the cylinder along y.
// normals needs room for three, which kinds 8 and 15 can fill.
int resolve_grid_primitive(int kind, const GridPrimitive& q, Vec3f& p, Vec3f* normals) {
    switch (kind) {
    case 1: return buried(p, normals);
    case 2: case 3: case 4: return single_face(q, kind - 2, p, normals);
    case 5: return edge(q, 0, 1, p, normals);
    case 6: return edge(q, 1, 2, p, normals);
    case 7: return edge(q, 0, 2, p, normals);
    case 8: return corner(q, p, normals);
    case 9: case 10: case 11: return cylinder(q, kind - 9, p, normals);
    case 12: return two_cylinders(q, 0, 1, p, normals);
    case 13: return two_cylinders(q, 1, 2, p, normals);
    case 14: return two_cylinders(q, 2, 0, p, normals);
    case 15: return three_cylinders(q, p, normals);
    case 16: case 17: case 18: return capped_cylinder(q, kind - 16, p, normals);
    case 19: return sphere(q, p, normals);
    default: return 0;
    }
}

// ---- ray tests ----------------------------------------------------------------------

namespace {

// The nearest crossing so far. Crossings nearer than `nearest` never count: those
// behind the ray's origin, or (in a grid walk) before the cell being tested.
struct RayBest {
    float nearest = 0;
    float t = shape_no_hit;
    // Refers to the caller's variable, which keeps its old value when no crossing is accepted.
    Vec3f& normal;
    void keep(float candidate, const Vec3f& n) {
        // The strict comparison with t means that of two equal crossings the one tested first
        // supplies the normal.
        if (candidate >= nearest && candidate < t) {
            t = candidate;
            normal = n;
        }
    }
};

void face_ray(const GridPrimitive& q, int a, const Vec3f& o, const Vec3f& d, RayBest& best) {
    if (std::fabs(d[a]) <= 1e-16f) return;
    // Crossings count from either side of the plane, and the normal follows the primitive's sign,
    // not the ray. A plane at 10 met from 4 with d[a] = 2 gives t = 3.
    best.keep((q.origin[a] - o[a]) / d[a], axis_vector(a, q.sign[a]));
}

void cylinder_ray(const GridPrimitive& q, int axis, const Vec3f& o, const Vec3f& d, RayBest& best) {
    int b = across1(axis), c = across2(axis);
    float wb = o[b] - q.origin[b], wc = o[c] - q.origin[c];
    float vb = d[b], vc = d[c];
    // Solves for distance r from the axis. With radius 5 centred on 0, a ray from 10 moving at -1
    // gives t * t - 20 * t + 75 = 0, with roots 5 and 15; at t = 5 the normal is (10 - 5) / 5 = 1.
    float t = smallest_root(vb * vb + vc * vc, 2.0f * (vb * wb + vc * wc), wb * wb + wc * wc - q.radius * q.radius);
    // Skips the normal for a crossing that keep would refuse, including shape_no_hit, which is
    // never below best.t.
    if (!(t >= best.nearest && t < best.t)) return;
    Vec3f n;
    n.set(b, (wb + t * vb) * q.inverse_radius);
    n.set(c, (wc + t * vc) * q.inverse_radius);
    best.keep(t, n);
}

void sphere_ray(const GridPrimitive& q, const Vec3f& o, const Vec3f& d, RayBest& best) {
    Vec3f w = o - q.origin;
    float t = smallest_root(length2(d), 2.0f * dot(d, w), length2(w) - q.radius * q.radius);
    if (!(t >= best.nearest && t < best.t)) return;
    best.keep(t, q.inverse_radius * (w + t * d));
}

// Whether p lies in a primitive's solid by its stored surface (the surface rays meet),
// and the normal of the surface nearest to it there.
bool face_holds(const GridPrimitive& q, int a, const Vec3f& p, Vec3f& normal) {
    // Uses the stored plane, where face_applies uses the one a skin deeper. A point on the plane
    // itself counts as held.
    if (!(q.sign[a] * (q.origin[a] - p[a]) >= 0)) return false;
    normal = axis_vector(a, q.sign[a]);
    return true;
}

bool cylinder_holds(const GridPrimitive& q, int axis, const Vec3f& p, Vec3f& normal) {
    return cylinder_radial(q, axis, p, normal);
}

bool sphere_holds(const GridPrimitive& q, const Vec3f& p, Vec3f& normal) {
    Vec3f d = p - q.origin;
    if (!(length2(d) < q.radius * q.radius)) return false;
    normal = length2(d) > 1e-32f ? unit(d) : Vec3f{0, 0, 1};
    return true;
}

// For kinds made of several parts, || stops at the first part that holds, and that part supplies
// the normal. The order of the calls therefore decides it: the capped cylinders ask the cylinder
// before the face.
bool primitive_holds(int kind, const GridPrimitive& q, const Vec3f& p, Vec3f& normal) {
    switch (kind) {
    case 1: {
        float l = length(p);
        normal = l < 1e-16f ? Vec3f{0, 0, 1} : (1.0f / l) * p;
        return true;
    }
    case 2: case 3: case 4: return face_holds(q, kind - 2, p, normal);
    // Edges and corners are unions of their faces' half spaces.
    case 5: return face_holds(q, 0, p, normal) || face_holds(q, 1, p, normal);
    case 6: return face_holds(q, 1, p, normal) || face_holds(q, 2, p, normal);
    case 7: return face_holds(q, 0, p, normal) || face_holds(q, 2, p, normal);
    case 8: return face_holds(q, 0, p, normal) || face_holds(q, 1, p, normal) || face_holds(q, 2, p, normal);
    case 9: case 10: case 11: return cylinder_holds(q, kind - 9, p, normal);
    case 12: return cylinder_holds(q, 0, p, normal) || cylinder_holds(q, 1, p, normal);
    case 13: return cylinder_holds(q, 1, p, normal) || cylinder_holds(q, 2, p, normal);
    case 14: return cylinder_holds(q, 2, p, normal) || cylinder_holds(q, 0, p, normal);
    case 15: return cylinder_holds(q, 0, p, normal) || cylinder_holds(q, 1, p, normal) || cylinder_holds(q, 2, p, normal);
    case 16: case 17: case 18: return cylinder_holds(q, kind - 16, p, normal) || face_holds(q, kind - 16, p, normal);
    case 19: return sphere_holds(q, p, normal);
    default: return false;
    }
}

}  // namespace

// Kind 1 has no surface to cross, so it falls to the default and answers shape_no_hit. The grid
// walk reports a buried cell through primitive_holds when the ray steps into it.
float ray_grid_primitive(int kind, const GridPrimitive& q, const Vec3f& o, const Vec3f& d, Vec3f& normal, float nearest) {
    RayBest best{nearest, shape_no_hit, normal};
    switch (kind) {
    case 2: case 3: case 4: face_ray(q, kind - 2, o, d, best); break;
    case 5: face_ray(q, 0, o, d, best); face_ray(q, 1, o, d, best); break;
    case 6: face_ray(q, 1, o, d, best); face_ray(q, 2, o, d, best); break;
    case 7: face_ray(q, 0, o, d, best); face_ray(q, 2, o, d, best); break;
    case 8: for (int a = 0; a < 3; ++a) face_ray(q, a, o, d, best); break;
    case 9: case 10: case 11: cylinder_ray(q, kind - 9, o, d, best); break;
    case 12: cylinder_ray(q, 0, o, d, best); cylinder_ray(q, 1, o, d, best); break;
    case 13: cylinder_ray(q, 1, o, d, best); cylinder_ray(q, 2, o, d, best); break;
    case 14: cylinder_ray(q, 2, o, d, best); cylinder_ray(q, 0, o, d, best); break;
    case 15: for (int a = 0; a < 3; ++a) cylinder_ray(q, a, o, d, best); break;
    case 16: case 17: case 18:
        cylinder_ray(q, kind - 16, o, d, best);
        face_ray(q, kind - 16, o, d, best);
        break;
    case 19: sphere_ray(q, o, d, best); break;
    default: break;
    }
    return best.t;
}

// The ray walks the irregular grid cell by cell, asking each cell's primitive for its
// crossing; a crossing counts once it lies inside the cell being tested.
ShapeHit NG3D::sweep_with_contact(const Vec3f& from, const Vec3f& dir, const Vec3f& default_normal) const {
    ShapeHit miss;
    miss.normal = default_normal;
    if (!valid_ || !is_finite(from) || !is_finite(dir)) return miss;

    float inv[3];
    bool moves[3];
    for (int a = 0; a < 3; ++a) {
        moves[a] = std::fabs(dir[a]) > 1e-16f;
        inv[a] = moves[a] ? 1.0f / dir[a] : 0.0f;
    }
    Vec3f start = from;
    bool outside = false;
    float entry = -shape_no_hit;
    for (int a = 0; a < 3; ++a) {
        float v = from[a];
        if (v < axes_[std::size_t(a)].x0) {
            if (!(dir[a] > 0)) return miss;
            // The ray is within the grid only once it has entered on each axis, so the latest
            // entry counts: entries at 2 on x and 3 on y give 3.
            entry = std::fmax(entry, (axes_[std::size_t(a)].x0 - v) * inv[a]);
            outside = true;
        } else if (v > axes_[std::size_t(a)].x1) {
            if (!(dir[a] < 0)) return miss;
            entry = std::fmax(entry, (axes_[std::size_t(a)].x1 - v) * inv[a]);
            outside = true;
        }
    }
    if (outside) {
        // Steps slightly past the border so that rounding does not leave the first lookup outside.
        // A start still outside means the ray passes the grid by.
        start = from + (entry + 0.01f) * dir;
        for (int a = 0; a < 3; ++a)
            if (!axes_[std::size_t(a)].contains(start[a])) return miss;
    }

    int index[3], next[3], cell = 0;
    float boundary[3];
    for (int a = 0; a < 3; ++a) {
        const GridAxis& ax = axes_[std::size_t(a)];
        index[a] = ax.index(start[a]);
        cell += index[a] * ax.stride;
        next[a] = dir[a] > 0 ? index[a] + 1 : index[a];
        // Measured from the ray's origin, not from start, so exits compare directly with the
        // distances of ray_grid_primitive.
        boundary[a] = moves[a] ? (ax.breakpoints[std::size_t(next[a])] - from[a]) * inv[a] : shape_no_hit;
    }

    // A primitive's surfaces reach past its cell (a face is a whole plane, a cylinder
    // endless): a crossing before the cell's entry lies in cells already passed, where
    // nothing was hit.
    float entered = outside ? entry : ray_cell_tolerance;
    // Bounds the walk at 100 cells; a ray that gets no answer within them is a miss.
    for (int n = 0; n < 100; ++n) {
        float t = shape_no_hit;
        Vec3f normal = default_normal;
        int g = grid_[std::size_t(cell)];
        // Neighbouring cells' primitives need not meet exactly on their common boundary: a
        // ray may step from free space straight into this cell's solid, and then it meets
        // the surface where it entered the cell.
        if (g != 0 && (n > 0 || outside)) {
            // The first cell of a ray that starts within the grid is left out, since the ray did
            // not enter it through a border.
            Vec3f at = from + entered * dir;
            if (primitive_holds(g & 31, primitives_[std::size_t(g >> 5)], at, normal)) return {true, at, normal, entered};
        }
        // A start within the grid has entered equal to the tolerance, so the bound is 0 and
        // crossings behind the origin drop out. Later, a cell entered at 5 accepts crossings from
        // 4.999.
        if (g != 0) t = ray_grid_primitive(g & 31, primitives_[std::size_t(g >> 5)], from, dir, normal, entered - ray_cell_tolerance);
        // Ties go to z, then y.
        int a = 2;
        if (boundary[1] < boundary[a]) a = 1;
        if (boundary[0] < boundary[a]) a = 0;
        float exit = boundary[a];
        // A crossing at or past the exit is left to the cells that follow, whose own primitives
        // decide there.
        if (t < shape_no_hit && exit > t) return {true, from + t * dir, normal, t};
        // No axis moves, so the ray can never leave this cell.
        if (exit >= shape_no_hit) return miss;
        entered = exit;
        const GridAxis& ax = axes_[std::size_t(a)];
        if (dir[a] > 0) {
            if (++index[a] >= ax.cells()) return miss;
            cell += ax.stride;
            ++next[a];
        } else {
            if (--index[a] < 0) return miss;
            cell -= ax.stride;
            --next[a];
        }
        // Worked out afresh from the breakpoint, not by adding cell widths, so rounding does not
        // build up along the walk.
        boundary[a] = (ax.breakpoints[std::size_t(next[a])] - from[a]) * inv[a];
    }
    return miss;
}

}  // namespace korvel
