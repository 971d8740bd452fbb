/*
 * Tests how input devices are reached through current settings and read through callable fields.
 * Until something is installed the defaults give neutral answers, and a Bind replaces a device or
 * the timer for its own scope.
 */
#include <gtest/gtest.h>

#include "ui/input/devices.hpp"

namespace korvel {
namespace {

TEST(Devices, DefaultsBeforeTheWindowLayerStarts) {
    EXPECT_EQ(current_time(), 0.0);
    const Mouse& m = *current_mouse()();
    EXPECT_EQ(m.X(), 0.0);
    EXPECT_EQ(m.ScreenRect(), Rect(-0.5, -0.5, 0.5, 0.5));
    EXPECT_FALSE(m.is_Lock());
    const Pad& p = current_input().pad();
    EXPECT_FALSE(p.is_Exists());
    EXPECT_EQ(p.Value_(1), 0.0);
    EXPECT_FALSE(p.Button(3));
}

TEST(Devices, FieldsByName) {
    Mouse m = default_mouse();
    m.Wheel = [] { return 7; };
    EXPECT_EQ(m.get_field("Wheel"), Value(7));
    EXPECT_EQ(m.get_field("Lock?"), Value(false));
    // An unknown name gives nullopt, which differs from a known field whose value is false.
    EXPECT_EQ(m.get_field("Colour"), std::nullopt);
    EXPECT_EQ(default_pad().get_field("Exists?"), Value(false));
    EXPECT_EQ(default_pad().get_field("Axis"), std::nullopt);
}

TEST(Devices, CurrentInputFollowsARebindingForItsScope) {
    Mouse other = default_mouse();
    other.X = [] { return 42.0; };
    {
        Setting<const Mouse*>::Bind bind(current_mouse(), &other);
        // Comparing addresses shows that the bound mouse itself is used, not a copy.
        EXPECT_EQ(&current_input().mouse(), &other);
        EXPECT_EQ(current_input().mouse().X(), 42.0);
    }
    EXPECT_EQ(&current_input().mouse(), &default_mouse());
}

TEST(Devices, InstalledTimerGivesTheTime) {
    Setting<std::function<double()>>::Bind bind(current_timer(), [] { return 12.5; });
    EXPECT_EQ(current_time(), 12.5);
}

TEST(Devices, EmptyFieldFailsWhenCalled) {
    // The fields start as empty functions, so a field left unset throws when called.
    Mouse m;
    EXPECT_THROW(m.X(), std::bad_function_call);
}

}  // namespace
}  // namespace korvel
