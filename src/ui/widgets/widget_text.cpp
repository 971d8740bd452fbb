/*
 * Draws a line of text and a textured rectangle as widgets, and lets both be read and changed by
 * name through closures that the getters and setters hand out. New fonts and texts are first
 * stored as pending, and take_pending lays them out and copies the resulting size to the widget.
 * An image keeps plain fields instead, which are read afresh at each drawing: texture_rect picks
 * the texture rectangle, shown_rect cuts it to what can be seen, and render_composed maps the cut
 * back onto the widget's frame. Both drawings change the shared blending and colour state, so they
 * set it again for the widgets drawn after them.
 */
#include "ui/widgets/widget_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/graphic_context.hpp"
#include "platform/render/glx.hpp"
#include "ui/input/devices.hpp"

namespace korvel {

namespace {
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// Reports a refused value and changes nothing. The views need not end in a null character, so
// their lengths are passed with them.
void warn_not_settable(const Widget& w, std::string_view name, std::string_view why) {
    std::fprintf(stderr, "Warning: widget %s cannot set %.*s: %.*s\n", w.name.c_str(), int(name.size()), name.data(),
                int(why.size()), why.data());
}
}  // namespace

// The passes share out what exceeds 1: alpha 1.5 gives one pass of 0.5, alpha 2.6 two of 0.8, and
// from 3 up both stay at 1. The negated test also answers no passes for a NaN.
std::vector<double> brightening_alphas(double alpha) {
    if (!(alpha > 1.0)) return {};
    if (alpha <= 2.0) return {clamp01(alpha - 1.0)};
    double half = clamp01((alpha - 1.0) * 0.5);
    return {half, half};
}

// ---- text

WidgetTextObject::WidgetTextObject(const WidgetTextOptions& o)
    : additive(o.additive),
      text_({.font = o.font.value, .text = o.text.value, .desired_line_height = o.line_height, .anchor = {0.5, 0.5}}) {}

WidgetTextObject::~WidgetTextObject() {
    // The listeners die with the widget anyway; dropping them here keeps a signal that
    // outlives the widget from holding a dead entry until its next send.
    font_unregister_();
    text_unregister_();
}

// Plain values were already laid out by the constructor, so only the size and the signals are
// left. Following a signal needs the widget, which the constructor does not have.
void WidgetTextObject::attach(Widget& self, const WidgetTextOptions& o) {
    self.size = text_.size();
    if (o.font.follow) font_set(self, o.font);
    if (o.text.follow) text_set(self, o.text);
}

void WidgetTextObject::font_set(Widget& self, WidgetArg<GraphicFontPtr> font) {
    font_unregister_();
    // A plain value brings no new unregistering procedure. Without this reset the old one would be
    // called a second time by the next font_set or by the destructor.
    font_unregister_ = [] {};
    pending_font_ = font.value;
    // The signal's present value is laid out at once, together with a text still waiting; only
    // values sent later may wait.
    take_pending(self);
    font_follows_ = static_cast<bool>(font.follow);
    if (font.follow)
        font_unregister_ = font.follow(self, [this](Widget& w, const GraphicFontPtr& f) {
            pending_font_ = f;
            // A text that follows no signal will send no matching half, so the font is laid out
            // right away. The flag is read when the signal fires, so a later text_set changes what
            // happens here.
            if (!text_follows_) take_pending(w);
        });
}

// Mirrors font_set: the old signal is dropped first so that it can no longer replace the new text,
// and a font still waiting is laid out along with it.
void WidgetTextObject::text_set(Widget& self, WidgetArg<TextValue> text) {
    text_unregister_();
    text_unregister_ = [] {};
    pending_text_ = text.value;
    take_pending(self);
    text_follows_ = static_cast<bool>(text.follow);
    if (text.follow)
        text_unregister_ = text.follow(self, [this](Widget& w, const TextValue& t) {
            pending_text_ = t;
            if (!font_follows_) take_pending(w);
        });
}

// Lays out whatever waits in one step and takes the missing half from the current text. If only a
// font is pending, the present string is laid out again in that font.
void WidgetTextObject::take_pending(Widget& self) {
    // With nothing waiting this costs two tests, so callers can ask for it before each use of the
    // text. A pending null font still counts as waiting, since the optional holds a value.
    if (!pending_font_ && !pending_text_) return;
    GraphicFontPtr font = pending_font_ ? std::move(*pending_font_) : text_.font();
    TextValue text = pending_text_ ? std::move(*pending_text_) : text_.text();
    // Moving out of an optional leaves it engaged, so without the resets the next call would lay
    // out the moved-from values.
    pending_font_.reset();
    pending_text_.reset();
    text_.font_and_text_set(std::move(font), std::move(text));
    self.size = text_.size();
}

void WidgetTextObject::update(Widget& self, double) { take_pending(self); }

void WidgetTextObject::line_height_set(Widget& self, double height) {
    take_pending(self);
    text_.desired_line_height_set(height);
    // The height changes the layout, so the widget's size has to be taken again after it.
    self.size = text_.size();
}

void WidgetTextObject::render_composed(Widget& self, const WidgetComposed& c) {
    take_pending(self);
    if (!(c.alpha > 0.0)) {
        // Nothing passes the alpha test: only the drawing's blending is left for the
        // widgets after it.
        glxEnable(GLX_TEXTURE_2D);
        if (additive) Graphic::AdditiveMode();
        else Graphic::DecalMode();
        return;
    }
    text_.Draw2DRaw(std::nullopt, additive);
    if (c.alpha > 1.0) {
        // A second, additive pass in the widget's colour brightens the text towards
        // double intensity as alpha goes from 1 to 2.
        glxPushColor();
        // Alpha 1.4 adds a pass of 0.4. From alpha 2 on the pass stays at 1, so the text grows no
        // brighter.
        glxColor(c.color, clamp01(c.alpha - 1.0));
        text_.Draw2DRaw(std::nullopt, true);
        glxPopColor();
        GlxColor back = glx_current_color();
        glxColor4f(back.r, back.g, back.b, back.a);
        // The extra pass was additive, so a blended text returns to decal mode for what is drawn
        // next.
        if (!additive) Graphic::DecalMode();
    }
}

// The closures keep bare pointers to the object and its widget, so they must not be called after
// the widget is gone. An unknown name answers an empty function.
std::function<Value()> WidgetTextObject::getter(Widget& self, std::string_view name) {
    if (name == "text")
        return [this, w = &self] {
            take_pending(*w);
            return Value(text_data_to_string(text_.text()));
        };
    if (name == "line-height")
        return [this] {
            auto h = text_.desired_line_height();
            return h ? Value(*h) : Value();
        };
    if (name == "font")
        return [this, w = &self] {
            take_pending(*w);
            return text_.font() ? Value(text_.font()->name) : Value();
        };
    if (name == "additive?") return [this] { return Value(additive); };
    return {};
}

std::function<void(const Value&)> WidgetTextObject::setter(Widget& self, std::string_view name) {
    Widget* w = &self;
    // Setting the text by name goes through text_set with a plain value, so the widget stops
    // following any text signal it had. None gives an empty text.
    if (name == "text")
        return [this, w](const Value& v) {
            if (auto s = v.get_if<std::string>())
                text_set(*w, TextValue(*s));
            else if (v.is_none())
                text_set(*w, TextValue(std::string()));
            else
                warn_not_settable(*w, "text", "not a string");
        };
    if (name == "line-height")
        return [this, w](const Value& v) {
            if (v.is<double>() || v.is<std::int64_t>())
                line_height_set(*w, v.to_number());
            else
                warn_not_settable(*w, "line-height", "not a number");
        };
    if (name == "additive?") return [this](const Value& v) { additive = v.truthy(); };
    if (name == "font")
        return [w](const Value&) { warn_not_settable(*w, "font", "fonts are set with font_set"); };
    return {};
}

WidgetPtr WidgetText(const WidgetTextOptions& o) {
    auto object = std::make_unique<WidgetTextObject>(o);
    // The pointer is taken before ownership moves into the widget, and attach has to wait until
    // that widget exists.
    WidgetTextObject* t = object.get();
    WidgetPtr w = Widget::make(o.widget, std::move(object));
    t->attach(*w, o);
    return w;
}

WidgetTextObject* widget_text_object(Widget& w) { return dynamic_cast<WidgetTextObject*>(w.object()); }

// ---- image

Rect WidgetImageObject::texture_rect() const {
    if (coords) return *coords;
    if (texture) {
        const auto& cells = texture->index_to_coords();
        // The sign is tested before the cast, as a negative frame would turn into a huge index.
        // With four cells, frame 4 falls through to the whole texture.
        if (frame >= 0 && std::size_t(frame) < cells.size()) return cells[std::size_t(frame)];
    }
    return Rect(0, 0, 1, 1);
}

Rect WidgetImageObject::shown_rect(const Widget& self, const WidgetComposed& c, const Rect& t) const {
    // Only a texture of our own, uploaded, and drawn the right way round can be cut.
    if (!texture || !texture->handle() || !(t.x0 < t.x1 && t.y0 < t.y1)) return t;
    const GraphicContext* ctx = current_context()();
    if (!ctx) return t;
    const double across = std::fabs(height(ctx->screen_rect_at(10.0)));
    if (!(across > 0.0)) return t;
    // The fewer pixels on either axis: a coarser level shows at least what the finer ones do.
    const double per_unit = ctx->effective_size.y / across;
    const double pixels = std::min(std::fabs(self.size.x * c.scale.x), std::fabs(self.size.y * c.scale.y)) * per_unit;
    const auto& cells = texture->index_to_coords();
    // Coordinates of their own are known against the whole picture only, an atlas's parts
    // against their cells.
    if (cells.empty() || (coords && cells.size() != 1)) return t;
    const int cell = coords || frame < 0 || std::size_t(frame) >= cells.size() ? 0 : frame;
    // Scales the cell's texels by the larger share of it that is drawn: half its width and a
    // quarter of its height count as half.
    const double texels = texture->cell_texels(cell) * std::max((t.x1 - t.x0) / width(cells[std::size_t(cell)]),
                                                                (t.y1 - t.y0) / height(cells[std::size_t(cell)]));
    // Brightening passes add the picture again at up to full alpha: any lit texel counts then.
    const double strongest = c.alpha > 1.0 ? 1.0 : c.alpha;
    const Rect part = texture->visible_part(cell, {.least = additive ? GraphicTexture::least_shown(strongest) : 1,
                                                   .coarsest_level = GraphicTexture::sampled_level(texels, pixels),
                                                   .additive = additive});
    // What can be seen is cut to what was asked for: a part from 0 to 0.5 and a request from 0.25
    // to 1 leave 0.25 to 0.5. Without overlap the result has no extent, which render_composed
    // takes as nothing to draw.
    const Rect r{std::max(part.x0, t.x0), std::max(part.y0, t.y0), std::min(part.x1, t.x1), std::min(part.y1, t.y1)};
    return r.x0 < r.x1 && r.y0 < r.y1 ? r : Rect{t.x0, t.y0, t.x0, t.y0};
}

void WidgetImageObject::render_composed(Widget& self, const WidgetComposed& c) {
    // The texture state is set before the early return below, so it is the same whether or not
    // anything is drawn. Without a texture the rectangle is filled with the plain colour.
    if (texture) {
        glxEnable(GLX_TEXTURE_2D);
        texture->select_texture();
    } else {
        glxDisable(GLX_TEXTURE_2D);
    }
    const Rect whole = texture_rect();
    // Under the alpha test (greater than 0) a picture at alpha 0 leaves every pixel, and the
    // depth, as they were: a faded-out screen still in the tree costs no drawing. Of the
    // rest only the part whose texels can change a pixel is drawn: most of a large
    // additive picture is black, and much of a blended one transparent. What is not drawn
    // still leaves the blending as its drawing would, for the widgets after it.
    const Rect t = c.alpha > 0.0 ? shown_rect(self, c, whole) : Rect{whole.x0, whole.y0, whole.x0, whole.y0};
    if (!(t.x0 < t.x1 && t.y0 < t.y1)) {
        if (additive) {
            glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
            glxDepthMask(true);
        }
        return;
    }
    if (additive) {
        // Adds the picture to what is already there. Depth is not written, so the glow cannot hide
        // what is drawn behind it later.
        glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE);
        glxDepthMask(false);
    }
    const double w = self.size.x, h = self.size.y;
    // Maps a texture coordinate to a place in the widget, so that cutting the picture neither
    // moves nor stretches it. For a width of 20 and a whole from 0 to 1, a cut from 0.25 to 0.5 is
    // drawn from -5 to 0.
    auto at = [](double lo, double hi, double v0, double v1, double v) { return float(lo + (hi - lo) * (v - v0) / (v1 - v0)); };
    const float x0 = whole.x1 > whole.x0 ? at(-w * 0.5, w * 0.5, whole.x0, whole.x1, t.x0) : float(-w * 0.5);
    const float x1 = whole.x1 > whole.x0 ? at(-w * 0.5, w * 0.5, whole.x0, whole.x1, t.x1) : float(w * 0.5);
    const float y0 = whole.y1 > whole.y0 ? at(-h * 0.5, h * 0.5, whole.y0, whole.y1, t.y0) : float(-h * 0.5);
    const float y1 = whole.y1 > whole.y0 ? at(-h * 0.5, h * 0.5, whole.y0, whole.y1, t.y1) : float(h * 0.5);
    auto quad = [&] { glxDrawRect(x0, y0, t.x0, t.y0, x1, y1, t.x1, t.y1); };
    quad();
    auto passes = brightening_alphas(c.alpha);
    if (!passes.empty()) {
        // The passes overwrite the current colour, so it is saved here and set again after them.
        glxPushColor();
        if (!additive) glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE);
        for (double a : passes) {
            glxColor(c.color, a);
            quad();
        }
        if (!additive) glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
        glxPopColor();
        GlxColor back = glx_current_color();
        glxColor4f(back.r, back.g, back.b, back.a);
    }
    if (additive) {
        glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
        // This sets ordinary blending and depth writing outright and does not bring back an
        // earlier state.
        glxDepthMask(true);
    }
}

std::function<Value()> WidgetImageObject::getter(Widget&, std::string_view name) {
    if (name == "frame") return [this] { return Value(frame); };
    if (name == "additive?") return [this] { return Value(additive); };
    if (name == "texture") return [this] { return texture ? Value(texture->name()) : Value(); };
    if (name == "coords")
        return [this] {
            if (!coords) return Value();
            return Value(ValueList{Value(Vec2(coords->x0, coords->y0)), Value(Vec2(coords->x1, coords->y1))});
        };
    return {};
}

std::function<void(const Value&)> WidgetImageObject::setter(Widget& self, std::string_view name) {
    Widget* w = &self;
    // Only integers are taken, and the range is not checked: texture_rect answers the whole
    // texture for a frame without a cell. While coords are set, the frame does not choose the
    // rectangle.
    if (name == "frame")
        return [this, w](const Value& v) {
            if (auto i = v.get_if<std::int64_t>())
                frame = int(*i);
            else
                warn_not_settable(*w, "frame", "not an integer");
        };
    if (name == "additive?") return [this](const Value& v) { additive = v.truthy(); };
    if (name == "texture")
        return [this, w](const Value& v) {
            if (v.is_none())
                texture = nullptr;
            else if (auto s = v.get_if<std::string>())
                texture = make_GraphicTexture(*s);
            else
                warn_not_settable(*w, "texture", "not a texture name");
        };
    if (name == "coords")
        return [this, w](const Value& v) {
            // False clears the coordinates just as none does, and the frame then chooses the
            // rectangle again.
            if (v.is_none() || v == Value(false)) {
                coords.reset();
                return;
            }
            auto l = v.get_if<ValueList>();
            if (l && l->size() == 2 && (*l)[0].is<Vec2>() && (*l)[1].is<Vec2>()) {
                Vec2 a = *(*l)[0].get_if<Vec2>(), b = *(*l)[1].get_if<Vec2>();
                coords = Rect(a.x, a.y, b.x, b.y);
            } else {
                warn_not_settable(*w, "coords", "not a list of two corners");
            }
        };
    return {};
}

// An image follows no signals and leaves its widget's size alone, so it needs no attach step.
WidgetPtr WidgetImage(const WidgetImageOptions& o) {
    return Widget::make(o.widget, std::make_unique<WidgetImageObject>(o));
}

// Null when the widget's object is of another kind.
WidgetImageObject* widget_image_object(Widget& w) { return dynamic_cast<WidgetImageObject*>(w.object()); }

}  // namespace korvel
