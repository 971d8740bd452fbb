// The pointer router: a widget kind that turns the current mouse into widget events for
// the widgets of its parent (enter and leave, down, dragging, click, up, hover in and out)
// and says whether the parent holds anything that wants a cursor.
//
// The mouse answers positions in its ScreenRect with y growing upwards; widget frames grow
// downwards, so the router flips y when it maps the pointer into the parent's rectangle.
#pragma once

#include "ui/widgets/widget.hpp"

namespace korvel {

class WidgetMouseObject : public WidgetObject {
public:
    void update(Widget& self, double dt) override;
    std::function<Value()> getter(Widget& self, std::string_view name) override;

    // The pointer in the parent's frame, from a mouse position in its screen rectangle.
    static Vec2 pointer_in(const Rect& screen_rect, const Vec2& mouse, const Rect& parent_rect);

    Widget* hover() const { return hover_; }
    Widget* pressed() const { return pressed_; }

private:
    // Held as weak pointers: a widget deleted while hovered or pressed is forgotten, and
    // so is one whose screen (any ancestor) was deleted.
    std::weak_ptr<Widget> hover_ref_, pressed_ref_;
    Widget* hover_ = nullptr;
    Widget* pressed_ = nullptr;
    bool was_down_ = false;
    bool was_inside_ = false;
    Vec2 previous_position_{0, 0};
    Vec2 delta_position_{0, 0};
    Vec2 current_scale_{1, 1};
    bool cursor_needed_ = false;
    void forget_gone(Widget& self);
};

WidgetPtr WidgetMouse(const WidgetOptions& o = {});

}  // namespace korvel
