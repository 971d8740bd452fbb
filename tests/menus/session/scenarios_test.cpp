// The scenarios: every name the catalogue gives is registered, the great-circle pictures,
// and "Click to continue" answering once.
#include <gtest/gtest.h>

#include <set>

#include "data/catalogue/catalogue.hpp"
#include "menus/hud/great_circle.hpp"
#include "menus/session/game_widget.hpp"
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

TEST(Scenarios, TheGameWidgetsPivotsAreFieldsTheScenariosMayAnimate) {
    KorvelR resources = make_theKorvelResources(nullptr);
    ScriptedInput input;
    // In no tree: the widget (and its world) go with the test, before the input it reads.
    Setting<Widget*>::Bind no_root{widget_root(), nullptr};
    WidgetPtr w = GameWidget::make({.name = "Gameplay"}, {.resources = &resources, .input = &input});
    GameWidget& g = *GameWidget::of(*w);
    const Pivot p{Quat(0.0, 1.0, 0.0, 0.0), Vec3(1, 2, 3)};
    g.set_field("CameraPivot", pivot_value(p));
    EXPECT_EQ(g.control().camera_pivot, p);
    EXPECT_EQ(pivot_of(g.get_field("CameraPivot")), p);
    g.set_field("PlanetPivot", pivot_value(p));
    EXPECT_EQ(g.control().planet_pivot, p);
    // Something that is no pivot leaves the pivot alone and reaches no statistic.
    EXPECT_NO_THROW(g.set_field("PlanetPivot", Value(3.0)));
    EXPECT_EQ(g.control().planet_pivot, p);
    // The camera moves to a target along the sphere (the world stands still while hidden,
    // so only the animation writes the pivot).
    w->visible = false;
    const Pivot target{Quat(1.0, 0.0, 0.0, 0.0), Vec3(0, 0, 5)};
    MovingCamera()(*w, {.duration = 1.0, .target = target});
    for (int i = 0; i < 70; ++i) w->update(1.0 / 60);
    EXPECT_EQ(g.control().camera_pivot, target);
}

}  // namespace
}  // namespace korvel
