/*
 * Exercises number formatting and the small utilities for functions, caches, queues, key lists,
 * locks, vectors and chunked file reading, each test building its own data. Lambdas that capture
 * local counters, logs and vectors by reference record what the helpers call, so caching, order
 * and single execution can be compared as plain values. Only the last test touches the disk, in a
 * temporary directory that it removes as its final step.
 */
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <unistd.h>

using namespace korvel;

TEST(Formats, Numbers) {
    // The zeros inside a group must survive: 1000005 splits into 1, 000 and 005, not 1, 0 and 5.
    struct Case {
        std::int64_t n;
        const char* text;
    } groups[] = {{1234567, "1,234,567"}, {1000, "1,000"}, {999, "999"}, {1000005, "1,000,005"}, {0, "0"}, {100050, "100,050"}};
    for (auto c : groups) EXPECT_EQ(to_ddd_ddd_ddd(c.n), c.text);

    // Seconds are cut, not rounded, so 59.9 stays at 0:59. Minutes never roll over into hours:
    // 3600 s is 60:00, and 60000 s is 1000 minutes, grouped with a comma.
    struct Timed {
        double x;
        const char* text;
    } times[] = {{65, "1:05"}, {5, "0:05"}, {3600, "60:00"}, {59.9, "0:59"}, {60, "1:00"}, {60000, "1,000:00"},
                 {std::numeric_limits<double>::quiet_NaN(), "0:00"}},
      // Floored: the hundredths a value has reached, not the nearest. Decimal values that
      // binary holds a hair below themselves (0.29, 2.05, 1.15) keep their digits.
      hundredths[] = {{3.14159, "3.14"}, {2.05, "2.05"}, {0.5, "0.50"}, {7, "7.00"}, {1.999, "1.99"}, {2.999, "2.99"},
                      {0.07, "0.07"}, {0.29, "0.29"}, {1.15, "1.15"}, {0.1 + 0.2, "0.30"}, {59.999999, "59.99"},
                      {0.009, "0.00"}, {0, "0.00"}, {-0.0, "0.00"}, {-0.5, "-0.50"}, {-0.29, "-0.29"}, {-1.999, "-2.00"},
                      {-0.001, "-0.01"}, {123456.78, "123456.78"},
                      {std::numeric_limits<double>::infinity(), "0.00"}, {std::numeric_limits<double>::quiet_NaN(), "0.00"}};
    for (auto c : times) EXPECT_EQ(to_mm_ss(c.x), c.text) << c.x;
    // The floor goes towards minus infinity, so -0.001 becomes -0.01 and -1.999 becomes -2.00,
    // while negative zero loses its sign.
    for (auto c : hundredths) EXPECT_EQ(to_n_dd(c.x), c.text) << c.x;
}

TEST(Helpers, PipelineAndComposition) {
    auto add1 = [](int x) { return x + 1; };
    auto twice = [](int x) { return 2 * x; };
    EXPECT_EQ(pipe(5), 5);
    // Functions apply from left to right: 5 + 1 = 6, then 2 * 6 = 12. The other order would give
    // 11.
    EXPECT_EQ(pipe(5, add1, twice), 12);
    // Composition keeps the same left-to-right order, unlike the mathematical notation, where the
    // rightmost function runs first.
    EXPECT_EQ(compose(add1, twice)(5), 12);
}

TEST(Helpers, MemoHoldsSharedResultsWeakly) {
    int computed = 0;
    auto load = memoize<std::string>([&](const std::string& name) {
        ++computed;
        return std::make_shared<std::string>(name + "!");
    });
    auto a = load("x");
    auto b = load(std::string("x"));
    // Comparing shared pointers compares addresses, so this proves that both calls answered the
    // same object and not two equal strings.
    EXPECT_EQ(a, b);
    EXPECT_EQ(computed, 1);
    // Both owners must let go; while either one lived, the memo could still answer the old object.
    a.reset();
    b.reset();
    load("x");  // nobody held it: computed again
    EXPECT_EQ(computed, 2);

    int strong = 0;
    // A plain int has no owner to outlive, so the memo keeps the result itself; the comma operator
    // counts the computation before returning the square.
    auto square = memoize<int>([&](int x) { return ++strong, x * x; });
    EXPECT_EQ(square(3) + square(3), 18);
    EXPECT_EQ(strong, 1);
}

TEST(Helpers, QueueAndMailbox) {
    Queue<int> q;
    q.add(1);
    q.add(2);
    EXPECT_EQ(q.remove(), 1);
    q.add(3);
    // The queue holds 2 and 3 here, so 0 jumps ahead of both.
    q.push_in_front(0);
    std::vector<int> out;
    while (!q.is_empty()) out.push_back(q.remove());
    EXPECT_EQ(out, (std::vector<int>{0, 2, 3}));
    EXPECT_THROW(q.remove(), Error);

    Mailbox<std::string> box;
    box.push("a");
    box.push("b");
    box.append("z");
    EXPECT_FALSE(box.push_set("a"));
    EXPECT_TRUE(box.push_set("c"));
    // push puts the newest first, append adds at the end and push_set refuses a duplicate, so the
    // box goes from c, b, a, z to a, c, b, a, z. The remove that follows must take out both copies
    // of "a".
    box.push("a");
    box.remove("a");
    EXPECT_EQ(box.pop_all(), (std::vector<std::string>{"c", "b", "z"}));
    EXPECT_TRUE(box.pop_all().empty());
}

TEST(Helpers, InfoListsAndWatchers) {
    // A key may be written with a trailing colon and is still looked up without it.
    InfoList info({Value(Symbol{"default-language:"}), Value(Symbol{"french"}), Value(Symbol{"speed"}), Value(2)});
    EXPECT_EQ(info("default-language"), Value(Symbol{"french"}));
    EXPECT_EQ(info("speed"), Value(2));
    EXPECT_TRUE(info("missing").is_none());
    // One element cannot make a complete pair of key and value.
    EXPECT_THROW(InfoList({Value(1)}), Error);

    int source = 1;
    std::vector<int> changes;
    std::vector<double> deltas;
    auto watch = make_change_handler<int>(1, [&] { return source; }, [&](const int& v) { changes.push_back(v); });
    auto delta = make_delta_handler([&] { return double(source); }, [&](double d) { deltas.push_back(d); });
    // The first step equals the starting value and the second 3 repeats the last one, so both are
    // silent. The other steps give the changes 3 and 2, with deltas 3 - 1 = 2 and 2 - 3 = -1.
    for (int v : {1, 3, 3, 2}) {
        source = v;
        watch();
        delta();
    }
    EXPECT_EQ(changes, (std::vector<int>{3, 2}));
    EXPECT_EQ(deltas, (std::vector<double>{2, -1}));

    int once = 0;
    auto f = exec_once([&] { ++once; });
    f();
    f();
    EXPECT_EQ(once, 1);
}

TEST(Helpers, CombinedLocksNest) {
    std::vector<std::string> log;
    // A lock is a function that takes its resource, then calls the continuation with the function
    // that frees it. The name is captured by value because the returned lambda outlives this call.
    auto lock = [&](std::string name) -> Lock {
        return [&log, name](const std::function<void(Release)>& k) {
            log.push_back("take " + name);
            k([&log, name] { log.push_back("free " + name); });
        };
    };
    Lock b = lock("b");
    // A null lock is allowed and leaves a combination that can still be called.
    EXPECT_TRUE(combine_locks(nullptr, b));
    // One release frees both locks, the last taken first.
    combine_locks(lock("a"), b)([&](Release release) {
        log.push_back("work");
        release();
    });
    EXPECT_EQ(log, (std::vector<std::string>{"take a", "take b", "work", "free b", "free a"}));
}

TEST(Helpers, TextsAndVectors) {
    EXPECT_EQ(split(',', "a,,b"), (std::vector<std::string>{"a", "", "b"}));
    // An empty field in the middle is kept, but the one after a trailing separator is dropped.
    EXPECT_EQ(split(',', "a,b,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(symbol_append("Wave-", 3), Symbol{"Wave-3"});
    EXPECT_EQ(merge_string_list({"a", "b"}), "a b");
    EXPECT_EQ(merge_string_list({}), "");
    EXPECT_EQ(char_ci_index('B', "abc"), 1u);

    std::vector<char> v{'a', 'b', 'c'};
    EXPECT_EQ(vector_ref_clamp(v, -1), 'a');
    EXPECT_EQ(vector_ref_clamp(v, 7), 'c');
    EXPECT_THROW(vector_ref_clamp(std::vector<int>{}, 0), Error);
    // 'a' stands at 0 and 2; the later index wins.
    EXPECT_EQ(vector_inverse(std::vector<char>{'a', 'b', 'a'})('a'), 2u);
    EXPECT_EQ(vector_resize(v, 5, 'z'), (std::vector<char>{'a', 'b', 'c', 'z', 'z'}));
    EXPECT_EQ(transpose_list_matrix<int>({{1, 2, 3}, {4, 5, 6}}), (std::vector<std::vector<int>>{{1, 4}, {2, 5}, {3, 6}}));

    auto rot = make_rotating_list_extractor(std::vector<int>{1, 2});
    auto cl = make_clamped_list_extractor(std::vector<int>{1, 2});
    auto once = make_list_extractor(std::vector<int>{1});
    std::vector<int> r, c;
    // Past the end, the rotating extractor starts again and the clamped one repeats its last
    // element, so both can be dereferenced on each of the four calls.
    for (int i = 0; i < 4; ++i) r.push_back(*rot()), c.push_back(*cl());
    EXPECT_EQ(r, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_EQ(c, (std::vector<int>{1, 2, 2, 2}));
    EXPECT_EQ(once(), 1);
    EXPECT_EQ(once(), std::nullopt);

    // The function reaches numbers at any depth of the nested lists, and an empty list stays an
    // empty list.
    auto negate = raise_enumeration([](const Value& x) { return x.is<std::int64_t>(); },
                                    [](const Value& x) { return x.is<std::int64_t>() ? Value(-*x.get_if<std::int64_t>()) : x; });
    EXPECT_EQ(negate(Value(ValueList{Value(1), Value(ValueList{Value(2)}), Value(ValueList{})})),
              Value(ValueList{Value(-1), Value(ValueList{Value(-2)}), Value(ValueList{})}));
}

TEST(Helpers, FileStreamReadsChunksOnDemand) {
    // The process id keeps test processes running at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("korvel-helpers-" + std::to_string(::getpid()));
    create_path(dir / "a" / "b/");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    // The temporary stream closes at the end of this statement, so the ten bytes are in the file
    // before it is read.
    std::ofstream(dir / "data.bin") << "0123456789";

    std::string got;
    std::function<void()> kept;
    bool done = false;
    file_to_u8vector_stream(
        dir / "data.bin", 4,
        [&](std::span<const std::uint8_t> buf, std::size_t n, const std::function<void()>& next) {
            got.append(reinterpret_cast<const char*>(buf.data()), n);
            got += '|';
            // After the first chunk got holds 5 characters, so the next one is requested; after
            // the second it holds 10, and the continuation is stored instead of called.
            if (got.size() < 8) next();
            else kept = next;  // keep the rest for later
        },
        [&] { done = true; });
    EXPECT_EQ(got, "0123|4567|");
    // The end callback runs once no further chunk is asked for, although two bytes remain unread.
    EXPECT_TRUE(done);
    kept();  // after the chain ended: reads nothing
    EXPECT_EQ(got, "0123|4567|");
    EXPECT_THROW(file_to_u8vector_stream(dir / "missing", 4, nullptr, nullptr), Error);
    std::filesystem::remove_all(dir);
}
