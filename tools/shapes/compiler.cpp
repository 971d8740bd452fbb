/*
 * Compiles shapes into the tables a ball world tests marbles against. For a box solid it lays a
 * grid of breakpoints around the solid's cores, works out for each cell which cores reach it and
 * as what (face, edge or corner), and looks for one primitive that covers them together. Cells
 * that no primitive fits are cut, first where the surfaces meet and then by error, and the whole
 * grid is classified again until nothing more is added or a limit is met. Only then are the cell
 * words, primitives and axis tables written and sampled against the cores. A pair of tori takes a
 * separate path, into a short command program and a 16 x 16 x 16 table of commands.
 */
#include "compiler.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace korvel::shapes {

namespace {

using P3 = std::array<double, 3>;
constexpr double margin = 0.3;  // grid reaches this far beyond the collision surface
constexpr int max_split_rounds = 12;
// Refinement stops once the grid has this many cells.
constexpr double max_grid_cells = 150000;
// A cell's primitive may leave free this much of the solid beyond the contact skin.
constexpr double approximation_tolerance = 0.02;
// The ball world's contact skin: its shapes report contacts only this far inside.
constexpr double shape_skin_depth = 0.05;

// Breakpoints are kept as whole multiples of the quantum, so that sets can merge equal ones and
// comparisons between them are exact. Going through snap and at moves a coordinate to the nearest
// multiple, at most half a quantum away.
long snap(double x) { return std::lround(x / grid_quantum); }
double at(long k) { return double(k) * grid_quantum; }

struct Cell {
    P3 lo, hi;
};

// One core's part of the solid inside a cell. Along the axes in `mask` the cell lies
// outside the core, on `side` (+1 above, -1 below), facing the core's bound `anchor`.
struct Contribution {
    // One bit per axis. One bit set means the cell faces a side of the core (a half space), two an
    // edge (a cylinder), three a corner (a sphere). For example 0b011 is a cell off an edge
    // parallel to z.
    int mask = 0;
    // Axes outside the mask keep 0 here and in `side`, so the comparison below sees two
    // contributions of the same shape as equal.
    P3 anchor{};
    std::array<int, 3> side{};
    int count() const { return std::popcount(unsigned(mask)); }
    // Sums the masked axes only. For points of the cell this is the true distance to the core,
    // because every core bound is a breakpoint: on an unmasked axis the cell lies within the
    // core's extent and adds nothing.
    double distance(const P3& p) const {
        double d2 = 0;
        for (int a = 0; a < 3; ++a)
            if (mask >> a & 1) d2 += (p[a] - anchor[a]) * (p[a] - anchor[a]);
        return std::sqrt(d2);
    }
    // The axis of a cylinder (the one axis not in the mask) or of a half space.
    int axis() const {
        // With one bit set this finds that bit, with two the missing one: 0b101 gives axis 1. A
        // corner has no such axis and gives -1.
        for (int a = 0; a < 3; ++a)
            if (count() == 1 ? (mask >> a & 1) : !(mask >> a & 1)) return a;
        return -1;
    }
    bool operator==(const Contribution& o) const { return mask == o.mask && anchor == o.anchor && side == o.side; }
};

}  // namespace

// Declared between the two unnamed namespaces, since a declaration inside one would name a
// different function from the external one defined further down.
bool inside_grid_primitive(int kind, const float* q, const std::array<double, 3>& p, double shrink);

namespace {

// A kind and eight floats: origin, side signs, radius and its reciprocal. Kind 0 is empty and 1
// full; 2 to 4 are one face, 5 to 7 two, 8 three; 9 to 11 one cylinder, 12 to 14 two, 15 three; 16
// to 18 a cylinder with a face across its axis; 19 a sphere. The ordering lets a map merge equal
// primitives.
struct Primitive {
    int kind = 0;
    std::array<float, 8> data{};
    bool operator<(const Primitive& o) const { return std::tie(kind, data) < std::tie(o.kind, o.data); }
};

// j's distance is nowhere larger than i's in the cell, so i adds nothing.
bool dominates(const Contribution& j, const Contribution& i) {
    // An axis that j measures and i does not could make j's distance the larger, so j's axes must
    // be among i's.
    if ((j.mask & ~i.mask) != 0) return false;
    for (int a = 0; a < 3; ++a) {
        if (!(j.mask >> a & 1)) continue;
        if (j.side[a] != i.side[a]) return false;
        // On the upper side the higher bound is the nearer one. With bounds at 2 for j and 1 for
        // i, a point at 3 is 1 from j and 2 from i, so j may dominate.
        if (j.side[a] > 0 ? j.anchor[a] < i.anchor[a] : j.anchor[a] > i.anchor[a]) return false;
    }
    return true;
}

// Points whose hull holds the part of the contribution's solid inside the cell: a convex
// function is largest there at one of them.
std::vector<P3> extreme_points(const Contribution& c, const Cell& cell, double R) {
    std::vector<P3> out;
    auto corners = [&](const Cell& box) {
        for (int k = 0; k < 8; ++k) out.push_back({k & 1 ? box.hi[0] : box.lo[0], k & 2 ? box.hi[1] : box.lo[1], k & 4 ? box.hi[2] : box.lo[2]});
    };
    // The solid in front of a face is a slab, so the cell is cut off at the plane R beyond the
    // bound. If the plane does not reach the cell there are no points.
    if (c.count() == 1) {
        int a = c.axis();
        Cell box = cell;
        double plane = c.anchor[a] + c.side[a] * R;
        if (c.side[a] > 0) box.hi[a] = std::min(box.hi[a], plane);
        else box.lo[a] = std::max(box.lo[a], plane);
        if (box.hi[a] >= box.lo[a]) corners(box);
        return out;
    }
    // Works in the plane across the cylinder's axis, where the solid is a disc clipped by a
    // rectangle. The sampled arc alone could step past its ends, so the crossings with the
    // rectangle's sides are computed as well.
    if (c.count() == 2) {
        int w = c.axis(), u = (w + 1) % 3, v = (w + 2) % 3;
        std::vector<std::pair<double, double>> pts;
        auto in_disc = [&](double x, double y) { return (x - c.anchor[u]) * (x - c.anchor[u]) + (y - c.anchor[v]) * (y - c.anchor[v]) <= R * R; };
        auto in_rect = [&](double x, double y) {
            // The slack keeps points computed to lie on a side, which rounding may put a hair
            // outside.
            return x >= cell.lo[u] - 1e-12 && x <= cell.hi[u] + 1e-12 && y >= cell.lo[v] - 1e-12 && y <= cell.hi[v] + 1e-12;
        };
        for (double x : {cell.lo[u], cell.hi[u]})
            for (double y : {cell.lo[v], cell.hi[v]})
                if (in_disc(x, y)) pts.push_back({x, y});
        for (int k = 0; k < 256; ++k) {
            double t = 2 * M_PI * k / 256;
            double x = c.anchor[u] + R * std::cos(t), y = c.anchor[v] + R * std::sin(t);
            if (in_rect(x, y)) pts.push_back({x, y});
        }
        // Where the circle crosses the rectangle's sides.
        for (double x : {cell.lo[u], cell.hi[u]}) {
            double dx = x - c.anchor[u];
            if (std::fabs(dx) <= R)
                for (int sgn : {-1, 1}) {
                    double y = c.anchor[v] + sgn * std::sqrt(R * R - dx * dx);
                    if (in_rect(x, y)) pts.push_back({x, y});
                }
        }
        for (double y : {cell.lo[v], cell.hi[v]}) {
            double dy = y - c.anchor[v];
            if (std::fabs(dy) <= R)
                for (int sgn : {-1, 1}) {
                    double x = c.anchor[u] + sgn * std::sqrt(R * R - dy * dy);
                    if (in_rect(x, y)) pts.push_back({x, y});
                }
        }
        // The clipped disc is the same all along the axis, so its points at both ends of the cell
        // are enough.
        for (auto [x, y] : pts)
            for (double z : {cell.lo[w], cell.hi[w]}) {
                P3 p;
                p[u] = x, p[v] = y, p[w] = z;
                out.push_back(p);
            }
        return out;
    }
    // A sphere: box corners inside it and its surface inside the box, finely sampled.
    for (int k = 0; k < 8; ++k) {
        P3 p{k & 1 ? cell.hi[0] : cell.lo[0], k & 2 ? cell.hi[1] : cell.lo[1], k & 4 ? cell.hi[2] : cell.lo[2]};
        if (c.distance(p) <= R) out.push_back(p);
    }
    auto in_box = [&](const P3& p) {
        for (int a = 0; a < 3; ++a)
            if (p[a] < cell.lo[a] - 1e-12 || p[a] > cell.hi[a] + 1e-12) return false;
        return true;
    };
    for (int i = 0; i <= 32; ++i)
        for (int j = 0; j < 64; ++j) {
            double th = M_PI * i / 32, ph = 2 * M_PI * j / 64;
            P3 p{c.anchor[0] + R * std::sin(th) * std::cos(ph), c.anchor[1] + R * std::sin(th) * std::sin(ph), c.anchor[2] + R * std::cos(th)};
            if (in_box(p)) out.push_back(p);
        }
    // The circles where the sphere meets the box faces, and its points on the box edges.
    for (int a = 0; a < 3; ++a) {
        int u = (a + 1) % 3, v = (a + 2) % 3;
        for (double f : {cell.lo[a], cell.hi[a]}) {
            double d = f - c.anchor[a];
            if (std::fabs(d) > R) continue;
            // A plane at distance d from the centre cuts the sphere in a circle of this radius:
            // with R 5 and d 3 it is 4.
            double r = std::sqrt(R * R - d * d);
            for (int j = 0; j < 256; ++j) {
                double t = 2 * M_PI * j / 256;
                P3 p;
                p[a] = f, p[u] = c.anchor[u] + r * std::cos(t), p[v] = c.anchor[v] + r * std::sin(t);
                if (in_box(p)) out.push_back(p);
            }
            for (double x : {cell.lo[u], cell.hi[u]}) {
                double dx = x - c.anchor[u];
                if (std::fabs(dx) > r) continue;
                for (int sgn : {-1, 1}) {
                    P3 p;
                    // With two coordinates fixed by a box edge, the third follows from what is
                    // left of the circle's radius; these are the corners of the clipped surface.
                    p[a] = f, p[u] = x, p[v] = c.anchor[v] + sgn * std::sqrt(r * r - dx * dx);
                    if (in_box(p)) out.push_back(p);
                }
            }
        }
    }
    return out;
}

// Tells whether i's solid within the cell lies wholly in j's. Distance to j is convex, so testing
// the extreme points is enough up to their sampling. The small slack lets surfaces that just touch
// count as contained, and an empty list of points counts as contained too.
bool contained(const Contribution& i, const Contribution& j, const Cell& cell, double R) {
    for (const auto& p : extreme_points(i, cell, R))
        if (j.distance(p) > R + 1e-9) return false;
    return true;
}

// The order of the floats is a contract with inside_grid_primitive and contact_surface, which read
// them by position. Values are narrowed to float here, so primitives are compared as they will be
// stored.
Primitive make_primitive(int kind, const P3& o, const std::array<int, 3>& s, double R) {
    Primitive p;
    p.kind = kind;
    p.data = {float(o[0]), float(o[1]), float(o[2]), float(s[0]), float(s[1]), float(s[2]), float(R), float(1.0 / R)};
    return p;
}

// The grid primitive holding exactly the union of the contributions, if there is one.
std::optional<Primitive> represent(const std::vector<Contribution>& cs, double R) {
    P3 o{0, 0, 0};
    std::array<int, 3> s{1, 1, 1};
    auto take = [&](const Contribution& c) {
        for (int a = 0; a < 3; ++a)
            if (c.mask >> a & 1) {
                // A face is stored by its plane, R out from the core's bound; a cylinder or sphere
                // by its centre on the bound itself.
                o[a] = c.count() == 1 ? c.anchor[a] + c.side[a] * R : c.anchor[a];
                s[a] = c.side[a];
            }
    };
    // The two contributions name the same bound on every axis they share.
    auto agree = [](const Contribution& a, const Contribution& b) {
        for (int k = 0; k < 3; ++k)
            if ((a.mask >> k & 1) && (b.mask >> k & 1) && (std::fabs(a.anchor[k] - b.anchor[k]) > 1e-9 || a.side[k] != b.side[k])) return false;
        return true;
    };
    if (cs.size() == 1) {
        const auto& c = cs[0];
        take(c);
        int kind = c.count() == 1 ? 2 + c.axis() : c.count() == 2 ? 9 + c.axis() : 19;
        return make_primitive(kind, o, s, R);
    }
    std::vector<const Contribution*> faces, cylinders;
    for (const auto& c : cs) {
        // A sphere fits only on its own, so one in a longer list ends the search.
        if (c.count() == 1) faces.push_back(&c);
        else if (c.count() == 2) cylinders.push_back(&c);
        else return std::nullopt;
    }
    if (cylinders.empty()) {
        int axes = 0;
        for (auto* f : faces) axes |= f->mask;
        // Two faces on the same axis set one bit between them, so the count falls short: there is
        // one origin per axis and no room for two planes.
        if (std::popcount(unsigned(axes)) != int(faces.size())) return std::nullopt;
        for (auto* f : faces) take(*f);
        if (faces.size() == 3) return make_primitive(8, o, s, R);
        int kind = axes == 0b011 ? 5 : axes == 0b110 ? 6 : 7;
        return make_primitive(kind, o, s, R);
    }
    if (cylinders.size() == 1 && faces.size() == 1) {
        int w = cylinders[0]->axis();
        // The cylinder uses the two axes the face does not, so their origins cannot clash. With
        // the face on one of the cylinder's axes, that axis would need both the plane and the
        // centre.
        if (faces[0]->axis() != w) return std::nullopt;
        take(*cylinders[0]);
        take(*faces[0]);
        return make_primitive(16 + w, o, s, R);
    }
    if (!faces.empty()) return std::nullopt;
    int axes = 0;
    for (auto* c : cylinders) axes |= 1 << c->axis();
    if (std::popcount(unsigned(axes)) != int(cylinders.size())) return std::nullopt;
    // Cylinders along different axes have one axis in common, and both must sit on the same bound
    // there. Along x and y, for instance, they share z.
    for (std::size_t x = 0; x < cylinders.size(); ++x)
        for (std::size_t y = x + 1; y < cylinders.size(); ++y)
            if (!agree(*cylinders[x], *cylinders[y])) return std::nullopt;
    for (auto* c : cylinders) take(*c);
    if (cylinders.size() == 3) return make_primitive(15, o, s, R);
    int kind = axes == 0b011 ? 12 : axes == 0b110 ? 13 : 14;
    return make_primitive(kind, o, s, R);
}

// Where to cut a cell so that two contributions no primitive holds together fall into
// different cells: where their surfaces meet, or midway between them.
std::vector<std::pair<int, double>> split_candidates(const Contribution& i, const Contribution& j, const Cell& cell, double R) {
    std::vector<std::pair<int, double>> out;
    // A cut within half a quantum of the cell's bounds would snap onto a breakpoint that is
    // already there, so it is not offered.
    auto inside = [&](int a, double x) { return x > cell.lo[a] + grid_quantum / 2 && x < cell.hi[a] - grid_quantum / 2; };
    auto add = [&](int a, double x) {
        if (inside(a, x)) out.push_back({a, x});
    };
    // Two faces on one axis that both survived pruning look at the cell from opposite sides. With
    // bounds at 0 and 4 the cut falls at 2, and each half is nearer to its own core.
    if (i.count() == 1 && j.count() == 1 && i.mask == j.mask) {
        int a = i.axis();
        add(a, (i.anchor[a] + j.anchor[a]) / 2);
        return out;
    }
    const Contribution* h = i.count() == 1 ? &i : j.count() == 1 ? &j : nullptr;
    const Contribution* c = i.count() == 2 ? &i : j.count() == 2 ? &j : nullptr;
    if (h && c && h != c) {
        int a = h->axis(), w = c->axis();
        if (a != w) {
            // The three axis numbers add up to 3, so this is the one left over: face axis 0 and
            // cylinder axis 2 give 1.
            int v = 3 - a - w;
            double plane = h->anchor[a] + h->side[a] * R, dx = plane - c->anchor[a];
            // Where the face's plane meets the cylinder. With R 5 and the plane 3 from the
            // cylinder's centre the cut lies 4 from it. The side sign picks the crossing on the
            // cell's side of the core.
            if (std::fabs(dx) < R) add(v, c->anchor[v] + c->side[v] * std::sqrt(R * R - dx * dx));
            add(a, plane);
        }
    }
    if (i.count() == 2 && j.count() == 2 && i.axis() == j.axis()) {
        int w = i.axis(), u = (w + 1) % 3, v = (w + 2) % 3;
        double du = j.anchor[u] - i.anchor[u], dv = j.anchor[v] - i.anchor[v];
        // Centres level on one axis are separated by the line midway between them, which is
        // parallel to the grid and so needs a single cut.
        if (std::fabs(du) < 1e-9) add(v, (i.anchor[v] + j.anchor[v]) / 2);
        else if (std::fabs(dv) < 1e-9) add(u, (i.anchor[u] + j.anchor[u]) / 2);
        else {
            double d = std::sqrt(du * du + dv * dv);
            if (d < 2 * R) {
                // Two equal circles meet on the line midway between their centres, hgt to either
                // side. With centres (6, 8) apart and R 13, d is 10, m 5 and hgt 12, which puts
                // one crossing at (-6.6, 11.2) from the first centre, 13 away from both.
                double m = d / 2, hgt = std::sqrt(R * R - m * m);
                for (int sgn : {-1, 1}) {
                    double x = i.anchor[u] + du / 2 + sgn * hgt * (-dv / d), y = i.anchor[v] + dv / 2 + sgn * hgt * (du / d);
                    add(u, x);
                    add(v, y);
                }
            }
        }
    }
    if (out.empty()) {
        // No closed form: cut midway between their bounds on the axes both name, so that
        // each part lies nearer to one of them.
        for (int a = 0; a < 3; ++a)
            if ((i.mask >> a & 1) && (j.mask >> a & 1) && std::fabs(i.anchor[a] - j.anchor[a]) > 1e-9) add(a, (i.anchor[a] + j.anchor[a]) / 2);
    }
    return out;
}

struct Classified {
    // Set when the cell lies inside a core; both lists are then empty and no primitive has to be
    // chosen.
    bool buried = false;
    std::vector<Contribution> all;            // every core that reaches the cell, less those dominated
    std::vector<Contribution> contributions;  // those whose solid others do not contain
};

// Describes a cell by the cores around it. It relies on every core bound being a breakpoint, so on
// each axis a cell lies wholly below, within or above a core, and never straddles a bound.
Classified classify(const std::vector<Box>& cores, const Cell& cell, double R) {
    Classified out;
    for (const auto& core : cores) {
        Contribution c;
        double gap2 = 0;
        for (int a = 0; a < 3; ++a) {
            if (cell.hi[a] <= core.lo[a] + 1e-9) {
                c.mask |= 1 << a, c.side[a] = -1, c.anchor[a] = core.lo[a];
                gap2 += (core.lo[a] - cell.hi[a]) * (core.lo[a] - cell.hi[a]);
            } else if (cell.lo[a] >= core.hi[a] - 1e-9) {
                c.mask |= 1 << a, c.side[a] = 1, c.anchor[a] = core.hi[a];
                gap2 += (cell.lo[a] - core.hi[a]) * (cell.lo[a] - core.hi[a]);
            }
        }
        // No axis separates the cell from this core, so the cell is inside it and the other cores
        // no longer matter.
        if (c.mask == 0) {
            out.buried = true;
            out.contributions.clear();
            return out;
        }
        // gap2 is the squared distance from the core to the nearest point of the cell. At R or
        // more, the core's solid does not get into the cell.
        if (std::sqrt(gap2) >= R) continue;
        out.contributions.push_back(c);
    }
    // Drop what others dominate, then what they contain; of two equal ones keep the first.
    auto prune = [&](std::vector<Contribution>& cs, bool containment) {
        // One entry is erased at a time and the scan starts again, as the indices have shifted.
        // This also keeps two parts that contain each other from both being dropped: once one is
        // gone, nothing is left to contain the other through it.
        for (bool changed = true; changed;) {
            changed = false;
            for (std::size_t x = 0; x < cs.size() && !changed; ++x)
                for (std::size_t y = 0; y < cs.size() && !changed; ++y) {
                    if (x == y) continue;
                    bool same = cs[x] == cs[y];
                    if ((same && y < x) || (!same && (dominates(cs[y], cs[x]) || (containment && contained(cs[x], cs[y], cell, R))))) {
                        cs.erase(cs.begin() + long(x));
                        changed = true;
                    }
                }
        }
    };
    prune(out.contributions, false);
    // Copied before the containment pass: errors are measured against this list, and choose draws
    // its subsets from it.
    out.all = out.contributions;
    prune(out.contributions, true);
    return out;
}

// The primitive a cell gets. It must claim every point of the cell that lies deeper in the
// solid than the contact skin: a point it leaves free is a place where a marble could rest
// inside the planet. The contributions others contain usually give that primitive; where
// they do not (a contained part whose surface is exposed just outside the cell), every
// subset a primitive can hold is tried. `error` is the deepest point the choice leaves free,
// `missed` their bounds.
struct Choice {
    Primitive primitive;
    double error = 0;
    // False when the primitive came from a trial subset or from burying the cell, even if its
    // measured error is 0.
    bool exact = true;
    Cell missed{};
    bool missed_any = false;
};

// Points of the primitive's contact surface (its surface a skin inside) within the cell:
// where its resolves put marbles. A part's surface counts where the other parts do not cover
// it.
std::vector<P3> contact_surface(const Primitive& p, const Cell& cell) {
    const auto& q = p.data;
    const double o[3] = {q[0], q[1], q[2]}, sg[3] = {q[3], q[4], q[5]}, r = q[6] - shape_skin_depth;
    std::vector<int> faces, cylinders;
    bool sphere = false;
    // Breaks the kind up into its faces and cylinders. The numbering must stay in step with
    // represent and inside_grid_primitive. Kinds 0 and 1 have no surface, so they give no points.
    switch (p.kind) {
        case 2: case 3: case 4: faces = {p.kind - 2}; break;
        case 5: faces = {0, 1}; break;
        case 6: faces = {1, 2}; break;
        case 7: faces = {0, 2}; break;
        case 8: faces = {0, 1, 2}; break;
        case 9: case 10: case 11: cylinders = {p.kind - 9}; break;
        case 12: cylinders = {0, 1}; break;
        case 13: cylinders = {1, 2}; break;
        case 14: cylinders = {2, 0}; break;
        case 15: cylinders = {0, 1, 2}; break;
        case 16: case 17: case 18: cylinders = {p.kind - 16}, faces = {p.kind - 16}; break;
        case 19: sphere = true; break;
        default: return {};
    }
    auto in_cell = [&](const P3& x) {
        for (int a = 0; a < 3; ++a)
            if (x[a] < cell.lo[a] - 1e-9 || x[a] > cell.hi[a] + 1e-9) return false;
        return true;
    };
    std::vector<P3> out;
    auto keep = [&](const P3& x) {
        // A point on a part's own contact surface sits exactly one skin deep. Testing a millionth
        // deeper keeps rounding from treating it as covered by its own part, so just the points
        // covered by another part are dropped.
        if (in_cell(x) && !inside_grid_primitive(p.kind, p.data.data(), x, shape_skin_depth + 1e-6)) out.push_back(x);
    };
    constexpr int n = 16;
    for (int a : faces) {
        int u = (a + 1) % 3, v = (a + 2) % 3;
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                P3 x;
                // One skin inside the plane, against the side sign: a face at 2 looking up has its
                // contact plane at 1.95.
                x[a] = o[a] - sg[a] * shape_skin_depth;
                x[u] = cell.lo[u] + (cell.hi[u] - cell.lo[u]) * i / n;
                x[v] = cell.lo[v] + (cell.hi[v] - cell.lo[v]) * j / n;
                keep(x);
            }
    }
    for (int w : cylinders) {
        int u = (w + 1) % 3, v = (w + 2) % 3;
        for (int i = 0; i < 128; ++i)
            for (int j = 0; j <= 8; ++j) {
                double t = 2 * M_PI * i / 128;
                P3 x;
                x[u] = o[u] + r * std::cos(t), x[v] = o[v] + r * std::sin(t);
                x[w] = cell.lo[w] + (cell.hi[w] - cell.lo[w]) * j / 8;
                keep(x);
            }
    }
    if (sphere)
        for (int i = 0; i <= 32; ++i)
            for (int j = 0; j < 64; ++j) {
                double th = M_PI * i / 32, ph = 2 * M_PI * j / 64;
                keep({o[0] + r * std::sin(th) * std::cos(ph), o[1] + r * std::sin(th) * std::sin(ph), o[2] + r * std::cos(th)});
            }
    return out;
}

// Measures how badly a primitive serves a cell, by sampling. Depth is R less the distance to the
// nearest core. A point deeper than the skin that the primitive does not claim counts by its
// excess: depth 0.09 with a skin of 0.05 gives an error of 0.04, above the tolerance of 0.02.
Choice evaluate(const Primitive& p, const std::vector<Contribution>& all, const Cell& cell, double R) {
    constexpr int n = 6;
    Choice c{p};
    auto sample = [&](const P3& q) {
        double d = 1e300;
        for (const auto& x : all) d = std::min(d, x.distance(q));
        double depth = R - d;
        if (depth <= shape_skin_depth || inside_grid_primitive(p.kind, p.data.data(), q, shape_skin_depth)) return;
        c.error = std::max(c.error, depth - shape_skin_depth);
        // The first missed point starts the bounds at itself. Before that they are zeros and mean
        // nothing, so missed_any has to be checked.
        if (!c.missed_any) c.missed = Cell{q, q};
        for (int k = 0; k < 3; ++k) {
            c.missed.lo[k] = std::min(c.missed.lo[k], q[k]);
            c.missed.hi[k] = std::max(c.missed.hi[k], q[k]);
        }
        c.missed_any = true;
    };
    for (int s = 0; s < n * n * n; ++s) {
        P3 q;
        // The digits of s in base 6 number the sub-cells, whose midpoints are sampled. The corners
        // are added below because midpoints do not reach the cell's edges.
        int idx[3] = {s % n, s / n % n, s / (n * n)};
        for (int k = 0; k < 3; ++k) q[k] = cell.lo[k] + (cell.hi[k] - cell.lo[k]) * (idx[k] + 0.5) / n;
        sample(q);
    }
    for (int k = 0; k < 8; ++k) sample({k & 1 ? cell.hi[0] : cell.lo[0], k & 2 ? cell.hi[1] : cell.lo[1], k & 4 ? cell.hi[2] : cell.lo[2]});
    // The contact surface itself matters most: a resolved marble lands there, so it must not
    // lie deeper in the solid than the skin.
    for (const P3& q : contact_surface(p, cell)) {
        double d = 1e300;
        for (const auto& x : all) d = std::min(d, x.distance(q));
        double depth = R - d;
        // There is no test against the primitive here, as contact_surface has already dropped the
        // points it covers.
        if (depth <= shape_skin_depth + 1e-9) continue;
        c.error = std::max(c.error, depth - shape_skin_depth);
        if (!c.missed_any) c.missed = Cell{q, q};
        for (int k = 0; k < 3; ++k) {
            c.missed.lo[k] = std::min(c.missed.lo[k], q[k]);
            c.missed.hi[k] = std::max(c.missed.hi[k], q[k]);
        }
        c.missed_any = true;
    }
    return c;
}

// Needs at least one contribution. A single contribution can be represented on its own, so the
// search below then ends with a primitive, if perhaps a poor one.
Choice choose(const Classified& cl, const Cell& cell, double R) {
    std::optional<Choice> best;
    if (auto p = represent(cl.contributions, R)) {
        best = evaluate(*p, cl.all, cell, R);
        // The same acceptance test as in the splitting loop, so a cell that was not cut there for
        // this reason gets the same primitive when the grid is written.
        if (best->error <= approximation_tolerance) return *best;
    }
    const auto& cs = cl.all;
    std::vector<std::vector<Contribution>> subsets;
    // Three parts are the most a primitive holds, so larger subsets are not tried. Five
    // contributions make 5 + 10 + 10 = 25 of them.
    for (std::size_t x = 0; x < cs.size(); ++x) {
        subsets.push_back({cs[x]});
        for (std::size_t y = x + 1; y < cs.size(); ++y) {
            subsets.push_back({cs[x], cs[y]});
            for (std::size_t z = y + 1; z < cs.size(); ++z) subsets.push_back({cs[x], cs[y], cs[z]});
        }
    }
    for (const auto& sub : subsets) {
        auto p = represent(sub, R);
        if (!p) continue;
        Choice c = evaluate(*p, cs, cell, R);
        c.exact = false;
        // Ties keep the earlier choice, which favours the primitive of the pruned contributions.
        if (!best || c.error < best->error) best = c;
        if (best->error == 0) break;
    }
    if (best->error > approximation_tolerance) {
        // A cell that lies wholly in the solid, deeper than the skin, may be buried: it
        // claims every point and pushes what reaches it outwards.
        Choice buried = evaluate(make_primitive(1, {0, 0, 0}, {1, 1, 1}, R), cs, cell, R);
        bool deep = true;
        for (int k = 0; k < 27 && deep; ++k) {
            P3 q;
            // The digits of k in base 3 pick the low end, middle or high end on each axis, so the
            // corners are among the 27 points.
            for (int a = 0; a < 3; ++a) q[a] = cell.lo[a] + (cell.hi[a] - cell.lo[a]) * ((k / (a == 0 ? 1 : a == 1 ? 3 : 9)) % 3) / 2.0;
            double d = 1e300;
            for (const auto& x : cs) d = std::min(d, x.distance(q));
            deep = R - d > shape_skin_depth;
        }
        if (deep) {
            buried.exact = false;
            return buried;
        }
    }
    return *best;
}

double true_distance(const std::vector<Box>& cores, const P3& p) {
    double best = 1e300;
    for (const auto& c : cores) best = std::min(best, box_distance(c, p));
    return best;
}

}  // namespace

// Tells whether p lies in the primitive after its surface has been drawn in by `shrink`.
// Comparisons are strict, so a point exactly on the surface is outside. The parts form a union, so
// one hit is enough, and an unknown kind holds nothing.
bool inside_grid_primitive(int kind, const float* q, const std::array<double, 3>& p, double shrink) {
    const double o[3] = {q[0], q[1], q[2]}, s[3] = {q[3], q[4], q[5]}, r = q[6] - shrink;
    // The signed distance from the plane, negative on the solid's side. With the plane at 2, sign
    // +1 and a shrink of 0.05, 1.90 is inside and 1.97 is not.
    auto face = [&](int a) { return s[a] * (p[a] - o[a]) < -shrink; };
    auto cylinder = [&](int w) {
        int u = (w + 1) % 3, v = (w + 2) % 3;
        return (p[u] - o[u]) * (p[u] - o[u]) + (p[v] - o[v]) * (p[v] - o[v]) < r * r;
    };
    switch (kind) {
        case 0: return false;
        case 1: return true;
        case 2: case 3: case 4: return face(kind - 2);
        case 5: return face(0) || face(1);
        case 6: return face(1) || face(2);
        case 7: return face(0) || face(2);
        case 8: return face(0) || face(1) || face(2);
        case 9: case 10: case 11: return cylinder(kind - 9);
        case 12: return cylinder(0) || cylinder(1);
        case 13: return cylinder(1) || cylinder(2);
        case 14: return cylinder(2) || cylinder(0);
        case 15: return cylinder(0) || cylinder(1) || cylinder(2);
        case 16: case 17: case 18: return cylinder(kind - 16) || face(kind - 16);
        case 19: return (p[0] - o[0]) * (p[0] - o[0]) + (p[1] - o[1]) * (p[1] - o[1]) + (p[2] - o[2]) * (p[2] - o[2]) < r * r;
    }
    return false;
}

// Looks a point up through the compiled tables alone, which is what makes it useful as a check on
// them. Points beyond the outermost breakpoints are outside.
bool inside_ng3d(const CompiledShapeNG3D& shape, const std::array<double, 3>& p, double shrink) {
    std::size_t index = 0, stride = 1;
    for (int a = 0; a < 3; ++a) {
        const auto& b = shape.axises[a];
        if (p[a] < b.front() || p[a] > b.back()) return false;
        auto it = std::upper_bound(b.begin(), b.end(), float(p[a]));
        // upper_bound gives the first breakpoint above the point, so the cell starts one before
        // it. A point on the last breakpoint has none above and is held in the last cell.
        std::size_t cell = std::min<std::size_t>(std::size_t(it - b.begin()) - 1, b.size() - 2);
        index += cell * stride;
        // x runs fastest, then y, then z, matching the order in which compile_ng3d fills the grid.
        stride *= b.size() - 1;
    }
    std::uint16_t g = shape.grid[index];
    // The low five bits of a word are the kind and the rest the primitive's index: index 3 with
    // kind 9 is 3 * 32 + 9 = 105. An empty cell, 0, has kind 0, so the primitive it points at is
    // not consulted.
    return inside_grid_primitive(g & 31, &shape.primitives[std::size_t(g >> 5) * 8], p, shrink);
}

CompiledShapeNG3D compile_ng3d(const VoxelSolid& solid, double border, double scale, CompileStats* stats) {
    // The border and the marble's radius together, so that a marble can be tested as a single
    // point, its centre, against the cores grown by R.
    const double R = border * scale + shape_sphere_radius;
    std::vector<Box> cores;
    for (const auto& c : cores_of(solid, border * scale, scale))
        if (is_core(c)) cores.push_back(c);
    for (auto& c : cores)
        for (int a = 0; a < 3; ++a) {
            // Cores are moved onto the quantum before breakpoints are taken from them, so both
            // hold the same values and the cells line up with the core bounds as classify
            // requires.
            c.lo[a] = at(snap(c.lo[a]));
            c.hi[a] = at(snap(c.hi[a]));
        }
    std::array<std::set<long>, 3> breaks;
    for (const auto& c : cores)
        for (int a = 0; a < 3; ++a) {
            breaks[a].insert(snap(c.lo[a]));
            breaks[a].insert(snap(c.hi[a]));
            // Rounded down here and up on the next line, so that snapping cannot eat into the
            // margin.
            breaks[a].insert(long(std::floor((c.lo[a] - R - margin) / grid_quantum)));
            breaks[a].insert(long(std::ceil((c.hi[a] + R + margin) / grid_quantum)));
        }
    CompileStats st;
    std::vector<std::vector<double>> bp(3);
    auto cell_of = [&](int i, int j, int k) {
        return Cell{{bp[0][i], bp[1][j], bp[2][k]}, {bp[0][i + 1], bp[1][j + 1], bp[2][k + 1]}};
    };
    // First cut where contributions meet in closed form until nothing changes; only then
    // refine around the cells that must stand in approximately.
    bool refining = false;
    for (int round = 0;; ++round) {
        // Rebuilt before either exit of the loop, so bp matches the breakpoints when the grid is
        // written.
        for (int a = 0; a < 3; ++a) {
            bp[a].clear();
            for (long k : breaks[a]) bp[a].push_back(at(k));
        }
        if (round >= max_split_rounds) break;
        // Refining for the last hundredths costs cells in every row of the grid: stop when
        // the grid is as large as the budget allows.
        if (refining && double(bp[0].size() - 1) * double(bp[1].size() - 1) * double(bp[2].size() - 1) > max_grid_cells) break;
        std::array<std::set<long>, 3> added;
        struct Request {
            double error;
            std::vector<std::pair<int, long>> cuts;
        };
        std::vector<Request> requests;
        for (std::size_t k = 0; k + 1 < bp[2].size(); ++k)
            for (std::size_t j = 0; j + 1 < bp[1].size(); ++j)
                for (std::size_t i = 0; i + 1 < bp[0].size(); ++i) {
                    Cell cell = cell_of(int(i), int(j), int(k));
                    auto cl = classify(cores, cell, R);
                    if (cl.buried || cl.all.empty()) continue;
                    auto exact = represent(cl.contributions, R);
                    if (exact && evaluate(*exact, cl.all, cell, R).error <= approximation_tolerance) continue;
                    const auto& cs = cl.all;
                    bool any = false;
                    auto add = [&](int a, double v) {
                        long q = snap(v);
                        // Only cuts strictly between the cell's bounds count, and only new ones.
                        // Otherwise a cell could keep asking for the same cut and the rounds would
                        // not settle.
                        if (q > snap(cell.lo[a]) && q < snap(cell.hi[a]) && !breaks[a].contains(q)) {
                            added[a].insert(q);
                            any = true;
                        }
                    };
                    // Stops at the first pair that yields a cut. A cut runs through the whole
                    // grid, so the remaining pairs are better judged on the smaller cells of the
                    // next round.
                    for (std::size_t x = 0; x < cs.size() && !any; ++x)
                        for (std::size_t y = x + 1; y < cs.size() && !any; ++y) {
                            if (represent({cs[x], cs[y]}, R)) continue;
                            for (auto [a, v] : split_candidates(cs[x], cs[y], cell, R)) add(a, v);
                        }
                    // A face whose plane lies just outside the cell has its contact surface
                    // inside it: cut there, so that the sliver beyond it, which the face leaves
                    // free, gets the contribution that covers it.
                    for (const auto& c : cs)
                        if (c.count() == 1) add(c.axis(), c.anchor[c.axis()] + c.side[c.axis()] * (R - shape_skin_depth));
                    if (any || !refining) continue;
                    // Nothing closes the gap exactly: where the best primitive would leave
                    // more than the tolerance free, cut the missed part off so that the error
                    // shrinks with the cells around it.
                    Choice ch = choose(cl, cell, R);
                    if (ch.error <= approximation_tolerance) continue;
                    const double pad = grid_quantum;
                    Request r{ch.error, {}};
                    auto want = [&](int a, double v) {
                        long q = snap(v);
                        if (q > snap(cell.lo[a]) && q < snap(cell.hi[a]) && !breaks[a].contains(q)) r.cuts.push_back({a, q});
                    };
                    for (int a = 0; a < 3; ++a) {
                        // The cut is placed one quantum outside the missed points, so that
                        // snapping does not leave some of them on the wrong side.
                        want(a, ch.missed.lo[a] - pad);
                        want(a, ch.missed.hi[a] + pad);
                    }
                    // The missed points reach the cell's bounds on every side, so there is nothing
                    // to cut off; halving the longest side still makes progress.
                    if (r.cuts.empty()) {
                        int longest = 0;
                        for (int a = 1; a < 3; ++a)
                            if (cell.hi[a] - cell.lo[a] > cell.hi[longest] - cell.lo[longest]) longest = a;
                        want(longest, (cell.lo[longest] + cell.hi[longest]) / 2);
                    }
                    requests.push_back(std::move(r));
                }
        // The worst cells are refined first, as far as the grid budget goes.
        std::sort(requests.begin(), requests.end(), [](const Request& x, const Request& y) { return x.error > y.error; });
        for (const auto& r : requests) {
            std::array<std::set<long>, 3> next = added;
            for (auto [a, q] : r.cuts) next[a].insert(q);
            double cells = 1;
            // The number of cells after this request. A pending cut is never already a breakpoint,
            // so the sizes add without counting twice, and n breakpoints bound n - 1 cells.
            for (int a = 0; a < 3; ++a) cells *= double(breaks[a].size() + next[a].size() - 1);
            if (cells > max_grid_cells) break;
            added = std::move(next);
        }
        bool grew = false;
        for (int a = 0; a < 3; ++a)
            for (long q : added[a]) grew = breaks[a].insert(q).second || grew;
        if (std::getenv("KORVEL_SHAPES_DEBUG"))
            std::fprintf(stderr, "round %d (%s): %zu %zu %zu breakpoints added\n", round, refining ? "refining" : "closed form", added[0].size(),
                         added[1].size(), added[2].size());
        // The first round without a new cut switches refinement on and goes over the same grid
        // again; the second one, while refining, ends the loop.
        if (!grew) {
            if (refining) break;
            refining = true;
            continue;
        }
        st.split_rounds = round + 1;
    }

    CompiledShapeNG3D out;
    std::map<Primitive, std::uint16_t> index_of;
    std::vector<Primitive> prims;
    auto primitive_index = [&](const Primitive& p) {
        auto [it, fresh] = index_of.try_emplace(p, std::uint16_t(prims.size()));
        if (fresh) {
            // The index shares a 16-bit word with five bits of kind, which leaves 11 bits, or
            // 2,048 values.
            if (prims.size() >= 2048) throw std::runtime_error("more than 2,048 grid primitives");
            prims.push_back(p);
        }
        return it->second;
    };
    // Primitive 0 stands for the buried cells (its floats are not read).
    primitive_index(make_primitive(1, {0, 0, 0}, {1, 1, 1}, R));
    const std::size_t nx = bp[0].size() - 1, ny = bp[1].size() - 1, nz = bp[2].size() - 1;
    if (nx * ny * nz > 4000000) throw std::runtime_error("the collision grid is too large");
    out.grid.assign(nx * ny * nz, 0);
    for (std::size_t k = 0; k < nz; ++k)
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t i = 0; i < nx; ++i) {
                Cell cell = cell_of(int(i), int(j), int(k));
                auto cl = classify(cores, cell, R);
                std::uint16_t g = 0;
                if (cl.buried) {
                    // Index 0 with kind 1, the buried primitive registered above. Cells that no
                    // core reaches keep 0.
                    g = 1;
                } else if (!cl.all.empty()) {
                    Choice ch = choose(cl, cell, R);
                    // Counts cells that hold a substitute or miss by more than 0.005. This feeds
                    // the statistics and does not change what is stored.
                    if (!ch.exact || ch.error > 0.005) {
                        ++st.approximated_cells;
                        st.worst_approximation = std::max(st.worst_approximation, ch.error);
                        if (std::getenv("KORVEL_SHAPES_DEBUG")) {
                            std::fprintf(stderr, "approximated cell [%g %g] [%g %g] [%g %g], error %g:", cell.lo[0], cell.hi[0], cell.lo[1],
                                         cell.hi[1], cell.lo[2], cell.hi[2], ch.error);
                            for (const auto& c : cl.all)
                                std::fprintf(stderr, " {mask %d anchor %g %g %g side %d %d %d}", c.mask, c.anchor[0], c.anchor[1], c.anchor[2],
                                             c.side[0], c.side[1], c.side[2]);
                            std::fprintf(stderr, "\n");
                        }
                    }
                    g = std::uint16_t(primitive_index(ch.primitive) << 5 | ch.primitive.kind);
                }
                out.grid[i + nx * (j + ny * k)] = g;
            }
    for (const auto& p : prims) out.primitives.insert(out.primitives.end(), p.data.begin(), p.data.end());
    for (int a = 0; a < 3; ++a) {
        out.axises[a].assign(bp[a].begin(), bp[a].end());
        long first = *breaks[a].begin(), last = *breaks[a].rbegin();
        // One bin per quantum, so that a position can be turned into a cell by a division and a
        // look-up instead of a search.
        std::size_t nbins = std::size_t(last - first);
        auto& table = out.inverted_axises[a];
        table.resize(nbins + 1);
        std::size_t cell = 0;
        std::vector<long> ks(breaks[a].begin(), breaks[a].end());
        for (std::size_t b = 0; b < nbins; ++b) {
            long q = first + long(b);
            while (cell + 2 < ks.size() && ks[cell + 1] <= q) ++cell;
            // Breakpoints at 0, 2 and 5 quanta give the table 0, 0, 1, 1, 1 and a closing 2, one
            // past the last cell.
            table[b] = std::int32_t(cell);
        }
        table[nbins] = std::int32_t(ks.size() - 1);
        st.breakpoints[a] = bp[a].size();
    }

    // Self-check against the exact solid: no point deeper than the skin (and the tolerance)
    // is left free, and no point clearly outside is claimed.
    for (std::size_t k = 0; k < nz; ++k)
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t i = 0; i < nx; ++i) {
                Cell cell = cell_of(int(i), int(j), int(k));
                for (int s = 0; s < 27; ++s) {
                    P3 q;
                    // Three samples per axis, at one, three and five sixths of the cell, so none
                    // falls on a cell boundary.
                    for (int a = 0; a < 3; ++a) q[a] = cell.lo[a] + (cell.hi[a] - cell.lo[a]) * ((s / (a == 0 ? 1 : a == 1 ? 3 : 9)) % 3 + 0.5) / 3;
                    double depth = R - true_distance(cores, q);
                    // Points between these two limits, from 0.02 outside to 0.07 deep, are left
                    // unjudged, as the approximation may go either way there.
                    bool deep = depth > shape_skin_depth + approximation_tolerance, outside = depth < -0.02;
                    if (!deep && !outside) continue;
                    ++st.check_samples;
                    // Deep points must be claimed even with the skin taken off; outside points
                    // must not be claimed by the full primitive.
                    bool claimed = inside_ng3d(out, q, deep ? shape_skin_depth : 0.0);
                    if (deep != claimed) {
                        ++st.check_mismatches;
                        st.worst_mismatch = std::max(st.worst_mismatch, std::fabs(depth));
                    }
                }
            }
    st.cells = out.grid.size();
    st.primitives = prims.size();
    // Mismatches are reported through the statistics and do not make the compilation fail.
    if (stats) *stats = st;
    return out;
}

// Writes two rings, centred c to either side of the origin on x and lying in planes at right
// angles, the first across z and the second across y. As in the grid, the tube is thickened by the
// marble's radius.
CompiledShapeUnionOf2 compile_tori(const TorusPair& t, double scale) {
    const double R = t.ring_radius * scale, c = t.offset * scale, r = t.tube_radius * scale + shape_sphere_radius;
    struct Torus {
        P3 centre, normal;
    };
    const Torus tori[2] = {{{-c, 0, 0}, {0, 0, 1}}, {{c, 0, 0}, {0, 1, 0}}};
    CompiledShapeUnionOf2 out;
    for (const auto& tor : tori) {
        double h = tor.centre[0] * tor.normal[0] + tor.centre[1] * tor.normal[1] + tor.centre[2] * tor.normal[2];
        // Eleven floats a torus: centre, normal, the plane's offset along the normal, both radii
        // and two products of them worked out beforehand.
        for (double x : {tor.centre[0], tor.centre[1], tor.centre[2], tor.normal[0], tor.normal[1], tor.normal[2], h, R, r, R * R - r * r, 4 * R * R}) {
            // Each argument gets a filler command, so that the two vectors stay the same length
            // and one word number serves for both.
            out.commands.push_back(0xFFFFFFFFu);
            out.arguments.push_back(float(x));
        }
    }
    // The union of the two tori, whose arguments start at words 0 and 11.
    out.commands.push_back(12u << 24 | 0);
    out.commands.push_back(12u << 24 | 11);
    out.arguments.push_back(0);
    out.arguments.push_back(0);
    // The top eight bits hold the operation and the low bits the word where its operands start.
    // `both` points at word 22, just after the two blocks of eleven, where the two torus commands
    // stand.
    const std::uint32_t full = 1u << 24, torus_a = 12u << 24 | 0, torus_b = 12u << 24 | 11, both = 14u << 24 | 22;
    // On x the centres' offset adds to the reach; on y and z the widest extent is one ring's own R
    // + r. The 0.2 keeps the surface clear of the table's edge.
    P3 lo{-c - R - r - 0.2, -R - r - 0.2, -R - r - 0.2}, hi{c + R + r + 0.2, R + r + 0.2, R + r + 0.2};
    out.min = {float(lo[0]), float(lo[1]), float(lo[2])};
    out.max = {float(hi[0]), float(hi[1]), float(hi[2])};
    auto distance = [&](const Torus& tor, const P3& p) {
        P3 v{p[0] - tor.centre[0], p[1] - tor.centre[1], p[2] - tor.centre[2]};
        double along = v[0] * tor.normal[0] + v[1] * tor.normal[1] + v[2] * tor.normal[2];
        // Splits the point into its height over the ring's plane and its distance from the ring's
        // axis. The max guards the root against a tiny negative value from rounding.
        double rho = std::sqrt(std::max(0.0, v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - along * along));
        // The distance to the tube's centre line less the tube's radius, negative inside. With R
        // 3, rho 6 and a height of 4 it is 5 - r.
        return std::sqrt((rho - R) * (rho - R) + along * along) - r;
    };
    out.data.assign(4096, 0);
    for (int z = 0; z < 16; ++z)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                P3 centre, half;
                int idx[3] = {x, y, z};
                for (int a = 0; a < 3; ++a) {
                    double e = (hi[a] - lo[a]) / 16;
                    centre[a] = lo[a] + (idx[a] + 0.5) * e;
                    half[a] = e / 2;
                }
                // Half the cell's diagonal. The distance changes by no more than one moves, so if
                // it is larger than this at the centre the surface cannot pass through the cell.
                double reach = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);
                double da = distance(tori[0], centre), db = distance(tori[1], centre);
                std::uint32_t cmd = 0;
                // One torus covering the whole cell settles it, whatever the other does. Otherwise
                // the cell gets the test for the surfaces that may cross it, and 0 where neither
                // torus comes near.
                if (da < -reach || db < -reach) cmd = full;
                else if (std::fabs(da) <= reach && std::fabs(db) <= reach) cmd = both;
                else if (std::fabs(da) <= reach) cmd = db < 0 ? full : torus_a;
                else if (std::fabs(db) <= reach) cmd = da < 0 ? full : torus_b;
                // Four bits an axis with x lowest: cell (1, 2, 3) is 1 + 32 + 768 = 801.
                out.data[std::size_t(x | y << 4 | z << 8)] = cmd;
            }
    return out;
}

}  // namespace korvel::shapes
