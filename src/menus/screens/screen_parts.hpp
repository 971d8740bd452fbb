// Helpers the screens share: the screen container, delayed switches, the current player,
// and the curves and pulses their pictures move along.
#pragma once

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "environments/environment_widget.hpp"
#include "foundation/curves.hpp"
#include "graphics/texture.hpp"
#include "menus/kit/vocabulary.hpp"
#include "modes/saved_file.hpp"
#include "physics/dynamics/resources.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel::screen_parts {

// A faded-out screen is drawn no more: it lets go of its pictures at once, and those only
// it drew leave the driver a few frames later instead of waiting out the textures' hold
// beside the next screen's. Its widgets stay, for their sounds and effects to end.
inline void let_pictures_go(Widget& screen) {
    screen.visible = false;
    for (Widget* d : screen.descendants())
        if (WidgetImageObject* image = widget_image_object(*d)) image->texture.reset();
    GraphicTexture_screen_gone();
}

// A screen under the scene root: on `quit` its input goes off and it fades out, its
// pictures go (let_pictures_go), and it is deleted after linger seconds (its sounds and
// effects may end on their own).
inline WidgetPtr make_screen(const std::string& name, double fade = 0.5, double linger = 1.0) {
    WidgetPtr s = WidgetContainer({.name = name, .parent = &korvel_scene_graph(), .size = {120, 75}});
    s->add_event("quit", [fade, linger](Widget& self) {
        DisableInput(self);
        Fading(self, {.duration = fade, .target = 0.0, .ending_action = let_pictures_go});
        Delayed(&korvel_scene_graph(), linger, [weak = std::weak_ptr<Widget>(self.shared())] {
            if (WidgetPtr p = weak.lock()) {
                Delete(*p);
                GraphicTexture_screen_gone();
            }
        }, "screen-delete-" + self.name);
    });
    return s;
}

// The player whose progress the screens show, or none.
inline KorvelLocalPlayer* current_player() { return the_korvel_local_data().players_list().current_player(); }

// Goes to the screen after delay seconds, from the scene root.
inline void switch_later(MenuProcedure to, double delay) {
    Delayed(&korvel_scene_graph(), delay, [to] { SetMenu(to); }, "screen-switch");
}

inline std::function<double(double)> letters(std::string_view curve) { return to_curve(make_curveT01(curve)); }

// The widget's alpha between low and high along a raised cosine of period seconds, from
// init_delay on, for as long as it lives.
inline void pulse(Widget& w, double low, double high, double period, double init_delay, const std::string& name = "pulse") {
    auto t = std::make_shared<double>(-init_delay);
    w.add_widget_update(name, [t, low, high, period](Widget& self, double dt) {
        *t += dt;
        if (*t < 0) return true;
        const double phase = std::fmod(*t, period) / period;
        self.alpha = low + (high - low) * 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * phase));
        return true;
    });
}

// Turns the widget at degrees_per_second for as long as it lives.
inline void spin(Widget& w, double degrees_per_second) {
    w.add_widget_update("spin", [degrees_per_second](Widget& self, double dt) {
        SetAngle(self, GetAngle(self) + degrees_per_second * dt);
        return true;
    });
}

}  // namespace korvel::screen_parts
