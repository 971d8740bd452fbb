/*
 * Checks when listeners are called and when they are dropped: setting an equal value notifies
 * nobody, a weak listener lasts as long as its token, and a derived signal leaves its sources once
 * released.
 */
#include "ui/signals/signal.hpp"
#include "ui/signals/value.hpp"

#include <gtest/gtest.h>

using namespace korvel;

TEST(Signal, SetNotifiesOnlyOnChange) {
    Signal<Value> s{Value(1.0)};
    int calls = 0;
    s.listen([&](const Value&) { ++calls; });
    EXPECT_FALSE(s.set(Value(1.0)));
    EXPECT_TRUE(s.set(Value(1)));  // an integer over an equal real is a change
    EXPECT_EQ(calls, 1);
}

TEST(Signal, WeakListenerDiesWithItsToken) {
    Event<int> e;
    int calls = 0;
    auto token = e.listen_weak([&](const int&) { ++calls; });
    e.send(1);
    token.reset();
    e.send(2);
    EXPECT_EQ(calls, 1);
    // The dead entry is removed, not merely skipped.
    EXPECT_EQ(e.entry_count(), 0u);
}

TEST(Signal, DerivedSignalFollowsAndIsForgotten) {
    auto a = make_signal(2), b = make_signal(3);
    auto sum = signal_funcall([](int x, int y) { return x + y; }, a, b);
    a->set(10);
    EXPECT_EQ(sum->get(), 13);
    sum.reset();
    a->set(11);
    EXPECT_EQ(a->listener_count(), 0u);
}
