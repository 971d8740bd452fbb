// The ball world's broad phase: a cube of edge 14 about the planet's centre, cut into
// 32 x 32 x 32 cells keyed by their 15-bit Morton code, under a counting tree of 65,536
// two-byte nodes. The 32,768 leaves are the cell keys; the parent of node n is
// (n >> 1) | 0x8000 and the root is 0xFFFE. Every node counts the balls entered below it and
// holds the id of one of them (the one most recently entered, until a removal replaces it),
// so a box query reports a subtree holding a single ball without descending into it.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "physics/collision/vec3f.hpp"

namespace korvel {

class BallGrid {
public:
    static constexpr int cells_per_axis = 32;
    static constexpr float cube_edge = 14.0f;
    static constexpr float cell_edge = 0.4375f;
    static constexpr int nb_nodes = 65536;
    static constexpr std::uint32_t root = 0xFFFE;
    static constexpr std::uint32_t above_root = 0xFFFF;

    struct Node {
        std::uint8_t count = 0;
        std::uint8_t id = 0;
    };

    // Whether p lies inside the gridded cube.
    static bool inside(const Vec3f& p);
    // The key of p's cell; outside the cube each coordinate is clamped to the border cells.
    static std::uint16_t key_of(const Vec3f& p);
    static std::uint32_t parent(std::uint32_t n) { return (n >> 1) | 0x8000u; }

    // Empties the tree, visiting only occupied subtrees.
    void clear();
    // Empties the tree given the keys the balls were entered at (entries equal to `unused`
    // are skipped): cheaper than clear() when few cells are occupied.
    void clear(std::span<const std::uint16_t> keys, std::uint16_t unused);
    // Enters ball b at key k; answers the ball previously entered in that cell, or b when the
    // cell was empty.
    int enter(int b, std::uint16_t k);
    // Removes ball b from key k. When other balls share the cell, `replacement` must name one
    // of them: it becomes the cell's reported ball.
    void remove(int b, std::uint16_t k, int replacement);
    // Ids of the balls in the cells of the box between keys a (low corner) and b (high
    // corner), at most out.size(); answers how many were written. It keeps the last answer
    // for the next call, so two threads must not query one grid at once.
    int query(std::uint16_t a, std::uint16_t b, std::span<std::uint8_t> out) const;
    int query_box(const Vec3f& low, const Vec3f& high, std::span<std::uint8_t> out) const {
        return query(key_of(low), key_of(high), out);
    }

    const Node& node(std::uint32_t n) const { return nodes_[n]; }
    int total() const { return nodes_[root].count; }

private:
    void clear_below(std::uint32_t n);
    // The query itself, into room for one id or more.
    int walk(std::uint16_t a, std::uint16_t b, std::span<std::uint8_t> out) const;
    void forget_answer() { answer_.box = no_box; }

    // The last query's answer, kept until the tree changes: a ball's slide asks for the same
    // box again and again while no ball moves in the grid. Ids are one byte, so no answer
    // names more than 256 balls.
    static constexpr std::uint32_t no_box = 0xFFFFFFFFu;
    struct Answer {
        std::uint32_t box = no_box;  // the low corner's key above the high corner's
        int count = 0;
        bool whole = false;  // not cut short by the room it was given
        std::array<std::uint8_t, 256> ids{};
    };
    mutable Answer answer_;

    std::array<Node, nb_nodes> nodes_{};
};

}  // namespace korvel
