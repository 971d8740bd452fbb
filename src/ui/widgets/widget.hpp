// The widget tree. Every screen, dialog, the HUD and the game view are one tree of
// widgets. A parent owns its children (shared_ptr); a child knows its parent by a plain
// pointer that the parent clears when it lets the child go. Event handlers, updates and
// behaviour objects receive their widget as an argument, so none needs to own it back:
// dropping a screen frees its whole subtree.
//
// Geometry: a widget's position and size are in its parent's units. The root is fitted
// to the virtual screen (120 x 75 units, origin at the centre, y growing downwards) by the
// root scale of render_context().
//
// Calls that can reshape the tree (delete, add_child) are safe from inside updates and
// event handlers: update() and the walks iterate over copies of the child lists.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation/maths.hpp"
#include "foundation/value.hpp"
#include "ui/input/devices.hpp"
#include "signals/signal.hpp"

namespace korvel {

class GraphicContext;
class Widget;
struct WidgetComposed;
using WidgetPtr = std::shared_ptr<Widget>;

// The kind-specific part of a widget. Every method has a do-nothing default; getter and
// setter answer an empty function for a name the kind does not know.
class WidgetObject {
public:
    virtual ~WidgetObject() = default;
    virtual void update(Widget&, double /*dt*/) {}
    virtual void render(Widget&) {}
    // Drawing with the values composed down the tree (alpha may exceed 1 here, while the
    // current colour is already clamped); kinds that need them override this one.
    virtual void render_composed(Widget& w, const WidgetComposed&) { render(w); }
    virtual std::function<Value()> getter(Widget&, std::string_view /*name*/) { return {}; }
    virtual std::function<void(const Value&)> setter(Widget&, std::string_view /*name*/) { return {}; }
    virtual std::function<void(Widget&)> get_event(Widget&, std::string_view /*name*/) { return {}; }
};

enum class SquarePixels { none, x_axis, y_axis };

// Bits of the parent's composed values that a widget does not inherit.
inline constexpr int Widget_alpha_bit = 1;
inline constexpr int Widget_scale_bit = 2;
inline constexpr int Widget_rotation_bit = 4;
inline constexpr int Widget_position_bit = 8;

inline constexpr Vec2 Widget_centered_anchor{0.5, 0.5};
inline constexpr Vec2 Widget_center_position{0, 0};
inline constexpr Vec2 Widget_no_scale{1, 1};
inline constexpr Vec3 Widget_white{1, 1, 1};

// enable_input: true, false, or seconds that count down to true.
using EnableInput = std::variant<bool, double>;

struct WidgetOptions {
    std::string name{};  // empty: a fresh unique name
    std::optional<int> layer{};
    bool visible = true;
    bool recording = false;
    std::optional<ValueList> replay_vector{};
    EnableInput enable_input = true;
    bool mouse_event = false;
    bool dont_inherit = false;
    bool dont_inherit_alpha = false;
    bool dont_inherit_scale = false;
    bool dont_inherit_position = false;
    bool dont_inherit_rotation = false;
    bool manual_update = false;
    bool back_child = false;
    SquarePixels square_pixels = SquarePixels::none;
    Widget* parent = nullptr;  // null: the current widget root, if any
    std::map<std::string, Vec2> reference_positions{};
    Vec2 size{1.0, 1.0};
    Vec2 anchor = Widget_centered_anchor;
    Vec2 position = Widget_center_position;
    Vec2 scale = Widget_no_scale;
    std::optional<Vec2> rotation{};  // a unit (cos, sin)
    std::optional<double> angle{};   // degrees, used when rotation is not given
    double alpha = 1.0;
    std::optional<Vec3> color = Widget_white;  // none: the parent's colour
    double time_factor = 1.0;
};

// An entry of a widget's per-frame update list: f answers true to stay, false to end.
struct WidgetUpdate {
    std::string cls;
    std::function<bool(Widget&, double dt)> f;
    bool to_delete = false;
};
using UpdateFn = std::function<bool(Widget&, double dt)>;

// Values composed down the tree while drawing and hit testing.
struct WidgetComposed {
    double alpha = 1.0;
    Vec3 color = Widget_white;
    Vec2 position{0, 0};
    Vec2 scale{1, 1};
    std::optional<Vec2> rotation{};
};

using EventHandler = std::function<void(Widget&)>;

// The widget that new widgets join when no parent is given.
Setting<Widget*>& widget_root();

class Widget {
public:
    // A new widget attached to its parent (or the widget root). The answer is the only
    // owner when there is neither.
    static WidgetPtr make(const WidgetOptions& o = {}, std::unique_ptr<WidgetObject> object = {});
    ~Widget();
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;

    // ---- tree
    void add_child(const WidgetPtr& child);
    void add_child_front(const WidgetPtr& child);  // drawn last, on top
    void add_child_back(const WidgetPtr& child);   // drawn behind this widget
    // Detaches from the parent. The widget dies here unless someone else holds it: the
    // caller must not touch `this` afterwards without holding a WidgetPtr.
    void remove_from_parent();
    void delete_() { remove_from_parent(); }
    void move_to_front();
    void move_to_back();
    void move_in_front_of_children();
    void move_behind_children();
    Widget* parent() const { return parent_; }
    const std::vector<WidgetPtr>& children() const { return children_; }
    WidgetPtr shared();  // the owning pointer held by the parent; empty for a root nobody else keeps
    std::vector<Widget*> descendants() const;
    // The ancestors, nearest first, this widget excluded.
    std::vector<Widget*> lineage() const;
    // From the root down to this widget, both included.
    std::vector<Widget*> path() const;
    // The rectangle centred on the position with the size, in the parent's units.
    Rect rect() const;
    Rect global_rect() const { return rect(); }
    Vec2 attach_position(const std::string& point) const;

    // ---- state
    std::string name;
    std::optional<int> layer;
    bool visible = true;
    bool recording = false;
    std::optional<ValueList> replay_vector;
    int input_lock = 0;
    EnableInput enable_input = true;
    bool mouse_event = false;
    std::optional<int> dont_inherit;
    bool manual_update = false;
    std::uint32_t visible_layers_bitfield = 0;
    bool back_child = false;
    SquarePixels square_pixels = SquarePixels::none;
    std::map<std::string, Vec2> reference_positions;
    Vec2 size{1, 1}, anchor = Widget_centered_anchor, position, scale = Widget_no_scale;
    std::optional<Vec2> rotation;
    double alpha = 1.0;
    std::optional<Vec3> color = Widget_white;
    double time_factor = 1.0;

    WidgetObject* object() const { return object_.get(); }
    void set_object(std::unique_ptr<WidgetObject> o) { object_ = std::move(o); }
    bool is_really_visible() const;
    std::optional<int> effective_layer() const;
    void lock_input() { ++input_lock; }
    void unlock_input() { --input_lock; }
    bool is_input_active() const;

    // ---- updates
    void update(double dt);
    void add_widget_update(std::string cls, UpdateFn f);
    void cancel_updates(std::string_view cls);
    std::size_t update_count() const { return updates_.size(); }

    // ---- events and values
    void add_event(const std::string& event, EventHandler h, bool cancel_previous = false);
    void exec_event(std::string_view event);
    // The kind's value of that name, else the dictionary's; a name missing from an
    // existing dictionary writes a warning and answers false.
    Value get_value(std::string_view key);
    void set_value(std::string_view key, const Value& v);
    Value dictionary_get_value(std::string_view key) const;  // none when absent
    void dictionary_set_value(std::string_view key, const Value& v);

    // Follows a signal for as long as this widget lives. The handler gets the widget.
    template <class T>
    Unregister on_event(Event<T>& signal, std::function<void(Widget&, const T&)> h);
    // The same, and the widget keeps the signal alive while it follows it: a derived
    // signal that nobody else holds (the text of a tag) goes on following its sources.
    template <class T, class S>
    Unregister on_event(const std::shared_ptr<S>& signal, std::function<void(Widget&, const T&)> h);
    template <class T>
    Unregister on_next_event(Event<T>& signal, std::function<void(Widget&, const T&)> h);
    void add_strong_reference(std::shared_ptr<void> p) { strong_refs_.push_back(std::move(p)); }
    void remove_strong_reference(const std::shared_ptr<void>& p);
    std::size_t strong_reference_count() const { return strong_refs_.size(); }

    // ---- drawing and picking
    void compute_visible_layers_bitfield();
    // Queues this tree's drawing into the context, one entry per layer it uses; the root's
    // size fills the screen.
    void render_context(GraphicContext& ctx);
    // The root scale that fits this widget's size to the context's screen.
    Vec2 root_scale(const GraphicContext& ctx) const;
    using DrawCallback = std::function<void(Widget&, const WidgetComposed&)>;
    void draw(int layer, const DrawCallback& cb, const Vec2& root_scale);
    // Draws every widget of the layer with its behaviour object.
    void render(int layer, const Vec2& root_scale);
    // The topmost widget accepting the pointer at `point`, given in the units in which this
    // widget's position is measured; `scale` is the root scale the walk starts from.
    // Recomputes the layer sets.
    Widget* find_widget_at(const Vec2& point, const Vec2& scale);
    bool is_any_widget_findable(const Vec2& scale);

private:
    Widget() = default;
    void detach_child(Widget* child);
    template <class F>
    bool walk(int layer, const WidgetComposed& parent, F& visit);

    Widget* parent_ = nullptr;
    std::vector<WidgetPtr> children_;
    std::unique_ptr<WidgetObject> object_;
    std::map<std::string, std::vector<EventHandler>, std::less<>> events_;
    std::optional<std::map<std::string, Value, std::less<>>> dictionary_;
    std::vector<std::shared_ptr<WidgetUpdate>> updates_;
    std::vector<std::shared_ptr<void>> strong_refs_;
};

// Composes a child's values from its parent's.
WidgetComposed compose(const WidgetComposed& parent, const Widget& w);

// ---- makers of update procedures
UpdateFn every_time(std::function<void()> thunk);
UpdateFn every_time_dt(std::function<void(double)> f);
UpdateFn once(std::function<void()> thunk);
UpdateFn once_dt(std::function<void(double)> f);
UpdateFn delayed(double delay, std::function<void()> thunk);
UpdateFn ratio_to_time(std::function<void(double ratio)> f, double duration);

// ---- tweens of a widget value
template <class T>
struct LerpOptions {
    bool continue_ = false;
    double init_delay = 0.0;
    double duration = 1.0;
    std::optional<T> init{};
    std::optional<T> target{};  // none: the current value
    std::function<void()> ending_action{};
    std::function<double(double)> tweak_ratio{};
};

template <class T>
using WidgetTween = std::function<void(Widget&, const LerpOptions<T>&)>;

template <class T>
WidgetTween<T> make_managed_lerp_maker(std::function<T(Widget&)> get, std::function<void(Widget&, const T&)> set,
                                       std::function<T(const T&, const T&, double)> lerp, std::string cls) {
    return [=](Widget& w, const LerpOptions<T>& o) {
        if (!o.continue_) w.cancel_updates(cls);
        T target = o.target ? *o.target : get(w);
        struct Run {
            bool started = false;
            double waited = 0, elapsed = 0;
            T start{};
        };
        auto run = std::make_shared<Run>();
        w.add_widget_update(cls, [=](Widget& self, double dt) {
            if (!run->started) {
                run->waited += dt;
                if (o.init_delay > 0 && run->waited < o.init_delay) return true;
                run->started = true;
                run->start = o.init ? *o.init : get(self);
                dt = 0;
            }
            run->elapsed += dt;
            double r = o.duration > 0 ? run->elapsed / o.duration : 1.0;
            r = r < 0 ? 0 : (r > 1 ? 1 : r);
            double tr = o.tweak_ratio ? o.tweak_ratio(r) : r;
            set(self, lerp(run->start, target, tr));
            if (r >= 1) {
                if (o.ending_action) o.ending_action();
                return false;
            }
            return true;
        });
    };
}

// A tween of a value reached by name through get_value / set_value.
WidgetTween<double> make_managed_lerp_maker_generic(const std::string& name);

// ---- modifiers: actions on a widget, combined with |
struct WidgetModifier {
    std::function<void(Widget&)> apply;
};
inline WidgetModifier operator|(WidgetModifier a, WidgetModifier b) {
    return {[a = std::move(a.apply), b = std::move(b.apply)](Widget& w) {
        if (a) a(w);
        if (b) b(w);
    }};
}
inline const WidgetPtr& operator|(const WidgetPtr& w, const WidgetModifier& m) {
    if (w && m.apply) m.apply(*w);
    return w;
}
template <class T>
WidgetModifier on_event_(Event<T>& signal, std::function<void(Widget&, const T&)> h) {
    return {[&signal, h = std::move(h)](Widget& w) { w.on_event(signal, h); }};
}
template <class T>
WidgetModifier on_next_event_(Event<T>& signal, std::function<void(Widget&, const T&)> h) {
    return {[&signal, h = std::move(h)](Widget& w) { w.on_next_event(signal, h); }};
}
WidgetModifier with_update(std::string cls, UpdateFn f);
WidgetModifier with_event(std::string event, EventHandler h);

// The widget at index i of the list; a missing one writes a warning and answers a new
// empty container.
WidgetPtr widget_index(const std::vector<WidgetPtr>& list, std::size_t index);

// The plain widget kind: no drawing of its own.
inline WidgetPtr WidgetContainer(const WidgetOptions& o = {}) { return Widget::make(o); }
inline WidgetPtr WidgetParticleEffects(const WidgetOptions& o = {}) { return Widget::make(o); }

// ---- template members
template <class T>
Unregister Widget::on_event(Event<T>& signal, std::function<void(Widget&, const T&)> h) {
    // The listener is kept by this widget only, so it dies with the widget; the raw
    // pointer cannot outlive it.
    Widget* self = this;
    Unregister unreg;
    ListenerToken token = signal.listen_weak([self, h = std::move(h)](const T& v) { h(*self, v); }, &unreg);
    add_strong_reference(token);
    std::weak_ptr<void> held = token;
    return [self_alive = std::weak_ptr<void>(token), unreg, self] {
        unreg();
        if (auto t = self_alive.lock()) self->remove_strong_reference(t);
    };
}

template <class T, class S>
Unregister Widget::on_event(const std::shared_ptr<S>& signal, std::function<void(Widget&, const T&)> h) {
    static_assert(std::is_base_of_v<Event<T>, S>, "the signal must send values of T");
    Event<T>& source = *signal;
    return on_event<T>(source, [signal, h = std::move(h)](Widget& w, const T& v) { h(w, v); });
}

template <class T>
Unregister Widget::on_next_event(Event<T>& signal, std::function<void(Widget&, const T&)> h) {
    auto unreg = std::make_shared<Unregister>();
    *unreg = on_event<T>(signal, [unreg, h = std::move(h)](Widget& w, const T& v) {
        Unregister u = *unreg;  // keep the remover alive while it drops this very listener
        u();
        h(w, v);
    });
    return [unreg] { (*unreg)(); };
}

}  // namespace korvel
