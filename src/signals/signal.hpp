// Observer cells. An Event<Args...> calls its listeners with arguments and stores
// nothing; a Signal<T> holds a value and calls its listeners with the new value when a set
// really changes it. Options, texts, statistics, sounds and widget events all use these.
//
// Listeners are held strongly (they live as long as the signal) or weakly (they live as
// long as the ListenerToken their owner keeps). A destroyed weak listener is never called
// again and its entry is removed as it dies, so a destroyed widget stops listening without
// unregistering.
//
// An event can also keep listeners alive on behalf of other events (its strong
// references): derived signals register their updaters weakly on their sources and keep
// them themselves, so a derived signal nobody refers to disappears with its updaters.
//
// The listener list is copy-on-write: a send walks the list as it was when the send
// began, so a listener may register or unregister (itself or others) during a send; the
// change takes effect from the next send. An exception from a listener propagates out of
// send() or set() and the later listeners are not called for that change; a set() has
// already stored the new value. Signals live on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/error.hpp"

namespace korvel {

// Keeping this alive keeps a weakly held listener alive.
using ListenerToken = std::shared_ptr<void>;
// Removes a listener entry; safe to call any number of times, and after the signal died.
using Unregister = std::function<void()>;

// What every event offers without knowing its argument types: strong references, and
// listeners that ignore the arguments (for "any of these fired" and for resets).
class EventBase {
public:
    EventBase() = default;
    EventBase(const EventBase&) = delete;
    EventBase& operator=(const EventBase&) = delete;
    virtual ~EventBase() = default;

    // Registers f, called with no arguments whenever this event calls its listeners, weakly
    // on this event and kept alive by owner: it is called for as long as owner lives.
    virtual Unregister listen_any_on_behalf_of(EventBase& owner, std::function<void()> f) = 0;

    // Strong references keep values alive for as long as this event; newest first.
    void add_strong_reference(std::shared_ptr<void> p) { refs_->list.insert(refs_->list.begin(), std::move(p)); }
    // Removes one occurrence of p.
    void remove_strong_reference(const std::shared_ptr<void>& p) { refs_->remove(p); }
    std::size_t strong_reference_count() const { return refs_->list.size(); }

protected:
    struct StrongRefs {
        std::vector<std::shared_ptr<void>> list;
        void remove(const std::shared_ptr<void>& p) {
            for (auto it = list.begin(); it != list.end(); ++it)
                if (*it == p) {
                    list.erase(it);
                    return;
                }
        }
    };

    // Keeps f alive in owner's strong references; the answer also drops it from there.
    static Unregister hold_on_behalf_of(EventBase& owner, const std::shared_ptr<void>& f, Unregister unreg) {
        owner.add_strong_reference(f);
        std::weak_ptr<StrongRefs> refs = owner.refs_;
        std::weak_ptr<void> held = f;
        return [unreg = std::move(unreg), refs, held] {
            unreg();
            if (auto r = refs.lock())
                if (auto h = held.lock()) r->remove(h);
        };
    }

private:
    std::shared_ptr<StrongRefs> refs_ = std::make_shared<StrongRefs>();
};

template <class... Args>
class Event : public EventBase {
public:
    using Listener = std::function<void(const Args&...)>;

    Event() : state_(std::make_shared<State>()) {}

    // Appends a strongly held listener.
    Unregister listen(Listener f) {
        std::uint64_t id = state_->next_id++;
        return add(id, std::make_shared<Listener>(std::move(f)), true);
    }

    // Appends a weakly held listener; it is called while the returned token lives.
    [[nodiscard]] ListenerToken listen_weak(Listener f, Unregister* unregister = nullptr) {
        std::uint64_t id = state_->next_id++;
        auto fn = make_weak_listener(std::move(f), id);
        Unregister unreg = add(id, fn, false);
        if (unregister) *unregister = std::move(unreg);
        return fn;
    }

    // Registers f weakly on this event and keeps it alive in owner's strong references:
    // this event calls f for as long as owner lives.
    Unregister listen_on_behalf_of(EventBase& owner, Listener f) {
        std::uint64_t id = state_->next_id++;
        auto fn = make_weak_listener(std::move(f), id);
        return hold_on_behalf_of(owner, fn, add(id, fn, false));
    }

    Unregister listen_any_on_behalf_of(EventBase& owner, std::function<void()> f) override {
        return listen_on_behalf_of(owner, [f = std::move(f)](const Args&...) { f(); });
    }

    // Calls every live listener, in registration order.
    void send(const Args&... args) const {
        // A listener may drop the last owner of this event; the walk then only touches
        // what it holds itself.
        std::shared_ptr<State> state = state_;
        auto list = state->entries;  // the list as it is now; changes apply to later sends
        bool dead = false;
        for (const Entry& e : *list) {
            if (e.strong) {
                (*e.strong)(args...);
            } else if (auto f = e.weak.lock()) {
                (*f)(args...);
            } else {
                dead = true;
            }
        }
        if (dead) state->prune();
    }

    // The number of entries whose listener still exists.
    std::size_t listener_count() const {
        std::size_t n = 0;
        for (const Entry& e : *state_->entries) n += (e.strong || !e.weak.expired()) ? 1 : 0;
        return n;
    }
    // The number of entries kept, dead ones not yet removed included.
    std::size_t entry_count() const { return state_->entries->size(); }

private:
    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Listener> strong;
        std::weak_ptr<Listener> weak;
    };
    struct State {
        std::shared_ptr<const std::vector<Entry>> entries = std::make_shared<const std::vector<Entry>>();
        std::uint64_t next_id = 1;

        void remove(std::uint64_t id) {
            auto next = std::make_shared<std::vector<Entry>>();
            for (const Entry& e : *entries)
                if (e.id != id) next->push_back(e);
            entries = std::move(next);
        }
        void prune() {
            auto next = std::make_shared<std::vector<Entry>>();
            for (const Entry& e : *entries)
                if (e.strong || !e.weak.expired()) next->push_back(e);
            entries = std::move(next);
        }
    };

    // A weakly held listener removes its own entry when it dies, so dead entries do not
    // pile up on a source that rarely sends.
    std::shared_ptr<Listener> make_weak_listener(Listener f, std::uint64_t id) {
        std::weak_ptr<State> st = state_;
        return std::shared_ptr<Listener>(new Listener(std::move(f)), [st, id](Listener* p) {
            delete p;
            if (auto s = st.lock()) s->remove(id);
        });
    }

    Unregister add(std::uint64_t id, std::shared_ptr<Listener> fn, bool strong) {
        auto next = std::make_shared<std::vector<Entry>>();
        for (const Entry& e : *state_->entries)
            if (e.strong || !e.weak.expired()) next->push_back(e);
        next->push_back(Entry{id, strong ? fn : nullptr, fn});
        state_->entries = std::move(next);
        std::weak_ptr<State> st = state_;
        return [st, id] {
            if (auto s = st.lock()) s->remove(id);
        };
    }

    std::shared_ptr<State> state_;
};

template <class... Args>
using EventPtr = std::shared_ptr<Event<Args...>>;

template <class... Args>
EventPtr<Args...> make_event() {
    return std::make_shared<Event<Args...>>();
}

// A value cell. set() notifies only on a real change (==): for Value, an integer and a
// real of the same magnitude count as different, as do values of different kinds.
template <class T>
class Signal : public Event<T> {
public:
    explicit Signal(T initial = T{}) : value_(std::move(initial)) {}

    const T& get() const { return value_; }

    // Answers true when the value changed and the listeners were called.
    bool set(T v) {
        if (v == value_) return false;
        value_ = std::move(v);
        this->send(value_);
        return true;
    }

    template <class F>
    bool update(F&& f) {
        return set(f(value_));
    }

private:
    T value_;
};

template <class T>
using SignalPtr = std::shared_ptr<Signal<T>>;

template <class T>
SignalPtr<T> make_signal(T initial = T{}) {
    return std::make_shared<Signal<T>>(std::move(initial));
}

// The current values of several signals, by index.
template <class T>
std::vector<T> signal_get_all(const std::vector<SignalPtr<T>>& signals) {
    std::vector<T> out;
    out.reserve(signals.size());
    for (const auto& s : signals) {
        if (!s) throw Error("Expecting a Signal or a vector");
        out.push_back(s->get());
    }
    return out;
}

// Sets signal i to values[i]; a signal past the end of values takes the last value, so a
// single value sets them all. Answers whether any listener was called.
template <class T>
bool signal_set_all(const std::vector<SignalPtr<T>>& signals, const std::vector<T>& values) {
    if (values.empty() && !signals.empty()) throw Error("Signal-set!: no value for a vector of signals");
    bool changed = false;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        if (!signals[i]) throw Error("Expecting a Signal or a vector");
        changed |= signals[i]->set(values[i < values.size() ? i : values.size() - 1]);
    }
    return changed;
}

// A predicate reading a signal's truth: a bool, or a value with truthy() (Value).
template <class T>
std::function<bool()> active_while(SignalPtr<T> s) {
    return [s = std::move(s)] {
        if constexpr (requires(const T& v) { v.truthy(); })
            return s->get().truthy();
        else
            return static_cast<bool>(s->get());
    };
}

// ---- Makers of derived signals ----------------------------------------------------------

// Handed to the events option of make_value_signal: connect(source, f) makes source
// update the signal to f(current value, source's arguments...), through set(), so only a
// real change notifies.
template <class T>
class ValueConnector {
public:
    ValueConnector(const SignalPtr<T>& self, std::function<bool()> active) : self_(self), active_(std::move(active)) {}

    template <class... A, class F>
    void operator()(Event<A...>& source, F f) {
        std::weak_ptr<Signal<T>> w = self_;
        source.listen_on_behalf_of(*self_, [w, f = std::move(f), active = active_](const A&... a) {
            if (active && !active()) return;
            if (auto s = w.lock()) s->set(f(s->get(), a...));
        });
    }

private:
    SignalPtr<T> self_;
    std::function<bool()> active_;
};

template <class T>
struct ValueSignalOptions {
    std::function<void(const T&)> action{};            // a listener, held strongly
    std::function<void(ValueConnector<T>&)> events{};  // connects the sources that update it
    EventBase* reset = nullptr;                        // firing sets it back to its initial value
    std::function<bool()> active{};                    // while false, the events do nothing
};

template <class T>
SignalPtr<T> make_value_signal(T initial, ValueSignalOptions<T> o = {}) {
    auto s = make_signal<T>(initial);
    if (o.action) s->listen(std::move(o.action));
    if (o.reset) {
        std::weak_ptr<Signal<T>> w = s;
        o.reset->listen_any_on_behalf_of(*s, [w, initial] {
            if (auto p = w.lock()) p->set(initial);
        });
    }
    if (o.events) {
        ValueConnector<T> connect(s, std::move(o.active));
        o.events(connect);
    }
    return s;
}

// Handed to the events option of make_event_signal: connect(source, f) calls f with the
// source's arguments for as long as the event lives; f usually forwards through the sender.
template <class... Args>
class EventConnector {
public:
    explicit EventConnector(Event<Args...>& self) : self_(self) {}
    template <class... A, class F>
    void operator()(Event<A...>& source, F f) {
        source.listen_on_behalf_of(self_, std::move(f));
    }

private:
    Event<Args...>& self_;
};

template <class... Args>
using Sender = std::function<void(const Args&...)>;

template <class... Args>
struct EventSignalOptions {
    std::function<void(const Args&...)> action{};
    std::function<void(EventConnector<Args...>&, Sender<Args...>)> events{};
};

template <class... Args>
EventPtr<Args...> make_event_signal(EventSignalOptions<Args...> o = {}) {
    auto e = make_event<Args...>();
    if (o.action) e->listen(std::move(o.action));
    if (o.events) {
        std::weak_ptr<Event<Args...>> w = e;
        EventConnector<Args...> connect(*e);
        o.events(connect, [w](const Args&... a) {
            if (auto p = w.lock()) p->send(a...);
        });
    }
    return e;
}

namespace signal_detail {
// Calls f(current values...) for as long as out lives, after any source changes; sources
// hold the updater weakly. A source that died stops the updates.
template <class Out, class F, class... S>
void on_any_change(Out& out, F f, const std::shared_ptr<Signal<S>>&... sources) {
    auto recompute = [f, sources_w = std::make_tuple(std::weak_ptr<Signal<S>>(sources)...)] {
        auto locked = std::apply([](auto&... w) { return std::make_tuple(w.lock()...); }, sources_w);
        bool all = std::apply([](auto&... p) { return (static_cast<bool>(p) && ...); }, locked);
        if (all) std::apply([&](auto&... p) { f(p->get()...); }, locked);
    };
    (sources->listen_on_behalf_of(out, [recompute](const S&) { recompute(); }), ...);
}
}  // namespace signal_detail

// Fires (no arguments) after any source changes while pred(current values...) holds.
template <class P, class... S>
EventPtr<> make_auto_event(P pred, const std::shared_ptr<Signal<S>>&... sources) {
    auto e = make_event<>();
    std::weak_ptr<Event<>> w = e;
    signal_detail::on_any_change(
        *e,
        [w, pred](const S&... v) {
            if (pred(v...))
                if (auto p = w.lock()) p->send();
        },
        sources...);
    return e;
}

// Fires (no arguments) whenever any source calls its listeners, whatever the arguments.
template <class... Sources>
EventPtr<> make_any_event(Sources&... sources) {
    static_assert((std::is_base_of_v<EventBase, Sources> && ...), "sources must be events or signals");
    auto e = make_event<>();
    std::weak_ptr<Event<>> w = e;
    (sources.listen_any_on_behalf_of(*e,
                                     [w] {
                                         if (auto p = w.lock()) p->send();
                                     }),
     ...);
    return e;
}

// A value signal computed by f from the current values of its sources, kept up to date
// while it lives; sources hold its updater weakly, so a forgotten derived signal goes away.
template <class F, class... S>
auto signal_funcall(F f, const std::shared_ptr<Signal<S>>&... sources) {
    using R = std::decay_t<decltype(f(sources->get()...))>;
    auto out = make_signal<R>(f(sources->get()...));
    std::weak_ptr<Signal<R>> w = out;
    signal_detail::on_any_change(
        *out,
        [w, f](const S&... v) {
            if (auto o = w.lock()) o->set(f(v...));
        },
        sources...);
    return out;
}

// As signal_funcall, starting from initial without calling f.
template <class R, class F, class... S>
SignalPtr<R> signal_funcall_init(R initial, F f, const std::shared_ptr<Signal<S>>&... sources) {
    auto out = make_signal<R>(std::move(initial));
    std::weak_ptr<Signal<R>> w = out;
    signal_detail::on_any_change(
        *out,
        [w, f](const S&... v) {
            if (auto o = w.lock()) o->set(f(v...));
        },
        sources...);
    return out;
}

// Starts at f(initial, sources...); after any source changes becomes f(own value, sources...).
template <class R, class F, class... S>
SignalPtr<R> signal_self_funcall(F f, R initial, const std::shared_ptr<Signal<S>>&... sources) {
    auto out = make_signal<R>(f(initial, sources->get()...));
    std::weak_ptr<Signal<R>> w = out;
    signal_detail::on_any_change(
        *out,
        [w, f](const S&... v) {
            if (auto o = w.lock()) o->set(f(o->get(), v...));
        },
        sources...);
    return out;
}

struct AccumulatorOptions {
    EventBase* reset = nullptr;      // firing restores the start value
    std::function<bool()> active{};  // while false, the source is ignored
};

// Starts at initial and adds every value the source sends.
template <class T, class V>
SignalPtr<T> make_sum_signal(T initial, Event<V>& source, AccumulatorOptions o = {}) {
    return make_value_signal<T>(initial, {.events = [&source](ValueConnector<T>& connect) {
                                              connect(source, [](const T& sum, const V& v) { return T(sum + v); });
                                          },
                                          .reset = o.reset,
                                          .active = std::move(o.active)});
}

// Starts at 0 and adds 1 each time the source calls its listeners.
template <class T = int>
SignalPtr<T> make_count_signal(EventBase& source, AccumulatorOptions o = {}) {
    auto s = make_value_signal<T>(T(0), {.reset = o.reset});
    std::weak_ptr<Signal<T>> w = s;
    source.listen_any_on_behalf_of(*s, [w, active = std::move(o.active)] {
        if (active && !active()) return;
        if (auto p = w.lock()) p->set(T(p->get() + 1));
    });
    return s;
}

// Starts at initial and follows the largest value the source has sent since.
template <class T, class V>
SignalPtr<T> make_max_signal(T initial, Event<V>& source, EventBase* reset = nullptr) {
    return make_value_signal<T>(initial, {.events = [&source](ValueConnector<T>& connect) {
                                              connect(source, [](const T& m, const V& v) { return v > m ? T(v) : m; });
                                          },
                                          .reset = reset});
}

}  // namespace korvel
