// Observer cells. An Event<Args...> calls its listeners with arguments and stores
// nothing; a Signal<T> holds a value and calls its listeners with the new value when a set
// really changes it. Options, texts, statistics, sounds and widget events all use these.
//
// Listeners are held strongly (they live as long as the signal) or weakly (they live as
// long as the ListenerToken their owner keeps). A destroyed weak listener is never called
// again and its entry is pruned, so a destroyed widget stops listening without
// unregistering.
//
// The listener list is copy-on-write: a send walks the list as it was when the send
// began, so a listener may register or unregister (itself or others) during a send; the
// change takes effect from the next send. Signals live on the main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvel {

// Keeping this alive keeps a weakly held listener alive.
using ListenerToken = std::shared_ptr<void>;
// Removes a listener entry; safe to call any number of times, and after the signal died.
using Unregister = std::function<void()>;

template <class... Args>
class Event {
public:
    using Listener = std::function<void(const Args&...)>;

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event() = default;

    // Appends a strongly held listener.
    Unregister listen(Listener f) { return add(std::make_shared<Listener>(std::move(f)), true).second; }

    // Appends a weakly held listener; it is called while the returned token lives.
    [[nodiscard]] ListenerToken listen_weak(Listener f, Unregister* unregister = nullptr) {
        auto [fn, unreg] = add(std::make_shared<Listener>(std::move(f)), false);
        if (unregister) *unregister = std::move(unreg);
        return fn;
    }

    // Registers f weakly on this event and keeps it alive in owner's strong references:
    // this event calls f for as long as owner lives.
    template <class... OwnerArgs>
    Unregister listen_on_behalf_of(Event<OwnerArgs...>& owner, Listener f) {
        auto [fn, unreg] = add(std::make_shared<Listener>(std::move(f)), false);
        owner.add_strong_reference(fn);
        std::weak_ptr<typename Event<OwnerArgs...>::State> owner_state = owner.state_;
        std::weak_ptr<void> held = fn;
        return [unreg, owner_state, held] {
            unreg();
            if (auto o = owner_state.lock())
                if (auto h = held.lock()) o->remove_strong(h);
        };
    }

    // Calls every live listener, in registration order.
    void send(const Args&... args) const {
        auto list = state_->entries;  // the list as it is now; changes apply to later sends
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
        if (dead) state_->prune();
    }

    // The number of entries whose listener still exists.
    std::size_t listener_count() const {
        std::size_t n = 0;
        for (const Entry& e : *state_->entries) n += (e.strong || !e.weak.expired()) ? 1 : 0;
        return n;
    }
    // The number of entries kept, dead ones not yet pruned included.
    std::size_t entry_count() const { return state_->entries->size(); }

    void add_strong_reference(std::shared_ptr<void> p) { state_->strong_refs.insert(state_->strong_refs.begin(), std::move(p)); }
    void remove_strong_reference(const std::shared_ptr<void>& p) { state_->remove_strong(p); }

private:
    template <class...>
    friend class Event;

    struct Entry {
        std::uint64_t id;
        std::shared_ptr<Listener> strong;
        std::weak_ptr<Listener> weak;
    };
    struct State {
        std::shared_ptr<const std::vector<Entry>> entries = std::make_shared<const std::vector<Entry>>();
        std::vector<std::shared_ptr<void>> strong_refs;  // newest first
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
        void remove_strong(const std::shared_ptr<void>& p) {
            for (auto it = strong_refs.begin(); it != strong_refs.end(); ++it)
                if (*it == p) {
                    strong_refs.erase(it);
                    return;
                }
        }
    };

    std::pair<std::shared_ptr<Listener>, Unregister> add(std::shared_ptr<Listener> fn, bool strong) {
        auto next = std::make_shared<std::vector<Entry>>();
        for (const Entry& e : *state_->entries)
            if (e.strong || !e.weak.expired()) next->push_back(e);
        std::uint64_t id = state_->next_id++;
        next->push_back(Entry{id, strong ? fn : nullptr, fn});
        state_->entries = std::move(next);
        std::weak_ptr<State> st = state_;
        return {fn, [st, id] {
                    if (auto s = st.lock()) s->remove(id);
                }};
    }

    std::shared_ptr<State> state_;
};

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

// A value signal computed by f from the current values of its sources, kept up to date
// while it lives; sources hold its updater weakly, so a forgotten derived signal goes away.
template <class F, class... S>
auto signal_funcall(F f, const std::shared_ptr<Signal<S>>&... sources) {
    using R = std::decay_t<decltype(f(sources->get()...))>;
    auto out = make_signal<R>(f(sources->get()...));
    std::weak_ptr<Signal<R>> weak_out = out;
    auto recompute = [weak_out, f, sources_w = std::make_tuple(std::weak_ptr<Signal<S>>(sources)...)] {
        auto o = weak_out.lock();
        if (!o) return;
        auto locked = std::apply([](auto&... w) { return std::make_tuple(w.lock()...); }, sources_w);
        bool all = std::apply([](auto&... p) { return (static_cast<bool>(p) && ...); }, locked);
        if (all) o->set(std::apply([&](auto&... p) { return f(p->get()...); }, locked));
    };
    (sources->listen_on_behalf_of(*out, [recompute](const S&) { recompute(); }), ...);
    return out;
}

}  // namespace korvel
