/*
 * Polls the mouse once per update and turns its state into widget events. The pointer is mapped
 * into the frame of the parent widget, whose subtree is hit tested; press, drag and release events
 * go to the mouse widget itself, enter and leave to the parent, click and hover to the widgets
 * under the pointer. Edges come from comparing with the last completed update, so that state is
 * stored after the events are sent.
 */
#include "ui/widgets/widget_mouse.hpp"

#include <algorithm>

#include "graphics/graphic_context.hpp"

namespace korvel {

namespace {

// Whether w is still attached, through every ancestor, to the tree the router serves.
bool still_in_tree(Widget* w, Widget* root) {
    for (Widget* p = w; p; p = p->parent())
        if (p == root) return true;
    return false;
}

Widget* tree_root(Widget* w) {
    while (w->parent()) w = w->parent();
    return w;
}

std::weak_ptr<Widget> weak_of(Widget* w) {
    if (!w) return {};
    return w->shared();
}

}  // namespace

// Goes through fractions of the screen: a pointer at (0.25, 0.9) flips to (0.25, 0.1), which in a
// 120 x 75 rectangle centred on the origin is (-30, -30).
Vec2 WidgetMouseObject::pointer_in(const Rect& screen_rect, const Vec2& mouse, const Rect& parent_rect) {
    Vec2 l = global_to_local(screen_rect, mouse);
    // The mouse's y grows upwards, the widget frame's downwards.
    l.y = float(1.0 - l.y);
    return local_to_global(parent_rect, l);
}

void WidgetMouseObject::forget_gone(Widget& self) {
    Widget* root = tree_root(&self);
    // The expiry test must come first: still_in_tree follows the raw pointer, which dangles once
    // the widget is freed.
    if (hover_ && (hover_ref_.expired() || !still_in_tree(hover_, root))) hover_ = nullptr, hover_ref_.reset();
    if (pressed_ && (pressed_ref_.expired() || !still_in_tree(pressed_, root))) pressed_ = nullptr, pressed_ref_.reset();
}

void WidgetMouseObject::update(Widget& self, double) {
    forget_gone(self);
    const Mouse* mouse = current_mouse()();
    GraphicContext* ctx = current_context()();
    Widget* parent = self.parent();
    if (!parent || !mouse || !ctx) return;
    bool locked = mouse->is_Lock ? mouse->is_Lock() : false;

    Rect pr = parent->global_rect();
    // Pixels per parent unit: a 1200 x 750 context over a 120 x 75 parent gives (10, -10).
    current_scale_ = Vec2(ctx->size.x / width(pr), -(ctx->size.y / height(pr)));
    Vec2 position = pointer_in(mouse->ScreenRect(), Vec2(mouse->X(), mouse->Y()), pr);
    bool button = mouse->BtnLeft();

    bool findable = parent->is_any_widget_findable(current_scale_);
    if (findable != cursor_needed_) {
        cursor_needed_ = findable;
        self.exec_event(findable ? "cursor-needed" : "cursor-not-needed");
    }
    // A lock freezes the button and hover state, so a release made meanwhile is noticed on the
    // first unlocked update.
    if (locked) return;

    delta_position_ = Vec2(double(position.x) - previous_position_.x, double(position.y) - previous_position_.y);
    bool just_pressed = button && !was_down_;
    Vec2 rel = global_to_local(pr, position);
    bool inside = rel.x >= 0 && rel.x <= 1 && rel.y >= 0 && rel.y <= 1;

    // The hit test works in the units of the parent's position, the frame the pointer
    // was mapped into, with a scale whose y is negative like the drawing's.
    Widget* hit = parent->find_widget_at(position, current_scale_);
    // Handlers below may delete these widgets, so both are held until the update ends.
    WidgetPtr hit_keep = hit ? hit->shared() : nullptr;
    WidgetPtr parent_keep = parent->shared();

    if (inside && !was_inside_) parent->exec_event("mouse-enter");
    if (!inside && was_inside_) parent->exec_event("mouse-leave");

    if (just_pressed) {
        pressed_ = hit;
        pressed_ref_ = weak_of(hit);
        self.exec_event("down");
    } else if (button) {
        if (was_down_ && inside && was_inside_) self.exec_event("dragging");
    } else if (was_down_) {
        forget_gone(self);  // a handler of this very update may have deleted it
        // hover_ is still the previous update's hit here, so a click needs the press and that hit
        // to be the same widget.
        if (pressed_ && pressed_ == hover_) {
            WidgetPtr keep = pressed_ref_.lock();
            if (keep) keep->exec_event("click");
        }
        self.exec_event("up");
    }

    forget_gone(self);
    if (hit && !still_in_tree(hit, tree_root(&self))) hit = nullptr, hit_keep.reset();
    if (hit != hover_) {
        std::vector<WidgetPtr> old_path, new_path;
        if (hover_)
            for (Widget* w : hover_->path()) old_path.push_back(w->shared());
        if (hit)
            for (Widget* w : hit->path()) new_path.push_back(w->shared());
        // Ancestors common to both paths get no event: moving from root/a/b to root/a/c sends
        // hoverOut to b, then hoverIn to c. Leaving runs from the deepest widget up, entering from
        // the outermost down.
        std::size_t common = 0;
        while (common < old_path.size() && common < new_path.size() && old_path[common] == new_path[common]) ++common;
        for (std::size_t i = old_path.size(); i > common; --i)
            if (old_path[i - 1]) old_path[i - 1]->exec_event("hoverOut");
        for (std::size_t i = common; i < new_path.size(); ++i)
            if (new_path[i]) new_path[i]->exec_event("hoverIn");
    }
    hover_ = hit;
    hover_ref_ = weak_of(hit);
    previous_position_ = position;
    was_down_ = button;
    was_inside_ = inside;
    self.position = position;
}

std::function<Value()> WidgetMouseObject::getter(Widget&, std::string_view name) {
    // The returned functions read the fields when called, and must not outlive this object.
    if (name == "down?") return [this] { return Value(was_down_); };
    if (name == "inside?") return [this] { return Value(was_inside_); };
    if (name == "delta-position") return [this] { return Value(delta_position_); };
    if (name == "current-scale") return [this] { return Value(current_scale_); };
    if (name == "cursor-needed?" || name == "any-activity?") return [this] { return Value(cursor_needed_); };
    return [] { return Value(); };
}

WidgetPtr WidgetMouse(const WidgetOptions& o) { return Widget::make(o, std::make_unique<WidgetMouseObject>()); }

}  // namespace korvel
