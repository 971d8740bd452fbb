// A whole wave played headless at a fixed step with a scripted mouse: the session's
// statistics at the end are recorded values, and the same run twice gives the same ones.
#include <gtest/gtest.h>

#include <cmath>

#include "data/catalogue/catalogue.hpp"
#include "game/core/world.hpp"

namespace korvel {
namespace {

GameModeRegistry& registry() {
    static GameModeRegistry* r = [] {
        auto* registry = new GameModeRegistry;
        register_catalogue(*registry);
        return registry;
    }();
    return *r;
}

struct WaveResult {
    std::int64_t score = 0, sent = 0, cleared = 0;
    // Marbles made (set-up, sent, comets) minus those left: the cleared count, counted apart.
    std::int64_t counted = 0;
    std::string cause;  // which end flag the session raised, or "running"
    int ticks = 0;
    friend bool operator==(const WaveResult&, const WaveResult&) = default;
};

std::ostream& operator<<(std::ostream& o, const WaveResult& r) {
    return o << "{" << r.score << ", " << r.sent << ", " << r.cleared << ", " << r.counted << ", \"" << r.cause << "\", " << r.ticks << "}";
}

// Plays the mode until the session calls the game over, or for at most `bound` ticks.
WaveResult play(const std::string& name, int bound) {
    const GameMode* mode = registry().get(name);
    EXPECT_NE(mode, nullptr) << name;
    if (!mode) return {};
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    auto world = Korvel_new(
        {.resources = &resources, .game_control = &control, .input = &input, .time = [&now] { return now; }});
    KorvelWaveInfo& info = *control.wave_info;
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
    r.counted = world->global->test.logic.box_count - std::int64_t(world->Marble_.size());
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
        {"TestFrameRate", {3850, 14, 16, 16, "gameEnergyOut", 3893}},
        {"Genesis_L0_1CubicBaseNormal", {4250, 21, 26, 26, "running", 5400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const WaveResult first = play(c.mode, bound);
        EXPECT_EQ(first, play(c.mode, bound));
        EXPECT_EQ(first.cleared, first.counted) << "each marble gone from the planet counts once";
        EXPECT_EQ(first, c.expected);
    }
}

// A puzzle's wave counts its ranks from 0: the only marble of a one-marble wave is the one
// in action, and a click sends it.
TEST(WaveRun, TheOnlyMarbleOfAOneMarbleWaveIsSent) {
    const GameMode* mode = registry().get("Enigma_Airborn_01");
    ASSERT_NE(mode, nullptr);
    auto config = std::make_shared<KorvelConfiguration>();
    config->name = "Enigma_Airborn_01";
    config->shape = "CubicBaseA";
    config->snapshot = std::vector<SnapshotItem>{{true, 0, {0.0, 3.2, 0.0}}};
    config->wave = std::vector<WaveItem>{{.rank = 0, .type = 0, .dir = {0.0, 1.0, 0.0}}};
    KorvelControl control;
    ScriptedInput input;
    KorvelR resources = make_theKorvelResources(nullptr);
    double now = 0.0;
    auto world = Korvel_new({.resources = &resources, .configuration = config, .game_control = &control, .input = &input,
                             .time = [&now] { return now; }});
    control.wave_info->set_game_mode(mode);
    control.game_mode = mode;
    for (int tick = 0; tick < 120; ++tick) {
        control.is_reload_snapshot = tick == 0;
        control.is_start_wave = tick == 1;
        input.state.right = tick == 100;
        now += 1.0 / 60;
        Korvel_update(*world);
        control.clear_msg();
    }
    EXPECT_TRUE(world->PreMarble_.empty());
    EXPECT_EQ(control.wave_info->get_signal<std::int64_t>("gameNbSent")->get(), 1);
    Korvel_destroy(*world);
}

}  // namespace
}  // namespace korvel
