// The Strategy world map in the real window under Xvfb, before and after its first world is
// won: the world's best crest shows on the mandala, and large in the panel of the hovered
// world. The pictures go to the e2e folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/e2e_support.hpp"
#include "menus/kit/vocabulary.hpp"
#include "menus/screens/screens.hpp"
#include "modes/saved_file.hpp"

namespace korvel {
namespace {

struct MapE2E : e2e::WindowTest {
    MapE2E() : WindowTest("map-e2e-data") {}
    void SetUp() override {
        use_fixed_step(1.0 / 30);
        start_window([](Widget&) { SetMenu(MenuJourney); });
    }
    Widget* find(std::string_view name) { return FindChild(korvel_scene_graph(), name); }
    // The map after its mandala has landed, then with the first world under the pointer.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> look(const std::string& name) {
        point_at({0, 0});
        turn(5.0);
        auto map = screenshot("map-e2e-" + name);
        point_at({0, 32});  // the first world's symbol, straight below the centre
        turn(1.0);
        point_at({0.5, 32});
        turn(1.0);
        auto hover = screenshot("map-e2e-" + name + "-hover");
        return {map, hover};
    }
};

TEST_F(MapE2E, AWonWorldShowsItsBestCrestOnTheMandalaAndLargeUnderThePointer) {
    const auto [before, before_hover] = look("before");
    EXPECT_EQ(find("best-crest"), nullptr);
    KorvelLocalPlayer* p = the_korvel_local_data().players_list().current_player();
    ASSERT_NE(p, nullptr);
    player_set(*p, "GameMode_Journey", "score", Value(std::int64_t(5000)), version_best);
    player_set(*p, "Journey_L0", "gameScore", Value(std::int64_t(5000)), version_best);
    player_set(*p, "Journey_L0", "gameBfEmblemWon", Value(std::int64_t(3)), version_best);
    MenuBack();
    turn(2.0);
    SetMenu(MenuJourney);
    const auto [after, after_hover] = look("after");
    Widget* crest = find("best-crest");
    ASSERT_NE(crest, nullptr);
    const Vec2 c = crest->position;
    const Rect on_mandala(c.x - 3, c.y - 3, c.x + 3, c.y + 3);
    EXPECT_GT(lit(after, on_mandala), lit(before, on_mandala) + 0.05) << "no crest on the mandala";
    Widget* large = find("crest");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->size, Vec2(48, 48));
    const Rect in_panel(large->position.x - 10, large->position.y - 10, large->position.x + 10, large->position.y + 10);
    EXPECT_GT(lit(after_hover, in_panel), lit(before_hover, in_panel)) << "no crest in the panel";
}

}  // namespace
}  // namespace korvel
