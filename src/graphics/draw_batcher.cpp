#include "graphics/draw_batcher.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "graphics/vertex_floats.hpp"

namespace korvel {

namespace {

// The capabilities the batcher follows; any other goes through at once.
constexpr unsigned followed_caps[] = {GLX_BLEND,    GLX_ALPHA_TEST,    GLX_DEPTH_TEST,    GLX_TEXTURE_2D,
                                      GLX_LIGHTING, GLX_TEXTURE_GEN_S, GLX_TEXTURE_GEN_T, GLX_LIGHT0};
enum : std::uint16_t {
    cap_blend = 1 << 0,
    cap_alpha_test = 1 << 1,
    cap_depth_test = 1 << 2,
    cap_texture_2d = 1 << 3,
    cap_lighting = 1 << 4,
    cap_gen_s = 1 << 5,
    cap_gen_t = 1 << 6,
};

int cap_bit(unsigned cap) {
    for (std::size_t k = 0; k < std::size(followed_caps); ++k)
        if (followed_caps[k] == cap) return 1 << k;
    return 0;
}

// Settings the batcher follows, as bits of State::known.
enum : std::uint16_t {
    set_blend_func = 1 << 0,
    set_alpha_func = 1 << 1,
    set_depth_func = 1 << 2,
    set_depth_mask = 1 << 3,
    set_texture = 1 << 4,
    set_tex_env = 1 << 5,
    set_shade = 1 << 6,
};

// A drawing state. A field nobody has set since begin() is unknown: it is never sent, so
// the driver keeps what it had. Unknown fields keep their zero values, so that equal states
// compare equal.
struct State {
    std::uint16_t caps_known = 0, caps_on = 0, known = 0;
    unsigned blend_src = 0, blend_dst = 0, alpha_func = 0, depth_func = 0, texture = 0, shade = 0;
    int tex_env = 0;
    float alpha_ref = 0;
    bool depth_mask = false;
    bool operator==(const State&) const = default;

    bool on(std::uint16_t cap) const { return (caps_known & cap) && (caps_on & cap); }
    // Additive and without depth writes: such draws add the same light in any order.
    bool is_additive() const {
        return on(cap_blend) && (known & set_blend_func) && blend_dst == GLX_ONE &&
               (blend_src == GLX_SRC_ALPHA || blend_src == GLX_ONE) && (known & set_depth_mask) && !depth_mask;
    }
};

constexpr unsigned batch_type = GLX_BIT_POSITION | GLX_BIT_COLOR | GLX_BIT_TEXTURE;
constexpr int batch_floats = 6;
// Larger arrays are already one large draw each: they go through as they are.
constexpr int largest_collected_draw = 16384;

float unit(float c) { return c > 0 ? (c < 1 ? c : 1.0f) : 0.0f; }

}  // namespace

struct DrawBatcher::Impl {
    GlxTable real{};
    BatchCounts* counts = nullptr;
    BatchOrder order = BatchOrder::as_queued;

    State wanted, sent;  // what the calls asked for; what the driver was given
    GlxColor colour;
    bool colour_known = false, colour_sent = false;
    GlxColor colour_in_driver;
    float colour_slot = 0;  // the packed vertex colour, for collected corners

    unsigned matrix_mode = GLX_MODELVIEW;
    bool matrix_mode_known = true;
    struct ModelView {
        GlxMatrix m;
        bool known = false;
    };
    std::vector<ModelView> model_view;

    struct Item {
        int key;
        std::uint32_t begin, end;  // floats of buffers[key]
        bool additive;
    };
    std::vector<State> keys;
    std::vector<VertexFloats> buffers;  // one a key; kept between frames for their capacity
    std::vector<Item> items;
    std::vector<int> scratch;
    VertexFloats vertices;  // an array's vertices in eye space, while it is collected

    // ---- state

    // Sends the fields the target knows that the driver does not hold yet.
    void send_state(const State& s) {
        for (std::size_t k = 0; k < std::size(followed_caps); ++k) {
            const auto bit = std::uint16_t(1u << k);
            if (!(s.caps_known & bit)) continue;
            const bool on = s.caps_on & bit;
            if ((sent.caps_known & bit) && bool(sent.caps_on & bit) == on) continue;
            (on ? real.glxEnable : real.glxDisable)(followed_caps[k]);
            sent.caps_known = std::uint16_t(sent.caps_known | bit);
            sent.caps_on = std::uint16_t(on ? sent.caps_on | bit : sent.caps_on & ~bit);
        }
        // Whether the field of this bit must be sent; if so it is now the driver's.
        auto needs = [&](std::uint16_t bit, bool same) {
            if (!(s.known & bit) || ((sent.known & bit) && same)) return false;
            sent.known = std::uint16_t(sent.known | bit);
            return true;
        };
        if (needs(set_blend_func, s.blend_src == sent.blend_src && s.blend_dst == sent.blend_dst)) {
            real.glxBlendFunc(s.blend_src, s.blend_dst);
            sent.blend_src = s.blend_src, sent.blend_dst = s.blend_dst;
        }
        if (needs(set_alpha_func, s.alpha_func == sent.alpha_func && s.alpha_ref == sent.alpha_ref)) {
            real.glxAlphaFunc(s.alpha_func, s.alpha_ref);
            sent.alpha_func = s.alpha_func, sent.alpha_ref = s.alpha_ref;
        }
        if (needs(set_depth_func, s.depth_func == sent.depth_func)) real.glxDepthFunc(sent.depth_func = s.depth_func);
        if (needs(set_depth_mask, s.depth_mask == sent.depth_mask)) {
            sent.depth_mask = s.depth_mask;
            real.glxDepthMask(s.depth_mask ? 1 : 0);
        }
        if (needs(set_texture, s.texture == sent.texture)) real.glxBindTexture(GLX_TEXTURE_2D, sent.texture = s.texture);
        if (needs(set_tex_env, s.tex_env == sent.tex_env))
            real.glxTexEnvi(GLX_TEXTURE_ENV, GLX_TEXTURE_ENV_MODE, sent.tex_env = s.tex_env);
        if (needs(set_shade, s.shade == sent.shade)) real.glxShadeModel(sent.shade = s.shade);
    }

    void send_colour() {
        if (!colour_known || (colour_sent && colour_in_driver == colour)) return;
        if (real.glxColor4f) real.glxColor4f(colour.r, colour.g, colour.b, colour.a);
        colour_in_driver = colour;
        colour_sent = true;
    }

    // Draws what was collected, then gives the driver everything asked for so far: after
    // this, the next call meets the driver as it would have without the batcher.
    void settle() {
        draw_collected();
        send_state(wanted);
        send_colour();
    }

    // A setting set for the first time since begin() had an unknown value before: drawing
    // collected under the unknown value must not be moved past it.
    void first_setting(bool was_known) {
        if (!was_known) draw_collected();
    }

    void set_cap(unsigned cap, bool on) {
        const int bit = cap_bit(cap);
        first_setting(wanted.caps_known & bit);
        wanted.caps_known = std::uint16_t(wanted.caps_known | bit);
        wanted.caps_on = std::uint16_t(on ? wanted.caps_on | bit : wanted.caps_on & ~bit);
    }
    template <class F>
    void set(std::uint16_t bit, F&& assign) {
        first_setting(wanted.known & bit);
        wanted.known = std::uint16_t(wanted.known | bit);
        assign(wanted);
    }

    // ---- matrices

    bool model_view_current() const { return matrix_mode_known && matrix_mode == GLX_MODELVIEW; }
    // A call on a matrix other than the model-view changes how collected corners would
    // land: draw them first. With the mode unknown, the model-view is no longer known.
    bool other_matrix() {
        if (model_view_current()) return false;
        settle();
        if (!matrix_mode_known) model_view.assign(1, ModelView{});
        return true;
    }

    // ---- collecting

    bool can_collect() const {
        return colour_known && !model_view.empty() && model_view.back().known && !wanted.on(cap_lighting) &&
               !wanted.on(cap_gen_s) && !wanted.on(cap_gen_t);
    }

    VertexFloats& buffer_for(int& key) {
        auto it = std::find(keys.begin(), keys.end(), wanted);
        key = int(it - keys.begin());
        if (it == keys.end()) {
            keys.push_back(wanted);
            if (buffers.size() < keys.size()) buffers.emplace_back();
        }
        return buffers[std::size_t(key)];
    }

    void add_item(int key, std::uint32_t begin, std::uint32_t end) {
        if (!items.empty() && items.back().key == key && items.back().end == begin) {
            items.back().end = end;
            return;
        }
        items.push_back({key, begin, end, keys[std::size_t(key)].is_additive()});
    }

    // Room for n more corners at the end of out; answers where the first goes.
    static float* grow(VertexFloats& out, std::size_t n) { return out.grow(n * batch_floats); }
    static float* corner(float* at, const GlxMatrix& m, const float* p, float colour_bits, float u, float v) {
        m.apply4(p[0], p[1], p[2], at);  // its fourth float is the colour's place
        at[3] = colour_bits, at[4] = u, at[5] = v;
        return at + batch_floats;
    }
    static float* copy_corner(float* at, const float* corner) {
        std::memcpy(at, corner, batch_floats * sizeof(float));
        return at + batch_floats;
    }

    // ---- drawing what was collected

    void send_array(int key, std::uint32_t begin, std::uint32_t end) {
        if (end <= begin) return;
        send_state(keys[std::size_t(key)]);
        const bool switch_mode = !model_view_current();
        if (switch_mode) real.glxMatrixMode(GLX_MODELVIEW);
        real.glxPushMatrix();
        real.glxLoadIdentity();
        real.glxDrawArray(GLX_TRIANGLES, batch_type, buffers[std::size_t(key)].data() + begin, batch_floats,
                          int((end - begin) / batch_floats), nullptr, 0);
        real.glxPopMatrix();
        if (switch_mode && matrix_mode_known) real.glxMatrixMode(matrix_mode);
        // An array draw with colours leaves the driver's current colour undefined.
        colour_sent = false;
        ++counts->draws_sent;
    }

    // Draws the additive items among [first, last) grouped by state, each state's items in
    // the order they came; their corners lie back to back in the state's buffer.
    void send_grouped(std::size_t first, std::size_t last) {
        scratch.clear();
        for (std::size_t i = first; i < last; ++i)
            if (items[i].additive && std::find(scratch.begin(), scratch.end(), items[i].key) == scratch.end())
                scratch.push_back(items[i].key);
        for (int key : scratch) {
            std::uint32_t begin = ~0u, end = 0;
            for (std::size_t i = first; i < last; ++i)
                if (items[i].key == key) begin = std::min(begin, items[i].begin), end = std::max(end, items[i].end);
            send_array(key, begin, end);
        }
    }

    void draw_collected() {
        if (items.empty()) return;
        if (order == BatchOrder::as_queued) {
            for (std::size_t i = 0; i < items.size();) {
                if (!items[i].additive) {
                    send_array(items[i].key, items[i].begin, items[i].end);
                    ++i;
                    continue;
                }
                std::size_t j = i;
                while (j < items.size() && items[j].additive) ++j;
                send_grouped(i, j);
                i = j;
            }
        } else {
            // The other items in their order; neighbours of one state whose corners follow
            // each other (the additive items between them went to their own buffers) merge.
            int key = -1;
            std::uint32_t begin = 0, end = 0;
            for (const Item& it : items) {
                if (it.additive) continue;
                if (it.key == key && it.begin == end) {
                    end = it.end;
                    continue;
                }
                if (key >= 0) send_array(key, begin, end);
                key = it.key, begin = it.begin, end = it.end;
            }
            if (key >= 0) send_array(key, begin, end);
            send_grouped(0, items.size());
        }
        items.clear();
        for (std::size_t k = 0; k < keys.size(); ++k) buffers[k].clear();
        keys.clear();
    }
};

namespace {

DrawBatcher::Impl* active = nullptr;

// Entries that change what the driver holds in ways the batcher does not follow: draw what
// was collected and bring the driver up to date, then pass the call on.
template <auto Field>
struct Through;
template <class R, class... A, R (*GlxTable::*Field)(A...)>
struct Through<Field> {
    static R call(A... a) {
        active->settle();
        return (active->real.*Field)(a...);
    }
};

void enable(unsigned cap) {
    if (!cap_bit(cap)) {
        active->settle();
        active->real.glxEnable(cap);
        return;
    }
    active->set_cap(cap, true);
}
void disable(unsigned cap) {
    if (!cap_bit(cap)) {
        active->settle();
        active->real.glxDisable(cap);
        return;
    }
    active->set_cap(cap, false);
}
void blend_func(unsigned src, unsigned dst) {
    active->set(set_blend_func, [&](State& s) { s.blend_src = src, s.blend_dst = dst; });
}
void alpha_func(unsigned func, float ref) {
    active->set(set_alpha_func, [&](State& s) { s.alpha_func = func, s.alpha_ref = ref; });
}
void depth_func(unsigned func) {
    active->set(set_depth_func, [&](State& s) { s.depth_func = func; });
}
void depth_mask(unsigned char flag) {
    active->set(set_depth_mask, [&](State& s) { s.depth_mask = flag != 0; });
}
void bind_texture(unsigned target, unsigned name) {
    if (target != GLX_TEXTURE_2D) {
        active->settle();
        active->real.glxBindTexture(target, name);
        return;
    }
    active->set(set_texture, [&](State& s) { s.texture = name; });
}
// Deleting the bound texture leaves none bound in the driver, and the driver may hand the
// name out again at once: a texture made under that name must be bound anew, or its image
// would go to no texture and it would draw blank.
void delete_one_texture(unsigned name) {
    active->settle();
    active->real.glxDeleteOneTexture(name);
    if (active->sent.texture == name) active->sent.known = std::uint16_t(active->sent.known & ~set_texture);
}
void tex_envi(unsigned target, unsigned pname, int param) {
    if (target != GLX_TEXTURE_ENV || pname != GLX_TEXTURE_ENV_MODE) {
        active->settle();
        active->real.glxTexEnvi(target, pname, param);
        return;
    }
    active->set(set_tex_env, [&](State& s) { s.tex_env = param; });
}
void shade_model(unsigned mode) {
    active->set(set_shade, [&](State& s) { s.shade = mode; });
}
void color4f(float r, float g, float b, float a) {
    DrawBatcher::Impl& B = *active;
    // Sprites of one tint come in runs: the packed colour of the last one serves again.
    const bool same = B.colour_known && B.colour == GlxColor{r, g, b, a};
    B.colour = {r, g, b, a};
    B.colour_known = true;
    if (same) return;
    B.colour_slot = std::bit_cast<float>(B.real.glxMakeColor4f ? B.real.glxMakeColor4f(unit(r), unit(g), unit(b), unit(a))
                                                                : glx_pack_color_gl(unit(r), unit(g), unit(b), unit(a)));
}

void matrix_mode(unsigned mode) {
    active->real.glxMatrixMode(mode);
    active->matrix_mode = mode;
    active->matrix_mode_known = true;
}
void push_matrix() {
    DrawBatcher::Impl& B = *active;
    if (B.other_matrix()) return B.real.glxPushMatrix();
    B.real.glxPushMatrix();
    B.model_view.push_back(B.model_view.back());
}
void pop_matrix() {
    DrawBatcher::Impl& B = *active;
    if (B.other_matrix()) return B.real.glxPopMatrix();
    B.real.glxPopMatrix();
    // Below the level the batcher started at, the matrix is the caller's: unknown.
    if (B.model_view.size() > 1) B.model_view.pop_back();
    else B.model_view.back().known = false;
}
void load_identity() {
    DrawBatcher::Impl& B = *active;
    if (B.other_matrix()) return B.real.glxLoadIdentity();
    B.real.glxLoadIdentity();
    B.model_view.back() = {GlxMatrix{}, true};
}
void scalef(float x, float y, float z) {
    DrawBatcher::Impl& B = *active;
    if (B.other_matrix()) return B.real.glxScalef(x, y, z);
    B.real.glxScalef(x, y, z);
    B.model_view.back().m.scale(x, y, z);
}
void translatef(float x, float y, float z) {
    DrawBatcher::Impl& B = *active;
    if (B.other_matrix()) return B.real.glxTranslatef(x, y, z);
    B.real.glxTranslatef(x, y, z);
    B.model_view.back().m.translate(x, y, z);
}
void rotate_zf(float degrees) {
    DrawBatcher::Impl& B = *active;
    if (B.other_matrix()) return B.real.glxRotateZf(degrees);
    B.real.glxRotateZf(degrees);
    B.model_view.back().m.rotate(degrees, 0, 0, 1);
}
void pivotv4fv3f(const float* q, const float* t) {
    DrawBatcher::Impl& B = *active;
    if (B.other_matrix()) return B.real.glxPivotv4fv3f(q, t);
    B.real.glxPivotv4fv3f(q, t);
    if (q && t) B.model_view.back().m.pivot(q, t);
    else B.model_view.back().known = false;
}

void draw_rect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1) {
    DrawBatcher::Impl& B = *active;
    ++B.counts->draws_asked;
    if (!B.can_collect()) {
        B.settle();
        B.real.glxDrawRect(x0, y0, u0, v0, x1, y1, u1, v1);
        ++B.counts->draws_sent;
        return;
    }
    ++B.counts->draws_batched;
    int key;
    VertexFloats& out = B.buffer_for(key);
    const auto begin = std::uint32_t(out.size());
    const GlxMatrix& m = B.model_view.back().m;
    const float c = B.colour_slot;
    // The fan through the four corners, as two triangles; the shared corners are worked
    // out once and copied.
    const float p0[3] = {x0, y0, 0}, p1[3] = {x0, y1, 0}, p2[3] = {x1, y1, 0}, p3[3] = {x1, y0, 0};
    float* const first = DrawBatcher::Impl::grow(out, 6);
    float* at = DrawBatcher::Impl::corner(first, m, p0, c, u0, v0);
    at = DrawBatcher::Impl::corner(at, m, p1, c, u0, v1);
    float* const third = at;
    at = DrawBatcher::Impl::corner(at, m, p2, c, u1, v1);
    at = DrawBatcher::Impl::copy_corner(at, first);
    at = DrawBatcher::Impl::copy_corner(at, third);
    DrawBatcher::Impl::corner(at, m, p3, c, u1, v0);
    B.add_item(key, begin, std::uint32_t(out.size()));
}

void draw_array(unsigned primitive, unsigned type, const float* v, int n, int count, const std::uint16_t* indices,
                int index_count) {
    DrawBatcher::Impl& B = *active;
    ++B.counts->draws_asked;
    const int total = indices ? index_count : count;
    bool collect = B.can_collect() && v && (type & GLX_BIT_POSITION) && !(type & GLX_BIT_NORMAL) &&
                   n >= glxVertexTypeSize(type) && count > 0 && total >= 3 && total <= largest_collected_draw &&
                   (primitive == GLX_TRIANGLES || primitive == GLX_TRIANGLE_STRIP || primitive == GLX_TRIANGLE_FAN) &&
                   // Without coordinates of its own a textured draw would use the driver's current ones.
                   ((type & GLX_BIT_TEXTURE) || ((B.wanted.caps_known & cap_texture_2d) && !B.wanted.on(cap_texture_2d)));
    if (collect && indices)
        for (int i = 0; i < index_count && collect; ++i) collect = indices[i] < count;
    if (!collect) {
        B.settle();
        B.real.glxDrawArray(primitive, type, v, n, count, indices, index_count);
        ++B.counts->draws_sent;
        return;
    }
    ++B.counts->draws_batched;
    int key;
    VertexFloats& out = B.buffer_for(key);
    const auto begin = std::uint32_t(out.size());
    const GlxMatrix& m = B.model_view.back().m;
    const bool own_colour = (type & GLX_BIT_COLOR_PLACE_HOLDER) == GLX_BIT_COLOR;
    const bool textured = type & GLX_BIT_TEXTURE;
    const int colour_at = 3, texture_at = 3 + ((type & GLX_BIT_COLOR) ? 1 : 0);
    // Vertices [0, end) in order, from `at` on; the choices of colour and coordinates are
    // made once for the run, not at every vertex.
    auto transform_run = [&](float* at, int end) {
        auto run = [&]<bool OwnColour, bool Textured>() {
            const float colour = B.colour_slot;
            for (int vertex = 0; vertex < end; ++vertex) {
                const float* p = v + std::size_t(vertex) * std::size_t(n);
                at = DrawBatcher::Impl::corner(at, m, p, OwnColour ? p[colour_at] : colour, Textured ? p[texture_at] : 0.0f,
                                               Textured ? p[texture_at + 1] : 0.0f);
            }
        };
        if (own_colour) textured ? run.template operator()<true, true>() : run.template operator()<true, false>();
        else textured ? run.template operator()<false, true>() : run.template operator()<false, false>();
    };
    const std::size_t corners = primitive == GLX_TRIANGLES ? std::size_t(total / 3 * 3) : std::size_t(total - 2) * 3;
    float* at = DrawBatcher::Impl::grow(out, corners);
    if (primitive == GLX_TRIANGLES && !indices) {
        transform_run(at, total / 3 * 3);
    } else {
        // Fans, strips and indexed arrays use a vertex in several triangles: each is worked
        // out once, then copied where it is used.
        VertexFloats& eye = B.vertices;
        eye.clear();
        float* const first = eye.grow(std::size_t(count) * batch_floats);
        transform_run(first, count);
        auto add = [&](int i) { at = DrawBatcher::Impl::copy_corner(at, first + std::size_t(indices ? indices[i] : i) * batch_floats); };
        if (primitive == GLX_TRIANGLES) {
            for (int i = 0; i + 2 < total; i += 3) add(i), add(i + 1), add(i + 2);
        } else if (primitive == GLX_TRIANGLE_FAN) {
            for (int i = 1; i + 1 < total; ++i) add(0), add(i), add(i + 1);
        } else {
            // Every other triangle of a strip turns the other way; keep the GL's corner order.
            for (int i = 0; i + 2 < total; ++i) {
                if (i % 2 == 0) add(i), add(i + 1), add(i + 2);
                else add(i + 1), add(i), add(i + 2);
            }
        }
    }
    B.add_item(key, begin, std::uint32_t(out.size()));
}

}  // namespace

DrawBatcher::DrawBatcher() : impl_(new Impl) {}

DrawBatcher::~DrawBatcher() {
    if (active_) end();
    delete impl_;
}

void DrawBatcher::begin(const BatchStart& start) {
    if (active || active_ || !glx_table.glxDrawArray || !glx_table.glxPushMatrix) return;
    Impl& B = *impl_;
    B.real = glx_table;
    B.counts = &counts_;
    counts_ = {};
    B.order = BatchOrder::as_queued;
    B.wanted = {};
    B.wanted.caps_known = cap_lighting | cap_blend | cap_alpha_test | cap_depth_test;
    B.wanted.caps_on = std::uint16_t((start.lighting ? cap_lighting : 0) | (start.blend ? cap_blend : 0) |
                                     (start.alpha_test ? cap_alpha_test : 0) | (start.depth_test ? cap_depth_test : 0));
    B.wanted.known = set_depth_mask | set_depth_func | set_alpha_func;
    B.wanted.depth_mask = start.depth_mask;
    B.wanted.depth_func = start.depth_func;
    B.wanted.alpha_func = start.alpha_func;
    B.wanted.alpha_ref = start.alpha_ref;
    B.sent = B.wanted;
    B.colour_known = B.colour_sent = false;
    B.matrix_mode = GLX_MODELVIEW;
    B.matrix_mode_known = start.model_view_selected;
    B.model_view.assign(1, Impl::ModelView{start.model_view, start.model_view_selected});
    B.items.clear();
    B.keys.clear();

    GlxTable& t = glx_table;
    auto take = [](auto& slot, auto replacement) {
        if (slot) slot = replacement;
    };
    take(t.glxEnable, enable);
    take(t.glxDisable, disable);
    take(t.glxBlendFunc, blend_func);
    take(t.glxAlphaFunc, alpha_func);
    take(t.glxDepthFunc, depth_func);
    take(t.glxDepthMask, depth_mask);
    take(t.glxBindTexture, bind_texture);
    take(t.glxTexEnvi, tex_envi);
    take(t.glxDeleteOneTexture, delete_one_texture);
    take(t.glxShadeModel, shade_model);
    take(t.glxColor4f, color4f);
    take(t.glxMatrixMode, matrix_mode);
    take(t.glxPushMatrix, push_matrix);
    take(t.glxPopMatrix, pop_matrix);
    take(t.glxLoadIdentity, load_identity);
    take(t.glxScalef, scalef);
    take(t.glxTranslatef, translatef);
    take(t.glxRotateZf, rotate_zf);
    take(t.glxPivotv4fv3f, pivotv4fv3f);
    take(t.glxDrawRect, draw_rect);
    take(t.glxDrawArray, draw_array);
#define KORVEL_THROUGH(name) take(t.name, &Through<&GlxTable::name>::call)
    KORVEL_THROUGH(glxClearColor);
    KORVEL_THROUGH(glxClear);
    KORVEL_THROUGH(glxGetError);
    KORVEL_THROUGH(glxHint);
    KORVEL_THROUGH(glxClearDepth);
    KORVEL_THROUGH(glxPerspective);
    KORVEL_THROUGH(glxViewport);
    KORVEL_THROUGH(glxLightfv);
    KORVEL_THROUGH(glxLightModelfv);
    KORVEL_THROUGH(glxMaterialfv);
    KORVEL_THROUGH(glxTexParameteri);
    KORVEL_THROUGH(glxTexImage2D);
    KORVEL_THROUGH(glxGetTexImage);
    KORVEL_THROUGH(glxTexGeni);
    KORVEL_THROUGH(glxDrawBackground);
    KORVEL_THROUGH(glxCopyTexImage2D);
    KORVEL_THROUGH(glxReadBuffer);
    KORVEL_THROUGH(glxColorBlind);
    KORVEL_THROUGH(glxLoadMemoryTexture2D);
    KORVEL_THROUGH(glxLoadPixelsTexture2D);
    KORVEL_THROUGH(glxSetSuperlowResolution);
    KORVEL_THROUGH(glxPixelStorei);
    KORVEL_THROUGH(glxGetTexParameteriv);
    KORVEL_THROUGH(glxGetIntegerv);
    KORVEL_THROUGH(glxGetFloatv);
#undef KORVEL_THROUGH
    // The rest (colour packing, texture names, strings, capabilities) touch no drawing state.
    active = impl_;
    active_ = true;
}

void DrawBatcher::set_order(BatchOrder order) {
    if (!active_) return;
    if (order != impl_->order) impl_->draw_collected();
    impl_->order = order;
}

void DrawBatcher::end_layer() {
    if (active_) impl_->draw_collected();
}

void DrawBatcher::settle() {
    if (active_) impl_->settle();
}

void DrawBatcher::end() {
    if (!active_) return;
    impl_->settle();
    glx_table = impl_->real;
    active = nullptr;
    active_ = false;
}

}  // namespace korvel
