// The shared dialogs and bars: which buttons a message box has and what its keys press,
// sounds that live with their widgets, the bars' buttons and the pause bar's entries.
#include <gtest/gtest.h>

#include "menus/kit/bars.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/kit/kit_fixture.hpp"
#include "physics/dynamics/resources.hpp"

namespace korvel {
namespace {

using kit_test::Kit;
using kit_test::KitWithSound;

std::vector<std::string> names_of(Widget& w, std::initializer_list<const char*> wanted) {
    std::vector<std::string> out;
    for (Widget* d : w.descendants())
        for (const char* n : wanted)
            if (d->name == n) out.push_back(n);
    return out;
}

TEST_F(Kit, AMessageBoxHasTheButtonsItsProceduresAsk) {
    struct Case {
        MessageBoxOptions options;
        std::vector<std::string> buttons;
    };
    std::vector<Case> cases;
    cases.push_back({{}, {"ok"}});
    cases.push_back({{.cancel = Thunk{}}, {"ok", "cancel"}});
    cases.push_back({{.yes = Thunk{}, .no = Thunk{}}, {"yes", "no"}});
    cases.push_back({{.ok = std::nullopt}, {}});
    for (auto& c : cases) {
        WidgetPtr box = showMessageBox(nullptr, c.options);
        EXPECT_EQ(names_of(*box, {"ok", "cancel", "yes", "no"}), c.buttons);
        Delete(*box);
    }
}

TEST_F(Kit, EnterAndEscPressTheBoxsButtonsAndDoneFollowsTheLeave) {
    WidgetPtr screen = WidgetContainer({.name = "screen"});
    std::vector<std::string> log;
    std::weak_ptr<Widget> box = showMessageBox(screen.get(), {.yes = [&] { log.push_back("yes"); },
                                                              .no = [&] { log.push_back("no"); },
                                                              .done = [&] { log.push_back("done"); }});
    EXPECT_FALSE(screen->is_input_active());
    step(1.0);  // the entrance
    key(GLFW_KEY_ESC);
    EXPECT_TRUE(log.empty());  // it leaves first
    key(GLFW_KEY_ENTER);       // a second press while leaving does nothing
    step(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"no", "done"}));
    EXPECT_TRUE(box.expired());
    EXPECT_TRUE(screen->is_input_active());

    log.clear();
    showErrorBox(screen.get(), {.message = plain_text("bad"), .ok = [&] { log.push_back("ok"); }});
    Widget* caption = find("caption");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(GetText(*caption), "Error");
    EXPECT_EQ(GetColor(*caption), Vec3(1, 0, 0));
    step(1.0);
    key(GLFW_KEY_ENTER);
    step(1.0);
    EXPECT_EQ(log, (std::vector<std::string>{"ok"}));
}

TEST_F(Kit, TheSavedDataNoticeIsToldInABoxItFits) {
    EXPECT_EQ(show_saved_data_notice(nullptr, std::nullopt), nullptr);
    WidgetPtr box = show_saved_data_notice(nullptr, "SavedData-Reset");
    ASSERT_NE(box, nullptr);
    std::string told;
    for (Widget* d : box->descendants())
        if (d->name == "message") {
            EXPECT_LE(d->size.x, 84.0) << GetText(*d);  // inside the 90-unit box
            told += (told.empty() ? "" : " ") + GetText(*d);
        }
    EXPECT_EQ(told, "Your saved data could not be read and was set aside; new players were created.");
    // The longer notices fit as well, and say what becomes of the saved data.
    for (const char* tag : {"SavedData-InUse", "SavedData-NoFolder", "SavedData-NotSetAside"}) {
        WidgetPtr b = show_saved_data_notice(nullptr, std::string(tag));
        ASSERT_NE(b, nullptr);
        std::string all;
        for (Widget* d : b->descendants())
            if (d->name == "message") {
                EXPECT_LE(d->size.x, 84.0) << GetText(*d);
                all += GetText(*d);
            }
        EXPECT_NE(all.find("saved"), std::string::npos) << all;
    }
}

TEST_F(Kit, AClickOnAButtonsFrameRunsItsAction) {
    int pressed = 0;
    WidgetPtr b = kit_button({.text = plain_text("OK"), .position = {20, 10}, .action = [&] { ++pressed; }});
    // The frame (20 x 8) is wider than the word: its edge answers for the button.
    click_at({28, 10});
    EXPECT_EQ(pressed, 1);
    click_at({40, 10});
    EXPECT_EQ(pressed, 1);
}

// Every widget below the scene root inherits its main-menu layer; what stays out of sight
// and out of the pointer's reach is what is hidden, itself or by an ancestor.
TEST_F(Kit, UnderTheRootsLayerOnlyWhatIsShownTakesAClick) {
    EXPECT_EQ(root->layer, std::optional<int>(KorvelMainMenuLayer));
    int pressed = 0;
    WidgetPtr screen = WidgetContainer({.name = "screen", .size = {120, 75}});  // names no layer
    WidgetPtr b = kit_button({.text = plain_text("OK"), .parent = screen.get(), .position = {20, 10}, .action = [&] { ++pressed; }});
    EXPECT_EQ(b->effective_layer(), std::optional<int>(KorvelMainMenuLayer));
    click_at({20, 10});
    EXPECT_EQ(pressed, 1);
    Hide(*b);
    click_at({20, 10});
    EXPECT_EQ(pressed, 1) << "a hidden button took the click";
    Show(*b);
    Hide(*screen);
    click_at({20, 10});
    EXPECT_EQ(pressed, 1) << "a button of a hidden screen took the click";
    // Nor does it draw: a hidden subtree has no layer to be drawn on.
    root->compute_visible_layers_bitfield();
    EXPECT_EQ(screen->visible_layers_bitfield, 0u);
    Show(*screen);
    click_at({20, 10});
    EXPECT_EQ(pressed, 2);
    // A tip waits hidden, out of sight, until the pointer is over its button.
    b | AddTip({.tip = {plain_text("a tip")}});
    step();
    int tips = 0;
    for (Widget* d : root->descendants())
        if (d->name == "tip-line") {
            ++tips;
            EXPECT_FALSE(d->is_really_visible());
        }
    EXPECT_EQ(tips, 1);
}

TEST_F(KitWithSound, SoundsLiveAndDieWithTheirWidgets) {
    WidgetPtr dialog = WidgetContainer({.name = "dialog"});
    startSound("sm-btn", {.level1 = "select", .parent = dialog.get()});
    Widget* source = find("sound");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->parent(), dialog.get());
    play(0.05);
    auto* object = widget_audio_source_object(*source);
    ASSERT_NE(object, nullptr);
    AudioSources playing = object->sources();
    ASSERT_FALSE(playing.empty());
    EXPECT_FALSE(is_stopped(playing));
    Delete(*dialog);
    dialog.reset();
    play(2.5);  // the polite stop fades out
    EXPECT_TRUE(is_stopped(playing));

    // Left alone, a sound that ends takes its widget away.
    startSound("sm-btn", {.level1 = "select"});
    ASSERT_NE(find("sound"), nullptr);
    play(1.0);
    EXPECT_EQ(find("sound"), nullptr);
    // A looping one starts again each time it has played out, until its widget goes.
    startSound("sm-btn", {.level1 = "select", .looping = true});
    play(1.5);
    Widget* looping = find("sound");
    ASSERT_NE(looping, nullptr);
    EXPECT_FALSE(is_stopped(widget_audio_source_object(*looping)->sources()));
    AudioSources last = widget_audio_source_object(*looping)->sources();
    Delete(*looping);
    play(2.5);
    EXPECT_TRUE(is_stopped(last));
    // A name or a variant without a sound makes nothing.
    startSound("sm-btn", {.level1 = "no-such-level"});
    startSound("no-such-sound");
    EXPECT_EQ(find("sound"), nullptr);
}

TEST_F(Kit, ABarButtonClosesTheBarUnlessItStays) {
    int stayed = 0, left = 0;
    std::weak_ptr<Widget> bar = WidgetKorvelBar({.initialize = [&](KorvelBar&, const BarButtonMaker& make) {
        make({.text = plain_text("Stay"), .x = -20, .action = [&] { ++stayed; }, .stay = true})->name = "stay";
        make({.text = plain_text("Go"), .x = 20, .action = [&] { ++left; }})->name = "go";
    }});
    step(0.5);
    find("stay")->exec_event("click");
    step(1.0);
    EXPECT_EQ(stayed, 1);
    ASSERT_FALSE(bar.expired());
    find("go")->exec_event("click");
    step(1.5);
    EXPECT_EQ(left, 1);
    EXPECT_TRUE(bar.expired());

    // A button's tip shows on the screen, above the band.
    WidgetKorvelBar({.initialize = [&](KorvelBar&, const BarButtonMaker& make) {
        make({.text = plain_text("Tipped"), .action = [] {}, .tip = plain_text("A tip")})->name = "tipped";
    }});
    step(0.5);
    Widget* tip = nullptr;
    for (Widget* d : root->descendants())
        if (d->name == "tip" && d->children().size() == 1 && GetText(*d->children()[0]) == "A tip") tip = d;
    ASSERT_NE(tip, nullptr);
    Vec2 at{};
    for (Widget* p = tip; p && p != root.get(); p = p->parent()) at = at + p->position;
    EXPECT_LT(std::abs(at.x), 60.0);
    EXPECT_LT(std::abs(at.y), 37.5);

    std::string answer;
    showQuestionBar({.question = plain_text("Sure?"), .yes = [&] { answer = "yes"; }, .no = [&] { answer = "no"; }});
    step(0.5);
    for (Widget* d : root->descendants())
        if (d->name == "bar-button" && GetText(*d) == "NO") d->exec_event("click");
    EXPECT_EQ(answer, "no");
}

TEST_F(Kit, APauseBarWithoutQuitHasNoQuitEntryAndEscDoesNothing) {
    std::vector<std::string> log;
    auto bar_for = [&](bool with_quit) {
        PauseBarOptions o{.resume = [&] { log.push_back("resume"); }, .restart = [&] { log.push_back("restart"); }};
        if (with_quit) o.quit = [&] { log.push_back("quit"); };
        return std::weak_ptr<Widget>(showPauseBar(o));
    };
    auto texts = [&] {
        std::vector<std::string> out;
        for (Widget* d : root->descendants())
            if (d->name == "hyperlink") out.push_back(GetText(*d));
        return out;
    };
    std::weak_ptr<Widget> bar = bar_for(false);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Portal", "Options"}));
    key(GLFW_KEY_ESC);
    step(1.0);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(bar.expired());
    key(GLFW_KEY_SPACE);  // Resume
    step(1.5);
    EXPECT_EQ(log, (std::vector<std::string>{"resume"}));
    EXPECT_TRUE(bar.expired());

    log.clear();
    bar = bar_for(true);
    EXPECT_EQ(texts(), (std::vector<std::string>{"Portal", "Options", "Quit"}));
    key(GLFW_KEY_ESC);
    step(1.5);
    EXPECT_EQ(log, (std::vector<std::string>{"quit"}));
    EXPECT_TRUE(bar.expired());
}

}  // namespace
}  // namespace korvel
