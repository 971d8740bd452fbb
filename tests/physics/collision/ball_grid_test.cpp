#include "physics/collision/ball_grid.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "foundation/random.hpp"

namespace korvel {
namespace {

TEST(BallGrid, KeysInterleaveCellCoordinatesAndClampOutside) {
    // The cell of the origin is (16, 16, 16): x bits go to 3k, y to 3k + 1, z to 3k + 2.
    EXPECT_EQ(BallGrid::key_of({0, 0, 0}), 0x7000);
    EXPECT_EQ(BallGrid::key_of({0.44f, 0, 0}), 0x7001);  // x cell 17
    EXPECT_EQ(BallGrid::key_of({-7.0f, -7.0f, -7.0f}), 0);
    EXPECT_TRUE(BallGrid::inside({6.99f, -6.99f, 0}));
    EXPECT_FALSE(BallGrid::inside({7.0f, 0, 0}));
    // Outside points land in the border cells; a NaN coordinate in the low one.
    EXPECT_EQ(BallGrid::key_of({100, 0, 0}), BallGrid::key_of({6.9f, 0, 0}));
    EXPECT_EQ(BallGrid::key_of({-100, 0, 0}), BallGrid::key_of({-6.9f, 0, 0}));
    EXPECT_EQ(BallGrid::key_of({std::nanf(""), 0, 0}), BallGrid::key_of({-6.9f, 0, 0}));
}

TEST(BallGrid, EnterChainsBallsOfOneCellAndRemoveKeepsCounts) {
    auto g = std::make_unique<BallGrid>();
    std::uint16_t k = BallGrid::key_of({1, 1, 1});
    EXPECT_EQ(g->enter(3, k), 3);  // alone in its cell
    EXPECT_EQ(g->enter(5, k), 3);  // the previous occupant
    EXPECT_EQ(g->node(k).count, 2);
    EXPECT_EQ(g->node(BallGrid::root).count, 2);
    g->remove(5, k, 3);
    EXPECT_EQ(g->node(k).count, 1);
    EXPECT_EQ(g->node(k).id, 3);
    EXPECT_EQ(g->node(BallGrid::root).id, 3);
    g->remove(3, k, 0);
    EXPECT_EQ(g->node(BallGrid::root).count, 0);
    EXPECT_EQ(g->node(k).count, 0);
}

// Every ball whose cell lies in the box is reported (a subtree holding one ball reports it
// without looking at its cell, so balls just outside may come too, but never twice).
TEST(BallGrid, BoxQueryFindsEveryBallInTheBox) {
    Random r(7);
    auto g = std::make_unique<BallGrid>();
    for (int round = 0; round < 40; ++round) {
        g->clear();
        ASSERT_EQ(g->total(), 0);
        struct Ball { Vec3f p; std::uint16_t key; };
        std::vector<Ball> balls;
        std::set<std::uint16_t> used;
        int n = 1 + int(r.integer(120));
        for (int i = 0; i < n; ++i) {
            Vec3f p{float(r.real() * 14 - 7), float(r.real() * 14 - 7), float(r.real() * 14 - 7)};
            std::uint16_t key = BallGrid::key_of(p);
            if (!used.insert(key).second) continue;  // one ball a cell: each is reported by id
            g->enter(int(balls.size()), key);
            balls.push_back({p, key});
        }
        ASSERT_EQ(g->total(), int(balls.size()));
        for (int q = 0; q < 20; ++q) {
            Vec3f c{float(r.real() * 16 - 8), float(r.real() * 16 - 8), float(r.real() * 16 - 8)};
            float h = float(r.real() * 3);
            Vec3f lo = c - Vec3f{h, h, h}, hi = c + Vec3f{h, h, h};
            std::array<std::uint8_t, 250> out;
            int m = g->query_box(lo, hi, out);
            std::set<int> got(out.begin(), out.begin() + m);
            EXPECT_EQ(int(got.size()), m) << "duplicate ids";
            auto cell = [](float v) { return std::clamp(int(std::floor(v / BallGrid::cell_edge + 16)), 0, 31); };
            for (int i = 0; i < int(balls.size()); ++i) {
                bool in = true;
                for (int a = 0; a < 3; ++a) {
                    int ci = cell(balls[std::size_t(i)].p[a]);
                    in = in && ci >= cell(lo[a]) && ci <= cell(hi[a]);
                }
                if (in) { EXPECT_TRUE(got.count(i)) << "ball " << i << " missed in round " << round; }
            }
            for (int id : got) EXPECT_LT(id, int(balls.size()));
        }
    }
}

// The physics depends on the order of what a query reports, not only on the set: the
// subtrees that meet the box, in key order, a subtree holding one ball (or a cell holding
// several) reporting the ball it names. Told here by a plain walk from the root.
struct ReferenceQuery {
    const BallGrid& grid;
    std::array<int, 3> lo, hi;  // cell box
    std::vector<int> out;
    std::size_t room;

    static std::array<int, 3> cell_of_key(std::uint32_t key) {
        std::array<int, 3> c{};
        for (int k = 0; k < 15; ++k) c[std::size_t(k % 3)] |= int((key >> k) & 1u) << (k / 3);
        return c;
    }
    void visit(int height, std::uint32_t first) {
        if (out.size() >= room) return;
        std::uint32_t node = first;
        for (int h = 0; h < height; ++h) node = BallGrid::parent(node);
        const BallGrid::Node& n = grid.node(node);
        if (n.count == 0) return;
        auto from = cell_of_key(first), to = cell_of_key(first + (1u << height) - 1);
        for (int a = 0; a < 3; ++a)
            if (to[std::size_t(a)] < lo[std::size_t(a)] || from[std::size_t(a)] > hi[std::size_t(a)]) return;
        if (n.count == 1 || height == 0) {
            out.push_back(n.id);
            return;
        }
        visit(height - 1, first);
        visit(height - 1, first + (1u << (height - 1)));
    }
};

TEST(BallGrid, QueryReportsTheMeetingSubtreesInKeyOrder) {
    Random r(11);
    auto g = std::make_unique<BallGrid>();
    for (int round = 0; round < 30; ++round) {
        // Crowded about the centre as a full planet is, with cells holding several balls.
        g->clear();
        std::vector<std::uint16_t> keys;
        int n = 1 + int(r.integer(250));
        for (int i = 0; i < n; ++i) {
            float spread = round % 2 ? 3.0f : 7.0f;
            Vec3f p{float((r.real() * 2 - 1) * spread), float((r.real() * 2 - 1) * spread), float((r.real() * 2 - 1) * spread)};
            keys.push_back(BallGrid::key_of(p));
            g->enter(i, keys.back());
        }
        for (int q = 0; q < 40; ++q) {
            Vec3f c{float(r.real() * 8 - 4), float(r.real() * 8 - 4), float(r.real() * 8 - 4)};
            float h = float(r.real() * 1.5);
            std::uint16_t a = BallGrid::key_of(c - Vec3f{h, h, h}), b = BallGrid::key_of(c + Vec3f{h, h, h});
            for (std::size_t room : {std::size_t(3), std::size_t(250)}) {
                ReferenceQuery ref{*g, ReferenceQuery::cell_of_key(a), ReferenceQuery::cell_of_key(b), {}, room};
                ref.visit(15, 0);
                std::vector<std::uint8_t> out(room);
                int m = g->query(a, b, out);
                ASSERT_EQ(std::vector<int>(out.begin(), out.begin() + m), ref.out) << "round " << round << " query " << q;
            }
        }
        // Clearing by the entered keys empties every node; a key left out falls back to
        // the whole walk.
        if (round % 3 == 2 && !keys.empty()) keys.pop_back();
        g->clear(keys, 0xFFFF);
        for (std::uint32_t k = 0; k < BallGrid::nb_nodes; ++k) ASSERT_EQ(g->node(k).count, 0) << "node " << k;
    }
}

// A box asked for again answers the tree as it is then: after a ball enters or leaves,
// after either clear, and with more room than the last time.
TEST(BallGrid, TheSameBoxAskedAgainAnswersTheTreeAsItIsNow) {
    struct Change {
        const char* what;
        std::size_t first_room;
        void (*apply)(BallGrid&, std::vector<std::uint16_t>&);
    };
    const Change changes[] = {
        {"nothing", 250, [](BallGrid&, std::vector<std::uint16_t>&) {}},
        {"nothing, less room first", 2, [](BallGrid&, std::vector<std::uint16_t>&) {}},
        {"a ball enters", 250,
         [](BallGrid& g, std::vector<std::uint16_t>& keys) {
             keys.push_back(BallGrid::key_of({0.2f, 0.1f, 0}));
             g.enter(int(keys.size() - 1), keys.back());
         }},
        {"a ball leaves", 250,
         [](BallGrid& g, std::vector<std::uint16_t>& keys) {
             g.remove(int(keys.size() - 1), keys.back(), 0);
             keys.back() = 0xFFFF;
         }},
        {"the grid is cleared", 250, [](BallGrid& g, std::vector<std::uint16_t>&) { g.clear(); }},
        {"the grid is cleared by keys", 250,
         [](BallGrid& g, std::vector<std::uint16_t>& keys) { g.clear(keys, 0xFFFF); }},
    };
    const std::uint16_t a = BallGrid::key_of({-1, -1, -1}), b = BallGrid::key_of({1, 1, 1});
    for (const Change& change : changes) {
        auto g = std::make_unique<BallGrid>();
        std::vector<std::uint16_t> keys;
        for (int i = 0; i < 12; ++i) {
            // Some share a cell, some lie beyond the box.
            keys.push_back(BallGrid::key_of({float(i % 5) * 0.5f - 1.2f, float(i % 3) * 0.4f - 0.4f, float(i) * 0.3f - 1.5f}));
            g->enter(i, keys.back());
        }
        std::vector<std::uint8_t> first(change.first_room);
        g->query(a, b, first);
        change.apply(*g, keys);
        ReferenceQuery ref{*g, ReferenceQuery::cell_of_key(a), ReferenceQuery::cell_of_key(b), {}, 250};
        ref.visit(15, 0);
        std::vector<std::uint8_t> out(250);
        const int m = g->query(a, b, out);
        EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + m), ref.out) << change.what;
    }
}

TEST(BallGrid, QueryStopsAtTheRoomGiven) {
    auto g = std::make_unique<BallGrid>();
    for (int i = 0; i < 10; ++i) g->enter(i, BallGrid::key_of({float(i) * 0.5f - 2, 0, 0}));
    std::array<std::uint8_t, 4> out;
    EXPECT_EQ(g->query_box({-7, -7, -7}, {7, 7, 7}, out), 4);
    std::array<std::uint8_t, 20> all;
    EXPECT_EQ(g->query_box({-7, -7, -7}, {7, 7, 7}, all), 10);
}

}  // namespace
}  // namespace korvel
