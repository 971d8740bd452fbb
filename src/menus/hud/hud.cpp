/*
 * Builds the display of a running wave as a tree of widgets and keeps it current by listening to
 * the wave's signals and events. A root widget owns the state that the parts share, and the parts
 * hang under it and hand it their subscriptions. A chain passes through several of them: its start
 * holds marble sending back, its letters gather on the ring, its end makes them a word, and a
 * later event measures and shows the awards before the chain's hold is let go. Destroying the
 * root's object ends the subscriptions and gives back the holds still taken.
 */
#include "menus/hud/hud.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "foundation/curves.hpp"
#include "foundation/format.hpp"
#include "graphics/graphic_context.hpp"
#include "menus/hud/great_circle.hpp"
#include "text/text.hpp"
#include "ui/input/devices.hpp"
#include "ui/widgets/widget_mouse.hpp"

namespace korvel {

namespace {

constexpr int hud_layer = KorvelMainMenuLayer;

// The HUD's own widget kind: it keeps the state the parts share.
class HudObject final : public WidgetObject {
public:
    // The parts' callbacks keep a raw pointer to this member, so it must stay at one address while
    // the HUD lives.
    HudState state;
    // Borrowed from the options and set before the first part is built. Callbacks read it long
    // after the build, so it has to outlive the HUD.
    KorvelWaveInfo* info = nullptr;
    // A part that subscribes adds its handle here. The callbacks hold raw pointers to widgets and
    // to the state, which is why the destructor has to end them.
    std::vector<Unregister> listeners;
    // The hold taken by the award display; empty when there is none. show_awards lets an older
    // hold go before it takes another.
    std::function<void()> award_release;
    // The hold of the running chain. Being set also marks that a chain is running, so it gets a
    // function that does nothing when there was no lock to take.
    std::function<void()> sequence_release;
    // A HUD removed in the middle of a chain or an award display still gives its holds back, or
    // the game would go on withholding marbles. The listeners go first, so a signal sent by a
    // release no longer reaches this HUD.
    ~HudObject() override {
        for (auto& u : listeners) u();
        if (award_release) award_release();
        if (sequence_release) sequence_release();
    }
};

// Null when the widget carries an object of another kind.
HudObject* hud_object(Widget& w) { return dynamic_cast<HudObject*>(w.object()); }

// The pictures the parts make only as a wave goes: the word's letters, the sparks that
// greet them, and the award medals.
GraphicTexturePtr letters_texture() { return kit_texture("FontsSymbols", 8, 4, false); }
GraphicTexturePtr medals_texture() { return kit_texture(std::string(Korvel_AwardSheet), 8, 8, false); }
GraphicTexturePtr spark_texture() { return kit_opaque_texture("particleSpark"); }

// Sets neither size nor layer; a part that needs them sets them on the result or fills in its own
// options.
WidgetPtr container(Widget& parent, const std::string& name, Vec2 position, bool dont_inherit_scale = false) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.name = name;
    wo.position = position;
    wo.dont_inherit_scale = dont_inherit_scale;
    return WidgetContainer(wo);
}

// The widget takes the name of its texture, so pieces that share a texture, such as the energy
// segments, are renamed by the caller.
WidgetPtr image(Widget& parent, const std::string& texture, Vec2 size, Vec2 position, double alpha, bool opaque = true,
                std::optional<int> layer = hud_layer, int div_x = 1, int div_y = 1) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.name = texture;
    wo.size = size;
    wo.position = position;
    wo.alpha = alpha;
    wo.layer = layer;
    return WidgetImage({.widget = wo, .texture = kit_texture(texture, div_x, div_y, !opaque), .additive = true});
}

// The parent keeps the text among its children, so a caller with no further use for it may drop
// the answer. It has no name until the caller gives it one.
WidgetPtr text(Widget& parent, WidgetArg<TextValue> t, KitFont font, double line_height, Vec2 position, double alpha = 1.0,
               std::optional<int> layer = hud_layer) {
    WidgetOptions wo;
    wo.parent = &parent;
    wo.position = position;
    wo.alpha = alpha;
    wo.layer = layer;
    return WidgetText({.widget = wo, .font = kit_font(font), .text = std::move(t), .line_height = line_height, .additive = true});
}

// Calls f at once with the present value and again at each later one, so a part is right from its
// first frame without a separate first drawing. A copy of f stays in the listener after this call
// returns, so f must not capture locals by reference.
template <class T, class F>
void follow(HudObject& h, Widget& w, SignalPtr<T> s, F f) {
    Widget* self = &w;
    f(*self, s->get());
    h.listeners.push_back(w.on_event<T>(*s, [f](Widget& x, const T& v) { f(x, v); }));
}

// Dims a part to 0.1 while slow motion is on.
void dim_in_slow_motion(HudObject& h, Widget& part) {
    // As follow runs this at once, a HUD built during slow motion starts to dim straight away.
    follow<bool>(h, part, h.info->get_signal<bool>("gameSlowMotion"), [](Widget& w, const bool& slow) {
        Fading(w, {.duration = 0.3, .target = slow ? 0.1 : 1.0, .tweak_ratio = smooth_arrival_curve});
    });
}

// ---- the time circle ------------------------------------------------------------------------

WidgetPtr time_circle(HudObject& h, Widget& hud) {
    WidgetPtr part = container(hud, "hudTime", {-59, -36.5});
    WidgetOptions wo;
    wo.parent = part.get();
    wo.name = "hudCircle";
    wo.size = {24, 24};
    // Hung by its top left corner, the circle grows inwards from the corner of the screen. Its 24
    // units show as 19.2 at scale 0.8, and the clock inside shrinks with it.
    wo.anchor = {0, 0};
    wo.scale = {0.8, 0.8};
    wo.layer = hud_layer;
    wo.square_pixels = SquarePixels::y_axis;
    // The texture coordinates leave out 8 % of the picture along each edge.
    WidgetPtr circle = WidgetImage({.widget = wo, .texture = kit_opaque_texture("hudCircle"), .coords = Rect(0.08, 0.08, 0.92, 0.92), .additive = true});
    WidgetPtr clock = text(*circle, plain_text("00:00"), KitFont::hud, 5.0, {0, 0.4}, 0.8);
    clock->name = "count-down";
    follow<double>(h, *clock, h.info->get_signal<double>("count-down"),
                   [](Widget& w, const double& t) { SetText(w, plain_text(to_mm_ss(t))); });
    // The colour has two warning steps and the sound level three: low and really_low share the
    // orange and differ only in the level handed to the blink's sound.
    follow<TimerLow>(h, *circle, h.info->get_signal<TimerLow>("timer-low?"), [](Widget& w, const TimerLow& low) {
        const char* level = low == TimerLow::getting_low ? "yellow" : low == TimerLow::low ? "orange"
                            : low == TimerLow::really_low ? "yellow-orange" : nullptr;
        if (level) {
            SetBlinking(w, 0.1, 1.5, 1.0, {.sfx = "sfx-low-timer", .level = level});
            Coloring(w, {.duration = 1.0, .target = low == TimerLow::getting_low ? Vec3(1, 1, 0.4) : Vec3(1, 0.55, 0.3)});
        } else {
            // Equal limits leave the blink nothing to swing between, so the circle is steady
            // again. The colour takes 4 s to go back to white, against 1 s to warn.
            SetBlinking(w, 1.0, 1.0, 1.5);
            Coloring(w, {.duration = 4.0, .target = Widget_white});
        }
    });
    follow<std::int64_t>(h, *part, h.info->get_signal<std::int64_t>("gameSeqEnergized"), [](Widget& w, const std::int64_t& e) {
        w.dictionary_set_value("energized", Value(std::min(1.0, 1.0 + 0.05 * double(e))));
    });
    return part;
}

// ---- the score frame ---------------------------------------------------------------------

WidgetPtr score_frame(HudObject& h, Widget& hud) {
    WidgetPtr part = container(hud, "hudScore", {59, -36.5});
    WidgetOptions wo;
    wo.parent = part.get();
    wo.name = "hudScoreFrame";
    wo.size = {32, 8};
    // Hung by its top right corner: with a width of 32, the plate runs from x = -32 to 0 inside
    // the part.
    wo.anchor = {1, 0};
    wo.alpha = 0.8;
    wo.layer = hud_layer;
    wo.reference_positions = {{"label", {0, 0.3}}, {"score", {0, 1.8}}, {"title", {0, 3.6}}};
    WidgetImage({.widget = wo, .texture = kit_opaque_texture("hudScoreFrame"), .coords = Rect(0.1, 0.1, 0.9, 0.9), .additive = true});
    // The texts sit over the plate's middle (16 units left of its right edge).
    text(*part, kit_text("hudScore"), KitFont::hud, 2.35, {-16, 1.6}, 0.9);
    WidgetPtr number = text(*part, plain_text("0"), KitFont::hud, 5.0, {-16, 4.6});
    number->name = "score";
    // The empty text lasts only until the follow below writes the present title.
    WidgetPtr title = text(*part, plain_text(""), KitFont::hud, 3.0, {-16, 10.4}, 0.8);
    title->name = "waveTitle";
    follow<TextRef>(h, *title, h.info->get_signal<TextRef>("waveTitle"), [](Widget& w, const TextRef& t) { SetText(w, text_signal(t)); });
    HudState* st = &h.state;
    // Rounds up for display, so 1499.2 reads as 1500, but keeps the unrounded number in the state,
    // where the next rise picks it up.
    auto show = [st](Widget& w, double v) {
        st->shown_score = v;
        SetText(w, plain_text(to_ddd_ddd_ddd(std::int64_t(std::ceil(v)))));
    };
    // The score at the time of building is shown directly. follow isn't used here, because its
    // first call would go through the counting code.
    const std::int64_t start = h.info->get_signal<std::int64_t>("gameScore")->get();
    show(*number, double(start));
    // A rise counts up over 2 s from the number shown; a drop shows at once.
    h.listeners.push_back(number->on_event<std::int64_t>(*h.info->get_signal<std::int64_t>("gameScore"),
                                                         [st, show](Widget& w, const std::int64_t& v) {
        // A count still running is stopped first, or two updates would write the number in turn.
        // The new one starts from the number on show: a rise from 0 to 1000 interrupted at 600
        // goes on from 600.
        w.cancel_updates("Scoring");
        const double from = st->shown_score, to = double(v);
        // An unchanged score ends here too, written once and without an animation.
        if (to <= from) {
            show(w, to);
            return;
        }
        // Elapsed seconds, held by pointer so that copies of the update function advance the same
        // clock.
        auto t = std::make_shared<double>(0.0);
        w.add_widget_update("Scoring", [t, from, to, show](Widget& self, double dt) {
            *t = std::min(2.0, *t + dt);
            // The time is capped at 2 s, so the last step asks the curve for exactly 1 and the
            // update then ends by answering false.
            show(self, from + (to - from) * smooth_arrival_curve(*t / 2.0));
            return *t < 2.0;
        });
    }));
    return part;
}

// ---- the energy ball -------------------------------------------------------------------------

WidgetPtr energy_ball(HudObject& h, Widget& hud, const GameMode* mode, const KorvelR* resources) {
    // The outer container carries the part's name; the box inside is the piece that is placed in
    // the corner and dimmed.
    WidgetPtr outer = container(hud, "hudEnergy", {0, 0});
    WidgetOptions wo;
    wo.parent = outer.get();
    wo.name = "ball";
    wo.size = {24, 24};
    // Hung by its bottom right corner at {59, 37}, the box covers x from 35 to 59 and y from 13 to
    // 37.
    wo.anchor = {1, 1};
    wo.position = {59, 37};
    WidgetPtr ball_box = WidgetContainer(wo);
    // A container's children sit around its middle.
    WidgetPtr centre = container(*ball_box, "centre", {0, 0});
    WidgetPtr ball = image(*centre, "hudEnergyBall", {12, 12}, {0, 0}, 0.1);
    follow<double>(h, *ball, h.info->get_signal<double>("gameEnergyRatio"), [](Widget& w, const double& r) {
        // An empty reserve still leaves the ball at 0.4 of its size, and a ratio of 0.5 gives 0.7.
        // The clamp stops a ratio above 1 from swelling the ball beyond its 12 units.
        const double s = 0.4 + 0.6 * std::clamp(r, 0.0, 1.0);
        SetScale(w, s);
    });
    // Raw pointers in ring order, for the lighting below. The widgets belong to `centre`, beside
    // the ball that uses the same code.
    std::vector<Widget*> segments;
    for (int i = 0; i < 12; ++i) {
        WidgetPtr seg = image(*centre, "hudEnergySection", {24, 24}, {0, 0}, 0.9);
        // The same full-size picture turned twelve times makes the ring: segment-3 stands at 90
        // degrees.
        SetAngle(*seg, 30.0 * i);
        seg->name = "segment-" + std::to_string(i);
        segments.push_back(seg.get());
    }
    WidgetPtr sent = text(*centre, plain_text("0"), KitFont::hud, 7.0, {0, 0}, 0.9);
    sent->name = "nb-sent";
    // Its number is kept up to date while it is hidden, so it is right as soon as the counting
    // signal shows it.
    sent->visible = false;
    follow<std::int64_t>(h, *sent, h.info->get_signal<std::int64_t>("gameNbSent"),
                         [](Widget& w, const std::int64_t& n) { SetText(w, plain_text(std::to_string(n))); });
    follow<bool>(h, *sent, h.info->get_signal<bool>("counting-origin-marble?"), [](Widget& w, const bool& on) { w.visible = on; });
    const bool step = mode && mode->is_step_mode;
    WidgetPtr frame = image(*centre, step ? "hudEnergyFrameB" : "hudEnergyFrame", {24, 24}, {0, 0}, 0.8);
    HudState* st = &h.state;
    // Compares the new look with the one in the state and starts animations only for what changed.
    // The energy can change often, and 4 s fades begun again at every small step would keep
    // starting over.
    auto light = [st, segments, ball = ball.get()](double ratio) {
        const double lit = energy_segments(ratio);
        // Rounds up, so a segment stays lit until it is used up: a ratio of 0.26 gives 3.12 and
        // lights 4. Taking off 1e-9 keeps rounding noise such as 3.0000000001 from lighting a
        // fourth.
        const int n = int(std::ceil(lit - 1e-9));
        // A negative blink marks the first call, when the segments must be set even if the count
        // equals the one already in the state.
        if (n != st->energy_segments || st->energy_blink < 0)
            for (int i = 0; i < 12; ++i) Fading(*segments[std::size_t(i)], {.duration = 4.0, .target = i < n ? 0.9 : 0.06});
        st->energy_segments = n;
        const EnergyLook look = energy_look(lit);
        if (look.colour != st->energy_colour) {
            Coloring(*ball, {.duration = 4.0, .target = look.colour});
            for (Widget* s : segments) Coloring(*s, {.duration = 4.0, .target = look.colour});
        }
        if (look.blink != st->energy_blink) {
            if (look.blink > 0)
                SetBlinking(*ball, 0.1, 1.0, look.blink, {.sfx = "sfx-low-energy", .level = look.level});
            else
                SetBlinking(*ball, 1.0, 1.0, 1.0);
        }
        // Stored last, because the tests above need the previous look.
        st->energy_colour = look.colour;
        st->energy_blink = look.blink;
    };
    st->energy_blink = -1;  // forces the first look
    light(h.info->get_signal<double>("gameEnergyRatio")->get());
    // This listens to the signal itself and is tied to no widget, so the stored handle is what
    // ends it before the segment pointers go stale.
    h.listeners.push_back(h.info->get_signal<double>("gameEnergyRatio")->listen([light](const double& r) { light(r); }));
    follow<std::int64_t>(h, *frame, h.info->get_signal<std::int64_t>("gameSeqEnergized"), [](Widget& w, const std::int64_t& e) {
        // 0.8 at rest and 0.1 more for each step of the chain; the cap of 2.0 is reached at 12
        // steps.
        w.alpha = std::min(2.0, 0.8 + 0.1 * double(e));
    });

    // The next marble, above the ball.
    WidgetPtr next_box = container(*centre, "next", {-3, -17});
    image(*next_box, "hudEnergyNext", {12, 6}, {0, 0}, 0.35);
    // The caption ends left of the marble and pulses about its right end: at twice its
    // size it grows away from the marble, never under it.
    WidgetPtr caption = text(*next_box, kit_text("hudNext"), KitFont::hud, 2.6, {-1.0, 0}, 0.9);
    caption->name = "next-caption";
    caption->anchor = {1, 0.5};
    WidgetOptions mo;
    mo.parent = next_box.get();
    mo.name = "next-marble";
    mo.size = {5.5, 5.5};
    mo.position = {3.25, 0};
    mo.layer = hud_layer;
    // Invisible until the first report that names a next marble.
    mo.alpha = 0.0;
    // Without resources the marble has an empty texture, and the callbacks below leave it so.
    WidgetPtr marble = WidgetImage({.widget = mo, .texture = resources ? resources->MarbleTexture : GraphicTexturePtr{}});
    Widget* m = marble.get();
    Widget* cap = caption.get();
    const KorvelR* res = resources;
    // Type and mode of the marble on show, shared by the three callbacks below. A type of -1 means
    // none, and as negative types are turned away first, the first real report counts as a change.
    auto shown = std::make_shared<std::pair<int, MarbleMode>>(-1, MarbleMode::none);
    h.listeners.push_back(marble->on_event<TickReport>(*h.info->get_event<TickReport>("update-state!"),
                                                       [m, cap, res, shown](Widget&, const TickReport& r) {
        // Reports may name the same marble many times over; without this test the pop and the fade
        // would restart with each of them.
        if (r.next_type < 0 || std::make_pair(r.next_type, r.next_mode) == *shown) return;
        *shown = {r.next_type, r.next_mode};
        WidgetImageObject* img = widget_image_object(*m);
        if (!img) return;
        const bool fire = r.next_mode == MarbleMode::fire, ice = r.next_mode == MarbleMode::ice;
        if (res) img->texture = res->MarbleSheet(ice, res->ColorBlind());
        // A fire marble uses frame 12 whatever its type, drawn half as large again, and its type
        // shows in the colour below. Other marbles use the type as the frame and stay white, so
        // the sheet's own colours show.
        img->frame = fire ? 12 : r.next_type;
        SetScale(*m, fire ? 1.5 : 1.0);
        m->color = fire ? Korvel_MarbleType_to_BrightColor(r.next_type) : Widget_white;
        Show(*m);
        Fading(*m, {.duration = 0.5, .target = 1.0});
        // The caption pops from a fifth of its size to twice it and comes back to its own
        // size: ending the pulse where it began would leave it a fifth of the other labels.
        Scaling(*cap, {.duration = 1.5, .init = 0.0, .target = 1.0, .tweak_ratio = to_curve(make_curveT(0, 1, 0.2, 2.0, "azzl"))});
    }));
    // The preview follows the colour-blind aid from the next frame on, as the marbles do.
    marble | Update([res, shown](Widget& w) {
        // With no marble on show the type is -1, and the texture is left as it is while the
        // preview fades out.
        WidgetImageObject* img = widget_image_object(w);
        if (res && img && shown->first >= 0) img->texture = res->MarbleSheet(shown->second == MarbleMode::ice, res->ColorBlind());
    });
    // Forgetting the marble makes the next report count as new even when the same type follows, so
    // the preview fades in again.
    h.listeners.push_back(marble->on_event<MarbleSentReport>(*h.info->get_event<MarbleSentReport>("marble-sent!"),
                                                             [shown](Widget& w, const MarbleSentReport&) {
        *shown = {-1, MarbleMode::none};
        Fading(w, {.init_delay = 1.0, .duration = 0.5, .target = 0.0});
    }));
    dim_in_slow_motion(h, *ball_box);
    return outer;
}

// ---- the great circle of letters -------------------------------------------------------

// Whether the pointer is over w, tested as the pointer router tests the widgets it finds.
// Only a free pointer counts: while the game holds the mouse there is none to point with.
bool is_pointer_over(Widget& w) {
    const Mouse* mouse = current_mouse()();
    GraphicContext* ctx = current_context()();
    // The mouse's readings are callables that may be unset, so they are tested before they are
    // called.
    if (!mouse || !ctx || !mouse->X || !mouse->Y || !mouse->ScreenRect) return false;
    if (mouse->is_Lock && mouse->is_Lock()) return false;
    if (!w.is_really_visible()) return false;
    // The path runs from the root down to w: its front gives the frame of the screen, and
    // composing in this order applies parents before children.
    const std::vector<Widget*> path = w.path();
    const Rect pr = path.front()->global_rect();
    // Units of the root rectangle to units of the context: a context 1200 wide over a rectangle
    // 120 wide gives 10. The y scale is negative because the two axes run opposite ways.
    const Vec2 scale(ctx->size.x / width(pr), -(ctx->size.y / height(pr)));
    const Vec2 at = WidgetMouseObject::pointer_in(mouse->ScreenRect(), Vec2(mouse->X(), mouse->Y()), pr);
    WidgetComposed c;
    // The composition starts from the scale the pointer is multiplied by below, which brings both
    // into one frame.
    c.scale = scale;
    for (Widget* n : path) c = compose(c, *n);
    // A zero scale would divide by zero below, and a widget fainter than 0.05 counts as not there.
    if (c.scale.x == 0 || c.scale.y == 0 || c.alpha < 0.05) return false;
    // Into the widget's own frame: undo the translation, the scale, then the rotation.
    const double px = double(at.x) * scale.x, py = double(at.y) * scale.y;
    double lx = (px - c.position.x) / c.scale.x, ly = (py - c.position.y) / c.scale.y;
    if (c.rotation) {
        // The rotation is kept as a cosine and sine pair. The angle is applied as +a and not -a
        // because the scale just divided out has a negative y, and mirroring one axis reverses the
        // sense of a turn.
        const double a = std::atan2(c.rotation->y, c.rotation->x), ca = std::cos(a), sa = std::sin(a);
        const double rx = ca * lx - sa * ly, ry = ca * ly + sa * lx;
        lx = rx, ly = ry;
    }
    // The test is on the whole box around the centre: a medal of 15 by 15 is hit up to 7.5 units
    // away on each axis, corners included.
    return std::fabs(lx) <= w.size.x * 0.5 && std::fabs(ly) <= w.size.y * 0.5;
}

// The medals on the circle answer the pointer without accepting it: anything that accepts
// the pointer brings up the game cursor, which puts the game in menu mode and stops the
// mouse turning the planet. So the circle looks for the medal under a free pointer itself
// and sends it the hover events its button look and its tip follow.
UpdateFn medal_hover(Widget& picture) {
    // Both the picture and the hovered medal are held weakly, so the update keeps neither alive.
    // Once the picture is gone it answers false and ends.
    std::weak_ptr<Widget> weak_picture = picture.shared();
    auto hovered = std::make_shared<std::weak_ptr<Widget>>();
    return [weak_picture, hovered](Widget&, double) {
        WidgetPtr pic = weak_picture.lock();
        if (!pic) return false;
        WidgetPtr over;
        // The last match is kept, so where medals overlap the later child wins. The costly pointer
        // test comes last and runs only for medals that have landed.
        for (const WidgetPtr& c : pic->children())
            if (c->name.starts_with("award-") && c->dictionary_get_value("landed").truthy() && is_pointer_over(*c)) over = c;
        WidgetPtr before = hovered->lock();
        // Events go out on a change only, hoverOut before hoverIn, so two medals are never lit
        // together. A medal deleted under the pointer locks to null and is sent nothing.
        if (over != before) {
            if (before) before->exec_event("hoverOut");
            if (over) over->exec_event("hoverIn");
            *hovered = over;
        }
        return true;
    };
}

// Shared by the listeners of one circle. `chain` and `word` are filled and cleared together, so
// they have the same length. Both angles move past a word when its chain ends, and the end of the
// wave takes them back to -90, the top of the ring.
struct CircleState {
    std::vector<WidgetPtr> chain;  // the letters of the running chain
    Word word;
    double angle = -90.0;          // where the next word's separator goes, degrees
    double word_start = -90.0;     // where the running chain's word begins
};

constexpr double ring_radius = 34.8;
constexpr double chain_letter_step = 9.0;  // degrees between the letters of a running chain
constexpr double word_letter_step = 6.0;   // and between those of a word in place

// The point of the ring at an angle in degrees.
Vec2 ring_point(double degrees) {
    // As y grows downwards, -90 degrees is {0, -34.8}, the top, and rising angles run clockwise.
    const double a = degrees * std::numbers::pi / 180.0;
    return {ring_radius * std::cos(a), ring_radius * std::sin(a)};
}

// A spark bursts where a letter arrives on the ring.
void letter_spark(Widget& parent, Vec2 at) {
    WidgetOptions so;
    so.parent = &parent;
    so.name = "letter-spark";
    so.size = {6, 6};
    so.position = at;
    so.layer = hud_layer;
    so.alpha = 0.0;
    WidgetPtr spark = WidgetImage({.widget = so, .texture = spark_texture(), .additive = true});
    Scaling(*spark, {.duration = 0.6, .init = 0.3, .target = 2.0, .tweak_ratio = smooth_arrival_curve});
    Rotating(*spark, {.duration = 0.6, .target = 90.0});
    // The fade in starts the fade out, which deletes the spark: 0.1 s and 0.5 s fill the same 0.6
    // s as the growth and the turn. Without the last step an invisible widget would stay behind
    // for each letter.
    Fading(*spark, {.duration = 0.1, .init = 0.0, .target = 1.0, .ending_action = [](Widget& w) {
                        Fading(w, {.duration = 0.5, .target = 0.0, .ending_action = [](Widget& x) { Delete(x); }});
                    }});
}

// A letter (0 to 25) of the symbols font on the great circle's ring at the angle in degrees;
// `look` names it and gives its parent, layer, alpha and colour.
WidgetPtr ring_letter(WidgetOptions look, double degrees, int letter) {
    // The options are the function's own copy; size and position replace whatever the caller put
    // there.
    look.size = {4, 4};
    look.position = ring_point(degrees);
    return WidgetImage({.widget = look, .texture = letters_texture(), .frame = letter, .additive = true});
}

WidgetPtr great_circle(HudObject& h, Widget& hud, const GameMode* mode, std::function<std::function<void()>()> lock_sending) {
    WidgetPtr part = container(hud, "hudGreatCircle", {0, 0});
    part->layer = hud_shape_layer;
    WidgetPtr turn_a = container(*part, "turn-a", {0, 0});
    // The two turns cancel out, so the picture stands upright while both keep these angles.
    SetAngle(*turn_a, -65.0);
    WidgetPtr turn_b = container(*turn_a, "turn-b", {0, 0});
    SetAngle(*turn_b, 65.0);
    Widget* picture = nullptr;
    // Without a mode, or with one that names no circle, picture 1 is used. A number outside 1 to 9
    // gives an empty builder; `picture` then stays null and the circle has letters but no medals.
    if (CircleBuilder b = CircleMaker(mode && mode->great_circle ? *mode->great_circle : 1)) picture = b(*turn_b, 152.0).get();
    WidgetPtr letters = container(*part, "letters", {0, 0});
    auto st = std::make_shared<CircleState>();
    HudState* hs = &h.state;
    Widget* lw = letters.get();
    auto add_letter = [st, hs, lw, lock_sending](int code, std::int64_t points) {
        // Each letter holds the next marble back for a moment.
        if (lock_sending)
            if (std::function<void()> release = lock_sending()) Delayed(lw, 0.1, release, "letter-lock");
        // While the chain runs its letters stand apart, readable as they come; the word
        // closes up when the chain ends.
        const double at = st->word_start + chain_letter_step * double(st->chain.size());
        // The third letter of a wave's first chain stands at -90 + 2 * 9 = -72 degrees. Codes wrap
        // at 26, so 28 draws letter 2.
        WidgetPtr l = ring_letter({.name = "letter", .layer = hud_layer, .parent = lw, .alpha = 0.6}, at, code % 26);
        const Vec2 p = l->position;
        Scaling(*l, {.duration = 0.3, .init = 3.0, .target = 1.0});
        startSound("letter", {.level1 = "appear"});
        letter_spark(*lw, p);
        WidgetPtr pts = text(*lw, plain_text(to_ddd_ddd_ddd(points)), KitFont::small, 2.0, p + Vec2(0, -3.5), 1.0);
        Scaling(*pts, {.duration = 1.5, .target = 1.3});
        FadeOutAndDelete(*pts, {.init_delay = 0.5, .duration = 1.0});
        // Added only after its place was worked out, since the length of the chain is the index of
        // the next letter.
        st->chain.push_back(l);
        st->word.push_back(code % 26);
        // Counts the letters over the life of the HUD; it isn't cleared with the chain.
        ++hs->letters;
    };
    KorvelWaveInfo* info = h.info;
    h.listeners.push_back(letters->on_event<MarbleReport>(*info->get_event<MarbleReport>("fire-marble-ignited!"),
                                                          [add_letter](Widget&, const MarbleReport& r) { add_letter(r.kind, 100); }));
    h.listeners.push_back(letters->on_event<ExplosionReport>(*info->get_event<ExplosionReport>("fire-marble-explode!"),
                                                             [add_letter, info](Widget&, const ExplosionReport& r) {
        // The 13 moves kinds below 13 into the second half of the alphabet, apart from the letters
        // of ignitions. The points shown are 1000 for each explosion counted in the chain, and at
        // least 1000 if the counter still stands at 0.
        add_letter(r.kind + 13, 1000 * std::max<std::int64_t>(1, info->get_signal<std::int64_t>("gameSeqNbExplosions")->get()));
    }));
    // The end of a chain: its letters make a word that settles on the circle.
    h.listeners.push_back(letters->on_event<SeqAction>(*info->get_event<SeqAction>("gameSeqDone"), [st, info](Widget& w, const SeqAction&) {
        // A chain without letters must stop here, or an empty word would enter the list and a
        // stray separator the ring.
        if (st->chain.empty()) return;
        // The letters move into their places in the word, land, and fade.
        for (std::size_t i = 0; i < st->chain.size(); ++i) {
            Widget& l = *st->chain[i];
            // The letters close up from 9 to 6 degrees: the third of a first word moves from -72
            // to -78.
            Moving(l, {.duration = 1.0, .target = ring_point(st->word_start + word_letter_step * double(i)),
                       .tweak_ratio = smooth_arrival_curve});
            Fading(l, {.init_delay = 3.8, .duration = 1.0, .target = 0.2});
        }
        // The sound waits the same 3.8 s as the fades above, so the two come together.
        startSound("letter", {.level1 = "land", .init_delay = 3.8});
        // A word of three letters begun at -90 has its separator at -72, and the next word starts
        // one step on, at -66.
        st->angle = st->word_start + word_letter_step * double(st->chain.size());
        WidgetOptions wo;
        wo.parent = &w;
        wo.size = {4, 4};
        wo.position = ring_point(st->angle);
        wo.layer = hud_layer;
        wo.alpha = 0.3;
        // Frame 26 is the first one after the 26 letters.
        WidgetImage({.widget = wo, .texture = letters_texture(), .frame = 26, .additive = true});
        st->angle += word_letter_step;
        st->word_start = st->angle;
        // The list is extended and then set as a whole, so that listeners of the signal hear of
        // the new word.
        Words words = info->get_signal<Words>("gameWords")->get();
        words.push_back(st->word);
        info->get_signal<Words>("gameWords")->set(words);
        // This only drops the references. The letters stay on the ring as children of `letters`
        // until the wave ends.
        st->chain.clear();
        st->word.clear();
    }));
    // The picture dims while a wave is laid out, settles back, and glows with a chain.
    Widget* pic_box = turn_a.get();
    // The glow gains 0.15 for each step of the chain and reaches its cap of 2.5 at 10 steps.
    h.listeners.push_back(pic_box->on_event<std::int64_t>(*info->get_signal<std::int64_t>("gameSeqEnergized"),
                                                          [](Widget& w, const std::int64_t& e) {
        Fading(w, {.duration = 0.3, .target = std::min(2.5, 1.0 + 0.15 * double(e))});
    }));
    // The picture fades by itself, while the growth and the turn apply to the whole part, letters
    // included. 3600 degrees in 3600 s average one degree a second; the letters' angles are
    // relative to the part, so they need no correction.
    h.listeners.push_back(listen_while_alive<>(*part, *info->get_event<>("prestart-wave"), [pic_box](Widget& w) {
        Fading(*pic_box, {.duration = 0.5, .target = 0.04, .ending_action = [](Widget& x) { Fading(x, {.duration = 3.0, .target = 1.0}); }});
        Scaling(w, {.duration = 3.0, .target = 1.2});
        Rotating(w, {.duration = 3600.0, .target = GetAngle(w) - 3600.0});
    }));
    h.listeners.push_back(listen_while_alive<>(*part, *info->get_event<>("end-wave"), [lw, pic_box, st](Widget&) {
        Fading(*pic_box, {.duration = 1.0, .target = 0.5});
        // The wave's words break up.
        bool words = false;
        // Walks a copy of the child list, because deleting children can change the list itself.
        for (const WidgetPtr& c : std::vector<WidgetPtr>(lw->children())) {
            // Separators and point texts carry other names or none, so the sound plays only when a
            // real letter is there to dissolve.
            words = words || c->name == "letter";
            FadeOutAndDelete(*c, {.duration = 2.0});
        }
        if (words) startSound("letter", {.level1 = "dissolve"});
        st->chain.clear();
        st->word.clear();
        st->angle = st->word_start = -90.0;
    }));
    // The end of the display isn't handled here: the event below brings the circle back to 1.2,
    // after a delay of 1 s.
    h.listeners.push_back(part->on_event<bool>(*info->get_signal<bool>("gameShowingAwards"), [](Widget& w, const bool& on) {
        if (on) Scaling(w, {.duration = 3.0, .target = 0.6});
    }));
    h.listeners.push_back(part->on_event<SeqAction>(*info->get_event<SeqAction>("gameSeq&AwardsDone"), [](Widget& w, const SeqAction&) {
        Scaling(w, {.init_delay = 1.0, .duration = 3.0, .target = 1.2});
    }));
    // One socket per axis of the game's awards; a won award shows its medal there.
    if (picture) {
        // The list CircleMaker stored under this name, kept as a value for the callback below.
        const Value sockets = picture->dictionary_get_value("minor-awards");
        // One flag for each axis, all false at first. The signal brings the whole list each time,
        // and without the flags every change would make the earlier medals again.
        auto shown = std::make_shared<std::array<bool, Korvel_NbAwardAxes>>();
        Widget* pic = picture;
        // follow runs this at once, so awards won before the HUD was built get their medals too.
        follow<AwardList>(h, *part, info->get_signal<AwardList>("gameAwards"), [pic, sockets, shown](Widget& w, const AwardList& list) {
            const ValueList* s = sockets.get_if<ValueList>();
            if (!s || s->empty()) return;
            int slot = 0;
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (!list[i]) continue;
                const int here = slot++;
                if ((*shown)[i]) continue;
                (*shown)[i] = true;
                // With six sockets, a seventh medal wraps round to the first. The dereference
                // relies on the list holding nothing but Vec2, which is how CircleMaker fills it.
                const Vec2 p = *(*s)[std::size_t(here) % s->size()].get_if<Vec2>();
                WidgetOptions wo;
                wo.parent = pic;
                wo.name = "award-" + std::string(to_string(list[i]->axis));
                // Sockets are given from -1 to 1 across the picture; children sit around its middle.
                wo.size = {15.0, 15.0};
                // Half the picture's size turns the -1 to 1 frame into units: p.x = 0.5 on a
                // picture 152 wide gives 38.
                wo.position = {p.x * 0.5 * pic->size.x, p.y * 0.5 * pic->size.y};
                wo.alpha = 0.0;
                wo.layer = hud_layer;
                WidgetPtr medal = WidgetImage({.widget = wo, .texture = medals_texture(),
                                               .frame = list[i]->frame(), .additive = true});
                // It looks and sounds like a button when the pointer comes over it, and its tip
                // tells what it was won for; but it takes no pointer (see medal_hover).
                std::vector<WidgetArg<TextValue>> tip;
                for (const TextSignal& t : award_message_signals(*list[i])) tip.emplace_back(t);
                // The tip hangs on the part's parent, the HUD, so it neither turns nor shrinks
                // with the circle.
                medal | AddButtonSound("award-btn", true) | AddButtonAlpha({.alpha_min = 0.9, .alpha_max = 2.0}) |
                    AddButtonScale({.scale_min = 1.0, .scale_max = 1.4}) |
                    AddTip({.tip = std::move(tip), .line_height = 3.0, .parent = w.parent(), .position = {35, 14},
                            .font = kit_font(KitFont::small)});
                medal->mouse_event = false;
                medal->alpha = 0.0;
                // Until it has landed in its socket it is no button yet: its flight would
                // pass under the pointer.
                Scaling(*medal, {.init_delay = 0.5, .duration = 0.5, .init = 10.0, .target = 1.0,
                                 .ending_action = [](Widget& m) { m.dictionary_set_value("landed", true); }});
                Fading(*medal, {.init_delay = 0.5, .duration = 0.5, .init = 0.0, .target = 0.9});
            }
        });
        part->add_widget_update("medal-hover", medal_hover(*picture));
    }
    return part;
}

// ---- the award display ----------------------------------------------------------------------

constexpr AwardAxis display_order[] = {
    AwardAxis::seq_nb_extinctions,     AwardAxis::seq_nb_cleared,          AwardAxis::final_nb_required,
    AwardAxis::final_time,             AwardAxis::final_nb_explosions,     AwardAxis::white_clear_nb_required,
    AwardAxis::white_clear_time,       AwardAxis::white_clear_nb_explosions, AwardAxis::black_clear_nb_required,
    AwardAxis::black_clear_time,       AwardAxis::black_clear_nb_explosions, AwardAxis::one_min_nb_extinctions};

// Measures the awards of the finished chain, takes the hold, builds the panel, and leaves the
// undoing to the last delayed callback. The hold, `sending_held` and gameShowingAwards are set
// together here and cleared together there, so another way out in between would have to clear all
// three.
void show_awards(HudObject& h, Widget& panel_parent, std::function<std::function<void()>()> lock_sending) {
    KorvelWaveInfo& info = *h.info;
    // The list is indexed by axis and has empty entries; the loop below picks out the earned ones
    // in display order.
    const AwardList earned = info.measure_chain_awards();
    std::vector<KorvelAward> awards;
    for (AwardAxis a : display_order)
        if (const auto& w = earned[std::size_t(a)]) awards.push_back(*w);
    // A chain without awards shows nothing and holds no marble back.
    if (awards.empty()) return;
    const KindList cleared = info.get_signal<KindList>("gameSeqBasicTypesCleared")->get();
    if (h.award_release) h.award_release();
    // With no lock the hold stays empty, so it is tested wherever it is called.
    h.award_release = lock_sending ? lock_sending() : std::function<void()>{};
    h.state.sending_held = true;
    startSound("show-awards", {.level2 = int(awards.size())});
    info.get_signal<bool>("gameShowingAwards")->set(true);
    WidgetOptions wo;
    wo.parent = &panel_parent;
    wo.name = "awards";
    wo.layer = KorvelTopLayer;
    WidgetPtr panel = WidgetContainer(wo);
    // Columns 19 units apart, centred on 0: three awards give x0 = -19 and stand at -19, 0 and 19.
    const double width = 19.0, x0 = -0.5 * width * (double(awards.size()) - 1.0);
    auto one_flying = std::make_shared<bool>(false);
    for (std::size_t i = 0; i < awards.size(); ++i) {
        const KorvelAward& a = awards[i];
        // The awards come in half a second apart, and both the medal's animations and the scoring
        // below use this delay.
        const double delay = 0.5 * double(i);
        const Vec2 at{x0 + width * double(i), -6};
        WidgetPtr col = container(*panel, "award", at);
        // The message lines go below the medal: the first at 9.5, the second at 12.1.
        int line = 0;
        for (const TextSignal& t : award_message_signals(a))
            text(*col, t, KitFont::small, 2.4, {0, 9.5 + 2.6 * line++}, 0.9, KorvelTopLayer);
        WidgetOptions mo;
        mo.parent = col.get();
        mo.size = {15, 15};
        mo.layer = KorvelTopLayer;
        mo.alpha = 0.0;
        WidgetPtr medal = WidgetImage({.widget = mo, .texture = medals_texture(),
                                       .frame = a.frame(), .additive = true});
        Scaling(*medal, {.init_delay = delay, .duration = 0.5, .init = 10.0, .target = 1.0});
        Fading(*medal, {.init_delay = delay, .duration = 0.5, .init = 0.0, .target = 1.0});
        const std::int64_t points = a.score();
        HudState* st = &h.state;
        KorvelWaveInfo* ip = &info;
        // Runs as this medal begins to appear, so the score rises award by award and not in one
        // jump.
        Delayed(col.get(), delay, [ip, st, points, col = col.get(), medal = medal.get(), one_flying] {
            startSound("medal", {.level1 = "arrive"});
            // These totals add up over the displays of a wave and beyond; a new display doesn't
            // reset them.
            st->award_points += points;
            ++st->awards_shown;
            ip->get_event<std::int64_t>("gameAddPoints")->send(points);
            WidgetPtr pts = text(*col, plain_text(to_ddd_ddd_ddd(points)), KitFont::hud, 4.0, {0, 7.5}, 1.0, KorvelTopLayer);
            Scaling(*pts, {.init_delay = 1.0, .duration = 1.2, .target = 0.01});
            Delayed(pts.get(), 1.5, [p = pts.get()] { Delete(*p); }, "gone");
            // A second after arriving, the medal swells to five times its size in 0.5 s and then
            // fades in 0.3 s, so it is gone 1.8 s after it came.
            Delayed(medal, 1.0, [medal, one_flying] {
                MovingX(*medal, {.duration = 1.0, .target = GetPositionX(*medal) * 0.3});
                Scaling(*medal, {.duration = 0.5, .target = 5.0});
                Fading(*medal, {.init_delay = 0.5, .duration = 0.3, .target = 0.0});
                // The flag is shared by the medals of this display; exchange answers its old
                // value, so only the first to fly plays the sound.
                if (!std::exchange(*one_flying, true)) startSound("medal", {.level1 = "to-mandala"});
            }, "fly");
        }, "arrive");
    }
    // Both are needed: after the last marble is sent, others may still be left to clear.
    const bool final_chain = info.flag("last-marble-sent?") && info.nb_marbles_left() == 0;
    if (final_chain) {
        WidgetPtr f = text(*panel, kit_text("AchievementsFinal"), KitFont::hud, 15.0, {0, 18}, 1.0, KorvelTopLayer);
        Scaling(*f, {.duration = 0.5, .init = 10.0, .target = 1.0});
        startSound("level", {.level1 = "final"});
    }
    // Each colour the chain wiped out, by name, in its own colour.
    double y = final_chain ? 28.0 : 18.0;
    // The lines start at 18, or at 28 to clear the final message, and go down by 6: two colours
    // after a final chain stand at 28 and 34.
    for (int kind : cleared) {
        const MarbleKindInfo& k = Korvel_MarblesInfo_to_Info(kind);
        const TextSignal line = text_append("AchievementColorCleared", {text_append_signal(korvel::text(k.text_tag))});
        WidgetPtr c = text(*panel, WidgetArg<TextValue>(line), KitFont::hud, 6.0, {0, y}, 1.0, KorvelTopLayer);
        c->color = k.bright_colour;
        c->name = "colour-cleared";
        Scaling(*c, {.duration = 0.5, .init = 10.0, .target = 1.0});
        y += 6.0;
    }
    // Leaves 3 s after the last medal begins: three awards start at 0, 0.5 and 1 s, and the
    // display ends at 4 s.
    const double total = 0.5 * double(awards.size()) + 2.5;
    HudObject* hp = &h;
    std::weak_ptr<Widget> weak = panel;
    // Sending is let go as the panel starts to fade, not when it has gone. The panel is held
    // weakly here, so this callback doesn't keep it alive.
    Delayed(panel.get(), total, [hp, weak] {
        if (auto p = weak.lock()) FadeOutAndDelete(*p, {.init_delay = 0.5, .duration = 1.0});
        hp->info->get_signal<bool>("gameShowingAwards")->set(false);
        hp->state.sending_held = false;
        // The member is emptied before the release runs, so the same hold can't be released again
        // by the destructor or by a later display.
        if (hp->award_release) std::exchange(hp->award_release, {})();
    }, "done");
}

// The screen-sized widget both displays hang their parts on, holding the statistics they read.
WidgetPtr make_hud_root(const KorvelHudOptions& o, const char* who) {
    // Tested before anything is made, so a failure leaves no half-built HUD under the parent.
    if (!o.wave_info) throw Error(std::string(who) + ": no statistics to show");
    auto object = std::make_unique<HudObject>();
    // Set before the widget exists, so the parts can use it without a test.
    object->info = o.wave_info;
    WidgetOptions wo;
    wo.parent = o.parent;
    wo.name = "hud";
    // The frame for the parts' positions. They are measured from the middle, so the edges lie at x
    // = -60 and 60 and y = -37.5 and 37.5.
    wo.size = {120, 75};
    return Widget::make(wo, std::move(object));
}

}  // namespace

// Asks for the same textures, with the same divisions, as the parts do in play, so a caller can
// have them at hand before the first letter or medal needs one.
std::vector<GraphicTexturePtr> KorvelHud_pictures_made_in_play() { return {letters_texture(), medals_texture(), spark_texture()}; }

// Left unrounded: the ring rounds up to whole segments, while energy_look judges the exact amount.
// A ratio of 0.25 gives 3.0, and ratios outside 0 to 1 are held at the ends.
double energy_segments(double ratio) { return std::clamp(ratio * 12.0, 0.0, 12.0); }

// The limits are tried from the lowest up, so the first match is the most urgent. Each includes
// its upper end: a quarter of the energy, 3.0 segments, is already yellow, and anything above gets
// the default look.
EnergyLook energy_look(double s) {
    if (s <= 1.0) return {{1, 0, 0}, 0.25, "red"};
    if (s <= 2.0) return {{1, 0.5, 0}, 0.5, "orange"};
    if (s <= 3.0) return {{1, 1, 0}, 1.0, "yellow"};
    return {};
}

WidgetPtr KorvelHud(KorvelHudOptions o) {
    WidgetPtr hud = make_hud_root(o, "KorvelHud");
    // Needs no test, as make_hud_root has just given the widget this kind of object.
    HudObject& h = static_cast<HudObject&>(*hud->object());
    // A mode in the options wins over the one in the wave. Either may be null, so the parts test
    // it.
    const GameMode* mode = o.game_mode ? o.game_mode : o.wave_info->get_signal<const GameMode*>("game-mode")->get();
    great_circle(h, *hud, mode, o.lock_sending);
    WidgetPtr t = time_circle(h, *hud);
    WidgetPtr s = score_frame(h, *hud);
    WidgetPtr e = energy_ball(h, *hud, mode, o.resources);
    // The energy ball dims its own inner box, and the great circle isn't dimmed at all.
    dim_in_slow_motion(h, *t);
    dim_in_slow_motion(h, *s);
    if (mode && mode->is_step_mode) {
        WidgetOptions ro;
        ro.parent = hud.get();
        ro.name = "bar1";
        ro.size = {112, 77.5};
        ro.position = {35, 9};
        ro.layer = hud_shape_layer;
        ro.color = Vec3(0.4, 0.4, 0.7);
        WidgetPtr bar1 = WidgetImage({.widget = ro, .texture = kit_opaque_texture("hudEnigmaRamp"), .additive = true});
        SetAngle(*bar1, 13.0);
        // The options are used again, so the second bar has the same size, layer and colour. As a
        // child of the first it also takes its turn of 13 degrees.
        ro.parent = bar1.get();
        ro.name = "bar2";
        ro.position = {0, 1};
        WidgetImage({.widget = ro, .texture = kit_opaque_texture("hudEnigmaRamp"), .additive = true});
    }
    // Award panels get a container of their own, so the end of the wave can clear them without
    // touching the other parts.
    WidgetPtr awards = container(*hud, "hudAwards", {0, 0});
    Widget* aw = awards.get();
    auto lock = o.lock_sending;
    // Marble sending waits while a chain runs, and while its awards are shown.
    h.listeners.push_back(listen_while_alive<>(*hud, *h.info->get_event<>("gameSeqStart"), [lock](Widget& w) {
        HudObject* hp = hud_object(w);
        // A second start before the first has ended keeps the hold it has; taking another would
        // overwrite the first release and that hold could never be given back.
        if (!hp || hp->sequence_release) return;
        hp->sequence_release = lock ? lock() : std::function<void()>{};
        // Marks the chain as running even when there is no lock.
        if (!hp->sequence_release) hp->sequence_release = [] {};
    }));
    h.listeners.push_back(listen_while_alive<>(*hud, *h.info->get_event<>("gameSeqBeyondDone"), [lock, aw](Widget& w) {
        HudObject* hp = hud_object(w);
        if (!hp) return;
        // The awards take their own hold before the chain's is let go. The other way round would
        // leave a gap in which a marble could be sent.
        show_awards(*hp, *aw, lock);
        if (hp->sequence_release) std::exchange(hp->sequence_release, {})();
    }));
    h.listeners.push_back(listen_while_alive<>(*hud, *h.info->get_event<>("end-wave"), [aw](Widget&) {
        // Clears a display still up when the wave ends, over a copy of the list since the children
        // are being deleted.
        for (const WidgetPtr& c : std::vector<WidgetPtr>(aw->children())) FadeOutAndDelete(*c);
    }));
    return hud;
}

// A smaller display, with the ramp and the time circle only. It listens to no chain events, takes
// no hold and leaves the sending lock in the options unused.
WidgetPtr KorvelHudEnigma(KorvelHudOptions o) {
    WidgetPtr hud = make_hud_root(o, "KorvelHudEnigma");
    HudObject& h = static_cast<HudObject&>(*hud->object());
    WidgetOptions ro;
    ro.parent = hud.get();
    ro.name = "ramp";
    ro.size = {68, 72.5};
    ro.position = {15, 2};
    ro.layer = hud_shape_layer;
    ro.color = Vec3(0.4, 0.4, 0.7);
    WidgetPtr ramp = WidgetImage({.widget = ro, .texture = kit_opaque_texture("hudEnigmaRamp"), .additive = true});
    // The second image keeps the name "ramp" but hangs under the first, so hud_part, which looks
    // at direct children, finds the outer one.
    ro.parent = ramp.get();
    ro.position = {0, 1};
    WidgetImage({.widget = ro, .texture = kit_opaque_texture("hudEnigmaRamp"), .additive = true});
    WidgetPtr t = time_circle(h, *hud);
    dim_in_slow_motion(h, *t);
    return hud;
}

// Judges the words as they are now; those of a chain still running aren't among them until it
// ends.
Words GetBestWords(const KorvelWaveInfo& info) {
    return KorvelEmblem::get_best_words(info.get_signal<Words>("gameWords")->get());
}

std::vector<LitLetter> highlight_words(Widget& great_circle, const Words& words, WordHighlighting o) {
    // Answers each letter with the second at which it lights, counted from this call, in the order
    // of the words.
    std::vector<LitLetter> lit;
    std::size_t letters = 0;
    for (const Word& w : words) letters += w.size();
    // The box hangs beside the circle and not in it, so the circle must have a parent. Stopping
    // when there are no letters also protects the division by their number below.
    if (letters == 0 || !great_circle.parent()) return lit;
    WidgetOptions wo;
    wo.parent = great_circle.parent();
    wo.name = "best-words";
    // Takes the circle's position but not its turn, so the words stand centred at the top however
    // far the circle has gone round.
    wo.position = great_circle.position;
    wo.scale = {o.scale, o.scale};
    wo.layer = KorvelTopLayer;
    WidgetPtr box = WidgetContainer(wo);
    // One ring place a letter, one between words; the places of the letters of the wave
    // (9 degrees apart), closer when the words would close the ring.
    const double places = double(letters + words.size() - 1);
    // Three words of four letters need 14 places and keep the 9 degrees; 60 places would get 330 /
    // 59, about 5.6. The limit of 330 leaves a gap of at least 30 degrees between the end and the
    // start.
    const double step = std::min(9.0, 330.0 / std::max(1.0, places - 1.0));
    // Centres the row on the top of the ring: 14 places at 9 degrees run from -148.5 to -31.5.
    const double first = -90.0 - 0.5 * step * (places - 1.0);
    // Each word a little after the one before; the letters share the lighting time.
    const double pause = 0.6;
    // With 3 s of lighting, three words of four letters leave (3 - 1.2) / 12 = 0.15 s a letter.
    // When the pauses use up the time, the floor of 0.05 s keeps the letters in sequence, and the
    // lighting then lasts longer than asked.
    const double letter_step = std::min(0.3, std::max(0.05, (o.lighting - pause * double(words.size() - 1)) / double(letters)));
    const Vec3 gold{1.0, 0.82, 0.42};
    // `place` counts steps along the ring and `at` seconds from the call; they advance together
    // but by different amounts between words.
    double place = 0.0, at = o.init_delay;
    Widget* bp = box.get();
    for (std::size_t wi = 0; wi < words.size(); ++wi) {
        // An empty word gets no sound, no gap and no pause.
        if (words[wi].empty()) continue;
        // The level rises over the first three words, 0, 1, 2, and stays at 2 after them.
        const int level = int(std::min<std::size_t>(wi, 2));
        Delayed(bp, at, [level] { startSound("word-highlighting", {.level2 = level}); }, "word");
        for (int code : words[wi]) {
            // The double remainder brings negative codes into range as well: -1 gives 25.
            WidgetPtr l = ring_letter({.name = "lit-letter", .parent = bp, .alpha = 0.0, .color = gold}, first + step * place,
                                      ((code % 26) + 26) % 26);
            const Vec2 p = l->position;
            Delayed(l.get(), at, [l = l.get(), p, bp] {
                // The letter flares in, settles bright, and a spark bursts from it.
                Scaling(*l, {.duration = 0.4, .init = 3.0, .target = 1.35, .tweak_ratio = smooth_arrival_curve});
                Fading(*l, {.duration = 0.15, .init = 0.0, .target = 2.4,
                            .ending_action = [](Widget& x) { Fading(x, {.duration = 0.8, .target = 1.6}); }});
                WidgetOptions so;
                so.parent = bp;
                so.name = "letter-spark";
                so.size = {9, 9};
                so.position = p;
                so.alpha = 0.0;
                so.color = Vec3(1.0, 0.9, 0.6);
                WidgetPtr spark = WidgetImage({.widget = so, .texture = spark_texture(), .additive = true});
                Scaling(*spark, {.duration = 0.7, .init = 0.3, .target = 2.2, .tweak_ratio = smooth_arrival_curve});
                Rotating(*spark, {.duration = 0.7, .target = 120.0});
                Fading(*spark, {.duration = 0.12, .init = 0.0, .target = 1.0,
                                .ending_action = [](Widget& x) { FadeOutAndDelete(x, {.duration = 0.55}); }});
            }, "light");
            // The answer shares ownership, so a caller holding it keeps the letter widgets in
            // memory after the box is deleted.
            lit.push_back({l, at});
            place += 1.0;
            at += letter_step;
        }
        place += 1.0;
        // The last letter has already added its step; taking it off makes the wait from that
        // letter to the next word exactly 0.6 s.
        at += pause - letter_step;
    }
    std::weak_ptr<Widget> weak = box;
    // The duration counts from the end of the initial delay, and the fade of 1 s comes on top of
    // it.
    Delayed(bp, o.init_delay + o.duration, [weak] {
        if (auto b = weak.lock()) FadeOutAndDelete(*b, {.duration = 1.0});
    }, "words-done");
    return lit;
}

// Looks at direct children only and answers the first with that name, or null. The pointer is
// borrowed from the HUD.
Widget* hud_part(Widget& hud, std::string_view name) {
    for (const WidgetPtr& c : hud.children())
        if (c->name == name) return c.get();
    return nullptr;
}

// Null for a widget that is no HUD root. Otherwise it points into the root's own object, so it
// shows later changes and must not be kept longer than the HUD.
const HudState* hud_state(Widget& hud) {
    HudObject* h = hud_object(hud);
    return h ? &h->state : nullptr;
}

}  // namespace korvel
