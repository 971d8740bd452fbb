// The scenarios: every name the catalogue gives is registered, the great-circle pictures,
// and "Click to continue" answering once.
#include <gtest/gtest.h>

#include <set>

#include "data/catalogue/catalogue.hpp"
#include "menus/hud/great_circle.hpp"
#include "menus/session/scenarios.hpp"

namespace korvel {
namespace {

TEST(Scenarios, EveryScenarioTheCatalogueNamesIsRegistered) {
    install_catalogue();
    GameModeRegistry registry;
    install_scenarios(registry);
    std::set<std::string> named;
    for (const std::string& n : game_modes().names()) {
        const GameMode* m = the_game_mode(n);
        ASSERT_NE(m, nullptr) << n;
        for (ScenarioField f : {&GameMode::next_wave, &GameMode::game_success, &GameMode::game_success_end, &GameMode::game_over,
                                &GameMode::replay, &GameMode::exit_game, &GameMode::start_wave, &GameMode::start_game})
            if (m->*f) named.insert((m->*f)->name);
    }
    EXPECT_EQ(named.size(), 9u);
    for (const std::string& n : named) EXPECT_NE(registry.scenario(n), nullptr) << n;
}

TEST(Scenarios, CircleMakerBuildsNinePicturesWithTheirSockets) {
    WidgetPtr root = Widget::make();
    for (int n : {0, 10, -1}) EXPECT_FALSE(CircleMaker(n)) << n;
    WidgetPtr first = CircleMaker(1)(*root, 152.0);
    EXPECT_EQ(first->name, "hudGreatCircleA");
    EXPECT_EQ(first->size, Vec2(152, 152));
    const Value stored = first->dictionary_get_value("minor-awards");
    const ValueList* sockets = stored.get_if<ValueList>();
    ASSERT_NE(sockets, nullptr);
    ASSERT_EQ(sockets->size(), 6u);
    // (329, 275) of the 1024-pixel texture, in the picture's own frame.
    const Vec2 s0 = *(*sockets)[0].get_if<Vec2>();
    EXPECT_NEAR(s0.x, 2.0 * 329 / 1024 - 1, 1e-6);
    EXPECT_NEAR(s0.y, 2.0 * 275 / 1024 - 1, 1e-6);
    EXPECT_EQ(socket_position({512, 512}), Vec2(0, 0));
    EXPECT_EQ(CircleMaker(9)(*root, 10.0)->name, "hudGreatCircleI");
}

TEST(Scenarios, ALostWavesCaptionFallsBackToIncomplete) {
    EXPECT_EQ(caption_of({}), "GameOver-Incomplete");
    EXPECT_EQ(caption_of({Value(std::string("GameOver-TimeOut"))}), "GameOver-TimeOut");
}

}  // namespace
}  // namespace korvel
