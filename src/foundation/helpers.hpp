// Small mechanisms the game code is written with: the pipeline, memoisation with weakly
// held results, queues, mailboxes drained once a frame, keyword info lists, change and
// delta watchers, run-once guards, combined locks, and a few text, vector and file helpers
// that the standard library does not already say as briefly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/value.hpp"

namespace korvel {

// ---- Pipeline and composition ----------------------------------------------------------

// pipe(x, f, g) is g(f(x)); pipe(x) is x.
template <class X>
std::decay_t<X> pipe(X&& x) {
    return std::forward<X>(x);
}
template <class X, class F, class... Fs>
auto pipe(X&& x, F&& f, Fs&&... fs) {
    return pipe(std::invoke(std::forward<F>(f), std::forward<X>(x)), std::forward<Fs>(fs)...);
}

// compose(f, g, h)(args...) is h(g(f(args...))).
template <class F, class... Fs>
auto compose(F f, Fs... fs) {
    return [f, fs...](auto&&... args) { return pipe(f(std::forward<decltype(args)>(args)...), fs...); };
}

// ---- Memoisation -------------------------------------------------------------------

template <class R>
struct is_shared_ptr : std::false_type {};
template <class R>
struct is_shared_ptr<std::shared_ptr<R>> : std::true_type {};

// f memoized on its whole argument list. A result held by shared_ptr is held weakly
// (unless weak_values is false): once nobody else holds it, the next call computes it
// afresh. Other results are kept for the memo's life.
template <class F, class... Args>
class Memo {
public:
    using Result = std::decay_t<std::invoke_result_t<F&, const Args&...>>;

    explicit Memo(F f, bool weak_values = true) : f_(std::move(f)), weak_(weak_values) {}

    Result operator()(const Args&... args) {
        Key key(args...);
        if constexpr (is_shared_ptr<Result>::value) {
            if (weak_) {
                auto it = weak_table_.find(key);
                if (it != weak_table_.end())
                    if (auto r = it->second.lock()) return r;
                Result r = f_(args...);
                weak_table_[std::move(key)] = r;
                if (weak_table_.size() >= sweep_at_) {
                    std::erase_if(weak_table_, [](const auto& e) { return e.second.expired(); });
                    sweep_at_ = 2 * weak_table_.size() + 16;
                }
                return r;
            }
        }
        auto it = table_.find(key);
        if (it != table_.end()) return it->second;
        Result r = f_(args...);
        table_.emplace(std::move(key), r);
        return r;
    }

private:
    using Key = std::tuple<std::decay_t<Args>...>;
    template <class R>
    struct WeakOf {
        using type = std::weak_ptr<void>;
    };
    template <class R>
    struct WeakOf<std::shared_ptr<R>> {
        using type = std::weak_ptr<R>;
    };

    F f_;
    bool weak_;
    std::map<Key, Result> table_;
    std::map<Key, typename WeakOf<Result>::type> weak_table_;
    std::size_t sweep_at_ = 16;
};

// memoize<std::string, bool>(make_texture): the argument types are named, since f may be
// generic.
template <class... Args, class F>
Memo<F, Args...> memoize(F f, bool weak_values = true) {
    return Memo<F, Args...>(std::move(f), weak_values);
}

// ---- Queues and mailboxes ------------------------------------------------------------

// First in, first out, with a way to jump the line.
template <class T>
class Queue {
public:
    void add(T x) { back_.push_back(std::move(x)); }
    // x comes out next.
    void push_in_front(T x) { front_.push_front(std::move(x)); }
    bool is_empty() const { return front_.empty() && back_.empty(); }
    std::size_t size() const { return front_.size() + back_.size(); }
    // The next element; an empty queue is a caller's error.
    T remove() {
        if (front_.empty()) {
            if (back_.empty()) throw Error("queue-remove!: empty queue");
            front_.insert(front_.end(), std::make_move_iterator(back_.begin()), std::make_move_iterator(back_.end()));
            back_.clear();
        }
        T x = std::move(front_.front());
        front_.pop_front();
        return x;
    }
    // Folds f(accumulator, element) over the elements in no promised order.
    template <class A, class F>
    A foldl(F f, A init) const {
        for (const T& x : front_) init = f(std::move(init), x);
        for (auto it = back_.rbegin(); it != back_.rend(); ++it) init = f(std::move(init), *it);
        return init;
    }

private:
    std::deque<T> front_;  // next to come out first
    std::vector<T> back_;  // oldest first
};

// A list of messages posted during a frame and drained once; newest first unless appended.
template <class T>
class Mailbox {
public:
    void push(T x) { items_.push_front(std::move(x)); }
    void append(T x) { items_.push_back(std::move(x)); }
    // Pushes x unless an equal element is already there; answers whether it pushed.
    bool push_set(T x) {
        if (std::find(items_.begin(), items_.end(), x) != items_.end()) return false;
        push(std::move(x));
        return true;
    }
    void remove(const T& x) { std::erase(items_, x); }
    // The messages, leaving the mailbox empty.
    std::vector<T> pop_all() {
        std::vector<T> out(std::make_move_iterator(items_.begin()), std::make_move_iterator(items_.end()));
        items_.clear();
        return out;
    }
    const std::deque<T>& items() const { return items_; }

private:
    std::deque<T> items_;
};

// ---- Info lists ------------------------------------------------------------------

// A lookup from plain names to values, built from alternating keys and values; keyword
// keys (default-language:) are looked up without their colon.
class InfoList {
public:
    // An odd-length list throws korvel::Error. Keys that are not names are never found.
    explicit InfoList(const ValueList& keys_and_values);
    // The value for name; nothing when absent.
    Value operator()(std::string_view name) const;

private:
    std::map<std::string, Value, std::less<>> table_;
};

inline InfoList make_info_lst_keyword_to_symbol(const ValueList& lst) { return InfoList(lst); }

// The flat key-value list without the pairs whose key satisfies pred.
template <class P>
ValueList key_value_list_filter_out(P pred, const ValueList& lst) {
    ValueList out;
    for (std::size_t i = 0; i + 1 < lst.size(); i += 2)
        if (!pred(lst[i])) out.insert(out.end(), {lst[i], lst[i + 1]});
    return out;
}

// ---- Watchers, guards and locks ----------------------------------------------------------

// A procedure that calls value(), and calls action(new value) whenever it differs from the
// previous one (initially init).
template <class T>
std::function<void()> make_change_handler(T init, std::function<T()> value, std::function<void(const T&)> action) {
    return [last = std::move(init), value = std::move(value), action = std::move(action)]() mutable {
        T now = value();
        if (!(now == last)) {
            last = now;
            if (action) action(last);
        }
    };
}

// A procedure that calls value() and, from its second call on, calls action(new - old)
// whenever the value moved.
inline std::function<void()> make_delta_handler(std::function<double()> value, std::function<void(double)> action) {
    return [last = std::optional<double>(), value = std::move(value), action = std::move(action)]() mutable {
        double now = value();
        if (last && now != *last && action) action(now - *last);
        last = now;
    };
}

// f on the first call only; later calls do nothing.
template <class F>
auto exec_once(F f) {
    return [f = std::move(f), done = false](auto&&... args) mutable {
        if (done) return;
        done = true;
        f(std::forward<decltype(args)>(args)...);
    };
}

// A lock acquires its resource, then calls k with the procedure that releases it. An
// empty Lock stands for no lock.
using Release = std::function<void()>;
using Lock = std::function<void(const std::function<void(Release)>& k)>;

// Both locks, a then b, released b then a.
inline Lock combine_locks(Lock a, Lock b) {
    if (!a) return b;
    if (!b) return a;
    return [a = std::move(a), b = std::move(b)](const std::function<void(Release)>& k) {
        a([&](Release release_a) {
            b([&](Release release_b) {
                k([release_a, release_b] {
                    release_b();
                    release_a();
                });
            });
        });
    };
}

// ---- Texts --------------------------------------------------------------------------

// The display text of a value: strings and names as they are, numbers as written.
std::string display_text(const Value& v);

// The name made of the display texts of the parts: symbol_append("Wave-", 3) is Wave-3.
template <class... Parts>
Symbol symbol_append(const Parts&... parts) {
    return Symbol{(std::string() + ... + display_text(Value(parts)))};
}

// The pieces of s between occurrences of c: two separators in a row give an empty piece,
// a separator at the very end no empty last piece.
std::vector<std::string> split(char c, std::string_view s);
// The words of a line of a text file: runs of characters between spaces, tabs and carriage
// returns; no empty words. The views point into line.
std::vector<std::string_view> split_words(std::string_view line);
// The texts joined with single spaces.
std::string merge_string_list(const std::vector<std::string>& parts);
// The position of the first character equal to c ignoring (ASCII) case.
std::optional<std::size_t> char_ci_index(char c, std::string_view s);
template <class P>
bool string_all(P pred, std::string_view s) {
    return std::all_of(s.begin(), s.end(), pred);
}

// ---- Vectors and lists -------------------------------------------------------------

// The element at i with i clamped into the vector; an empty vector is an error.
template <class T>
const T& vector_ref_clamp(const std::vector<T>& v, std::int64_t i) {
    if (v.empty()) throw Error("vector-ref-clamp: empty vector");
    return v[std::size_t(std::clamp<std::int64_t>(i, 0, std::int64_t(v.size()) - 1))];
}
inline char string_ref_clamp(std::string_view s, std::int64_t i) {
    if (s.empty()) throw Error("string-ref-clamp: empty text");
    return s[std::size_t(std::clamp<std::int64_t>(i, 0, std::int64_t(s.size()) - 1))];
}

// v itself when it has n elements, else its first min(n, size) elements then fill.
template <class T>
std::vector<T> vector_resize(const std::vector<T>& v, std::size_t n, const T& fill) {
    std::vector<T> out(v.begin(), v.begin() + std::ptrdiff_t(std::min(n, v.size())));
    out.resize(n, fill);
    return out;
}

template <class T, class F>
std::vector<T>& vector_update(std::vector<T>& v, std::size_t i, F f) {
    v.at(i) = f(v.at(i));
    return v;
}

template <class T>
std::optional<std::size_t> index_in_vector(const T& x, const std::vector<T>& v) {
    auto it = std::find(v.begin(), v.end(), x);
    if (it == v.end()) return std::nullopt;
    return std::size_t(it - v.begin());
}

// Each element's index; an element present more than once maps to its last index.
template <class T>
std::map<T, std::size_t> vector_inverse_to_table(const std::vector<T>& v) {
    std::map<T, std::size_t> t;
    for (std::size_t i = 0; i < v.size(); ++i) t[v[i]] = i;
    return t;
}
template <class T>
auto vector_inverse(const std::vector<T>& v) {
    return [t = vector_inverse_to_table(v)](const T& x) -> std::optional<std::size_t> {
        auto it = t.find(x);
        if (it == t.end()) return std::nullopt;
        return it->second;
    };
}

template <class F>
auto make_vector_using_lambda(std::size_t n, F f) {
    std::vector<std::decay_t<std::invoke_result_t<F&, std::size_t>>> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i) v.push_back(f(i));
    return v;
}
// Computes the n elements once; answers the lookup i -> element i.
template <class F>
auto make_index_map_using_lambda(std::size_t n, F f) {
    return [v = make_vector_using_lambda(n, std::move(f))](std::size_t i) { return v.at(i); };
}

template <class T>
auto make_member_test(const std::vector<T>& lst) {
    return [s = std::set<T>(lst.begin(), lst.end())](const T& x) { return s.count(x) != 0; };
}

// A table from index(element) to element; a later element wins a shared key.
template <class T, class F>
auto index_list_to_table(F index, const std::vector<T>& lst) {
    std::map<std::decay_t<std::invoke_result_t<F&, const T&>>, T> t;
    for (const T& x : lst) t.insert_or_assign(index(x), x);
    return t;
}
// The lookup over that table: the element, or nothing.
template <class T, class F>
auto index_list(F index, const std::vector<T>& lst) {
    return [t = index_list_to_table(index, lst)](const auto& key) -> std::optional<T> {
        auto it = t.find(key);
        if (it == t.end()) return std::nullopt;
        return it->second;
    };
}

// The transpose of a matrix given as equal-length rows; ragged rows are an error.
template <class T>
std::vector<std::vector<T>> transpose_list_matrix(const std::vector<std::vector<T>>& m) {
    if (m.empty()) return {};
    std::vector<std::vector<T>> out(m[0].size());
    for (const auto& row : m) {
        if (row.size() != out.size()) throw Error("transpose-list-matrix: rows of different lengths");
        for (std::size_t j = 0; j < row.size(); ++j) out[j].push_back(row[j]);
    }
    return out;
}

// Procedures of no arguments over a captured list: one element per call, then nothing for
// ever; or starting again after the last; or repeating the last.
template <class T>
auto make_list_extractor(std::vector<T> lst) {
    return [lst = std::move(lst), i = std::size_t(0)]() mutable -> std::optional<T> {
        if (i >= lst.size()) return std::nullopt;
        return lst[i++];
    };
}
template <class T>
auto make_rotating_list_extractor(std::vector<T> lst) {
    return [lst = std::move(lst), i = std::size_t(0)]() mutable -> std::optional<T> {
        if (lst.empty()) return std::nullopt;
        T x = lst[i];
        i = (i + 1) % lst.size();
        return x;
    };
}
template <class T>
auto make_clamped_list_extractor(std::vector<T> lst) {
    return [lst = std::move(lst), i = std::size_t(0)]() mutable -> std::optional<T> {
        if (lst.empty()) return std::nullopt;
        T x = lst[i];
        if (i + 1 < lst.size()) ++i;
        return x;
    };
}

// Maps the leaves of a nested value: where leaf(x) holds, f(x); lists are rebuilt element
// by element; any other value is a leaf too.
template <class Leaf, class F>
auto raise_enumeration(Leaf leaf, F f) {
    return [leaf, f](const Value& x) {
        std::function<Value(const Value&)> walk = [&](const Value& v) -> Value {
            if (leaf(v)) return f(v);
            if (auto l = v.get_if<ValueList>()) {
                ValueList out;
                out.reserve(l->size());
                for (const Value& e : *l) out.push_back(walk(e));
                return Value(std::move(out));
            }
            return f(v);
        };
        return walk(x);
    };
}

// ---- Files and messages --------------------------------------------------------------

// Creates the folder and any missing parents (one trailing "/" ignored); an existing
// folder is left alone. Failure throws korvel::Error.
void create_path(const std::filesystem::path& path);

// Reads the file in chunks of at most size bytes into one reused buffer. For each chunk
// of n > 0 bytes it calls f(buffer, n, next); next() reads the following chunk, when and if
// f wants it. When the first call of the chain returns, done() runs and the file closes; a
// next() after that does nothing. A file that cannot be opened throws korvel::Error.
void file_to_u8vector_stream(const std::filesystem::path& path, std::size_t size,
                             const std::function<void(std::span<const std::uint8_t>, std::size_t,
                                                      const std::function<void()>& next)>& f,
                             const std::function<void()>& done);

// "*** Warning: " message and the written arguments, on standard error.
void warning(std::string_view message, const ValueList& args = {});

// Runs thunk; an exception is written to standard error with message instead of raised.
void with_msg_on_error(std::string_view message, const std::function<void()>& thunk);

// The values in written form, as one list, on standard output.
void write_list(const ValueList& values);

}  // namespace korvel
