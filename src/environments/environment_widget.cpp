/*
 * Ties an environment instance to a widget. The object holds the clock, the play flag and the
 * variables; each update first moves the clock, then draws the instance with the variables as they
 * stand at that moment. The getter, setter and event functions reach the same fields by name, and
 * startFX builds on the start event to run an environment once and then delete its widget.
 */
#include "environments/environment_widget.hpp"

#include "modes/data_table.hpp"

namespace korvel {

WidgetPtr WidgetKorvelEnvironment::make(const WidgetOptions& widget, EnvironmentWidgetOptions o) {
    auto object = std::unique_ptr<WidgetKorvelEnvironment>(new WidgetKorvelEnvironment);
    WidgetKorvelEnvironment& e = *object;
    e.time_ = o.time;
    e.playing_ = o.playing;
    e.speed_ratio_ = o.speed_ratio;
    e.time_wrap_ = std::move(o.time_wrap);
    e.variables_list_ = std::move(o.variables);
    e.variables_procedure_ = std::move(o.variables_procedure);
    // Comes after the variables are stored, because set_environment hands variables() to the new
    // instance.
    e.set_environment(o.environment);
    return Widget::make(widget, std::move(object));
}

WidgetKorvelEnvironment* WidgetKorvelEnvironment::of(Widget& w) { return dynamic_cast<WidgetKorvelEnvironment*>(w.object()); }

// The procedure wins when both sources are filled, and without a procedure or a list the result is
// an empty function. The returned function holds its own copy of the list, so replacing
// variables_list_ later does not change it.
EnvironmentVariables WidgetKorvelEnvironment::variables() const {
    if (variables_procedure_) return variables_procedure_;
    auto l = variables_list_.get_if<ValueList>();
    if (!l) return {};
    // A list of (name value) pairs; a name it does not hold answers false.
    return [list = *l](const Value& name) -> Value {
        // The first match wins: with the pairs (a 1) (a 2), the name a answers 1. Entries that are
        // not two-element lists are skipped.
        for (const Value& pair : list) {
            auto p = pair.get_if<ValueList>();
            if (p && p->size() == 2 && (*p)[0] == name) return (*p)[1];
        }
        return Value(false);
    };
}

void WidgetKorvelEnvironment::set_environment(const std::optional<std::string>& name) {
    // Dropped first, so that an empty name leaves nothing to play instead of the former
    // environment.
    environment_ = nullptr;
    if (!name || name->empty()) return;
    environment_ = KorvelEnvironment_instanciate(KorvelEnvironmentsTable_ref(*name), variables());
}

void WidgetKorvelEnvironment::set_variables(Value list) {
    variables_list_ = std::move(list);
    variables_procedure_ = {};
}
void WidgetKorvelEnvironment::set_variables(EnvironmentVariables procedure) {
    variables_procedure_ = std::move(procedure);
    variables_list_ = Value();
}

void WidgetKorvelEnvironment::update(Widget& w, double dt) {
    if (!environment_) return;
    // Runs before the visibility test, so a hidden widget still moves on in time: at speed ratio
    // 1.5, a dt of 0.02 adds 0.03 whether or not it is drawn.
    if (playing_) time_ += dt * speed_ratio_;
    if (!(time_ > 0.0) || !w.is_really_visible()) return;
    GraphicContext* ctx = current_context()();
    if (!ctx) return;
    KorvelEnvironment_Draw(environment_.get(), *ctx, time_wrap_ ? time_wrap_(time_) : time_,
                           {.layer = w.effective_layer(), .global_alpha = w.alpha, .variables = variables()});
}

std::function<Value()> WidgetKorvelEnvironment::getter(Widget&, std::string_view name) {
    if (name == "environment")
        return [this] { return environment_ ? Value(Symbol{environment_->name}) : Value(); };
    if (name == "time") return [this] { return Value(time_); };
    if (name == "playing") return [this] { return Value(playing_); };
    if (name == "speed-ratio") return [this] { return Value(speed_ratio_); };
    if (name == "variables") return [this] { return variables_list_; };
    return {};
}

std::function<void(const Value&)> WidgetKorvelEnvironment::setter(Widget&, std::string_view name) {
    if (name == "environment")
        return [this](const Value& v) {
            if (auto s = symbol_name(v)) set_environment(*s);
            else if (auto t = v.get_if<std::string>()) set_environment(*t);
            else set_environment(std::nullopt);
        };
    if (name == "time") return [this](const Value& v) { time_ = v.to_number(time_); };
    // A boolean is taken as it is; any other value counts as playing unless it is the empty one.
    if (name == "playing") return [this](const Value& v) { playing_ = v.get_if<bool>() ? *v.get_if<bool>() : !(v == Value()); };
    if (name == "speed-ratio") return [this](const Value& v) { speed_ratio_ = v.to_number(speed_ratio_); };
    if (name == "variables") return [this](const Value& v) { set_variables(v); };
    return {};
}

std::function<void(Widget&)> WidgetKorvelEnvironment::get_event(Widget&, std::string_view name) {
    if (name == "start") return [this](Widget&) { start(); };
    if (name == "stop") return [this](Widget&) { stop(); };
    if (name == "resume") return [this](Widget&) { resume(); };
    return {};
}

WidgetPtr startFX(const std::string& name, const StartFXOptions& o) {
    WidgetOptions wo{.layer = o.layer, .visible = true, .parent = o.parent};
    // A list of (name value) pairs as the info is what the environment's variables answer
    // (the mandala's picture, the intro's crest and its life).
    WidgetPtr w = WidgetKorvelEnvironment::make(
        wo, {.environment = name, .variables = o.info.get_if<ValueList>() ? o.info : Value()});
    if (!o.info.get_if<std::monostate>()) w->dictionary_set_value("info", o.info);
    // The options leave playing at false, so the clock rests at 0 until this event fires and the
    // delay does not use up the duration.
    w->add_widget_update("start", delayed(o.init_delay, [raw = w.get()] { raw->exec_event("start"); }));
    // Copied because the closure runs after this function has returned, when o may be gone.
    const double duration = o.duration;
    w->add_widget_update("termination", [duration](Widget& self, double) {
        auto* e = WidgetKorvelEnvironment::of(self);
        // Measured on the environment's own clock: with init_delay 1 and duration 4 the widget
        // goes about 5 seconds after its creation.
        if (e && e->time() > duration) {
            self.delete_();
            return false;
        }
        return true;
    });
    return w;
}

}  // namespace korvel
