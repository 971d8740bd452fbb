/*
 * Answers device fields by name and keeps the devices, graphics context and clock in use as
 * settings. The settings start at the do-nothing defaults, so the accessors work before a window
 * exists. Readers go through current_input or current_time, which consult the settings at each
 * call and so follow a rebinding.
 */
#include "ui/input/devices.hpp"

namespace korvel {

std::optional<Value> Mouse::get_field(std::string_view name) const {
    if (name == "X") return Value(X());
    if (name == "Y") return Value(Y());
    if (name == "Wheel") return Value(Wheel());
    if (name == "BtnLeft") return Value(BtnLeft());
    if (name == "BtnRight") return Value(BtnRight());
    if (name == "ScreenRect") {
        // One call supplies all four numbers, so they belong to the same rectangle.
        Rect r = ScreenRect();
        return Value(ValueList{Value(double(r.x0)), Value(double(r.y0)), Value(double(r.x1)), Value(double(r.y1))});
    }
    if (name == "Lock?") return Value(is_Lock());
    return std::nullopt;
}

std::optional<Value> Pad::get_field(std::string_view name) const {
    if (name == "Exists?") return korvel::Value(is_Exists());
    if (name == "Update!") {
        Update();
        // The empty Value tells the caller that the field exists and ran; nullopt means no such
        // field. Value_ and Button need an argument and so end in nullopt.
        return korvel::Value();
    }
    return std::nullopt;
}

const Mouse& default_mouse() {
    // Static, because current_mouse keeps its address for the whole run.
    static const Mouse m{
        .X = [] { return 0.0; },
        .Y = [] { return 0.0; },
        .Wheel = [] { return 0; },
        .BtnLeft = [] { return false; },
        .BtnRight = [] { return false; },
        .Set = [](double, double) {},
        .ScreenRect = [] { return Rect(-0.5, -0.5, 0.5, 0.5); },
        .Lock = [](bool) {},
        .is_Lock = [] { return false; },
    };
    return m;
}

const Pad& default_pad() {
    static const Pad p{
        .Update = [] {},
        .Value_ = [](int) { return 0.0; },
        .Button = [](int) { return false; },
        .is_Exists = [] { return false; },
    };
    return p;
}

Setting<const Mouse*>& current_mouse() {
    static Setting<const Mouse*> s(&default_mouse());
    return s;
}

Setting<const Pad*>& current_pad() {
    static Setting<const Pad*> s(&default_pad());
    return s;
}

const Input& current_input() {
    static const Input in{
        .mouse = []() -> const Mouse& { return *current_mouse()(); },
        .pad = []() -> const Pad& { return *current_pad()(); },
    };
    return in;
}

Setting<GraphicContext*>& current_context() {
    static Setting<GraphicContext*> s(nullptr);
    return s;
}

Setting<std::function<double()>>& current_timer() {
    static Setting<std::function<double()>> s([] { return 0.0; });
    return s;
}

double current_time() {
    const auto& t = current_timer()();
    // An empty function in the setting reads as time 0.0 instead of throwing.
    return t ? t() : 0.0;
}

}  // namespace korvel
