/*
 * Keeps a tree of widgets, advances it in time, and draws it or finds the widget under a point.
 * Parents own their children through shared pointers, while a child points back with a plain
 * pointer that detaching clears. Each frame update runs down the tree with time scaled by each
 * widget. Drawing and picking share one path: compute_visible_layers_bitfield marks which layers
 * each subtree uses, then walk visits one layer in drawing order and compose turns each widget's
 * placement into the root's frame. The marks must be recomputed after a change of visibility,
 * layer or children, or walk skips or visits the wrong subtrees.
 */
#include "ui/widgets/widget.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/graphic_context.hpp"
#include "platform/render/glx.hpp"

namespace korvel {

// Starts null, so a widget made without a parent before a root is set stays outside any tree and
// lives only through the pointer that make returns.
Setting<Widget*>& widget_root() {
    static Setting<Widget*> s(nullptr);
    return s;
}

namespace {

std::string fresh_name() {
    static std::uint64_t counter = 0;
    // The first name is widget-1. Names given in the options are not checked against these, so a
    // name is not a unique key.
    return "widget-" + std::to_string(++counter);
}

Vec2 mul(const Vec2& a, const Vec2& b) { return {double(a.x) * b.x, double(a.y) * b.y}; }
// Rotation as a complex product.
Vec2 rotate(const Vec2& r, const Vec2& p) {
    // Angles add and lengths multiply: (0, 1) applied to (1, 0) gives (0, 1), a quarter turn.
    // Callers pass unit vectors when they want no change of size.
    return {double(r.x) * p.x - double(r.y) * p.y, double(r.x) * p.y + double(r.y) * p.x};
}

}  // namespace

WidgetPtr Widget::make(const WidgetOptions& o, std::unique_ptr<WidgetObject> object) {
    WidgetPtr w(new Widget());
    w->name = o.name.empty() ? fresh_name() : o.name;
    w->layer = o.layer;
    w->visible = o.visible;
    w->recording = o.recording;
    w->replay_vector = o.replay_vector;
    w->enable_input = o.enable_input;
    w->mouse_event = o.mouse_event;
    // Stays unset when no flag is given, which compose reads as 0, meaning inherit everything. The
    // general flag gives -1, which has all bits set, so the single flags add nothing to it.
    if (o.dont_inherit || o.dont_inherit_alpha || o.dont_inherit_scale || o.dont_inherit_position ||
        o.dont_inherit_rotation)
        w->dont_inherit = (o.dont_inherit ? -1 : 0) | (o.dont_inherit_alpha ? Widget_alpha_bit : 0) |
                          (o.dont_inherit_scale ? Widget_scale_bit : 0) |
                          (o.dont_inherit_position ? Widget_position_bit : 0) |
                          (o.dont_inherit_rotation ? Widget_rotation_bit : 0);
    w->manual_update = o.manual_update;
    w->back_child = o.back_child;
    w->square_pixels = o.square_pixels;
    w->reference_positions = o.reference_positions;
    w->size = o.size;
    w->anchor = o.anchor;
    w->position = o.position;
    w->scale = o.scale;
    // An explicit rotation vector wins over an angle. With neither, rotation stays empty and
    // drawing skips the turn.
    if (o.rotation) {
        w->rotation = o.rotation;
    } else if (o.angle) {
        // Angles are clockwise on the screen: the y axis points down.
        double a = -degree_to_radian(*o.angle);
        // An angle of 90 is stored as (0, -1); drawn_angle negates once more and hands 90 back to
        // the renderer.
        w->rotation = Vec2(std::cos(a), std::sin(a));
    }
    w->alpha = o.alpha;
    w->color = o.color;
    w->time_factor = o.time_factor;
    // A plain WidgetObject stands in when none is given.
    w->object_ = object ? std::move(object) : std::make_unique<WidgetObject>();
    Widget* parent = o.parent ? o.parent : widget_root()();
    // Must come after back_child is set, because add_child reads it to choose the end of the list.
    if (parent) parent->add_child(w);
    return w;
}

Widget::~Widget() {
    // Children outliving this widget (held elsewhere) must not point back at it.
    for (auto& c : children_) c->parent_ = nullptr;
}

// ---- tree

void Widget::detach_child(Widget* child) {
    // A widget that is not in the list is left alone, its parent pointer included.
    auto it = std::find_if(children_.begin(), children_.end(), [&](const WidgetPtr& c) { return c.get() == child; });
    if (it != children_.end()) {
        WidgetPtr keep = *it;  // the child may die only after the list is consistent
        children_.erase(it);
        keep->parent_ = nullptr;
    }
}

void Widget::add_child(const WidgetPtr& child) {
    // Keeps the order walk depends on: back children first in children_, front children after
    // them.
    if (child->back_child)
        add_child_back(child);
    else
        add_child_front(child);
}

void Widget::add_child_front(const WidgetPtr& child) {
    // Holds a reference of its own: detaching may drop the old parent's pointer, which could be
    // the last one or the very one that child refers to.
    WidgetPtr keep = child;
    if (keep->parent_) keep->parent_->detach_child(keep.get());
    keep->back_child = false;
    keep->parent_ = this;
    children_.push_back(keep);
}

void Widget::add_child_back(const WidgetPtr& child) {
    WidgetPtr keep = child;
    if (keep->parent_) keep->parent_->detach_child(keep.get());
    keep->back_child = true;
    keep->parent_ = this;
    // The latest back child goes first in the list and is therefore drawn beneath the earlier
    // ones.
    children_.insert(children_.begin(), keep);
}

void Widget::remove_from_parent() {
    // The parent's pointer may be the last, and then this widget is destroyed before the call
    // returns. A caller that still needs it must hold a pointer.
    if (parent_) parent_->detach_child(this);
}

WidgetPtr Widget::shared() {
    // Finds the owning pointer in the parent's list, so a widget without a parent gets an empty
    // one even when somebody else holds it.
    if (!parent_) return {};
    for (auto& c : parent_->children_)
        if (c.get() == this) return c;
    return {};
}

void Widget::move_to_front() {
    // Detaches and adds again, which also clears back_child: the widget ends up in front of its
    // parent as well as its siblings.
    if (Widget* p = parent_) p->add_child_front(shared());
}
void Widget::move_to_back() {
    // Sets back_child too, so the widget is then drawn before its parent.
    if (Widget* p = parent_) p->add_child_back(shared());
}
void Widget::move_in_front_of_children() {
    // Marking all the children alike keeps back children ahead of front ones without reordering.
    // Children added later follow their own flag.
    for (auto& c : children_) c->back_child = true;
}
void Widget::move_behind_children() {
    for (auto& c : children_) c->back_child = false;
}

std::vector<Widget*> Widget::descendants() const {
    // Each child is followed by its own subtree: children A and B, with A1 under A, give A, A1, B.
    // The plain pointers hold only while the tree stays as it is.
    std::vector<Widget*> out;
    for (auto& c : children_) {
        out.push_back(c.get());
        auto sub = c->descendants();
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

std::vector<Widget*> Widget::lineage() const {
    std::vector<Widget*> out;
    // Nearest parent first, root last, this widget not included.
    for (Widget* p = parent_; p; p = p->parent_) out.push_back(p);
    return out;
}

std::vector<Widget*> Widget::path() const {
    std::vector<Widget*> out = lineage();
    // Turned round to run from the root down, with this widget at the end.
    std::reverse(out.begin(), out.end());
    out.push_back(const_cast<Widget*>(this));
    return out;
}

Rect Widget::rect() const {
    // Takes position as the centre, in the parent's units, and leaves anchor, scale and rotation
    // out. Position (1, 2) with size (4, 2) gives (-1, 1) to (3, 3).
    double hw = size.x * 0.5, hh = size.y * 0.5;
    return {position.x - hw, position.y - hh, position.x + hw, position.y + hh};
}

Vec2 Widget::attach_position(const std::string& point) const {
    // Reference points are fractions of the size. An unknown name falls back to one half: size (4,
    // 2) gives (2, 1).
    Vec2 rel{0.5, 0.5};
    if (auto it = reference_positions.find(point); it != reference_positions.end()) rel = it->second;
    return mul(rel, size);
}

// ---- state

bool Widget::is_really_visible() const {
    for (const Widget* w = this; w; w = w->parent_)
        if (!w->visible) return false;
    return true;
}

std::optional<int> Widget::effective_layer() const {
    // The nearest layer set on the way up wins, this widget's own first; nothing is returned when
    // no ancestor has one.
    for (const Widget* w = this; w; w = w->parent_)
        if (w->layer) return w->layer;
    return std::nullopt;
}

bool Widget::is_input_active() const {
    for (const Widget* w = this; w; w = w->parent_) {
        if (auto b = std::get_if<bool>(&w->enable_input); b && !*b) return false;
        // A lock on an ancestor blocks the whole subtree beneath it.
        if (w->input_lock != 0) return false;
    }
    return true;
}

// ---- updates

void Widget::update(double dt) {
    // Children receive this scaled time, so factors multiply down the tree: 0.5 under 2 runs at
    // normal speed, and 0 freezes the subtree.
    double d = dt * time_factor;
    if (auto* left = std::get_if<double>(&enable_input)) {
        if (d > *left)
            enable_input = true;
        else
            *left -= d;
    }
    // Copies: an update may add or delete children and updates.
    auto kids = children_;
    // Children run before this widget's own updates and its object. One with manual_update is left
    // for other code to advance.
    for (auto& c : kids)
        if (!c->manual_update) c->update(d);
    // Drops what finished or was cancelled since the last sweep. Entries marked during the loop
    // below stay in updates_ until the next call.
    std::erase_if(updates_, [](const auto& u) { return u->to_delete; });
    auto list = updates_;
    for (auto& u : list) {
        // The copied list shares its entries with updates_, so an update cancelled by an earlier
        // one in this frame is still skipped. One added during the loop first runs on the next
        // call.
        if (u->to_delete) continue;
        if (!u->f(*this, d)) u->to_delete = true;
    }
    if (object_) object_->update(*this, d);
}

void Widget::add_widget_update(std::string cls, UpdateFn f) {
    // Newest first, so a tween started now sets its value after older ones this frame.
    updates_.insert(updates_.begin(), std::make_shared<WidgetUpdate>(WidgetUpdate{std::move(cls), std::move(f)}));
}

void Widget::cancel_updates(std::string_view cls) {
    // Only marks the entries, so an update may cancel its own class while the list is being run.
    for (auto& u : updates_)
        if (u->cls == cls) u->to_delete = true;
}

UpdateFn every_time(std::function<void()> thunk) {
    return [thunk = std::move(thunk)](Widget&, double) {
        thunk();
        // Answering true keeps the update for the next frame; false, as in once, ends it.
        return true;
    };
}
UpdateFn every_time_dt(std::function<void(double)> f) {
    return [f = std::move(f)](Widget&, double dt) {
        f(dt);
        return true;
    };
}
UpdateFn once(std::function<void()> thunk) {
    return [thunk = std::move(thunk)](Widget&, double) {
        thunk();
        return false;
    };
}
UpdateFn once_dt(std::function<void(double)> f) {
    return [f = std::move(f)](Widget&, double dt) {
        f(dt);
        return false;
    };
}
UpdateFn delayed(double delay, std::function<void()> thunk) {
    return [delay, thunk = std::move(thunk), sum = 0.0](Widget&, double dt) mutable {
        // Time adds up in the function object itself. With a delay of 1.0 and steps of 0.4 the
        // thunk runs on the third update, at 1.2; a delay of 0 runs it on the first.
        sum += dt;
        if (sum < delay) return true;
        thunk();
        return false;
    };
}
UpdateFn ratio_to_time(std::function<void(double)> f, double duration) {
    return [f = std::move(f), duration, sum = 0.0](Widget&, double dt) mutable {
        sum += dt;
        // A duration of zero or less jumps straight to the end. The clamp makes the last call pass
        // exactly 1.0 even when the step overshoots: duration 1 with steps of 0.4 gives 0.4, 0.8,
        // 1.0.
        double r = duration > 0 ? sum / duration : 1.0;
        r = std::clamp(r, 0.0, 1.0);
        f(r);
        return r < 1.0;
    };
}

WidgetTween<double> make_managed_lerp_maker_generic(const std::string& name) {
    // Works through get_value and set_value, so a name the object handles is tweened there and any
    // other in the dictionary. From 2 to 6, a ratio of 0.25 gives 3.
    return make_managed_lerp_maker<double>(
        [name](Widget& w) { return w.get_value(name).to_number(); },
        [name](Widget& w, const double& v) { w.set_value(name, Value(v)); },
        [](const double& a, const double& b, double r) { return a + (b - a) * r; }, name);
}

WidgetModifier with_update(std::string cls, UpdateFn f) {
    // Passes copies, so one modifier applied to several widgets gives each its own elapsed time in
    // updates such as delayed.
    return {[cls = std::move(cls), f = std::move(f)](Widget& w) { w.add_widget_update(cls, f); }};
}
WidgetModifier with_event(std::string event, EventHandler h) {
    return {[event = std::move(event), h = std::move(h)](Widget& w) { w.add_event(event, h); }};
}

// ---- events and values

void Widget::add_event(const std::string& event, EventHandler h, bool cancel_previous) {
    auto& list = events_[event];
    // Cancelling drops the earlier handlers of this event only, never the object's own handler.
    if (cancel_previous) list.clear();
    // Newest first, which is the order exec_event calls them in.
    list.insert(list.begin(), std::move(h));
}

void Widget::exec_event(std::string_view event) {
    // The object's handler runs before the added ones and does not replace them.
    if (object_)
        if (auto f = object_->get_event(*this, event)) f(*this);
    auto it = events_.find(event);
    if (it == events_.end()) return;
    // Changes made by a handler count from the next exec_event; one cancelled now still runs this
    // time.
    auto handlers = it->second;  // a handler may add or cancel handlers
    for (auto& h : handlers) h(*this);
}

Value Widget::get_value(std::string_view key) {
    // The object's getter hides a dictionary entry of the same key.
    if (object_)
        if (auto g = object_->getter(*this, key)) return g();
    // A widget that never had a value stored answers false without a warning; the warning below
    // needs a dictionary that lacks the key.
    if (!dictionary_) return Value(false);
    auto it = dictionary_->find(key);
    if (it == dictionary_->end()) {
        // A misspelt name must not end the game; say which widget asked for what.
        std::fprintf(stderr, "Warning: widget %s has no value %.*s\n", name.c_str(), int(key.size()), key.data());
        return Value(false);
    }
    return it->second;
}

void Widget::set_value(std::string_view key, const Value& v) {
    if (object_)
        if (auto s = object_->setter(*this, key)) {
            // A value the object takes is not stored in the dictionary as well, so
            // dictionary_get_value will not see it.
            s(v);
            return;
        }
    dictionary_set_value(key, v);
}

Value Widget::dictionary_get_value(std::string_view key) const {
    // Bypasses the object and answers an empty Value for a missing key, where get_value answers
    // false.
    if (!dictionary_) return Value();
    auto it = dictionary_->find(key);
    return it == dictionary_->end() ? Value() : it->second;
}

void Widget::dictionary_set_value(std::string_view key, const Value& v) {
    // The dictionary is created on the first write.
    if (!dictionary_) dictionary_.emplace();
    dictionary_->insert_or_assign(std::string(key), v);
}

void Widget::remove_strong_reference(const std::shared_ptr<void>& p) {
    // Removes one match only, so a reference added twice needs two removals.
    auto it = std::find(strong_refs_.begin(), strong_refs_.end(), p);
    if (it != strong_refs_.end()) strong_refs_.erase(it);
}

WidgetPtr widget_index(const std::vector<WidgetPtr>& list, std::size_t index) {
    // A null entry is treated like an index past the end.
    if (index < list.size() && list[index]) return list[index];
    std::fprintf(stderr, "Warning: widget %zu not found!!!\n", index);
    return WidgetContainer();
}

// ---- drawing and picking

WidgetComposed compose(const WidgetComposed& p, const Widget& w) {
    int bits = w.dont_inherit.value_or(0);
    WidgetComposed c;
    // Alpha multiplies down the tree: 0.5 under 0.5 gives 0.25. A colour is replaced whole by the
    // nearest one set.
    c.alpha = (bits & Widget_alpha_bit) ? w.alpha : w.alpha * p.alpha;
    c.color = w.color ? *w.color : p.color;
    // The anchor point of the box lies at the position: the centre is offset from it.
    Vec2 centre{w.position.x - (w.anchor.x - 0.5) * w.size.x * w.scale.x,
                w.position.y - (w.anchor.y - 0.5) * w.size.y * w.scale.y};
    // The same order as drawing (translate, scale, rotate by the drawn angle), so a child
    // sits where its parent's frame puts it.
    Vec2 offset = mul(p.scale, p.rotation ? complex_dual_mul(*p.rotation, centre) : centre);
    // Without inheritance the centre is used as it stands, free of the parent's scale and rotation
    // too. With an unrotated parent at x 10 and scale 2, a centre at 3 lands at 16.
    c.position = (bits & Widget_position_bit) ? centre : Vec2(double(p.position.x) + offset.x, double(p.position.y) + offset.y);
    c.scale = (bits & Widget_scale_bit) ? w.scale : mul(p.scale, w.scale);
    if (w.square_pixels != SquarePixels::none) {
        // The chosen axis gives its magnitude to both while each keeps its sign, so a mirrored
        // widget stays mirrored: (2, -3) by the x axis becomes (2, -2).
        double m = std::fabs(w.square_pixels == SquarePixels::x_axis ? c.scale.x : c.scale.y);
        c.scale = Vec2(std::copysign(m, c.scale.x), std::copysign(m, c.scale.y));
    }
    if (bits & Widget_rotation_bit)
        c.rotation = w.rotation;
    else if (p.rotation && w.rotation)
        c.rotation = rotate(*p.rotation, *w.rotation);
    else
        c.rotation = p.rotation ? p.rotation : w.rotation;
    return c;
}

void Widget::compute_visible_layers_bitfield() {
    auto visit = [](auto& self, Widget& w, std::optional<int> inherited) -> std::uint32_t {
        // Descendants of a hidden widget keep their old marks, which is harmless because walk
        // stops at the zero here.
        if (!w.visible) return w.visible_layers_bitfield = 0;
        std::optional<int> eff = w.layer ? w.layer : inherited;
        std::uint32_t bits = 0;
        for (auto& c : w.children_) bits |= self(self, *c, eff);
        // Bit n stands for layer n: a widget on layer 2 with a child on layer 5 gets 4 + 32 = 36.
        // A widget with no layer, or one outside 0 to 31, adds no bit and is not visited itself.
        if (eff && *eff >= 0 && *eff < 32) bits |= 1u << *eff;
        return w.visible_layers_bitfield = bits;
    };
    // The subtree may start below the root, so the layer it would inherit is looked up first.
    std::optional<int> inherited = parent_ ? parent_->effective_layer() : std::nullopt;
    visit(visit, *this, inherited);
}

// Depth first in drawing order; visit(w, composed, in_layer) answers true to stop.
template <class F>
bool Widget::walk(int layer, const WidgetComposed& parent, F& visit) {
    // The layer must be within 0 to 31 for the shift to be valid.
    if (!(visible_layers_bitfield & (1u << layer))) return false;
    WidgetComposed c = compose(parent, *this);
    auto kids = children_;
    std::size_t i = 0;
    // Stops at the first front child, relying on back children being grouped at the start.
    for (; i < kids.size() && kids[i]->back_child; ++i)
        if (kids[i]->walk(layer, c, visit)) return true;
    // The bit may come from a descendant alone, so the widget's own layer is checked before it is
    // visited.
    if (effective_layer() == layer && visit(*this, c)) return true;
    for (; i < kids.size(); ++i)
        if (kids[i]->walk(layer, c, visit)) return true;
    return false;
}

void Widget::draw(int layer, const DrawCallback& cb, const Vec2& root_scale) {
    WidgetComposed start;
    start.scale = root_scale;
    auto visit = [&](Widget& w, const WidgetComposed& c) {
        // Answering false keeps the walk going through the whole layer.
        cb(w, c);
        return false;
    };
    walk(layer, start, visit);
}

namespace {
// The angle drawn for a composed rotation, in degrees.
double drawn_angle(const Vec2& r) { return -radian_to_degree(std::atan2(r.y, r.x)); }
}  // namespace

void Widget::render(int layer, const Vec2& root_scale) {
    draw(
        layer,
        [](Widget& w, const WidgetComposed& c) {
            // Composed alpha may exceed 1, for instance 2 times 0.8, and is capped only for
            // drawing.
            glxColor(c.color, std::min(c.alpha, 1.0));
            // The composed placement already includes the ancestors, so each widget starts from
            // the same matrix and its children must not be drawn inside this push.
            glxPushMatrix();
            glxTranslatef(c.position.x, c.position.y, 0);
            glxScalef(c.scale.x, c.scale.y, 1);
            if (c.rotation) glxRotateZf(float(drawn_angle(*c.rotation)));
            if (w.object_) w.object_->render_composed(w, c);
            glxPopMatrix();
        },
        root_scale);
}

Vec2 Widget::root_scale(const GraphicContext& ctx) const {
    // Measured at distance 10, where render_context places the drawing. A visible area of 8 by 6
    // and a size of (2, 2) give (4, 3), so the root fills the screen; both size components must be
    // non-zero.
    Rect r = ctx.screen_rect_at(10.0);
    return {width(r) / size.x, height(r) / size.y};
}

void Widget::render_context(GraphicContext& ctx) {
    // Fixed when the drawing is queued: a size changed between here and rendering takes effect
    // from the next call.
    Vec2 rs = root_scale(ctx);
    compute_visible_layers_bitfield();
    // The queued drawing holds the tree weakly through its owner: a screen deleted before
    // the context renders is simply not drawn.
    Widget* self = this;
    for (int layer = 0; layer < 32; ++layer) {
        if (!(visible_layers_bitfield & (1u << layer))) continue;
        // A layer drawn over the depth keeps it off after the widget, for whatever follows
        // the widget there.
        const bool over_depth = ctx.is_over_depth_layer(layer);
        ctx.add_to_render(layer, Vec3(0, 0, 0), [self, layer, rs, over_depth] {
            glxMatrixMode(GLX_MODELVIEW);
            glxPushMatrix();
            glxLoadIdentity();
            // The distance must match the one root_scale measures at, or the root no longer fits
            // the screen.
            glxTranslatef(0, 0, -10);
            glxEnable(GLX_BLEND);
            glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
            // Inside a layer the order of the walk decides what covers what, not depth.
            glxDisable(GLX_DEPTH_TEST);
            glxDisable(GLX_ALPHA_TEST);
            glxColor4f(1, 1, 1, 1);
            glxDepthMask(false);
            self->render(layer, rs);
            // The layer's own settings again: a widget may share its layer with the game's
            // solids, which are drawn after it and must write their depth.
            if (!over_depth) {
                glxEnable(GLX_DEPTH_TEST);
                glxDepthMask(true);
            }
            glxEnable(GLX_ALPHA_TEST);
            glxPopMatrix();
        });
    }
}

Widget* Widget::find_widget_at(const Vec2& point, const Vec2& scale) {
    compute_visible_layers_bitfield();
    WidgetComposed start;
    start.scale = scale;
    // The point is in the units of this widget's position: bring it into the walk's.
    Vec2 p = mul(scale, point);
    // Later hits overwrite earlier ones, so the result is the last in drawing order: a higher
    // layer beats a lower one, and a front child beats its parent. It stays null when nothing is
    // hit.
    Widget* found = nullptr;
    auto visit = [&](Widget& w, const WidgetComposed& c) {
        if (!w.mouse_event) return false;
        // The exact inverse of the drawing transform: translate, scale, then rotate.
        Vec2 d{double(p.x) - c.position.x, double(p.y) - c.position.y};
        // A widget flattened to zero on an axis covers no area and would divide by zero below.
        if (c.scale.x == 0 || c.scale.y == 0) return false;
        Vec2 l{d.x / c.scale.x, d.y / c.scale.y};
        if (c.rotation) {
            // The opposite of the drawn angle undoes the turn. Going through the angle ignores the
            // vector's length, just as drawing does.
            double a = -degree_to_radian(drawn_angle(*c.rotation));
            l = rotate(Vec2(std::cos(a), std::sin(a)), l);
        }
        // In the widget's own frame the box is centred on zero and its edges count as inside: size
        // (2, 1) is hit up to 1 across and 0.5 down.
        if (std::fabs(l.x) <= w.size.x * 0.5 && std::fabs(l.y) <= w.size.y * 0.5) found = &w;
        return false;
    };
    for (int layer = 0; layer < 32; ++layer)
        if (visible_layers_bitfield & (1u << layer)) walk(layer, start, visit);
    return found;
}

bool Widget::is_any_widget_findable(const Vec2& scale) {
    compute_visible_layers_bitfield();
    WidgetComposed start;
    start.scale = scale;
    // Answering true ends the walk at the first visible widget that takes the mouse. No point is
    // tested, so scale does not affect the answer.
    auto visit = [](Widget& w, const WidgetComposed&) { return w.mouse_event; };
    for (int layer = 0; layer < 32; ++layer)
        if ((visible_layers_bitfield & (1u << layer)) && walk(layer, start, visit)) return true;
    return false;
}

}  // namespace korvel
