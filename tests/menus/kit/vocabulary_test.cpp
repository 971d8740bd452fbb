// The menu vocabulary over a scene root: timed callbacks and their cancelling, managed
// animations, fades, screen switching, modal dialogs, keys, press predicates and text entry.
#include <gtest/gtest.h>

#include "menus/kit/kit_fixture.hpp"

namespace korvel {
namespace {

using kit_test::Kit;

TEST(Curves, SmoothArrivalAndAngles) {
    EXPECT_DOUBLE_EQ(smooth_arrival_curve(0.5), 0.75);
    EXPECT_DOUBLE_EQ(smooth_arrival_curve(0.0), 0.0);
    EXPECT_DOUBLE_EQ(smooth_arrival_curve(1.0), 1.0);
    WidgetPtr w = WidgetContainer({.parent = nullptr});
    EXPECT_EQ(GetAngle(*w), 0.0);
    for (double degrees : {30.0, -90.0, 179.0}) EXPECT_NEAR(GetAngle(SetAngle(*w, degrees)), degrees, 1e-4);
}

TEST_F(Kit, DelayedRunsOnTheRootAndHidingCancelsAWidgetsCallbacks) {
    int root_runs = 0, hidden_runs = 0;
    Delayed(nullptr, 0.5, [&] { ++root_runs; });
    WidgetPtr w = WidgetContainer();
    Delayed(w.get(), 0.5, [&] { ++hidden_runs; });
    Hide(*w);
    step(0.4);
    EXPECT_EQ(root_runs, 0);
    step(0.2);
    EXPECT_EQ(root_runs, 1);
    EXPECT_EQ(hidden_runs, 0);
    step(1.0);
    EXPECT_EQ(root_runs, 1);
}

TEST_F(Kit, CancellingADelayedByNameLeavesOtherWidgetsCallbacks) {
    WidgetPtr a = WidgetContainer(), b = WidgetContainer();
    int ran_a = 0, ran_b = 0;
    a | Delayed_(0.5, [&](Widget&) { ++ran_a; }, "tick");
    b | Delayed_(0.5, [&](Widget&) { ++ran_b; }, "tick");
    cancel_delayed(*a, "tick");
    step(1.0);
    EXPECT_EQ(ran_a, 0);
    EXPECT_EQ(ran_b, 1);
    // A widget gone before its time never gets its callback.
    WidgetPtr c = WidgetContainer();
    int ran_c = 0;
    c | Delayed_(0.2, [&](Widget&) { ++ran_c; });
    Delete(*c);
    c.reset();
    step(0.5);
    EXPECT_EQ(ran_c, 0);
}

TEST_F(Kit, AnAnimationReplacesTheRunningOneOfItsName) {
    WidgetPtr w = WidgetContainer();
    Fading(*w, {.duration = 1.0, .target = 0.0});
    step(0.5);
    Fading(*w, {.duration = 0.5, .target = 1.0});
    step(1.0);
    EXPECT_DOUBLE_EQ(w->alpha, 1.0);
    EXPECT_EQ(w->update_count(), 0u);
    // Different names run side by side.
    SetAlphaTarget(*w, 0.0, 1.0);
    SetScaleTarget(*w, 2.0, 1.0);
    step(0.5);
    EXPECT_NEAR(w->alpha, 0.25, 0.02);  // the smooth arrival is three quarters there at half time
    EXPECT_NEAR(GetScale(*w), 1.75, 0.02);
}

TEST_F(Kit, FadesTurnInputAndEndInHidingOrDeleting) {
    WidgetPtr w = WidgetContainer({.visible = false, .enable_input = false});
    FadeIn(*w);
    EXPECT_TRUE(w->visible);
    EXPECT_TRUE(w->is_input_active());  // at once, before the fade
    EXPECT_EQ(w->alpha, 0.0);
    step(3.1);
    EXPECT_DOUBLE_EQ(w->alpha, 1.0);
    FadeOutAndHide(*w);
    EXPECT_FALSE(w->is_input_active());
    step(1.1);
    EXPECT_FALSE(w->visible);
    bool ended = false;
    std::weak_ptr<Widget> weak = w;
    FadeOutAndDelete(*w, {.ending_action = [&](Widget&) { ended = true; }});
    w.reset();
    step(0.6);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(weak.expired());
}

// A dialog jumps in over a second and then holds: a nudge while it settles is undone. A tip
// rises over two seconds under the pointer and goes in one.
TEST_F(Kit, AJumpInSettlesAtFullSizeAndATipFadesInSlowlyAndOutQuicker) {
    WidgetPtr w = WidgetContainer({.name = "dialog"});
    JumpIn(*w);
    step(1.05);
    EXPECT_NEAR(w->scale.x, 1.0, 1e-6);
    SetScale(*w, 0.5);
    step(0.3);
    EXPECT_NEAR(w->scale.x, 1.0, 1e-6) << "the settle step brings it back";

    WidgetPtr b = WidgetContainer({.name = "tipped"});
    b | AddTip({.tip = {plain_text("A tip")}});
    Widget* tip = find("tip");
    ASSERT_NE(tip, nullptr);
    b->exec_event("hoverIn");
    step(1.0);
    EXPECT_GT(tip->alpha, 0.3);
    EXPECT_LT(tip->alpha, 0.7);
    step(1.1);
    EXPECT_NEAR(tip->alpha, 1.0, 1e-6);
    b->exec_event("hoverOut");
    step(0.5);
    EXPECT_TRUE(tip->visible);
    step(0.6);
    EXPECT_FALSE(tip->visible);
}

TEST_F(Kit, SetMenuQuitsTheCurrentScreenBeforeTheNext) {
    std::vector<std::string> log;
    auto screen = [&](std::string name) {
        return [&log, name] {
            WidgetPtr s = WidgetContainer({.name = name});
            s | AddEvent("quit", [&log, name](Widget& w) {
                log.push_back("quit " + name);
                Delete(w);
            });
            log.push_back("make " + name);
            return s;
        };
    };
    SetMenu(screen("a"));
    SetMenu(screen("b"));
    MenuBack();
    EXPECT_EQ(log, (std::vector<std::string>{"make a", "quit a", "make b", "quit b"}));
    EXPECT_EQ(current_menu(), nullptr);
}

TEST_F(Kit, AModalLocksItsParentUntilItsContainerIsDeleted) {
    WidgetPtr screen = WidgetContainer({.name = "screen"});
    int done = 0;
    Widget* made_in = nullptr;
    WidgetPtr modal = ShowModal(*screen, {.create = [&](Widget&) { made_in = WidgetContainer({.name = "inside"})->parent(); },
                                          .done = [&] { ++done; }});
    EXPECT_EQ(made_in, modal.get());
    EXPECT_FALSE(screen->is_input_active());
    EXPECT_TRUE(modal->is_input_active());
    Delete(*modal);
    EXPECT_TRUE(screen->is_input_active());
    step();
    EXPECT_EQ(done, 1);
    // Over the scene root, what is shown is locked, not the box itself.
    WidgetPtr over_all = ShowModal(*root, {});
    EXPECT_FALSE(screen->is_input_active());
    EXPECT_TRUE(over_all->is_input_active());
    over_all->remove_from_parent();
    over_all.reset();
    EXPECT_TRUE(screen->is_input_active());
}

TEST_F(Kit, KeysActOnlyWhileTheWidgetsInputIsActive) {
    int pressed = 0;
    WidgetPtr w = WidgetContainer();
    w | AddKey(GLFW_KEY_ENTER, [&] { ++pressed; });
    key(GLFW_KEY_ENTER);
    EXPECT_EQ(pressed, 1);
    LockInput(*w);
    key(GLFW_KEY_ENTER);
    EXPECT_EQ(pressed, 1);
    UnlockInput(*w);
    key(GLFW_KEY_SPACE);
    EXPECT_EQ(pressed, 1);
}

TEST_F(Kit, APressPredicateMadeWhileHeldWaitsForTheNextPress) {
    fake->queue({.kind = SystemEventKind::KeyDown, .key = GLFW_KEY_SPACE});
    step();
    PressPredicate space = make_key_pressed(GLFW_KEY_SPACE);
    EXPECT_FALSE(space());
    step();
    EXPECT_FALSE(space());
    fake->queue({.kind = SystemEventKind::KeyUp, .key = GLFW_KEY_SPACE});
    step();
    EXPECT_FALSE(space());
    fake->queue({.kind = SystemEventKind::KeyDown, .key = GLFW_KEY_SPACE});
    step();
    EXPECT_TRUE(space());
    EXPECT_FALSE(space());  // true only at the change
    bool held = false;
    PressPredicate mouse = make_something_pressed([&] { return held; });
    held = true;
    EXPECT_TRUE(mouse());
}

TEST_F(Kit, EditionStopsAtMaxCharactersAndBackspaceRemovesOne) {
    WidgetPtr entry = WidgetText({.font = kit_font(KitFont::small), .text = TextValue(std::string())});
    int updates = 0;
    entry | AddEdition({.max_char = 16}) | AddEvent("TextUpdate", [&](Widget&) { ++updates; });
    for (char32_t c : std::u32string(U"abcdefghijklmnop")) type(c);
    EXPECT_EQ(GetText(*entry), "abcdefghijklmnop");
    type(U'q');
    EXPECT_EQ(GetText(*entry), "abcdefghijklmnop");
    EXPECT_EQ(updates, 16);
    key(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(GetText(*entry), "abcdefghijklmno");
    type(U'\u00e9');  // a letter beyond ASCII counts as one character
    EXPECT_EQ(GetText(*entry), "abcdefghijklmno\xc3\xa9");
    EXPECT_EQ(character_count(GetText(*entry)), 16u);
    key(GLFW_KEY_BACKSPACE);
    EXPECT_EQ(GetText(*entry), "abcdefghijklmno");
    DisableInput(*entry);
    type(U'x');
    EXPECT_EQ(GetText(*entry), "abcdefghijklmno");
}

// Text that arrives without a key of its own (an input method's text in one piece, an
// on-screen keyboard's characters one by one) has no release: a character typed again is
// still a new one. A held key's repeats stay out.
TEST_F(Kit, EditionKeepsRepeatedCharactersOfTextWithoutKeys) {
    WidgetPtr entry = WidgetText({.font = kit_font(KitFont::small), .text = TextValue(std::string())});
    entry | AddEdition({.max_char = 16});
    for (char32_t c : std::u32string(U"サクラサクラ")) fake->queue({.kind = SystemEventKind::Text, .character = c, .keyless = true});
    step();
    EXPECT_EQ(GetText(*entry), "サクラサクラ");
    SetText(*entry, plain_text(""));
    for (char32_t c : std::u32string(U"ささき")) {
        fake->queue({.kind = SystemEventKind::Text, .character = c});
        step();
    }
    EXPECT_EQ(GetText(*entry), "ささき");
    SetText(*entry, plain_text(""));
    fake->queue({.kind = SystemEventKind::KeyDown, .key = 'A'});
    fake->queue({.kind = SystemEventKind::Text, .character = U'a'});
    fake->queue({.kind = SystemEventKind::KeyDown, .key = 'A'});  // held: the system repeats it
    fake->queue({.kind = SystemEventKind::Text, .character = U'a'});
    fake->queue({.kind = SystemEventKind::KeyUp, .key = 'A'});
    step();
    type(U'a');
    EXPECT_EQ(GetText(*entry), "aa");
}

}  // namespace
}  // namespace korvel
