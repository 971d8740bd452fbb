/*
 * Turns environments, which are lists of sprites, texts and sky boxes animated by time, into
 * queued render closures, and keeps the table they are looked up in. A table entry holds a
 * builder; instantiating it runs the builder with the variables bound and yields the items, and
 * only such an instance draws anything. A draw binds the camera and variables, then a visitor
 * evaluates each item's animated fields at the given time, drops what cannot show and queues the
 * rest in the graphic context. The closures run later and set the render state they need
 * themselves. Fonts, settings and the table are function-local statics, created on first use.
 */
#include "environments/environment.hpp"

#include "environments/environment_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>

#include "assets/font_layout.hpp"
#include "assets/font_metrics.hpp"
#include "foundation/config.hpp"
#include "foundation/curves.hpp"
#include "foundation/error.hpp"
#include "graphics/graphic_context.hpp"
#include "platform/render/glx.hpp"
#include "platform/window/binding.hpp"

namespace korvel {

// Stands in wherever a caller passes an empty function, so builders and animated fields can call
// the bound variables without testing them first.
const EnvironmentVariables& no_environment_variables() {
    static const EnvironmentVariables v = [](const Value&) { return Value("no variables"); };
    return v;
}

// Starts true; while it is bound to false, is_billboard answers false for every item and
// billboards take the orientation of their own pivot instead.
Setting<bool>& KorvelEnvironment_may_use_camera_orientation() {
    static Setting<bool> s(true);
    return s;
}
Setting<Vec3>& KorvelEnvironment_CameraUp() {
    static Setting<Vec3> s(Vec3{0, 1, 0});
    return s;
}
Setting<Pivot>& KorvelEnvironment_Camera() {
    static Setting<Pivot> s(pivot_identity);
    return s;
}
// The starting procedure answers 0 for every name, unlike no_environment_variables, so code can
// tell being outside a draw or instantiation from being inside one without variables.
Setting<EnvironmentVariables>& KorvelEnvironment_Variables() {
    static Setting<EnvironmentVariables> s([](const Value&) { return Value(0); });
    return s;
}

// ---- fonts ------------------------------------------------------------------------------------

namespace {

EnvironmentFontProvider& font_provider() {
    static EnvironmentFontProvider p;
    return p;
}

// Until the program installs its font set, texts use the English glyph sheet: the big face
// for "big", the small face for "small", the HUD face for "player".
GraphicFontPtr default_font(std::string_view name) {
    // Each name is cached under its own key, so an unknown name gets its own font object with the
    // big face. The transparent comparator lets find take the string_view without building a
    // string.
    static std::map<std::string, GraphicFontPtr, std::less<>> fonts;
    auto it = fonts.find(name);
    if (it != fonts.end()) return it->second;
    const assets::LanguageSheet& sheet = assets::language_sheets[0];
    const assets::LanguageFace face = name == "small"    ? assets::LanguageFace::small
                                      : name == "player" ? assets::LanguageFace::hud
                                                         : assets::LanguageFace::big;
    ConstantGraphicFontOptions o = language_sheet_font_options(sheet, face);
    // A glyph sheet is never read at the low resolution of the texture-detail option: the
    // low-resolution pictures hold no glyph sheets, and the texts would draw nothing.
    o.texture = make_GraphicTexture(std::string(sheet.file), {.alpha = true, .properties = {{"resolution-threshold", 0.0}}});
    // Index 0 must stay the same language as the sheet above, and the face's enumerator value
    // picks the row; a mismatch would space the glyphs with another face's widths.
    const auto& widths = assets::font_metrics::language_widths[0][std::size_t(face)];
    o.chars_eff_width = std::vector<double>(widths.begin(), widths.end());
    GraphicFontPtr f = make_ConstantGraphicFont(o);
    fonts.emplace(std::string(name), f);
    return f;
}

}  // namespace

// An empty provider brings back the default sheet. Fonts already given to text items stay as they
// are, since an item picks its font once, in its constructor.
void set_environment_font_provider(EnvironmentFontProvider provider) { font_provider() = std::move(provider); }

GraphicFontPtr environment_font(std::string_view name) {
    if (font_provider()) return font_provider()(name);
    return default_font(name);
}

// ---- text items -------------------------------------------------------------------------------

namespace {

// A field's value at construction: a procedure at time 0.0, a signal its current value.
template <class T>
T initial_value(const EnvironmentTextField<T>& f) {
    // An empty procedure or a null signal gives T{}, so an empty string or a zero. A signal is
    // read only here: procedure_of does not report it, so later changes of the signal do not reach
    // the text.
    if (auto v = std::get_if<T>(&f)) return *v;
    if (auto s = std::get_if<SignalPtr<T>>(&f)) return *s ? (*s)->get() : T{};
    const auto& p = std::get<std::function<T(double)>>(f);
    return p ? p(0.0) : T{};
}

// Answers nullptr for constants, signals and empty procedures, and the draw then leaves what the
// constructor set. The pointer refers into f itself, so it is good only while the item lives and
// the field is not reassigned.
template <class T>
const std::function<T(double)>* procedure_of(const EnvironmentTextField<T>& f) {
    auto p = std::get_if<std::function<T(double)>>(&f);
    return p && *p ? p : nullptr;
}

}  // namespace

KorvelEnvironmentText::KorvelEnvironmentText(KorvelEnvironmentTextOptions o)
    : text(std::move(o.text)),
      anchor(std::move(o.anchor)),
      line_height(std::move(o.line_height)),
      is_camera_orientation(o.is_camera_orientation),
      pivot(std::move(o.pivot)),
      color(std::move(o.color)),
      alpha(std::move(o.alpha)),
      size(std::move(o.size)),
      layer(o.layer) {
    // Read from the members, not from o, whose fields were moved out above. Keeping the string in
    // last_text lets the first draw skip a new layout when the procedure still answers the same
    // text.
    last_text = initial_value(text);
    GraphicFontPtr font = o.font ? o.font : environment_font("big");
    gtext = std::make_unique<GraphicText>(GraphicTextOptions{
        .font = font, .text = last_text, .desired_line_height = initial_value(line_height), .anchor = initial_value(anchor)});
}

// ---- instantiation ----------------------------------------------------------------------------

KorvelEnvironmentPtr KorvelEnvironment_instanciate(const KorvelEnvironment* env, EnvironmentVariables variables) {
    if (!env) return nullptr;
    auto builder = std::get_if<EnvironmentBuilder>(&env->sprites);
    // An instance, which already holds items, ends here as well, so only a table entry with a
    // non-empty builder can be instantiated.
    if (!builder || !*builder) throw Error("KorvelEnvironment needs a lambda sprite to be instanciated\n");
    if (!variables) variables = no_environment_variables();
    // Bound only while this function runs. A builder whose procedures need a variable from this
    // call must read it now and capture it, because a draw binds its own set.
    Setting<EnvironmentVariables>::Bind bind(KorvelEnvironment_Variables(), std::move(variables));
    auto out = std::make_shared<KorvelEnvironment>();
    out->name = env->name;
    const Value off = debug_value(debug_switch::korvel_envionment_off);
    const bool is_off = off.truthy();
    // With the switch on the builder is not called at all, yet the caller still gets a named
    // instance that draws nothing instead of a nullptr.
    out->sprites = is_off ? EnvironmentItems{} : (*builder)();
    return out;
}

// ---- drawing ----------------------------------------------------------------------------------

namespace {

// Texture coordinates stop 1/512 short of each edge, half a texel on a 256-texel picture, so that
// filtering does not pull in texels from beyond the border and show seams between the cube's
// faces.
constexpr float inset_a = 1.0f / 512.0f;
constexpr float inset_b = 1.0f - 1.0f / 512.0f;

// A texture the pack lacks draws nothing for its item; it is told once per name.
bool is_missing(const GraphicTexturePtr& t) {
    // No texture and one still loading both answer false: only a definite failure counts as
    // missing.
    if (!t || t->state() != TextureState::failed) return false;
    static std::set<std::string, std::less<>> told;
    if (told.insert(t->name()).second)
        std::fprintf(stderr, "Environment: no texture %s; its items are not drawn\n", t->name().c_str());
    return true;
}

// Every call must be matched by unplace before the closure ends, or the matrix stack grows and
// later items are drawn under this pivot.
void place(const Pivot& p) {
    glxMatrixMode(GLX_MODELVIEW);
    glxPushMatrix();
    glxPivot(p);
}

// Both branches set both states, because a closure inherits whatever the one before it left.
// Additive items add their light to the frame and write no depth; the others cover it by their
// alpha.
void blend(bool additive) {
    if (additive) {
        glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE);
        glxDepthMask(GLX_FALSE);
    } else {
        glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
        glxDepthMask(GLX_TRUE);
    }
}

// White leaves the texture's own colours unchanged, so an item without a colour is still faded by
// alpha.
void colour(const std::optional<Vec3>& c, double alpha) {
    if (c) glxColor4fSet(c->x, c->y, c->z, float(alpha));
    else glxColor4fSet(1.0f, 1.0f, 1.0f, float(alpha));
}

void unplace() {
    // The mode is chosen again because the drawing since place may have changed it, and the pop
    // must hit the modelview stack.
    glxMatrixMode(GLX_MODELVIEW);
    glxPopMatrix();
}

// Built once from skybox_cube_faces, one fan per face in the same order. Each vertex is six
// floats, position, a 0 filling the colour placeholder, then u and v, and that layout must match
// the flags given to glxArray.
const std::array<GlxArray, 6>& skybox_arrays() {
    static const std::array<GlxArray, 6> arrays = [] {
        std::array<GlxArray, 6> a;
        for (std::size_t f = 0; f < 6; ++f) {
            std::vector<float> v;
            for (const SkyboxCorner& c : skybox_cube_faces()[f].corners) v.insert(v.end(), {c.x, c.y, c.z, 0.0f, c.u, c.v});
            a[f] = glxArray(GLX_TRIANGLE_FAN, GLX_BIT_POSITION | GLX_BIT_COLOR_PLACE_HOLDER | GLX_BIT_TEXTURE, v);
        }
        return a;
    }();
    return arrays;
}

// Visitor for one draw call: std::visit picks the overload for the alternative an item holds. It
// keeps references to the context and the pivot, so it must not outlive the call, and the closures
// it queues capture copies instead of the walk.
struct Walk {
    GraphicContext& ctx;
    std::optional<int> layer;
    double time;
    double global_alpha;
    const std::optional<Pivot>& pivot;

    // Whether a quad of that size at a position can show on screen: one wholly outside
    // the camera's view costs a draw and nothing else, and most of a surrounding
    // background is behind or beside the camera at any moment.
    bool is_in_view(const Vec3& position, double size, double x_ratio) const {
        const Vec3 local = transform(inverse(ctx.camera), position);
        // The half diagonal of a square is 0.707 of its side, so 0.75 times the longer side always
        // covers it. A quad of size 4 with x_ratio 2 has a half diagonal of 4.47 and gets r = 6.
        const double r = 0.75 * size * std::max(1.0, x_ratio);  // the quad's half diagonal, turned any way
        const double ahead = -local.z;
        // The camera looks along its negative z, so ahead is positive in front. The quad is
        // dropped only when its whole bounding sphere lies before the near plane or past the far
        // one.
        if (ahead + r < ctx.near || ahead - r > ctx.far) return false;
        const double ty = std::tan(ctx.fov_y * DEGREE / 2);
        const double tx = ty * (ctx.size.y > 0 ? ctx.size.x / ctx.size.y : 1.0);
        // Distances to the four side planes of the view (positive inside).
        const double cy = 1.0 / std::sqrt(1.0 + ty * ty), cx = 1.0 / std::sqrt(1.0 + tx * tx);
        // Multiplying by cy turns the offset into a perpendicular distance. With a 90 degree view,
        // ty is 1 and cy 0.707: a centre 10 ahead and 13 up is 2.12 outside, so r = 1.5 is dropped
        // and r = 3 is kept.
        if ((ahead * ty - std::abs(local.y)) * cy < -r) return false;
        if ((ahead * tx - std::abs(local.x)) * cx < -r) return false;
        return true;
    }

    // The coarsest mipmap level a w x h sprite placed so samples: from the shortest of its
    // edges on the screen, shortened again by how much farther its far corner is than its
    // near one (the far part of a slanted sprite is the most squeezed). Coarsest of all
    // when a corner is behind the near plane.
    int sampled_level(const GraphicTexture& texture, const Pivot& placed, double w, double h, int divisor) const {
        const Pivot view = inverse(ctx.camera);
        // Pixels per world unit at distance 1. For 1080 rows, divisor 1 and a 90 degree view it is
        // 540, so an edge of 2 units facing the camera 10 ahead spans 108 pixels; a divisor of 2
        // halves that, as the sprite then covers fewer pixels.
        const double scale = ctx.effective_size.y / divisor / (2 * std::tan(ctx.fov_y * DEGREE / 2));
        Vec2 corner[4];
        double nearest = 1e300, farthest = 0;
        const double xs[4] = {-w / 2, -w / 2, w / 2, w / 2}, ys[4] = {-h / 2, h / 2, h / 2, -h / 2};
        for (int k = 0; k < 4; ++k) {
            const Vec3 e = transform(view, transform(placed, Vec3{xs[k], ys[k], 0}));
            const double ahead = -e.z;
            if (!(ahead > ctx.near)) return 30;
            nearest = std::min(nearest, ahead), farthest = std::max(farthest, ahead);
            corner[k] = Vec2{e.x / ahead * scale, e.y / ahead * scale};
        }
        double shortest = 1e300;
        for (int k = 0; k < 4; ++k) shortest = std::min(shortest, length(corner[(k + 1) % 4] - corner[k]));
        // The ratio is 1 for a sprite facing the camera. With a shortest edge of 100 pixels and
        // corners from 10 to 40 ahead, the level is chosen as for 25 pixels.
        return GraphicTexture::sampled_level(texture.cell_texels(0), shortest * nearest / farthest);
    }

    // The item's own layer wins, then the one given to the draw, then the background layer.
    int layer_of(const std::optional<int>& own) const {
        if (own) return *own;
        if (layer) return *layer;
        return KorvelBackgroundLayer;
    }
    bool is_billboard(bool own) const { return own && KorvelEnvironment_may_use_camera_orientation()(); }

    void operator()(const EnvironmentItems& items) {
        for (const EnvironmentItem& i : items) std::visit(*this, i.item);
    }
    // A default-constructed item holds a Value, so this overload lets such items pass without
    // effect; std::visit also needs one for every alternative.
    void operator()(const Value&) {}

    void operator()(const std::shared_ptr<KorvelEnvironmentSprite>& sp) {
        if (!sp) return;
        const KorvelEnvironmentSprite& s = *sp;
        // A sprite needs alpha, size and pivot to be drawn; only its colour may be left out.
        if (!s.alpha.is_set() || !s.size.is_set() || !s.pivot.is_set()) return;
        double alpha = s.alpha.at(time) * global_alpha;
        // Written as a negated comparison so that a NaN alpha is dropped too. Testing it first
        // spares evaluating the other fields of an invisible sprite.
        if (!(alpha > 0.0)) return;
        if (is_missing(s.texture)) return;
        const double size = s.size.at(time);
        const std::optional<Vec3> c = s.color.is_set() ? std::optional<Vec3>(s.color.at(time)) : std::nullopt;
        const Pivot own = s.pivot.at(time);
        const bool billboard = is_billboard(s.is_camera_orientation);
        Pivot p = pivot ? *pivot * own : own;
        Vec3 position = p.T;
        // A billboard takes only its place from the pivots; its rotation comes from the camera
        // when it is drawn.
        if (billboard) position = pivot ? transform(*pivot, own.T) : own.T;
        if (!is_in_view(position, size, s.x_ratio)) return;
        if (s.fade_near > 0.0) {
            const double ahead = -transform(inverse(ctx.camera), position).z;
            // A smoothstep over one fade_near of distance. With fade_near 10, a sprite 10 ahead
            // gets 0, one 12.5 ahead gets k = 0.25 and a factor of 0.156, one 15 ahead gets 0.5,
            // and from 20 on it is untouched.
            const double k = clamp01((ahead - s.fade_near) / s.fade_near);
            alpha *= k * k * (3.0 - 2.0 * k);
            if (!(alpha > 0.0)) return;
        }
        // Closures capture this pointer and run after the walk is gone, so the context must still
        // exist when its queue is drawn.
        GraphicContext* ctx_ptr = &ctx;
        const double w = size * s.x_ratio;
        // Only the part of the picture that can change the frame at this alpha is drawn:
        // these sprites are large.
        const Pivot placed = billboard ? Pivot{ctx.camera.Q, position} : p;
        // A picture stands upright in its quad, as the game's own sprites do, whether the
        // quad faces the camera or turns with its pivot: texture rows run from the top, the
        // quad's y from below, so the first row goes to the quad's top edge.
        const Rect whole = Rect{0, 1, 1, 0},
            shown = s.texture ? s.texture->visible_part(0, {.least = GraphicTexture::least_shown(alpha),
                                                            .coarsest_level = sampled_level(*s.texture, placed, w, size,
                                                                                            s.is_soft ? ctx.soft_divisor() : 1),
                                                            .additive = s.is_additive})
                              : Rect{0, 0, 1, 1};
        // A part without width means nothing of the picture would show at this alpha, so no
        // closure is queued.
        if (!(shown.x0 < shown.x1)) return;
        ctx.add_to_render(layer_of(s.layer), position,
                          [tex = s.texture, additive = s.is_additive, soft = s.is_soft, billboard, p, position, c, alpha, w, size, ctx_ptr, whole, shown] {
                              // A picture still loading, or one the pack lacks, draws nothing
                              // rather than a white or black square.
                              glxEnable(GLX_TEXTURE_2D);
                              if (tex && !tex->select_texture(false)) {
                                  // The texture may have failed only after the test made on
                                  // queueing; this call reports it.
                                  is_missing(tex);
                                  return;
                              }
                              ctx_ptr->draw_reduced(soft);
                              place(billboard ? Pivot{ctx_ptr->camera.Q, position} : p);
                              blend(additive);
                              colour(c, alpha);
                              glxDisable(GLX_DEPTH_TEST);
                              Graphic::DrawSprite3D_Part(w, size, whole, shown);
                              unplace();
                          });
    }

    void operator()(const std::shared_ptr<KorvelEnvironmentText>& tp) {
        if (!tp) return;
        KorvelEnvironmentText& t = *tp;
        if (!t.alpha.is_set() || !t.pivot.is_set()) return;
        // The text, line height and anchor are brought up to date before the alpha test, so an
        // invisible text still follows its procedures. Only a changed string is laid out again, as
        // comparing is cheaper than a layout.
        if (auto f = procedure_of(t.text)) {
            std::string now = (*f)(time);
            if (now != t.last_text) {
                t.last_text = std::move(now);
                t.gtext->text_set(t.last_text);
                ++t.layouts;
            }
        }
        if (auto f = procedure_of(t.line_height)) t.gtext->desired_line_height_set((*f)(time));
        if (auto f = procedure_of(t.anchor)) t.gtext->anchor = (*f)(time);
        const double alpha = t.alpha.at(time) * global_alpha;
        if (!(alpha > 0.0)) return;
        const std::optional<Vec3> c = t.color.is_set() ? std::optional<Vec3>(t.color.at(time)) : std::nullopt;
        const Pivot own = t.pivot.at(time);
        const bool billboard = is_billboard(t.is_camera_orientation);
        Pivot p = pivot ? *pivot * own : own;
        Vec3 position = p.T;
        if (billboard) position = pivot ? transform(*pivot, own.T) : own.T;
        GraphicContext* ctx_ptr = &ctx;
        // Holding tp keeps the item alive until the queue is drawn. The closure draws the item's
        // one gtext, so text, line height and anchor are those set last before it runs, while
        // placement, colour and alpha are its own copies.
        ctx.add_to_render(layer_of(t.layer), position, [tp, billboard, p, position, c, alpha, ctx_ptr] {
            ctx_ptr->draw_reduced(false);
            place(billboard ? Pivot{ctx_ptr->camera.Q, position} : p);
            blend(false);
            colour(c, alpha);
            glxDisable(GLX_DEPTH_TEST);
            // The world has y up; texts are laid out with y down.
            glxScalef(1.0f, -1.0f, 1.0f);
            tp->gtext->Draw2DRaw();
            unplace();
        });
    }

    void operator()(const std::shared_ptr<KorvelEnvironmentSkybox>& bp) {
        if (!bp) return;
        const KorvelEnvironmentSkybox& b = *bp;
        if (!b.alpha.is_set() || !b.size.is_set()) return;
        const double alpha = b.alpha.at(time) * global_alpha;
        if (!(alpha > 0.0)) return;
        // The cube's corners lie at -1 and 1, so the scale is half the edge: a size of 100 gives
        // 50 and corners from -50 to 50.
        const double h = 0.5 * b.size.at(time);
        const std::optional<Vec3> c = b.color.is_set() ? std::optional<Vec3>(b.color.at(time)) : std::nullopt;
        const Pivot p = pivot ? *pivot : pivot_identity;
        GraphicContext* ctx_ptr = &ctx;
        // Unlike a sprite, a sky box is not tested against the view. The cube is centred on the
        // draw's pivot, or on the world origin without one, and not on the camera.
        ctx.add_to_render(layer_of(b.layer), p.T, [bp, p, c, alpha, h, ctx_ptr] {
            ctx_ptr->draw_reduced(false);
            place(p);
            blend(bp->is_additive);
            colour(c, alpha);
            glxDisable(GLX_DEPTH_TEST);
            glxMatrixMode(GLX_MODELVIEW);
            glxPushMatrix();
            glxScalef(float(h), float(h), float(h));
            // Must follow the order of skybox_cube_faces, as the index below picks both the
            // texture and the geometry.
            const GraphicTexturePtr faces[6] = {bp->texture_up,   bp->texture_front, bp->texture_down,
                                                bp->texture_back, bp->texture_left,  bp->texture_right};
            glxEnable(GLX_TEXTURE_2D);
            for (std::size_t f = 0; f < 6; ++f) {
                // One face that cannot be drawn is skipped and the others still show. A face with
                // no texture set is drawn with whatever is bound at that moment.
                if (faces[f] && !faces[f]->select_texture(false)) {
                    is_missing(faces[f]);
                    continue;
                }
                glxArray_draw(skybox_arrays()[f]);
            }
            glxPopMatrix();
            unplace();
        });
    }
};

// Goes down nested lists as the draw does, and passes over null sprites and sprites without a
// texture.
void preload_items(const EnvironmentItems& items) {
    for (const EnvironmentItem& i : items) {
        if (auto l = std::get_if<EnvironmentItems>(&i.item)) preload_items(*l);
        else if (auto s = std::get_if<std::shared_ptr<KorvelEnvironmentSprite>>(&i.item); s && *s && (*s)->texture)
            (*s)->texture->select_texture();
    }
}

}  // namespace

// Here z is up: the up face lies at z = 1 and the front one at y = -1. The corners run around each
// face's edge, as a triangle fan needs, and the swapped a and b turn the pictures so that they fit
// their face.
const std::array<SkyboxFace, 6>& skybox_cube_faces() {
    constexpr float a = inset_a, b = inset_b;
    static const std::array<SkyboxFace, 6> faces{{
        {"up", {{-1, -1, 1, a, a}, {1, -1, 1, b, a}, {1, 1, 1, b, b}, {-1, 1, 1, a, b}}},
        {"front", {{-1, -1, -1, a, a}, {1, -1, -1, b, a}, {1, -1, 1, b, b}, {-1, -1, 1, a, b}}},
        {"down", {{-1, -1, -1, a, b}, {1, -1, -1, b, b}, {1, 1, -1, b, a}, {-1, 1, -1, a, a}}},
        {"back", {{-1, 1, -1, a, b}, {1, 1, -1, b, b}, {1, 1, 1, b, a}, {-1, 1, 1, a, a}}},
        {"left", {{-1, 1, -1, a, b}, {-1, -1, -1, a, a}, {-1, -1, 1, b, a}, {-1, 1, 1, b, b}}},
        {"right", {{1, 1, -1, b, b}, {1, -1, -1, b, a}, {1, -1, 1, a, a}, {1, 1, 1, a, b}}},
    }};
    return faces;
}

void KorvelEnvironmentSprite_Draw(const EnvironmentItems& items, GraphicContext& ctx, std::optional<int> layer,
                                  double time, double global_alpha, const EnvironmentVariables& variables,
                                  const std::optional<Pivot>& pivot) {
    const Pivot camera = ctx.camera;
    // These three bindings must be in place before the walk, since the animated fields evaluated
    // in it may read them. They end when this function returns, before the queue is drawn, which
    // is why closures carry evaluated values and not procedures.
    Setting<Vec3>::Bind up(KorvelEnvironment_CameraUp(), transform_normal(camera, Vec3{0, 1, 0}));
    Setting<Pivot>::Bind cam(KorvelEnvironment_Camera(), camera);
    Setting<EnvironmentVariables>::Bind vars(KorvelEnvironment_Variables(),
                                             variables ? variables : no_environment_variables());
    Walk walk{ctx, layer, time, global_alpha, pivot};
    walk(items);
}

void KorvelEnvironment_Draw(const KorvelEnvironment* env, GraphicContext& ctx, double time,
                            const EnvironmentDrawOptions& o) {
    if (!env) return;
    auto items = std::get_if<EnvironmentItems>(&env->sprites);
    // A table entry still holds its builder, so drawing it without instantiating it first draws
    // nothing.
    if (!items) return;
    KorvelEnvironmentSprite_Draw(*items, ctx, o.layer, time, o.global_alpha, o.variables, o.pivot);
}

void KorvelEnvironment_Preload(const KorvelEnvironment* env) {
    if (!env) return;
    if (auto items = std::get_if<EnvironmentItems>(&env->sprites)) preload_items(*items);
}

// ---- the table ----------------------------------------------------------------------------------

namespace {

struct Table {
    // Tells a table defined as empty from one never defined; only the latter makes a look-up
    // install the game's environments.
    bool defined = false;
    std::map<std::string, KorvelEnvironmentPtr, std::less<>> by_name;
    // The map iterates by sorted name, so definition order is kept apart. Both hold the same
    // names, each once, and must change together.
    std::vector<std::string> order;
};

Table& table() {
    static Table t;
    return t;
}

void merge(std::vector<KorvelEnvironment> envs, Table& into) {
    for (KorvelEnvironment& e : envs) {
        // Also catches repeats within envs: merging a, b, a into an empty table keeps the first a,
        // and order becomes a, b.
        if (into.by_name.count(e.name)) continue;
        into.order.push_back(e.name);
        // Copied beforehand because the same call moves e away; using e.name as the key there
        // could store an emptied string.
        std::string name = e.name;
        into.by_name.emplace(std::move(name), std::make_shared<const KorvelEnvironment>(std::move(e)));
    }
}

}  // namespace

void define_KorvelEnvironmentsTable(std::vector<KorvelEnvironment> environments) {
    // Filled aside and then swapped in whole, so nothing of the former table remains. Environments
    // already handed out live on through their shared pointers.
    Table t;
    t.defined = true;
    merge(std::move(environments), t);
    table() = std::move(t);
}

void extend_KorvelEnvironmentsTable(std::vector<KorvelEnvironment> environments) {
    // Counts as a definition even for an empty list, so later look-ups no longer install the
    // game's set on their own.
    table().defined = true;
    merge(std::move(environments), table());
}

KorvelEnvironmentPtr KorvelEnvironmentsTable_ref(std::string_view name) {
    if (!table().defined) install_game_environments();
    auto it = table().by_name.find(name);
    return it == table().by_name.end() ? nullptr : it->second;
}

bool KorvelEnvironmentsTable_is_defined() { return table().defined; }
// Resets defined as well, which makes the next look-up install again; pointers handed out before
// stay valid.
void KorvelEnvironmentsTable_forget() { table() = Table{}; }
std::vector<std::string> KorvelEnvironmentsTable_names() {
    if (!table().defined) install_game_environments();
    return table().order;
}

}  // namespace korvel
