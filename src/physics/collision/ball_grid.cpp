#include "physics/collision/ball_grid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace korvel {

namespace {

// spread[c]: the bits of coordinate c moved to every third bit; entry 32 repeats 31 so a
// clamped outside coordinate lands in the border cells.
constexpr std::array<std::uint16_t, 33> make_spread() {
    std::array<std::uint16_t, 33> s{};
    for (int c = 0; c < 32; ++c) {
        std::uint16_t v = 0;
        for (int k = 0; k < 5; ++k)
            if (c & (1 << k)) v = std::uint16_t(v | (1u << (3 * k)));
        s[std::size_t(c)] = v;
    }
    s[32] = s[31];
    return s;
}
constexpr std::array<std::uint16_t, 33> spread = make_spread();

constexpr float inverse_cell_edge = 1.0f / BallGrid::cell_edge;

// The cell coordinate before flooring (may be negative or beyond 32); NaN counts as
// outside low. Every test below reads it as its floor would be read, without the floor,
// which the grid is asked for a thousand times a frame: floor(q) >= 0 exactly when q >= 0,
// and a q in 0..33 truncates to its floor.
float cell_coordinate(float v) { return v * inverse_cell_edge + 16.0f; }

int clamped(float q) {
    if (!(q >= 0)) return 0;
    return q >= 33 ? 32 : int(q);
}

// The ancestor of a leaf key at height `level`.
std::uint32_t ancestor(std::uint32_t key, int level) {
    return std::uint32_t((std::int32_t(key) - 65536) >> level) & 0xFFFFu;
}

}  // namespace

bool BallGrid::inside(const Vec3f& p) {
    for (int a = 0; a < 3; ++a) {
        float q = cell_coordinate(p[a]);
        if (!(q >= 0 && q < 32)) return false;
    }
    return true;
}

std::uint16_t BallGrid::key_of(const Vec3f& p) {
    return std::uint16_t(spread[std::size_t(clamped(cell_coordinate(p.x)))] |
                         spread[std::size_t(clamped(cell_coordinate(p.y)))] << 1 |
                         spread[std::size_t(clamped(cell_coordinate(p.z)))] << 2);
}

void BallGrid::clear_below(std::uint32_t n) {
    Node& node = nodes_[n];
    if (node.count != 0 && (n & 0x8000u)) {
        clear_below((2 * n) & 0xFFFFu);
        clear_below((2 * n + 1) & 0xFFFFu);
    }
    node = {};
}

void BallGrid::clear() {
    forget_answer();
    clear_below(root);
}

int BallGrid::enter(int b, std::uint16_t k) {
    forget_answer();
    int previous = nodes_[k].count != 0 ? nodes_[k].id : b;
    for (std::uint32_t n = k; n != above_root; n = parent(n)) {
        ++nodes_[n].count;
        nodes_[n].id = std::uint8_t(b);
    }
    return previous;
}

void BallGrid::remove(int b, std::uint16_t k, int replacement) {
    forget_answer();
    std::uint32_t n = k;
    // The subtrees that held b alone become empty; the first one shared with another ball
    // takes that ball (the sibling's) as its reported id.
    std::uint8_t sibling = std::uint8_t(replacement);
    while (n != above_root && nodes_[n].count == 1) {
        sibling = nodes_[n ^ 1u].id;
        nodes_[n] = {};
        n = parent(n);
    }
    while (n != above_root && nodes_[n].count >= 2 && nodes_[n].id == b) {
        --nodes_[n].count;
        nodes_[n].id = sibling;
        n = parent(n);
    }
    while (n != above_root && nodes_[n].count >= 2) {
        --nodes_[n].count;
        n = parent(n);
    }
}

void BallGrid::clear(std::span<const std::uint16_t> keys, std::uint16_t unused) {
    // Each entered leaf is emptied with the ancestors it still keeps busy; a path stops at the
    // first node another leaf's path has already emptied. The leaves' counts add up to the
    // total only when every entered leaf was named; else the paths may have cut off a leaf
    // left out, and every node is emptied.
    forget_answer();
    int cleared = 0;
    const int total = nodes_[root].count;
    for (std::uint16_t k : keys) {
        if (k == unused || k >= 0x8000u) continue;
        cleared += nodes_[k].count;
        for (std::uint32_t n = k; n != above_root && nodes_[n].count != 0; n = parent(n)) nodes_[n] = {};
    }
    if (cleared != total) nodes_.fill({});
}

int BallGrid::query(std::uint16_t a, std::uint16_t b, std::span<std::uint8_t> out) const {
    const int room = int(out.size());
    if (room == 0) return 0;
    // The same box over the same tree has the same answer, cut at the room given: the walk
    // below reports in one order and stops when the room is full.
    const std::uint32_t box = std::uint32_t(a) << 16 | b;
    if (box == answer_.box && (answer_.whole || room <= answer_.count)) {
        const int n = std::min(room, answer_.count);
        std::copy_n(answer_.ids.begin(), n, out.begin());
        return n;
    }
    const int n = walk(a, b, out);
    answer_.box = box;
    answer_.count = n;
    answer_.whole = n < room;
    std::copy_n(out.begin(), n, answer_.ids.begin());
    return n;
}

namespace {

// The box between keys a and b is cut in two along the highest bit in which they differ
// (a Morton code splits its cube one axis at a time), each half being a box again. The
// level is a constant of each instance, so its masks and shifts are too.
template <int level>
void walk_level(const BallGrid::Node* nodes, std::uint32_t a, std::uint32_t b, std::uint8_t* out, int room, int& n) {
    if (n >= room) return;
    if constexpr (level == 0) {
        if (nodes[a].count) out[n++] = nodes[a].id;
        if (a != b && n < room && nodes[b].count) out[n++] = nodes[b].id;
    } else {
        const std::uint32_t A = ancestor(a, level), B = ancestor(b, level);
        if (A == B) {
            const BallGrid::Node& node = nodes[A];
            if (node.count == 1) out[n++] = node.id;
            else if (node.count > 1) walk_level<level - 1>(nodes, a, b, out, room, n);
            return;
        }
        constexpr std::uint32_t g = 1u << level;
        constexpr std::uint32_t m = std::uint32_t(spread[31]) >> (15 - level);
        const BallGrid::Node& na = nodes[A];
        if (na.count == 1) out[n++] = na.id;
        else if (na.count > 1) walk_level<level - 1>(nodes, a, (a & ~(g - 1)) | (b & (g - 1)) | m, out, room, n);
        if (n >= room) return;
        const BallGrid::Node& nb = nodes[B];
        if (nb.count == 1) out[n++] = nb.id;
        else if (nb.count > 1) walk_level<level - 1>(nodes, (b & ~(g - 1)) | (a & (g - 1) & ~m), b, out, room, n);
    }
}

template <int... levels>
void walk_from(int level, const BallGrid::Node* nodes, std::uint32_t a, std::uint32_t b, std::uint8_t* out, int room, int& n,
               std::integer_sequence<int, levels...>) {
    using Walk = void (*)(const BallGrid::Node*, std::uint32_t, std::uint32_t, std::uint8_t*, int, int&);
    static constexpr Walk walks[] = {&walk_level<levels>...};
    walks[level](nodes, a, b, out, room, n);
}

}  // namespace

int BallGrid::walk(std::uint16_t a, std::uint16_t b, std::span<std::uint8_t> out) const {
    int n = 0;
    // Above the highest bit in which a and b differ, the box lies in one node a level: the
    // walk from the root only goes down through them while each holds two balls or more,
    // which the lowest of them tells for all (a node counts what its children count).
    const int split = std::bit_width(std::uint32_t(a ^ b));
    const int level = split < 15 && nodes_[ancestor(a, split)].count >= 2 ? std::max(split - 1, 0) : 15;
    walk_from(level, nodes_.data(), a, b, out.data(), int(out.size()), n, std::make_integer_sequence<int, 16>{});
    return n;
}

}  // namespace korvel
