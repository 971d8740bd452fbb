// Environments in the widget tree. An environment widget plays one environment of the
// table on its layer with its own clock: playing, the clock runs at the speed ratio; each
// frame the environment is drawn at time-wrap(clock) with the widget's alpha, while the
// clock is past 0 (a stopped environment at its start is invisible). startFX plays an
// environment once for a fixed time, as a transition effect, and deletes its widget after.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "environments/environment.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {

struct EnvironmentWidgetOptions {
    std::optional<std::string> environment{};  // a name in the table; none: nothing to play
    double time = 0.0;
    bool playing = false;
    double speed_ratio = 1.0;
    std::function<double(double)> time_wrap{};  // none: the time as it is
    // The variables as a list of (name value) pairs, as the field holds them; or a procedure.
    Value variables{};
    EnvironmentVariables variables_procedure{};
};

class WidgetKorvelEnvironment final : public WidgetObject {
public:
    // An unknown environment name leaves the widget with nothing to play.
    static WidgetPtr make(const WidgetOptions& widget, EnvironmentWidgetOptions options = {});
    static WidgetKorvelEnvironment* of(Widget& w);

    // ---- events: start (from 0.0), stop, resume
    void start() { playing_ = true, time_ = 0.0; }
    void stop() { playing_ = false; }
    void resume() { playing_ = true; }

    // Looks the name up and instantiates it; an empty name or one the table lacks: none.
    void set_environment(const std::optional<std::string>& name);
    const KorvelEnvironment* environment() const { return environment_.get(); }
    double time() const { return time_; }
    bool is_playing() const { return playing_; }
    double speed_ratio() const { return speed_ratio_; }
    void set_time(double t) { time_ = t; }
    void set_speed_ratio(double r) { speed_ratio_ = r; }
    void set_time_wrap(std::function<double(double)> f) { time_wrap_ = std::move(f); }
    // Takes effect at the next instantiation (set_environment) and at every draw.
    void set_variables(Value list);
    void set_variables(EnvironmentVariables procedure);

    void update(Widget& w, double dt) override;
    std::function<Value()> getter(Widget&, std::string_view name) override;
    std::function<void(const Value&)> setter(Widget&, std::string_view name) override;
    std::function<void(Widget&)> get_event(Widget&, std::string_view name) override;

private:
    WidgetKorvelEnvironment() = default;
    EnvironmentVariables variables() const;

    KorvelEnvironmentPtr environment_;
    double time_ = 0.0;
    bool playing_ = false;
    double speed_ratio_ = 1.0;
    std::function<double(double)> time_wrap_;
    Value variables_list_;
    EnvironmentVariables variables_procedure_;
};

struct StartFXOptions {
    double init_delay = 0.0;
    double duration = 4.0;
    std::optional<int> layer{};
    Value info{};  // a list of (name value) pairs: the environment's variables
    Widget* parent = nullptr;  // none: the widget root (the menu scene root)
};

// Plays the named environment once: a shown environment widget under the parent, started
// after init_delay and deleted once its own clock passes duration. Answers the widget.
WidgetPtr startFX(const std::string& name, const StartFXOptions& options = {});

}  // namespace korvel
