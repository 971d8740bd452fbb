// The menu vocabulary: what every menu, dialog, bar and HUD screen is written in, on top of
// the widget tree. Timed callbacks, setters and getters, managed animations (one slot per
// animation name: starting one replaces the running one of that name), fades and dialog
// entrances, buttons with hover effects, sounds and tips, text entry, modal dialogs,
// screen switching and input predicates.
//
// Most procedures come twice: a direct form that acts on a widget and answers it, and a
// modifier form (trailing underscore) answering a WidgetModifier, combined with `|`:
//     WidgetText({...}) | SetPosition_({0, 10}) | AddButtonFrame({.action = ok}) | FadeIn_();
// Durations are seconds of the widget's time (game time). Main thread only.
//
// Design names: the design's `Name*` is `Name_` here, `&` reads `And` (FadeOut&Delete →
// FadeOutAndDelete, Show&FadeIn → ShowAndFadeIn), make-key-pressed? → make_key_pressed
// (and the other predicates alike), smooth-arrival-curve → smooth_arrival_curve,
// EnableInput → EnableWidgetInput (EnableInput names the widget's input state).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/maths.hpp"
#include "menus/kit/fonts.hpp"
#include "menus/kit/scene.hpp"
#include "signals/signal.hpp"
#include "ui/widgets/widget.hpp"
#include "ui/widgets/widget_text.hpp"

namespace korvel {

using Thunk = std::function<void()>;
using WidgetProcedure = std::function<void(Widget&)>;

// ---- timing ------------------------------------------------------------------------------

// Runs thunk once after delay seconds, as an update named `name` of the widget (of the
// scene root when w is null). Answers w.
Widget* Delayed(Widget* w, double delay, Thunk thunk, const std::string& name = "Delay");
// Schedules f(widget) after delay, held by the scene root on the widget's behalf: it runs
// while the widget's screen is hidden too, never after the widget is gone, and
// cancel_delayed of the widget cancels it without touching other widgets' callbacks.
WidgetModifier Delayed_(double delay, WidgetProcedure f, const std::string& name = "Delay");
// Cancels the widget's own updates of that name and those the scene root holds for it.
void cancel_delayed(Widget& w, const std::string& name = "Delay");
// Runs action now and then every delay seconds, as `Delay` updates of the scene root (for
// the widget, when one is given), until they are cancelled.
void repeatAction(Widget* w, double delay, Thunk action);

WidgetModifier AddUpdate(std::string name, WidgetProcedure f, bool cancel_previous = false);
WidgetModifier AddUpdateDt(std::string name, std::function<void(Widget&, double)> f, bool cancel_previous = false);
inline WidgetModifier AddUpdate_(std::string name, WidgetProcedure f, bool cancel_previous = false) {
    return AddUpdate(std::move(name), std::move(f), cancel_previous);
}
inline WidgetModifier AddUpdateDt_(std::string name, std::function<void(Widget&, double)> f, bool cancel_previous = false) {
    return AddUpdateDt(std::move(name), std::move(f), cancel_previous);
}
WidgetModifier AddOnceUpdate(std::string name, Thunk thunk);
WidgetModifier AddOnceDtUpdate(std::string name, std::function<void(double)> f);
// A per-frame update named `Update` calling f(widget).
WidgetModifier Update(WidgetProcedure f);

// ---- screens and dialogs -------------------------------------------------------------------

// Sends `quit` to the current screen (if any), makes the next one and keeps it current.
using MenuProcedure = std::function<WidgetPtr()>;
void SetMenu(const MenuProcedure& menu);
void MenuBack();
Widget* current_menu();

// Locks the parent's input and builds a dialog into a container on the top layer beside
// it (create runs with the container as the widget root). When the container is deleted,
// the parent's input is unlocked and done is called on the next frame.
struct ShowModalOptions {
    WidgetProcedure create{};
    Thunk done{};
};
WidgetPtr ShowModal(Widget& parent, ShowModalOptions o);

// ---- tree operations --------------------------------------------------------------------

WidgetModifier AddChild(std::string name, WidgetPtr child);
inline WidgetModifier AddFrontChild(std::string name, WidgetPtr child) { return AddChild(std::move(name), std::move(child)); }
WidgetModifier AddChildren(std::vector<std::pair<std::string, WidgetPtr>> children);
WidgetModifier AddBackChild(std::string name, WidgetPtr child);
Widget& FrontChildOf(Widget& w, Widget& parent);
WidgetModifier FrontChildOf_(Widget& parent);
Widget& BackChildOf(Widget& w, Widget& parent);
// In front of the parent's children, at the parent's attach position number index.
WidgetModifier Attach(Widget& parent, int index);
// Attach positions numbered from 0, each (x, y) from -1 (left, top edge) to 1.
void SetAttachPositions(Widget& w, const std::vector<Vec2>& points);
Widget& SendToBack(Widget& w);
Widget& SendToFront(Widget& w);
Widget& Show(Widget& w);
WidgetModifier Show_();
// Hides the widget and cancels its pending `Delay` callbacks.
Widget& Hide(Widget& w);
WidgetModifier Hide_();
// Sends onDelete to the widget and, depth first, to its descendants, then removes it.
void Delete(Widget& w);
WidgetModifier Delete_();
Widget* GetParent(Widget& w);
// The descendant of that name, or null.
Widget* FindChild(Widget& w, std::string_view name);

// ---- setters and getters ------------------------------------------------------------------

Widget& SetPosition(Widget& w, Vec2 p);
Widget& SetPositionX(Widget& w, double x);
Widget& SetPositionY(Widget& w, double y);
Widget& SetScale(Widget& w, double s);
Widget& SetScale2D(Widget& w, Vec2 s);
Widget& SetAngle(Widget& w, double degrees);
Widget& SetAlpha(Widget& w, double a);
Widget& SetColor(Widget& w, Vec3 c);
Widget& SetSize(Widget& w, Vec2 s);
Widget& SetField(Widget& w, std::string_view name, const Value& v);
Widget& SetText(Widget& w, WidgetArg<TextValue> text);
Widget& SetFrame(Widget& w, int frame);
WidgetModifier SetPosition_(Vec2 p);
WidgetModifier SetPositionX_(double x);
WidgetModifier SetPositionY_(double y);
WidgetModifier SetScale_(double s);
WidgetModifier SetScale2D_(Vec2 s);
WidgetModifier SetAngle_(double degrees);
WidgetModifier SetAlpha_(double a);
WidgetModifier SetColor_(Vec3 c);
WidgetModifier SetSize_(Vec2 s);
WidgetModifier SetField_(std::string name, Value v);
WidgetModifier SetText_(WidgetArg<TextValue> text);
WidgetModifier SetFrame_(int frame);
Vec2 GetPosition(const Widget& w);
double GetPositionX(const Widget& w);
double GetPositionY(const Widget& w);
double GetScale(const Widget& w);
Vec2 GetScale2D(const Widget& w);
double GetAngle(const Widget& w);  // degrees; 0.0 for a widget never rotated
double GetAlpha(const Widget& w);
Vec3 GetColor(const Widget& w);
Vec2 GetSize(const Widget& w);
Value GetField(Widget& w, std::string_view name);
std::string GetText(Widget& w);
int GetFrame(Widget& w);

// Builds a setter's modifier from a direct setter.
template <class T>
std::function<WidgetModifier(T)> WidgetSetterModifier_(std::function<Widget&(Widget&, T)> setter) {
    return [setter](T v) { return WidgetModifier{[setter, v](Widget& w) { setter(w, v); }}; };
}

// ---- managed animations --------------------------------------------------------------------

template <class T>
struct Animation {
    double init_delay = 0.0;
    double duration = 1.0;
    std::optional<T> init{};    // default: the value when the animation starts
    std::optional<T> target{};  // default: the current value
    std::function<double(double)> tweak_ratio{};  // default: linear
    WidgetProcedure ending_action{};
};

double smooth_arrival_curve(double t);  // 1 - (1 - t)^2

Widget& Fading(Widget& w, const Animation<double>& a);
Widget& Scaling(Widget& w, const Animation<double>& a);
Widget& MovingX(Widget& w, const Animation<double>& a);
Widget& MovingY(Widget& w, const Animation<double>& a);
Widget& Moving(Widget& w, const Animation<Vec2>& a);
Widget& Coloring(Widget& w, const Animation<Vec3>& a);
Widget& Rotating(Widget& w, const Animation<double>& a);  // degrees
WidgetModifier Fading_(Animation<double> a);
WidgetModifier Scaling_(Animation<double> a);
WidgetModifier MovingX_(Animation<double> a);
WidgetModifier MovingY_(Animation<double> a);
WidgetModifier Moving_(Animation<Vec2> a);
WidgetModifier Coloring_(Animation<Vec3> a);
WidgetModifier Rotating_(Animation<double> a);

// Fading, Scaling and Moving to the target along the smooth arrival curve.
Widget& SetAlphaTarget(Widget& w, double target, double duration = 1.2);
Widget& SetScaleTarget(Widget& w, double target, double duration = 1.2);
Widget& SetPositionTarget(Widget& w, Vec2 target, double duration = 1.2);
WidgetModifier SetAlphaTarget_(double target, double duration = 1.2);
WidgetModifier SetScaleTarget_(double target, double duration = 1.2);
WidgetModifier SetPositionTarget_(Vec2 target, double duration = 1.2);

// Alpha from low to high and back over period seconds (raised cosine), repeating; at each
// cycle a really visible widget plays the menu sound sfx (level) when one is given.
// Calling it again replaces the blinking; equal low and high stop it.
struct BlinkingOptions {
    double init_delay = 0.0;
    std::string sfx{};
    std::string level{};
};
Widget& SetBlinking(Widget& w, double low, double high, double period, BlinkingOptions o = {});

// ---- fades and entrances ----------------------------------------------------------------

struct FadeOptions {
    std::optional<double> init_delay{};  // each procedure has its own defaults
    std::optional<double> duration{};
    WidgetProcedure ending_action{};  // FadeOutAndDelete: called before the delete
};
// Shows, turns input on at once, alpha 0, fades to 1 [1.0, 2.0].
Widget& FadeIn(Widget& w, FadeOptions o = {});
inline Widget& ShowAndFadeIn(Widget& w, FadeOptions o = {}) { return FadeIn(w, std::move(o)); }
Widget& FadeOut(Widget& w, FadeOptions o = {});                // input off, to 0 [0.0, 1.0]
Widget& FadeOutAndHide(Widget& w, FadeOptions o = {});         // then hides [0.0, 1.0]
Widget& FadeOutAndHideSlowly(Widget& w, FadeOptions o = {});   // [1.0, 2.0]
Widget& FadeOutAndDelete(Widget& w, FadeOptions o = {});       // then deletes [0.0, 0.5]
Widget& FadeOutAndDeleteSlowly(Widget& w, FadeOptions o = {}); // [1.0, 2.0]
WidgetModifier FadeIn_(FadeOptions o = {});
inline WidgetModifier ShowAndFadeIn_(FadeOptions o = {}) { return FadeIn_(std::move(o)); }
WidgetModifier FadeOut_(FadeOptions o = {});
WidgetModifier FadeOutAndHide_(FadeOptions o = {});
WidgetModifier FadeOutAndHideSlowly_(FadeOptions o = {});
WidgetModifier FadeOutAndDelete_(FadeOptions o = {});
WidgetModifier FadeOutAndDeleteSlowly_(FadeOptions o = {});

struct JumpOptions {
    Thunk next{};
    std::string sound = "diag-rules";
    std::string track{};
};
// The dialog entrance: menu sound (level in), scale 0.01 to 1 and alpha 0 to 1 over 1 s.
Widget& JumpIn(Widget& w, JumpOptions o = {});
// Menu sound (level out), input off, alpha to 0 and scale away over 0.5 s, then next.
Widget& JumpOut(Widget& w, JumpOptions o = {});
// As JumpOut, scaling up to 2; then deletes the widget and calls next.
Widget& JumpOutAndDelete(Widget& w, JumpOptions o = {});

// ---- input ----------------------------------------------------------------------------

Widget& EnableWidgetInput(Widget& w, bool on = true);
Widget& DisableInput(Widget& w);
Widget& LockInput(Widget& w);
Widget& UnlockInput(Widget& w);
Widget& UseMouseEvent(Widget& w, bool on = true);
template <class... Args>
WidgetModifier AddListener(Event<Args...>& signal, std::type_identity_t<std::function<void(Widget&, const Args&...)>> f);

void Send(Widget& w, std::string_view event);
WidgetModifier Send_(std::string event);
WidgetModifier AddEvent(std::string event, WidgetProcedure handler, bool cancel_previous = false);
inline WidgetModifier AddEvent_(std::string event, WidgetProcedure handler, bool cancel_previous = false) {
    return AddEvent(std::move(event), std::move(handler), cancel_previous);
}
struct MouseEvents {
    WidgetProcedure hoverIn{};
    WidgetProcedure hoverOut{};
    WidgetProcedure click{};
};
WidgetModifier AddMouseEvents(MouseEvents e);
inline WidgetModifier AddMouseEvents_(MouseEvents e) { return AddMouseEvents(std::move(e)); }
// Runs action when the key goes down while the widget's input is active.
WidgetModifier AddKey(int key, Thunk action);
// Runs action at every new press of the mouse anywhere while the widget's input is active.
WidgetModifier AddGlobalMouseClick(Thunk action);
WidgetModifier AddGlobalOneMouseClick(Thunk action);

// Press predicates: true only on the call at which the state goes from not pressed to
// pressed; the state when the predicate is made counts as the previous one.
using PressPredicate = std::function<bool()>;
PressPredicate make_something_pressed(std::function<bool()> state);
PressPredicate make_key_pressed(int key);  // only while the window is active
PressPredicate make_mouse_pressed();       // left button, or the pad's button 0
PressPredicate make_pad_button_pressed(int button);
PressPredicate make_key_or_pad_button_pressed(int key, int button);

// ---- buttons and tips ------------------------------------------------------------------

struct ButtonFrameOptions {
    Thunk action{};
    double scale = 1.5;  // the frame's scale while hovered
    SquarePixels square_pixels = SquarePixels::y_axis;
    WidgetPtr frame{};   // default: the black button frame
    std::optional<Vec2> size{};
    double alpha = 1.0;
    double scale_alpha = 1.0;  // the frame's alpha while hovered is alpha x scale_alpha
    std::optional<int> key{};
    std::string sound{};
    bool no_select_sound = false;
};
// A frame behind the widget (child `frame`) that grows and brightens on hover; the frame's
// area answers the pointer too. Click or key runs the action.
WidgetModifier AddButtonFrame(ButtonFrameOptions o = {});
// The hover and select sounds of a menu sound name.
WidgetModifier AddButtonSound(std::string name, bool no_select_sound = false);
struct ButtonAlphaOptions {
    Thunk action{};
    std::optional<int> key{};
    double alpha_min = 0.5;
    double alpha_max = 1.0;
};
WidgetModifier AddButtonAlpha(ButtonAlphaOptions o = {});
struct ButtonScaleOptions {
    Thunk action{};
    std::optional<int> key{};
    double scale_min = 0.5;
    double scale_max = 1.0;
};
// Hovering also brings the widget to the front.
WidgetModifier AddButtonScale(ButtonScaleOptions o = {});

struct TipOptions {
    std::vector<WidgetArg<TextValue>> tip{};  // one line each
    double line_height = 3.0;
    Widget* parent = nullptr;  // default: the scene root
    Vec2 position{0, 36.0};
    std::optional<WidgetArg<GraphicFontPtr>> font{};  // default: the big font
    Vec3 color = Widget_white;
    Vec2 anchor{0.5, 0.5};
};
// A hidden column of lines that fades in on hover and out on hover out or click.
WidgetModifier AddTip(TipOptions o);

// ---- text entry --------------------------------------------------------------------------

struct EditionOptions {
    bool handle_case = true;  // kept for callers; typed characters are stored as typed
    std::optional<std::size_t> max_char{};  // in characters
    std::string sound{};  // its levels `key` and `backspace` play
};
// For a text widget: typed characters (mapped for the language) are appended while its
// input is active and it is shorter than max_char; BACKSPACE removes the last one. The
// widget receives `TextUpdate` after each change. A held key's repeats are ignored.
WidgetModifier AddEdition(EditionOptions o = {});
// The number of characters of UTF-8 text.
std::size_t character_count(std::string_view text);

// ---- effects kept for the callers -------------------------------------------------------
inline Widget& AddFX(Widget& w) { return w; }
inline Widget& RemoveFX(Widget& w) { return w; }
inline Widget& PlayFX(Widget& w) { return w; }

// ---- template members ---------------------------------------------------------------------

// Follows a signal for as long as the widget lives.
template <class... Args>
Unregister listen_while_alive(Widget& w, Event<Args...>& signal,
                              std::type_identity_t<std::function<void(Widget&, const Args&...)>> f) {
    Widget* self = &w;
    Unregister unreg;
    ListenerToken token = signal.listen_weak(
        [self, f = std::move(f)](const Args&... args) {
            // A handler may delete its own widget: keep it until the handler is done.
            WidgetPtr keep = self->shared();
            f(*self, args...);
        },
        &unreg);
    w.add_strong_reference(token);
    return unreg;
}

template <class... Args>
WidgetModifier AddListener(Event<Args...>& signal, std::type_identity_t<std::function<void(Widget&, const Args&...)>> f) {
    return {[&signal, f = std::move(f)](Widget& w) { listen_while_alive<Args...>(w, signal, f); }};
}

}  // namespace korvel
