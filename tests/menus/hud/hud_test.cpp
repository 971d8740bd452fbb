// The head-up display over statistics the test sets by hand: the score counting up and
// dropping, the energy ball's segments and colours, dimming in slow motion, and the award
// display sending its points into the score, and the medals on the great circle showing
// their tips under a free pointer without taking it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "../kit/kit_fixture.hpp"
#include "data/catalogue/catalogue.hpp"
#include "menus/hud/great_circle.hpp"
#include "menus/hud/hud.hpp"

namespace korvel {
namespace {

struct Hud : testing::Test {
    static void SetUpTestSuite() { install_catalogue(); }
    KorvelWaveInfo info;
    WidgetPtr root = Widget::make(WidgetOptions{.name = "root", .size = {120, 75}});
    Setting<Widget*>::Bind bind_root{widget_root(), root.get()};
    int locks = 0, releases = 0;
    WidgetPtr hud;

    void SetUp() override {
        info.set_game_mode(the_game_mode("Genesis_L0_1CubicBaseNormal"));
        hud = KorvelHud({.parent = root.get(), .wave_info = &info, .lock_sending = [this]() -> std::function<void()> {
                             ++locks;
                             return [this] { ++releases; };
                         }});
    }
    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) root->update(1.0 / 60);
    }
    const HudState& state() { return *hud_state(*hud); }
};

TEST_F(Hud, ARisingScoreCountsUpOverTwoSecondsAndADropShowsAtOnce) {
    info.get_signal<std::int64_t>("gameScore")->set(10000);
    run(1.0);
    EXPECT_GT(state().shown_score, 0.0);
    EXPECT_LT(state().shown_score, 10000.0);
    run(1.1);
    EXPECT_EQ(state().shown_score, 10000.0);
    info.get_signal<std::int64_t>("gameScore")->set(2500);  // a new wave starting lower
    EXPECT_EQ(state().shown_score, 2500.0);
    EXPECT_NE(hud_part(*hud, "hudScore"), nullptr);
}

TEST_F(Hud, EnergyLooksByLitSegments) {
    struct Case {
        double segments;
        Vec3 colour;
        double blink;
    } cases[] = {{0.5, {1, 0, 0}, 0.25}, {1.0, {1, 0, 0}, 0.25},   {1.5, {1, 0.5, 0}, 0.5}, {2.0, {1, 0.5, 0}, 0.5},
                 {3.0, {1, 1, 0}, 1.0},  {3.01, {1, 1, 1}, 0.0},   {12.0, {1, 1, 1}, 0.0}};
    for (const Case& c : cases) {
        const EnergyLook l = energy_look(c.segments);
        EXPECT_EQ(l.colour, c.colour) << c.segments;
        EXPECT_EQ(l.blink, c.blink) << c.segments;
        EXPECT_EQ(l.level.empty(), c.blink == 0.0) << c.segments;
    }
    EXPECT_EQ(energy_segments(-0.2), 0.0);
    EXPECT_EQ(energy_segments(1.4), 12.0);
    // The ball follows the statistics: 3 of 12 is yellow, a little more is white.
    info.get_signal<double>("gameEnergyRatio")->set(3.0 / 12.0);
    EXPECT_EQ(state().energy_colour, Vec3(1, 1, 0));
    EXPECT_EQ(state().energy_segments, 3);
    info.get_signal<double>("gameEnergyRatio")->set(3.01 / 12.0);
    EXPECT_EQ(state().energy_colour, Vec3(1, 1, 1));
    EXPECT_EQ(state().energy_segments, 4);
}

TEST_F(Hud, TheNextCaptionPulsesWithEachNextMarbleAndComesBackToItsSize) {
    Widget* caption = FindChild(*hud, "next-caption");
    Widget* marble = FindChild(*hud, "next-marble");
    ASSERT_NE(caption, nullptr);
    ASSERT_NE(marble, nullptr);
    ASSERT_GT(caption->size.x, 0.0f);
    // Side by side in their box, the caption's right end left of the marble's left edge,
    // however large the caption is in its pulse.
    auto apart = [&] {
        const double caption_right = caption->position.x + (1.0 - caption->anchor.x) * caption->size.x * caption->scale.x;
        const double marble_left = marble->position.x - marble->anchor.x * marble->size.x * marble->scale.x;
        return caption_right < marble_left;
    };
    for (int kind : {2, 4}) {
        info.update({.next_type = kind, .next_mode = MarbleMode::normal});
        run(0.1);
        EXPECT_LT(caption->scale.x, 0.6) << kind;
        run(0.6);
        EXPECT_GT(caption->scale.x, 1.6) << kind;
        EXPECT_TRUE(apart()) << "the marble over the enlarged caption, " << kind;
        run(1.0);
        EXPECT_NEAR(caption->scale.x, 1.0, 0.02) << kind;  // as large as the other labels again
        EXPECT_TRUE(apart()) << kind;
    }
    // A fire marble is shown half as large again.
    info.update({.next_type = 4, .next_mode = MarbleMode::fire});
    run(0.7);
    EXPECT_TRUE(apart()) << "the marble over the caption, a fire marble";
}

TEST_F(Hud, SlowMotionDimsTimeScoreAndEnergyAndTheyComeBack) {
    Widget* parts[] = {hud_part(*hud, "hudTime"), hud_part(*hud, "hudScore"), FindChild(*hud, "ball")};
    for (Widget* p : parts) ASSERT_NE(p, nullptr);
    info.get_signal<bool>("gameSlowMotion")->set(true);
    run(0.4);
    for (Widget* p : parts) EXPECT_NEAR(p->alpha, 0.1, 1e-9) << p->name;
    EXPECT_EQ(hud_part(*hud, "hudGreatCircle")->alpha, 1.0);  // the circle is not dimmed
    info.get_signal<bool>("gameSlowMotion")->set(false);
    run(0.4);
    for (Widget* p : parts) EXPECT_NEAR(p->alpha, 1.0, 1e-9) << p->name;
}

TEST_F(Hud, TheBestWordsLightLetterByLetterOverTheCircleThenGo) {
    info.get_signal<Words>("gameWords")->set({{2, 0, 19}, {13, 4, 1}, {14, 17}, {18, 19, 0, 17}});
    const Words best = GetBestWords(info);
    ASSERT_EQ(best.size(), 3u);  // the longest first, the weakest word left out
    EXPECT_EQ(best[0], (Word{18, 19, 0, 17}));
    Widget* circle = hud_part(*hud, "hudGreatCircle");
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(highlight_words(*circle, {}).empty());
    const std::vector<LitLetter> lit = highlight_words(*circle, best, {.init_delay = 1.0, .duration = 20.0});
    ASSERT_EQ(lit.size(), 10u);
    EXPECT_DOUBLE_EQ(lit[0].lit_at, 1.0);
    EXPECT_LE(lit.back().lit_at, 1.0 + 8.0);
    EXPECT_EQ(widget_image_object(*lit[0].letter)->frame, 18);  // S
    for (std::size_t i = 1; i < lit.size(); ++i) {
        // In reading order: later, and further along the top of the ring, left to right.
        EXPECT_GT(lit[i].lit_at, lit[i - 1].lit_at) << i;
        EXPECT_GT(lit[i].letter->position.x, lit[i - 1].letter->position.x) << i;
        EXPECT_LT(lit[i].letter->position.y, 0.0) << i;
    }
    // Each letter is dark until its moment, then lit.
    run(lit[4].lit_at - 0.05);
    EXPECT_GT(lit[3].letter->alpha, 0.5);
    EXPECT_EQ(lit[4].letter->alpha, 0.0);
    run(0.3);
    EXPECT_GT(lit[4].letter->alpha, 1.0);
    // Lit until the duration is over, then faded out and deleted with their letters.
    Widget* words = FindChild(*root, "best-words");
    ASSERT_EQ(lit[0].letter->parent(), words);
    run(21.0 - lit[4].lit_at - 0.4);
    for (const LitLetter& l : lit) EXPECT_GT(l.letter->alpha, 1.0);
    EXPECT_EQ(words->alpha, 1.0);
    run(1.5);
    EXPECT_EQ(FindChild(*root, "best-words"), nullptr);
}

// A burning marble puts a letter on the ring with a spark; when the chain ends its letters
// close up into a word, the next word beginning after a separator. A colour the chain
// wiped out is named in the award display.
TEST_F(Hud, LettersSparkAndCloseUpIntoAWordAndAClearedColourIsNamed) {
    Widget* circle = hud_part(*hud, "hudGreatCircle");
    ASSERT_NE(circle, nullptr);
    auto letters = [&] {
        std::vector<Widget*> out;
        for (Widget* d : circle->descendants())
            if (d->name == "letter") out.push_back(d);
        return out;
    };
    auto sparks = [&] {
        int n = 0;
        for (Widget* d : circle->descendants()) n += d->name == "letter-spark";
        return n;
    };
    auto& ignited = *info.get_event<MarbleReport>("fire-marble-ignited!");
    for (int k : {0, 1, 2}) ignited.send(MarbleReport{.kind = k});
    EXPECT_EQ(sparks(), 3);
    run(0.5);
    auto gap = [](Widget* a, Widget* b) { return length(a->position - b->position); };
    const double apart_9 = 2.0 * 34.8 * std::sin(4.5 * std::numbers::pi / 180.0);
    const double apart_6 = 2.0 * 34.8 * std::sin(3.0 * std::numbers::pi / 180.0);
    ASSERT_EQ(letters().size(), 3u);
    EXPECT_NEAR(gap(letters()[0], letters()[1]), apart_9, 0.01);
    run(1.0);
    EXPECT_EQ(sparks(), 0) << "a spark is gone within a second";
    info.get_event<SeqAction>("gameSeqDone")->send(SeqAction{});
    run(1.1);
    std::vector<Widget*> word = letters();
    ASSERT_EQ(word.size(), 3u);
    EXPECT_NEAR(gap(word[0], word[1]), apart_6, 0.01);
    EXPECT_NEAR(gap(word[1], word[2]), apart_6, 0.01);
    // The next chain's first letter comes after the word and its separator.
    ignited.send(MarbleReport{.kind = 3});
    ASSERT_EQ(letters().size(), 4u);
    EXPECT_NEAR(gap(word[2], letters()[3]), 2.0 * 34.8 * std::sin(6.0 * std::numbers::pi / 180.0), 0.01);

    // Two colours at once, in play: an extinction award, and each colour named.
    info.send(SessionAction::wave_start);
    info.get_signal<KindList>("gameSeqBasicTypesCleared")->set({0, 2});
    info.get_event<>("gameSeqBeyondDone")->send();
    std::vector<std::string> named;
    for (Widget* d : hud->descendants())
        if (d->name == "colour-cleared") named.push_back(GetText(*d));
    EXPECT_EQ(named, (std::vector<std::string>{"Blue Korvel Cleared!", "Yellow Korvel Cleared!"}));
}

// A HUD on the scene root, under the pointer router, with one medal won on its circle.
struct Medals : kit_test::Kit {
    static void SetUpTestSuite() { install_catalogue(); }
    KorvelWaveInfo info;
    WidgetPtr hud;
    Widget* medal = nullptr;
    Vec2 medal_at;  // in virtual-screen units

    void SetUp() override {
        Kit::SetUp();
        const GameMode* wave = the_game_mode("Genesis_L0_1CubicBaseNormal");
        info.set_game_mode(wave);
        hud = KorvelHud({.parent = root.get(), .wave_info = &info});
        AwardList won{};
        won[std::size_t(AwardAxis::seq_nb_extinctions)] = KorvelAward::make(AwardAxis::seq_nb_extinctions, 40);
        ASSERT_TRUE(won[std::size_t(AwardAxis::seq_nb_extinctions)]);
        info.get_signal<AwardList>("gameAwards")->set(won);
        step(1.5);  // the medal has flown in
        medal = FindChild(*hud, "award-seq-nb-extinctions");
        ASSERT_NE(medal, nullptr);
        // The first socket of the world's picture; the circle's two turns cancel out.
        const Vec2 socket = socket_position(circle_sockets(wave->great_circle.value_or(1))[0]);
        medal_at = {socket.x * 76.0, socket.y * 76.0};
    }
    void TearDown() override {
        hud.reset();
        Kit::TearDown();
    }
    Widget* tip() {
        for (const WidgetPtr& c : hud->children())
            if (c->name == "tip") return c.get();
        return nullptr;
    }
    bool cursor_needed() { return find("KorvelMouse")->get_value("cursor-needed?").truthy(); }
};

TEST_F(Medals, AHoverShowsTheTipWithoutBringingUpTheCursor) {
    ASSERT_NE(tip(), nullptr);
    EXPECT_FALSE(tip()->visible);
    EXPECT_NEAR(medal->alpha, 0.9, 1e-9);
    mx = medal_at.x, my = medal_at.y;
    step(2.1);  // a tip rises over two seconds
    EXPECT_TRUE(tip()->visible);
    EXPECT_GT(tip()->alpha, 0.9);
    EXPECT_FALSE(GetText(*FindChild(*tip(), "tip-line")).empty());
    EXPECT_GT(medal->alpha, 1.0);  // brightens and grows as a button does
    EXPECT_GT(medal->scale.x, 1.0);
    // Nothing on the screen asks for a pointer: the game stays in play, the mouse keeps
    // turning the planet, and a click on the medal is no one's.
    EXPECT_FALSE(cursor_needed());
    EXPECT_FALSE(medal->mouse_event);
    mx = 0, my = 0;
    step(1.5);
    EXPECT_FALSE(tip()->visible);
    EXPECT_NEAR(medal->alpha, 0.9, 1e-6);
}

TEST_F(Medals, APointerHeldByTheGameShowsNoTip) {
    bool locked = true;
    mouse.is_Lock = [&locked] { return locked; };
    mx = medal_at.x, my = medal_at.y;
    step(0.6);
    EXPECT_FALSE(tip()->visible);
    locked = false;  // a pause lets the pointer go
    step(0.6);
    EXPECT_TRUE(tip()->visible);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// The award display's fanfare is chosen by the number of awards; the ring's letters and a
// medal's flight to the ring have no sound of their own.
struct HudSounds : Hud {
    kit_test::MenuSoundRig sound;
    void SetUp() override {
        reset_korvel_scene_graph();
        sound.install({{"button-small-1b", 1.0}, {"medalwind-1", 4.0}, {"medalwind-2", 4.0}, {"medalwind-3", 4.0},
                       {"mandaletter-f4", 4.0}, {"mandaletter-c4", 4.0}, {"marbles-dissolve-launcher", 4.0}},
                      {{"medal-diva-final-1-1", 4.0}, {"medal-diva-final-1-2", 4.0}, {"medal-diva-final-1-3", 4.0},
                       {"medal-diva-final-2B", 4.0}});
        Hud::SetUp();
    }
    void TearDown() override {
        hud.reset();
        reset_korvel_scene_graph();
        sound.uninstall();
    }
    // The sounds start under the scene root, which this HUD's frames leave alone: every
    // source made stays there to be counted.
    int started(std::string_view event) { return kit_test::MenuSoundRig::playing(korvel_scene_graph(), event); }
};

TEST_F(HudSounds, AnAwardShownSoundsItsFanfareAndTheRingsLettersAndTheMedalsFlightAreSilent) {
    auto& ignited = *info.get_event<MarbleReport>("fire-marble-ignited!");
    for (int k : {0, 1, 2}) ignited.send(MarbleReport{.kind = k});
    info.get_event<SeqAction>("gameSeqDone")->send(SeqAction{});
    run(4.5);  // the word lands
    EXPECT_EQ(started("letter"), 0);
    info.send(SessionAction::wave_start);
    info.get_signal<KindList>("gameSeqBasicTypesCleared")->set({0, 2});
    info.get_event<>("gameSeqBeyondDone")->send();
    EXPECT_EQ(started("show-awards"), 1) << "no fanfare for the awards shown";
    run(3.0);  // each medal arrives, then flies to the ring
    EXPECT_GE(started("medal"), 1) << "a medal arrives with its wind";
    const int winds = started("medal");
    run(2.0);
    EXPECT_EQ(started("medal"), winds) << "a medal's flight to the ring sounds";
}

}  // namespace
}  // namespace korvel
