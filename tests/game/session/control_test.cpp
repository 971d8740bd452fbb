/*
 * Checks the control record: its defaults, its two counted locks and the clearing of its one-shot
 * requests. clear_msg drops requests such as is_start_wave and send_marble but keeps lasting state
 * such as the mode, the planet pivot and a held lock.
 */
#include <gtest/gtest.h>

#include "game/session/control.hpp"

namespace korvel {
namespace {

TEST(KorvelControl, DefaultRecordPlaysAndHasItsOwnStatistics) {
    KorvelControl a, b;
    EXPECT_EQ(a.mode, "playing");
    EXPECT_EQ(a.global_alpha, 1.0);
    EXPECT_EQ(a.global_scale, 1.0);
    EXPECT_TRUE(a.is_show_shape);
    EXPECT_EQ(a.camera_pivot, pivot_identity);
    ASSERT_TRUE(a.wave_info && b.wave_info);
    // Each record gets separate statistics; a shared default would mix the figures of two records.
    EXPECT_NE(a.wave_info, b.wave_info);
    EXPECT_FALSE(a.is_paused_lock());
    EXPECT_FALSE(a.is_sending_lock());
}

TEST(KorvelControl, LocksAreCountedRequests) {
    KorvelControl c;
    c.hold_paused_lock();
    c.hold_paused_lock();
    c.release_paused_lock();
    EXPECT_TRUE(c.is_paused_lock()) << "one holder is left";
    c.release_paused_lock();
    EXPECT_FALSE(c.is_paused_lock());
    // A stray release must not swallow the next hold.
    c.release_sending_lock();
    // The count must stay at 0 after the stray release: at -1 this hold would bring it to 0 and
    // the lock would read as free.
    c.hold_sending_lock();
    EXPECT_TRUE(c.is_sending_lock());
}

TEST(KorvelControl, ClearMsgClearsOnlyTheOneShotRequests) {
    KorvelControl c{.is_editing = true, .mode = "replay", .is_reload_snapshot = true, .is_start_wave = true,
                    .is_end_wave = true, .is_slow_motion_effect = true, .send_marble = true};
    c.is_reset_camera = c.is_reset_planet = true;
    c.planet_pivot = make_pivot(Vec3(1, 2, 3));
    c.hold_paused_lock();
    c.clear_msg();
    EXPECT_FALSE(c.is_reload_snapshot || c.is_start_wave || c.is_end_wave || c.send_marble || c.is_reset_camera ||
                 c.is_reset_planet);
    EXPECT_TRUE(c.is_editing);
    EXPECT_EQ(c.mode, "replay");
    EXPECT_TRUE(c.is_slow_motion_effect);
    EXPECT_EQ(c.planet_pivot.T, Vec3(1, 2, 3));
    EXPECT_TRUE(c.is_paused_lock());
}

}  // namespace
}  // namespace korvel
