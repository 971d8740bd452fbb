/*
 * Tests how the router turns the state of a mouse into events on widgets. Each update of the
 * screen reads the pointer and the button, and differences from the update before become hover,
 * click, press and cursor events. The scene sets that state by hand, runs one update per step and
 * logs the events in order, so the tests check the sequence as well as the events.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphic_context.hpp"
#include "ui/widgets/widget_mouse.hpp"

namespace korvel {
namespace {

// A 1280 x 800 window whose mouse answers pixels from the centre with y upwards, and a
// screen of 120 x 75 units holding a router.
struct RouterScene : testing::Test {
    // The pointer in window pixels and the button state. The mouse below reads them through `this`
    // at each call, so a write takes effect at the next update.
    double x = 0, y = 0;
    bool left = false, locked = false;
    Mouse mouse{
        .X = [this] { return x; },
        .Y = [this] { return y; },
        .Wheel = [] { return 0; },
        .BtnLeft = [this] { return left; },
        .BtnRight = [] { return false; },
        .Set = [](double, double) {},
        .ScreenRect = [] { return Rect(-640, -400, 640, 400); },
        .Lock = [](bool) {},
        .is_Lock = [this] { return locked; },
    };
    GraphicContext ctx{{.size = Vec2(1280, 800)}};
    // The bindings hold the addresses of `mouse` and `ctx`, so they must be declared after them:
    // members are destroyed in reverse order, which ends each binding while its target still
    // exists.
    Setting<const Mouse*>::Bind bind_mouse{current_mouse(), &mouse};
    Setting<GraphicContext*>::Bind bind_ctx{current_context(), &ctx};
    WidgetPtr screen = WidgetContainer({.name = "screen", .layer = 1, .size = Vec2(120, 75)});
    WidgetPtr router = WidgetMouse({.name = "router", .parent = screen.get()});
    std::vector<std::string> log;

    // Logs each listed event as "name event", such as "a click". Events that are not watched leave
    // no trace in the log.
    void watch(const WidgetPtr& w, std::initializer_list<const char*> events) {
        for (const char* e : events) {
            std::string entry = w->name + " " + e;
            w->add_event(e, [this, entry](Widget&) { log.push_back(entry); });
        }
    }
    // Moves the pointer to a point of the virtual screen and runs one update.
    void at(double ux, double uy, bool button) {
        // 120 by 75 units cover 1280 by 800 pixels, and y changes sign because the screen's y
        // grows downwards. The point (-20, 2) becomes about (-213.3, -21.3).
        x = ux / 120.0 * 1280.0;
        y = -uy / 75.0 * 800.0;
        left = button;
        screen->update(1.0 / 60);
    }
    // The box is 10 units wide around px, so a button at -20 spans -25 to -15. Without a parent
    // given it hangs directly on the screen.
    WidgetPtr button(const char* name, double px, Widget* parent = nullptr) {
        auto b = WidgetContainer({.name = name,
                                  .mouse_event = true,
                                  .parent = parent ? parent : screen.get(),
                                  .size = Vec2(10, 10),
                                  .position = Vec2(px, 0)});
        watch(b, {"click", "hoverIn", "hoverOut"});
        return b;
    }
};

TEST(RouterMapping, TopLeftPixelIsTheTopLeftOfTheScreen) {
    Rect window(-640, -400, 640, 400);
    Rect screen(-60, -37.5, 60, 37.5);
    // Pixel (0, 0) is (-640, +400) from the centre with y upwards.
    EXPECT_TRUE(near(WidgetMouseObject::pointer_in(window, Vec2(-640, 400), screen), Vec2(-60, -37.5), 1e-5));
    // The opposite corner shows that both axes scale about the centre and that only y is flipped.
    EXPECT_TRUE(near(WidgetMouseObject::pointer_in(window, Vec2(640, -400), screen), Vec2(60, 37.5), 1e-5));
}

TEST_F(RouterScene, PressAndReleaseOverOneButtonClicksIt) {
    auto a = button("a", -20);
    button("b", 20);
    watch(router, {"down", "up", "dragging"});
    at(-20, 2, false);
    at(-20, 2, true);
    at(-20, 2, true);
    at(-20, 2, false);
    // The second update with the button held gives "dragging" although the pointer did not move.
    // On release the widget's click comes before the router's "up".
    EXPECT_EQ(log, (std::vector<std::string>{"a hoverIn", "router down", "router dragging",
                                             "a click", "router up"}));
    EXPECT_TRUE(near(router->position, Vec2(-20, 2), 1e-4));
    EXPECT_EQ(router->get_value("down?"), Value(false));
    EXPECT_EQ(router->get_value("cursor-needed?"), Value(true));
}

TEST_F(RouterScene, ReleasedElsewhereGivesNoClick) {
    button("a", -20);
    button("b", 20);
    watch(router, {"down", "up"});
    at(-20, 0, true);
    at(20, 0, true);
    at(20, 0, false);
    // When arrival and press fall in one update, "down" comes before "hoverIn". Hover keeps moving
    // while the button is held, and releasing over b clicks neither button.
    EXPECT_EQ(log, (std::vector<std::string>{"router down", "a hoverIn", "a hoverOut", "b hoverIn", "router up"}));
}

TEST_F(RouterScene, HoverMovesBetweenSiblingsOnly) {
    auto p = WidgetContainer({.name = "p", .parent = screen.get(), .size = Vec2(60, 20)});
    button("c1", -10, p.get());
    button("c2", 10, p.get());
    watch(p, {"hoverIn", "hoverOut"});
    at(-10, 0, false);
    log.clear();
    at(10, 0, false);
    // p holds both buttons, so it is not left when the pointer goes from one to the other. It
    // takes part in hovering through its children, without setting mouse_event itself.
    EXPECT_EQ(log, (std::vector<std::string>{"c1 hoverOut", "c2 hoverIn"}));
    log.clear();
    at(50, 30, false);  // over nothing: everything is left
    EXPECT_EQ(log, (std::vector<std::string>{"c2 hoverOut", "p hoverOut"}));
}

TEST_F(RouterScene, PressedWidgetWhoseScreenWasDeletedGetsNoClick) {
    auto panel = WidgetContainer({.name = "panel", .parent = screen.get(), .size = Vec2(60, 20)});
    // A weak pointer, so the test does not keep the button alive itself.
    std::weak_ptr<Widget> a = button("a", -20, panel.get());
    watch(router, {"up"});
    at(-20, 0, true);
    panel->delete_();  // the ancestor goes, the button is still held by the panel variable
    at(-20, 0, false);
    // The router still reports the release although the pressed widget has left the screen, and it
    // forgets that widget afterwards.
    EXPECT_EQ(log.back(), "router up");
    EXPECT_EQ(std::count(log.begin(), log.end(), "a click"), 0);
    auto* obj = static_cast<WidgetMouseObject*>(router->object());
    EXPECT_EQ(obj->pressed(), nullptr);
}

TEST_F(RouterScene, EnterLeaveAndTheEdgeCountsAsInside) {
    watch(screen, {"mouse-enter", "mouse-leave"});
    // Half of 120 by 75, so exactly the bottom right corner.
    at(60, 37.5, false);
    EXPECT_EQ(router->get_value("inside?"), Value(true));
    // Far beyond the right edge at 640 pixels. Only x changes; y stays on the edge.
    x = 2000;
    screen->update(0.1);
    EXPECT_EQ(log, (std::vector<std::string>{"screen mouse-enter", "screen mouse-leave"}));
}

TEST_F(RouterScene, CursorFlagFollowsFindableWidgetsEvenWhileLocked) {
    watch(router, {"cursor-needed", "cursor-not-needed", "down"});
    locked = true;
    auto a = button("a", 0);
    at(0, 0, true);
    a->delete_();
    at(0, 0, true);
    // "down" is watched but absent: a locked mouse gives no press, while the cursor events still
    // follow whether a widget can be found.
    EXPECT_EQ(log, (std::vector<std::string>{"router cursor-needed", "router cursor-not-needed"}));
}

TEST_F(RouterScene, WithoutAParentNothingChanges) {
    router->delete_();
    x = 100;
    // The deleted router is updated directly, and its position must stay at the origin although
    // the pointer has moved.
    router->update(0.1);
    EXPECT_EQ(router->position, Vec2(0, 0));
    EXPECT_EQ(router->get_value("unknown"), Value());
}

}  // namespace
}  // namespace korvel
