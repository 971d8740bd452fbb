// Two drawing widget kinds: a line of texture-font text and a textured rectangle.
//
// Both draw in the widget's own frame (y down, centred on the widget's position). A widget
// whose composed alpha is above 1 is drawn once at full alpha and then brightened by
// additive passes in its colour, so a fade can overshoot into a glow.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "graphics/font.hpp"
#include "graphics/texture.hpp"
#include "ui/widgets/widget.hpp"

namespace korvel {

// An argument that is either a plain value or a signal the widget follows. Signals of
// other value types are accepted when their value converts: directly, or through a
// to_text_value(const T&) found next to the type (texts of the text tables).
template <class V>
struct WidgetArg {
    V value{};
    // Subscribes the widget to later values, answering the unregistering procedure; empty
    // for a plain value. The widget keeps the signal alive for as long as it follows it.
    std::function<Unregister(Widget&, std::function<void(Widget&, const V&)>)> follow{};

    WidgetArg() = default;
    template <class U>
        requires std::constructible_from<V, U&&>
    WidgetArg(U&& u) : value(std::forward<U>(u)) {}
    template <class T>
    WidgetArg(const SignalPtr<T>& signal) {
        if (!signal) return;
        value = convert(signal->get());
        follow = [signal](Widget& w, std::function<void(Widget&, const V&)> h) {
            return w.on_event<T>(signal, [h = std::move(h)](Widget& self, const T& v) { h(self, convert(v)); });
        };
    }

private:
    template <class T>
    static V convert(const T& v) {
        if constexpr (std::is_constructible_v<V, const T&>)
            return V(v);
        else
            return to_text_value(v);
    }
};

struct WidgetTextOptions {
    WidgetOptions widget{};
    WidgetArg<GraphicFontPtr> font{};
    WidgetArg<TextValue> text = TextValue(std::string());
    double line_height = 3.0;
    bool additive = false;
};

// Values by name: "text" (a string), "line-height", "additive?"; "font" reads the font's
// name (fonts are set through the object, see font_set).
class WidgetTextObject : public WidgetObject {
public:
    explicit WidgetTextObject(const WidgetTextOptions& o);
    ~WidgetTextObject() override;

    void update(Widget& self, double dt) override;
    void render_composed(Widget& self, const WidgetComposed& c) override;
    std::function<Value()> getter(Widget& self, std::string_view name) override;
    std::function<void(const Value&)> setter(Widget& self, std::string_view name) override;

    // Stop following the previous font or text signal, then take the new argument.
    void font_set(Widget& self, WidgetArg<GraphicFontPtr> font);
    void text_set(Widget& self, WidgetArg<TextValue> text);
    void line_height_set(Widget& self, double height);

    const GraphicText& text() const { return text_; }
    bool additive = false;

    // Called once the object is attached to its widget.
    void attach(Widget& self, const WidgetTextOptions& o);

private:
    // A change of language changes the font and the text one after the other, in either
    // order. Laid out alone, either would meet the other language's half and drop the
    // letters the font lacks; so while both follow signals, what they send waits and is
    // laid out together at the next update, drawing or reading of the text.
    void take_pending(Widget& self);

    GraphicText text_;
    Unregister font_unregister_ = [] {};
    Unregister text_unregister_ = [] {};
    bool font_follows_ = false, text_follows_ = false;
    std::optional<GraphicFontPtr> pending_font_;
    std::optional<TextValue> pending_text_;
};

WidgetPtr WidgetText(const WidgetTextOptions& o = {});
// The text object of a widget made by WidgetText, else null.
WidgetTextObject* widget_text_object(Widget& w);

struct WidgetImageOptions {
    WidgetOptions widget{};
    GraphicTexturePtr texture{};
    int frame = 0;
    std::optional<Rect> coords{};  // texture coordinates used as given
    bool additive = false;
};

// Values by name: "frame", "additive?", "coords" (none, or a list of two Vec2: the
// top-left and bottom-right corner), "texture" (its name; setting a name takes the
// texture of that name, none takes none).
class WidgetImageObject : public WidgetObject {
public:
    explicit WidgetImageObject(const WidgetImageOptions& o)
        : texture(o.texture), frame(o.frame), coords(o.coords), additive(o.additive) {}

    void render_composed(Widget& self, const WidgetComposed& c) override;
    std::function<Value()> getter(Widget& self, std::string_view name) override;
    std::function<void(const Value&)> setter(Widget& self, std::string_view name) override;

    // The texture rectangle drawn: coords, else the atlas cell of frame, else the whole.
    Rect texture_rect() const;
    // The part of t (a texture rectangle of the drawing) whose texels can change a pixel at
    // the composed alpha and size; an empty rectangle when none can, t when it is not known.
    Rect shown_rect(const Widget& self, const WidgetComposed& c, const Rect& t) const;

    GraphicTexturePtr texture;
    int frame = 0;
    std::optional<Rect> coords;
    bool additive = false;
};

WidgetPtr WidgetImage(const WidgetImageOptions& o = {});
WidgetImageObject* widget_image_object(Widget& w);

// The alphas of the additive passes that brighten a drawing of composed alpha a: none up
// to 1, one of a - 1 up to 2, two of (a - 1) / 2 (each at most 1) above.
std::vector<double> brightening_alphas(double alpha);

}  // namespace korvel
