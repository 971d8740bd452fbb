/*
 * Answers the drawing interface's names with plain functions that write to one shared recorder
 * instead of a GL. A caller asks recording_glx_lookup for a name, casts the pointer back to its
 * signature and calls it; the function then typically logs its name, raises a counter and updates
 * the state that later calls read. Draws copy that state as it stands and, on request, also keep
 * their triangles after the model-view matrix. No draw touches the frame's pixels. Configuration
 * must be set before the call that reads it, and a reset replaces the recorder while the function
 * pointers handed out stay usable.
 */
#include "platform/render/recording_backend.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/render/window_system_names.hpp"

namespace korvel {
namespace {

constexpr unsigned GL_STACK_OVERFLOW = 0x0503;
constexpr unsigned GL_STACK_UNDERFLOW = 0x0504;
constexpr int MATRIX_STACK_DEPTH = 32;

// Built on first use, so an entry called during static initialisation still finds a recorder. The
// slot is returned by reference so that glx_recorder_reset can put a new recorder in it.
std::unique_ptr<GlxRecorder>& recorder_slot() {
    static std::unique_ptr<GlxRecorder> r = std::make_unique<GlxRecorder>();
    return r;
}

// The slot's recorder, looked up once: every entry asks for it, several times a call.
GlxRecorder* current_recorder = nullptr;
GlxRecorder& rec() {
    // The cached pointer does not own the recorder. Whatever replaces the slot's content must set
    // this pointer too, or it would dangle.
    if (!current_recorder) [[unlikely]]
        current_recorder = recorder_slot().get();
    return *current_recorder;
}

// The log stores views, not copies, so a name must outlive the recorder. The string literals
// passed in this file do.
void note(std::string_view name) { rec().calls.push_back(name); }
void state(std::string_view name) {
    note(name);
    ++rec().counters.state_changes;
}
// A matrix call; all but the choice of mode change the current matrix.
void matrix(std::string_view name, bool changes_matrix = true) {
    GlxRecorder& R = rec();
    R.calls.push_back(name);
    ++R.counters.matrix_ops;
    // This counts calls, not differences: a push and a pop of the projection add 2 though the
    // matrix is back where it was. Equal numbers therefore prove the same projection, while
    // unequal ones do not prove a different one.
    if (changes_matrix && R.matrix_mode != GLX_MODELVIEW) ++R.other_matrix_changes;
}

// Rounds a row up to the next multiple of the alignment: 9 bytes at alignment 4 give (9 + 3) / 4 *
// 4 = 12. An alignment of zero or less counts as 1.
std::size_t aligned_row(std::size_t bytes, int alignment) {
    std::size_t a = alignment > 0 ? std::size_t(alignment) : 1;
    return (bytes + a - 1) / a * a;
}

// Clamps before scaling so the result fits a byte, and rounds to nearest: 0.5 becomes 127.5 and
// then 128.
std::uint8_t to_byte(float c) { return std::uint8_t(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f)); }

void clear_color(float r, float g, float b, float a) {
    state("glxClearColor");
    rec().clear_color = {r, g, b, a};
}
void clear(unsigned mask) {
    note("glxClear");
    GlxRecorder& R = rec();
    ++R.counters.clears;
    // A clear without the colour bit is still logged and counted but leaves the frame alone.
    if (mask & GLX_COLOR_BUFFER_BIT) {
        // The colour is converted once and then stamped over the whole frame, whatever the
        // viewport. An empty frame makes the loop below do nothing.
        const std::uint8_t px[4] = {to_byte(R.clear_color.r), to_byte(R.clear_color.g), to_byte(R.clear_color.b),
                                    to_byte(R.clear_color.a)};
        for (std::size_t i = 0; i + 4 <= R.frame.size(); i += 4) std::memcpy(&R.frame[i], px, 4);
    }
}
void alpha_func(unsigned, float) { state("glxAlphaFunc"); }
void blend_func(unsigned src, unsigned dst) {
    state("glxBlendFunc");
    rec().blend_src = src;
    rec().blend_dst = dst;
}
void enable(unsigned cap) {
    state("glxEnable");
    rec().enabled.insert(cap);
}
void disable(unsigned cap) {
    state("glxDisable");
    rec().enabled.erase(cap);
}
// Reading the error also clears it, so a second call in a row answers 0. The matrix stack entries
// are what set it here.
unsigned get_error() {
    note("glxGetError");
    unsigned e = rec().error;
    rec().error = 0;
    return e;
}
void hint(unsigned, unsigned) { state("glxHint"); }
void clear_depth(double d) {
    state("glxClearDepth");
    rec().clear_depth = d;
}
void depth_func(unsigned) { state("glxDepthFunc"); }
void depth_mask(unsigned char flag) {
    state("glxDepthMask");
    rec().depth_mask = flag != 0;
}
void matrix_mode(unsigned mode) {
    matrix("glxMatrixMode", false);
    rec().matrix_mode = mode;
}
void perspective(double, double, double, double) { matrix("glxPerspective"); }
void viewport(int x, int y, int w, int h) {
    state("glxViewport");
    int* v = rec().viewport;
    v[0] = x, v[1] = y, v[2] = w, v[3] = h;
}
// The current model-view matrix, or null while another matrix is selected.
GlxMatrix* model_view() {
    // Matrix calls made in another mode are counted by matrix() but have no values stored, which
    // is why callers test for null. The pointer goes into the stack's vector, so a push can
    // invalidate it.
    GlxRecorder& R = rec();
    return R.matrix_mode == GLX_MODELVIEW ? &R.model_view.back() : nullptr;
}
void push_matrix() {
    matrix("glxPushMatrix");
    GlxRecorder& R = rec();
    // The map creates a depth of 0 the first time a mode is seen, so modes need no set-up and each
    // has its own depth.
    int& d = R.matrix_depth[R.matrix_mode];
    // The depth counts pushes above the base matrix, so 31 pushes succeed and fill 32 levels; the
    // next one finds d at 31, sets the error and changes nothing.
    if (d + 1 >= MATRIX_STACK_DEPTH) {
        R.error = GL_STACK_OVERFLOW;
        return;
    }
    ++d;
    // The new top starts as a copy of the current matrix. Only the model-view keeps matrices;
    // other modes keep just their depth.
    if (R.matrix_mode == GLX_MODELVIEW) R.model_view.push_back(R.model_view.back());
}
void pop_matrix() {
    matrix("glxPopMatrix");
    GlxRecorder& R = rec();
    int& d = R.matrix_depth[R.matrix_mode];
    // A pop without a push sets the error and returns before the depth could go negative.
    if (d == 0) {
        R.error = GL_STACK_UNDERFLOW;
        return;
    }
    --d;
    // The base matrix is kept even if depth and stack disagree, because model_view() and
    // array_vertex call back() without checking for an empty stack.
    if (R.matrix_mode == GLX_MODELVIEW && R.model_view.size() > 1) R.model_view.pop_back();
}
void load_identity() {
    matrix("glxLoadIdentity");
    if (GlxMatrix* m = model_view()) *m = GlxMatrix{};
}
void scalef(float x, float y, float z) {
    matrix("glxScalef");
    if (GlxMatrix* m = model_view()) m->scale(x, y, z);
}
void translatef(float x, float y, float z) {
    matrix("glxTranslatef");
    if (GlxMatrix* m = model_view()) m->translate(x, y, z);
}
void rotate_zf(float degrees) {
    matrix("glxRotateZf");
    if (GlxMatrix* m = model_view()) m->rotate(degrees, 0, 0, 1);
}
void pivotv4fv3f(const float* q, const float* t) {
    matrix("glxPivotv4fv3f");
    // A null quaternion or translation is still logged and counted, but the matrix stays as it
    // was.
    if (GlxMatrix* m = model_view(); m && q && t) m->pivot(q, t);
}

RecordedDrawState draw_state() {
    const GlxRecorder& R = rec();
    RecordedDrawState s{R.bound_texture, 0, R.blend_src, R.blend_dst, R.depth_mask, R.other_matrix_changes, R.reduced_divisor};
    // Bit k stands for recorded_caps[k], so blending (index 0) with depth testing (index 2) gives
    // 1 | 4 = 5. Reordering that array changes the meaning of the stored bits.
    for (std::size_t k = 0; k < std::size(recorded_caps); ++k)
        if (R.is_enabled(recorded_caps[k])) s.caps |= 1u << k;
    return s;
}

// glxColor4f stores its values as given, so they are brought into 0 to 1 here before packing.
// make_color4f passes its arguments on without this clamp.
std::uint32_t vertex_colour_packed() {
    const GlxColor& c = rec().vertex_color;
    auto unit = [](float f) { return std::clamp(f, 0.0f, 1.0f); };
    return glx_pack_color_gl(unit(c.r), unit(c.g), unit(c.b), unit(c.a));
}

// Vertex k of an array draw, with the model-view applied.
RecordedVertex array_vertex(unsigned type, const float* v, int n, int k) {
    // Vertices lie n floats apart, so vertex 2 of a 5-float layout starts at float 10.
    const float* p = v + std::size_t(k) * std::size_t(n);
    RecordedVertex out;
    float eye[3] = {0, 0, 0};
    // Uses the top of the model-view stack even if another matrix mode is selected at the time of
    // the draw.
    rec().model_view.back().apply(p[0], p[1], p[2], eye);
    out.x = eye[0], out.y = eye[1], out.z = eye[2];
    // Offset, in floats, of what follows position and normal. With position, colour and texture
    // the colour is at 3 and the coordinates at 4 and 5; a normal moves these to 6, 7 and 8.
    int at = (type & GLX_BIT_POSITION ? 3 : 0) + (type & GLX_BIT_NORMAL ? 3 : 0);
    out.colour = vertex_colour_packed();
    // The colour is four packed bytes in one float's slot, so its bits are copied rather than
    // converted. If the masked bits are not exactly GLX_BIT_COLOR, the current vertex colour set
    // above stays.
    if ((type & GLX_BIT_COLOR_PLACE_HOLDER) == GLX_BIT_COLOR) std::memcpy(&out.colour, p + at, 4);
    // The slot is stepped over whenever the colour bit is set, even if its content was not used,
    // so the texture coordinates are still found.
    if (type & GLX_BIT_COLOR) ++at;
    if (type & GLX_BIT_TEXTURE) out.u = p[at], out.v = p[at + 1];
    return out;
}

void capture_array(unsigned primitive, unsigned type, const float* v, int n, int count, const std::uint16_t* indices,
                   int index_count) {
    // Without a position of three floats there is nothing to transform, so such a draw adds no
    // geometry, though draw_array has already recorded it.
    if (!v || !(type & GLX_BIT_POSITION) || n < 3) return;
    RecordedGeometry g{draw_state(), {}};
    const int total = indices ? index_count : count;
    auto corner = [&](int i) {
        const int k = indices ? int(indices[i]) : i;
        // Indices are not compared with count, so v must hold a vertex for the largest index used.
        if (k < count || indices) g.triangles.push_back(array_vertex(type, v, n, k));
    };
    // Stops when fewer than three corners remain: 7 vertices as separate triangles give those
    // starting at 0 and 3, and the last vertex is dropped. Fans and strips advance by one, so 4
    // vertices give two triangles.
    for (int i = 0; i + 2 < total; i += primitive == GLX_TRIANGLES ? 3 : 1) {
        if (primitive == GLX_TRIANGLES) corner(i), corner(i + 1), corner(i + 2);
        else if (primitive == GLX_TRIANGLE_FAN) corner(0), corner(i + 1), corner(i + 2);
        else if (primitive == GLX_TRIANGLE_STRIP && i % 2 == 0) corner(i), corner(i + 1), corner(i + 2);
        else if (primitive == GLX_TRIANGLE_STRIP) corner(i + 1), corner(i), corner(i + 2);
    }
    // A primitive other than these three is stored too, with its state and no triangles.
    rec().geometry.push_back(std::move(g));
}
// Logged but not counted as a state change.
void color4f(float r, float g, float b, float a) {
    note("glxColor4f");
    rec().vertex_color = {r, g, b, a};
}
void shade_model(unsigned) { state("glxShadeModel"); }
constexpr unsigned GL_AMBIENT = 0x1200;  // not one of the interface's constants
GlxColor color_of(const float* p) { return p ? GlxColor{p[0], p[1], p[2], p[3]} : GlxColor{}; }
void lightfv(unsigned light, unsigned pname, const float* p) {
    state("glxLightfv");
    // Light 0 is the one light whose colours are kept. Calls for other lights, or with null
    // values, are still logged and counted.
    if (light != GLX_LIGHT0 || !p) return;
    if (pname == GL_AMBIENT) rec().lighting.light0_ambient = color_of(p);
    if (pname == GLX_DIFFUSE) rec().lighting.light0_diffuse = color_of(p);
}
void light_modelfv(unsigned pname, const float* p) {
    state("glxLightModelfv");
    if (pname == GLX_LIGHT_MODEL_AMBIENT && p) rec().lighting.model_ambient = color_of(p);
}
void materialfv(unsigned, unsigned pname, const float* p) {
    state("glxMaterialfv");
    if (!p) return;
    // The combined name matches both this test and the next, so one call sets both colours.
    if (pname == GL_AMBIENT || pname == GLX_AMBIENT_AND_DIFFUSE) rec().lighting.material_ambient = color_of(p);
    if (pname == GLX_DIFFUSE || pname == GLX_AMBIENT_AND_DIFFUSE) rec().lighting.material_diffuse = color_of(p);
}
void tex_envi(unsigned, unsigned pname, int param) {
    state("glxTexEnvi");
    if (pname == GLX_TEXTURE_ENV_MODE) rec().lighting.tex_env_mode = param;
}
void tex_parameteri(unsigned, unsigned pname, int param) {
    state("glxTexParameteri");
    // The parameter belongs to the texture bound now, so the bind must come first. The target
    // plays no part in the key.
    rec().texture_parameters[{rec().bound_texture, pname}] = param;
}
void tex_image_2d(unsigned target, int level, unsigned internal_format, int w, int h, int, unsigned format,
                  unsigned type, const void* pixels) {
    note("glxTexImage2D");
    GlxRecorder& R = rec();
    ++R.counters.texture_uploads;
    RecordedTexImage img{R.bound_texture, target, level, internal_format, w, h, format, type, {}};
    const int components = glx_format_components(format);
    // Pixels are kept only for byte data in a format whose size is known. Otherwise the upload is
    // recorded with its sizes and an empty pixel list.
    if (pixels && w > 0 && h > 0 && components > 0 && type == GLX_UNSIGNED_BYTE) {
        // Read as the GL would: each source row starts at the unpack alignment.
        const std::size_t row = std::size_t(w) * std::size_t(components);
        // The source step includes padding, the stored rows do not: 3 RGB pixels at alignment 4
        // are read 12 bytes apart and stored 9 apart.
        const std::size_t stride = aligned_row(row, R.unpack_alignment);
        const auto* src = static_cast<const std::uint8_t*>(pixels);
        img.pixels.resize(row * std::size_t(h));
        for (int y = 0; y < h; ++y) std::memcpy(&img.pixels[std::size_t(y) * row], src + std::size_t(y) * stride, row);
    }
    // The level is copied here before the next line moves the image away, so the two must stay in
    // this order. A repeated upload replaces the level, while the uploads list keeps both.
    R.texture_levels[R.bound_texture][level] = img;
    R.uploads.push_back(std::move(img));
}
void get_tex_image(unsigned, int level, unsigned format, unsigned, void* pixels) {
    note("glxGetTexImage");
    GlxRecorder& R = rec();
    // Looked up with find so that a query does not create an empty texture or level. An unknown
    // texture or level, or a format other than the uploaded one, leaves the caller's buffer
    // unchanged.
    auto t = R.texture_levels.find(R.bound_texture);
    if (t == R.texture_levels.end() || !pixels) return;
    auto l = t->second.find(level);
    if (l == t->second.end() || l->second.format != format) return;
    std::memcpy(pixels, l->second.pixels.data(), l->second.pixels.size());
}
void tex_geni(unsigned, unsigned, int) { state("glxTexGeni"); }
// Names count up from 1 and are not reused after a delete, so 0 can stand for no texture.
unsigned gen_one_texture() {
    note("glxGenOneTexture");
    unsigned n = rec().next_texture++;
    rec().live_textures.insert(n);
    return n;
}
void delete_one_texture(unsigned name) {
    note("glxDeleteOneTexture");
    GlxRecorder& R = rec();
    R.live_textures.erase(name);
    R.texture_levels.erase(name);
    // Deleting the bound texture unbinds it, so later draws do not report a dead name. Its entries
    // in the uploads list remain.
    if (R.bound_texture == name) R.bound_texture = 0;
}
void bind_texture(unsigned, unsigned name) {
    state("glxBindTexture");
    rec().bound_texture = name;
}
void draw_array(unsigned primitive, unsigned type, const float* v, int n, int count, const std::uint16_t* indices,
                int index_count) {
    note("glxDrawArray");
    GlxRecorder& R = rec();
    ++R.counters.draws;
    const int sent = indices ? index_count : count;
    R.counters.vertices += sent;
    // State is stored by value, so later calls do not alter what this draw reports. Indexed draws
    // count their indices: 4 vertices with 6 indices are recorded as 6.
    RecordedDraw d{primitive, type, n, sent, indices != nullptr, {}, R.bound_texture, R.vertex_color,
                   draw_state().caps, R.is_enabled(GLX_LIGHT0), R.lighting};
    if (v && n > 0 && count > 0) d.first_vertex.assign(v, v + n);
    R.draws.push_back(std::move(d));
    if (R.capture_geometry) capture_array(primitive, type, v, n, count, indices, index_count);
}
void draw_rect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1) {
    note("glxDrawRect");
    GlxRecorder& R = rec();
    ++R.counters.draws;
    R.counters.vertices += 4;
    // Recorded like a fan of four vertices of five floats: x, y, a zero z, u and v.
    R.draws.push_back({GLX_TRIANGLE_FAN, GLX_BIT_POSITION | GLX_BIT_TEXTURE, 5, 4, false, {x0, y0, 0, u0, v0},
                       R.bound_texture, R.vertex_color, draw_state().caps, R.is_enabled(GLX_LIGHT0), R.lighting});
    if (R.capture_geometry) {
        // The corners run around the rectangle, so the fan splits it into triangles 0, 1, 2 and 0,
        // 2, 3, which share the diagonal.
        const float fan[] = {x0, y0, 0, u0, v0, x0, y1, 0, u0, v1, x1, y1, 0, u1, v1, x1, y0, 0, u1, v0};
        capture_array(GLX_TRIANGLE_FAN, GLX_BIT_POSITION | GLX_BIT_TEXTURE, fan, 5, 4, nullptr, 0);
    }
}
std::uint32_t make_color4f(float r, float g, float b, float a) { return glx_pack_color_gl(r, g, b, a); }
int has_draw_background() { return 0; }
int has_tex_gen() { return (glx_renderer_flags() & GLX_NO_TEXGEN) ? 0 : 1; }
void draw_background(float) { note("glxDrawBackground"); }
void copy_tex_image_2d(unsigned target, int level, unsigned internal_format, int, int, int w, int h, int) {
    note("glxCopyTexImage2D");
    GlxRecorder& R = rec();
    // Only the level's size and format are recorded; no pixels are taken from the frame. The copy
    // is not added to uploads or to the upload counter.
    R.texture_levels[R.bound_texture][level] =
        RecordedTexImage{R.bound_texture, target, level, internal_format, w, h, internal_format, GLX_UNSIGNED_BYTE, {}};
}
void read_buffer(unsigned mode) {
    state("glxReadBuffer");
    rec().read_buffer = mode;
}
void color_blind(int mode) {
    state("glxColorBlind");
    // Modes outside 1 to 8 are stored as 0.
    rec().color_blind_mode = (mode >= 1 && mode <= 8) ? mode : 0;
}
int load_memory_texture_2d(const std::uint8_t* data, int size, int*) {
    note("glxLoadMemoryTexture2D");
    GlxImageLoader loader = glx_image_loader();
    // Without a registered loader the answer is -1. The last parameter is not written to in either
    // case.
    return loader ? loader(data, size, /*GLFW_BUILD_MIPMAPS_BIT*/ 4) : -1;
}
int load_pixels_texture_2d(const std::uint8_t* rgba, int width, int height, int*) {
    note("glxLoadPixelsTexture2D");
    GlxPixelsLoader loader = glx_pixels_loader();
    return loader ? loader(rgba, width, height, /*GLFW_BUILD_MIPMAPS_BIT*/ 4) : -1;
}
int get_available_texture_mem() { return rec().available_texture_memory; }
// The setting is not held in the recorder, so glx_recorder_reset does not restore it.
void set_superlow_resolution(int on) { glx_set_superlow_resolution(on); }
int get_superlow_resolution() { return glx_get_superlow_resolution(); }
// A name counts as resident from glxGenOneTexture until its delete. Binding an invented name does
// not make it so.
int is_texture_resident(unsigned name) { return rec().live_textures.count(name) ? 1 : 0; }
const char* get_string(unsigned name) {
    // The answers point into the recorder's own strings, so they end with a reset or when the
    // string is changed.
    GlxRecorder& R = rec();
    switch (name) {
        case GLX_VENDOR: return R.vendor.c_str();
        case GLX_RENDERER: return R.renderer.c_str();
        case GLX_VERSION: return R.version.c_str();
        case GLX_EXTENSIONS: return R.extensions.c_str();
        default: return nullptr;
    }
}
void pixel_storei(unsigned pname, int param) {
    state("glxPixelStorei");
    // Other alignments are ignored and the old value stays, though the call is still counted as a
    // state change.
    if (param != 1 && param != 2 && param != 4 && param != 8) return;
    if (pname == GLX_UNPACK_ALIGNMENT) rec().unpack_alignment = param;
    if (pname == GLX_PACK_ALIGNMENT) rec().pack_alignment = param;
}
void get_tex_parameteriv(unsigned, unsigned pname, int* params) {
    auto it = rec().texture_parameters.find({rec().bound_texture, pname});
    // A parameter that was not set on the bound texture reads as 0.
    if (params) *params = it == rec().texture_parameters.end() ? 0 : it->second;
}
void get_integerv(unsigned pname, int* params) {
    if (!params) return;
    GlxRecorder& R = rec();
    switch (pname) {
        case GLX_UNPACK_ALIGNMENT: *params = R.unpack_alignment; break;
        case GLX_PACK_ALIGNMENT: *params = R.pack_alignment; break;
        default: *params = 0;
    }
}
void get_floatv(unsigned, float* params) {
    if (params) *params = 0;
}
void read_pixels(int x, int y, int w, int h, unsigned format, unsigned type, void* pixels) {
    note("glxReadPixels");
    GlxRecorder& R = rec();
    const int components = glx_format_components(format);
    // Reads RGB or RGBA bytes; other requests return with the buffer untouched.
    if (!pixels || w <= 0 || h <= 0 || type != GLX_UNSIGNED_BYTE || (components != 3 && components != 4)) return;
    // With 3 RGB pixels and alignment 4 the rows start 12 bytes apart, and the 3 padding bytes of
    // each are not written.
    const std::size_t stride = aligned_row(std::size_t(w) * std::size_t(components), R.pack_alignment);
    auto* out = static_cast<std::uint8_t*>(pixels);
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const int fx = x + col, fy = y + row;
            // Pixels outside the frame read as opaque black, so a rectangle reaching over the
            // edge, or an empty frame, is fine to ask for.
            std::uint8_t px[4] = {0, 0, 0, 255};
            if (fx >= 0 && fy >= 0 && fx < R.frame_width && fy < R.frame_height)
                std::memcpy(px, &R.frame[(std::size_t(fy) * std::size_t(R.frame_width) + std::size_t(fx)) * 4], 4);
            // Copying three components drops the alpha byte.
            std::memcpy(out + std::size_t(row) * stride + std::size_t(col) * std::size_t(components), px,
                        std::size_t(components));
        }
}
void flush() { note("glxFlush"); }
int begin_reduced_target(int divisor) {
    note("glxBeginReducedTarget");
    GlxRecorder& R = rec();
    // Reduced targets do not nest, and a viewport of positive size must have been set first. A
    // refusal answers 0 and changes nothing.
    if (!R.offers_reduced_target || R.reduced_divisor || divisor < 1 || R.viewport[2] <= 0 || R.viewport[3] <= 0) return 0;
    R.reduced_divisor = divisor;
    return 1;
}
void end_reduced_target() {
    note("glxEndReducedTarget");
    GlxRecorder& R = rec();
    // An end without a matching begin is logged and otherwise ignored.
    if (!R.reduced_divisor) return;
    // Cleared before draw_state() is called below, so the laying of the target is recorded as
    // drawn into the frame itself and not into the target.
    R.reduced_divisor = 0;
    if (R.capture_geometry) {
        RecordedGeometry g{draw_state(), {}, true};
        // Texture and blend factors are set for compositing premultiplied colour. The capability
        // bits and the depth mask stay as the caller left them.
        g.state.blend_src = GLX_ONE, g.state.blend_dst = GLX_ONE_MINUS_SRC_ALPHA, g.state.texture = 0;
        R.geometry.push_back(std::move(g));
    }
}

// ---- window and context names
int fake_context_cell;
void* create_context(void* device) {
    note("glxCreateContext");
    // The cell's address serves as a non-null handle and its value is not read. A null device gets
    // no context.
    return device ? &fake_context_cell : nullptr;
}
int make_current(void*, void* context) {
    note("glxMakeCurrent");
    // A null context releases the current one, which also answers 1.
    rec().context_current = context != nullptr;
    return 1;
}
int delete_context(void*) {
    note("glxDeleteContext");
    rec().context_current = false;
    return 1;
}
int swap_buffers() {
    note("glxSwapBuffers");
    ++rec().counters.swaps;
    return rec().swap_answer;
}
int swap_interval(int interval) {
    note("glxSwapIntervalEXT");
    rec().swap_interval = interval;
    return 1;
}
int get_swap_interval() { return rec().swap_interval; }
const char* extensions_ext() { return WSI_EXT_SWAP_CONTROL; }
const char* extensions_arb(void*) { return WSI_EXT_SWAP_CONTROL; }
// Goes through the same lookup as the first query, so glxSwapBuffers is subject to the same
// condition here.
GlxProc get_proc_address(const char* name) { return recording_glx_lookup(name); }

struct Entry {
    const char* name;
    GlxProc proc;
};
// Erases the function's type so that different signatures fit one table. The caller must cast back
// to the exact signature before calling, and the compiler cannot check this, so a changed
// parameter list must be changed on the calling side as well.
template <class F>
GlxProc as_proc(F f) {
    return reinterpret_cast<GlxProc>(f);
}

// Searched from the top by name, so the order does not matter unless a name appears twice.
// glxSwapBuffers is absent because its answer depends on the recorder.
const Entry entries[] = {
    {"glxClearColor", as_proc(clear_color)},
    {"glxClear", as_proc(clear)},
    {"glxAlphaFunc", as_proc(alpha_func)},
    {"glxBlendFunc", as_proc(blend_func)},
    {"glxEnable", as_proc(enable)},
    {"glxDisable", as_proc(disable)},
    {"glxGetError", as_proc(get_error)},
    {"glxHint", as_proc(hint)},
    {"glxClearDepth", as_proc(clear_depth)},
    {"glxDepthFunc", as_proc(depth_func)},
    {"glxDepthMask", as_proc(depth_mask)},
    {"glxMatrixMode", as_proc(matrix_mode)},
    {"glxPerspective", as_proc(perspective)},
    {"glxViewport", as_proc(viewport)},
    {"glxPushMatrix", as_proc(push_matrix)},
    {"glxPopMatrix", as_proc(pop_matrix)},
    {"glxLoadIdentity", as_proc(load_identity)},
    {"glxScalef", as_proc(scalef)},
    {"glxTranslatef", as_proc(translatef)},
    {"glxRotateZf", as_proc(rotate_zf)},
    {"glxPivotv4fv3f", as_proc(pivotv4fv3f)},
    {"glxColor4f", as_proc(color4f)},
    {"glxShadeModel", as_proc(shade_model)},
    {"glxLightfv", as_proc(lightfv)},
    {"glxLightModelfv", as_proc(light_modelfv)},
    {"glxMaterialfv", as_proc(materialfv)},
    {"glxTexEnvi", as_proc(tex_envi)},
    {"glxTexParameteri", as_proc(tex_parameteri)},
    {"glxTexImage2D", as_proc(tex_image_2d)},
    {"glxGetTexImage", as_proc(get_tex_image)},
    {"glxTexGeni", as_proc(tex_geni)},
    {"glxGenOneTexture", as_proc(gen_one_texture)},
    {"glxDeleteOneTexture", as_proc(delete_one_texture)},
    {"glxBindTexture", as_proc(bind_texture)},
    {"glxDrawArray", as_proc(draw_array)},
    {"glxDrawRect", as_proc(draw_rect)},
    {"glxMakeColor4f", as_proc(make_color4f)},
    {"glxHasDrawBackground", as_proc(has_draw_background)},
    {"glxHasTexGen", as_proc(has_tex_gen)},
    {"glxDrawBackground", as_proc(draw_background)},
    {"glxCopyTexImage2D", as_proc(copy_tex_image_2d)},
    {"glxReadBuffer", as_proc(read_buffer)},
    {"glxColorBlind", as_proc(color_blind)},
    {"glxLoadMemoryTexture2D", as_proc(load_memory_texture_2d)},
    {"glxLoadPixelsTexture2D", as_proc(load_pixels_texture_2d)},
    {"glxGetAvailableTextureMem", as_proc(get_available_texture_mem)},
    {"glxSetSuperlowResolution", as_proc(set_superlow_resolution)},
    {"glxGetSuperlowResolution", as_proc(get_superlow_resolution)},
    {"glxIsTextureResident", as_proc(is_texture_resident)},
    {"glxGetString", as_proc(get_string)},
    {"glxPixelStorei", as_proc(pixel_storei)},
    {"glxGetTexParameteriv", as_proc(get_tex_parameteriv)},
    {"glxGetIntegerv", as_proc(get_integerv)},
    {"glxGetFloatv", as_proc(get_floatv)},
    {"glxReadPixels", as_proc(read_pixels)},
    {"glxFlush", as_proc(flush)},
    {"glxBeginReducedTarget", as_proc(begin_reduced_target)},
    {"glxEndReducedTarget", as_proc(end_reduced_target)},
    {"glxGetProcAddress", as_proc(get_proc_address)},
    {"glxCreateContext", as_proc(create_context)},
    {"glxMakeCurrent", as_proc(make_current)},
    {"glxDeleteContext", as_proc(delete_context)},
    {"glxSwapIntervalEXT", as_proc(swap_interval)},
    {"glxGetSwapIntervalEXT", as_proc(get_swap_interval)},
    {"glxGetExtensionsStringEXT", as_proc(extensions_ext)},
    {"glxGetExtensionsStringARB", as_proc(extensions_arb)},
};

}  // namespace

void GlxRecorder::resize_frame(int width, int height) {
    frame_width = std::max(width, 0);
    frame_height = std::max(height, 0);
    // Discards the old picture and leaves transparent black. The buffer stays at width * height *
    // 4 bytes, which the index sums in set_pixel and read_pixels rely on; negative sizes give an
    // empty frame.
    frame.assign(std::size_t(frame_width) * std::size_t(frame_height) * 4, 0);
}

void GlxRecorder::set_pixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (x < 0 || y < 0 || x >= frame_width || y >= frame_height) return;
    // Four bytes a pixel, row after row: in a frame 4 wide, pixel (1, 2) starts at byte (2 * 4 +
    // 1) * 4 = 36.
    std::uint8_t* p = &frame[(std::size_t(y) * std::size_t(frame_width) + std::size_t(x)) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
}

int GlxRecorder::count_calls(std::string_view name) const { return int(std::count(calls.begin(), calls.end(), name)); }

// The pointers go into the uploads list, so another upload or a reset can invalidate them.
std::vector<const RecordedTexImage*> GlxRecorder::uploads_of(unsigned texture) const {
    std::vector<const RecordedTexImage*> out;
    for (const RecordedTexImage& u : uploads)
        if (u.texture == texture) out.push_back(&u);
    return out;
}

GlxRecorder& glx_recorder() { return rec(); }
void glx_recorder_reset() {
    // The old recorder is destroyed here, which ends references from glx_recorder() and pointers
    // from uploads_of. Entries already looked up keep working because they ask rec() again when
    // called.
    recorder_slot() = std::make_unique<GlxRecorder>();
    current_recorder = recorder_slot().get();
}

GlxProc recording_glx_lookup(const char* name) {
    if (!name) return nullptr;
    // The flag is read at lookup time, so it must be set before the name is asked for. Clearing it
    // later does not take back a pointer already given out.
    if (std::strcmp(name, "glxSwapBuffers") == 0) return rec().offers_swap_buffers ? as_proc(swap_buffers) : nullptr;
    for (const Entry& e : entries)
        if (std::strcmp(e.name, name) == 0) return e.proc;
    return nullptr;
}

int glx_format_components(unsigned format) {
    switch (format) {
        case GLX_RGBA: return 4;
        case GLX_RGB: return 3;
        case 0x190A: return 2;  // luminance-alpha
        case GLX_ALPHA:
        case GLX_LUMINANCE: return 1;
        // With 0, tex_image_2d keeps no pixels and read_pixels returns without writing.
        default: return 0;
    }
}

}  // namespace korvel
