/*
 * Drives a task from its owner's ticks, resuming the innermost suspended coroutine until its wake
 * time lies beyond the clock.
 */
#include "foundation/fiber.hpp"

#include "foundation/error.hpp"

namespace korvel {

namespace {
Fiber::Procedure checked(Fiber::Procedure proc) {
    if (!proc) throw Error("Fiber: no procedure");
    return proc;
}
}  // namespace

// proc_ is declared before root_ and so outlives it; the coroutine may still use the closure's
// captures.
Fiber::Fiber(Procedure proc, std::optional<double> initial_delay)
    : proc_(checked(std::move(proc))), root_(proc_(*this)), resume_point_(root_.h_), next_time_(initial_delay.value_or(0.0)) {}

bool Fiber::tick(double dt) {
    if (running_) throw Error("Fiber-tick!: the task ticks its own fiber");
    time_ += dt;
    // With sleeps of 0.5, a first tick(1.2) runs the task for 0, 0.5 and 1.0, then leaves the wake
    // time at 1.5.
    for (;;) {
        if (ended_) return false;
        if (time_ < next_time_) return true;
        running_ = true;
        resume_point_.resume();
        running_ = false;
        if (root_.h_.done()) {
            ended_ = true;
            // Copied out first, since the promise dies with the frame.
            std::exception_ptr error = root_.h_.promise().error;
            root_ = FiberTask(FiberTask::Handle{});  // frees the finished task's frame now
            resume_point_ = {};
            if (error) std::rethrow_exception(error);
        }
    }
}

Fiber::SleepAwaiter Fiber::sleep(double delay) {
    if (!running_) throw Error("Fiber-sleep!: called outside the fiber's own task");
    next_time_ += delay;
    return SleepAwaiter{*this};
}

}  // namespace korvel
