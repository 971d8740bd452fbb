#include "menus/kit/scene.hpp"

#include "menus/kit/vocabulary.hpp"
#include "physics/dynamics/resources.hpp"
#include "sound/sound_design.hpp"
#include "ui/widgets/widget_mouse.hpp"

namespace korvel {

namespace {

WidgetPtr& root_cell() {
    static WidgetPtr root;
    return root;
}

}  // namespace

const WidgetPtr& korvel_scene_graph_ptr() {
    WidgetPtr& root = root_cell();
    if (!root) {
        Setting<Widget*>::Bind none(widget_root(), nullptr);
        // The root is on the main-menu layer, so a widget that names no layer is drawn and
        // found by the pointer there, over the game; the game view below it queues the
        // world on the game's own layers, whatever its widget's layer.
        root = Widget::make({.name = "KorvelSceneGraph", .layer = KorvelMainMenuLayer, .size = {120.0, 75.0}});
        WidgetMouse({.name = "KorvelMouse", .parent = root.get()});
    }
    if (widget_root()() == nullptr) widget_root().set(root.get());
    return root;
}

Widget& korvel_scene_graph() { return *korvel_scene_graph_ptr(); }

void reset_korvel_scene_graph() {
    WidgetPtr& root = root_cell();
    if (root && widget_root()() == root.get()) widget_root().set(nullptr);
    root.reset();
}

std::vector<Widget*> visible_korvel_scene_graph() {
    std::vector<Widget*> out;
    for (const WidgetPtr& c : korvel_scene_graph().children())
        if (c->visible) out.push_back(c.get());
    return out;
}

std::optional<int> kit_layer(const Widget* parent) {
    if (parent && parent->effective_layer()) return std::nullopt;
    return KorvelMainMenuLayer;
}

GraphicTexturePtr kit_texture(const std::string& name, int div_x, int div_y, bool alpha) {
    return make_GraphicTexture(name, {.div_x = div_x, .div_y = div_y, .alpha = alpha});
}

WidgetPtr kit_plated_frame(const WidgetOptions& frame, const std::string& texture) {
    // The 2:1 frames keep a margin of 0.06 of their height on every side, so their panel
    // is 0.94 of their width and 0.88 of their height; the plate's picture keeps 0.06 of
    // its own size on every side, so its panel is 0.88 of it each way.
    WidgetOptions plate = frame;
    plate.name = frame.name + "-plate";
    plate.size = {frame.size.x * 0.94 / 0.88, frame.size.y};
    // The plate's own picture is about nine tenths opaque, as a frame drawn at 0.9 was.
    plate.alpha = 1.0;
    WidgetImage({.widget = plate, .texture = kit_texture("guiStatsInfoBG")});
    return WidgetImage({.widget = frame, .texture = kit_opaque_texture(texture), .additive = true});
}

WidgetPtr make_KorvelCommandBar(Vec2 position, Widget* parent) {
    return WidgetImage({.widget = {.name = "guiCommandBar", .parent = parent, .size = {150.0, 7.516}, .position = position},
                        .texture = kit_opaque_texture("guiCommandBar")});
}

WidgetPtr make_KorvelBlackButtonFrame(Widget* parent) {
    static const GraphicTexturePtr texture =
        make_GraphicTexture("guiCommandButtonBlack", {.alpha = true, .preload_blocking = true});
    return WidgetImage({.widget = {.name = "guiCommandButtonBig", .parent = parent, .size = {27.148, 9.277}}, .texture = texture});
}

// ---- sound sources -----------------------------------------------------------------------

void WidgetAudioSourceObject::update(Widget& self, double) {
    if (!is_stopped()) return;
    if (replay_) sources_ = replay_();
    else if (delete_when_done_) Delete(self);
}

void WidgetAudioSourceObject::stop() {
    if (!is_stopped()) abort_politely(sources_);
}

std::function<Value()> WidgetAudioSourceObject::getter(Widget&, std::string_view name) {
    if (name == "source") return [this] { return Value(!sources_.empty()); };
    if (name == "stopped?") return [this] { return Value(is_stopped()); };
    return {};
}

std::function<void(Widget&)> WidgetAudioSourceObject::get_event(Widget&, std::string_view name) {
    if (name == "onDelete") return [this](Widget&) { stop(); };
    return {};
}

WidgetPtr WidgetAudioSource(const WidgetAudioSourceOptions& o) {
    auto start = [sound = o.sound, options = SourceOptions{.pitch = o.pitch, .gain = o.gain, .track = o.track, .only_one = o.only_one}] {
        KorvelSounds* sounds = KorvelSounds::installed();
        return sounds && sound ? sounds->engine().source(sound, options) : AudioSources{};
    };
    AudioSources sources = start();
    // Without a sound to play a looping source has nothing to start again.
    if (o.looping && !sources.empty())
        return Widget::make(o.widget, std::make_unique<WidgetAudioSourceObject>(std::move(sources), start));
    return Widget::make(o.widget, std::make_unique<WidgetAudioSourceObject>(std::move(sources), o.delete_when_done));
}

WidgetAudioSourceObject* widget_audio_source_object(Widget& w) { return dynamic_cast<WidgetAudioSourceObject*>(w.object()); }

void startSound(const std::string& name, const StartSoundOptions& o) {
    KorvelSounds* sounds = KorvelSounds::installed();
    if (!sounds || name.empty()) return;
    AudioDefinition sound = sounds->menu_sound(name, o.level1, o.level2);
    if (!sound) return;
    Widget* parent = o.parent ? o.parent : &korvel_scene_graph();
    std::weak_ptr<Widget> weak = parent == &korvel_scene_graph() ? korvel_scene_graph_ptr() : parent->shared();
    auto start = [weak, sound, o, name] {
        WidgetPtr p = weak.lock();
        if (!p) return;  // the parent went before the sound was due
        WidgetPtr source = WidgetAudioSource({.widget = {.name = "sound", .parent = p.get()},
                                              .sound = sound,
                                              .gain = o.gain,
                                              .pitch = o.pitch,
                                              .track = o.track,
                                              .only_one = o.only_one,
                                              .looping = o.looping});
        // Which menu sound it is, for whoever looks at the tree (a debugger, a test).
        source->dictionary_set_value("event", Value(name));
        if (o.duration) {
            std::weak_ptr<Widget> s = source;
            Delayed(source.get(), *o.duration, [s] {
                if (WidgetPtr x = s.lock()) Delete(*x);
            });
        }
    };
    if (o.init_delay > 0)
        Delayed(nullptr, o.init_delay, start);
    else
        start();
}

WidgetModifier StartSound_(const std::string& name, StartSoundOptions o) {
    return {[name, o](Widget& w) mutable {
        o.parent = &w;
        startSound(name, o);
    }};
}

}  // namespace korvel
