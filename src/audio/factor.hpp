// Dynamic factors: the pitch and gain of sounds, sequences and sources. A factor is
// nothing (counts as 1.0), a number, a box (its current content is read), or a procedure
// of the play position (the played fraction of the buffer now playing, in [0, 1]),
// called each time the value is needed.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvel {

using FactorBox = std::shared_ptr<double>;

class Factor {
public:
    using Procedure = std::function<double(double position)>;

    Factor() = default;
    Factor(double v) : v_(v) {}
    Factor(FactorBox box) : v_(std::move(box)) {
        if (!std::get<FactorBox>(v_)) v_ = std::monostate{};
    }
    template <class F, class = std::enable_if_t<std::is_invocable_r_v<double, F, double> && !std::is_arithmetic_v<std::decay_t<F>> &&
                                                !std::is_same_v<std::decay_t<F>, Factor> && !std::is_same_v<std::decay_t<F>, FactorBox>>>
    Factor(F f) : v_(Procedure(std::move(f))), positional_(true) {}

    bool is_none() const { return std::holds_alternative<std::monostate>(v_); }
    bool is_number() const { return std::holds_alternative<double>(v_); }
    // Nothing and numbers are constant; boxes and procedures are read at each use.
    bool is_constant() const { return is_none() || is_number(); }
    // Whether its value may depend on the play position (it holds a procedure).
    bool is_positional() const { return positional_; }

    // The value at a play position; nothing counts as 1.0.
    double at(double position) const {
        switch (v_.index()) {
            case 1: return std::get<double>(v_);
            case 2: return *std::get<FactorBox>(v_);
            case 3: return std::get<Procedure>(v_)(position);
            default: return 1.0;
        }
    }

    // The product of two factors: nothing gives the other, two numbers their product,
    // anything else a procedure multiplying the current values at each call.
    friend Factor operator*(const Factor& a, const Factor& b) {
        if (a.is_none()) return b;
        if (b.is_none()) return a;
        if (a.is_number() && b.is_number()) return std::get<double>(a.v_) * std::get<double>(b.v_);
        Factor out(Procedure([a, b](double p) { return a.at(p) * b.at(p); }));
        out.positional_ = a.positional_ || b.positional_;
        return out;
    }

private:
    std::variant<std::monostate, double, FactorBox, Procedure> v_;
    bool positional_ = false;
};

}  // namespace korvel
