/*
 * Draws the game's own pointer: an arrow that follows the mouse and sheds drifting sparks while it
 * moves. A per-frame update converts the mouse position into the root widget's coordinates, and
 * the distance since the last frame decides whether a spark appears and how bright it is. The
 * cursor starts hidden; events from the root's KorvelMouse child fade it in and out, so that child
 * has to exist before the cursor is installed.
 */
#include "menus/session/game_cursor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/curves.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/session/session_services.hpp"
#include "physics/dynamics/resources.hpp"
#include "ui/widgets/widget_mouse.hpp"

namespace korvel {

// The angle covers half a turn, 0 to pi, so the y velocity is never negative. A step of 0.5 gives
// alpha 0.5, while a step of 4 is capped at 1.
CursorSpark make_cursor_spark(double step, Random& r) {
    const double length = random_interval(r, 0.0, 10.0), angle = random_interval(r, 0.0, std::numbers::pi);
    return {.velocity = {length * std::cos(angle), length * std::sin(angle)},
            .spin = random_interval(r, 100000.0, 200000.0),
            .scale = random_interval(r, 0.8, 2.0),
            .alpha = std::clamp(step, 0.1, 1.0)};
}

namespace {

struct CursorState {
    Random random{20251216};
    Vec2 last{0, 0};
    double wait = 0.0;
    bool placed = false;
};

// Sparks hang on the root, not on the cursor, so they drift from where they were born while the
// cursor moves on. The one-second fade ends by deleting the spark, which also cuts the 1800-second
// rotation short.
void spark(Widget& root, Vec2 at, double step, Random& r) {
    const CursorSpark s = make_cursor_spark(step, r);
    WidgetOptions wo;
    wo.parent = &root;
    wo.name = "spark";
    wo.size = {5, 5};
    wo.position = at;
    wo.layer = KorvelCursorLayer;
    wo.alpha = 0.0;
    wo.scale = {0, 0};
    WidgetPtr w = WidgetImage({.widget = wo, .texture = kit_opaque_texture("particleSpark"), .additive = true});
    const Vec2 v = s.velocity;
    w->add_widget_update("drift", [v](Widget& self, double dt) {
        self.position = self.position + Vec2(v.x * dt, v.y * dt);
        return true;
    });
    Rotating(*w, {.duration = 1800.0, .target = s.spin});
    Scaling(*w, {.duration = 1.0, .init = 0.0, .target = s.scale, .tweak_ratio = to_curve(make_curveT01("za"))});
    Fading(*w, {.duration = 1.0, .init = 0.0, .target = s.alpha, .tweak_ratio = to_curve(make_curveT01("azzzrmfa")),
                .ending_action = [](Widget& x) { Delete(x); }});
}

}  // namespace

WidgetPtr install_game_cursor(Widget& root) {
    WidgetOptions wo;
    wo.parent = &root;
    wo.name = "Cursor";
    wo.layer = KorvelCursorLayer;
    wo.visible = false;
    wo.square_pixels = SquarePixels::y_axis;
    wo.scale = {0, 0};
    WidgetPtr cursor = WidgetContainer(wo);
    WidgetOptions ao;
    ao.parent = cursor.get();
    ao.name = "Arrow";
    ao.size = {9.143, 9.143};
    // The arrow's tip is its top-left corner: there the pointer is.
    ao.anchor = {0.1, 0.08};
    WidgetImage({.widget = ao, .texture = kit_texture("arrowVector")});

    auto st = std::make_shared<CursorState>();
    Widget* root_widget = &root;
    cursor->add_widget_update("follow", [st, root_widget](Widget& self, double dt) {
        const Mouse* m = current_mouse()();
        if (!m || !m->X || !m->Y || !m->ScreenRect) return true;
        const Vec2 p = WidgetMouseObject::pointer_in(m->ScreenRect(), {m->X(), m->Y()}, root_widget->rect());
        self.position = p;
        const double step = length(p - st->last);
        st->last = p;
        // The first reading only sets last. Measured from the initial (0, 0), a pointer at (300,
        // 400) would count as a step of 500 and throw a spark at full alpha.
        if (!st->placed) {
            st->placed = true;
            return true;
        }
        // The wait between sparks is 0.015 to 0.025 s. With frames of 0.016 s, a wait of 0.020
        // leaves 0.004 after one frame, so the next spark comes on the second.
        st->wait -= dt;
        if (self.visible && step > 0.2 && st->wait <= 0.0) {
            spark(*root_widget, p, step, st->random);
            st->wait = random_interval(st->random, 0.015, 0.025);
            const Rect r = m->ScreenRect();
            if (m->X() > r.x0 && m->X() < r.x1 && m->Y() > r.y0 && m->Y() < r.y1) startSound("cursor-star");
        }
        return true;
    });
    std::weak_ptr<Widget> weak = cursor;
    auto shown = [weak](bool on) {
        auto c = weak.lock();
        if (!c) return;
        cursor_needed(on);
        if (on) {
            c->cancel_updates("Fading");
            FadeIn(*c, {.init_delay = 0.0, .duration = 0.3});
            SetScaleTarget(*c, 1.0, 0.3);
        } else {
            FadeOutAndHide(*c, {.init_delay = 0.0, .duration = 0.3});
            SetScaleTarget(*c, 0.0, 0.3);
        }
    };
    if (Widget* router = FindChild(root, "KorvelMouse")) {
        router->add_event("cursor-needed", [shown](Widget&) { shown(true); });
        router->add_event("cursor-not-needed", [shown](Widget&) { shown(false); });
    }
    return cursor;
}

}  // namespace korvel
