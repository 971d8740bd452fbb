// The developer's frame-rate overlay: its five lines from the figures it is given, shown
// once however often it is asked for, rewritten every frame, and gone once hidden.
#include <gtest/gtest.h>

#include "app/frame_rate_overlay.hpp"
#include "menus/kit/vocabulary.hpp"
#include "physics/dynamics/resources.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {
namespace {

TEST(FrameRateOverlay, ShowsItsFiguresOnceRewritesThemEachFrameAndGoesWhenHidden) {
    double frame_time = 1.0 / 60;
    // The callbacks capture frame_time by reference, so changing the variable later changes what
    // the overlay reads. The memory figure is 37 << 20 bytes, shown as 37 MB, and 1/60 s is shown
    // in milliseconds as 16.67.
    const FrameRateFigures figures{.memory = [] { return std::size_t(37) << 20; },
                                   .frame_time = [&frame_time] { return frame_time; },
                                   .frame_rate = [&frame_time] { return 1.0 / frame_time; },
                                   .out_of_texture_time = [] { return 0.0; }};
    EXPECT_EQ(frame_rate_lines(figures),
              (std::vector<std::string>{"gc: none", "mem: 37 MB", "frame-time: 16.67", "fps: 60.00", "tex-mem: 0.00"}));
    // With no callbacks given, the memory line shows a question mark and not a made-up number.
    EXPECT_EQ(frame_rate_lines({})[1], "mem: ?") << "figures the system does not give";

    WidgetPtr root = Widget::make(WidgetOptions{.name = "root", .size = {120, 75}});
    ShowFrameRate(*root, figures);
    ShowFrameRate(*root, figures);
    ASSERT_EQ(root->children().size(), 1u) << "shown once";
    Widget* overlay = frame_rate_widget();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->layer, std::optional<int>(KorvelTopLayer));
    ASSERT_EQ(overlay->children().size(), 5u);
    // One root update must be enough to rewrite the text: 1 / 0.05 gives 20.00 on the fourth line.
    frame_time = 0.05;
    root->update(1.0 / 60);
    EXPECT_EQ(GetText(*overlay->children()[3]), "fps: 20.00");
    HideFrameRate();
    EXPECT_EQ(frame_rate_widget(), nullptr);
    // The overlay stops being reported at once, but its widget needs updates to fade; 60 steps of
    // 1/60 s give it one second.
    for (int i = 0; i < 60; ++i) root->update(1.0 / 60);
    EXPECT_TRUE(root->children().empty()) << "faded out and deleted";
}

}  // namespace
}  // namespace korvel
