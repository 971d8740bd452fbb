// The developer's frame-rate overlay: five faint lines at the left of the screen, rewritten
// every frame with the process's memory, the frame time and rate, and the time texture
// memory has been short. Nothing in normal play shows it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvel {

class Widget;

struct FrameRateFigures {
    std::function<std::size_t()> memory;  // bytes the process holds; 0 when unknown
    std::function<double()> frame_time;   // seconds
    std::function<double()> frame_rate;   // frames a second
    std::function<double()> out_of_texture_time;
};

// The five lines the overlay shows for these figures, top first.
std::vector<std::string> frame_rate_lines(const FrameRateFigures& figures);

// Shows the overlay under root on the top layer, unless it is shown already.
void ShowFrameRate(Widget& root, FrameRateFigures figures);
// Fades the overlay out and deletes it; nothing when it is not shown.
void HideFrameRate();
// The overlay while it is shown, else null.
Widget* frame_rate_widget();

}  // namespace korvel
