// A value of one of the kinds that travel through untyped signals (options, named
// statistics) and data files: nothing, a boolean, an integer, a real, a string, a symbol,
// a vector or a list. Equality is structural and kind-sensitive: Value(1) != Value(1.0).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "foundation/maths.hpp"

namespace korvel {

struct Symbol {
    std::string name;
    friend bool operator==(const Symbol&, const Symbol&) = default;
};

struct Value;
using ValueList = std::vector<Value>;

struct Value {
    using Data = std::variant<std::monostate, bool, std::int64_t, double, std::string, Symbol, Vec2, Vec3, ValueList>;
    Data data;

    Value() = default;
    Value(bool b) : data(b) {}
    Value(int i) : data(std::int64_t(i)) {}
    Value(std::int64_t i) : data(i) {}
    Value(double d) : data(d) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(Symbol s) : data(std::move(s)) {}
    Value(Vec2 v) : data(v) {}
    Value(Vec3 v) : data(v) {}
    Value(ValueList l) : data(std::move(l)) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(data); }
    template <class T>
    bool is() const { return std::holds_alternative<T>(data); }
    template <class T>
    const T* get_if() const { return std::get_if<T>(&data); }
    // A number of either kind as a double; fallback for anything else.
    double to_number(double fallback = 0.0) const {
        if (auto i = get_if<std::int64_t>()) return double(*i);
        if (auto d = get_if<double>()) return *d;
        return fallback;
    }
    // A number of either kind as an integer: a real is cut towards zero, and one past the
    // integers' range saturates (NaN gives fallback), so that no stored value can make the
    // conversion undefined.
    std::int64_t to_integer(std::int64_t fallback = 0) const {
        if (auto i = get_if<std::int64_t>()) return *i;
        auto d = get_if<double>();
        if (!d || std::isnan(*d)) return fallback;
        // 2^63 is exact as a double; every double below it converts.
        constexpr double limit = 9223372036854775808.0;
        if (*d >= limit) return std::numeric_limits<std::int64_t>::max();
        if (*d < -limit) return std::numeric_limits<std::int64_t>::min();
        return std::int64_t(*d);
    }
    // Only false and nothing are false.
    bool truthy() const {
        if (is_none()) return false;
        if (auto b = get_if<bool>()) return *b;
        return true;
    }

    friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace korvel
