// A world's start screen and its trophy in the real window under Xvfb: the crest of the best
// emblem won glows over the great circle with the world's three emblems on its ring (one
// tells its story under the pointer), sparks rise around them, and the trophy after the
// world's last wave lights the best words on the ring letter by letter. The pictures go to
// the e2e folder.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "app/korvel_app.hpp"
#include "assets/embedded_pack.hpp"
#include "data/catalogue/catalogue.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/screens/screens.hpp"
#include "menus/session/wave_session.hpp"
#include "modes/saved_file.hpp"
#include "platform/gl_test_support.hpp"
#include "platform/window/glfw.hpp"
#include "text/text.hpp"
#include "window/x_screen.hpp"

namespace korvel {
namespace {

using e2e::output_folder;
using e2e::run;

struct TrophyE2E : e2e::WindowTest {
    TrophyE2E() : WindowTest("trophy-e2e-data") {}

    // The crest, the flash, the guardian and the words follow each other by the clock.
    void SetUp() override {
        use_fixed_step(1.0 / 30);
        start_window([this](Widget&) { open(); });
    }
    // A player who has played the first world before and won its first two emblems.
    void open() {
        KorvelLocalPlayer* p = the_korvel_local_data().players_list().current_player();
        ASSERT_NE(p, nullptr);
        player_set(*p, "GameMode_Genesis", "score", Value(std::int64_t(5000)), version_best);
        player_set(*p, "Genesis_L0", "gameScore", Value(std::int64_t(5000)), version_best);
        player_set(*p, "Genesis_L0", "gameBfEmblemWon", Value(std::int64_t(3)), version_best);
        play_world(*the_game_mode("Genesis_L0"), p, MainMenu, MainMenu);
    }
    std::vector<std::uint8_t> picture(const std::string& name) {
        std::vector<std::uint8_t> rgb = screen.grab(xid, width, height);
        e2e::write_png(output_folder() / (name + ".png"), width, height, rgb);
        return rgb;
    }
    void pointer_at(Vec2 v) { point_at(pixel_x(v.x), pixel_y(v.y)); }
    Widget* find(std::string_view name) { return FindChild(korvel_scene_graph(), name); }
};

TEST_F(TrophyE2E, TheStartScreenShowsTheCrestsAndTheTrophyLightsTheBestWords) {
    turn(5.5);  // the screen fades in after 3 s
    const std::vector<std::uint8_t> start = picture("trophy-e2e-start");
    EXPECT_GT(lit(start, Rect(-12, -16, 12, 12)), 0.02) << "no crest of the best emblem";
    ASSERT_NE(find("emblem-Spartan"), nullptr);
    // The third emblem, not won yet: its story under the pointer.
    Widget* third = nullptr;
    for (Widget* d : korvel_scene_graph().descendants())
        if (d->name.starts_with("emblem-") && !d->dictionary_get_value("won").truthy()) third = d;
    ASSERT_NE(third, nullptr);
    pointer_at(third->position);
    turn(2.1);  // a tip rises over two seconds
    picture("trophy-e2e-emblem-tip");
    bool told = false;
    for (Widget* d : korvel_scene_graph().descendants()) told = told || (d->name == "tip" && d->is_really_visible() && d->alpha > 0.9);
    EXPECT_TRUE(told) << "the emblem under the pointer tells nothing";

    // Medals won on the great circle tell what they were won for under a free pointer.
    WaveSession* session = app.session();
    ASSERT_NE(session, nullptr);
    AwardList won{};
    for (int a = 0; a < Korvel_NbAwardAxes; ++a)
        for (double v : {1.0, 2.0, 3.0, 5.0, 10.0, 20.0, 40.0, 80.0, 150.0})
            if (!won[std::size_t(a)]) won[std::size_t(a)] = KorvelAward::make(AwardAxis(a), v);
    session->wave_info().get_signal<AwardList>("gameAwards")->set(won);
    turn(1.6);
    Widget* medal = nullptr;  // one in a socket on the screen, left of the planet
    for (Widget* d : session->game_widget().descendants())
        if (d->name.starts_with("award-") && d->position.x < -40.0 && std::abs(d->position.y) < 20.0) medal = d;
    ASSERT_NE(medal, nullptr);
    pointer_at({medal->position.x, medal->position.y + session->hud_great_circle()->position.y});
    turn(1.0);
    picture("trophy-e2e-medal-tip");
    int tips = 0;
    for (Widget* d : session->game_widget().descendants()) tips += d->name == "tip" && d->is_really_visible();
    EXPECT_EQ(tips, 1) << "the medal under the pointer tells nothing";
    pointer_at({0, 0});

    // The world's last wave won: its trophy, over what the start screen leaves.
    for (const WidgetPtr& c : std::vector<WidgetPtr>(session->screen().children()))
        if (c->name == "scenario") c->remove_from_parent();
    KorvelWaveInfo& info = session->wave_info();
    info.get_signal<Words>("gameWords")->set({{13, 4, 1, 20, 11, 0}, {14, 17, 1, 8, 19}, {18, 19, 0, 17}, {2, 0, 19}});
    const GameMode* world = the_game_mode("Genesis_L0");
    const GameMode* last = the_game_mode(world->children_name.back());
    bool done = false;
    run_scenario("Scenario-game-success", *session, *last, [&done] { done = true; });
    turn(1.6);
    picture("trophy-e2e-crest");
    turn(0.8);
    picture("trophy-e2e-flash");
    turn(1.2);
    picture("trophy-e2e-guardian");
    turn(1.0);
    const std::vector<std::uint8_t> words = picture("trophy-e2e-words");
    EXPECT_GT(lit(words, Rect(-30, -37.5, 30, -27)), 0.01) << "no words lit over the circle";
    turn(3.0);
    picture("trophy-e2e-lit");
    turn(3.5);
    picture("trophy-e2e-unlocking");
    EXPECT_FALSE(done);
}

}  // namespace
}  // namespace korvel
