// The environment engine: instantiation, the item walk, what a draw queues where, and what
// the queued drawing asks of the drawing interface.
#include <gtest/gtest.h>

#include "environments/environment.hpp"
#include "environments/environment_support.hpp"
#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "graphics/graphic_context.hpp"
#include "platform/render/recording_backend.hpp"

namespace korvel {
namespace {

using namespace testing_env;

// By default it stands 20 units ahead of a camera at the origin and is opaque, so it is queued
// unless a test changes that.
std::shared_ptr<KorvelEnvironmentSprite> sprite(double alpha = 1.0, double size = 10.0) {
    auto s = std::make_shared<KorvelEnvironmentSprite>();
    s->pivot = Pivot{quat_identity, Vec3{0, 0, -20}};
    s->alpha = alpha;
    s->size = size;
    return s;
}

// The entry is a local that ends with this call, so the returned instance has to stand without it.
// The builder captures the list by value for the same reason.
KorvelEnvironmentPtr instance_of(EnvironmentItems items) {
    KorvelEnvironment entry{"test", EnvironmentBuilder([items] { return items; })};
    return KorvelEnvironment_instanciate(&entry);
}

// The context is a member, so it is constructed before the constructor's body opens the recording
// window. Each test gets a fixture of its own, and with it empty queues and freshly cleared
// captures.
struct Engine : ::testing::Test {
    Engine() { record_drawing(); }
    GraphicContext context{test_context_options()};
    // Summed over every layer, so a test can show that nothing at all was queued, whatever layer
    // it might have gone to.
    std::size_t queued_total() const {
        std::size_t n = 0;
        for (int l = 0; l < context.nb_layers(); ++l) n += context.queued(l);
        return n;
    }
    // Runs the queues and answers the rectangles drawn: (x0, y0) of each.
    std::vector<std::pair<float, float>> rects() {
        // Cleared first, so that draws recorded before this flush are not counted with it.
        clear_captures();
        context.flush();
        std::vector<std::pair<float, float>> out;
        for (const RecordedDraw& d : glx_recorder().draws)
            if (d.vertex_size == 5) out.emplace_back(d.first_vertex[0], d.first_vertex[1]);
        return out;
    }
};

// The builder runs once for each instantiation, so two calls leave the counter at 2.
TEST(Instantiation, AnswersFreshItemsAndRefusesWhatIsNoEntry) {
    int built = 0;
    KorvelEnvironment entry{"e", EnvironmentBuilder([&] {
                                ++built;
                                return EnvironmentItems{sprite()};
                            })};
    auto a = KorvelEnvironment_instanciate(&entry), b = KorvelEnvironment_instanciate(&entry);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(built, 2);
    EXPECT_EQ(a->name, "e");
    EXPECT_TRUE(std::holds_alternative<EnvironmentBuilder>(entry.sprites));  // the entry is left as it was
    EXPECT_EQ(KorvelEnvironment_instanciate(static_cast<const KorvelEnvironment*>(nullptr)), nullptr);
    // An instance holds its built list where an entry holds a builder, so handing one back in must
    // throw, while a null entry just answers null.
    try {
        KorvelEnvironment_instanciate(a.get());
        FAIL() << "an instance is not a table entry";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "KorvelEnvironment needs a lambda sprite to be instanciated\n");
    }
}

TEST(Instantiation, VariablesAreBoundWhileBuildingAndTheSwitchEmptiesEveryInstance) {
    Value seen;
    KorvelEnvironment entry{"e", EnvironmentBuilder([&] {
                                seen = KorvelEnvironment_Variables()()(Value(Symbol{"skybox"}));
                                return EnvironmentItems{sprite()};
                            })};
    KorvelEnvironment_instanciate(&entry);
    EXPECT_EQ(seen, Value("no variables"));
    KorvelEnvironment_instanciate(&entry, [](const Value&) { return Value(7); });
    EXPECT_EQ(seen, Value(7));
    // The 0 differs from the "no variables" that a build without variables sees, so the check can
    // tell the outer default from a binding left behind.
    EXPECT_EQ(KorvelEnvironment_Variables()()(Value(1)), Value(0));  // outside: the default

    // The switch is put back before anything is asserted: a failed ASSERT leaves the test at once,
    // and later tests would then find their instances empty.
    debug_value_set(debug_switch::korvel_envionment_off, Value(true));
    auto off = KorvelEnvironment_instanciate(&entry);
    debug_value_set(debug_switch::korvel_envionment_off, Value());
    ASSERT_TRUE(off);
    EXPECT_TRUE(std::get<EnvironmentItems>(off->sprites).empty());
}

// The sizes 1, 2 and 3 tell the sprites apart. Each rectangle starts at minus half its size and
// the newest is drawn first, so both lists should give corners at -1.5, -1 and -0.5. A difference
// in order fails as much as a lost sprite.
TEST_F(Engine, NestedListsDrawAsTheFlattenedListAndStrayValuesAreSkipped) {
    auto nested = instance_of({EnvironmentItems{sprite(1, 1), EnvironmentItems{sprite(1, 2)}}, EnvironmentItems{},
                               Value(5), EnvironmentItems{EnvironmentItems{EnvironmentItems{sprite(1, 3)}}}});
    auto flat = instance_of({sprite(1, 1), sprite(1, 2), sprite(1, 3)});
    KorvelEnvironment_Draw(nested.get(), context, 1.0);
    EXPECT_EQ(queued_total(), 3u);
    const auto a = rects();
    context.reset();
    KorvelEnvironment_Draw(flat.get(), context, 1.0);
    EXPECT_EQ(rects(), a);
    context.reset();
    auto nothing = instance_of({EnvironmentItems{}, Value(5)});
    KorvelEnvironment_Draw(nothing.get(), context, 1.0);
    KorvelEnvironment_Draw(nullptr, context, 1.0);
    EXPECT_EQ(queued_total(), 0u);
}

TEST_F(Engine, OnlyItemsWithAnOpacityAboveZeroAreQueued) {
    auto negative = sprite();
    negative->alpha = [](double) { return -0.5; };
    auto env = instance_of({sprite(0.0), negative, sprite(0.3)});
    KorvelEnvironment_Draw(env.get(), context, 1.0);
    EXPECT_EQ(queued_total(), 1u);
    context.reset();
    // A global alpha of 0 hides even the sprite that has 0.3 of its own and was queued above.
    KorvelEnvironment_Draw(env.get(), context, 1.0, {.global_alpha = 0.0});
    EXPECT_EQ(queued_total(), 0u);
}

TEST_F(Engine, ASpriteThatCannotShowIsNotQueued) {
    auto at = [](Vec3 p, double size) {
        auto s = sprite(1.0, size);
        s->pivot = Pivot{quat_identity, p};
        return s;
    };
    // The camera looks down -z from the origin with a vertical field of 67.4 degrees.
    struct Case {
        Vec3 position;
        double size;
        bool queued;
    } cases[] = {
        {{0, 0, -20}, 1, true},    {{0, 0, 20}, 1, false},      // ahead, behind
        {{0, 30, -20}, 1, false},  {{0, 30, -20}, 40, true},    // above the view; large enough to reach into it
        {{60, 0, -20}, 1, false},  {{0, 0, -200}, 1, false},    // beside it; beyond the far plane
        {{0, 0, 5}, 20, true},                                  // around the camera itself
    };
    for (const Case& c : cases) {
        context.reset();
        KorvelEnvironment_Draw(instance_of({at(c.position, c.size)}).get(), context, 1.0);
        EXPECT_EQ(queued_total(), c.queued ? 1u : 0u) << c.position << " size " << c.size;
    }
}

TEST_F(Engine, LayerIsTheItemsOwnElseTheDrawsElseTheBackground) {
    auto own = sprite();
    own->layer = KorvelTopLayer;
    auto env = instance_of({sprite(), own});
    KorvelEnvironment_Draw(env.get(), context, 1.0);
    EXPECT_EQ(context.queued(KorvelEnvironmentLayer), 1u);
    EXPECT_EQ(context.queued(KorvelTopLayer), 1u);
    context.reset();
    // Passing no layer differs from leaving the option out: left out, the draw uses the
    // environment layer, as above, and only an explicit nullopt falls through to the background
    // layer.
    KorvelEnvironment_Draw(env.get(), context, 1.0, {.layer = std::nullopt});
    EXPECT_EQ(context.queued(KorvelBackgroundLayer), 1u);
    EXPECT_EQ(context.queued(KorvelTopLayer), 1u);
    context.reset();
    KorvelEnvironment_Draw(env.get(), context, 1.0, {.layer = KorvelMainMenuLayer});
    EXPECT_EQ(context.queued(KorvelMainMenuLayer), 1u);
    EXPECT_EQ(context.queued(KorvelTopLayer), 1u);
}

// The corners are read as they were sent, before the placement is applied, so the sprites'
// position at z -20 does not show in them.
TEST_F(Engine, TheQuadIsSizeHighAndXRatioTimesWider) {
    auto wide = sprite(1.0, 10.0);
    wide->x_ratio = 2.0;
    auto animated = sprite();
    animated->size = [](double t) { return t; };
    KorvelEnvironment_Draw(instance_of({wide, animated}).get(), context, 4.0);
    const auto r = rects();
    ASSERT_EQ(r.size(), 2u);
    // Drawn newest first: the animated quad of size 4 at time 4, then the 20 x 10 one.
    EXPECT_EQ(r[0], std::make_pair(-2.0f, -2.0f));
    EXPECT_EQ(r[1], std::make_pair(-10.0f, -5.0f));
}

TEST_F(Engine, TheDrawsPivotCarriesPivotSpritesWholeAndOnlyMovesBillboards) {
    const Pivot own{quat_rotation(0.3, 1, 0, 0), Vec3{1, 2, -20}};
    const Pivot draw{quat_rotation(0.5, 0, 1, 0), Vec3{0, 0, -5}};
    auto placed = sprite();
    placed->pivot = own;
    auto board = sprite();
    board->pivot = own;
    board->is_camera_orientation = true;
    // The camera is turned so that its rotation differs from the sprites' and the draw's. With an
    // unturned camera, a billboard that merely lost its rotation would pass as one that faces the
    // camera. The update comes before the draw, which queues the billboard for this camera.
    context.update({.camera = Pivot{quat_rotation(0.2, 0, 0, 1), Vec3{}}});
    KorvelEnvironment_Draw(instance_of({placed, board}).get(), context, 1.0, {.pivot = draw});
    clear_captures();
    context.flush();
    ASSERT_EQ(placements().size(), 2u);
    // Both references point into the live capture list and must not be used after the next
    // clear_captures().
    const Placement& b = placements()[0];  // newest first
    const Placement& p = placements()[1];
    // The item's own pivot is applied first and the draw's outside it. The billboard shares the
    // resulting position but takes its rotation from the camera.
    const Pivot expected = draw * own;
    EXPECT_TRUE(near(p.q, expected.Q, 1e-5) && near(p.t, expected.T, 1e-4));
    EXPECT_TRUE(near(b.t, transform(draw, own.T), 1e-4));
    EXPECT_TRUE(near(b.q, context.camera.Q, 1e-5));  // still facing the camera

    // With billboarding switched off everywhere it is drawn with its pivot.
    context.reset();
    {
        // The binding ends with this block, before the flush. The sprite must still come out with
        // its pivot's rotation, so the choice has to be settled when the item is queued, not when
        // the queue runs.
        Setting<bool>::Bind no(KorvelEnvironment_may_use_camera_orientation(), false);
        KorvelEnvironment_Draw(instance_of({board}).get(), context, 1.0, {.pivot = draw});
    }
    clear_captures();
    context.flush();
    ASSERT_EQ(placements().size(), 1u);
    EXPECT_TRUE(near(placements()[0].q, expected.Q, 1e-5));
}

// The box is sent as a cube with corners at 1 and -1, and the scale of half its size, 100,
// stretches it to the full 200.
TEST_F(Engine, ASkyboxOfSize200SpansMinus100To100AboutTheDrawsPivot) {
    auto box = std::make_shared<KorvelEnvironmentSkybox>();
    box->size = 200.0;
    box->alpha = 1.0;
    const Pivot at{quat_identity, Vec3{3, 0, 0}};
    KorvelEnvironment_Draw(instance_of({box}).get(), context, 1.0, {.pivot = at});
    clear_captures();
    context.flush();
    ASSERT_EQ(scales().size(), 1u);
    EXPECT_EQ(scales()[0], (Vec3{100, 100, 100}));
    ASSERT_EQ(placements().size(), 1u);
    EXPECT_TRUE(near(placements()[0].t, at.T, 1e-6));
    // Six fans of four corners at +-1 on every axis.
    int fans = 0;
    // Other draws are passed over, and only the first corner of each fan is checked.
    for (const RecordedDraw& d : glx_recorder().draws) {
        if (d.primitive != GLX_TRIANGLE_FAN || d.count != 4) continue;
        ++fans;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(std::abs(d.first_vertex[std::size_t(k)]), 1.0f);
    }
    EXPECT_EQ(fans, 6);
}

TEST_F(Engine, APictureThePackLacksDrawsNothingAndIsToldOnce) {
    // Needs the recording window that the fixture has already opened, since the pictures are
    // uploaded to it.
    install_pack_textures();
    auto missing = sprite();
    missing->texture = make_GraphicTexture("envNoSuchPicture", {.no_preload = true});
    auto present = sprite();
    present->texture = make_GraphicTexture("particleSpark", {.no_preload = true});
    auto env = instance_of({missing, present});
    ::testing::internal::CaptureStderr();
    missing->texture->select_texture(false);  // the loads are started (and answered) at once
    present->texture->select_texture(false);
    for (int frame = 0; frame < 3; ++frame) {
        KorvelEnvironment_Draw(env.get(), context, 1.0);
        EXPECT_EQ(rects().size(), 1u) << frame;  // only the picture that exists
        context.reset();
    }
    // The whole output is compared, so a second report in a later frame, or any other line on
    // stderr, fails the test.
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(told, "Environment: no texture envNoSuchPicture; its items are not drawn\n");
    reset_textures();
}

TEST_F(Engine, ATextIsLaidOutAgainOnlyWhenItsStringChanges) {
    KorvelEnvironmentTextOptions o;
    o.text = std::function<std::string(double)>([](double t) { return std::string(t < 5 ? "one" : "two"); });
    o.pivot = Pivot{quat_identity, Vec3{0, 0, -10}};
    o.alpha = 1.0;
    // The builder makes a new text object from the options on each run, which keeps the two
    // instances from sharing one layout.
    KorvelEnvironment entry{"t", EnvironmentBuilder([o] { return EnvironmentItems{std::make_shared<KorvelEnvironmentText>(o)}; })};
    auto a = KorvelEnvironment_instanciate(&entry), b = KorvelEnvironment_instanciate(&entry);
    auto text_of = [](const KorvelEnvironmentPtr& e) {
        return std::get<std::shared_ptr<KorvelEnvironmentText>>(std::get<EnvironmentItems>(e->sprites)[0].item);
    };
    EXPECT_NE(text_of(a)->gtext.get(), text_of(b)->gtext.get());  // each instance its own text
    for (double t : {1.0, 2.0, 3.0}) KorvelEnvironment_Draw(a.get(), context, t);
    EXPECT_EQ(text_of(a)->layouts, 0);  // "one" each time: a new but equal string
    // At time 6 the string turns from "one" to "two" and is laid out once; at time 7 it is "two"
    // again, so the count stays at 1. The layout made for the first string is not counted, which
    // is why the draws before left it at 0.
    KorvelEnvironment_Draw(a.get(), context, 6.0);
    KorvelEnvironment_Draw(a.get(), context, 7.0);
    EXPECT_EQ(text_of(a)->layouts, 1);
    EXPECT_EQ(text_of(a)->last_text, "two");
}

TEST(Table, TheFirstOfANameIsKeptAndExtendingNeverReplaces) {
    // The tag is a plain value, which drawing would skip but which can be read back from an
    // instance to tell which entry was kept.
    auto entry = [](std::string name, int tag) {
        return KorvelEnvironment{std::move(name), EnvironmentBuilder([tag] { return EnvironmentItems{Value(tag)}; })};
    };
    // Only for names the table holds: an unknown one gives a null entry, hence a null instance,
    // which is dereferenced here.
    auto tag_of = [](std::string_view name) {
        auto e = KorvelEnvironment_instanciate(KorvelEnvironmentsTable_ref(name));
        return std::get<Value>(std::get<EnvironmentItems>(e->sprites)[0].item);
    };
    define_KorvelEnvironmentsTable({entry("a", 1), entry("b", 2), entry("a", 3)});
    EXPECT_EQ(tag_of("a"), Value(1));
    // "b" keeps its 2 and the 4 is dropped. The new name "c" takes 5, the first of its two, so the
    // rule also holds within one extension.
    extend_KorvelEnvironmentsTable({entry("b", 4), entry("c", 5), entry("c", 6)});
    EXPECT_EQ(tag_of("b"), Value(2));
    EXPECT_EQ(tag_of("c"), Value(5));
    EXPECT_EQ(KorvelEnvironmentsTable_ref("nothing"), nullptr);
    EXPECT_EQ(KorvelEnvironmentsTable_names(), (std::vector<std::string>{"a", "b", "c"}));
    // The table outlives the test, so its made-up entries are dropped here.
    KorvelEnvironmentsTable_forget();
}

}  // namespace
}  // namespace korvel
