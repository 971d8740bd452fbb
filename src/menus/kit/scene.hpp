// The menu scene root and the widget sound sources. Every menu, dialog, bar, the HUD and
// the game view hang below one container, the scene root: 120 x 75 units (x from -60 to
// 60, y from -37.5 at the top to 37.5 at the bottom), the widget root of the tree the
// frame loop updates and draws. A pointer router below it turns the current mouse into
// widget events. The root is on the main-menu layer, which every widget below it that
// names no layer of its own inherits (the game view queues the world on the game's layers
// all the same); a kit widget made outside the root's tree takes that layer (kit_layer).
//
// Interface sounds play as children of widgets (WidgetAudioSource), so that deleting a
// screen silences its sounds.
//
// Design names: KorvelSceneGraph → korvel_scene_graph, VisibleKorvelSceneGraph →
// visible_korvel_scene_graph, make-KorvelCommandBar → make_KorvelCommandBar,
// make-KorvelBlackButtonFrame → make_KorvelBlackButtonFrame, startSound → startSound.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "audio/engine.hpp"
#include "audio/source.hpp"
#include "ui/widgets/widget.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel {

// The scene root, made on first use and made the widget root.
Widget& korvel_scene_graph();
const WidgetPtr& korvel_scene_graph_ptr();
// Drops the scene root and everything below it; the next use makes a fresh one (tests).
void reset_korvel_scene_graph();
std::vector<Widget*> visible_korvel_scene_graph();
// The layer a kit widget made under parent names: none when parent already draws on a
// layer, else the main-menu layer.
std::optional<int> kit_layer(const Widget* parent);

// The bar image along the bottom edge, 150 x 7.516, named guiCommandBar.
WidgetPtr make_KorvelCommandBar(Vec2 position = {-0.902, 46.242}, Widget* parent = nullptr);
// The black button frame, 27.148 x 9.277, named guiCommandButtonBig; AddButtonFrame places
// and sizes it.
WidgetPtr make_KorvelBlackButtonFrame(Widget* parent = nullptr);
// A picture of the interface art: with alpha (a PNG), or opaque (a JPEG, the frames that
// glow on black).
GraphicTexturePtr kit_texture(const std::string& name, int div_x = 1, int div_y = 1, bool alpha = true);
inline GraphicTexturePtr kit_opaque_texture(const std::string& name) { return kit_texture(name, 1, 1, false); }
// A dialog frame of the art that glows on black (the 2:1 frames guiBlueFrame and
// guiGreenFrame), drawn additively over a dark plate with rounded corners that fills the
// frame's panel: drawn plainly, the black around the panel covers the scene as a
// sharp-cornered rectangle. The plate (named after the frame, "-plate") comes first, under
// the same parent; the answer is the frame, which carries the widget options.
WidgetPtr kit_plated_frame(const WidgetOptions& frame, const std::string& texture);

struct WidgetAudioSourceOptions {
    WidgetOptions widget{};
    AudioDefinition sound{};
    Factor gain{};
    Factor pitch{};
    std::string track{};
    bool only_one = false;
    bool delete_when_done = true;
    bool looping = false;
};

// Values by name: "source" (whether it has sources), "stopped?".
class WidgetAudioSourceObject : public WidgetObject {
public:
    WidgetAudioSourceObject(AudioSources sources, bool delete_when_done)
        : sources_(std::move(sources)), delete_when_done_(delete_when_done) {}
    // A looping source starts its sound again each time it has played out, for as long as
    // its widget lives; replay makes the new sources.
    WidgetAudioSourceObject(AudioSources sources, std::function<AudioSources()> replay)
        : sources_(std::move(sources)), delete_when_done_(false), replay_(std::move(replay)) {}
    // A source whose widget goes away fades out, however the widget went.
    ~WidgetAudioSourceObject() override { stop(); }

    void update(Widget& self, double dt) override;
    std::function<Value()> getter(Widget& self, std::string_view name) override;
    std::function<void(Widget&)> get_event(Widget& self, std::string_view name) override;

    const AudioSources& sources() const { return sources_; }
    bool is_stopped() const { return korvel::is_stopped(sources_); }
    void stop();

private:
    AudioSources sources_;
    bool delete_when_done_;
    std::function<AudioSources()> replay_;
};

// Starts the sound on the installed sound design's engine (silent without one).
WidgetPtr WidgetAudioSource(const WidgetAudioSourceOptions& o);
WidgetAudioSourceObject* widget_audio_source_object(Widget& w);

struct StartSoundOptions {
    std::string level1{};           // the variant of the menu sound
    std::optional<int> level2{};    // its index
    Widget* parent = nullptr;       // null: the scene root
    double init_delay = 0.0;
    Factor gain{};
    Factor pitch{};
    bool looping = false;
    std::optional<double> duration{};  // the source is deleted after that many seconds
    std::string track{};
    bool only_one = false;
};

// The menu sound of that name (nothing when it has none, or there is no sound design)
// played as a sound source under the parent after init_delay.
void startSound(const std::string& name, const StartSoundOptions& o = {});
WidgetModifier StartSound_(const std::string& name, StartSoundOptions o = {});

}  // namespace korvel
