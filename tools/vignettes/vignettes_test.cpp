// The thumbnails: each one is drawn from the set-up it opens, and the pack holds exactly
// those drawings under the names the puzzle grid asks for.
#include <gtest/gtest.h>

#include <cmath>

#include "assets/asset_pack.hpp"
#include "assets/embedded_pack.hpp"
#include "foundation/error.hpp"
#include "platform/gl_test_support.hpp"
#include "vignette_render.hpp"

#ifdef KORVEL_LEAK_CHECKED
// The offscreen GL driver is unloaded before the leak check runs, so what it keeps for the
// life of the process cannot be told from ours by its module; this test's thread leaves its
// allocations out of the check (the game's drawing tests check the drawing code's own).
static const bool leaks_of_the_gl_driver_ignored = [] {
    __lsan_disable();
    return true;
}();
#endif

namespace korvel {
namespace {

VignetteRenderer& renderer() {
    static VignetteRenderer r(KORVEL_PACK_TREE, 256);
    return r;
}

std::vector<std::uint8_t> packed(const std::string& path) {
    register_embedded_pack();
    const auto bytes = extract(path);
    if (!bytes) return {};
    return {bytes->bytes().begin(), bytes->bytes().end()};
}

TEST(Vignettes, EachNameShowsTheSetUpItOpens) {
    const std::pair<const char*, const char*> cases[] = {
        {"Enigma_Airborn_07", "Enigma_Airborn_07"}, {"Enigma_Airborn_100", "Enigma_Airborn_100"},
        {"Enigma_L0", "Enigma_Airborn_01"},         {"Enigma_L3", "Enigma_Airborn_31"},
        {"Enigma_L9", "Enigma_Airborn_46"},
    };
    for (auto [name, setup] : cases) EXPECT_EQ(vignette_setup(name), setup) << name;
    for (const char* bad : {"Enigma_L10", "Enigma_Airborn_101", "Genesis_S0_1CubicBaseNormal"})
        EXPECT_THROW(vignette_setup(bad), Error) << bad;
    EXPECT_EQ(vignette_names().size(), 110u);
}

TEST(Vignettes, TheViewFacesTheMarbles) {
    // Marbles on one face only: the view comes from a corner of that face.
    const std::pair<Vec3, Vec3> cases[] = {
        {{0, 3.2, 0}, {0, 1, 0}}, {{0, -3.2, 0}, {0, -1, 0}}, {{-3.2, 0, 0}, {-1, 0, 0}}, {{0, 0, -3.2}, {0, 0, -1}}};
    for (auto [at, face] : cases) {
        KorvelConfiguration c;
        c.snapshot = std::vector<SnapshotItem>{{true, 0, at}, {true, 0, at + Vec3{0.3, 0.3, 0.3}}};
        const Vec3 seen = transform(vignette_view(c), face);
        EXPECT_GT(seen.z, 0.5) << face.x << " " << face.y << " " << face.z;
    }
    // An empty planet is seen from the top, front and right corner, its up still up.
    const Quat q = vignette_view(KorvelConfiguration{});
    EXPECT_NEAR(length(transform(q, normalize(Vec3{1, 1, 1})) - Vec3{0, 0, 1}), 0.0, 1e-5);
    EXPECT_GT(transform(q, Vec3{0, 1, 0}).y, 0.5);
}

TEST(Vignettes, ThePackHoldsEachPuzzlesOwnDrawing) {
    const VignetteImage first = renderer().render("Enigma_Airborn_01");
    const VignetteImage second = renderer().render("Enigma_Airborn_02");
    ASSERT_EQ(first.width, 256);
    EXPECT_NE(first, second);
    EXPECT_EQ(renderer().render("Enigma_Airborn_01"), first);
    // The grid asks for "vignettes/" and the puzzle's name.
    for (const char* name : {"Enigma_Airborn_02", "Enigma_Airborn_57", "Enigma_L3"}) {
        SCOPED_TRACE(name);
        const VignetteImage image = renderer().render(vignette_setup(name));
        EXPECT_EQ(packed(std::string("data/images/vignettes/") + name + ".png"), encode_png(image));
        EXPECT_EQ(packed(std::string("data/images-lowres/vignettes/") + name + ".png"), encode_png(half(image)));
    }
    EXPECT_NE(packed("data/images/vignettes/Enigma_Airborn_02.png"), encode_png(first));
}

}  // namespace
}  // namespace korvel
