/*
 * Ties a game host to a widget and opens its settings to callers that know them only by name. Each
 * visible frame copies the widget's alpha and scale into the control record and then advances the
 * host. Reads and writes by name are sorted between the configuration, the control record and the
 * wave statistics, the last taking the names not handled here. The configuration object is shared
 * with the host, so loading or clearing it changes what the world works from. The tweens at the
 * end animate single control fields through the same widget.
 */
#include "menus/session/game_widget.hpp"

#include <cstdio>

#include "modes/game_mode.hpp"

namespace korvel {

// A new object on each call, because loading and clearing write into the configuration; a shared
// default would carry one game's changes into the next.
std::shared_ptr<KorvelConfiguration> GameWidget::default_configuration() {
    auto c = std::make_shared<KorvelConfiguration>();
    c->name = "test";
    c->shape = "CubicBase";
    c->shape_scale_index = 0;
    return c;
}

// The configuration is filled in and remembered before host is moved from, so that widget and
// world hold the same object.
GameWidget::GameWidget(GameHostOptions host) {
    if (!host.configuration) host.configuration = default_configuration();
    configuration_ = host.configuration;
    host_ = std::make_unique<GameHost>(std::move(host));
}

// The widget takes ownership of the game object, and the raw pointer stays good for wiring the
// callback. That callback holds a plain pointer to the view, which works because the host it is
// stored in belongs to that view.
WidgetPtr GameWidget::make(const WidgetOptions& options, GameHostOptions host) {
    auto* game = new GameWidget(std::move(host));
    WidgetPtr w = Widget::make(options, std::unique_ptr<WidgetObject>(game));
    // A pause slows the whole view, its children with it; the host goes with the widget.
    Widget* view = w.get();
    game->host_->on_time_factor([view](double factor) { view->time_factor = factor; });
    return w;
}

GameWidget* GameWidget::of(Widget& w) { return dynamic_cast<GameWidget*>(w.object()); }

// While hidden, the host is not updated, so control requests are not cleared either: one raised in
// that time waits for the first visible frame.
void GameWidget::update(Widget& w, double dt) {
    if (!w.is_really_visible()) {
        host_->record_step(dt);
        return;
    }
    control().global_alpha = w.alpha;
    control().global_scale = w.scale.x;
    host_->update(dt);
}

// The name is written after loading, so the requested name stands whatever the load put there. A
// set-up without a pivot leaves the current pivot alone and asks for no reset.
void GameWidget::load_configuration(const std::string& name) {
    load_config(*configuration_, name);
    configuration_->name = name;
    KorvelControl& c = control();
    if (configuration_->camera_pivot) {
        c.camera_pivot = *configuration_->camera_pivot;
        c.is_reset_camera = true;
    }
    if (configuration_->planet_pivot) {
        c.planet_pivot = *configuration_->planet_pivot;
        c.is_reset_planet = true;
    }
}

// Empties both the snapshot and the wave but keeps the shape's name. It also asks for a snapshot
// reload, which clear_snapshot() and clear_wave() leave to their caller.
void GameWidget::clear_shape() {
    configuration_->snapshot = std::vector<SnapshotItem>{};
    configuration_->wave = std::vector<WaveItem>{};
    reload_snapshot();
}
void GameWidget::clear_snapshot() { configuration_->snapshot = std::vector<SnapshotItem>{}; }
void GameWidget::clear_wave() { configuration_->wave = std::vector<WaveItem>{}; }

void GameWidget::show(std::string_view item) {
    if (item == "wave-config") control().is_show_wave_config = true;
    if (item == "planet") control().is_show_shape = true;
}
void GameWidget::hide(std::string_view item) {
    if (item == "wave-config") control().is_show_wave_config = false;
    if (item == "planet") control().is_show_shape = false;
}

// The candidates are views into strings held by the mode and the configuration, so nothing is
// copied until a name is chosen.
std::string GameWidget::shape_name() const {
    const GameMode* mode = host_->control().game_mode;
    std::optional<std::string_view> mode_shape;
    if (mode && mode->shape) mode_shape = *mode->shape;
    std::optional<std::string_view> own;
    if (configuration_->shape) own = *configuration_->shape;
    return resolve_shape_name(own, mode_shape);
}

namespace {
// An absent text reads as false, and set_field() turns false back into an absent description, so
// the value survives a round trip.
Value optional_text(const std::optional<std::string>& s) { return s ? Value(*s) : Value(false); }
}  // namespace

Value pivot_value(const Pivot& p) { return ValueList{Value(p.T), Value(p.Q.w), Value(p.Q.x), Value(p.Q.y), Value(p.Q.z)}; }

// Needs exactly five items with a vector first; a list of four, say, gives nothing. A w that is no
// number becomes 1.0.
std::optional<Pivot> pivot_of(const Value& v) {
    const ValueList* l = v.get_if<ValueList>();
    if (!l || l->size() != 5) return std::nullopt;
    const Vec3* t = (*l)[0].get_if<Vec3>();
    if (!t) return std::nullopt;
    return Pivot{Quat((*l)[1].to_number(1.0), (*l)[2].to_number(), (*l)[3].to_number(), (*l)[4].to_number()), *t};
}

// Names tested here hide statistics of the same name. "Shape" answers the resolved shape, which
// may come from the game mode when the configuration names none.
Value GameWidget::get_field(std::string_view name) const {
    const KorvelControl& c = host_->control();
    if (name == "ConfigurationName") return configuration_->name;
    if (name == "ConfigurationDesc") return optional_text(configuration_->desc);
    if (name == "ShapeScaleIndex") return Value(configuration_->shape_scale_index.value_or(0));
    if (name == "Shape") return shape_name();
    if (name == "GameMode") return c.game_mode ? Value(c.game_mode->name) : Value(false);
    if (name == "Paused?") return c.is_paused_lock();
    if (name == "lockSending?") return c.is_sending_lock();
    if (name == "CameraPivot") return pivot_value(c.camera_pivot);
    if (name == "PlanetPivot") return pivot_value(c.planet_pivot);
    if (name == "ControlCamera") return c.is_control_camera;
    if (name == "ControlPlanet") return c.is_control_planet;
    if (name == "CameraRotationEffect") return c.camera_rotation_effect;
    if (name == "PlanetRotationEffect") return c.planet_rotation_effect;
    if (name == "BlurEffect") return c.blur_effect;
    if (name == "SlowMotionRatio") return c.slow_motion_ratio;
    if (name == "SlowMotionEffect") return c.is_slow_motion_effect;
    if (name == "DoingEffect?") return c.is_doing_effect;
    if (name == "Mode") return Symbol{c.mode};
    if (name == "Editing?") return c.is_editing;
    return c.wave_info->get(name);
}

// Values of the wrong kind are handled per field: pivots, rotation effects and numbers keep what
// they had, flags go by truthiness, and texts become empty.
void GameWidget::set_field(std::string_view name, const Value& v) {
    KorvelControl& c = control();
    auto text = [&v]() -> std::string {
        if (auto s = v.get_if<std::string>()) return *s;
        if (auto s = v.get_if<Symbol>()) return s->name;
        return {};
    };
    if (name == "GameMode") {
        // A false value takes the game mode away. The control record and the statistics each keep
        // the mode, so both must be told.
        const GameMode* mode = v.truthy() ? the_game_mode(text()) : nullptr;
        c.game_mode = mode;
        wave_info().set_game_mode(mode);
    } else if (name == "Shape") {
        configuration_->shape = text();
        // The scale index chosen for the previous shape is not carried over to the new one.
        configuration_->shape_scale_index = 0;
    } else if (name == "ConfigurationName") {
        configuration_->name = text();
    } else if (name == "ConfigurationDesc") {
        configuration_->desc = v.truthy() ? std::optional<std::string>(text()) : std::nullopt;
    } else if (name == "DoingEffect?") {
        c.is_doing_effect = v.truthy();
        // The flag alone would reach just the code that polls the control record; the signal tells
        // those listening on the statistics.
        wave_info().get_signal<bool>("doing-effect?")->set(c.is_doing_effect);
    } else if (name == "CameraPivot" || name == "PlanetPivot") {
        // A value that is no pivot leaves the pivot as it is: a scenario's typo must not
        // reach the statistics, which have no such field.
        if (auto p = pivot_of(v)) (name == "CameraPivot" ? c.camera_pivot : c.planet_pivot) = *p;
    } else if (name == "ControlCamera") {
        c.is_control_camera = v.truthy();
    } else if (name == "ControlPlanet") {
        c.is_control_planet = v.truthy();
    } else if (name == "CameraRotationEffect" || name == "PlanetRotationEffect") {
        if (auto p = v.get_if<Vec3>()) (name == "CameraRotationEffect" ? c.camera_rotation_effect : c.planet_rotation_effect) = *p;
    } else if (name == "BlurEffect") {
        // The current value is the fallback, so something that is no number changes nothing.
        c.blur_effect = v.to_number(c.blur_effect);
    } else if (name == "SlowMotionRatio") {
        c.slow_motion_ratio = v.to_number(c.slow_motion_ratio);
    } else if (name == "SlowMotionEffect") {
        c.is_slow_motion_effect = v.truthy();
    } else if (name == "Mode") {
        c.mode = text();
    } else if (name == "Editing?") {
        c.is_editing = v.truthy();
    } else if (name == "MouseDriftFactor") {
        // accepted and ignored: the drift comes from the mouse options
    } else {
        wave_info().set(name, v);
    }
}

namespace {
// Builds a tween over one control field, chosen by member pointer. The game object is looked up on
// each read and write, so on a widget that holds no game the tween reads a default value and
// writes nothing.
template <class T>
WidgetTween<T> control_tween(T KorvelControl::*field, std::function<T(const T&, const T&, double)> lerp, const char* cls) {
    auto get = [field](Widget& w) {
        GameWidget* g = GameWidget::of(w);
        return g ? g->control().*field : T{};
    };
    auto set = [field](Widget& w, const T& v) {
        if (GameWidget* g = GameWidget::of(w)) g->control().*field = v;
    };
    return make_managed_lerp_maker<T>(get, set, std::move(lerp), cls);
}
}  // namespace

WidgetTween<Vec3> OrbitCamera() {
    return control_tween<Vec3>(&KorvelControl::camera_rotation_effect,
                               [](const Vec3& a, const Vec3& b, double t) { return lerp(a, b, t); }, "OrbitCamera");
}
// Linear: from 0.2 to 1.0, t = 0.5 gives 0.2 + 0.8 * 0.5 = 0.6.
WidgetTween<double> BluringEffect() {
    return control_tween<double>(&KorvelControl::blur_effect, [](const double& a, const double& b, double t) { return a + (b - a) * t; },
                                 "BluringEffect");
}
WidgetTween<double> SlowingMotionRatioEffect() {
    return control_tween<double>(&KorvelControl::slow_motion_ratio,
                                 [](const double& a, const double& b, double t) { return a + (b - a) * t; },
                                 "SlowingMotionRatioEffect");
}
WidgetTween<Pivot> MovingPlanet() {
    return control_tween<Pivot>(&KorvelControl::planet_pivot, [](const Pivot& a, const Pivot& b, double t) { return lerp(a, b, t); },
                                "MovingPlanet");
}
WidgetTween<Pivot> MovingCamera() {
    return control_tween<Pivot>(&KorvelControl::camera_pivot,
                                [](const Pivot& a, const Pivot& b, double t) { return pivot_spheric_lerp(a, b, t); },
                                "MovingCamera");
}

// The name is copied because the view may not outlast this call, while the function may be kept.
// It also holds this, so it must not be used after the widget is deleted.
std::function<Value()> GameWidget::getter(Widget&, std::string_view name) {
    return [this, n = std::string(name)] { return get_field(n); };
}

std::function<void(const Value&)> GameWidget::setter(Widget&, std::string_view name) {
    return [this, n = std::string(name)](const Value& v) { set_field(n, v); };
}

}  // namespace korvel
