// Watches the transitions a session stages: when an environment of a name is first seen
// playing anywhere below a widget, and when the last one of that name has gone.
#pragma once

#include <optional>
#include <string>

#include "environments/environment_widget.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {

class StagedEffect {
public:
    explicit StagedEffect(std::string name) : name_(std::move(name)) {}
    // Call once a frame with the clock of the test.
    void sample(Widget& root, double now) {
        bool playing = false;
        for (Widget* d : root.descendants())
            if (WidgetKorvelEnvironment* e = WidgetKorvelEnvironment::of(*d))
                if (e->environment() && e->environment()->name == name_ && e->is_playing() && e->time() > 0.0) playing = true;
        if (playing && !started) started = now;
        if (playing) ended.reset();
        else if (started && !ended) ended = now;
    }
    std::optional<double> started, ended;

private:
    std::string name_;
};

}  // namespace korvel
