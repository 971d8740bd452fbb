/*
 * Checks how a parsed description is played out, first as a plain list of marbles and then against
 * a clock. The program hands out one step at a time, either a marble to send or a sleep, and reads
 * kinds, tempo and planet through the game's readers as it goes. The timed sender is driven by
 * ticks: it announces the next marble, holds it until a tick allows the launch, then passes it to
 * a callback. Two small rules at the end decide how far the clock moves and whether a launch is
 * allowed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "game/marbles/sending_sender.hpp"
#include "sending_test_support.hpp"

namespace korvel {
namespace {

using testing_support::description;
using testing_support::FixedGame;
using testing_support::kinds_of;

// The game is taken by reference because its readers look at it while the marbles are worked out,
// so it must outlive the call.
std::vector<SentMarble> expand(std::string_view text, FixedGame& game, SendingOptions options = {}) {
    return kdl_expand(description(text), std::move(options), game.readers());
}

TEST(SendingInterpreter, TheSameDescriptionSendsTheSameMarblesEveryRun) {
    FixedGame game{.kinds = {0, 1, 1, 2, 3}};
    const char* text = R"(((generate 60 planet "a?b:c|d.#A|x" random-wave) (generate 40 (random "cmyk") "a" random-drop)))";
    std::vector<SentMarble> first = expand(text, game), second = expand(text, game);
    ASSERT_EQ(first.size(), 100u);
    EXPECT_EQ(first, second) << "kinds, modes and positions";
    std::vector<int> all = kinds_of(first);
    std::set<int> kinds(all.begin(), all.end());
    EXPECT_GE(kinds.size(), 4u) << "the random choices do vary within a run";
}

TEST(SendingInterpreter, BindingsFollowThePlanet) {
    FixedGame game{.kinds = {1, 1, 1, 2, 2, 0, Korvel_WhiteMarble}};
    // Kind 1 lies there three times, 2 twice and 0 once, so a, b and c are 1, 2 and 0, and d falls
    // back on 0. White takes no place in the order. Eight marbles are two rounds of four.
    EXPECT_EQ(kinds_of(expand(R"((generate 8 popular "a.b.c.d"))", game)), (std::vector<int>{1, 2, 0, 0, 1, 2, 0, 0}))
        << "past the kinds present the list goes on with the rarest";
    EXPECT_EQ(kinds_of(expand(R"((generate 2 popular "f"))", game)), (std::vector<int>{0, 0}));
    // The unpopular order is 0, 2, 1. Slot f takes the end of the list whichever way it runs, so
    // here it is 1, the commonest kind, where the popular binding above gave the rarest.
    EXPECT_EQ(kinds_of(expand(R"((generate 3 unpopular "a.f.b"))", game)), (std::vector<int>{0, 1, 2}));
    // Slots x, y and z go to the basic kinds missing from the planet, lowest first. With 0, 1 and
    // 2 present these are 3, 4 and 5.
    EXPECT_EQ(kinds_of(expand(R"((generate 5 popular "x.y.z.k.w"))", game)),
              (std::vector<int>{3, 4, 5, Korvel_BlackMarble, Korvel_WhiteMarble}));
    EXPECT_EQ(kinds_of(expand(R"((generate 4 (forced "ymw") "a.b.c.d"))", game)), (std::vector<int>{2, 1, 7, 2}))
        << "d is unbound: the round goes on with a";
    // The order within a round is random, so each group of three is sorted before it is compared.
    // Three slots for three kinds means each kind comes up once in a round.
    std::vector<int> planet = kinds_of(expand(R"((generate 30 planet "a.b.c"))", game));
    for (std::size_t i = 0; i < planet.size(); i += 3) {
        std::vector<int> round(planet.begin() + long(i), planet.begin() + long(i) + 3);
        std::sort(round.begin(), round.end());
        EXPECT_EQ(round, (std::vector<int>{0, 1, 2})) << "each round a new order of the kinds present";
    }
    // The planet is read anew for every round.
    FixedGame changing{.kinds = {4}};
    // The pattern has one marble, so the second call to next() begins a new round and must see the
    // changed planet.
    KDL_MarbleProgram program(description(R"((generate 2 popular "a"))"), {}, changing.readers());
    EXPECT_EQ(program.next()->marble.kind, 4);
    changing.kinds = {5};
    EXPECT_EQ(program.next()->marble.kind, 5);
}

TEST(SendingInterpreter, RandomColoursAreWeightedByRepetition) {
    FixedGame game;
    std::vector<int> kinds = kinds_of(expand(R"((generate 1000 (random "cmycmycmyk") "a" random-drop))", game));
    ASSERT_EQ(kinds.size(), 1000u) << "random colours need nothing on the planet";
    auto blacks = std::count(kinds.begin(), kinds.end(), Korvel_BlackMarble);
    // One letter in ten is k, so about 100 blacks are expected in 1000. The standard deviation is
    // about 9.5, which puts both limits more than four of them away.
    EXPECT_GT(blacks, 60);
    EXPECT_LT(blacks, 140);
    EXPECT_TRUE(std::all_of(kinds.begin(), kinds.end(), [](int k) { return k <= 2 || k == Korvel_BlackMarble; }));
}

TEST(SendingInterpreter, AnEmptyPlanetStopsBlackWhiteAndFurtherSlots) {
    FixedGame empty;
    // The expansion must end with an empty list here, although the count of 5 can never be
    // reached.
    EXPECT_TRUE(expand(R"((generate 5 popular "k.w.x.a"))", empty).empty());
    // With the option off, black and white go out on an empty planet, and x gives the lowest
    // missing kind, 0. The count of 3 is then used up before a is reached.
    SendingOptions keep{.no_kwx_when_no_basic_type_present = false};
    EXPECT_EQ(kinds_of(expand(R"((generate 3 popular "k.w.x.a"))", empty, keep)),
              (std::vector<int>{Korvel_BlackMarble, Korvel_WhiteMarble, 0}));
    FixedGame only_white{.kinds = {Korvel_WhiteMarble, Korvel_BlackMarble}};
    EXPECT_TRUE(expand(R"((generate 5 popular "w"))", only_white).empty()) << "white and black are no basic kinds";
    // A round that can send nothing waits instead of spinning.
    KDL_MarbleProgram program(description(R"((generate 5 popular "a"))"), {}, empty.readers());
    // The step is a short sleep and not the end of the program, so the round can be tried again
    // once the planet has marbles.
    auto step = program.next();
    ASSERT_TRUE(step);
    EXPECT_EQ(step->kind, SendingStep::Kind::sleep);
    EXPECT_EQ(step->time, 0.1);
}

TEST(SendingInterpreter, CometsAndModes) {
    FixedGame game{.kinds = {3, 3, 4}};
    // Capital letters make comets. Without a mark a comet is ice and a plain marble info, so the a
    // after "#A" is info. The fifth marble is ice again although the step before it used '%' and
    // '~'.
    auto m = expand(R"((generate 6 popular "#A.a:%B.~b:A.W"))", game);
    ASSERT_EQ(m.size(), 6u);
    EXPECT_TRUE(m[0].is_comet);
    EXPECT_EQ(m[0].kind, 3);
    EXPECT_EQ(m[0].mode, MarbleMode::ice);
    EXPECT_EQ(m[1].mode, MarbleMode::info);
    EXPECT_EQ(m[2].mode, MarbleMode::fire);
    EXPECT_EQ(m[3].mode, MarbleMode::normal);
    EXPECT_EQ(m[4].mode, MarbleMode::ice) << "each step starts from the default modes";
    EXPECT_EQ(m[5].kind, Korvel_WhiteMarble);
    EXPECT_FALSE(m[5].is_comet);
}

TEST(SendingInterpreter, PausesReadTheTempoWhenTheyComeUp) {
    FixedGame game{.tempo = 2.0, .comet_delay = 1.5, .kinds = {0}};
    KDL_MarbleProgram program(description(R"((generate 3 popular "a.a,A"))"), {}, game.readers());
    // Only the kind and the time of each step are kept, since a sleep carries no marble worth
    // comparing.
    std::vector<std::pair<SendingStep::Kind, double>> steps;
    while (auto s = program.next()) {
        steps.emplace_back(s->kind, s->time);
        game.tempo = 8.0;  // the game slows down after the first marble
    }
    using K = SendingStep::Kind;
    // The '.' sleeps 8.0, the tempo set after the program was built, and not the 2.0 it started
    // with. The comet's own delay of 1.5 comes after the ',' pause and just before its launch.
    EXPECT_EQ(steps, (std::vector<std::pair<K, double>>{
                         {K::send, 0.0}, {K::sleep, 8.0}, {K::send, 0.0}, {K::sleep, 2.0}, {K::sleep, 1.5}, {K::send, 0.0}}));
}

TEST(SendingInterpreter, APlayedWaveWaitsATempoBeforeEachRoundAndASetUpDoesNot) {
    FixedGame game{.tempo = 2.0, .kinds = {0}};
    // Both runs play two rounds of "a.a" and differ in this one option.
    auto steps = [&](bool pausing) {
        SendingOptions o;
        o.is_pausing_between_rounds = pausing;
        KDL_MarbleProgram program(description(R"((generate 4 popular "a.a"))"), o, game.readers());
        std::vector<std::pair<SendingStep::Kind, double>> out;
        while (auto s = program.next()) out.emplace_back(s->kind, s->time);
        return out;
    };
    using K = SendingStep::Kind;
    // The first step is a send even when pausing: the wait falls between rounds, not before the
    // first or after the last. The sleeps add up to 6.0 here and to 4.0 without the pause.
    EXPECT_EQ(steps(true), (std::vector<std::pair<K, double>>{
                               {K::send, 0.0}, {K::sleep, 2.0}, {K::send, 0.0}, {K::sleep, 2.0}, {K::send, 0.0},
                               {K::sleep, 2.0}, {K::send, 0.0}}))
        << "one tempo between every two marbles, across rounds too";
    EXPECT_EQ(steps(false), (std::vector<std::pair<K, double>>{
                                {K::send, 0.0}, {K::sleep, 2.0}, {K::send, 0.0}, {K::send, 0.0}, {K::sleep, 2.0},
                                {K::send, 0.0}}));
}

TEST(SendingInterpreter, PositionsLieAroundThePlanet) {
    FixedGame game{.kinds = {0}};
    for (const SentMarble& m : expand(R"((generate 50 popular "a" random-wave))", game)) {
        EXPECT_NEAR(length(m.position), 3.0, 1e-5);
        // On a sphere of radius 3 the height angle is the arcsine of z / 3, so z = 1.5 would be 30
        // degrees. A random-wave without angles of its own keeps between 10 and 45.
        double height = std::asin(m.position.z / 3.0) / DEGREE;
        EXPECT_GE(height, 10.0 - 1e-3);
        EXPECT_LE(height, 45.0 + 1e-3);
    }
    for (const SentMarble& m : expand(R"((generate 20 popular "a" random-drop))", game))
        EXPECT_NEAR(length(m.position), 3.0, 1e-5);

    // wave starts in front of the camera, seen from the turned planet.
    game.planet = make_pivot(quat_rotation(PI / 2, 0, 0, 1));
    // Marks between marbles move the place where the next one is sent: '^' before the second, '>'
    // before the third, and 'o' back to the start for the fourth.
    auto wave = expand(R"((generate 4 popular "a^a>a.o.a" wave))", game);
    ASSERT_EQ(wave.size(), 4u);
    // Positions are given in the planet's own frame. The quarter turn about z must be applied
    // before the start shows up at (3, 0, 0).
    EXPECT_TRUE(near(transform(game.planet, wave[0].position), Vec3(3, 0, 0), 1e-5));
    EXPECT_FALSE(near(wave[1].position, wave[0].position, 0.1)) << "'^' moved it";
    EXPECT_NEAR(length(wave[1].position), 3.0, 1e-5);
    EXPECT_TRUE(near(wave[3].position, wave[0].position, 1e-5)) << "'o' went back";
    auto drop = expand(R"((generate 1 popular "a" drop))", game);
    EXPECT_TRUE(near(drop[0].position, Vec3(3, 0, 0), 1e-5)) << "drop keeps to the planet's own axis";
}

TEST(SendingInterpreter, PickSendsTheConfigurationsMarblesInOrder) {
    FixedGame game;
    // The first marble is given at distance 10 on purpose: its direction is kept but it must come
    // out at distance 3.
    SendingOptions o{.wave = {{4, true, Vec3(0, 0, 10)}, {5, false, Vec3(1, 0, 0)}}, .origin = MarbleOrigin::wave};
    // The planet is empty, so kinds 4 and 5 can come only from the wave list. With no count in the
    // form, the list's two marbles set the length.
    auto m = expand(R"((generate pick-wave "a.b"))", game, o);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].kind, 4);
    EXPECT_TRUE(m[0].is_comet);
    EXPECT_EQ(m[0].mode, MarbleMode::ice);
    EXPECT_TRUE(near(m[0].position, Vec3(0, 0, 3), 1e-6));
    EXPECT_EQ(m[1].kind, 5);
    EXPECT_EQ(m[1].origin, MarbleOrigin::wave);
}

TEST(SendingInterpreter, TheEndingAddsAHundredMarbles) {
    FixedGame game{.kinds = {0, 1}};
    SendingOptions o{.use_generate_ending = true};
    auto m = expand(R"((generate 10 popular "a"))", game, o);
    ASSERT_EQ(m.size(), 110u);
    // The search starts after the description's own ten marbles, so the comet it finds belongs to
    // the ending.
    EXPECT_TRUE(std::any_of(m.begin() + 10, m.end(), [](const SentMarble& s) { return s.is_comet; }));
}

// The patterns and colour sets of the Action and Strategy waves.
TEST(SendingInterpreter, EveryQuotedWaveDescriptionSendsItsCount) {
    // The count holds even where it is no multiple of the pattern: "a.b.c.d" fills 37 rounds and
    // stops after two marbles of the next.
    const char* patterns[] = {"a.b.c.d", "a.a.b.b.c.c.d.d", "a.a.a.b.b.b.c.c.c.d.d.d", "f", "c.f", "#A.a.b.c.d",
                              "#A.a.#B.b.c.d", "#A.f.f.f", "k.#A.a.b.c.d", "k.#A.a.#B.b.c.d", "k.w.a.b.c.d",
                              "w.a.w.b.w.c.w.d", "w.a.a.w.b.b.w.c.c.w.d.d", "w", "w.a.w.b.w.f", "w.a.f", "w.f.f",
                              "w.c.f", "k.a.b.c.d", "k.a.a.b.b.c.c.d.d", "k.a.a.a.b.b.b.c.c.c.d.d.d",
                              "k.w.a.a.b.b.c.c.d.d"};
    const char* colours[] = {"cmy", "cmyr", "cmyrg", "cm", "cmycmycmycmycmyk", "ccccmmmmk", "cmyrcmyrkcmyrkcmyrk",
                             "cmycmycmycmycmycmycmyk", "cmycmycmyk", "cmyrcmyrk", "cmycmycmycmyk"};
    // Three kinds are present, in the order 2, 0, 1, so a pattern with a d also exercises the
    // fallback to the rarest kind.
    FixedGame game{.kinds = {0, 0, 1, 2, 2, 2}};
    for (const char* p : patterns) {
        std::string wave = std::string("((generate 150 popular \"") + p + "\" random-wave))";
        EXPECT_EQ(expand(wave, game).size(), 150u) << wave;
    }
    FixedGame empty;
    for (const char* c : colours) {
        std::string snapshot = std::string("((generate 50 (random \"") + c + "\") \"a\" random-drop))";
        EXPECT_EQ(expand(snapshot, empty).size(), 50u) << snapshot;
        std::string none = std::string("((generate 0 (random \"") + c + "\") \"a\" random-drop))";
        EXPECT_TRUE(expand(none, empty).empty()) << none;
    }
}

// ---- The timed sender -------------------------------------------------------------------

struct SenderTest : ::testing::Test {
    // Filled by the callback below, which holds a pointer to the fixture; a sender must not
    // outlive it.
    std::vector<SentMarble> launched;
    FiberSenderOptions options(std::optional<double> delay = std::nullopt) {
        return FiberSenderOptions{.initial_delay = delay,
                                  .send_marble = [this](const SentMarble& m) { launched.push_back(m); },
                                  .origin = MarbleOrigin::wave};
    }
    // Kind 2 lies there twice and 5 once, so a popular a is 2 and b is 5. The tempo is left unset
    // unless a test fills it in.
    static FiberSenderTick on_planet(bool send_now) {
        return FiberSenderTick{.camera_pivot = pivot_identity, .type_lst_on_planet = KindList{2, 2, 5},
                               .is_send_now = send_now};
    }
};

// A marble is first announced in next_type and next_mode and leaves only in a tick with
// is_send_now set.
TEST_F(SenderTest, AnAnnouncedMarbleWaitsForTheWorld) {
    KDL_FiberMarbleSender s(description(R"((generate 2 popular "a.b"))"), options());
    EXPECT_EQ(s.nb_marbles, 2);
    s.tick(0.0, on_planet(false));
    EXPECT_EQ(s.next_type, 2) << "announced in the first tick, even with a zero step";
    EXPECT_EQ(s.next_mode, MarbleMode::info);
    for (int i = 0; i < 100; ++i) s.tick(0.5, on_planet(false));
    EXPECT_TRUE(launched.empty()) << "a marble never released blocks the description";
    EXPECT_EQ(s.next_type, 2);
    EXPECT_EQ(s.count, 0);

    // The pivot is set straight on the sender while the marble waits. Half a turn about z takes
    // the start (3, 0, 0) to (-3, 0, 0), so the pivot at launch is the one that counts.
    s.planet_pivot = make_pivot(quat_rotation(PI, 0, 0, 1));
    FiberSenderTick release = on_planet(true);
    release.tempo = 1.0;  // read by the pause that follows
    s.tick(0.05, release);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].kind, 2);
    EXPECT_EQ(launched[0].origin, MarbleOrigin::wave);
    EXPECT_TRUE(near(launched[0].position, Vec3(-3, 0, 0), 1e-5)) << "moved by the planet pivot";
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(s.next_type, -1) << "nothing announced during the tempo";

    // The tempo the tick gave is kept by ticks that give none.
    s.tick(0.9, {});
    EXPECT_EQ(s.tempo, 1.0);
    // The pause after the launch lasts the tempo of 1.0, and only 0.9 of it has passed.
    EXPECT_EQ(s.next_type, -1);
    // Now 1.1 has passed since the launch, so b is announced. The tick returns true as long as the
    // description has more to do.
    EXPECT_TRUE(s.tick(0.2, on_planet(false)));
    EXPECT_EQ(s.next_type, 5);
    EXPECT_FALSE(s.tick(0.1, on_planet(true))) << "the last marble sent, the sender is done";
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_FALSE(s.is_running);
}

// The clock stands at 0.4, then 0.8, then 1.2, so the delay of 1.0 is over in the third tick.
TEST_F(SenderTest, InitialDelayAndWithdrawal) {
    KDL_FiberMarbleSender s(description(R"((generate 3 popular "a"))"), options(1.0));
    s.tick(0.4, on_planet(false));
    s.tick(0.4, on_planet(false));
    EXPECT_EQ(s.next_type, -1);
    s.tick(0.4, on_planet(false));
    EXPECT_EQ(s.next_type, 2) << "first runs when the clock reaches 1.0";
    // Clearing next_type from outside drops the announced marble without launching it, and the
    // description moves on instead of staying blocked.
    s.next_type = -1;  // the world withdraws it
    s.tick(0.1, on_planet(false));
    EXPECT_EQ(s.next_type, 2) << "the next marble is announced";
    EXPECT_TRUE(launched.empty());
    // A marble sent by hand is refused while another is announced. The third argument forces it
    // into that place.
    EXPECT_FALSE(s.send(Korvel_WhiteMarble, MarbleMode::info)) << "a marble is announced";
    EXPECT_TRUE(s.send(Korvel_WhiteMarble, MarbleMode::info, true));
    s.tick(0.1, on_planet(true));
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0].kind, Korvel_WhiteMarble) << "the replacement leaves";
}

TEST(SendingSender, NeedsALaunchProcedure) {
    // Default options have no send_marble, and the constructor itself must throw rather than the
    // first launch.
    EXPECT_THROW(KDL_FiberMarbleSender(description(R"((generate 1 popular "a"))"), {}), Error);
}

TEST(WaveSenderRules, QuickDropStepModeAndFullQueue) {
    // The arguments after the step are quick drop, marbles in flight, step mode and whether one is
    // airborne. A single marble in flight is enough to put the step back to 0.02.
    EXPECT_EQ(wave_sender_step(0.02, true, 0, false, false), 0.2) << "quick drop with nothing in flight";
    EXPECT_EQ(wave_sender_step(0.02, true, 1, false, false), 0.02);
    // A step of zero stops the sender's clock, so pauses do not run down while the marble is in
    // the air.
    EXPECT_EQ(wave_sender_step(0.02, false, 0, true, true), 0.0) << "step mode while a marble is airborne";
    EXPECT_EQ(wave_sender_step(0.02, false, 0, true, false), 0.02);
    // Eleven queued marbles still allow a launch and twelve do not. Either a false first argument
    // or a true last one holds the marble even with an empty queue.
    EXPECT_TRUE(wave_sender_send_now(true, 11, false));
    EXPECT_FALSE(wave_sender_send_now(true, 12, false)) << "a full queue holds the next marble";
    EXPECT_FALSE(wave_sender_send_now(false, 0, false));
    EXPECT_FALSE(wave_sender_send_now(true, 0, true)) << "burning marbles or a reaction hold the next marble";
}

}  // namespace
}  // namespace korvel
