/*
 * Small widget trees are built in code and driven by hand: time through `update`, events through
 * `exec_event` and signals, frames through `draw`, pointer hits through `find_widget_at`. A child
 * is tied to its tree by the raw `parent` pointer given at creation, and the parent then keeps it
 * alive, so several tests drop the returned pointer at once. The drawing tests call
 * `compute_visible_layers_bitfield` before they draw or read the layer bits. Time steps and sizes
 * are picked so that the expected numbers can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/widgets/widget.hpp"

namespace korvel {
namespace {

TEST(WidgetTree, EnableInputCountsDownToTrue) {
    auto w = WidgetContainer({.enable_input = 0.5});
    EXPECT_TRUE(w->is_input_active());  // a number counts as enabled
    w->update(0.2);
    ASSERT_TRUE(std::holds_alternative<double>(w->enable_input));
    EXPECT_NEAR(std::get<double>(w->enable_input), 0.3, 1e-12);
    w->update(0.4);
    EXPECT_EQ(w->enable_input, EnableInput(true));
    // The lock wins over `enable_input`, which is `true` at this point.
    w->lock_input();
    EXPECT_FALSE(w->is_input_active());
}

// The root's `time_factor` of 2 also scales the time its children get: a step of 0.1 reaches `a`
// as 0.2 and is logged as "a 2". The log holds no "m", since a parent's update passes over a child
// marked `manual_update`.
TEST(WidgetTree, UpdatesRunChildrenFirstSkipManualAndEndAfterFalse) {
    std::vector<std::string> log;
    auto root = WidgetContainer({.name = "root", .time_factor = 2.0});
    auto a = WidgetContainer({.name = "a", .parent = root.get()});
    auto m = WidgetContainer({.name = "m", .manual_update = true, .parent = root.get()});
    a->add_widget_update("", every_time_dt([&](double dt) { log.push_back("a " + std::to_string(int(dt * 10))); }));
    m->add_widget_update("", every_time([&] { log.push_back("m"); }));
    int runs = 0;
    root->add_widget_update("", [&](Widget&, double) {
        ++runs;
        return false;
    });
    // An update counts from the moment it is added, before any time has passed.
    EXPECT_EQ(root->update_count(), 1u);
    root->update(0.1);
    root->update(0.1);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(root->update_count(), 0u);  // removed at the update after it ended
    EXPECT_EQ(log, (std::vector<std::string>{"a 2", "a 2"}));
}

// Four steps of 0.1 pass 0.25 once, in the third step, and the fourth must not fire again. The
// ratio over 0.2 seconds gives 0.1 / 0.2 = 0.5, then 1.0, and then ends, so the last two steps add
// nothing to `ratios`.
TEST(WidgetTree, DelayedRatioAndCancelledUpdates) {
    auto w = WidgetContainer();
    int fired = 0;
    std::vector<double> ratios;
    w->add_widget_update("x", delayed(0.25, [&] { ++fired; }));
    w->add_widget_update("r", ratio_to_time([&](double r) { ratios.push_back(r); }, 0.2));
    for (int i = 0; i < 4; ++i) w->update(0.1);
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(ratios, (std::vector<double>{0.5, 1.0}));
    int cancelled = 0;
    w->add_widget_update("c", every_time([&] { ++cancelled; }));
    // Cancelling by name before the next step means the callback does not run even once.
    w->cancel_updates("c");
    w->update(0.1);
    EXPECT_EQ(cancelled, 0);
}

TEST(WidgetTree, TweenReachesTargetAndEnds) {
    auto w = WidgetContainer();
    // The tween starts from whatever the dictionary holds, so the value has to be there before the
    // first update.
    w->dictionary_set_value("level", Value(0.0));
    bool ended = false;
    auto tween = make_managed_lerp_maker_generic("level");
    tween(*w, {.duration = 1.0, .target = 10.0, .ending_action = [&] { ended = true; }});
    w->update(0.0);  // takes the start value
    // Half of the one-second duration gives half of the way from 0 to 10. The next step brings the
    // total to 1.1 seconds, and the value stops at the target instead of overshooting to 11.
    w->update(0.5);
    EXPECT_NEAR(w->get_value("level").to_number(), 5.0, 1e-9);
    w->update(0.6);
    EXPECT_NEAR(w->get_value("level").to_number(), 10.0, 1e-9);
    EXPECT_TRUE(ended);
}

TEST(WidgetTree, ChildOrderAndMoves) {
    auto p = WidgetContainer();
    auto a = WidgetContainer({.name = "a", .back_child = true, .parent = p.get()});
    auto b = WidgetContainer({.name = "b", .parent = p.get()});
    auto other = WidgetContainer();
    // Adding a widget to a new parent also takes it out of the old one, which leaves `p` with `a`
    // alone.
    other->add_child(b);
    EXPECT_EQ(b->parent(), other.get());
    EXPECT_EQ(p->children().size(), 1u);
    p->add_child_front(b);
    // `children()` runs from back to front, so the move puts `b` at the head of the list, even
    // before `a`, which was created as a back child. The move also sets `back_child` on `b`.
    b->move_to_back();
    EXPECT_EQ(p->children().front(), b);
    EXPECT_TRUE(b->back_child);
    EXPECT_EQ(b->path(), (std::vector<Widget*>{p.get(), b.get()}));
    // The local pointer keeps `a` alive after it leaves the tree, so its cleared parent can still
    // be read.
    a->delete_();
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(p->children().size(), 1u);
}

// After the inner block only the tree owns `screen` and `leaf`; the weak pointers watch them
// without prolonging their lives. If a stored handler held an owning pointer to its widget, the
// two `expired` checks would fail.
TEST(WidgetTree, DeletedScreenFreesAllItsWidgetsHandlersIncluded) {
    Signal<int> sig(0);
    auto root = WidgetContainer();
    std::weak_ptr<Widget> screen_w, leaf_w;
    int seen = 0;
    {
        auto screen = WidgetContainer({.parent = root.get()});
        auto leaf = WidgetContainer({.parent = screen.get()});
        // Handlers that reach their widget through the argument never own it.
        leaf->add_event("click", [](Widget& w) { w.alpha = 0.5; });
        leaf->on_event<int>(sig, [&](Widget&, const int& v) { seen = v; });
        leaf->add_widget_update("", every_time([] {}));
        screen_w = screen;
        leaf_w = leaf;
    }
    sig.set(3);
    EXPECT_EQ(seen, 3);
    // The pointer from `lock` lives until the end of this statement, so the widget outlasts its
    // own `delete_` call and is gone by the next line.
    screen_w.lock()->delete_();
    EXPECT_TRUE(screen_w.expired());
    EXPECT_TRUE(leaf_w.expired());
    // The signal outlives the widgets. Their listener must be gone by now, as its callback would
    // otherwise still write 4 into `seen`.
    sig.set(4);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(sig.listener_count(), 0u);
}

// The second `set` finds no handler left. The count of 0 shows that the used-up handler leaves no
// strong reference behind on the widget.
TEST(WidgetTree, OnNextEventRunsOnce) {
    Signal<int> sig(0);
    auto w = WidgetContainer();
    int calls = 0;
    w->on_next_event<int>(sig, [&](Widget&, const int&) { ++calls; });
    sig.set(1);
    sig.set(2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(w->strong_reference_count(), 0u);
}

// The first run goes from newest to oldest and logs "21". The `true` argument drops both earlier
// handlers, so the second run adds only "3". An event without handlers does nothing.
TEST(WidgetTree, EventsNewestFirstAndCancelPrevious) {
    auto w = WidgetContainer();
    std::string log;
    w->add_event("e", [&](Widget&) { log += "1"; });
    w->add_event("e", [&](Widget&) { log += "2"; });
    w->exec_event("e");
    w->add_event("e", [&](Widget&) { log += "3"; }, true);
    w->exec_event("e");
    w->exec_event("nothing");
    EXPECT_EQ(log, "213");
}

// A lookup that finds nothing answers `Value(false)`. Once the widget has a dictionary, an unknown
// name also prints exactly one line with the widget's name and the key, which makes a misspelt key
// easy to trace.
TEST(WidgetTree, ValuesAndTheMissingNameWarning) {
    auto w = WidgetContainer({.name = "panel"});
    EXPECT_EQ(w->get_value("score"), Value(false));  // no dictionary yet
    w->set_value("score", Value(3));
    EXPECT_EQ(w->get_value("score"), Value(3));
    testing::internal::CaptureStderr();
    EXPECT_EQ(w->get_value("scroe"), Value(false));
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("panel"), std::string::npos);
    EXPECT_NE(out.find("scroe"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

// Index 4 in a list of one gives a real, childless widget instead of null, so calling code can go
// on using the result after the warning.
TEST(WidgetTree, IndexOutOfRangeWarnsAndAnswersAnEmptyContainer) {
    std::vector<WidgetPtr> list{WidgetContainer()};
    EXPECT_EQ(widget_index(list, 0), list[0]);
    testing::internal::CaptureStderr();
    auto w = widget_index(list, 4);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not found!!!"), std::string::npos);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->children().empty());
}

TEST(WidgetGeometry, AngleRectAndAttachPosition) {
    auto w = WidgetContainer({.reference_positions = {{"top", Vec2(0.5, 0)}},
                              .size = Vec2(4, 2),
                              .anchor = Vec2(0, 0),
                              .position = Vec2(10, 5),
                              .scale = Vec2(3, 3),
                              .angle = 90});
    ASSERT_TRUE(w->rotation);
    // The rotation is stored as (cos, -sin) of the angle: 90 degrees gives (0, -1), with a
    // tolerance because the cosine does not come out as exactly zero.
    EXPECT_TRUE(near(*w->rotation, Vec2(0, -1), 1e-6));
    // Neither anchor nor scale enter the rectangle.
    EXPECT_EQ(w->rect(), Rect(8, 4, 12, 6));
    // A named reference position is a fraction of the size: (0.5, 0) of 4 by 2 is (2, 0). An
    // unknown name falls back to the centre, (2, 1).
    EXPECT_EQ(w->attach_position("top"), Vec2(2, 0));
    EXPECT_EQ(w->attach_position("other"), Vec2(2, 1));
}

// Records the drawing order of one layer.
std::vector<std::string> drawn(Widget& root, int layer) {
    std::vector<std::string> names;
    // Recomputed on each call, so the bits match the tree even when a test has changed `visible`
    // between two draws.
    root.compute_visible_layers_bitfield();
    root.draw(layer, [&](Widget& w, const WidgetComposed&) { names.push_back(w.name); }, Vec2(1, 1));
    return names;
}

// Only the back children at the head of the list go behind the parent. `c` comes after the front
// child `b`, so it keeps its place in the list despite its mark. The children have no layer of
// their own and follow `p` to layer 2, and hiding `p` hides them too.
TEST(WidgetDrawing, BackChildrenFirstThenParentThenTheRest) {
    auto p = WidgetContainer({.name = "p", .layer = 2});
    WidgetContainer({.name = "a", .back_child = true, .parent = p.get()});
    WidgetContainer({.name = "b", .parent = p.get()});
    auto c = WidgetContainer({.name = "c", .parent = p.get()});
    c->back_child = true;  // marked back, but after a front child
    EXPECT_EQ(drawn(*p, 2), (std::vector<std::string>{"a", "p", "b", "c"}));
    EXPECT_TRUE(drawn(*p, 1).empty());
    p->visible = false;
    EXPECT_TRUE(drawn(*p, 2).empty());
}

// The unnamed child of `top` inherits layer 5 and adds no new bit, and the hidden widget leaves
// bit 7 clear: 2 + 32 = 34.
TEST(WidgetDrawing, LayerSetsAndInheritedLayers) {
    auto root = WidgetContainer({.layer = 1});
    auto top = WidgetContainer({.layer = 5, .parent = root.get()});
    WidgetContainer({.parent = top.get()});
    WidgetContainer({.layer = 7, .visible = false, .parent = root.get()});
    root->compute_visible_layers_bitfield();
    EXPECT_EQ(root->visible_layers_bitfield, (1u << 1) | (1u << 5));
}

TEST(WidgetDrawing, ComposedValues) {
    auto root = WidgetContainer({.layer = 0, .alpha = 1.5});
    auto child = WidgetContainer({.parent = root.get(), .position = Vec2(2, 3), .alpha = 0.5, .color = std::nullopt});
    auto own = WidgetContainer({.dont_inherit_alpha = true,
                                .parent = root.get(),
                                .scale = Vec2(2, 2),
                                .alpha = 0.25,
                                .color = Vec3(1, 0, 0)});
    // Set after the children exist: `child`, which has no colour, must pick it up at draw time.
    root->color = Vec3(0, 1, 0);
    root->compute_visible_layers_bitfield();
    WidgetComposed rc, cc, oc;
    root->draw(0, [&](Widget& w, const WidgetComposed& c) {
        if (&w == root.get()) rc = c;
        if (&w == child.get()) cc = c;
        if (&w == own.get()) oc = c;
    }, Vec2(10, -10));
    EXPECT_DOUBLE_EQ(rc.alpha, 1.5);  // above 1: children still multiply by it
    // 1.5 from the root times the child's own 0.5. `own` opts out of this and keeps its 0.25.
    EXPECT_DOUBLE_EQ(cc.alpha, 0.75);
    EXPECT_EQ(cc.color, Vec3(0, 1, 0));
    // Positions and scales are multiplied by the scale passed to `draw`: (2 * 10, 3 * -10).
    EXPECT_EQ(cc.position, Vec2(20, -30));
    EXPECT_DOUBLE_EQ(oc.alpha, 0.25);
    EXPECT_EQ(oc.scale, Vec2(20, -20));
    EXPECT_EQ(oc.color, Vec3(1, 0, 0));
}

TEST(WidgetPicking, TopmostVisibleWidgetUnderThePoint) {
    auto root = WidgetContainer({.layer = 0, .size = Vec2(120, 75)});
    auto low = WidgetContainer({.name = "low", .mouse_event = true, .parent = root.get(), .size = Vec2(20, 20)});
    auto high = WidgetContainer(
        {.name = "high", .mouse_event = true, .parent = root.get(), .size = Vec2(10, 10), .position = Vec2(5, 0)});
    auto layered = WidgetContainer({.name = "layered",
                                    .layer = 3,
                                    .mouse_event = true,
                                    .parent = root.get(),
                                    .size = Vec2(4, 4),
                                    .position = Vec2(-8, 0)});
    auto hidden = WidgetContainer({.name = "hidden", .visible = false, .mouse_event = true, .parent = root.get()});
    // A widget only taking part as a parent: its child can still be found.
    auto holder = WidgetContainer({.parent = root.get(), .position = Vec2(0, 30)});
    auto inner = WidgetContainer({.name = "inner", .mouse_event = true, .parent = holder.get(), .size = Vec2(2, 2)});
    Vec2 scale(10, -10);
    struct Case {
        Vec2 at;
        Widget* expected;
    };
    // `high` spans x from 0 to 10 and wins over `low` as the later sibling, while `layered` wins
    // by its higher layer. At (40, -30) only the root lies under the point, and it takes no mouse
    // events.
    for (const Case& c : {Case{{-5, 5}, low.get()}, Case{{6, 2}, high.get()}, Case{{-8, 0}, layered.get()},
                          Case{{0, 0}, high.get()}, Case{{0, 31}, inner.get()}, Case{{40, -30}, nullptr},
                          Case{{10, 0}, high.get()} /* on the edge */}) {
        EXPECT_EQ(root->find_widget_at(c.at, scale), c.expected) << c.at.x << ", " << c.at.y;
    }
    EXPECT_TRUE(root->is_any_widget_findable(scale));
    // `hidden` keeps its `mouse_event`, so the last check also shows that an invisible widget does
    // not count.
    for (auto* w : {low.get(), high.get(), layered.get(), inner.get()}) w->mouse_event = false;
    EXPECT_FALSE(root->is_any_widget_findable(scale));
}

// Turned by 90 degrees, the 10 by 2 bar reaches 5 up and down but only 1 sideways. (4, 0) would
// hit the unrotated rectangle and must miss here.
TEST(WidgetPicking, RotatedWidgetIsHitWhereItIsDrawn) {
    auto root = WidgetContainer({.layer = 0});
    auto bar = WidgetContainer({.mouse_event = true, .parent = root.get(), .size = Vec2(10, 2), .angle = 90});
    Vec2 scale(10, -10);
    EXPECT_EQ(root->find_widget_at(Vec2(0, 4), scale), bar.get());
    EXPECT_EQ(root->find_widget_at(Vec2(4, 0), scale), nullptr);
}

TEST(WidgetModifiers, CombineWithPipe) {
    int n = 0;
    // The inner pipe joins two modifiers into one, and the outer pipe applies the result to the
    // widget. The event adds 1 and the update adds 10.
    auto w = WidgetContainer() | (with_event("go", [&](Widget&) { ++n; }) | with_update("u", once([&] { n += 10; })));
    w->exec_event("go");
    w->update(0.1);
    EXPECT_EQ(n, 11);
}

}  // namespace
}  // namespace korvel
