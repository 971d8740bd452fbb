/*
 * Builds triangle meshes whose vertices carry a position and a normal, from a voxel solid or from
 * a pair of tori. For a solid, the manifold check runs first; then the exposed voxel faces become
 * squares, each remembering the cores that may pull it. A grid of breakpoints cuts the squares
 * into quads, and one hash key per grid point links the squares around it to a single moved
 * position. The last loop walks the squares again, numbers vertices as they are first needed and
 * emits two triangles per quad. Both mesh builders finish by renumbering vertices in order of use.
 */
#include "mesher.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

namespace korvel::shapes {

namespace {

using P3 = std::array<double, 3>;

P3 sub(const P3& a, const P3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot3(const P3& a, const P3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm3(const P3& a) { return std::sqrt(dot3(a, a)); }
P3 cross3(const P3& a, const P3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

// One exposed voxel face. Its in-plane directions are u = (axis + 1) % 3 and v = (axis + 2) % 3,
// which makes u x v point along +axis; the winding of the triangles relies on that.
struct Square {
    int axis, sign;
    int plane;            // voxel coordinate index of the square's plane
    std::array<int, 3> voxel;  // the solid voxel behind it
    std::vector<int> owners;   // cores of the maximal boxes holding that voxel
    // Both ends are breakpoints of the square, so b0 = 4 and b1 = 7 mean four grid lines and three
    // quads in that direction.
    std::array<int, 2> b0, b1; // breakpoint index ranges along u and v
    int bplane;                // breakpoint index of the plane
};

// Refuses boundaries where solid (or empty) voxels meet only along an edge or at a
// corner: the surface would not be a manifold there.
void check_manifold(const VoxelSolid& s) {
    // The loops visit lattice points, not voxels, hence the inclusive upper bounds. Points on the
    // outer border also get eight cells, because solid() answers false outside the grid.
    for (int k = 0; k <= s.size(2); ++k)
        for (int j = 0; j <= s.size(1); ++j)
            for (int i = 0; i <= s.size(0); ++i) {
                bool cell[8];
                int count = 0;
                for (int c = 0; c < 8; ++c) {
                    // Bits 0, 1 and 2 of c choose the upper cell along x, y and z: c = 5 (binary
                    // 101) is voxel (i, j - 1, k). Two cells share a face exactly when their
                    // numbers differ in one bit.
                    cell[c] = s.solid(i - 1 + (c & 1), j - 1 + (c >> 1 & 1), k - 1 + (c >> 2 & 1));
                    count += cell[c];
                }
                // With all eight cells alike the surface does not pass through this point. Past
                // this line both kinds occur, so each pass below finds at least one group.
                if (count == 0 || count == 8) continue;
                // Solid cells and empty cells must each form one group joined through faces. If
                // only cells 0 and 3 are solid they differ in two bits, stay separate and give two
                // groups. The empty pass catches the inverse case, such as a block missing only
                // cells 0 and 7.
                for (bool value : {true, false}) {
                    int parent[8];
                    std::iota(parent, parent + 8, 0);
                    auto find = [&](int x) {
                        while (parent[x] != x) x = parent[x] = parent[parent[x]];
                        return x;
                    };
                    for (int c = 0; c < 8; ++c)
                        for (int bit : {1, 2, 4})
                            if (!(c & bit) && cell[c] == value && cell[c | bit] == value) parent[find(c)] = find(c | bit);
                    int groups = 0;
                    for (int c = 0; c < 8; ++c) groups += cell[c] == value && find(c) == c;
                    if (groups > 1)
                        throw std::runtime_error("the solid's boundary is not a manifold at (" + std::to_string(s.coords(0)[i]) + ", " +
                                                 std::to_string(s.coords(1)[j]) + ", " + std::to_string(s.coords(2)[k]) + ")");
                }
            }
}

// Renumbers the vertices in the order the triangles first use them, the order in which a
// mesh file's reader numbers them, so that a written mesh reads back identical.
void order_by_first_use(ShapeMeshResource& mesh) {
    // -1 marks a vertex no triangle has used yet. Indices 5, 2, 5 become 0, 1, 0, and a vertex
    // that no triangle uses is left out of the new array.
    std::vector<int> number(mesh.vertex_count(), -1);
    std::vector<float> vertices;
    vertices.reserve(mesh.vertices.size());
    for (auto& t : mesh.triangles) {
        if (number[t] < 0) {
            number[t] = int(vertices.size() / 6);
            vertices.insert(vertices.end(), mesh.vertices.begin() + std::ptrdiff_t(6 * t), mesh.vertices.begin() + std::ptrdiff_t(6 * t + 6));
        }
        // t refers to the index inside the mesh, so this overwrites the old number; the lookups
        // above must come first.
        t = std::uint16_t(number[t]);
    }
    mesh.vertices = std::move(vertices);
}

}  // namespace

// Besides the errors the header lists, this throws when a solid voxel lies in no box thick enough
// for the rounding b. stats may be null and is filled only on success.
ShapeMeshResource mesh_solid(const VoxelSolid& solid, double b, int sub_divisions, MeshStats* stats) {
    check_manifold(solid);
    const auto boxes = solid.maximal_boxes();
    // cores[m] belongs to boxes[m]: cores_of makes one entry per maximal box in the same order,
    // thin ones included. The owner lists below use m for both arrays.
    const auto cores = cores_of(solid, b);
    // A quarter of a rounded edge is split at 45 degrees by the box edge; each half gets
    // as many segments of equal angle as the shape's sub-divisions.
    const int half = std::max(1, sub_divisions);

    // Breakpoints: every voxel coordinate, and the band of each convex edge.
    std::array<std::vector<double>, 3> bp;
    for (int a = 0; a < 3; ++a) bp[a] = solid.coords(a);
    auto band = [&](int axis, double at, int side) {
        // A point on the flat face, b * tan(angle) beyond the core's edge, is seen from that edge
        // at exactly that angle, so these offsets give equal arcs after projection. With b = 1 and
        // half = 2 they are 1 and about 0.586 from the box edge. j = half would give 0, the edge
        // itself, which is already a voxel coordinate.
        for (int j = 0; j < half; ++j) bp[axis].push_back(at + side * b * (1 - std::tan(j * M_PI / (4.0 * half))));
    };
    for (int w = 0; w < 3; ++w) {
        int u = (w + 1) % 3, v = (w + 2) % 3;
        for (int cu = 0; cu <= solid.size(u); ++cu)
            for (int cv = 0; cv <= solid.size(v); ++cv)
                for (int k = 0; k < solid.size(w); ++k) {
                    // Counts the solid cells among the four around one grid edge running along w.
                    // A single one means a convex edge, and su and sv then point from the edge
                    // into that cell. With more cells they hold just the last one seen and are not
                    // used.
                    int count = 0, su = 0, sv = 0;
                    for (int du : {-1, 0})
                        for (int dv : {-1, 0}) {
                            std::array<int, 3> vox{};
                            vox[w] = k, vox[u] = cu + du, vox[v] = cv + dv;
                            if (solid.solid(vox)) {
                                ++count;
                                su = du < 0 ? -1 : 1;
                                sv = dv < 0 ? -1 : 1;
                            }
                        }
                    if (count == 1 && b > 0) {
                        band(u, solid.coords(u)[cu], su);
                        band(v, solid.coords(v)[cv], sv);
                    }
                }
    }
    for (auto& axis : bp) {
        std::sort(axis.begin(), axis.end());
        std::vector<double> merged;
        // Different edges often ask for the same breakpoint, give or take rounding error. Keeping
        // both would create sliver quads, so values within 1e-7 of the last one kept are dropped.
        for (double x : axis)
            if (merged.empty() || x - merged.back() > 1e-7) merged.push_back(x);
        axis = merged;
    }
    auto bindex = [&](int axis, double x) {
        // Uses the merge tolerance again, so a coordinate that was dropped in favour of a slightly
        // lower one still finds the breakpoint that replaced it.
        auto it = std::lower_bound(bp[axis].begin(), bp[axis].end(), x - 1e-7);
        return int(it - bp[axis].begin());
    };

    // The boundary squares: voxel faces between solid and empty.
    std::vector<Square> squares;
    for (int k = 0; k < solid.size(2); ++k)
        for (int j = 0; j < solid.size(1); ++j)
            for (int i = 0; i < solid.size(0); ++i) {
                std::array<int, 3> vox{i, j, k};
                if (!solid.solid(vox)) continue;
                std::vector<int> owners;
                for (std::size_t m = 0; m < boxes.size(); ++m) {
                    bool in = true;
                    for (int a = 0; a < 3; ++a) in = in && vox[a] >= boxes[m].lo[a] && vox[a] < boxes[m].hi[a];
                    // Boxes without a core are left out here, so projection deals only with real
                    // cores. The ascending m also makes equal owner sets equal as vectors, which
                    // the crease code compares directly.
                    if (in && is_core(cores[m])) owners.push_back(int(m));
                }
                if (owners.empty())
                    throw std::runtime_error("a part of the solid is thinner than twice its rounding (" + std::to_string(2 * b) + ")");
                for (int axis = 0; axis < 3; ++axis)
                    for (int sign : {-1, 1}) {
                        std::array<int, 3> n = vox;
                        n[axis] += sign;
                        if (solid.solid(n)) continue;
                        Square sq;
                        sq.axis = axis, sq.sign = sign, sq.voxel = vox, sq.owners = owners;
                        // Voxel i lies between coordinates i and i + 1: voxel 3 has its negative
                        // face on plane 3 and its positive face on plane 4.
                        sq.plane = vox[axis] + (sign > 0 ? 1 : 0);
                        sq.bplane = bindex(axis, solid.coords(axis)[sq.plane]);
                        for (int t = 0; t < 2; ++t) {
                            int a = (axis + 1 + t) % 3;
                            sq.b0[t] = bindex(a, solid.coords(a)[vox[a]]);
                            sq.b1[t] = bindex(a, solid.coords(a)[vox[a] + 1]);
                        }
                        squares.push_back(std::move(sq));
                    }
            }

    // Grid points and the squares around each.
    auto key_of = [](const std::array<int, 3>& idx) {
        // Packs 21 bits per axis, so each index must stay below 2,097,152. The vertex loop unpacks
        // the key with the same shifts and a 0x1FFFFF mask; change them together.
        return std::uint64_t(idx[0]) | std::uint64_t(idx[1]) << 21 | std::uint64_t(idx[2]) << 42;
    };
    auto point_of = [&](const std::array<int, 3>& idx) { return P3{bp[0][idx[0]], bp[1][idx[1]], bp[2][idx[2]]}; };
    auto grid_index = [](const Square& sq, int iu, int iv) {
        std::array<int, 3> idx{};
        idx[sq.axis] = sq.bplane;
        idx[(sq.axis + 1) % 3] = iu;
        idx[(sq.axis + 2) % 3] = iv;
        return idx;
    };
    std::unordered_map<std::uint64_t, std::vector<int>> around;
    // Both bounds are inclusive, so a point on a shared edge or corner is listed under each square
    // that touches it. The order of these lists must not change afterwards, because the normals
    // are stored parallel to them.
    for (std::size_t s = 0; s < squares.size(); ++s)
        for (int iu = squares[s].b0[0]; iu <= squares[s].b1[0]; ++iu)
            for (int iv = squares[s].b0[1]; iv <= squares[s].b1[1]; ++iv) around[key_of(grid_index(squares[s], iu, iv))].push_back(int(s));

    auto extent = [&](const Square& sq, int a, bool hi) {
        // A square is flat along its own axis, so low and high coincide there and it contributes
        // no overlap length in the tests below.
        if (a == sq.axis) return solid.coords(a)[sq.plane];
        return solid.coords(a)[sq.voxel[a] + (hi ? 1 : 0)];
    };
    auto centre = [&](const Square& sq) {
        P3 c;
        for (int a = 0; a < 3; ++a) c[a] = (extent(sq, a, false) + extent(sq, a, true)) / 2;
        return c;
    };
    // Squares that share an edge and meet flat or folding outwards form one smooth sheet.
    auto smooth = [&](const Square& A, const Square& B) {
        // Counts the axes along which the two squares overlap by a real length: one for a shared
        // edge, none for a shared corner. This reads correctly only for squares that already
        // touch, as those listed at one grid point do.
        int dims = 0;
        for (int a = 0; a < 3; ++a) {
            double lo = std::max(extent(A, a, false), extent(B, a, false)), hi = std::min(extent(A, a, true), extent(B, a, true));
            if (hi - lo > 1e-9) ++dims;
        }
        if (dims != 1) return false;
        // Two faces on one plane that share an edge look the same way, since the diagonal voxels
        // needed for opposite directions were refused by check_manifold.
        if (A.axis == B.axis) return true;
        // Negative when B's centre lies behind A's plane. For a top face at z = 1, a side wall
        // centred at z = 0.5 gives -0.5, a convex fold; a wall rising from it, centred at z = 1.5,
        // gives +0.5, a concave one.
        return (centre(B)[A.axis] - solid.coords(A.axis)[A.plane]) * A.sign < 0;
    };
    // Moves p onto the rounded surface of the given cores, along the distance gradient.
    auto project = [&](const std::vector<int>& owners, const P3& p, P3* normal) {
        // Only the nearest core counts, and the result lies b away from the closest point on it.
        // With a core spanning 1 to 3 on each axis and b = 1, the point (4, 4, 2) has nearest
        // point (3, 3, 2) and moves to about (3.707, 3.707, 2).
        double best = 1e300;
        P3 near{};
        for (int m : owners) {
            P3 c;
            double d = box_distance(cores[m], p, &c);
            if (d < best) best = d, near = c;
        }
        P3 dir = sub(p, near);
        double len = norm3(dir);
        // A point in or on a core has no direction to follow, and dividing by its length would
        // give NaN. It stays where it is.
        if (len < 1e-12) {
            if (normal) *normal = {0, 0, 1};
            return p;
        }
        for (auto& x : dir) x /= len;
        if (normal) *normal = dir;
        return P3{near[0] + b * dir[0], near[1] + b * dir[1], near[2] + b * dir[2]};
    };

    // The shared state of one grid point. Its single position serves all squares around it, so the
    // surface stays joined even where several normals split it into several output vertices.
    struct Vertex {
        P3 position;
        std::vector<P3> normals;  // parallel to around[key]: the normal each square sees
        std::map<std::array<long, 3>, int> output;  // one output vertex per distinct normal
    };
    auto concave = [&](const Square& A, const Square& B) {
        int dims = 0;
        for (int a = 0; a < 3; ++a) {
            double lo = std::max(extent(A, a, false), extent(B, a, false)), hi = std::min(extent(A, a, true), extent(B, a, true));
            if (hi - lo > 1e-9) ++dims;
        }
        // Squares that merely touch at a corner are neither smooth nor concave, so such a pair
        // alone does not make a crease.
        return dims == 1 && A.axis != B.axis && !smooth(A, B);
    };
    std::unordered_map<std::uint64_t, Vertex> vertices;
    vertices.reserve(around.size());
    // The hash map's walking order does not affect the mesh, because output numbers are handed out
    // later, in square order.
    for (auto& [key, list] : around) {
        Vertex v;
        std::array<int, 3> idx{int(key & 0x1FFFFF), int(key >> 21 & 0x1FFFFF), int(key >> 42 & 0x1FFFFF)};
        P3 q = point_of(idx);
        bool crease = false;
        for (std::size_t x = 0; x < list.size() && !crease; ++x)
            for (std::size_t y = x + 1; y < list.size() && !crease; ++y) crease = concave(squares[list[x]], squares[list[y]]);
        std::vector<int> all;
        for (int sq : list) all.insert(all.end(), squares[sq].owners.begin(), squares[sq].owners.end());
        std::sort(all.begin(), all.end());
        all.erase(std::unique(all.begin(), all.end()), all.end());
        if (!crease) {
            // One smooth sheet: all its faces' cores move it, and it has one normal.
            P3 n;
            v.position = project(all, q, nullptr);
            // The second projection is done for its normal alone, taken at the moved position
            // instead of at the grid point.
            project(all, v.position, &n);
            v.normals.assign(list.size(), n);
        } else {
            // Sheets meet in a concave crease here: the point must lie on each of them, so
            // alternate projections onto the sheet of each face until they agree.
            std::vector<std::vector<int>> sets;
            // Squares with the same owners describe the same rounded surface, so each distinct set
            // is projected onto once per round.
            for (int sq : list)
                if (std::find(sets.begin(), sets.end(), squares[sq].owners) == sets.end()) sets.push_back(squares[sq].owners);
            P3 p = q;
            // Projecting onto one sheet can push the point off another, hence the repetition. It
            // ends when a full round moves the point less than 1e-13; after 1000 rounds the last
            // position is used as it is.
            for (int round = 0; round < 1000; ++round) {
                P3 start = p;
                for (const auto& o : sets) p = project(o, p, nullptr);
                if (norm3(sub(p, start)) < 1e-13) break;
            }
            v.position = p;
            for (int sq : list) {
                P3 n;
                // Each square asks only its own cores, so the faces on either side of the crease
                // keep different normals and the crease is shaded sharp.
                project(squares[sq].owners, p, &n);
                v.normals.push_back(n);
            }
        }
        vertices.emplace(key, std::move(v));
    }

    ShapeMeshResource mesh;
    // Returns the output number and position of a grid point as one square sees it, adding the
    // vertex on first use. The square must be listed in around for that point, since its place in
    // the list selects the normal.
    auto output_vertex = [&](const std::array<int, 3>& idx, int square) {
        auto key = key_of(idx);
        Vertex& v = vertices.at(key);
        const auto& list = around.at(key);
        const P3& n = v.normals[std::size_t(std::find(list.begin(), list.end(), square) - list.begin())];
        // Rounding to millionths makes normals that differ only by floating-point noise share a
        // vertex. Where a floor (0, 0, 1) meets a wall (1, 0, 0), the keys differ and two vertices
        // with equal positions result.
        std::array<long, 3> quantized{std::lround(n[0] * 1e6), std::lround(n[1] * 1e6), std::lround(n[2] * 1e6)};
        auto [it, fresh] = v.output.try_emplace(quantized, int(mesh.vertex_count()));
        if (fresh) {
            // Indices are 16 bits wide, 0 to 65535. The test runs before the vertex is added, so
            // exactly 65,536 vertices are accepted and the next one throws.
            if (mesh.vertex_count() >= 65536) throw std::runtime_error("the mesh has more than 65,536 vertices");
            for (double x : v.position) mesh.vertices.push_back(float(x));
            for (double x : n) mesh.vertices.push_back(float(x));
        }
        return std::pair<int, P3>{it->second, v.position};
    };
    MeshStats st;
    for (std::size_t s = 0; s < squares.size(); ++s) {
        const Square& sq = squares[s];
        for (int iu = sq.b0[0]; iu < sq.b1[0]; ++iu)
            for (int iv = sq.b0[1]; iv < sq.b1[1]; ++iv) {
                std::array<std::array<int, 2>, 4> c = {{{iu, iv}, {iu + 1, iv}, {iu + 1, iv + 1}, {iu, iv + 1}}};
                // The corners run counterclockwise seen from +axis. Swapping two opposite corners
                // reverses that for faces looking the other way, so the triangles of both kinds
                // wind outwards.
                if (sq.sign < 0) std::swap(c[1], c[3]);
                std::array<std::pair<int, P3>, 4> q;
                for (int k = 0; k < 4; ++k) q[k] = output_vertex(grid_index(sq, c[k][0], c[k][1]), int(s));
                ++st.quads;
                // Splits along the shorter diagonal, measured after the corners were moved. Both
                // splits keep the winding of the quad.
                bool first = norm3(sub(q[0].second, q[2].second)) <= norm3(sub(q[1].second, q[3].second));
                std::array<std::array<int, 3>, 2> tris = first ? std::array<std::array<int, 3>, 2>{{{0, 1, 2}, {0, 2, 3}}}
                                                               : std::array<std::array<int, 3>, 2>{{{0, 1, 3}, {1, 2, 3}}};
                for (const auto& t : tris) {
                    P3 n = cross3(sub(q[t[1]].second, q[t[0]].second), sub(q[t[2]].second, q[t[0]].second));
                    // The cross product's length is twice the area. A collapsed triangle is
                    // counted but still emitted, so its neighbours keep an edge to meet.
                    if (norm3(n) < 1e-12) ++st.degenerate_triangles;
                    for (int k : t) mesh.triangles.push_back(std::uint16_t(q[k].first));
                }
            }
    }
    if (stats) *stats = st;
    order_by_first_use(mesh);
    return mesh;
}

// Each torus is a grid of ring_segments by tube_segments vertices with two triangles per grid
// cell. The defaults give 1792 vertices per torus, 3584 in all, and 7168 triangles. The 16-bit
// indices require the total to stay within 65,536 vertices.
ShapeMeshResource mesh_tori(const TorusPair& t, int ring_segments, int tube_segments) {
    ShapeMeshResource mesh;
    struct Frame {
        P3 centre, e1, e2, n;
    };
    // The first ring lies in the xy plane and the second in the zx plane, with centres at -offset
    // and +offset on the x axis.
    const Frame frames[2] = {{{-t.offset, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{t.offset, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
    for (const Frame& f : frames) {
        std::size_t base = mesh.vertex_count();
        for (int i = 0; i < ring_segments; ++i)
            for (int j = 0; j < tube_segments; ++j) {
                double th = 2 * M_PI * i / ring_segments, ph = 2 * M_PI * j / tube_segments;
                P3 radial;
                for (int a = 0; a < 3; ++a) radial[a] = std::cos(th) * f.e1[a] + std::sin(th) * f.e2[a];
                P3 normal, pos;
                for (int a = 0; a < 3; ++a) {
                    // radial and n are perpendicular unit vectors, so this is already unit length
                    // and can also serve as the step from the tube's centre line to its surface.
                    normal[a] = std::cos(ph) * radial[a] + std::sin(ph) * f.n[a];
                    pos[a] = f.centre[a] + t.ring_radius * radial[a] + t.tube_radius * normal[a];
                }
                for (double x : pos) mesh.vertices.push_back(float(x));
                for (double x : normal) mesh.vertices.push_back(float(x));
            }
        // The modulo joins the last segment to the first, so no seam vertices are duplicated: with
        // 64 ring segments, at(64, j) is at(0, j). base skips the vertices of the torus built
        // before.
        auto at = [&](int i, int j) { return std::uint16_t(base + std::size_t((i % ring_segments) * tube_segments + j % tube_segments)); };
        // Orientation: the quad (i, j) -> (i+1, j) -> (i+1, j+1) faces along the normal when
        // d(theta) x d(phi) does; e1 x e2 = n makes that hold for the frames above.
        for (int i = 0; i < ring_segments; ++i)
            for (int j = 0; j < tube_segments; ++j) {
                std::uint16_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
                for (auto x : {a, b, c, a, c, d}) mesh.triangles.push_back(x);
            }
    }
    order_by_first_use(mesh);
    return mesh;
}

}  // namespace korvel::shapes
