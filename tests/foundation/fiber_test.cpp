/*
 * Checks tasks written as coroutines that sleep on a clock advanced by tick. Each tick adds its
 * time and resumes the task as often as it is due, and its result tells whether the task is still
 * alive. Sleeping may happen in nested calls, errors come out of tick, and destroying a fiber
 * frees a task that is still asleep.
 */
#include "foundation/fiber.hpp"

#include "foundation/error.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace korvel;

namespace {
// A task that records the clock each time it runs, then sleeps step.
struct Recorder {
    // Declared before fiber, so it exists before the task and outlives it. The task keeps this
    // pointer, so a Recorder must stay where it was built.
    std::vector<double> runs;
    Fiber fiber;
    Recorder(double step, std::optional<double> delay = std::nullopt)
        : fiber(
              [this, step](Fiber& f) -> FiberTask {
                  for (;;) {
                      runs.push_back(f.next_time());
                      co_await f.sleep(step);
                  }
              },
              delay) {}
};
}  // namespace

TEST(Fiber, RunsWhenDueAndCatchesUp) {
    Recorder first(1.0);
    EXPECT_TRUE(first.fiber.tick(0.0));  // no initial delay: runs at once, even for dt 0
    EXPECT_EQ(first.runs.size(), 1u);

    Recorder delayed(1.0, 1.0);
    delayed.fiber.tick(0.4);
    delayed.fiber.tick(0.4);
    EXPECT_TRUE(delayed.runs.empty());
    delayed.fiber.tick(0.4);  // clock 1.2 >= 1.0
    EXPECT_EQ(delayed.runs.size(), 1u);

    Recorder rhythm(0.1);
    rhythm.fiber.tick(0.35);
    // Wake times follow the planned time and not the end of the tick, so a long tick loses no
    // runs; the next is due at 0.4, not 0.45.
    ASSERT_EQ(rhythm.runs.size(), 4u);  // woke at 0, 0.1, 0.2, 0.3 in one tick
    EXPECT_NEAR(rhythm.fiber.next_time(), 0.4, 1e-12);
    EXPECT_NEAR(rhythm.fiber.time(), 0.35, 1e-12);
}

TEST(Fiber, SleepOfZeroRunsAgainInTheSameTick) {
    int steps = 0;
    Fiber f([&](Fiber& self) -> FiberTask {
        ++steps;
        co_await self.sleep(0);
        ++steps;
        co_await self.sleep(5);
        ++steps;
    });
    EXPECT_TRUE(f.tick(0));
    // The zero sleep is due at once, so both steps before the sleep of 5 run within a tick of 0.
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(f.tick(5));  // ran to its end
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(f.tick(1));
    EXPECT_FALSE(f.is_alive());
    EXPECT_EQ(steps, 3);
}

namespace {
// Awaits the deeper call before logging, so the deepest level logs and sleeps first. Each level
// adds its depth, sleeps 1, then adds the negative.
FiberTask wait_twice(Fiber& f, std::vector<int>& log, int depth) {
    if (depth > 0) co_await wait_twice(f, log, depth - 1);
    log.push_back(depth);
    co_await f.sleep(1);
    log.push_back(-depth);
}
}  // namespace

TEST(Fiber, SleepsAtAnyCallDepthSuspendTheWholeTask) {
    std::vector<int> log;
    Fiber f([&](Fiber& self) -> FiberTask {
        co_await wait_twice(self, log, 2);
        log.push_back(100);
    });
    f.tick(0);
    EXPECT_EQ(log, (std::vector<int>{0}));
    f.tick(1);
    EXPECT_EQ(log, (std::vector<int>{0, 0, 1}));
    EXPECT_FALSE(f.tick(2));
    // The tick of 2 takes the clock to 3 and covers two wakes: at 2, depth 1 ends and depth 2
    // begins; at 3, depth 2 ends and the outer task logs 100.
    EXPECT_EQ(log, (std::vector<int>{0, 0, 1, -1, 2, -2, 100}));
}

TEST(Fiber, ErrorsEndTheTaskAndPropagate) {
    Fiber f([](Fiber& self) -> FiberTask {
        co_await self.sleep(1);
        throw Error("bad script");
    });
    EXPECT_TRUE(f.tick(0.5));
    EXPECT_THROW(f.tick(0.5), Error);
    // After the error the task counts as finished, so a further tick returns false and does not
    // throw again.
    EXPECT_FALSE(f.tick(1));

    Fiber other([](Fiber&) -> FiberTask { co_return; });
    EXPECT_THROW((void)other.sleep(1), Error);  // not from inside its task
}

TEST(Fiber, DroppingASleepingTaskFreesItsState) {
    auto held = std::make_shared<int>(1);
    std::weak_ptr<int> watch = held;
    {
        // The pointer is moved into the task, so only the fiber owns it. The copy in local lives
        // in the suspended coroutine, and the watch expires only if both are freed.
        Fiber f([held = std::move(held)](Fiber& self) -> FiberTask {
            auto local = held;
            co_await self.sleep(10);
        });
        f.tick(0);
    }
    EXPECT_TRUE(watch.expired());
}
