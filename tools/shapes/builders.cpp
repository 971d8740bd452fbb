#include "builders.hpp"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

namespace korvel::shapes {

namespace {

Box box(double x0, double x1, double y0, double y1, double z0, double z1) { return Box{{x0, y0, z0}, {x1, y1, z1}}; }

// A box centred on c with half sizes h.
Box centred(const std::array<double, 3>& c, const std::array<double, 3>& h) {
    return Box{{c[0] - h[0], c[1] - h[1], c[2] - h[2]}, {c[0] + h[0], c[1] + h[1], c[2] + h[2]}};
}

Box cube(double side) { return centred({0, 0, 0}, {side / 2, side / 2, side / 2}); }

// A box given by its extent along axis a and along the two other axes (in increasing
// order).
Box oriented(int a, double a0, double a1, double u0, double u1, double v0, double v1) {
    int u = a == 0 ? 1 : 0, v = a == 2 ? 1 : 2;
    Box b;
    b.lo[a] = a0, b.hi[a] = a1;
    b.lo[u] = u0, b.hi[u] = u1;
    b.lo[v] = v0, b.hi[v] = v1;
    return b;
}

struct Args {
    const ShapeDefinition& def;
    double number(const char* key, std::optional<double> fallback = std::nullopt) const {
        Datum d = def.argument(key);
        if (d.is_number()) return d.as_number();
        if (d.is_nothing() && fallback) return *fallback;
        throw std::runtime_error(def.name + ": the argument " + key + " must be a number");
    }
    int integer(const char* key) const {
        double x = number(key);
        if (x != std::floor(x)) throw std::runtime_error(def.name + ": the argument " + key + " must be an integer");
        return int(x);
    }
    std::vector<std::string> names(const char* key) const {
        Datum d = def.argument(key);
        std::vector<std::string> out;
        if (d.is_name()) return {d.text()};
        if (!is_list(d)) throw std::runtime_error(def.name + ": the argument " + key + " must be a list of names");
        for (const auto& e : list_to_vector(d)) out.push_back(e.text());
        return out;
    }
    std::string name(const char* key) const {
        Datum d = def.argument(key);
        if (!d.is_name()) throw std::runtime_error(def.name + ": the argument " + key + " must be a name");
        return d.text();
    }
};

// A cube with the solid ring (plate) perpendicular to each of the first n axes, of the
// given outer side and thickness along its axis.
void add_rings(VoxelSolid& s, int n, double side, double thickness) {
    for (int a = 0; a < n; ++a) s.add(oriented(a, -thickness / 2, thickness / 2, -side / 2, side / 2, -side / 2, side / 2));
}

// Axis and two sides of an edge name such as "x01": the edge parallel to x at the low y
// side and the high z side.
void edge_of(const std::string& def_name, const std::string& e, int& axis, int& su, int& sv) {
    if (e.size() != 3 || (e[0] < 'x' || e[0] > 'z') || (e[1] != '0' && e[1] != '1') || (e[2] != '0' && e[2] != '1'))
        throw std::runtime_error(def_name + ": not an edge name: " + e);
    axis = e[0] - 'x';
    su = e[1] == '1' ? 1 : -1;
    sv = e[2] == '1' ? 1 : -1;
}

void cubic_base(VoxelSolid& s, const Args& a) {
    Datum d = a.def.argument("dimension");
    if (!is_vec3d(d)) throw std::runtime_error(a.def.name + ": dimension must be three numbers");
    s.add(centred({0, 0, 0}, {vec3d_x(d).as_number() / 2, vec3d_y(d).as_number() / 2, vec3d_z(d).as_number() / 2}));
}

// A cube with bars of small-side cross-section along the named edges, centred on the edge
// lines, as long as the thickness (the cube's side when absent).
void cubic_wings(VoxelSolid& s, const Args& a) {
    double side = a.number("interior-side"), small = a.number("small-side");
    double length = a.number("thickness", side);
    s.add(cube(side));
    for (const auto& e : a.names("edges")) {
        int axis, su, sv;
        edge_of(a.def.name, e, axis, su, sv);
        double cu = su * side / 2, cv = sv * side / 2;
        s.add(oriented(axis, -length / 2, length / 2, cu - small / 2, cu + small / 2, cv - small / 2, cv + small / 2));
    }
}

// Fins of the given thickness and of height 1 across the middle of the cube's faces: on
// the two z faces (along x), then the two x faces (along y), then the two y faces (along z).
void cubic_fine(VoxelSolid& s, const Args& a) {
    double side = a.number("side"), t = a.number("thickness");
    int n = a.integer("nb-walls");
    if (n < 1 || n > 3) throw std::runtime_error(a.def.name + ": nb-walls must be 1 to 3");
    double h = side / 2;
    s.add(cube(side));
    for (int sign : {-1, 1}) {
        double f0 = sign > 0 ? h : -h - 1, f1 = sign > 0 ? h + 1 : -h;
        s.add(box(-h, h, -t / 2, t / 2, f0, f1));
        if (n >= 2) s.add(box(f0, f1, -h, h, -t / 2, t / 2));
        if (n >= 3) s.add(box(-t / 2, t / 2, f0, f1, -h, h));
    }
}

// A worm of 2 x 2 bars running along edges of a cube of side 5 around a core of side 4,
// through the cube's corners in the order of its type.
void cubic_worm(VoxelSolid& s, const Args& a) {
    static const std::map<std::string, std::vector<int>> paths = {
        {"A", {0b000, 0b100, 0b110, 0b010, 0b011, 0b111, 0b101, 0b001}},
        {"B", {0b100, 0b110, 0b010, 0b011, 0b001, 0b101, 0b100}},
        {"C", {0b000, 0b100, 0b110, 0b010, 0b011, 0b111, 0b101, 0b001, 0b000}},
    };
    std::string type = a.name("type");
    auto it = paths.find(type);
    if (it == paths.end()) throw std::runtime_error(a.def.name + ": the worm type must be A, B or C");
    const double h = 2.5, r = 1;
    s.add(cube(4));
    auto corner = [&](int bits, int axis) { return (bits >> (2 - axis) & 1) ? h : -h; };
    const auto& p = it->second;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        int diff = p[i] ^ p[i + 1];
        int axis = diff == 0b100 ? 0 : diff == 0b010 ? 1 : 2;
        std::array<double, 3> c{corner(p[i], 0), corner(p[i], 1), corner(p[i], 2)};
        Box b = centred(c, {r, r, r});
        b.lo[axis] = -h - r;
        b.hi[axis] = h + r;
        s.add(b);
    }
}

// Bands of the given width (and height 1) that grip the cube from three sides: the first
// around x, open below; the second around y, open above.
void cubic_clamp(VoxelSolid& s, const Args& a) {
    int n = a.integer("nb-blocks");
    double t = a.number("thickness"), h = 2.5;
    if (n < 1 || n > 2) throw std::runtime_error(a.def.name + ": nb-blocks must be 1 or 2");
    s.add(cube(5));
    s.add(box(-t / 2, t / 2, -h - 1, h + 1, -h, h + 1));
    if (n >= 2) s.add(box(-h - 1, h + 1, -t / 2, t / 2, -h - 1, h));
}

// Stepped pyramids of nb-blocks steps on the six faces of a cube of side 5, 1.5 high.
void cubic_pyramid(VoxelSolid& s, const Args& a) {
    int n = a.integer("nb-blocks");
    if (n < 1 || n > 4) throw std::runtime_error(a.def.name + ": nb-blocks must be 1 to 4");
    const double h = 2.5, height = 1.5;
    s.add(cube(5));
    for (int k = 1; k <= n; ++k) {
        double w = 5 - 4.0 * k / (n + 1), z0 = h + (k - 1) * height / n, z1 = h + k * height / n;
        for (int axis = 0; axis < 3; ++axis) {
            s.add(oriented(axis, z0, z1, -w / 2, w / 2, -w / 2, w / 2));
            s.add(oriented(axis, -z1, -z0, -w / 2, w / 2, -w / 2, w / 2));
        }
    }
}

// Spindles of width x depth cross-section and the given height through the cube: along z,
// then x, then y.
void cubic_tops(VoxelSolid& s, const Args& a) {
    double side = a.number("interior-side"), height = a.number("height"), w = a.number("width"), d = a.number("depth");
    int n = a.integer("nb-walls");
    if (n < 1 || n > 3) throw std::runtime_error(a.def.name + ": nb-walls must be 1 to 3");
    s.add(cube(side));
    static const int order[3] = {2, 0, 1};
    for (int k = 0; k < n; ++k) {
        int axis = order[k];
        int u = (axis + 1) % 3, v = (axis + 2) % 3;
        Box b;
        b.lo[axis] = -height / 2, b.hi[axis] = height / 2;
        b.lo[u] = -w / 2, b.hi[u] = w / 2;
        b.lo[v] = -d / 2, b.hi[v] = d / 2;
        s.add(b);
    }
}

// Blocks of small-side centred on the named corners (p followed by the x, y, z sides).
void cubic_tower(VoxelSolid& s, const Args& a) {
    double side = a.number("interior-side"), small = a.number("small-side");
    s.add(cube(side));
    for (const auto& c : a.names("corners")) {
        if (c.size() != 4 || c[0] != 'p') throw std::runtime_error(a.def.name + ": not a corner name: " + c);
        std::array<double, 3> at{};
        for (int k = 0; k < 3; ++k) {
            if (c[k + 1] != '0' && c[k + 1] != '1') throw std::runtime_error(a.def.name + ": not a corner name: " + c);
            at[k] = (c[k + 1] == '1' ? 1 : -1) * side / 2;
        }
        s.add(centred(at, {small / 2, small / 2, small / 2}));
    }
}

void cubic_rings(VoxelSolid& s, const Args& a) {
    int n = a.integer("nb-walls");
    if (n < 1 || n > 3) throw std::runtime_error(a.def.name + ": nb-walls must be 1 to 3");
    s.add(cube(a.number("interior-side")));
    add_rings(s, n, a.number("side"), a.number("thickness"));
}

// Each face of the cube pushed out by the extrusion: three crossing boxes.
void cubic_out(VoxelSolid& s, const Args& a) {
    double h = a.number("side") / 2, e = a.number("extrusion");
    for (int axis = 0; axis < 3; ++axis) s.add(oriented(axis, -h - e, h + e, -h, h, -h, h));
}

// A square recess of internal-side and the given depth in each face.
void cubic_in(VoxelSolid& s, const Args& a) {
    double h = a.number("side") / 2, w = a.number("internal-side") / 2, depth = a.number("thickness");
    s.add(cube(2 * h));
    for (int axis = 0; axis < 3; ++axis) {
        s.cut(oriented(axis, h - depth, h + 1, -w, w, -w, w));
        s.cut(oriented(axis, -h - 1, -h + depth, -w, w, -w, w));
    }
}

// A floor and a roof of side 5 on four corner columns and a central column, all of
// small-side cross-section.
void block_temple(VoxelSolid& s, const Args& a) {
    double c = a.number("small-side"), h = 2.5;
    s.add(box(-h, h, -h, h, -h, -h + 1));
    s.add(box(-h, h, -h, h, h - 1, h));
    for (double x : {-h + c / 2, h - c / 2})
        for (double y : {-h + c / 2, h - c / 2}) s.add(box(x - c / 2, x + c / 2, y - c / 2, y + c / 2, -h + 1, h - 1));
    s.add(box(-c / 2, c / 2, -c / 2, c / 2, -h + 1, h - 1));
}

// Three crossing walls of side x side and the given thickness.
void block_walls(VoxelSolid& s, const Args& a) {
    double side = a.number("side"), t = a.number("thickness");
    for (int axis = 0; axis < 3; ++axis) s.add(oriented(axis, -t / 2, t / 2, -side / 2, side / 2, -side / 2, side / 2));
}

// A big and a small cube sunk into each other along the diagonal, overlapping by the small
// side less one.
void block_twins(VoxelSolid& s, const Args& a) {
    double big = a.number("big-side"), small = a.number("small-side");
    double e = (big + 1) / 2;
    s.add(box(-e, big - e, -e, big - e, -e, big - e));
    s.add(box(e - small, e, e - small, e, e - small, e));
}

}  // namespace

VoxelSolid build_solid(const ShapeDefinition& def) {
    static const std::map<std::string, std::function<void(VoxelSolid&, const Args&)>> builders = {
        {"Cubic-Base", cubic_base},     {"Cubic-Wings", cubic_wings},   {"Cubic-Fine", cubic_fine},  {"Cubic-Worm", cubic_worm},
        {"Cubic-Clamp", cubic_clamp},   {"Cubic-Pyramid", cubic_pyramid}, {"Cubic-Tops", cubic_tops}, {"Cubic-Tower", cubic_tower},
        {"Cubic-Rings", cubic_rings},   {"Cubic-Out", cubic_out},       {"Cubic-In", cubic_in},      {"Block-Temple", block_temple},
        {"Block-Walls", block_walls},   {"Block-Twins", block_twins},
    };
    auto it = builders.find(def.builder);
    if (it == builders.end()) throw std::runtime_error(def.name + ": no box builder " + def.builder);
    VoxelSolid s;
    it->second(s, Args{def});
    s.build();
    return s;
}

TorusPair build_tori(const ShapeDefinition& def) {
    Args a{def};
    double ring = a.number("torus-radius");
    TorusPair t;
    t.ring_radius = ring;
    t.offset = ring / 2;
    // The collision tube is two thirds of the ring radius; the drawn tube is that less the
    // contact distance.
    t.tube_radius = (2.0 / 3.0 * ring * def.scale - shape_sphere_radius) / def.scale;
    if (t.tube_radius <= 0) throw std::runtime_error(def.name + ": the torus is too small");
    return t;
}

}  // namespace korvel::shapes
