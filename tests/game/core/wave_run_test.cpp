// A whole wave played headless at a fixed step with a scripted mouse: the session's
// statistics at the end are recorded values, and the same run twice gives the same ones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "data/catalogue/catalogue.hpp"
#include "foundation/datum.hpp"
#include "game/core/world.hpp"
#include "scripted_player.hpp"

namespace korvel {
namespace {

GameModeRegistry& registry() { return headless_catalogue(); }

struct WaveResult {
    std::int64_t score = 0, sent = 0, cleared = 0;
    // The popped, target-popped and fire-ignited marbles the world reported, counted apart.
    std::int64_t counted = 0;
    std::string cause;  // which end flag the session raised, or "running"
    int ticks = 0;
    friend bool operator==(const WaveResult&, const WaveResult&) = default;
};

std::ostream& operator<<(std::ostream& o, const WaveResult& r) {
    return o << "{" << r.score << ", " << r.sent << ", " << r.cleared << ", " << r.counted << ", \"" << r.cause << "\", " << r.ticks << "}";
}

// Plays the mode until the session calls the game over, or for at most `bound` ticks. With
// a crowd, that many marbles of three colours fall in place of the mode's own drop, and
// `balls` receives the ball world's hash at the end.
WaveResult play(const std::string& name, int bound, int crowd = 0, std::uint64_t* balls = nullptr) {
    const GameMode* base = registry().get(name);
    EXPECT_NE(base, nullptr) << name;
    if (!base) return {};
    GameMode crowded = *base;
    if (crowd > 0)
        crowded.dynamic_snapshot = read_data("(generate " + std::to_string(crowd) + " (random \"cmy\") \"a\" random-drop)");
    const GameMode* mode = &crowded;
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    auto world = Korvel_new(
        {.resources = &resources, .game_control = &control, .input = &input, .time = [&now] { return now; }});
    KorvelWaveInfo& info = *control.wave_info;
    ClearedTally tally(info);
    world->global->wave_info = &tally;
    info.set_game_mode(mode);
    control.game_mode = mode;
    control.mode = "playing";
    info.send(SessionAction::wave_prestart);
    info.send(SessionAction::wave_start);
    auto flag = [&](const char* s) { return info.get_signal<bool>(s)->get(); };
    WaveResult r;
    r.cause = "running";
    for (r.ticks = 0; r.ticks < bound; ++r.ticks) {
        // The snapshot first, the wave a tick later, as the session starts them.
        control.is_reload_snapshot = r.ticks == 0;
        control.is_start_wave = r.ticks == 1;
        // Sway the planet, and hold quick drop for half a second in every four.
        input.state.x = 6.0 * std::sin(r.ticks * 0.05);
        input.state.y = 3.0 * std::cos(r.ticks * 0.031);
        input.state.right = r.ticks % 240 < 30;
        now += 1.0 / 60;
        Korvel_update(*world);
        control.clear_msg();
        // The end decision belongs to the wave session; before the first marbles land the
        // statistics see an empty planet, so the run only ends on it after the start.
        if (r.ticks > 5 * 60 && flag("gameOver")) break;
    }
    for (const char* cause : {"gameTimeOut", "gameEnergyOut", "gameMarblesOut", "gameMarblesCleared"})
        if (flag(cause)) r.cause = cause;
    r.score = info.get_signal<std::int64_t>("gameWaveScore")->get();
    r.sent = info.get_signal<std::int64_t>("gameNbSent")->get();
    r.cleared = info.get_signal<std::int64_t>("gameNbCleared")->get();
    r.counted = tally.cleared;
    if (balls) *balls = ball_world_hash(world->global->test.motion.dynamics->world());
    Korvel_destroy(*world);
    return r;
}

TEST(WaveRun, HeadlessWavesAreRepeatableAndGiveTheRecordedResults) {
    struct Case {
        const char* mode;
        WaveResult expected;
    };
    const int bound = 60 * 90;  // a minute and a half of play
    const Case cases[] = {
        {"TestFrameRate", {3850, 14, 14, 14, "gameEnergyOut", 3893}},
        {"Genesis_L0_1CubicBaseNormal", {4250, 21, 24, 24, "running", 5400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const WaveResult first = play(c.mode, bound);
        EXPECT_EQ(first, play(c.mode, bound));
        EXPECT_EQ(first.cleared, first.counted) << "popped, target-popped and ignited, comets apart";
        EXPECT_EQ(first, c.expected);
    }
}

// The planet as full as the game allows, its heaps burning in chains: every contact and
// slide of the ball world, and the order in which they are found, shows in these values.
TEST(WaveRun, ACrowdedWaveIsRepeatableAndGivesTheRecordedBallWorld) {
    const int ticks = 28 * 60;  // the drop settles for 25 s, then the chains start
    std::uint64_t first_hash = 0, second_hash = 0;
    const WaveResult first = play("Genesis_L0_1CubicBaseNormal", ticks, 240, &first_hash);
    const WaveResult second = play("Genesis_L0_1CubicBaseNormal", ticks, 240, &second_hash);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first_hash, second_hash);
    EXPECT_EQ(first, (WaveResult{749400, 7, 131, 131, "running", ticks})) << first;
    EXPECT_EQ(first_hash, 0xf07a21ddb12b2580u) << std::hex << first_hash;
}

// A puzzle of one set-up marble and `waiting` marbles to send, played headless with a
// scripted mouse; `input` sets the mouse before each tick.
struct PuzzleRun {
    // Counts the sounds of waiting marbles leaving their senders.
    struct Launches final : GameEffects {
        int n = 0;
        void marble_launched(const Vec3&) override { ++n; }
    } launches;
    KorvelControl control;
    ScriptedInput mouse;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    int ticks = 0;
    std::unique_ptr<Korvel> world;

    explicit PuzzleRun(int waiting) {
        const GameMode* mode = registry().get("Enigma_Airborn_01");
        EXPECT_NE(mode, nullptr);
        auto config = std::make_shared<KorvelConfiguration>();
        config->name = "Enigma_Airborn_01";
        config->shape = "CubicBaseA";
        config->snapshot = std::vector<SnapshotItem>{{true, 0, {0.0, 3.2, 0.0}}};
        std::vector<WaveItem> wave;
        for (int r = 0; r < waiting; ++r) wave.push_back({.rank = r, .type = 0, .dir = {0.0, 1.0, 0.0}});
        config->wave = wave;
        world = Korvel_new({.resources = &resources,
                            .configuration = config,
                            .game_control = &control,
                            .input = &mouse,
                            .effects = &launches,
                            .time = [this] { return now; }});
        control.wave_info->set_game_mode(mode);
        control.game_mode = mode;
    }
    ~PuzzleRun() { Korvel_destroy(*world); }
    void run(int n, const std::function<void(int tick)>& input = {}) {
        for (int end = ticks + n; ticks < end; ++ticks) {
            control.is_reload_snapshot = ticks == 0;
            control.is_start_wave = ticks == 1;
            if (input) input(ticks);
            now += 1.0 / 60;
            Korvel_update(*world);
            control.clear_msg();
        }
    }
    std::int64_t sent() const { return control.wave_info->get_signal<std::int64_t>("gameNbSent")->get(); }
};

// A puzzle's wave counts its ranks from 0: the only marble of a one-marble wave is the one
// in action, and a click sends it.
TEST(WaveRun, TheOnlyMarbleOfAOneMarbleWaveIsSent) {
    PuzzleRun p(1);
    p.run(120, [&](int tick) { p.mouse.state.right = tick == 100; });
    EXPECT_TRUE(p.world->PreMarble_.empty());
    EXPECT_EQ(p.sent(), 1);
}

// The ticks see the buttons once a frame; a click that goes down and up between two of
// them still reaches the game, once.
TEST(WaveRun, AClickBetweenTwoTicksSendsOneMarbleAndEachClickCounts) {
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right ? "right button" : "left button");
        PuzzleRun p(3);
        auto click = [&](int n) { (right ? p.mouse.state.right_presses : p.mouse.state.left_presses) += n; };
        p.run(100);
        click(1);  // down and up again before the tick: the button never reads down
        p.run(1);
        EXPECT_EQ(p.sent(), 1) << "a quick click sends the marble in action";
        p.run(240);
        EXPECT_EQ(p.sent(), 1) << "and only one";
        click(2);  // two clicks between two ticks: the second comes while the first flies
        p.run(240);
        EXPECT_EQ(p.sent(), 2) << "no second marble while the first is in flight";
        click(1);
        p.run(1);
        EXPECT_EQ(p.sent(), 3) << "once it has landed, the next click sends again";
        EXPECT_EQ(p.launches.n, 3) << "each launched waiting marble is heard once";
    }
}

TEST(ButtonLatch, EveryPressIsDownForATickAndPressesApartAreToldApart) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, int>> ticks;  // held at the tick, presses just before it
        std::vector<bool> down;
    };
    const Case cases[] = {
        {"a press held", {{true, 1}, {true, 0}, {false, 0}}, {true, true, false}},
        {"a click within a frame", {{false, 1}, {false, 0}}, {true, false}},
        {"two clicks within a frame", {{false, 2}, {false, 0}, {false, 0}, {false, 0}}, {true, false, true, false}},
        {"released and pressed again within a frame", {{true, 1}, {true, 1}, {true, 0}}, {true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ButtonLatch latch;
        std::uint64_t presses = 0;
        latch.read(false, presses);  // the world's first tick
        std::vector<bool> down;
        for (const auto& [held, n] : c.ticks) down.push_back(latch.read(held, presses += std::uint64_t(n)));
        EXPECT_EQ(down, c.down);
    }
    ButtonLatch fresh;
    EXPECT_FALSE(fresh.read(false, 7)) << "presses before the first tick were not made in this game";
}

}  // namespace
}  // namespace korvel
