/*
 * Binds the drawing interface to one back end and keeps the little state that belongs to no back
 * end. A caller passes its flags to glx_lookup_for() for a name lookup, then hands both to
 * glx_fill_table(), which resolves the entries one by one; until then the glx... calls find null
 * slots. The renderer flags, the current colour with its stack and the installed image callbacks
 * are plain globals without locking. Colours set through glxColor4fSet() are recorded here and
 * then forwarded through the table.
 */
#include "platform/render/glx.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/render/d3d_backend.hpp"
#include "platform/render/opengl_backend.hpp"
#include "platform/render/sphere_map_scale.hpp"

namespace korvel {

GlxTable glx_table{};
GlxReducedTarget glx_reduced_target{};

// The order repeats the member order of GlxTable. glx_fill_table() does not read this array but
// spells each name again, so a new entry has to be added to the struct, to this list and to the
// fill. A name left out here would leave a null at the end of the array without a compile error.
const char* const glx_table_names[GLX_TABLE_SIZE] = {
    "glxClearColor", "glxClear", "glxAlphaFunc", "glxBlendFunc", "glxEnable", "glxDisable", "glxGetError",
    "glxHint", "glxClearDepth", "glxDepthFunc", "glxDepthMask", "glxMatrixMode", "glxPerspective",
    "glxViewport", "glxPushMatrix", "glxPopMatrix", "glxLoadIdentity", "glxScalef", "glxTranslatef",
    "glxRotateZf", "glxPivotv4fv3f", "glxColor4f", "glxShadeModel", "glxLightfv", "glxLightModelfv",
    "glxMaterialfv", "glxTexEnvi", "glxTexParameteri", "glxTexImage2D", "glxGetTexImage", "glxTexGeni",
    "glxGenOneTexture", "glxDeleteOneTexture", "glxBindTexture", "glxDrawArray", "glxDrawRect",
    "glxMakeColor4f", "glxHasDrawBackground", "glxHasTexGen", "glxDrawBackground", "glxCopyTexImage2D",
    "glxReadBuffer", "glxColorBlind", "glxLoadMemoryTexture2D", "glxLoadPixelsTexture2D", "glxGetAvailableTextureMem",
    "glxSetSuperlowResolution", "glxGetSuperlowResolution", "glxIsTextureResident", "glxGetString",
    "glxPixelStorei", "glxGetTexParameteriv", "glxGetIntegerv", "glxGetFloatv",
};

const char* const glx_window_names[14] = {
    "glxGetProcAddress", "glxDeleteContext", "glxCreateContext", "glxMakeCurrent", "glxSwapBuffers",
    "glxSwapIntervalEXT", "glxGetSwapIntervalEXT", "glxChoosePixelFormatARB", "glxGetPixelFormatAttribivARB",
    "glxGetPixelFormatAttribfvARB", "glxGetExtensionsStringEXT", "glxGetExtensionsStringARB",
    "glxSetPixelFormat", "glxChangeDisplaySettings",
};

namespace {

unsigned renderer_flags = 0;
GlxColor current_color;
GlxColor color_stack[GLX_COLOR_STACK_DEPTH];
// Count of saved colours and also the index of the next free slot; it stays within 0 ..
// GLX_COLOR_STACK_DEPTH.
int color_depth = 0;
GlxImageLoader image_loader = nullptr;
GlxImageDecoder image_decoder = nullptr;
GlxPixelsLoader pixels_loader = nullptr;
float (*sphere_map_color_scale)() = nullptr;

// The back end of each value of the renderer field; a Direct3D one only where its device
// can be had.
GlxLookup lookup_of_renderer(unsigned renderer) {
    if (renderer == GLX_OPENGL) return opengl_glx_lookup;
    if (renderer == GLX_DX9) return d3d_available(d3d::Version::Nine) ? d3d9_glx_lookup : nullptr;
    if (renderer == GLX_DX8 || renderer == GLX_DX7) return d3d_available(d3d::Version::Eight) ? d3d8_glx_lookup : nullptr;
    return nullptr;
}

// A float converted to an integer after clamping into range, so that out-of-range
// colour components wrap like the narrow integers they end in instead of being undefined.
std::int32_t truncate_clamped(double v, double lo, double hi) {
    // NaN fails both comparisons below and would reach the integer conversion unclamped, which is
    // undefined.
    if (std::isnan(v)) return 0;
    return std::int32_t(v < lo ? lo : v > hi ? hi : v);
}

}  // namespace

// Only the low three bits choose. A known renderer without its device falls back to OpenGL's full
// lookup, while the values 0, 5, 6 and 7 get the window-system one. The unknown-renderer message
// prints the whole flags word: 0x105 selects renderer 5 but is reported as 261.
GlxLookup glx_lookup_for(unsigned flags) {
    unsigned renderer = flags & GLX_RENDERER_MASK;
    if (renderer >= GLX_DX7 && renderer <= GLX_DX9) {
        if (GlxLookup l = lookup_of_renderer(renderer)) return l;
        std::fprintf(stderr, "GLX: Renderer %u is not available on this system, using OpenGL\n", renderer);
        return opengl_glx_lookup;
    }
    if (renderer == GLX_OPENGL) return opengl_glx_lookup;
    std::fprintf(stderr, "GLX: Unknown renderer %d\n", int(flags));
    return opengl_window_system_lookup;
}

// The flags are stored before the first lookup, so a lookup that reads them sees the new value.
// The current colour and its stack are left alone: they survive a change of back end, and the new
// one is not told the colour here.
void glx_fill_table(unsigned flags, GlxLookup lookup) {
    renderer_flags = flags;
    glx_table = GlxTable{};
    // The cast gives the untyped answer the slot's own signature. Nothing checks that they agree,
    // so the back end's function must have exactly the type declared in the table. A null answer
    // is stored too and marks the entry as absent.
    auto ask = [lookup]<class F>(F& slot, const char* name) { slot = reinterpret_cast<F>(lookup(name)); };
    GlxTable& t = glx_table;
    ask(t.glxClearColor, "glxClearColor");
    ask(t.glxClearDepth, "glxClearDepth");
    ask(t.glxClear, "glxClear");
    ask(t.glxAlphaFunc, "glxAlphaFunc");
    ask(t.glxBlendFunc, "glxBlendFunc");
    ask(t.glxDepthFunc, "glxDepthFunc");
    ask(t.glxDepthMask, "glxDepthMask");
    ask(t.glxEnable, "glxEnable");
    ask(t.glxDisable, "glxDisable");
    ask(t.glxGetError, "glxGetError");
    ask(t.glxViewport, "glxViewport");
    ask(t.glxMatrixMode, "glxMatrixMode");
    ask(t.glxPerspective, "glxPerspective");
    ask(t.glxPushMatrix, "glxPushMatrix");
    ask(t.glxPopMatrix, "glxPopMatrix");
    ask(t.glxLoadIdentity, "glxLoadIdentity");
    ask(t.glxScalef, "glxScalef");
    ask(t.glxTranslatef, "glxTranslatef");
    ask(t.glxRotateZf, "glxRotateZf");
    ask(t.glxPivotv4fv3f, "glxPivotv4fv3f");
    ask(t.glxColor4f, "glxColor4f");
    ask(t.glxMakeColor4f, "glxMakeColor4f");
    ask(t.glxShadeModel, "glxShadeModel");
    ask(t.glxLightfv, "glxLightfv");
    ask(t.glxLightModelfv, "glxLightModelfv");
    ask(t.glxMaterialfv, "glxMaterialfv");
    ask(t.glxTexEnvi, "glxTexEnvi");
    ask(t.glxTexParameteri, "glxTexParameteri");
    ask(t.glxTexGeni, "glxTexGeni");
    ask(t.glxHint, "glxHint");
    ask(t.glxGenOneTexture, "glxGenOneTexture");
    ask(t.glxDeleteOneTexture, "glxDeleteOneTexture");
    ask(t.glxBindTexture, "glxBindTexture");
    ask(t.glxTexImage2D, "glxTexImage2D");
    ask(t.glxCopyTexImage2D, "glxCopyTexImage2D");
    ask(t.glxReadBuffer, "glxReadBuffer");
    ask(t.glxGetTexImage, "glxGetTexImage");
    ask(t.glxDrawArray, "glxDrawArray");
    ask(t.glxDrawRect, "glxDrawRect");
    ask(t.glxGetString, "glxGetString");
    ask(t.glxGetIntegerv, "glxGetIntegerv");
    ask(t.glxPixelStorei, "glxPixelStorei");
    ask(t.glxGetTexParameteriv, "glxGetTexParameteriv");
    ask(t.glxGetIntegerv, "glxGetIntegerv");
    ask(t.glxGetFloatv, "glxGetFloatv");
    ask(t.glxHasDrawBackground, "glxHasDrawBackground");
    ask(t.glxDrawBackground, "glxDrawBackground");
    ask(t.glxHasDrawBackground, "glxHasDrawBackground");
    ask(t.glxHasTexGen, "glxHasTexGen");
    ask(t.glxColorBlind, "glxColorBlind");
    ask(t.glxLoadMemoryTexture2D, "glxLoadMemoryTexture2D");
    ask(t.glxLoadPixelsTexture2D, "glxLoadPixelsTexture2D");
    ask(t.glxGetAvailableTextureMem, "glxGetAvailableTextureMem");
    ask(t.glxSetSuperlowResolution, "glxSetSuperlowResolution");
    ask(t.glxGetSuperlowResolution, "glxGetSuperlowResolution");
    ask(t.glxIsTextureResident, "glxIsTextureResident");
    glx_reduced_target = GlxReducedTarget{};
    ask(glx_reduced_target.glxBeginReducedTarget, "glxBeginReducedTarget");
    ask(glx_reduced_target.glxEndReducedTarget, "glxEndReducedTarget");
    ask(sphere_map_color_scale, "glxGetSphereMapColorScale");
}

// The fallback of 1 leaves a colour multiplied by it unchanged.
float glx_sphere_map_color_scale() { return sphere_map_color_scale ? sphere_map_color_scale() : 1.0f; }

unsigned glx_renderer_flags() { return renderer_flags; }

// The installed image loader, decoder and pixels loader stay in place. Old stack contents remain
// in memory but cannot be reached once the depth is 0.
void glx_reset() {
    glx_table = GlxTable{};
    glx_reduced_target = GlxReducedTarget{};
    sphere_map_color_scale = nullptr;
    renderer_flags = 0;
    current_color = {};
    color_depth = 0;
}

// The factor 255.9 lets 1.0 reach 255 and turns 0.5 into 127 (127.95 truncated). Outside that
// range the low byte of a 16-bit value is kept: 1.5 gives 383, which becomes 127, and -0.5 gives
// -127, which becomes 129.
std::uint32_t glx_pack_color_gl(float r, float g, float b, float a) {
    auto byte = [](float c) {
        const double v = double(c) * 255.9;
        // A component in 0 .. 1, as nearly all are, is its own byte.
        if (v >= 0.0 && v < 256.0) return std::uint32_t(v);
        return std::uint32_t(std::uint16_t(std::int16_t(truncate_clamped(v, -32768, 32767)))) & 0xFFu;
    };
    return byte(r) | byte(g) << 8 | byte(b) << 16 | byte(a) << 24;
}

// Orange (1, 0.5, 0, 1) packs to 0xFFFF7F00. Because parts are not masked, a component outside 0
// .. 1 spills into its higher neighbours: a red of 2.0 is 510, or 0x1FE, whose top bit lands in
// the lowest bit of alpha. A negative part sets high bits across everything above it.
std::uint32_t glx_pack_color_d3d(float r, float g, float b, float a) {
    auto part = [](float c) { return std::uint32_t(truncate_clamped(double(c) * 255.0, -2147483648.0, 2147483647.0)); };
    return part(a) << 24 | part(r) << 16 | part(g) << 8 | part(b);
}

// Changes the stored flag and nothing else, so glx_renderer_flags() reports it from then on; no
// texture is touched here.
void glx_set_superlow_resolution(int on) {
    renderer_flags = on ? (renderer_flags | GLX_HALF_MIPMAP) : (renderer_flags & ~GLX_HALF_MIPMAP);
}

int glx_get_superlow_resolution() { return (renderer_flags & GLX_HALF_MIPMAP) ? 1 : 0; }

// Widens a 3x3 colour matrix to 4x4 with the last row and column of the identity, so alpha passes
// through and nothing is added to the colour.
#define KORVEL_CB(a, b, c, d, e, f, g, h, i) {a, b, c, 0, d, e, f, 0, g, h, i, 0, 0, 0, 0, 1}
// Matrix 0 is the identity. The three weights of each row add up to 1 (0.999 in the very last), so
// greys keep their brightness. Matrix 7 has three equal rows and therefore yields pure grey.
const float glx_color_blind_matrices[9][16] = {
    KORVEL_CB(1, 0, 0, 0, 1, 0, 0, 0, 1),
    KORVEL_CB(0.567f, 0.433f, 0, 0.558f, 0.442f, 0, 0, 0.242f, 0.758f),
    KORVEL_CB(0.817f, 0.183f, 0, 0.333f, 0.667f, 0, 0, 0.125f, 0.875f),
    KORVEL_CB(0.625f, 0.375f, 0, 0.7f, 0.3f, 0, 0, 0.3f, 0.7f),
    KORVEL_CB(0.8f, 0.2f, 0, 0.258f, 0.742f, 0, 0, 0.142f, 0.858f),
    KORVEL_CB(0.95f, 0.05f, 0, 0, 0.433f, 0.567f, 0, 0.475f, 0.525f),
    KORVEL_CB(0.967f, 0.033f, 0, 0, 0.733f, 0.267f, 0, 0.183f, 0.817f),
    KORVEL_CB(0.299f, 0.587f, 0.114f, 0.299f, 0.587f, 0.114f, 0.299f, 0.587f, 0.114f),
    KORVEL_CB(0.618f, 0.32f, 0.062f, 0.163f, 0.775f, 0.062f, 0.163f, 0.32f, 0.516f),
};
#undef KORVEL_CB

// Use this rather than glxColor4f() when the colour will later be modulated or pushed: a direct
// glxColor4f() call reaches the back end but leaves the recorded colour stale.
void glxColor4fSet(float r, float g, float b, float a) {
    current_color = {r, g, b, a};
    glxColor4f(r, g, b, a);
}

// The product becomes the new current colour, so calls compound: modulating by 0.5 twice leaves a
// quarter. Bracket it with push and pop to undo it. Results are not clamped.
void glxModulateColor4f(float r, float g, float b, float a) {
    const GlxColor c = current_color;
    glxColor4fSet(c.r * r, c.g * g, c.b * b, c.a * a);
}

// A refused push must not be matched by a pop, which would take the colour saved by an outer
// caller.
int glxPushColor() {
    if (color_depth >= GLX_COLOR_STACK_DEPTH) return 0;
    color_stack[color_depth++] = current_color;
    return 1;
}

// The back end goes on drawing with the colour it had until the next set; glxModulateColor4f(1, 1,
// 1, 1) sends it the restored one.
int glxPopColor() {
    if (color_depth == 0) return 0;
    current_color = color_stack[--color_depth];
    return 1;
}

GlxColor glx_current_color() { return current_color; }

// Each install replaces the previous callback, and passing null removes it.
void glx_install_image_loader(GlxImageLoader loader) { image_loader = loader; }
GlxImageLoader glx_image_loader() { return image_loader; }
void glx_install_image_decoder(GlxImageDecoder decoder) { image_decoder = decoder; }
GlxImageDecoder glx_image_decoder() { return image_decoder; }
void glx_install_pixels_loader(GlxPixelsLoader loader) { pixels_loader = loader; }
GlxPixelsLoader glx_pixels_loader() { return pixels_loader; }
// Needs both the back end's entry and an installed uploader, so it is false before the table is
// filled, whatever has been installed.
bool glx_takes_decoded_pictures() { return glx_table.glxLoadPixelsTexture2D && pixels_loader; }

}  // namespace korvel
