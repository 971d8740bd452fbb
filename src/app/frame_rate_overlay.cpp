/*
 * Builds a box of text widgets whose per-frame update formats the figures through frame_rate_lines
 * and writes one string into each. A weak pointer shared by the show, hide and query functions
 * remembers the box without keeping it alive, so a box deleted elsewhere counts as not shown.
 */
#include "app/frame_rate_overlay.hpp"

#include <cstdio>
#include <memory>

#include "menus/kit/fonts.hpp"
#include "menus/kit/vocabulary.hpp"
#include "physics/dynamics/resources.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel {

namespace {
std::weak_ptr<Widget>& overlay() {
    static std::weak_ptr<Widget> w;
    return w;
}

std::string fixed2(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    return text;
}
}  // namespace

// An unset figure reads as 0, and a memory of 0 prints "?". Adding half of 1048576 before the
// shift rounds to the nearest MB: 1572864 bytes give 2, one byte fewer gives 1.
std::vector<std::string> frame_rate_lines(const FrameRateFigures& f) {
    const std::size_t bytes = f.memory ? f.memory() : 0;
    // Storage here is freed as it goes: there is no collector to report on.
    return {"gc: none",
            "mem: " + (bytes ? std::to_string((bytes + (1u << 20) / 2) >> 20) + " MB" : std::string("?")),
            "frame-time: " + fixed2(1000.0 * (f.frame_time ? f.frame_time() : 0.0)),
            "fps: " + fixed2(f.frame_rate ? f.frame_rate() : 0.0),
            "tex-mem: " + fixed2(f.out_of_texture_time ? f.out_of_texture_time() : 0.0)};
}

void ShowFrameRate(Widget& root, FrameRateFigures figures) {
    if (overlay().lock()) return;
    WidgetPtr box = WidgetContainer({.name = "frame-rate", .layer = KorvelTopLayer, .parent = &root, .anchor = {0.0, 0.5},
                                     .position = {-58, -10}});
    std::vector<Widget*> lines;
    // The count must not exceed the number of strings frame_rate_lines returns, since the update
    // indexes them by line.
    for (int i = 0; i < 5; ++i)
        lines.push_back(WidgetText({.widget = {.name = "frame-rate-line", .parent = box.get(), .anchor = {0.0, 0.5},
                                               .position = {0, 3.0 * i}, .alpha = 0.2},
                                    .font = kit_font(KitFont::small),
                                    .line_height = 3.0,
                                    .additive = true})
                            .get());
    box->add_widget_update("frame-rate", [lines, figures = std::move(figures)](Widget&, double) {
        const std::vector<std::string> text = frame_rate_lines(figures);
        for (std::size_t i = 0; i < lines.size(); ++i) SetText(*lines[i], text[i]);
        return true;
    });
    overlay() = box;
}

void HideFrameRate() {
    WidgetPtr box = overlay().lock();
    // Forgotten before the fade starts, so ShowFrameRate can build a new overlay while the old one
    // fades; the local box keeps the widget alive for the call below.
    overlay().reset();
    if (box) FadeOutAndDelete(*box);
}

Widget* frame_rate_widget() { return overlay().lock().get(); }

}  // namespace korvel
