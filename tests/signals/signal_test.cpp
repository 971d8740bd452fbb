/*
 * Checks how signals, which hold a value, and events, which only pass one on, deliver to their
 * listeners, and how long those connections last. Sends run at once inside set() or send(), so
 * each test acts and then reads a counter or a log. Derived signals and events listen to their
 * sources and are themselves listened to or read. Dropping one must remove its entries from the
 * sources, which the tests check through entry_count().
 */
#include "signals/signal.hpp"
#include "signals/value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvel;

TEST(Signal, SetNotifiesOnlyOnChange) {
    Signal<Value> s{Value(1.0)};
    int calls = 0;
    s.listen([&](const Value&) { ++calls; });
    EXPECT_FALSE(s.set(Value(1.0)));
    EXPECT_TRUE(s.set(Value(1)));  // an integer over an equal real is a change
    EXPECT_FALSE(s.set(Value(1)));
    EXPECT_TRUE(s.set(Value("text")));
    EXPECT_FALSE(s.set(Value(std::string("text"))));  // an equal but distinct string
    EXPECT_TRUE(s.set(Value(Vec3{1, 2, 3})));
    EXPECT_FALSE(s.set(Value(Vec3{1, 2, 3})));
    // Three of the seven sets changed the value: the integer, the text and the vector.
    EXPECT_EQ(calls, 3);
}

TEST(Signal, WeakListenerDiesWithItsToken) {
    Event<int> e;
    int calls = 0;
    auto token = e.listen_weak([&](const int&) { ++calls; });
    e.send(1);
    token.reset();
    EXPECT_EQ(e.entry_count(), 0u);  // removed as it died, before any further send
    e.send(2);
    EXPECT_EQ(calls, 1);
}

TEST(Signal, ListChangesDuringASendApplyFromTheNextSend) {
    Event<int> e;
    std::vector<std::string> log;
    Unregister self;
    // The lambda must hold self by reference, since self gets its value only after listen() has
    // returned.
    self = e.listen([&](const int& v) {
        log.push_back("self" + std::to_string(v));
        self();
        e.listen([&](const int& w) { log.push_back("new" + std::to_string(w)); });
    });
    e.listen([&](const int& v) { log.push_back("other" + std::to_string(v)); });
    e.send(1);
    e.send(2);
    // In the first send "other" still gets its turn although the entry before it has just left,
    // and "new" waits. In the second, "new" comes last because it was added last.
    EXPECT_EQ(log, (std::vector<std::string>{"self1", "other1", "other2", "new2"}));
}

TEST(Signal, ListenerErrorsPropagateAfterTheValueIsStored) {
    Signal<int> s(0);
    int later = 0;
    s.listen([](const int&) { throw Error("listener failed"); });
    s.listen([&](const int&) { ++later; });
    EXPECT_THROW(s.set(5), Error);
    EXPECT_EQ(s.get(), 5);
    // The exception ends the send, so listeners after the one that threw are not called.
    EXPECT_EQ(later, 0);
}

TEST(Signal, SetAllTakesTheLastValueForTheRest) {
    std::vector<SignalPtr<int>> v{make_signal(0), make_signal(0), make_signal(0)};
    EXPECT_TRUE(signal_set_all(v, {7}));
    EXPECT_EQ(signal_get_all(v), (std::vector<int>{7, 7, 7}));
    // The third signal has no value of its own and takes the 2. An empty list has no last value to
    // repeat, so it throws.
    signal_set_all(v, {1, 2});
    EXPECT_EQ(signal_get_all(v), (std::vector<int>{1, 2, 2}));
    EXPECT_THROW(signal_set_all(v, {}), Error);
    v.push_back(nullptr);
    EXPECT_THROW(signal_get_all(v), Error);
}

TEST(Signal, DerivedSignalFollowsAndIsForgotten) {
    auto a = make_signal(2), b = make_signal(3);
    auto sum = signal_funcall([](int x, int y) { return x + y; }, a, b);
    a->set(10);
    EXPECT_EQ(sum->get(), 13);
    // Dropping the only pointer to the sum ends its listening on both sources.
    sum.reset();
    EXPECT_EQ(a->entry_count(), 0u);  // the source keeps no trace of it
    EXPECT_EQ(b->entry_count(), 0u);
}

TEST(Signal, FuncallVariants) {
    auto text = make_signal(std::string("ab"));
    auto len = signal_funcall_init<std::size_t>(99, [](const std::string& s) { return s.size(); }, text);
    EXPECT_EQ(len->get(), 99u);  // f not called at the start
    text->set("abcd");
    EXPECT_EQ(len->get(), 4u);

    auto step = make_signal(1);
    // The function also gets the signal's own last value: 10 + 1 = 11 at the start, then 11 + 5 =
    // 16.
    auto total = signal_self_funcall<int>([](int self, int s) { return self + s; }, 10, step);
    EXPECT_EQ(total->get(), 11);
    step->set(5);
    EXPECT_EQ(total->get(), 16);
}

TEST(Signal, ValueSignalOptions) {
    auto reset = make_event<>();
    auto gained = make_event<int>();
    auto running = make_signal(false);
    std::vector<int> seen;
    // The action does not run for the starting 100. The connector's function gets the current
    // value and the event's argument and returns the next value, so a gain of 5 makes 105.
    auto score = make_value_signal<int>(
        100, {.action = [&](const int& v) { seen.push_back(v); },
              .events = [&](ValueConnector<int>& connect) { connect(*gained, [](int s, int g) { return s + g; }); },
              .reset = reset.get(),
              .active = active_while(running)});
    gained->send(5);  // inactive: ignored
    running->set(true);
    gained->send(5);
    gained->send(0);  // no change, no call
    reset->send();
    EXPECT_EQ(seen, (std::vector<int>{105, 100}));
}

TEST(Signal, EventSignalForwardsThroughItsSender) {
    auto key = make_event<int>();
    std::vector<int> got;
    auto doubled = make_event_signal<int>({.action = [&](const int& v) { got.push_back(v); },
                                           .events = [&](EventConnector<int>& connect, Sender<int> send) {
                                               // The sender is captured by copy because the
                                               // parameter is gone once the setup function returns,
                                               // while this listener stays.
                                               connect(*key, [send](const int& k) { send(2 * k); });
                                           }});
    key->send(4);
    doubled.reset();
    key->send(5);
    EXPECT_EQ(got, (std::vector<int>{8}));
    EXPECT_EQ(key->entry_count(), 0u);
}

TEST(Signal, AutoAndAnyEvents) {
    auto lives = make_signal(3);
    auto time = make_signal(10.0);
    int over = 0, any = 0;
    // The condition is tested at each change of a source, not only when it turns true: lives at 2
    // gives nothing, lives at 0 fires once and the new time fires again.
    auto game_over = make_auto_event([](int l, double t) { return l == 0 || t <= 0; }, lives, time);
    game_over->listen([&] { ++over; });
    lives->set(2);
    lives->set(0);
    time->set(5.0);  // still true after a change: fires again
    EXPECT_EQ(over, 2);

    auto click = make_event<int, int>();
    // The sources may carry different arguments; the merged event passes none of them on.
    auto either = make_any_event(*click, *lives);
    either->listen([&] { ++any; });
    click->send(1, 2);
    lives->set(1);
    EXPECT_EQ(any, 2);
}

TEST(Signal, Accumulators) {
    auto points = make_event<int>();
    auto wave = make_event<>();
    auto on = make_signal(false);
    // Only the count is tied to the switch. The sum takes both sends, 10 + 3 + 4 = 17, while the
    // count sees just the second. A reset returns to the starting value, 10, and not to zero.
    auto sum = make_sum_signal<int>(10, *points, {.reset = wave.get()});
    auto count = make_count_signal(*points, {.reset = wave.get(), .active = active_while(on)});
    points->send(3);
    on->set(true);
    points->send(4);
    EXPECT_EQ(sum->get(), 17);
    EXPECT_EQ(count->get(), 1);
    wave->send();
    EXPECT_EQ(sum->get(), 10);
    EXPECT_EQ(count->get(), 0);

    // The 1 does not raise the maximum of 3, so the value holds and the listener is not called.
    auto m = make_max_signal<int>(0, *points, wave.get());
    std::vector<int> seen, held;
    m->listen([&](const int& v) { seen.push_back(v); });
    for (int v : {3, 1, 5}) {
        points->send(v);
        held.push_back(m->get());
    }
    EXPECT_EQ(held, (std::vector<int>{3, 3, 5}));
    EXPECT_EQ(seen, (std::vector<int>{3, 5}));
    wave->send();
    EXPECT_EQ(m->get(), 0);
}

TEST(Signal, OwnerKeepsListenersOnOtherSignalsAlive) {
    auto source = make_event<int>();
    auto owner = make_event<>();
    int calls = 0;
    Unregister unreg = source->listen_on_behalf_of(*owner, [&](const int&) { ++calls; });
    source->send(1);
    EXPECT_EQ(owner->strong_reference_count(), 1u);
    unreg();
    unreg();  // twice is harmless
    EXPECT_EQ(owner->strong_reference_count(), 0u);
    source->send(2);
    EXPECT_EQ(calls, 1);

    // Here the unregister function is not kept: the end of the owner alone must remove the entry
    // from the source.
    source->listen_on_behalf_of(*owner, [&](const int&) { ++calls; });
    owner.reset();
    source->send(3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(source->entry_count(), 0u);
}
