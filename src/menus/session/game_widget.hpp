// The game view as a widget: one GameHost (one world with its control record, statistics
// and clock) living in the widget tree. While the widget is visible it ticks the world
// once a frame with the widget's alpha and scale as the scene's; hidden, its world and its
// clock stand still. Deleting the widget destroys the world.
//
// The session controllers and scenarios steer it through the typed calls below, and read
// or write its settings by field name (get_field / set_field), as the scenario layer
// addresses widgets.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/value.hpp"
#include "menus/session/game_host.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {

class GameWidget final : public WidgetObject {
public:
    // A fresh set-up for a game widget: shape CubicBase at scale index 0, named "test".
    static std::shared_ptr<KorvelConfiguration> default_configuration();

    // Makes the widget under options.parent (or the widget root). host.configuration is
    // replaced by a fresh default set-up when absent. The widget owns the world.
    static WidgetPtr make(const WidgetOptions& options, GameHostOptions host);
    // The game object of a widget made by make(), or nullptr.
    static GameWidget* of(Widget& w);

    GameHost& host() { return *host_; }
    KorvelConfiguration& configuration() { return *configuration_; }
    KorvelControl& control() { return host_->control(); }
    KorvelWaveInfo& wave_info() { return host_->wave_info(); }

    // ---- messages
    ReleaseOnce pause() { return host_->pause(); }
    ReleaseOnce lock_sending() { return host_->lock_sending(); }
    void start_wave(double initial_wave_delay = 0.0) { host_->start_wave(initial_wave_delay); }
    void end_wave() { host_->end_wave(); }
    void end_game() { host_->end_game(); }
    void reload_snapshot() { host_->reload_snapshot(); }
    // Loads the named set-up; its camera and planet pivots, when it has them, are imposed
    // on the next tick.
    void load_configuration(const std::string& name);
    void clear_shape();
    void clear_snapshot();
    void clear_wave();
    Marble* send_marble(const Marble::Options& options) { return host_->send_marble(options); }
    // "wave-config" and "planet"; any other item does nothing.
    void show(std::string_view item);
    void hide(std::string_view item);

    // ---- fields by name: an unknown name goes to the statistics
    Value get_field(std::string_view name) const;
    void set_field(std::string_view name, const Value& value);
    // The shape the game is played on: the set-up's, else its game mode's, else the
    // default shape (the game's shape list has no other fallback).
    std::string shape_name() const;

    // ---- WidgetObject
    void update(Widget& w, double dt) override;
    std::function<Value()> getter(Widget&, std::string_view name) override;
    std::function<void(const Value&)> setter(Widget&, std::string_view name) override;

private:
    GameWidget(GameHostOptions host);

    std::shared_ptr<KorvelConfiguration> configuration_;
    std::unique_ptr<GameHost> host_;
};

// A pivot as a field value: (position w x y z), and back (nothing for another value).
Value pivot_value(const Pivot& p);
std::optional<Pivot> pivot_of(const Value& v);

// Animations of a game widget's settings for the scenarios: each cancels the previous one
// of its kind unless told to continue it.
WidgetTween<Vec3> OrbitCamera();                 // the camera's rotation effect
WidgetTween<double> BluringEffect();             // the blur effect
WidgetTween<double> SlowingMotionRatioEffect();  // the slow-motion ratio
WidgetTween<Pivot> MovingPlanet();               // the planet pivot, straight
WidgetTween<Pivot> MovingCamera();               // the camera pivot, along the sphere

}  // namespace korvel
