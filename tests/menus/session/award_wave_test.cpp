// A whole wave played headless by the scripted player inside the wave session, with the
// head-up display on the game: the awards the display shows are worth points, sent into
// the score. So the session's final score is the game's own points plus the awards'.
#include <gtest/gtest.h>

#include "data/catalogue/catalogue.hpp"
#include "menus/hud/hud.hpp"
#include "menus/session/one_colour_wave.hpp"
#include "menus/session/wave_session.hpp"
#include "scripted_player.hpp"

namespace korvel {
namespace {

// A wave of the first world with one colour only.
const GameMode* one_colour_wave() {
    GameModeRegistry& r = game_modes();
    if (!r.has("TestOneColourWave")) {
        r.add("TestOneColourWave", [](const GameMode* parent) {
            auto m = std::make_unique<GameMode>(*the_game_mode("Genesis_L0_1CubicBaseNormal"));
            m->name = "TestOneColourWave";
            m->parent = parent;
            test_waves::make_one_colour(*m);
            return m;
        });
        r.set_parent("TestOneColourWave", "Genesis_L0");
    }
    return the_game_mode("TestOneColourWave");
}

TEST(AwardWave, TheAwardsPointsCountInTheFinalScore) {
    install_catalogue();
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    WidgetPtr root = Widget::make(WidgetOptions{.name = "root", .size = {120, 75}});
    Setting<Widget*>::Bind bind_root{widget_root(), root.get()};
    WaveSessionOptions o;
    o.parent = root.get();
    o.host.resources = &resources;
    o.host.input = &input;
    o.game_mode = one_colour_wave();
    WaveSession session(std::move(o));
    const HudState* hud = hud_state(session.hud());
    ASSERT_NE(hud, nullptr);
    std::int64_t all_points = 0;
    session.wave_info().get_event<std::int64_t>("gameAddPoints")->listen([&](const std::int64_t& p) { all_points += p; });
    std::optional<WaveEnd> end;
    session.wave_ended.listen([&](const WaveEnd& e) { end = e; });
    ScriptedPlayer player;
    for (int f = 0; f < 60 * 60 * 5 && !end; ++f) {
        if (session.is_running()) player.before_tick(session.game().host().world(), session.game().control(), 1.0 / 60);
        session.wave_info().key_event();  // a player at the keys: the session never pauses itself
        root->update(1.0 / 60);
    }
    ASSERT_TRUE(end);
    EXPECT_TRUE(end->won);
    EXPECT_EQ(end->score, all_points);
    // The recorded outcome: the game's own points (fires, pops, explosions) are 4,750; the
    // fourteen awards of the chains that cleared the planet add 700,000. Before the display
    // sent the awards' points, the same wave ended on the game's points alone.
    EXPECT_EQ(hud->awards_shown, 14);
    EXPECT_EQ(hud->award_points, 700000);
    EXPECT_EQ(end->score - hud->award_points, 4750);
}

}  // namespace
}  // namespace korvel
