// The sounds a running game starts and stops itself, seen through a recording effects
// sink over whole headless waves: every launch and travel sound stops when its marble lands
// or goes, every burning or freezing loop stops when its marble goes out, and nothing is
// left playing once the world is destroyed.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "scripted_player.hpp"

namespace korvel {
namespace {

class SoundRecorder final : public GameEffects {
public:
    struct Counts {
        int travel_on = 0, travel_off = 0, travel_stopped = 0, ignited_on = 0, ignited_off = 0, ignited_stopped = 0;
        int frozen_on = 0, sparks = 0;
    } n;
    std::map<int, bool> travelling, burning;  // by ball, what is playing now
    bool well_paired = true;

    void marble_travel_sound(const MarbleSound& m, bool on) override {
        (on ? n.travel_on : n.travel_off)++;
        if (on) {
            well_paired = well_paired && !travelling[m.ball_id] && m.position && m.mode != MarbleMode::none;
            travelling[m.ball_id] = true;
        } else if (travelling[m.ball_id]) {
            ++n.travel_stopped;
            travelling[m.ball_id] = false;
        }
    }
    void marble_ignited_sound(const MarbleSound& m, bool on) override {
        (on ? n.ignited_on : n.ignited_off)++;
        if (on && m.mode == MarbleMode::ice) ++n.frozen_on;
        if (on) well_paired = well_paired && !burning[m.ball_id] && m.position;
        if (!on && burning[m.ball_id]) ++n.ignited_stopped;
        burning[m.ball_id] = on;
    }
    int spark_sound(const Vec3&) override {
        sparking.insert(++n.sparks);
        return n.sparks;
    }
    void stop_sound(int s) override { sparking.erase(s); }
    std::set<int> sparking;

    int playing() const {
        int k = 0;
        for (const auto* m : {&travelling, &burning})
            for (const auto& [ball, on] : *m) k += on;
        return k;
    }
};

TEST(MarbleSounds, StartAndStopAsTheirMarblesChangeState) {
    struct Case {
        const char* mode;
        bool freezes;
    };
    for (const Case c : {Case{"Genesis_L0_1CubicBaseNormal", false}, Case{"Genesis_L3_1CubicBaseIceNormal", true}}) {
        SCOPED_TRACE(c.mode);
        SoundRecorder r;
        HeadlessWaveOptions o;
        o.effects = &r;
        o.max_ticks = 60 * 60 * 2;
        const HeadlessWaveResult result = play_headless_wave(c.mode, o);
        EXPECT_TRUE(r.well_paired) << "a sound started twice without a stop between";
        EXPECT_GT(r.n.travel_on, 5) << "the sent marbles' launch and travel sounds";
        EXPECT_EQ(r.n.travel_on, r.n.travel_stopped);
        EXPECT_GT(r.n.ignited_on, 0);
        EXPECT_EQ(r.n.ignited_on, r.n.ignited_stopped);
        EXPECT_EQ(r.n.frozen_on > 0, c.freezes) << r.n.frozen_on;
        EXPECT_EQ(r.playing(), 0) << "everything stopped by the end";
        EXPECT_GT(r.n.sparks, 0);
        EXPECT_TRUE(r.sparking.empty()) << "every reaction's spark stopped";
        EXPECT_GT(result.ticks, 0);
    }
}

// A take-off sound follows its marble and may outlive it: the position it reads stays where
// the marble last was, even once the world that held the marble is gone.
TEST(MarbleSounds, ATakeOffsPositionOutlivesItsMarble) {
    std::vector<std::function<Vec3()>> followed;
    HeadlessWaveOptions o;
    o.max_ticks = 60 * 90;
    o.on_tick = [&](const Korvel&, KorvelWaveInfo& info, int tick) {
        if (tick == 0)
            info.get_event<TakeoffReport>("marble-takeoff")->listen([&](const TakeoffReport& r) {
                EXPECT_TRUE(r.position);
                followed.push_back(r.position);
            });
    };
    play_headless_wave("Genesis_L0_1CubicBaseNormal", o);
    ASSERT_FALSE(followed.empty()) << "the wave made no take-off";
    for (const auto& position : followed) {
        const Vec3 p = position();
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        EXPECT_LT(length(p), 1000.0);
    }
}

}  // namespace
}  // namespace korvel
