// Languages in the real window under Xvfb, driven by xdotool: every row of the options
// dialog answers its arrows after the pointer has been over every row, and a game started
// in Japanese switched to English through the options dialog opened from the main menu
// draws its main menu's buttons in English, and in French from the first frame after a
// change to it. Pictures go to the e2e folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "app/e2e_support.hpp"
#include "menus/kit/dialogs.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/screens/screens.hpp"
#include "text/text.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel {
namespace {

using e2e::output_folder;

// The rows of the options dialog from the top, at their heights on the screen, with the
// x of their arrows.
constexpr const char* row_options[] = {"Music", "SoundFX", "VideoMode", "TexturesDetail", "ColorBlind", "MouseSpeed", "Language"};
constexpr double row_y(std::size_t i) { return 37.5 * (-0.6 + 0.2 * double(i)); }
constexpr double left_arrow_x = 5.0, right_arrow_x = 25.0, done_y = 32.8;

struct LanguageE2E : e2e::WindowTest {
    // Each test has saved data of its own: the two run side by side, and one game holds its
    // saved-data folder for as long as it runs.
    LanguageE2E() : WindowTest(std::string("language-e2e-") + testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    Widget* find(const std::string& name) { return FindChild(app.root(), name); }
    std::string label_of(const char* option) {
        Widget* row = find(std::string("row-") + option);
        Widget* label = row ? FindChild(*row, "label") : nullptr;
        return label ? GetText(*label) : std::string("(no row)");
    }
    bool dialog_shown() {
        Widget* frame = find("guiOptionsFrame");
        Widget* modal = frame ? frame->parent() : nullptr;
        return modal && modal->scale.x > 0.99 && modal->alpha > 0.99 && modal->is_input_active();
    }
    std::vector<std::uint8_t> picture(const std::string& name) {
        std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
        e2e::write_png(output_folder() / (name + ".png"), width, height, rgb);
        return rgb;
    }
    // The pixels of a rectangle of the virtual screen that are white, or nearly.
    int white(const std::vector<std::uint8_t>& rgb, Rect r) const {
        int n = 0;
        for (int y = std::max(0, pixel_y(r.y0)); y < std::min(height, pixel_y(r.y1)); ++y)
            for (int x = std::max(0, pixel_x(r.x0)); x < std::min(width, pixel_x(r.x1)); ++x) {
                const std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
                n += std::min({p[0], p[1], p[2]}) > 235;
            }
        return n;
    }
    // The pixels of a rectangle of the virtual screen that differ between two pictures.
    int changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, Rect r) const {
        int n = 0;
        for (int y = std::max(0, pixel_y(r.y0)); y < std::min(height, pixel_y(r.y1)); ++y)
            for (int x = std::max(0, pixel_x(r.x0)); x < std::min(width, pixel_x(r.x1)); ++x) {
                const std::size_t i = (std::size_t(y) * width + x) * 3;
                int d = 0;
                for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
                n += d > 40;
            }
        return n;
    }
};

TEST_F(LanguageE2E, EveryOptionsRowAnswersItsArrowsAfterThePointerWasOverEveryRow) {
    start_window([](Widget&) {});
    ASSERT_FALSE(HasFatalFailure());
    showKorvelOptions(&app.root());
    ASSERT_TRUE(turn_until(30.0, [&] { return dialog_shown(); })) << "no options dialog";
    for (std::size_t i = 0; i < std::size(row_options); ++i) {
        point_at(pixel_x(-20), pixel_y(row_y(i)));
        ASSERT_FALSE(HasFatalFailure());
        turn(0.4);
    }
    picture("language-e2e-rows-hovered");
    for (std::size_t i = 0; i < std::size(row_options); ++i) {
        const char* option = row_options[i];
        SCOPED_TRACE(option);
        const std::string before = label_of(option);
        click(left_arrow_x, row_y(i));
        const std::string left = label_of(option);
        EXPECT_NE(left, before) << "the left arrow did nothing";
        click(right_arrow_x, row_y(i));
        EXPECT_EQ(label_of(option), before) << "the right arrow did not come back";
    }
}

TEST_F(LanguageE2E, AGameStartedInJapaneseSwitchedToEnglishDrawsTheMainMenuInEnglish) {
    load_game_data();
    ASSERT_FALSE(HasFatalFailure());
    the_korvel_local_data().options().get_signal("Language")->set(Value(Symbol{"japanese"}));
    open_window([](Widget&) { SetMenu(MainMenu); });
    ASSERT_FALSE(HasFatalFailure());
    auto menu_shown = [] {
        Widget* m = current_menu();
        return m && m->name == "MainMenu" && m->alpha > 0.99 && m->is_input_active();
    };
    ASSERT_TRUE(turn_until(30.0, menu_shown)) << "no main menu";
    turn(1.0);
    picture("language-e2e-japanese-menu");

    // Options sits under the Language row of the dialog it opens: the row must answer.
    click(32, 21.5);
    ASSERT_TRUE(turn_until(30.0, [&] { return dialog_shown(); })) << "no options dialog";
    const std::string japanese_label = label_of("Language");
    click(right_arrow_x, row_y(6));
    EXPECT_NE(label_of("Language"), japanese_label);
    picture("language-e2e-options-english-chosen");
    click(0, done_y);
    ASSERT_TRUE(turn_until(30.0, [&] { return !find("guiOptionsFrame") && text_language_name(text_language_signal()->get()) == "english"; }))
        << "the language stayed " << text_language_name(text_language_signal()->get());
    ASSERT_TRUE(turn_until(30.0, menu_shown));
    turn(0.5);

    // Each button reads its English text, and drawing it changes the pixels of its frame:
    // emptying the texts must change them back.
    const char* buttons[] = {"MenuBtn-Genesis", "MenuBtn-Enigma", "MenuBtn-Journey", "MenuBtn-Options",
                             "MenuBtn-Player", "MenuBtn-Credits", "MenuBtn-Quit"};
    std::vector<Widget*> texts;
    for (const char* tag : buttons) {
        Widget* b = FindChild(*current_menu(), tag);
        ASSERT_NE(b, nullptr) << tag;
        EXPECT_EQ(GetText(*b), get_translated_text(tag, "english").text) << tag;
        texts.push_back(b);
    }
    auto boxes = [&] {
        std::vector<Rect> out;
        for (Widget* b : texts) {
            const Vec2 s = widget_text_object(*b)->text().size();
            out.push_back(Rect(b->position.x - s.x / 2, b->position.y - s.y / 2, b->position.x + s.x / 2, b->position.y + s.y / 2));
        }
        return out;
    };
    const std::vector<std::uint8_t> english = picture("language-e2e-english-menu");
    const std::vector<Rect> english_boxes = boxes();

    // A language the game has not drawn yet, its glyph sheet never read: the very frame
    // that follows the change draws the buttons in it, not blank while the sheet loads.
    the_korvel_local_data().options().get_signal("Language")->set(Value(Symbol{"french"}));
    app.loop().turn();
    const std::vector<std::uint8_t> french = picture("language-e2e-french-first-frame");
    const std::vector<Rect> french_boxes = boxes();
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(GetText(*texts[i]), get_translated_text(buttons[i], "french").text);

    for (Widget* b : texts) widget_text_object(*b)->text_set(*b, TextValue(std::string()));
    turn(0.3);
    const std::vector<std::uint8_t> without = picture("language-e2e-menu-without-texts");
    for (const auto& [with, in, language] : {std::tuple(&english, &english_boxes, "English"), std::tuple(&french, &french_boxes, "French")})
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const Rect& r = (*in)[i];
            const double area = (r.x1 - r.x0) / 120.0 * width * (r.y1 - r.y0) / 75.0 * height;
            EXPECT_GT(changed(*with, without, r), 0.05 * area) << buttons[i] << " draws nothing in " << language;
            // Letters, not a block: glyphs drawn without their sheet fill their cells white.
            EXPECT_LT(white(*with, r), 0.5 * area) << buttons[i] << " draws a white block in " << language;
        }
}

}  // namespace
}  // namespace korvel
