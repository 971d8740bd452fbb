/*
 * Gives menu code its working vocabulary over Widget: timed calls, screen changes, modal dialogs,
 * tree edits, setters, animations, input handlers, button dressing and text entry. Most verbs act
 * at once on a widget; their modifier forms capture the arguments and act when applied. Anything
 * that takes time is a named update callback, held by the widget itself or by the scene root under
 * a name built from the widget's address, and that name is the handle for cancelling it. Besides
 * the scene root, the shared state is one weak reference to the current screen. Delete announces
 * "onDelete" through the subtree before detaching it, and modal dialogs and tips clean up on that
 * event.
 */
#include "menus/kit/vocabulary.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>

#include "graphics/texture.hpp"
#include "physics/dynamics/resources.hpp"
#include "platform/window/binding.hpp"
#include "platform/window/glfw.hpp"
#include "ui/input/devices.hpp"
#include "ui/widgets/widget_mouse.hpp"

namespace korvel {

namespace {

// The update name under which the scene root holds a widget's callbacks of that name.
std::string held_for(const Widget& w, const std::string& name) {
    // The address keeps callbacks of the same name on different widgets apart in the root's single
    // list. Whoever adds or cancels must build the name here, since cancel_delayed finds a
    // callback only by this exact text. The buffer holds the "@", a 64-bit pointer in hexadecimal
    // and the terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "@%p", static_cast<const void*>(&w));
    return name + buffer;
}

// An empty result means that no shared pointer can be had for the widget, so its death could not
// be noticed. Callers must allow for that: Delayed_ then leaves the callback on the widget itself.
std::weak_ptr<Widget> weak_of(Widget& w) {
    if (WidgetPtr p = w.shared()) return p;
    if (&w == korvel_scene_graph_ptr().get()) return korvel_scene_graph_ptr();
    return {};
}

// The doubles come by reference so that the signature matches the function pointer animate takes
// for any T. Ratio 0 gives a and ratio 1 gives b, and nothing clamps values outside that range:
// from 0.2 to 1.0 at ratio 0.5 the result is 0.6.
double lerp1(const double& a, const double& b, double r) { return a + (b - a) * r; }
Vec2 lerp2(const Vec2& a, const Vec2& b, double r) { return {lerp1(a.x, b.x, r), lerp1(a.y, b.y, r)}; }
Vec3 lerp3(const Vec3& a, const Vec3& b, double r) { return {lerp1(a.x, b.x, r), lerp1(a.y, b.y, r), lerp1(a.z, b.z, r)}; }

template <class T>
LerpOptions<T> lerp_options(Widget& w, const Animation<T>& a) {
    LerpOptions<T> o;
    o.init_delay = a.init_delay;
    o.duration = a.duration;
    o.init = a.init;
    o.target = a.target;
    o.tweak_ratio = a.tweak_ratio;
    // The ending is wrapped only when there is one. A wrapper around an empty function would
    // itself count as set, and calling it would throw.
    if (a.ending_action) {
        Widget* self = &w;  // the ending runs inside the widget's own update
        o.ending_action = [self, f = a.ending_action] { f(*self); };
    }
    return o;
}

// The common path of the animations below: the getter and setter pick the property, and the name
// identifies the running animation. Each property has a name of its own, which is why JumpIn can
// scale and fade one widget at the same time.
template <class T>
Widget& animate(Widget& w, const Animation<T>& a, std::function<T(Widget&)> get, std::function<void(Widget&, const T&)> set,
                T (*lerp)(const T&, const T&, double), const char* name) {
    make_managed_lerp_maker<T>(std::move(get), std::move(set), lerp, name)(w, lerp_options(w, a));
    return w;
}

bool held_key(int key) { return glfwGetKey(key) != 0; }

// The reference is weak, so it does not keep a screen alive. Once the tree drops the screen,
// current_menu gives null and SetMenu has nobody to send "quit" to.
std::weak_ptr<Widget>& current_screen() {
    static std::weak_ptr<Widget> screen;
    return screen;
}

void send_on_delete(Widget& w) {
    w.exec_event("onDelete");
    // The parent hears the event before its children. The walk uses a copy of the child list
    // because a handler may add or remove children, and the copied pointers keep each child alive
    // until its turn.
    for (const WidgetPtr& c : std::vector<WidgetPtr>(w.children())) send_on_delete(*c);
}

// Removes the last UTF-8 character.
void pop_character(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        // Continuation bytes have the form 10xxxxxx, so the loop goes on until it has removed a
        // byte that is not one. For C3 A9 it drops A9, then C3, and stops. An empty string stays
        // empty.
        if ((c & 0xC0) != 0x80) break;
    }
}

// The lead byte tells the length and each following byte carries six bits. U+20AC takes the
// three-byte branch: 0xE0 | 2 gives E2, 0x80 | 0x02 gives 82, and 0x80 | 0x2C gives AC.
void append_utf8(std::string& s, char32_t c) {
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

// ---- timing ---------------------------------------------------------------------------------

Widget* Delayed(Widget* w, double delay, Thunk thunk, const std::string& name) {
    // Without a widget the scene root does the waiting, but the answer is still the null that was
    // passed in. With one, the callback sits on the widget under the plain name, unlike that of
    // Delayed_.
    Widget& target = w ? *w : korvel_scene_graph();
    target.add_widget_update(name, delayed(delay, std::move(thunk)));
    return w;
}

WidgetModifier Delayed_(double delay, WidgetProcedure f, const std::string& name) {
    return {[delay, f = std::move(f), name](Widget& w) {
        std::weak_ptr<Widget> weak = weak_of(w);
        Widget& root = korvel_scene_graph();
        if (weak.expired() || &w == &root) {
            // Nothing to hold it by: the widget keeps the callback itself.
            Widget* self = &w;
            w.add_widget_update(name, delayed(delay, [self, f] { f(*self); }));
            return;
        }
        // The root counts the time and holds the widget only weakly, so a pending call neither
        // keeps the widget alive nor reaches it after its death. The lock also keeps it alive
        // while f runs, even if f deletes it.
        root.add_widget_update(held_for(w, name), delayed(delay, [weak, f] {
                                   if (WidgetPtr p = weak.lock()) f(*p);
                               }));
    }};
}

void cancel_delayed(Widget& w, const std::string& name) {
    // Both places must be cleared: Delayed leaves its callback on the widget under the plain name,
    // while Delayed_ and repeatAction leave theirs on the root under the held name.
    w.cancel_updates(name);
    korvel_scene_graph().cancel_updates(held_for(w, name));
}

void repeatAction(Widget* w, double delay, Thunk action) {
    // The name and the weak reference are taken before the first action, because that action may
    // delete the widget. With the name "Delay", cancel_delayed(w, "Delay") ends the repetition,
    // and so does Hide.
    const std::string name = w ? held_for(*w, "Delay") : std::string("Delay");
    std::weak_ptr<Widget> weak = w ? weak_of(*w) : std::weak_ptr<Widget>();
    // Tells a call without a widget, which repeats until cancelled, from one whose widget has
    // gone, which ends at the next update. An empty weak reference alone looks the same in both
    // cases.
    const bool guarded = w != nullptr;
    action();
    korvel_scene_graph().add_widget_update(name, [delay, action, weak, guarded, sum = 0.0](Widget&, double dt) mutable {
        if (guarded && weak.expired()) return false;
        sum += dt;
        // A long frame catches up on the calls it missed: with a delay of 0.5 and a dt of 1.2 the
        // action runs twice and 0.2 is carried over. The test for a positive delay prevents an
        // endless loop; with zero or less, only the immediate first call happens.
        while (delay > 0 && sum >= delay) {
            sum -= delay;
            action();
        }
        return true;
    });
}

WidgetModifier AddUpdate(std::string name, WidgetProcedure f, bool cancel_previous) {
    return {[name = std::move(name), f = std::move(f), cancel_previous](Widget& w) {
        // Without cancel_previous an update already held under this name stays beside the new one.
        // The new one asks to go on every time, so it ends only when cancelled by name or with its
        // widget.
        if (cancel_previous) w.cancel_updates(name);
        w.add_widget_update(name, [f](Widget& self, double) {
            f(self);
            return true;
        });
    }};
}

WidgetModifier AddUpdateDt(std::string name, std::function<void(Widget&, double)> f, bool cancel_previous) {
    return {[name = std::move(name), f = std::move(f), cancel_previous](Widget& w) {
        if (cancel_previous) w.cancel_updates(name);
        w.add_widget_update(name, [f](Widget& self, double dt) {
            f(self, dt);
            return true;
        });
    }};
}

WidgetModifier AddOnceUpdate(std::string name, Thunk thunk) {
    return {[name = std::move(name), thunk = std::move(thunk)](Widget& w) { w.add_widget_update(name, once(thunk)); }};
}

WidgetModifier AddOnceDtUpdate(std::string name, std::function<void(double)> f) {
    return {[name = std::move(name), f = std::move(f)](Widget& w) { w.add_widget_update(name, once_dt(f)); }};
}

WidgetModifier Update(WidgetProcedure f) { return AddUpdate("Update", std::move(f)); }

// ---- screens and dialogs ----------------------------------------------------------------

void SetMenu(const MenuProcedure& menu) {
    // The old screen hears "quit" before the new one is built, and nothing here deletes it:
    // leaving the tree is up to its own handler. While menu() runs, current_menu still answers the
    // old screen if that is alive.
    if (WidgetPtr old = current_screen().lock()) old->exec_event("quit");
    WidgetPtr next = menu ? menu() : nullptr;
    // Only a weak reference is stored, so the builder must have hung the screen in a tree or kept
    // it elsewhere. Otherwise it dies when this function returns.
    current_screen() = next;
    // The texture log tells which screen came, beside the pictures it asked for, so that a
    // reader can cut it into screens whenever those pictures were loaded.
    if (next) GraphicTexture_log_note("screen " + next->name);
}

void MenuBack() {
    SetMenu([] { return WidgetPtr(); });
}

// The lock is released before the caller sees the pointer, so it is good only while something
// else, such as the parent, holds the screen. Do not store it across frames.
Widget* current_menu() { return current_screen().lock().get(); }

namespace {

// Ends a modal dialog once: unlocks what it locked, then calls done.
struct ModalEnd {
    // Weak, because a locked widget may be deleted while the dialog is up; end then passes over
    // it.
    std::vector<std::weak_ptr<Widget>> locked;
    Thunk done;
    bool ended = false;
    // done runs on the next frame: after whatever the deleting code does next (a box's
    // button procedure), and outside a tree that may be tearing down.
    void end() {
        // An ordinary Delete comes here twice, once through "onDelete" and again when the object
        // is destroyed. The flag is set before anything else happens, so each lock is undone once
        // and done is called once.
        if (ended) return;
        ended = true;
        for (const auto& w : locked)
            if (WidgetPtr p = w.lock()) p->unlock_input();
        if (done) Delayed(nullptr, 0.0, done);
    }
};

class ModalObject final : public WidgetObject {
public:
    explicit ModalObject(std::shared_ptr<ModalEnd> e) : end_(std::move(e)) {}
    // A container dropped without Delete still gives the parent its input back.
    ~ModalObject() override { end_->end(); }
    std::function<void(Widget&)> get_event(Widget&, std::string_view name) override {
        if (name != "onDelete") return {};
        // The handler shares ownership of the end state, so that state outlives the call even if
        // the dialog's object is destroyed during it.
        return [e = end_](Widget&) { e->end(); };
    }

private:
    std::shared_ptr<ModalEnd> end_;
};

}  // namespace

WidgetPtr ShowModal(Widget& parent, ShowModalOptions o) {
    auto end = std::make_shared<ModalEnd>();
    end->done = std::move(o.done);
    Widget& root = korvel_scene_graph();
    // The dialog becomes a sibling of the widget it covers, not a child, so that locking that
    // widget does not lock the dialog too.
    Widget* beside = parent.parent() ? parent.parent() : &root;
    // Over the scene root itself the dialog locks what is shown now, not the root it
    // lives in.
    std::vector<Widget*> to_lock;
    if (&parent == &root) {
        for (const WidgetPtr& c : root.children())
            if (!dynamic_cast<WidgetMouseObject*>(c->object())) to_lock.push_back(c.get());
    } else {
        to_lock.push_back(&parent);
    }
    // The locks are taken before the container exists, so the dialog can never be on its own list.
    // Each widget locked here is recorded for exactly one unlock in ModalEnd::end.
    for (Widget* w : to_lock) {
        w->lock_input();
        end->locked.push_back(weak_of(*w));
    }
    WidgetPtr container = Widget::make({.name = "modal", .layer = KorvelTopLayer, .parent = beside},
                                       std::make_unique<ModalObject>(end));
    if (o.create) {
        // While create runs, the container stands in as widget root, so widgets made there without
        // a parent land in the dialog. The binding ends with this block, before the container is
        // returned.
        Setting<Widget*>::Bind bind(widget_root(), container.get());
        o.create(*container);
    }
    return container;
}

// ---- tree operations ------------------------------------------------------------------------

WidgetModifier AddChild(std::string name, WidgetPtr child) {
    return {[name = std::move(name), child = std::move(child)](Widget& w) {
        // A null child is passed over, so callers can hand in an optional one untested, and an
        // empty name keeps the child's own. The modifier holds the child itself, not a recipe:
        // applying it to a second widget hands over the same object.
        if (!child) return;
        if (!name.empty()) child->name = name;
        w.add_child_front(child);
    }};
}

WidgetModifier AddChildren(std::vector<std::pair<std::string, WidgetPtr>> children) {
    return {[children = std::move(children)](Widget& w) {
        // Each child goes in front of those before it, so the last of the list ends up foremost.
        for (const auto& [name, child] : children) AddChild(name, child).apply(w);
    }};
}

WidgetModifier AddBackChild(std::string name, WidgetPtr child) {
    return {[name = std::move(name), child = std::move(child)](Widget& w) {
        if (!child) return;
        if (!name.empty()) child->name = name;
        w.add_child_back(child);
    }};
}

Widget& FrontChildOf(Widget& w, Widget& parent) {
    // Changing parents can drop the old parent's reference, perhaps the last one; keep holds the
    // widget through the move. A widget that no shared pointer holds stays where it is.
    WidgetPtr keep = w.shared();
    if (keep) parent.add_child_front(keep);
    return w;
}
WidgetModifier FrontChildOf_(Widget& parent) {
    // The parent is captured by reference and must still be alive when the modifier is applied.
    return {[&parent](Widget& w) { FrontChildOf(w, parent); }};
}
Widget& BackChildOf(Widget& w, Widget& parent) {
    WidgetPtr keep = w.shared();
    if (keep) parent.add_child_back(keep);
    return w;
}

void SetAttachPositions(Widget& w, const std::vector<Vec2>& points) {
    // Points run from -1 to 1 about the centre and are stored as fractions from 0 to 1 under their
    // index: (-1, 0) becomes (0, 0.5) under "0". Points of an earlier, longer list keep their
    // entries beyond the new count.
    for (std::size_t i = 0; i < points.size(); ++i)
        w.reference_positions[std::to_string(i)] = Vec2(0.5 + 0.5 * points[i].x, 0.5 + 0.5 * points[i].y);
}

WidgetModifier Attach(Widget& parent, int index) {
    return {[&parent, index](Widget& w) {
        FrontChildOf(w, parent);
        // In a 20 x 10 parent, an attach position of (20, 5) puts the widget at (10, 0), the
        // middle of the right edge. The parent's size is read now, so resizing it later does not
        // move the widget.
        const Vec2 p = parent.attach_position(std::to_string(index));
        // Attach points are measured from the top-left corner, positions from the centre.
        w.position = Vec2(double(p.x) - parent.size.x * 0.5, double(p.y) - parent.size.y * 0.5);
    }};
}

Widget& SendToBack(Widget& w) {
    w.move_to_back();
    return w;
}
Widget& SendToFront(Widget& w) {
    w.move_to_front();
    return w;
}
Widget& Show(Widget& w) {
    w.visible = true;
    return w;
}
WidgetModifier Show_() { return {[](Widget& w) { Show(w); }}; }
Widget& Hide(Widget& w) {
    w.visible = false;
    // Hiding also drops the actions waiting under "Delay", including a repeatAction on this
    // widget. Callbacks under other names, such as a running fade, go on.
    cancel_delayed(w, "Delay");
    return w;
}
WidgetModifier Hide_() { return {[](Widget& w) { Hide(w); }}; }

void Delete(Widget& w) {
    // Holds the widget until the function returns, since removal may drop the last other
    // reference. The event goes out first, while handlers can still reach the parent and the rest
    // of the tree.
    WidgetPtr keep = w.shared();
    send_on_delete(w);
    w.remove_from_parent();
}
WidgetModifier Delete_() { return {[](Widget& w) { Delete(w); }}; }
Widget* GetParent(Widget& w) { return w.parent(); }

Widget* FindChild(Widget& w, std::string_view name) {
    // The search covers the whole subtree, not just direct children, and the first match in the
    // order of descendants() wins when names repeat.
    for (Widget* d : w.descendants())
        if (d->name == name) return d;
    return nullptr;
}

// ---- setters and getters ----------------------------------------------------------------------

Widget& SetPosition(Widget& w, Vec2 p) {
    w.position = p;
    return w;
}
Widget& SetPositionX(Widget& w, double x) {
    w.position.x = float(x);
    return w;
}
Widget& SetPositionY(Widget& w, double y) {
    w.position.y = float(y);
    return w;
}
Widget& SetScale(Widget& w, double s) {
    w.scale = Vec2(s, s);
    return w;
}
Widget& SetScale2D(Widget& w, Vec2 s) {
    w.scale = s;
    return w;
}
Widget& SetAngle(Widget& w, double degrees) {
    // The rotation is kept as a cosine and sine pair, not as an angle: 90 degrees becomes (0, 1).
    // Whole turns are therefore lost.
    const double a = degrees * std::numbers::pi / 180.0;
    w.rotation = Vec2(std::cos(a), std::sin(a));
    return w;
}
Widget& SetAlpha(Widget& w, double a) {
    w.alpha = a;
    return w;
}
Widget& SetColor(Widget& w, Vec3 c) {
    w.color = c;
    return w;
}
Widget& SetSize(Widget& w, Vec2 s) {
    w.size = s;
    return w;
}
Widget& SetField(Widget& w, std::string_view name, const Value& v) {
    w.set_value(name, v);
    return w;
}
Widget& SetText(Widget& w, WidgetArg<TextValue> text) {
    // A text object takes the full argument, while other widgets get only its value, flattened to
    // a string in their "text" field. GetText makes the same distinction when reading.
    if (auto* t = widget_text_object(w))
        t->text_set(w, std::move(text));
    else
        w.set_value("text", Value(text_data_to_string(text.value)));
    return w;
}
Widget& SetFrame(Widget& w, int frame) {
    w.set_value("frame", Value(std::int64_t(frame)));
    return w;
}
WidgetModifier SetPosition_(Vec2 p) { return {[p](Widget& w) { SetPosition(w, p); }}; }
WidgetModifier SetPositionX_(double x) { return {[x](Widget& w) { SetPositionX(w, x); }}; }
WidgetModifier SetPositionY_(double y) { return {[y](Widget& w) { SetPositionY(w, y); }}; }
WidgetModifier SetScale_(double s) { return {[s](Widget& w) { SetScale(w, s); }}; }
WidgetModifier SetScale2D_(Vec2 s) { return {[s](Widget& w) { SetScale2D(w, s); }}; }
WidgetModifier SetAngle_(double d) { return {[d](Widget& w) { SetAngle(w, d); }}; }
WidgetModifier SetAlpha_(double a) { return {[a](Widget& w) { SetAlpha(w, a); }}; }
WidgetModifier SetColor_(Vec3 c) { return {[c](Widget& w) { SetColor(w, c); }}; }
WidgetModifier SetSize_(Vec2 s) { return {[s](Widget& w) { SetSize(w, s); }}; }
WidgetModifier SetField_(std::string name, Value v) {
    return {[name = std::move(name), v = std::move(v)](Widget& w) { SetField(w, name, v); }};
}
WidgetModifier SetText_(WidgetArg<TextValue> text) {
    return {[text = std::move(text)](Widget& w) { SetText(w, text); }};
}
WidgetModifier SetFrame_(int frame) { return {[frame](Widget& w) { SetFrame(w, frame); }}; }

Vec2 GetPosition(const Widget& w) { return w.position; }
double GetPositionX(const Widget& w) { return w.position.x; }
double GetPositionY(const Widget& w) { return w.position.y; }
double GetScale(const Widget& w) { return w.scale.x; }
Vec2 GetScale2D(const Widget& w) { return w.scale; }
double GetAngle(const Widget& w) {
    if (!w.rotation) return 0.0;
    // The angle comes back between -180 and 180, whatever was set: 270 degrees is stored as (0,
    // -1) and reads as -90. Rotating reads its widget through this function too.
    return std::atan2(double(w.rotation->y), double(w.rotation->x)) * 180.0 / std::numbers::pi;
}
double GetAlpha(const Widget& w) { return w.alpha; }
Vec3 GetColor(const Widget& w) { return w.color.value_or(Widget_white); }
Vec2 GetSize(const Widget& w) { return w.size; }
Value GetField(Widget& w, std::string_view name) { return w.get_value(name); }
std::string GetText(Widget& w) {
    if (auto* t = widget_text_object(w)) return text_data_to_string(t->text().text());
    Value v = w.get_value("text");
    const std::string* s = v.get_if<std::string>();
    return s ? *s : std::string();
}
int GetFrame(Widget& w) { return int(w.get_value("frame").to_number(0.0)); }

// ---- managed animations -------------------------------------------------------------------

double smooth_arrival_curve(double t) { return 1.0 - (1.0 - t) * (1.0 - t); }

Widget& Fading(Widget& w, const Animation<double>& a) {
    return animate<double>(w, a, [](Widget& x) { return x.alpha; }, [](Widget& x, const double& v) { x.alpha = v; }, lerp1, "Fading");
}
Widget& Scaling(Widget& w, const Animation<double>& a) {
    // Only the x scale is read but both axes are written, so a widget with unequal scales becomes
    // uniform once this runs.
    return animate<double>(w, a, [](Widget& x) { return double(x.scale.x); }, [](Widget& x, const double& v) { SetScale(x, v); },
                           lerp1, "Scaling");
}
Widget& MovingX(Widget& w, const Animation<double>& a) {
    return animate<double>(w, a, [](Widget& x) { return double(x.position.x); }, [](Widget& x, const double& v) { SetPositionX(x, v); },
                           lerp1, "PositionX");
}
Widget& MovingY(Widget& w, const Animation<double>& a) {
    return animate<double>(w, a, [](Widget& x) { return double(x.position.y); }, [](Widget& x, const double& v) { SetPositionY(x, v); },
                           lerp1, "PositionY");
}
Widget& Moving(Widget& w, const Animation<Vec2>& a) {
    // This runs under a name other than those of MovingX and MovingY and so is a separate
    // animation. Started together with one of them, both write the same coordinate.
    return animate<Vec2>(w, a, [](Widget& x) { return x.position; }, [](Widget& x, const Vec2& v) { x.position = v; }, lerp2,
                         "Position");
}
Widget& Coloring(Widget& w, const Animation<Vec3>& a) {
    // Reading through GetColor makes a widget without a colour count as white, and from the first
    // step on it has a colour of its own.
    return animate<Vec3>(w, a, [](Widget& x) { return GetColor(x); }, [](Widget& x, const Vec3& v) { x.color = v; }, lerp3,
                         "Coloring");
}
Widget& Rotating(Widget& w, const Animation<double>& a) {
    return animate<double>(w, a, [](Widget& x) { return GetAngle(x); }, [](Widget& x, const double& v) { SetAngle(x, v); }, lerp1,
                           "Rotating");
}
WidgetModifier Fading_(Animation<double> a) { return {[a](Widget& w) { Fading(w, a); }}; }
WidgetModifier Scaling_(Animation<double> a) { return {[a](Widget& w) { Scaling(w, a); }}; }
WidgetModifier MovingX_(Animation<double> a) { return {[a](Widget& w) { MovingX(w, a); }}; }
WidgetModifier MovingY_(Animation<double> a) { return {[a](Widget& w) { MovingY(w, a); }}; }
WidgetModifier Moving_(Animation<Vec2> a) { return {[a](Widget& w) { Moving(w, a); }}; }
WidgetModifier Coloring_(Animation<Vec3> a) { return {[a](Widget& w) { Coloring(w, a); }}; }
WidgetModifier Rotating_(Animation<double> a) { return {[a](Widget& w) { Rotating(w, a); }}; }

Widget& SetAlphaTarget(Widget& w, double target, double duration) {
    // The curve is quick at first and slows toward the target: at half the time it has covered
    // 0.75 of the way. A fade from 1.0 to 0.2 thus stands at 0.4 by then.
    return Fading(w, {.duration = duration, .target = target, .tweak_ratio = smooth_arrival_curve});
}
Widget& SetScaleTarget(Widget& w, double target, double duration) {
    return Scaling(w, {.duration = duration, .target = target, .tweak_ratio = smooth_arrival_curve});
}
Widget& SetPositionTarget(Widget& w, Vec2 target, double duration) {
    return Moving(w, {.duration = duration, .target = target, .tweak_ratio = smooth_arrival_curve});
}
WidgetModifier SetAlphaTarget_(double t, double d) { return {[t, d](Widget& w) { SetAlphaTarget(w, t, d); }}; }
WidgetModifier SetScaleTarget_(double t, double d) { return {[t, d](Widget& w) { SetScaleTarget(w, t, d); }}; }
WidgetModifier SetPositionTarget_(Vec2 t, double d) { return {[t, d](Widget& w) { SetPositionTarget(w, t, d); }}; }

Widget& SetBlinking(Widget& w, double low, double high, double period, BlinkingOptions o) {
    // Cancelling comes before the test, so a call with equal limits or no period is a way to stop
    // the blinking. The alpha then stays where it was.
    w.cancel_updates("Blinking");
    if (low == high || period <= 0) return w;
    // Time starts below zero for the length of the delay, and alpha is untouched until it reaches
    // zero. Cycle -1 makes cycle 0 count as new, so the first blink has its sound too.
    w.add_widget_update("Blinking", [low, high, period, o, t = -o.init_delay, cycle = -1L](Widget& self, double dt) mutable {
        t += dt;
        if (t < 0) return true;
        const long c = long(std::floor(t / period));
        if (c != cycle) {
            cycle = c;
            // The sound plays at most once per cycle, and a cycle that begins while the widget is
            // out of sight passes silently.
            if (!o.sfx.empty() && self.is_really_visible()) startSound(o.sfx, {.level1 = o.level});
        }
        // x is the position within the cycle, from 0 up to 1, and the cosine leads from low to
        // high and back without a jump. With limits 0.2 and 1.0 and a period of 2, alpha is 0.2 at
        // time 0, 0.6 at 0.5 and 1.0 at 1.
        const double x = t / period - double(c);
        self.alpha = low + (high - low) * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * x));
        return true;
    });
    return w;
}

// ---- fades and entrances -----------------------------------------------------------------------

namespace {

Widget& fade_out(Widget& w, const FadeOptions& o, double delay, double duration, WidgetProcedure then) {
    // Input goes off at once, before any delay, so a widget on its way out no longer takes clicks.
    // The options override the delay and duration that each caller supplies as its defaults.
    DisableInput(w);
    return Fading(w, {.init_delay = o.init_delay.value_or(delay),
                      .duration = o.duration.value_or(duration),
                      .target = 0.0,
                      .ending_action = std::move(then)});
}

WidgetProcedure delete_after(WidgetProcedure ending) {
    return [ending = std::move(ending)](Widget& x) {
        if (ending) ending(x);
        // The delete happens after this frame's update of the widget, not inside it, from
        // the root of the widget's own tree: that root goes on being updated, where the
        // scene graph may not be the tree the widget is in (and asking for it would make
        // it, and make it the parent of every widget made after).
        Widget* root = &x;
        while (root->parent()) root = root->parent();
        std::weak_ptr<Widget> weak = x.shared();
        // A widget that is the root of its own tree cannot do the waiting for its own deletion, so
        // the scene root does. The reference is weak because something else may delete the widget
        // first.
        Delayed(root == &x ? nullptr : root, 0.0, [weak] {
            if (WidgetPtr p = weak.lock()) Delete(*p);
        });
    };
}

}  // namespace

Widget& FadeIn(Widget& w, FadeOptions o) {
    Show(w);
    EnableWidgetInput(w);
    // Alpha drops to zero before the delay starts, so the widget is not seen at its old alpha
    // while waiting. The two calls above undo what FadeOutAndHide leaves behind: a hidden widget
    // with its input off.
    w.alpha = 0.0;
    return Fading(w, {.init_delay = o.init_delay.value_or(1.0), .duration = o.duration.value_or(2.0), .target = 1.0});
}
Widget& FadeOut(Widget& w, FadeOptions o) { return fade_out(w, o, 0.0, 1.0, {}); }
Widget& FadeOutAndHide(Widget& w, FadeOptions o) {
    return fade_out(w, o, 0.0, 1.0, [](Widget& x) { Hide(x); });
}
Widget& FadeOutAndHideSlowly(Widget& w, FadeOptions o) {
    return fade_out(w, o, 1.0, 2.0, [](Widget& x) { Hide(x); });
}
Widget& FadeOutAndDelete(Widget& w, FadeOptions o) { return fade_out(w, o, 0.0, 0.5, delete_after(o.ending_action)); }
Widget& FadeOutAndDeleteSlowly(Widget& w, FadeOptions o) { return fade_out(w, o, 1.0, 2.0, delete_after(o.ending_action)); }
WidgetModifier FadeIn_(FadeOptions o) { return {[o](Widget& w) { FadeIn(w, o); }}; }
WidgetModifier FadeOut_(FadeOptions o) { return {[o](Widget& w) { FadeOut(w, o); }}; }
WidgetModifier FadeOutAndHide_(FadeOptions o) { return {[o](Widget& w) { FadeOutAndHide(w, o); }}; }
WidgetModifier FadeOutAndHideSlowly_(FadeOptions o) { return {[o](Widget& w) { FadeOutAndHideSlowly(w, o); }}; }
WidgetModifier FadeOutAndDelete_(FadeOptions o) { return {[o](Widget& w) { FadeOutAndDelete(w, o); }}; }
WidgetModifier FadeOutAndDeleteSlowly_(FadeOptions o) { return {[o](Widget& w) { FadeOutAndDeleteSlowly(w, o); }}; }

Widget& JumpIn(Widget& w, JumpOptions o) {
    startSound(o.sound, {.level1 = "in", .track = o.track});
    // After the arrival two settle steps hold scale and alpha at 1.0: anything that nudged
    // them meanwhile comes back, and a later jump replaces the hold.
    auto settle = [](auto animate) {
        return [animate](Widget& x) {
            // The first step lasts 0.25 seconds and its ending starts one of 1.0, whose empty
            // ending stops the chain, so the whole entrance takes 2.25 seconds. The functions are
            // captured by value because they run long after JumpIn has returned.
            animate(x, 0.25, [animate](Widget& y) { animate(y, 1.0, {}); });
        };
    };
    auto scale_to_one = [](Widget& x, double d, std::function<void(Widget&)> then) {
        Scaling(x, {.duration = d, .target = 1.0, .ending_action = std::move(then)});
    };
    auto alpha_to_one = [](Widget& x, double d, std::function<void(Widget&)> then) {
        Fading(x, {.duration = d, .target = 1.0, .ending_action = std::move(then)});
    };
    Scaling(w, {.duration = 1.0, .init = 0.01, .target = 1.0, .tweak_ratio = smooth_arrival_curve,
                .ending_action = settle(scale_to_one)});
    Fading(w, {.duration = 1.0, .init = 0.0, .target = 1.0, .tweak_ratio = smooth_arrival_curve,
               .ending_action = settle(alpha_to_one)});
    return w;
}

Widget& JumpOut(Widget& w, JumpOptions o) {
    startSound(o.sound, {.level1 = "out", .track = o.track});
    DisableInput(w);
    Fading(w, {.duration = 0.5, .target = 0.0});
    // Only the scaling carries the ending, so next is called once although two animations finish
    // together. The widget stays in the tree, shrunken and transparent, with its input off.
    Scaling(w, {.duration = 0.5,
                .target = 0.01,
                .ending_action = [next = o.next](Widget&) {
                    if (next) next();
                }});
    return w;
}

Widget& JumpOutAndDelete(Widget& w, JumpOptions o) {
    startSound(o.sound, {.level1 = "out", .track = o.track});
    DisableInput(w);
    Fading(w, {.duration = 0.5, .target = 0.0});
    Scaling(w, {.duration = 0.5, .target = 2.0, .ending_action = [next = o.next](Widget& x) {
                    // Deleted after this frame's update of the widget, then next.
                    std::weak_ptr<Widget> weak = x.shared();
                    Delayed(nullptr, 0.0, [weak, next] {
                        // The widget goes first, so next finds the tree without it. next runs even
                        // when something else has already deleted the widget, so a flow that waits
                        // for it is not left hanging.
                        if (WidgetPtr p = weak.lock()) Delete(*p);
                        if (next) next();
                    });
                }});
    return w;
}

// ---- input ---------------------------------------------------------------------------------

Widget& EnableWidgetInput(Widget& w, bool on) {
    w.enable_input = on;
    return w;
}
Widget& DisableInput(Widget& w) { return EnableWidgetInput(w, false); }
Widget& LockInput(Widget& w) {
    w.lock_input();
    return w;
}
Widget& UnlockInput(Widget& w) {
    w.unlock_input();
    return w;
}
Widget& UseMouseEvent(Widget& w, bool on) {
    w.mouse_event = on;
    return w;
}

void Send(Widget& w, std::string_view event) { w.exec_event(event); }
WidgetModifier Send_(std::string event) {
    return {[event = std::move(event)](Widget& w) { w.exec_event(event); }};
}
WidgetModifier AddEvent(std::string event, WidgetProcedure handler, bool cancel_previous) {
    return {[event = std::move(event), handler = std::move(handler), cancel_previous](Widget& w) {
        w.add_event(event, handler, cancel_previous);
    }};
}
WidgetModifier AddMouseEvents(MouseEvents e) {
    return {[e = std::move(e)](Widget& w) {
        w.mouse_event = true;
        if (e.hoverIn) w.add_event("hoverIn", e.hoverIn);
        if (e.hoverOut) w.add_event("hoverOut", e.hoverOut);
        if (e.click) w.add_event("click", e.click);
    }};
}

WidgetModifier AddKey(int key, Thunk action) {
    return {[key, action = std::move(action)](Widget& w) {
        const auto& signal = glfwKeySignal();
        // Without a key signal at the moment of applying, no listener is made, and none is added
        // later.
        if (!signal) return;
        listen_while_alive<int, bool>(w, *signal, [key, action](Widget& self, const int& k, const bool& pressed) {
            if (pressed && k == key && self.is_input_active() && action) action();
        });
    }};
}

namespace {
WidgetModifier global_click(Thunk action, bool once_only) {
    return {[action = std::move(action), once_only](Widget& w) {
        w.add_widget_update("global-mouse-click", [action, once_only, pressed = make_mouse_pressed()](Widget& self, double) {
            // The predicate must be asked first and on every update, because it remembers the last
            // state. If inactive input were tested before it, a press made meanwhile could count
            // as new once input returns.
            if (!pressed() || !self.is_input_active()) return true;
            action();
            return !once_only;
        });
    }};
}
}  // namespace

WidgetModifier AddGlobalMouseClick(Thunk action) { return global_click(std::move(action), false); }
WidgetModifier AddGlobalOneMouseClick(Thunk action) { return global_click(std::move(action), true); }

PressPredicate make_something_pressed(std::function<bool()> state) {
    // The state is sampled at creation, so a button already down, such as the one that opened this
    // screen, does not count until it is released and pressed again. Polled as down, up, down,
    // down after such a start, it answers false, false, true, false. A press that begins and ends
    // between two polls is missed.
    return [state, was = state()]() mutable {
        const bool now = state();
        const bool edge = now && !was;
        was = now;
        return edge;
    };
}

PressPredicate make_key_pressed(int key) {
    return make_something_pressed([key] { return glfwIsWindowActive() && held_key(key); });
}

PressPredicate make_mouse_pressed() {
    return make_something_pressed([] {
        const Mouse* m = current_mouse()();
        const Pad* p = current_pad()();
        // The device may be absent and its functions unset, so each is tested before it is called.
        // The first pad button counts as a click as well.
        if (m && m->BtnLeft && m->BtnLeft()) return true;
        return p && p->is_Exists && p->is_Exists() && p->Button && p->Button(0);
    });
}

PressPredicate make_pad_button_pressed(int button) {
    return make_something_pressed([button] {
        const Pad* p = current_pad()();
        return p && p->is_Exists && p->is_Exists() && p->Button && p->Button(button);
    });
}

PressPredicate make_key_or_pad_button_pressed(int key, int button) {
    // Key and button form one state, so pressing one while the other is held is not a new press.
    return make_something_pressed([key, button] {
        if (glfwIsWindowActive() && held_key(key)) return true;
        const Pad* p = current_pad()();
        return p && p->is_Exists && p->is_Exists() && p->Button && p->Button(button);
    });
}

// ---- buttons and tips ------------------------------------------------------------------------

WidgetModifier AddButtonSound(std::string name, bool no_select_sound) {
    return {[name = std::move(name), no_select_sound](Widget& w) {
        // An empty name leaves the widget entirely alone, without even turning on its mouse
        // events.
        if (name.empty()) return;
        w.mouse_event = true;
        w.add_event("hoverIn", [name](Widget&) { startSound(name, {.level1 = "hover-in", .track = "button"}); });
        w.add_event("hoverOut", [name](Widget&) { startSound(name, {.level1 = "hover-out", .track = "button"}); });
        if (!no_select_sound) w.add_event("click", [name](Widget&) { startSound(name, {.level1 = "select"}); });
    }};
}

namespace {
// Click and key both run the action, while the widget's input is active.
void add_action(Widget& w, const Thunk& action, std::optional<int> key) {
    // Without an action the key is not listened for either. The click handler tests the input
    // itself because "click" can also be sent from code, as the button frame does.
    if (!action) return;
    w.add_event("click", [action](Widget& self) {
        if (self.is_input_active()) action();
    });
    if (key) AddKey(*key, action).apply(w);
}
}  // namespace

WidgetModifier AddButtonFrame(ButtonFrameOptions o) {
    return {[o](Widget& w) {
        w.mouse_event = true;
        // The default frame is made anew for each widget the modifier is applied to, whereas a
        // frame given in the options is one object shared by all applications.
        WidgetPtr frame = o.frame ? o.frame : make_KorvelBlackButtonFrame(&w);
        frame->name = "frame";
        frame->position = Vec2(0, 0);
        if (o.size) frame->size = *o.size;
        frame->alpha = o.alpha;
        frame->visible = true;
        frame->square_pixels = o.square_pixels;
        // Behind the other children, so that the widget's label stays readable over the frame.
        w.add_child_back(frame);
        // The frame's area answers the pointer for the widget: a click on it is the widget's.
        frame->mouse_event = true;
        Widget* owner = &w;
        frame->add_event("click", [owner](Widget&) { owner->exec_event("click"); });
        Widget* f = frame.get();  // a child: it lives as long as the widget's handlers
        w.add_event("hoverIn", [f, o](Widget&) {
            SetScaleTarget(*f, o.scale, 1.2);
            // The hover alpha is a multiple of the resting one: 0.5 with a scale_alpha of 1.6
            // rises to 0.8, and hoverOut returns to 0.5.
            SetAlphaTarget(*f, o.alpha * o.scale_alpha, 1.2);
        });
        w.add_event("hoverOut", [f, o](Widget&) {
            SetScaleTarget(*f, 1.0, 1.2);
            SetAlphaTarget(*f, o.alpha, 1.2);
        });
        add_action(w, o.action, o.key);
        AddButtonSound(o.sound, o.no_select_sound).apply(w);
    }};
}

WidgetModifier AddButtonAlpha(ButtonAlphaOptions o) {
    return {[o](Widget& w) {
        w.mouse_event = true;
        w.alpha = o.alpha_min;
        w.add_event("hoverIn", [o](Widget& self) { SetAlphaTarget(self, o.alpha_max, 1.2); });
        w.add_event("hoverOut", [o](Widget& self) { SetAlphaTarget(self, o.alpha_min, 1.2); });
        add_action(w, o.action, o.key);
    }};
}

WidgetModifier AddButtonScale(ButtonScaleOptions o) {
    return {[o](Widget& w) {
        w.mouse_event = true;
        SetScale(w, o.scale_min);
        w.add_event("hoverIn", [o](Widget& self) {
            // The growing button must lie over its neighbours, or they would cover its edges. The
            // new order among the siblings remains after the pointer leaves.
            SendToFront(self);
            SetScaleTarget(self, o.scale_max, 1.2);
        });
        w.add_event("hoverOut", [o](Widget& self) { SetScaleTarget(self, o.scale_min, 1.2); });
        add_action(w, o.action, o.key);
    }};
}

WidgetModifier AddTip(TipOptions o) {
    return {[o](Widget& w) {
        w.mouse_event = true;
        Widget* parent = o.parent ? o.parent : &korvel_scene_graph();
        WidgetPtr tip = WidgetContainer({.name = "tip", .layer = KorvelTopLayer, .visible = false, .parent = parent, .position = o.position});
        const double step = o.line_height;
        // Centres the block of lines on the tip's position: three lines at a height of 4 lie at
        // -4, 0 and 4, and a single one at 0. The test for an empty list keeps the unsigned size
        // from wrapping around when 1 is taken off.
        const double top = -0.5 * step * double(o.tip.size() > 0 ? o.tip.size() - 1 : 0);
        for (std::size_t i = 0; i < o.tip.size(); ++i)
            WidgetText({.widget = {.name = "tip-line",
                                   .parent = tip.get(),
                                   .anchor = o.anchor,
                                   .position = {0, top + step * double(i)},
                                   .color = o.color},
                        .font = o.font ? *o.font : kit_font(KitFont::big),
                        .text = o.tip[i],
                        .line_height = o.line_height});
        // The tip belongs to its parent, not to the widget it explains, so the handlers must not
        // keep it alive and check for it each time.
        std::weak_ptr<Widget> weak = tip;
        auto hide = [weak](Widget&) {
            if (WidgetPtr t = weak.lock()) FadeOutAndHide(*t);
        };
        // The tip rises slowly under a lingering pointer and goes a little quicker.
        w.add_event("hoverIn", [weak](Widget&) {
            if (WidgetPtr t = weak.lock()) FadeIn(*t, {.init_delay = 0.0});
        });
        w.add_event("hoverOut", hide);
        w.add_event("click", hide);
        // The tip goes with its widget.
        w.add_event("onDelete", [weak](Widget&) {
            if (WidgetPtr t = weak.lock()) t->remove_from_parent();
        });
        // Covers a widget dropped without Delete, which sends no "onDelete". A shared pointer made
        // with a deleter runs it when the last owner goes, even though the pointer is null; here
        // that is when the widget gives up its references.
        w.add_strong_reference(std::shared_ptr<void>(nullptr, [weak](void*) {
            if (WidgetPtr t = weak.lock()) t->remove_from_parent();
        }));
    }};
}

// ---- text entry ------------------------------------------------------------------------------

std::size_t character_count(std::string_view text) {
    std::size_t n = 0;
    // Counts the bytes that start a character and skips continuation bytes, so the three bytes 61
    // C3 A9 count as two characters.
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

WidgetModifier AddEdition(EditionOptions o) {
    return {[o](Widget& w) {
        // The codes now down, shared by every copy of the handler so that a press and its release
        // meet in the same set.
        auto held = std::make_shared<std::set<int>>();
        auto play = [o](const char* level) {
            if (!o.sound.empty()) startSound(o.sound, {.level1 = level});
        };
        if (const auto& chars = glfwCharSignal())
            listen_while_alive<int, bool>(w, *chars, [o, held, play](Widget& self, const int& code, const bool& pressed) {
                if (!pressed) {
                    held->erase(code);
                    return;
                }
                if (!held->insert(code).second) return;  // the key is still down: a repeat
                // The code was recorded before this test on purpose: a key held since before the
                // input became active is still a repeat and types nothing. Control codes below 32
                // are not text.
                if (!self.is_input_active() || code < 32) return;
                std::string text = GetText(self);
                // The limit counts characters, not bytes, so accented letters cost no more than
                // plain ones. At the limit the key is dropped without sound or event.
                if (o.max_char && character_count(text) >= *o.max_char) return;
                append_utf8(text, remap_char(char32_t(code)));
                SetText(self, plain_text(text));
                play("key");
                // Sent after the text is set, so handlers that read the widget already see the new
                // character.
                self.exec_event("TextUpdate");
            });
        if (const auto& keys = glfwKeySignal())
            listen_while_alive<int, bool>(w, *keys, [play](Widget& self, const int& key, const bool& pressed) {
                // Backspace comes over the key signal, as the character handler drops control
                // codes. No set of held keys is kept here, so each press the signal reports
                // removes one character.
                if (!pressed || key != GLFW_KEY_BACKSPACE || !self.is_input_active()) return;
                std::string text = GetText(self);
                if (text.empty()) return;
                pop_character(text);
                SetText(self, plain_text(text));
                play("backspace");
                self.exec_event("TextUpdate");
            });
    }};
}

}  // namespace korvel
