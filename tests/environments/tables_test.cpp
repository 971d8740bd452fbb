// The game's environment tables: the data parses, names what the pack holds, and builds
// the environments the game and menus play with their counts, timelines and fallbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "assets/asset_catalogue.hpp"
#include "environments/environment_support.hpp"
#include "environments/environment_tables.hpp"
#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "text/text.hpp"

namespace korvel {
namespace {

using namespace testing_env;

std::vector<std::string> names_of(const EnvironmentTableSpec& t) {
    std::vector<std::string> out;
    for (const auto& e : t.environments) out.push_back(e.name);
    return out;
}

const EnvironmentItems& items_of(const KorvelEnvironmentPtr& e) { return std::get<EnvironmentItems>(e->sprites); }

void sprites_of(const EnvironmentItems& items, std::vector<std::shared_ptr<KorvelEnvironmentSprite>>& out) {
    for (const EnvironmentItem& i : items) {
        if (auto l = std::get_if<EnvironmentItems>(&i.item)) sprites_of(*l, out);
        else if (auto s = std::get_if<std::shared_ptr<KorvelEnvironmentSprite>>(&i.item)) out.push_back(*s);
    }
}
std::vector<std::shared_ptr<KorvelEnvironmentSprite>> sprites_of(const KorvelEnvironmentPtr& e) {
    std::vector<std::shared_ptr<KorvelEnvironmentSprite>> out;
    sprites_of(items_of(e), out);
    return out;
}

KorvelEnvironmentPtr instance(std::string_view name, EnvironmentVariables v = {}) {
    auto entry = KorvelEnvironmentsTable_ref(name);
    EXPECT_TRUE(entry) << name;
    return KorvelEnvironment_instanciate(entry, std::move(v));
}

// Where every sprite of an instance is at a time, as seen from a camera at the origin.
std::vector<Vec3> layout(const KorvelEnvironmentPtr& e, double t) {
    std::vector<Vec3> out;
    for (const auto& s : sprites_of(e)) out.push_back(s->pivot.at(t).T);
    return out;
}

bool in_pack(const std::string& name) {
    if (name == partner_logo_texture) return true;
    for (const auto& i : assets::shared_images)
        if (i.name == name) return true;
    if (name.starts_with("Enigma_Airborn_")) {
        const int n = std::atoi(name.c_str() + 15);
        return n >= 1 && n <= assets::vignette_puzzles;
    }
    return false;
}

struct Tables : ::testing::Test {
    Tables() {
        KorvelEnvironmentsTable_forget();
        install_game_environments();
    }
    ~Tables() override { KorvelEnvironmentsTable_forget(); }
};

TEST_F(Tables, TheDataNamesThe29MenuAnd30WorldEnvironmentsInOrder) {
    const std::vector<std::string> menu{"transition-menu-gameplay", "transition-planet-fail", "transition-planet-almost",
                                        "transition-planet-success", "transition-planet-incredible", "mandala",
                                        "menu-journey", "menu-genesis", "transition-journey->gameplay",
                                        "transition-genesis->gameplay", "transition-gameplay->journey",
                                        "transition-gameplay->genesis", "transition-menu->journey",
                                        "transition-menu->genesis", "transition-back-main-menu",
                                        "transition-menu-next-enigma", "Crest-particles", "circle-rims", "credits-dust",
                                        "credits-deco", "credits", "flying-intro", "whirl-dust", "intro-fx",
                                        "next-world", "finale-enigma", "finale-enigma-quit", "finale-enigma-start",
                                        "skybox"};
    EXPECT_EQ(names_of(menu_environment_table()), menu);
    const std::vector<std::string> worlds{
        "script-red", "Korvel", "wormhole-purple", "smoky-blue", "abstract-blue", "green-bubble", "ice-cubes",
        "batsky", "ellipses", "spyro", "fire-ring", "borg", "star-loop", "BlueWeb", "Token", "GreenMysticGlobe",
        "Shrimp", "Spiky", "RopyStar", "GreenPlasmaFlower", "GreenCross", "EtheralFlower", "JourneyFinal",
        "GenesisFinal", "Strident", "SpikedSphere", "PineStar", "Forest", "Octo", "smoky-blue"};
    EXPECT_EQ(names_of(world_environment_table()), worlds);
    EXPECT_EQ(KorvelEnvironmentsTable_names().size(), 29u + 29u);
    EXPECT_EQ(transitionDuration(), 4.0);
}

TEST_F(Tables, EveryPictureIsInThePackAndEveryCreditsTagInTheEnglishTable) {
    for (const auto* t : {&menu_environment_table(), &world_environment_table()})
        for (const auto& e : t->environments) {
            for (const std::string& n : environment_texture_names(e)) EXPECT_TRUE(in_pack(n)) << e.name << ": " << n;
            for (const std::string& tag : environment_text_tags(e))
                EXPECT_NE(get_translated_text(tag, "english").text, tag) << e.name << ": " << tag;
        }
}

TEST_F(Tables, EveryEnvironmentBuildsAndAWorldOneDrawsFreshValuesEachTime) {
    for (const std::string& name : KorvelEnvironmentsTable_names()) EXPECT_TRUE(instance(name)) << name;
    for (const auto& e : world_environment_table().environments) {
        const auto a = layout(instance(e.name), 10.0), b = layout(instance(e.name), 10.0);
        ASSERT_EQ(a.size(), b.size()) << e.name;
        EXPECT_NE(a, b) << e.name;
    }
}

TEST_F(Tables, SmokyBlueIsTheFirstOfItsName) {
    const auto sprites = sprites_of(instance("smoky-blue"));
    int smoke = 0, flashes = 0;
    for (const auto& s : sprites) {
        smoke += s->texture && s->texture->name() == "envSmokeA";
        flashes += s->texture && s->texture->name() == "envLightningA";
    }
    EXPECT_EQ(smoke, 45);
    EXPECT_EQ(flashes, 10);
    EXPECT_EQ(sprites.size(), 55u);
}

TEST_F(Tables, ATransitionPlayedTwiceLaysOutDifferentlyAndLastsItsDuration) {
    const auto a = instance("transition-planet-success"), b = instance("transition-planet-success");
    EXPECT_NE(layout(a, 1.0), layout(b, 1.0));
    // Particles start within a second and live the transition duration.
    for (const auto& s : sprites_of(a)) {
        EXPECT_EQ(s->alpha.at(-0.01), 0.0);
        EXPECT_EQ(s->alpha.at(transitionDuration() + 2.0 + 0.01), 0.0);
    }
}

TEST_F(Tables, AParticleIsInvisibleOutsideItsLife) {
    const auto p = environment_particles(nullptr, {.start = 2.0, .duration = 3.0, .alpha = 0.8});
    for (double t : {0.0, 1.99, 5.01, 100.0}) EXPECT_EQ(p->alpha.at(t), 0.0) << t;
    for (double t : {2.5, 3.5, 4.5}) EXPECT_GT(p->alpha.at(t), 0.0) << t;
    EXPECT_GT(p->size.at(3.5), 0.0);
}

TEST_F(Tables, TheSkyboxUsesTheSetTheVariablesNameOrGenesisFinal) {
    auto faces_of = [](const KorvelEnvironmentPtr& e) {
        auto box = std::get<std::shared_ptr<KorvelEnvironmentSkybox>>(std::get<EnvironmentItems>(items_of(e)[0].item)[0].item);
        return std::vector<std::string>{box->texture_up->name(),   box->texture_front->name(), box->texture_down->name(),
                                        box->texture_back->name(), box->texture_left->name(),  box->texture_right->name()};
    };
    const std::vector<std::string> genesis{"GenesisFinal-up",   "GenesisFinal-front", "GenesisFinal-down",
                                           "GenesisFinal-back", "GenesisFinal-left",  "GenesisFinal-right"};
    EXPECT_EQ(faces_of(instance("skybox")), genesis);
    EXPECT_EQ(faces_of(instance("skybox", [](const Value&) { return Value(false); })), genesis);
    EXPECT_EQ(faces_of(instance("skybox", [](const Value&) { return Value("no such sky"); })), genesis);
    const auto journey = faces_of(instance("skybox", [](const Value& n) {
        return n == Value(Symbol{"skybox"}) ? Value(Symbol{"JourneyFinal"}) : Value(false);
    }));
    EXPECT_EQ(journey.front(), "JourneyFinal-up");
    EXPECT_EQ(journey.back(), "JourneyFinal-right");
}

TEST_F(Tables, TheCreditsSectionsStartOnTheirTimeline) {
    const auto credits = instance("credits");
    std::vector<double> titles;
    for (const EnvironmentItem& i : std::get<EnvironmentItems>(items_of(credits)[0].item)) {
        auto t = std::get_if<std::shared_ptr<KorvelEnvironmentText>>(&i.item);
        if (!t) continue;
        // A line appears when its alpha leaves 0: find its start to a hundredth.
        double start = 0.0;
        while ((*t)->alpha.at(start + 0.005) <= 0.0 && start < 200.0) start += 0.01;
        if ((*t)->color.at(start + 1.0) == (Vec3{0.7f, 0.7f, 1.0f})) titles.push_back(std::round(start * 100) / 100);
    }
    EXPECT_EQ(titles, (std::vector<double>{3.0, 9.0, 13.0, 17.0, 21.0, 25.0, 35.0, 44.0, 65.0, 69.0, 79.0, 86.5, 94.5}));
}

TEST(TableData, MistakesAreReportedWithTheEnvironmentsName) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"(environment e (sparkle 3 particleSpark))", "t: e: unknown group kind sparkle"},
        {"(environment e (drift 3 particleSpark wobble 2))", "t: e: drift: unknown setting wobble"},
        {"(environment e (drift -1 particleSpark))", "t: e: drift: count -1 is not between 0 and 1000"},
        {"(environment e (smoke many))", "t: e: smoke needs a count"},
        {"(environment e (drift 2 \"spark\"))", "t: e: drift: expected a texture name or a list of them, found \"spark\""},
        {"(environment e (drift 2 particleSpark size))", "t: e: drift: setting size has no value"},
        {"(world e)", "t: row 1: expected (environment NAME group ...)"},
    };
    for (const Case& c : cases) {
        try {
            parse_environment_table(c.text, "t");
            ADD_FAILURE() << c.text;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
    // A value of the wrong kind is found when the environment is built.
    auto bad = environments_of(parse_environment_table("(environment e (drift 2 particleSpark size (1 two)))", "t"));
    EXPECT_THROW(KorvelEnvironment_instanciate(&bad[0]), Error);
}

}  // namespace
}  // namespace korvel
