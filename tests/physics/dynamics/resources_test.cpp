/*
 * Checks the shared look and input values of the game: marble colours, mouse and joystick scaling,
 * and the resource bundle with its textures, options and shapes. A bundle is empty until
 * make_theKorvelResources fills it, with textures that bundles share and with callables asked at
 * each read, so an option changed later shows at once. Shape names are resolved on top of that:
 * the set-up first, then the game mode, then CubicBase.
 */
#include "physics/dynamics/resources.hpp"

#include <gtest/gtest.h>

using namespace korvel;

TEST(MarbleKinds, ColoursClampTheKindAndBlackIsDrawnWhite) {
    EXPECT_EQ(Korvel_MarbleType_to_Color(12), RGB(128, 128, 128));
    EXPECT_EQ(Korvel_MarbleType_to_Color(-1), RGB(0, 158, 243));
    EXPECT_EQ(Korvel_MarbleType_to_BrightColor(Korvel_CyanMarble), RGB(0, 175, 255));
    EXPECT_EQ(Korvel_MarbleType_to_Color(Korvel_BlackMarble), Vec3(1, 1, 1));
    EXPECT_EQ(Korvel_MarbleType_to_ColorStr(5), "DarkBlue");
    EXPECT_EQ(Korvel_MarblesInfo_to_Info(Korvel_RockMarble).colour_name, "rock");
    EXPECT_EQ(Korvel_MarblesInfo_to_Info(Korvel_GreenMarble).colour, RGB(3, 236, 100));
    // RGB takes values up to 255 and gives fractions, 128 becoming about 0.502, which is why the
    // black marble's Vec3(1, 1, 1) above is full white.
    EXPECT_NEAR(RGB(255, 128, 0).y, 128.0 / 255, 1e-7);
    EXPECT_EQ(KorvelBackgroundLayer, KorvelMarbleTrajectoryLayer);
    EXPECT_EQ(KorvelCursorLayer + 1, KorvelNbLayers);
}

TEST(MouseAndJoystick, ClampSensitivityAndPrecisionFactor) {
    struct Clamp {
        int lock;
        // Locks 0 and 2 give no speed at all, while 3 and 7 let it through up to 120 either way: 5
        // stays 5, and -500 becomes -120.
        double speed, dt, expect;
    } clamps[] = {{2, 500.0, 1.0 / 60, 0.0}, {0, -5.0, 1.0 / 60, 0.0}, {3, 5.0, 1.0 / 60, 5.0}, {3, 500.0, 1.0 / 60, 120.0}, {7, -500.0, 1.0 / 60, -120.0}};
    for (const auto& c : clamps) EXPECT_NEAR(KorvelClampMouseSpeed(c.lock, 9, 9, c.speed, 9, c.dt), c.expect, 1e-9) << c.lock << " " << c.speed;

    struct Option {
        // The figures fit 18 * (1.2 + 0.2n) for n from 0 up and 18 / (1.2 - 0.2n) below. 2.7 is
        // cut to 2, giving 28.8; 9 answers as 5 does, and -40 gives the value for -5. NAN counts
        // as 0.
        double option, sensitivity;
    } options[] = {{0, 21.6}, {5, 39.6}, {9, 39.6}, {-3, 10.0}, {-40, 18 / 2.2}, {2.7, 28.8}, {NAN, 21.6}};
    for (const auto& o : options) EXPECT_NEAR(Korvel_mouse_sensitivity(o.option), o.sensitivity, 1e-9) << o.option;

    EXPECT_NEAR(Korvel_joystick_precision_rotation_factor(0), 80, 1e-9);
    EXPECT_NEAR(Korvel_joystick_precision_rotation_factor(1), 1000, 1e-9);
}

TEST(ResourceBundle, IsEmptyByDefault) {
    KorvelR r;
    EXPECT_FALSE(r.MarbleTexture || r.MarbleFrozenTexture || r.MarbleGlareTexture || r.MarbleIndexTexture || r.MarbleColor || r.MarbleMire ||
                 r.MarbleMireIndex || r.Flare || r.FlareIndex || r.Trail || r.Lightning || r.Smoke || r.Falloff || r.Falloff_black || r.Shape ||
                 r.f_MouseSensitivity);
    EXPECT_TRUE(r.Others.empty());
    EXPECT_EQ(r.MouseSensitivity(), 0.0);
    int calls = 0;
    // The counter makes each call give a new value, 1.5 and then 3.0, so a bundle that kept a copy
    // would fail here.
    r.f_MouseSensitivity = [&] { return ++calls * 1.5; };
    EXPECT_EQ(r.MouseSensitivity(), 1.5);
    EXPECT_EQ(r.MouseSensitivity(), 3.0);
}

TEST(ResourceBundle, IsFilledWithSharedTexturesShapesAndTheLiveSensitivity) {
    double option = 0;
    // The lambda holds option by reference, so the later change to -3 must reach r without a
    // rebuild.
    KorvelR r = make_theKorvelResources([&] { return option; });
    ASSERT_TRUE(r.MarbleTexture);
    EXPECT_EQ(r.MarbleTexture->name(), "gameMarblesGG");
    EXPECT_EQ(r.MarbleTexture->index_to_coords().size(), 16u);
    EXPECT_TRUE(r.MarbleTexture->is_alpha());
    EXPECT_EQ(r.MarbleFrozenTexture->name(), "gameMarblesGF");
    // Both sheets and their colour-blind files, each pair loaded once, and the one drawn
    // chosen as the option says at the time.
    EXPECT_FALSE(r.MarbleTexture->has_property("color-blind"));
    ASSERT_TRUE(r.MarbleTextureCB && r.MarbleFrozenTextureCB);
    EXPECT_EQ(r.MarbleTextureCB->name(), "gameMarblesGG");
    EXPECT_EQ(r.MarbleFrozenTextureCB->name(), "gameMarblesGF");
    EXPECT_EQ(r.MarbleTextureCB->properties(), (std::vector<TextureProperty>{{"color-blind", 1.0}}));
    // Both files carry the same name, so the property has to keep them apart; a cache going by
    // name alone would hand out one sheet twice.
    EXPECT_NE(r.MarbleTextureCB, r.MarbleTexture);
    EXPECT_FALSE(r.ColorBlind());
    EXPECT_EQ(r.MarbleSheet(false, false), r.MarbleTexture);
    EXPECT_EQ(r.MarbleSheet(true, false), r.MarbleFrozenTexture);
    EXPECT_EQ(r.MarbleSheet(false, true), r.MarbleTextureCB);
    EXPECT_EQ(r.MarbleSheet(true, true), r.MarbleFrozenTextureCB);
    EXPECT_TRUE(r.MarbleGlareTexture->properties().empty());
    EXPECT_EQ(r.MarbleIndexTexture->index_to_coords().size(), 16u * 32u);
    // Mire borrows the marble sheet, whose 16 cells count from 0, so 15 is the last.
    EXPECT_EQ(r.MarbleMire, r.MarbleTexture);
    EXPECT_EQ(r.MarbleMireIndex, 15);
    EXPECT_EQ(r.Flare->name(), "particlesBasic");
    EXPECT_EQ(r.FlareIndex, 0);
    EXPECT_EQ(r.Falloff_black->name(), "falloff-xray-black");
    EXPECT_FALSE(r.Lightning || r.Smoke);
    ASSERT_EQ(r.Others.size(), 3u);
    EXPECT_EQ(r.Others[1]->name(), "guiHintIcons");
    // The very sheet the hints draw, not a second copy read without its alpha.
    EXPECT_EQ(r.Others[1], make_GraphicTexture("guiHintIcons", {.div_x = 4, .div_y = 4, .alpha = true}));
    EXPECT_EQ(r.MarbleColor(Korvel_RedMarble), RGB(255, 0, 0));

    ConcreteShape* tubes = r.Shape("StrangeTubes");
    ASSERT_NE(tubes, nullptr);
    EXPECT_TRUE(std::holds_alternative<CompiledShapeUnionOf2>(*tubes->compiled_shape(0)));
    EXPECT_EQ(r.Shape("CubicShape"), nullptr);

    EXPECT_NEAR(r.MouseSensitivity(), 21.6, 1e-9);
    option = -3;
    EXPECT_NEAR(r.MouseSensitivity(), 10.0, 1e-9);

    bool aid = false;
    // With no option reader the sensitivity is that of option 0. The textures are the same objects
    // as in r, while the colour-blind choice follows the callable given to this bundle.
    KorvelR again = make_theKorvelResources(nullptr, [&] { return aid; });
    EXPECT_EQ(again.MarbleTexture, r.MarbleTexture);
    EXPECT_EQ(again.MarbleTextureCB, r.MarbleTextureCB);
    EXPECT_FALSE(again.ColorBlind());
    aid = true;
    EXPECT_TRUE(again.ColorBlind());
    EXPECT_EQ(again.Others[2], r.Others[2]);
    EXPECT_NEAR(again.MouseSensitivity(), 21.6, 1e-9);
    EXPECT_TRUE(guiWhiteTexture()->options().preload_blocking && guiWhiteTexture()->is_alpha());
}

TEST(ResourceBundle, AGameWithoutAShapeNameFallsBackToAShapeThatExists) {
    EXPECT_EQ(resolve_shape_name("CubicIn", "CubicOut"), "CubicIn");
    EXPECT_EQ(resolve_shape_name(std::nullopt, "CubicOut"), "CubicOut");
    EXPECT_EQ(resolve_shape_name("", std::nullopt), "CubicBase");
    KorvelR r = make_theKorvelResources(nullptr);
    // The last resort has to be a shape the bundle really holds, or a game without names would
    // start with no planet.
    EXPECT_NE(r.Shape(resolve_shape_name(std::nullopt, std::nullopt)), nullptr);
}

// What a game world plays on: the named shape through the bundle, and CubicBase wherever the
// name would give no planet (nothing named, the old default CubicShape, a misspelt name).
TEST(ResourceBundle, AGameWorldPlaysOnTheNamedShapeOrOnCubicBase) {
    KorvelR r = make_theKorvelResources(nullptr);
    ConcreteShape* base = r.Shape("CubicBase");
    ASSERT_NE(base, nullptr);
    struct Case {
        std::optional<std::string_view> configuration, game_mode;
        std::string_view name;
    } cases[] = {
        {"CubicIn", "CubicOut", "CubicIn"},
        {std::nullopt, "StrangeTubes", "StrangeTubes"},
        {std::nullopt, std::nullopt, "CubicBase"},
        {std::nullopt, "CubicShape", "CubicBase"},
        {"CubicShape", "CubicOut", "CubicBase"},  // the set-up's name wins, even when unknown
        {"cubicbase", std::nullopt, "CubicBase"},
        {"", "", "CubicBase"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.configuration.value_or("-")) + " / " + std::string(c.game_mode.value_or("-")));
        PlanetShape p = resolve_planet_shape(r, c.configuration, c.game_mode);
        EXPECT_EQ(p.name, c.name);
        ASSERT_NE(p.shape, nullptr);
        // Pointer equality shows that the planet is the bundle's own shape. The name reported is
        // that of the shape used, not the one asked for, so cubicbase comes back as CubicBase.
        EXPECT_EQ(p.shape, r.Shape(c.name));
        EXPECT_EQ(p.shape->name, c.name);
    }
    // The bundle's own lookup still answers nothing for a name it does not know.
    EXPECT_EQ(r.Shape("CubicShape"), nullptr);
    // A bundle without a shape lookup gives the name and no planet.
    PlanetShape none = resolve_planet_shape(KorvelR{}, "CubicIn", std::nullopt);
    // With no lookup the name cannot be tried, so it stays as asked instead of turning into
    // CubicBase.
    EXPECT_EQ(none.name, "CubicIn");
    EXPECT_EQ(none.shape, nullptr);
}
