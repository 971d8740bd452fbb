// The game's environment tables: the data parses, names what the pack holds, and builds
// the environments the game and menus play with their counts, timelines and fallbacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Keeps table order and repeated names, so comparing the result with a list also catches a moved
// row or a lost duplicate.
std::vector<std::string> names_of(const EnvironmentTableSpec& t) {
    std::vector<std::string> out;
    for (const auto& e : t.environments) out.push_back(e.name);
    return out;
}

// Throws std::bad_variant_access when the environment's sprites are not a list of items. The
// reference points into the environment, so the caller must keep its pointer alive while using it.
const EnvironmentItems& items_of(const KorvelEnvironmentPtr& e) { return std::get<EnvironmentItems>(e->sprites); }

// Walks nested lists depth first and appends to out without clearing it. Items of other kinds,
// such as texts and skyboxes, are passed over, so the result can be shorter than the number of
// items.
void sprites_of(const EnvironmentItems& items, std::vector<std::shared_ptr<KorvelEnvironmentSprite>>& out) {
    for (const EnvironmentItem& i : items) {
        if (auto l = std::get_if<EnvironmentItems>(&i.item)) sprites_of(*l, out);
        else if (auto s = std::get_if<std::shared_ptr<KorvelEnvironmentSprite>>(&i.item)) out.push_back(*s);
    }
}
// The order is that of the groups and of the items inside them. The mandala test depends on it
// when it takes the first three sprites as the first group.
std::vector<std::shared_ptr<KorvelEnvironmentSprite>> sprites_of(const KorvelEnvironmentPtr& e) {
    std::vector<std::shared_ptr<KorvelEnvironmentSprite>> out;
    sprites_of(items_of(e), out);
    return out;
}

// Looks the name up among the installed environments, so callers run under the Tables fixture.
// With a name that two rows share, this reaches just one of them; expect_rows goes by position to
// check both.
KorvelEnvironmentPtr instance(std::string_view name, EnvironmentVariables v = {}) {
    auto entry = KorvelEnvironmentsTable_ref(name);
    EXPECT_TRUE(entry) << name;
    return KorvelEnvironment_instanciate(entry, std::move(v));
}

// Where every sprite of an instance is at a time, as seen from a camera at the origin.
std::vector<Vec3> layout(const KorvelEnvironmentPtr& e, double t) {
    // Two layouts compare equal only if every position matches exactly, which is what lets the
    // tests below tell a fresh random draw from a repeated one.
    std::vector<Vec3> out;
    for (const auto& s : sprites_of(e)) out.push_back(s->pivot.at(t).T);
    return out;
}

// Accepts the partner's logo, an exact name among the shared images, or a numbered vignette. It
// only consults names and constants and opens no image.
bool in_pack(const std::string& name) {
    if (name == partner_logo_texture) return true;
    for (const auto& i : assets::shared_images)
        if (i.name == name) return true;
    if (name.starts_with("Enigma_Airborn_")) {
        // The prefix is 15 characters long, so this reads the number after it: "Enigma_Airborn_7"
        // gives 7. Without digits atoi gives 0, which the lower bound of 1 rejects.
        const int n = std::atoi(name.c_str() + 15);
        return n >= 1 && n <= assets::vignette_puzzles;
    }
    return false;
}

// googletest builds a new fixture for each test, so each TEST_F here starts from a newly installed
// table.
struct Tables : ::testing::Test {
    Tables() {
        // Forgets first, so that environments left by anything run earlier in the process cannot
        // mix with the game's own.
        KorvelEnvironmentsTable_forget();
        install_game_environments();
    }
    // The table is shared by the whole process, so it is emptied again for the tests that follow.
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
    // Compares whole vectors, so an extra, missing, renamed or moved row fails.
    EXPECT_EQ(names_of(menu_environment_table()), menu);
    const std::vector<std::string> worlds{
        "script-red", "Korvel", "wormhole-purple", "smoky-blue", "abstract-blue", "green-bubble", "ice-cubes",
        "batsky", "ellipses", "spyro", "fire-ring", "borg", "star-loop", "BlueWeb", "Token", "GreenMysticGlobe",
        "Shrimp", "Spiky", "RopyStar", "GreenPlasmaFlower", "GreenCross", "EtheralFlower", "JourneyFinal",
        "GenesisFinal", "Strident", "SpikedSphere", "PineStar", "Forest", "Octo", "smoky-blue"};
    // smoky-blue stands both fourth and last. Both rows must stay in the data, although a lookup
    // by name finds one of them.
    EXPECT_EQ(names_of(world_environment_table()), worlds);
    // The 30 world rows give 29 names because smoky-blue is there twice; with the 29 menu rows
    // that makes 58.
    EXPECT_EQ(KorvelEnvironmentsTable_names().size(), 29u + 29u);
    EXPECT_EQ(transitionDuration(), 4.0);
}

TEST_F(Tables, EveryPictureIsInThePackAndEveryCreditsTagInTheEnglishTable) {
    for (const auto* t : {&menu_environment_table(), &world_environment_table()})
        for (const auto& e : t->environments) {
            // EXPECT rather than ASSERT, so one run lists all the pictures that are not in the
            // pack, each with its environment.
            for (const std::string& n : environment_texture_names(e)) EXPECT_TRUE(in_pack(n)) << e.name << ": " << n;
            // A text equal to its own tag counts as untranslated here, so an English text must
            // differ from its tag.
            for (const std::string& tag : environment_text_tags(e))
                EXPECT_NE(get_translated_text(tag, "english").text, tag) << e.name << ": " << tag;
        }
}

TEST_F(Tables, EveryEnvironmentBuildsAndAWorldOneDrawsFreshValuesEachTime) {
    // Builds without any variables, so each environment, including those that take pictures or
    // durations from their use, must manage with its fallbacks.
    for (const std::string& name : KorvelEnvironmentsTable_names()) EXPECT_TRUE(instance(name)) << name;
    for (const auto& e : world_environment_table().environments) {
        // The time is the same for both layouts, so a difference can come only from the values
        // drawn while building, not from movement.
        const auto a = layout(instance(e.name), 10.0), b = layout(instance(e.name), 10.0);
        // Vectors of different lengths are also unequal, so without this check a varying number of
        // sprites would satisfy the comparison below.
        ASSERT_EQ(a.size(), b.size()) << e.name;
        EXPECT_NE(a, b) << e.name;
    }
}

// The two smoky-blue rows differ in their groups: the fourth has 45 items and then 10 flashes, the
// last only the 45. Finding the flashes therefore proves which row the name leads to.
TEST_F(Tables, SmokyBlueIsTheFirstOfItsName) {
    const auto sprites = sprites_of(instance("smoky-blue"));
    int smoke = 0, flashes = 0;
    for (const auto& s : sprites) {
        // Each comparison adds 0 or 1 to its counter. The texture is tested before its name is
        // read, since a sprite may have none.
        smoke += s->texture && s->texture->name() == "envSmokeA";
        flashes += s->texture && s->texture->name() == "envLightningA";
    }
    EXPECT_EQ(smoke, 45);
    EXPECT_EQ(flashes, 10);
    // 45 + 10 = 55, so no sprite with another picture is hiding among them.
    EXPECT_EQ(sprites.size(), 55u);
}

TEST_F(Tables, ATransitionPlayedTwiceLaysOutDifferentlyAndLastsItsDuration) {
    // Both are built before either is measured, and both are sampled at 1.0, so only the drawn
    // values can set them apart.
    const auto a = instance("transition-planet-success"), b = instance("transition-planet-success");
    EXPECT_NE(layout(a, 1.0), layout(b, 1.0));
    // Particles start within a second and live the transition duration.
    for (const auto& s : sprites_of(a)) {
        // Just before time 0 nothing has started, so alpha must be exactly 0, not merely small.
        EXPECT_EQ(s->alpha.at(-0.01), 0.0);
        // With a duration of 4.0 this samples at 6.01. The latest particle starts at 1 and ends at
        // 5, which leaves a second to spare.
        EXPECT_EQ(s->alpha.at(transitionDuration() + 2.0 + 0.01), 0.0);
    }
}

// The map's flashes fall on a ring around the view's centre, on every side of it: a row
// that sets init-x away from the centre keeps that distance, and the orientation's full
// turn carries each particle to its own place around the ring.
TEST_F(Tables, TheMandalasFlashesFallAroundTheRingOnEverySide) {
    // Variables are looked up by value: integer 1 gives the section's picture and integer 2 a
    // number. Any other name gets false, which the environments take as not set.
    const EnvironmentVariables vars = [](const Value& n) {
        if (n == Value(std::int64_t(1))) return Value("hudMandalaSectionR");
        if (n == Value(std::int64_t(2))) return Value(0.5);
        return Value(false);
    };
    int quadrants[4] = {};
    // 16 rounds of 3 glows give 48 directions. If they are spread evenly and independently, the
    // chance of leaving some quadrant empty is about 4 × 0.75^48, roughly four in a million, so a
    // random failure is very unlikely.
    for (int round = 0; round < 16; ++round) {
        const auto sprites = sprites_of(instance("mandala", vars));
        // The first group of the mandala has 3 items and sprites_of keeps the table's order, so
        // indices 0 to 2 are that group.
        for (std::size_t k = 0; k < 3; ++k) {  // the sections' glows, at their start
            const Vec3 p = sprites[k]->pivot.at(0.0).T;
            // The camera looks along -z, so this is the angle in degrees between the particle and
            // the view's centre. A point at (0, 1, -2.9) is about 19 degrees off, wherever around
            // the axis it lies.
            const double off_axis = std::atan2(std::hypot(p.x, p.y), -p.z) / DEGREE;
            // Together the two bounds allow 11.5 to 26.5 degrees. A glow at the centre, with its
            // distance lost, would give about 0 and fail here.
            EXPECT_GT(off_axis, 19.0 - 4.0 - 3.5) << round << " " << k;
            EXPECT_LT(off_axis, 19.0 + 4.0 + 3.5) << round << " " << k;
            // The sign of x adds 0 or 1 and the sign of y adds 0 or 2, so each pair of signs has
            // its own index: x < 0 with y >= 0 counts in 1, both negative in 3.
            ++quadrants[(p.x >= 0 ? 0 : 1) + (p.y >= 0 ? 0 : 2)];
        }
    }
    for (int q = 0; q < 4; ++q) EXPECT_GT(quadrants[q], 0) << "no flash in quadrant " << q;
}

TEST_F(Tables, AParticleIsInvisibleOutsideItsLife) {
    // The life runs from 2.0 to 2.0 + 3.0 = 5.0. No texture is needed, because only the curves are
    // sampled.
    const auto p = environment_particles(nullptr, {.start = 2.0, .duration = 3.0, .alpha = 0.8});
    // 1.99 and 5.01 lie just outside either end, and 100.0 shows that the particle does not come
    // back later.
    for (double t : {0.0, 1.99, 5.01, 100.0}) EXPECT_EQ(p->alpha.at(t), 0.0) << t;
    // The samples keep half a second away from both ends, where a fade may still be at 0.
    for (double t : {2.5, 3.5, 4.5}) EXPECT_GT(p->alpha.at(t), 0.0) << t;
    EXPECT_GT(p->size.at(3.5), 0.0);
}

TEST_F(Tables, TheSkyboxUsesTheSetTheVariablesNameOrGenesisFinal) {
    auto faces_of = [](const KorvelEnvironmentPtr& e) {
        // The skybox is the first item of the first group. Another shape makes std::get throw and
        // fails the test.
        auto box = std::get<std::shared_ptr<KorvelEnvironmentSkybox>>(std::get<EnvironmentItems>(items_of(e)[0].item)[0].item);
        // The order is up, front, down, back, left, right. The expected list and the front() and
        // back() checks below rely on it.
        return std::vector<std::string>{box->texture_up->name(),   box->texture_front->name(), box->texture_down->name(),
                                        box->texture_back->name(), box->texture_left->name(),  box->texture_right->name()};
    };
    const std::vector<std::string> genesis{"GenesisFinal-up",   "GenesisFinal-front", "GenesisFinal-down",
                                           "GenesisFinal-back", "GenesisFinal-left",  "GenesisFinal-right"};
    // Three ways to reach the fallback follow: no variables at all, a variable answering false,
    // and a name that matches no set.
    EXPECT_EQ(faces_of(instance("skybox")), genesis);
    EXPECT_EQ(faces_of(instance("skybox", [](const Value&) { return Value(false); })), genesis);
    EXPECT_EQ(faces_of(instance("skybox", [](const Value&) { return Value("no such sky"); })), genesis);
    const auto journey = faces_of(instance("skybox", [](const Value& n) {
        // Answers only to the symbol skybox, so the test also pins the name under which the
        // environment asks for its set.
        return n == Value(Symbol{"skybox"}) ? Value(Symbol{"JourneyFinal"}) : Value(false);
    }));
    EXPECT_EQ(journey.front(), "JourneyFinal-up");
    EXPECT_EQ(journey.back(), "JourneyFinal-right");
}

TEST_F(Tables, TheCreditsSectionsStartOnTheirTimeline) {
    const auto credits = instance("credits");
    std::vector<double> titles;
    for (const EnvironmentItem& i : std::get<EnvironmentItems>(items_of(credits)[0].item)) {
        // The two logos in this group are not texts, so they are skipped and only titles and names
        // are timed.
        auto t = std::get_if<std::shared_ptr<KorvelEnvironmentText>>(&i.item);
        if (!t) continue;
        // A line appears when its alpha leaves 0: find its start to a hundredth.
        double start = 0.0;
        while ((*t)->alpha.at(start + 0.005) <= 0.0 && start < 200.0) start += 0.01;
        // The colour tells titles from names, and is read a second after the start. Rounding
        // removes the error built up by adding 0.01 repeatedly. For a title at 3.0, the probe at
        // 2.995 still finds alpha 0 and the one at 3.005 does not, so the search stops near 3.0.
        if ((*t)->color.at(start + 1.0) == (Vec3{0.7f, 0.7f, 1.0f})) titles.push_back(std::round(start * 100) / 100);
    }
    // 13 starts, one for each title, in the order of the items. A name drawn in the titles' colour
    // would add an entry and fail.
    EXPECT_EQ(titles, (std::vector<double>{3.0, 9.0, 13.0, 17.0, 21.0, 25.0, 35.0, 44.0, 65.0, 69.0, 79.0, 86.5, 94.5}));
}

// Each row's groups as its table gives them: the number of items, and whether they face
// the camera and draw additively where the row says so (unset: the row leaves it open).
struct GroupFacts {
    // Counts the direct items of a group, whatever their kind, and not the sprites nested below
    // them.
    std::size_t count;
    std::optional<bool> billboard{}, additive{};
};
// Stands in a wanted row for a flag that expect_rows should not check, as in {25, false, any},
// where only the first flag is tested.
constexpr std::optional<bool> any{};

std::vector<GroupFacts> facts_of(const KorvelEnvironmentPtr& e) {
    std::vector<GroupFacts> out;
    for (const EnvironmentItem& g : items_of(e)) {
        const auto* group = std::get_if<EnvironmentItems>(&g.item);
        // Only lists count as groups; an item standing directly at the top level adds no entry.
        if (!group) continue;
        std::vector<std::shared_ptr<KorvelEnvironmentSprite>> sprites;
        sprites_of(*group, sprites);
        GroupFacts f{group->size()};
        // A group without sprites, such as the skybox's, leaves both flags unset. The check also
        // keeps front() from being called on an empty vector.
        if (!sprites.empty()) {
            f.billboard = sprites.front()->is_camera_orientation;
            f.additive = sprites.front()->is_additive;
            for (const auto& s : sprites) {
                if (s->is_camera_orientation != *f.billboard) f.billboard = any;
                if (s->is_additive != *f.additive) f.additive = any;
            }
        }
        out.push_back(f);
    }
    return out;
}

// Checks rows by position and not by name, which is how both smoky-blue rows are reached. It
// returns nothing because ASSERT needs a void function; a failed ASSERT leaves out the rows after
// it.
void expect_rows(const EnvironmentTableSpec& table,
                 const std::vector<std::pair<std::string, std::vector<GroupFacts>>>& rows) {
    // Holds the built environments for the whole function, since the loop passes pointers to its
    // elements when it makes the instances.
    const std::vector<KorvelEnvironment> built = environments_of(table);
    ASSERT_EQ(built.size(), rows.size());
    // The mandala's crest and the intro's picture come from the variables of their use.
    const EnvironmentVariables vars = [](const Value& n) {
        // One set of variables serves all the rows: the mandala asks by the integers 1 and 2, the
        // intro by the symbols texture and duration.
        if (n == Value(std::int64_t(1)) || n == Value(Symbol{"texture"})) return Value("hudEmbleme");
        if (n == Value(std::int64_t(2))) return Value(0.8);
        if (n == Value(Symbol{"duration"})) return Value(13.0);
        return Value(false);
    };
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Numbers rows from 1, so a failure names its place in the table and tells the two
        // smoky-blue rows apart.
        SCOPED_TRACE(std::to_string(r + 1) + " " + rows[r].first);
        ASSERT_EQ(built[r].name, rows[r].first);
        const auto facts = facts_of(KorvelEnvironment_instanciate(&built[r], vars));
        // Must stop here when the group counts differ, because the loop below uses one index for
        // both lists.
        ASSERT_EQ(facts.size(), rows[r].second.size());
        for (std::size_t g = 0; g < facts.size(); ++g) {
            SCOPED_TRACE("group " + std::to_string(g + 1));
            const GroupFacts& want = rows[r].second[g];
            EXPECT_EQ(facts[g].count, want.count);
            // A wanted flag that is unset means the row leaves it open, so nothing is compared.
            if (want.billboard) {
                EXPECT_EQ(facts[g].billboard, want.billboard);
            }
            if (want.additive) {
                EXPECT_EQ(facts[g].additive, want.additive);
            }
        }
    }
}

TEST_F(Tables, EveryMenuRowHasItsCountsAndItsCameraFacingAndAdditiveFlags) {
    // Particles are additive and do not face the camera unless the row says so.
    const GroupFacts p10{10, false, true}, p20{20, false, true}, p40{40, false, true}, p50{50, false, true};
    // As p10, but facing the camera, for the rows that say so.
    const GroupFacts b10{10, true, true};
    expect_rows(menu_environment_table(),
                {{"transition-menu-gameplay", {p40, p40}},
                 {"transition-planet-fail", {p50, p50}},
                 {"transition-planet-almost", {p40, p40}},
                 {"transition-planet-success", {p50, p50}},
                 {"transition-planet-incredible", {p50, p50}},
                 {"mandala", {{3, false, true}, p10, p10}},
                 {"menu-journey", {{25, false, any}, {5, true, true}, {5, true, true}}},
                 {"menu-genesis", {{25, false, any}, {40}, {5, true, true}}},
                 {"transition-journey->gameplay", {p10, p10, p20}},
                 {"transition-genesis->gameplay", {p10, p10, p20}},
                 {"transition-gameplay->journey", {p10, p50}},
                 {"transition-gameplay->genesis", {p10, p50}},
                 {"transition-menu->journey", {p10, p50}},
                 {"transition-menu->genesis", {p10, p50}},
                 {"transition-back-main-menu", {p20, p40}},
                 {"transition-menu-next-enigma", {b10}},
                 {"Crest-particles", {b10}},
                 {"circle-rims", {p40}},
                 {"credits-dust", {b10}},
                 {"credits-deco", {{50}, {5}}},
                 {"credits", {{1 + 13 + 41 + 1}}},  // the logo, 13 titles, 41 names, the partner's logo
                 {"flying-intro", {{1, true, true}}},
                 {"whirl-dust", {{56, false, true}}},
                 {"intro-fx", {{3, false, true}, p10}},
                 {"next-world", {p10, p20}},
                 {"finale-enigma", {{30, false, false}, p10}},
                 {"finale-enigma-quit", {p20, p50}},
                 {"finale-enigma-start", {p10, p20, p20}},
                 {"skybox", {{1}}}});
}

TEST_F(Tables, EveryWorldRowHasItsGroupsCounts) {
    // The flashes and the two boxes are the world groups whose flags are checked too. The boxes
    // have 6 items each and differ in the additive flag.
    const GroupFacts flashes{10, false, true}, borg_box{6, false, false}, octo_box{6, false, true};
    // Builds groups that give only a count: n({25, 3}) is two groups whose flags are left
    // unchecked.
    auto n = [](std::initializer_list<std::size_t> counts) {
        std::vector<GroupFacts> out;
        for (std::size_t c : counts) out.push_back({c});
        return out;
    };
    expect_rows(world_environment_table(),
                {{"script-red", n({25, 3})},
                 {"Korvel", n({45, 10})},
                 {"wormhole-purple", n({35, 10})},
                 {"smoky-blue", {{45}, flashes}},
                 {"abstract-blue", n({10, 5, 10})},
                 {"green-bubble", n({25, 5, 10, 12})},
                 {"ice-cubes", n({40, 10})},
                 {"batsky", n({25, 60})},
                 {"ellipses", n({15, 25, 6})},
                 {"spyro", n({25, 26, 26})},
                 {"fire-ring", n({25, 46})},
                 {"borg", {borg_box, {15}, {30}}},
                 {"star-loop", n({30, 26, 7})},
                 {"BlueWeb", n({20, 40, 26})},
                 {"Token", n({40, 20})},
                 {"GreenMysticGlobe", n({50, 20, 10})},
                 {"Shrimp", n({50, 40, 26})},
                 {"Spiky", n({40, 26})},
                 {"RopyStar", n({40, 12})},
                 {"GreenPlasmaFlower", n({25, 10, 12})},
                 {"GreenCross", n({20, 30})},
                 {"EtheralFlower", n({10, 10, 12})},
                 {"JourneyFinal", n({15, 30, 10, 12})},
                 {"GenesisFinal", n({25, 30, 10, 12})},
                 {"Strident", n({45, 30})},
                 {"SpikedSphere", n({45, 45, 30})},
                 {"PineStar", n({10, 10, 82})},
                 {"Forest", n({45, 70, 1})},
                 {"Octo", {{40}, octo_box}},
                 {"smoky-blue", n({45})}});
}

// A credits line rises all the way across the view and grows to its height as it goes;
// the names read the same whatever the language.
TEST_F(Tables, ACreditsLineRisesAcrossTheViewGrowingAndANameIgnoresTheLanguage) {
    // Starts at 0 and lasts 12, so 0.0 and 12.0 below are the very ends of its life.
    const auto line = environment_text_line(std::string("x"), {.start = 0.0, .duration = 12.0, .line_height = 2.0});
    // line_height can hold more than one kind of value; for a credits line it must be a function
    // of time, or std::get throws.
    auto height = [&](double t) { return std::get<std::function<double(double)>>(line->line_height)(t); };
    // Degrees above the view's horizontal, negative below it: a point at (0, 1, -1) is at 45.
    auto elevation = [&](double t) {
        const Vec3 p = line->pivot.at(t).T;
        return std::atan2(double(p.y), -double(p.z)) / DEGREE;
    };
    EXPECT_LT(elevation(0.0), -50.0);
    EXPECT_GT(elevation(12.0), 70.0);
    // Quick at first, slow at the end.
    EXPECT_GT(elevation(3.0) - elevation(0.0), 2.0 * (elevation(12.0) - elevation(9.0)));
    // The line starts at 0.68 of its height, 1.36 for a height of 2.0, and reaches the full 2.0 at
    // its end.
    EXPECT_NEAR(height(0.0), 0.68 * 2.0, 1e-6);
    EXPECT_NEAR(height(12.0), 2.0, 1e-6);
    EXPECT_LT(height(3.0), height(9.0));

    // The language is shared state and has to be French before the credits are built, so that
    // their texts are made in it.
    set_text_language_signal(make_signal<Value>(Value(Symbol{"french"})));
    std::vector<std::string> shown;
    const auto credits = instance("credits");
    for (const EnvironmentItem& i : std::get<EnvironmentItems>(items_of(credits)[0].item))
        if (auto t = std::get_if<std::shared_ptr<KorvelEnvironmentText>>(&i.item)) shown.push_back((*t)->last_text);
    // Set back before the results are checked, so that later tests find English again.
    set_text_language_signal(make_signal<Value>(Value(Symbol{"english"})));
    EXPECT_NE(std::find(shown.begin(), shown.end(), get_translated_text("Credits-Line-0", "english").text), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), get_translated_text("Credits-Title-0", "french").text), shown.end())
        << "titles follow the language";
}

// Parses short texts directly and needs no installed environments, so it is a plain TEST. The
// second argument, "t", is the table name that starts each message.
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
            // Reached without an exception, the next line records a failure, so a mistake that is
            // silently accepted is caught too.
            parse_environment_table(c.text, "t");
            ADD_FAILURE() << c.text;
        } catch (const Error& e) {
            // The whole message must match. It leads from the table to the environment and the
            // group; a row that is not an environment has no name to give, so its number stands
            // in.
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
    // A value of the wrong kind is found when the environment is built.
    auto bad = environments_of(parse_environment_table("(environment e (drift 2 particleSpark size (1 two)))", "t"));
    // Parsing has already accepted the text by now: the word two inside the size value is refused
    // only when a particle is made from it.
    EXPECT_THROW(KorvelEnvironment_instanciate(&bad[0]), Error);
}

}  // namespace
}  // namespace korvel
