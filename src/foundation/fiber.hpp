// Cooperative tasks with their own virtual clock. A task is written as ordinary
// sequential code that pauses itself for a span of virtual time:
//
//     Fiber sender([&](Fiber& f) -> FiberTask {
//         for (;;) { launch_marble(); co_await f.sleep(0.5); }
//     });
//     sender.tick(dt);   // once per game tick
//
// The owner advances the clock with tick(); the task runs only inside tick(), on the
// caller's thread, until it sleeps or ends. A sleep counts from the previous wake time,
// not from the clock, so fixed sleeps keep an exact rhythm whatever the tick length, and a
// long tick runs the task several times to catch up.
//
// Helpers that sleep are FiberTask coroutines too and are awaited (co_await helper(f)):
// their sleeps suspend the whole task, so a sleep may happen at any call depth.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

namespace korvel {

class Fiber;

class [[nodiscard]] FiberTask {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        // A finished helper hands control straight back to the task that awaited it.
        std::coroutine_handle<> await_suspend(Handle h) noexcept {
            auto next = h.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };

    struct promise_type {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;

        FiberTask get_return_object() { return FiberTask(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() const noexcept { return {}; }
        FinalAwaiter final_suspend() const noexcept { return {}; }
        void return_void() const noexcept {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    FiberTask(FiberTask&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    FiberTask& operator=(FiberTask&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~FiberTask() {
        if (h_) h_.destroy();
    }

    // Awaiting a helper runs it at once, inside the same task.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept {
        h_.promise().continuation = parent;
        return h_;
    }
    void await_resume() const {
        if (h_.promise().error) std::rethrow_exception(h_.promise().error);
    }

private:
    friend class Fiber;
    explicit FiberTask(Handle h) : h_(h) {}
    Handle h_;
};

class Fiber {
public:
    using Procedure = std::function<FiberTask(Fiber&)>;

    struct [[nodiscard]] SleepAwaiter {
        Fiber& fiber;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) noexcept { fiber.resume_point_ = h; }
        Fiber& await_resume() const noexcept { return fiber; }
    };

    // The task first runs in the first tick() that brings the clock to initial_delay
    // (0 when not given); proc does not run yet. The fiber does not move: the task holds
    // a reference to it.
    explicit Fiber(Procedure proc, std::optional<double> initial_delay = std::nullopt);
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Advances the clock by dt and runs the task for as long as it is due. Answers true
    // while the task lives, false once its procedure has returned (and for ever after).
    // An exception escaping the task ends it and propagates from here.
    bool tick(double dt);

    // From inside the task only: moves the wake time on by delay and suspends the task
    // until then; co_await answers this fiber. Anywhere else it throws korvel::Error.
    SleepAwaiter sleep(double delay);

    double time() const { return time_; }
    double next_time() const { return next_time_; }
    bool is_alive() const { return !ended_; }
    void time_set(double t) { time_ = t; }
    void next_time_set(double t) { next_time_ = t; }

private:
    Procedure proc_;
    FiberTask root_;
    std::coroutine_handle<> resume_point_;
    double time_ = 0.0;
    double next_time_;
    bool ended_ = false;
    bool running_ = false;
};

}  // namespace korvel
