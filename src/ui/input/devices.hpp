// Input devices and the current-device settings. Game and widget code never reads the
// window layer directly: it reads a mouse and a pad through small records of procedures,
// so the window layer's live mouse and a do-nothing default stand in for each other.
//
// A field left empty fails (throws std::bad_function_call) when it is called; creators
// fill every field they expect to be used. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "foundation/maths.hpp"
#include "foundation/value.hpp"

namespace korvel {

class GraphicContext;

struct Mouse {
    Value info{};
    std::function<double()> X{};
    std::function<double()> Y{};
    std::function<int()> Wheel{};
    std::function<bool()> BtnLeft{};
    std::function<bool()> BtnRight{};
    std::function<void(double x, double y)> Set{};
    // The rectangle in which X and Y are measured.
    std::function<Rect()> ScreenRect{};
    std::function<void(bool capture)> Lock{};
    std::function<bool()> is_Lock{};

    // A field by name, called with no arguments; none for a name that is not a field of a
    // mouse or that needs arguments (Set, Lock).
    std::optional<Value> get_field(std::string_view name) const;
};

struct Pad {
    Value info{};
    std::function<void()> Update{};
    std::function<double(int axis)> Value_{};
    std::function<bool(int button)> Button{};
    std::function<bool()> is_Exists{};

    std::optional<korvel::Value> get_field(std::string_view name) const;
};

struct Input {
    Value info{};
    std::function<const Mouse&()> mouse{};
    std::function<const Pad&()> pad{};
};

// The mouse that sits at (0, 0) in (-0.5, -0.5)-(0.5, 0.5) with no button held.
const Mouse& default_mouse();
// The pad that reports that no pad exists.
const Pad& default_pad();

// A setting answers its value, takes a new one, and can be rebound for the extent of a
// scope with Setting::Bind (restored on leaving, exceptions included).
template <class T>
class Setting {
public:
    explicit Setting(T initial) : value_(std::move(initial)) {}
    const T& operator()() const { return value_; }
    void set(T v) { value_ = std::move(v); }

    class Bind {
    public:
        Bind(Setting& s, T v) : s_(s), saved_(std::move(s.value_)) { s_.value_ = std::move(v); }
        ~Bind() { s_.value_ = std::move(saved_); }
        Bind(const Bind&) = delete;
        Bind& operator=(const Bind&) = delete;

    private:
        Setting& s_;
        T saved_;
    };

private:
    T value_;
};

// The current devices, context and clock. Pointers are never null for the mouse and the
// pad: they start at the defaults. The window layer installs its live mouse and clock.
Setting<const Mouse*>& current_mouse();
Setting<const Pad*>& current_pad();
// Whose mouse and pad are whatever is current at the time of the call.
const Input& current_input();
Setting<GraphicContext*>& current_context();
Setting<std::function<double()>>& current_timer();
// The time in seconds by the current timer; 0.0 before the window layer starts.
double current_time();

}  // namespace korvel
