/*
 * Checks read-only views on shared bytes and the registry that hands out such views by name. A
 * view holds a share of its storage plus a range, so a view cut from another one can outlive it.
 * Reads and cuts outside the range throw Error. The registry is global, so each resource test
 * clears it at the start and at the end.
 */
#include "platform/window/byte_view.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>

#include "foundation/error.hpp"
#include "platform/window/resources.hpp"

namespace korvel {
namespace {

std::shared_ptr<const std::vector<std::uint8_t>> bytes_0_to_99() {
    auto v = std::make_shared<std::vector<std::uint8_t>>(100);
    std::iota(v->begin(), v->end(), std::uint8_t(0));
    return v;
}

TEST(ByteView, SubViewSharesMemoryAndKeepsItAlive) {
    RawU8Vector sub;
    {
        RawU8Vector parent = make_raw_u8vector(bytes_0_to_99(), 5, 50);
        // Takes a start and an end, not a length, both counted from the parent: 10 to 20 of a view
        // that begins at byte 5 gives bytes 15 to 24.
        sub = subraw_u8vector(parent, 10, 20);
        EXPECT_EQ(sub.pointer(), parent.pointer() + 10);
    }
    // Only the sub-view is left; the bytes must still be there.
    EXPECT_EQ(sub.size(), 10u);
    EXPECT_EQ(sub.ref(0), 15);
    EXPECT_EQ(sub.ref(9), 24);
    EXPECT_EQ(raw_u8vector_to_u8vector(sub), (std::vector<std::uint8_t>{15, 16, 17, 18, 19, 20, 21, 22, 23, 24}));
}

TEST(ByteView, AccessOutsideTheViewIsAnError) {
    RawU8Vector v = make_raw_u8vector(bytes_0_to_99(), 0, 10);
    EXPECT_THROW(v.ref(10), Error);
    EXPECT_THROW(v.ref(-1), Error);
    try {
        v.ref(10);
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "(Argument 2) RAW-U8VECTOR Out of range 10");
    }
    EXPECT_THROW(subraw_u8vector(v, 5, 11), Error);
    EXPECT_THROW(subraw_u8vector(v, 6, 5), Error);
    EXPECT_THROW(make_raw_u8vector(bytes_0_to_99(), 90, 11), Error);
    EXPECT_THROW(make_raw_u8vector(bytes_0_to_99(), 101, 0), Error);
    // An empty cut at the very end is allowed: a start equal to the size is still in range.
    EXPECT_EQ(subraw_u8vector(v, 10, 10).size(), 0u);
}

TEST(Resources, ViewHasTheRealSizeAndIsTheSameEachTime) {
    // Static, because the registry refers to these bytes without copying them, as the pointer
    // check below shows.
    static const std::uint8_t pack[] = {'K', 'O', 'R', 'V', 1, 2, 3};
    clear_resources();
    EXPECT_FALSE(find_resource("KORVELDATA"));
    register_resource("KORVELDATA", pack);
    auto a = find_resource("KORVELDATA");
    auto b = find_resource("KORVELDATA");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), sizeof pack);
    EXPECT_EQ(a->pointer(), pack);
    EXPECT_EQ(*a, *b);
    EXPECT_THROW(a->ref(sizeof pack), Error);
    EXPECT_FALSE(find_resource("korveldata"));
    clear_resources();
}

// Background loads may look the pack up from their own threads.
TEST(Resources, LookUpFromSeveralThreads) {
    static const std::uint8_t block[64] = {};
    clear_resources();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                if (t == 0) register_resource("BLOCK" + std::to_string(i % 8), block);
                // Null is a valid answer early on, as the first thread may not have registered the
                // name yet; what is found must have its full size.
                auto found = find_resource("BLOCK" + std::to_string(i % 8));
                if (found) {
                    EXPECT_EQ(found->size(), sizeof block);
                }
            }
        });
    for (auto& th : threads) th.join();
    // Thread 0 has gone through all eight names by the time it is joined, so the last must be
    // present.
    EXPECT_TRUE(find_resource("BLOCK7"));
    clear_resources();
}

}  // namespace
}  // namespace korvel
