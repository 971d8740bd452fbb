// The drawing interface. Every pixel the game draws goes through these glx... entries.
// They have no implementation of their own: glx_fill_table() asks one back end for each
// entry by name and keeps the answers in one table, so choosing a back end is choosing one
// name lookup. Constants carry the OpenGL enumeration values whatever the back end.
//
// The interface itself keeps the renderer flags and the current colour with its stack.
// Main thread only.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

namespace korvel {

// ---- renderer flags: the low three bits pick the back end, the rest are options
inline constexpr unsigned GLX_OPENGL = 1;
inline constexpr unsigned GLX_DX7 = 2;  // served by the Direct3D 8 back end
inline constexpr unsigned GLX_DX8 = 3;
inline constexpr unsigned GLX_DX9 = 4;
inline constexpr unsigned GLX_RENDERER_MASK = 7;
inline constexpr unsigned GLX_NO_INTERVAL = 0x8;
inline constexpr unsigned GLX_NO_TEXGEN = 0x10;
inline constexpr unsigned GLX_NO_HARDWARE_CLIPPING = 0x20;
inline constexpr unsigned GLX_NO_AUTO_MIPMAPS = 0x40;
inline constexpr unsigned GLX_POW2_RESTRICTION = 0x80;
inline constexpr unsigned GLX_HALF_MIPMAP = 0x100;  // super-low resolution: textures at half size
inline constexpr unsigned GLX_RED_MIPMAP = 0x200;
inline constexpr unsigned GLX_GRID_SPRITES = 0x400;
inline constexpr unsigned GLX_NO_FPU_PRESERVE = 0x800;
inline constexpr unsigned GLX_SOFTWARE_RENDERING = 0x1000;

// ---- what a swap answers about the device
inline constexpr int GLX_RELOAD_TEXTURES = 1;    // every texture must be uploaded again
inline constexpr int GLX_UNAVAILABLE = 2;        // the device cannot draw now
inline constexpr int GLX_CREATE_NEW_DEVICE = 4;  // the device must be created anew

// ---- vertex format bits; a vertex is position, normal, colour, texture in that order
inline constexpr unsigned GLX_BIT_POSITION = 0x2;  // 3 floats
inline constexpr unsigned GLX_BIT_NORMAL = 0x10;   // 3 floats
inline constexpr unsigned GLX_BIT_COLOR = 0x40;    // one packed colour in a float slot
inline constexpr unsigned GLX_BIT_TEXTURE = 0x100;  // 2 floats
inline constexpr unsigned GLX_BIT_COLOR_PLACE_HOLDER = 0x1040;  // the slot is there, unused

// ---- OpenGL enumeration values that travel through the interface
inline constexpr unsigned GLX_PERSPECTIVE_CORRECTION_HINT = 0x0C50;
inline constexpr unsigned GLX_NICEST = 0x1102;
inline constexpr unsigned GLX_SMOOTH = 0x1D01;
inline constexpr unsigned GLX_TRIANGLE_FAN = 6;
inline constexpr unsigned GLX_TRIANGLE_STRIP = 5;
inline constexpr unsigned GLX_TRIANGLES = 4;
inline constexpr unsigned GLX_COLOR_BUFFER_BIT = 0x4000;
inline constexpr unsigned GLX_DEPTH_BUFFER_BIT = 0x100;
inline constexpr unsigned GLX_ALPHA_TEST = 0x0BC0;
inline constexpr unsigned GLX_BLEND = 0x0BE2;
inline constexpr unsigned GLX_DEPTH_TEST = 0x0B71;
inline constexpr unsigned GLX_LIGHTING = 0x0B50;
inline constexpr unsigned GLX_NORMALIZE = 0x0BA1;
// Leaves out the triangles that turn their back (clockwise on the screen) to the viewer.
inline constexpr unsigned GLX_CULL_FACE = 0x0B44;
inline constexpr unsigned GLX_TEXTURE_2D = 0x0DE1;
inline constexpr unsigned GLX_TEXTURE_GEN_S = 0x0C60;
inline constexpr unsigned GLX_TEXTURE_GEN_T = 0x0C61;
inline constexpr unsigned GLX_LEQUAL = 0x0203;
inline constexpr unsigned GLX_GREATER = 0x0204;
inline constexpr unsigned GLX_TRUE = 1;
inline constexpr unsigned GLX_FALSE = 0;
inline constexpr unsigned GLX_ONE = 1;
inline constexpr unsigned GLX_ONE_MINUS_SRC_ALPHA = 0x0303;
inline constexpr unsigned GLX_SRC_ALPHA = 0x0302;
inline constexpr unsigned GLX_ONE_MINUS_SRC_COLOR = 0x0301;
inline constexpr unsigned GLX_MODELVIEW = 0x1700;
inline constexpr unsigned GLX_PROJECTION = 0x1701;
inline constexpr unsigned GLX_TEXTURE = 0x1702;
inline constexpr unsigned GLX_LIGHT_MODEL_AMBIENT = 0x0B53;
inline constexpr unsigned GLX_LIGHT0 = 0x4000;
inline constexpr unsigned GLX_POSITION = 0x1203;
inline constexpr unsigned GLX_DIFFUSE = 0x1201;
inline constexpr unsigned GLX_SPECULAR = 0x1202;
inline constexpr unsigned GLX_AMBIENT_AND_DIFFUSE = 0x1602;
inline constexpr unsigned GLX_FRONT_AND_BACK = 0x0408;
inline constexpr unsigned GLX_MODULATE = 0x2100;
inline constexpr unsigned GLX_TEXTURE_ENV = 0x2300;
inline constexpr unsigned GLX_TEXTURE_ENV_MODE = 0x2200;
inline constexpr unsigned GLX_LINEAR = 0x2601;
inline constexpr unsigned GLX_LINEAR_MIPMAP_NEAREST = 0x2701;
inline constexpr unsigned GLX_LINEAR_MIPMAP_LINEAR = 0x2703;
inline constexpr unsigned GLX_TEXTURE_MAG_FILTER = 0x2800;
inline constexpr unsigned GLX_TEXTURE_MIN_FILTER = 0x2801;
inline constexpr unsigned GLX_TEXTURE_WRAP_S = 0x2802;
inline constexpr unsigned GLX_TEXTURE_WRAP_T = 0x2803;
inline constexpr unsigned GLX_CLAMP = 0x2900;
inline constexpr unsigned GLX_REPEAT = 0x2901;
inline constexpr unsigned GLX_S = 0x2000;
inline constexpr unsigned GLX_T = 0x2001;
inline constexpr unsigned GLX_TEXTURE_GEN_MODE = 0x2500;
inline constexpr unsigned GLX_SPHERE_MAP = 0x2402;
inline constexpr unsigned GLX_RGBA = 0x1908;
inline constexpr unsigned GLX_UNSIGNED_BYTE = 0x1401;
inline constexpr unsigned GLX_FRONT = 0x0404;
inline constexpr unsigned GLX_BACK = 0x0405;

// Further OpenGL values the window layer and the image path pass through glxGetString,
// glxGetIntegerv, glxPixelStorei and glxTexParameteri.
inline constexpr unsigned GLX_VENDOR = 0x1F00;
inline constexpr unsigned GLX_RENDERER = 0x1F01;
inline constexpr unsigned GLX_VERSION = 0x1F02;
inline constexpr unsigned GLX_EXTENSIONS = 0x1F03;
inline constexpr unsigned GLX_UNPACK_ALIGNMENT = 0x0CF5;
inline constexpr unsigned GLX_PACK_ALIGNMENT = 0x0D05;
inline constexpr unsigned GLX_GENERATE_MIPMAP = 0x8191;
inline constexpr unsigned GLX_ALPHA = 0x1906;
inline constexpr unsigned GLX_RGB = 0x1907;
inline constexpr unsigned GLX_LUMINANCE = 0x1909;
inline constexpr unsigned GLX_UNSIGNED_SHORT = 0x1403;

// ---- the entry table, in its fixed order
struct GlxTable {
    void (*glxClearColor)(float r, float g, float b, float a);
    void (*glxClear)(unsigned mask);
    void (*glxAlphaFunc)(unsigned func, float ref);
    void (*glxBlendFunc)(unsigned src, unsigned dst);
    void (*glxEnable)(unsigned cap);
    void (*glxDisable)(unsigned cap);
    unsigned (*glxGetError)();
    void (*glxHint)(unsigned target, unsigned mode);
    void (*glxClearDepth)(double depth);
    void (*glxDepthFunc)(unsigned func);
    void (*glxDepthMask)(unsigned char flag);
    void (*glxMatrixMode)(unsigned mode);
    void (*glxPerspective)(double fovy_degrees, double aspect, double near_plane, double far_plane);
    void (*glxViewport)(int x, int y, int width, int height);
    void (*glxPushMatrix)();
    void (*glxPopMatrix)();
    void (*glxLoadIdentity)();
    void (*glxScalef)(float x, float y, float z);
    void (*glxTranslatef)(float x, float y, float z);
    void (*glxRotateZf)(float degrees);
    void (*glxPivotv4fv3f)(const float* q_wxyz, const float* t_xyz);
    void (*glxColor4f)(float r, float g, float b, float a);
    void (*glxShadeModel)(unsigned mode);
    void (*glxLightfv)(unsigned light, unsigned pname, const float* params);
    void (*glxLightModelfv)(unsigned pname, const float* params);
    void (*glxMaterialfv)(unsigned face, unsigned pname, const float* params);
    void (*glxTexEnvi)(unsigned target, unsigned pname, int param);
    void (*glxTexParameteri)(unsigned target, unsigned pname, int param);
    void (*glxTexImage2D)(unsigned target, int level, unsigned internal_format, int width, int height, int border,
                          unsigned format, unsigned type, const void* pixels);
    void (*glxGetTexImage)(unsigned target, int level, unsigned format, unsigned type, void* pixels);
    void (*glxTexGeni)(unsigned coord, unsigned pname, int param);
    unsigned (*glxGenOneTexture)();
    void (*glxDeleteOneTexture)(unsigned name);
    void (*glxBindTexture)(unsigned target, unsigned name);
    // Draws vertex_count vertices of vertex_size floats each, or index_count indices when
    // indices is not null.
    void (*glxDrawArray)(unsigned primitive, unsigned vertex_type, const float* vertices, int vertex_size,
                         int vertex_count, const std::uint16_t* indices, int index_count);
    void (*glxDrawRect)(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1);
    // The packed colour as a 32-bit pattern in the running back end's layout.
    std::uint32_t (*glxMakeColor4f)(float r, float g, float b, float a);
    int (*glxHasDrawBackground)();
    int (*glxHasTexGen)();
    void (*glxDrawBackground)(float scale);
    void (*glxCopyTexImage2D)(unsigned target, int level, unsigned internal_format, int x, int y, int width,
                              int height, int border);
    void (*glxReadBuffer)(unsigned mode);
    void (*glxColorBlind)(int mode);
    // Decodes a JPEG or PNG held in memory into the bound texture: 1 done, 0 no window,
    // -1 the bytes did not decode.
    int (*glxLoadMemoryTexture2D)(const std::uint8_t* data, int size, int* dimensions);
    // The same with the pixels decoded ahead: RGBA, 4 bytes a pixel, first row first.
    int (*glxLoadPixelsTexture2D)(const std::uint8_t* rgba, int width, int height, int* dimensions);
    int (*glxGetAvailableTextureMem)();
    void (*glxSetSuperlowResolution)(int on);
    int (*glxGetSuperlowResolution)();
    int (*glxIsTextureResident)(unsigned name);
    const char* (*glxGetString)(unsigned name);
    void (*glxPixelStorei)(unsigned pname, int param);
    void (*glxGetTexParameteriv)(unsigned target, unsigned pname, int* params);
    void (*glxGetIntegerv)(unsigned pname, int* params);
    void (*glxGetFloatv)(unsigned pname, float* params);
};
inline constexpr int GLX_TABLE_SIZE = 54;
static_assert(sizeof(GlxTable) == GLX_TABLE_SIZE * sizeof(void (*)()));

// A back end's one name lookup: the entry of that name, or null when it has none.
using GlxProc = void (*)();
using GlxLookup = GlxProc (*)(const char* name);

// The 53 table names in table order, and the 14 window and context names that only the
// window layer asks for.
extern const char* const glx_table_names[GLX_TABLE_SIZE];
extern const char* const glx_window_names[14];

// The table every glx... call goes through. Slots are null before glx_fill_table() and
// where the back end has no such entry; the calls below then do nothing and answer 0.
extern GlxTable glx_table;

// The lookup of the back end the flags name. An unknown renderer prints
// "GLX: Unknown renderer <flags>" and answers the OpenGL back end's window-system lookup,
// which leaves nearly every slot empty so that the window layer refuses to start. A
// Direct3D renderer where this system has no such device says so and answers OpenGL's
// lookup.
GlxLookup glx_lookup_for(unsigned flags);

// Keeps the flags and fills the table from the lookup, in the interface's fixed order.
void glx_fill_table(unsigned flags, GlxLookup lookup);

// The flags kept by glx_fill_table (0 before).
unsigned glx_renderer_flags();

// Empties the table and forgets the flags and the colour state (tests only).
void glx_reset();

// Floats per vertex of a vertex type: 3 position, 3 normal, 1 colour, 2 texture.
constexpr int glxVertexTypeSize(unsigned type) {
    return ((type & GLX_BIT_POSITION) ? 3 : 0) + ((type & GLX_BIT_NORMAL) ? 3 : 0) + ((type & GLX_BIT_COLOR) ? 1 : 0) +
           ((type & GLX_BIT_TEXTURE) ? 2 : 0);
}

// ---- drawing at reduced resolution, where the back end can. Two entries of our own beyond
// the table, asked for by name when the table is filled (null where the back end has none).
// Between begin and end, drawing goes into an offscreen target of the current viewport's
// size divided by `divisor` (rounded up), cleared to transparent black, that holds
// premultiplied colour and coverage: a blended draw adds src * a over (1 - a) of what the
// target holds and a of coverage, an additive draw adds src * a and no coverage. End lays
// the target over the frame in that viewport (target + frame * (1 - coverage)), which for
// those two blendings is the picture the draws would have made in the frame (but where
// light added over a bright frame would have passed white there and not in the target), and draws
// into the frame again. Begin answers 1, or 0 when it cannot (drawing then goes on into the
// frame as before); end after a begin that answered 0 does nothing. Draws in the target
// have no depth buffer and must not test depth.
struct GlxReducedTarget {
    int (*glxBeginReducedTarget)(int divisor) = nullptr;
    void (*glxEndReducedTarget)() = nullptr;
};
extern GlxReducedTarget glx_reduced_target;

// ---- colour packing. Packed colours are bit patterns and must never pass through
// arithmetic: several layouts (white, for one) are NaN patterns as floats.
// OpenGL layout, memory order R G B A: each byte is component * 255.9 truncated.
std::uint32_t glx_pack_color_gl(float r, float g, float b, float a);
// Direct3D layout A<<24 | R<<16 | G<<8 | B: each component * 255.0 truncated, not masked.
std::uint32_t glx_pack_color_d3d(float r, float g, float b, float a);
// The float whose bits are the packed colour, for the colour slot of a vertex.
inline float glx_color_slot(std::uint32_t packed) { return std::bit_cast<float>(packed); }

// ---- shared operations of the renderer flags (every back end answers these)
void glx_set_superlow_resolution(int on);  // sets or clears GLX_HALF_MIPMAP
int glx_get_superlow_resolution();         // 1 when GLX_HALF_MIPMAP is set

// ---- colour-blindness matrices: matrix k (16 floats, row after row) serves mode k
extern const float glx_color_blind_matrices[9][16];

// ---- the current colour, kept by the interface itself
void glxColor4fSet(float r, float g, float b, float a);
void glxModulateColor4f(float r, float g, float b, float a);
int glxPushColor();  // 1, or 0 when 64 colours are stacked already
int glxPopColor();   // 1, or 0 when the stack is empty; the back end's colour is not set
struct GlxColor {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const GlxColor&, const GlxColor&) = default;
};
GlxColor glx_current_color();
inline constexpr int GLX_COLOR_STACK_DEPTH = 64;

// ---- the table entries as calls
inline void glxClearColor(float r, float g, float b, float a) { if (glx_table.glxClearColor) glx_table.glxClearColor(r, g, b, a); }
inline void glxClear(unsigned mask) { if (glx_table.glxClear) glx_table.glxClear(mask); }
inline void glxAlphaFunc(unsigned func, float ref) { if (glx_table.glxAlphaFunc) glx_table.glxAlphaFunc(func, ref); }
inline void glxBlendFunc(unsigned src, unsigned dst) { if (glx_table.glxBlendFunc) glx_table.glxBlendFunc(src, dst); }
inline void glxEnable(unsigned cap) { if (glx_table.glxEnable) glx_table.glxEnable(cap); }
inline void glxDisable(unsigned cap) { if (glx_table.glxDisable) glx_table.glxDisable(cap); }
inline unsigned glxGetError() { return glx_table.glxGetError ? glx_table.glxGetError() : 0; }
inline void glxHint(unsigned target, unsigned mode) { if (glx_table.glxHint) glx_table.glxHint(target, mode); }
inline void glxClearDepth(double depth) { if (glx_table.glxClearDepth) glx_table.glxClearDepth(depth); }
inline void glxDepthFunc(unsigned func) { if (glx_table.glxDepthFunc) glx_table.glxDepthFunc(func); }
inline void glxDepthMask(bool flag) { if (glx_table.glxDepthMask) glx_table.glxDepthMask(flag ? 1 : 0); }
inline void glxMatrixMode(unsigned mode) { if (glx_table.glxMatrixMode) glx_table.glxMatrixMode(mode); }
inline void glxPerspective(double fovy, double aspect, double near_plane, double far_plane) { if (glx_table.glxPerspective) glx_table.glxPerspective(fovy, aspect, near_plane, far_plane); }
inline void glxViewport(int x, int y, int w, int h) { if (glx_table.glxViewport) glx_table.glxViewport(x, y, w, h); }
inline void glxPushMatrix() { if (glx_table.glxPushMatrix) glx_table.glxPushMatrix(); }
inline void glxPopMatrix() { if (glx_table.glxPopMatrix) glx_table.glxPopMatrix(); }
inline void glxLoadIdentity() { if (glx_table.glxLoadIdentity) glx_table.glxLoadIdentity(); }
inline void glxScalef(float x, float y, float z) { if (glx_table.glxScalef) glx_table.glxScalef(x, y, z); }
inline void glxTranslatef(float x, float y, float z) { if (glx_table.glxTranslatef) glx_table.glxTranslatef(x, y, z); }
inline void glxRotateZf(float degrees) { if (glx_table.glxRotateZf) glx_table.glxRotateZf(degrees); }
inline void glxPivotv4fv3f(const float* q, const float* t) { if (glx_table.glxPivotv4fv3f) glx_table.glxPivotv4fv3f(q, t); }
inline void glxColor4f(float r, float g, float b, float a) { if (glx_table.glxColor4f) glx_table.glxColor4f(r, g, b, a); }
inline void glxShadeModel(unsigned mode) { if (glx_table.glxShadeModel) glx_table.glxShadeModel(mode); }
inline void glxLightfv(unsigned light, unsigned pname, const float* p) { if (glx_table.glxLightfv) glx_table.glxLightfv(light, pname, p); }
inline void glxLightModelfv(unsigned pname, const float* p) { if (glx_table.glxLightModelfv) glx_table.glxLightModelfv(pname, p); }
inline void glxMaterialfv(unsigned face, unsigned pname, const float* p) { if (glx_table.glxMaterialfv) glx_table.glxMaterialfv(face, pname, p); }
inline void glxTexEnvi(unsigned target, unsigned pname, int param) { if (glx_table.glxTexEnvi) glx_table.glxTexEnvi(target, pname, param); }
inline void glxTexParameteri(unsigned target, unsigned pname, int param) { if (glx_table.glxTexParameteri) glx_table.glxTexParameteri(target, pname, param); }
inline void glxTexImage2D(unsigned target, int level, unsigned internal_format, int w, int h, int border, unsigned format, unsigned type, const void* pixels) {
    if (glx_table.glxTexImage2D) glx_table.glxTexImage2D(target, level, internal_format, w, h, border, format, type, pixels);
}
inline void glxGetTexImage(unsigned target, int level, unsigned format, unsigned type, void* pixels) { if (glx_table.glxGetTexImage) glx_table.glxGetTexImage(target, level, format, type, pixels); }
inline void glxTexGeni(unsigned coord, unsigned pname, int param) { if (glx_table.glxTexGeni) glx_table.glxTexGeni(coord, pname, param); }
inline unsigned glxGenOneTexture() { return glx_table.glxGenOneTexture ? glx_table.glxGenOneTexture() : 0; }
inline void glxDeleteOneTexture(unsigned name) { if (glx_table.glxDeleteOneTexture) glx_table.glxDeleteOneTexture(name); }
inline void glxBindTexture(unsigned target, unsigned name) { if (glx_table.glxBindTexture) glx_table.glxBindTexture(target, name); }
inline void glxDrawArray(unsigned primitive, unsigned type, const float* v, int vertex_size, int vertex_count, const std::uint16_t* indices, int index_count) {
    if (glx_table.glxDrawArray) glx_table.glxDrawArray(primitive, type, v, vertex_size, vertex_count, indices, index_count);
}
inline void glxDrawRect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1) {
    if (glx_table.glxDrawRect) glx_table.glxDrawRect(x0, y0, u0, v0, x1, y1, u1, v1);
}
inline std::uint32_t glxMakeColor4f(float r, float g, float b, float a) { return glx_table.glxMakeColor4f ? glx_table.glxMakeColor4f(r, g, b, a) : 0; }
inline bool glxHasDrawBackground() { return glx_table.glxHasDrawBackground && glx_table.glxHasDrawBackground() != 0; }
inline bool glxHasTexGen() { return glx_table.glxHasTexGen && glx_table.glxHasTexGen() != 0; }
inline void glxDrawBackground(float scale) { if (glx_table.glxDrawBackground) glx_table.glxDrawBackground(scale); }
inline void glxCopyTexImage2D(unsigned target, int level, unsigned internal_format, int x, int y, int w, int h, int border) {
    if (glx_table.glxCopyTexImage2D) glx_table.glxCopyTexImage2D(target, level, internal_format, x, y, w, h, border);
}
inline void glxReadBuffer(unsigned mode) { if (glx_table.glxReadBuffer) glx_table.glxReadBuffer(mode); }
inline void glxColorBlind(int mode) { if (glx_table.glxColorBlind) glx_table.glxColorBlind(mode); }
inline int glxLoadMemoryTexture2D(const std::uint8_t* data, int size, int* dimensions) {
    return glx_table.glxLoadMemoryTexture2D ? glx_table.glxLoadMemoryTexture2D(data, size, dimensions) : -1;
}
inline int glxLoadPixelsTexture2D(const std::uint8_t* rgba, int width, int height, int* dimensions) {
    return glx_table.glxLoadPixelsTexture2D ? glx_table.glxLoadPixelsTexture2D(rgba, width, height, dimensions) : -1;
}
inline int glxGetAvailableTextureMem() { return glx_table.glxGetAvailableTextureMem ? glx_table.glxGetAvailableTextureMem() : 0; }
inline void glxSetSuperlowResolution(int on) { if (glx_table.glxSetSuperlowResolution) glx_table.glxSetSuperlowResolution(on); }
inline int glxGetSuperlowResolution() { return glx_table.glxGetSuperlowResolution ? glx_table.glxGetSuperlowResolution() : 0; }
inline bool glxIsTextureResident(unsigned name) { return glx_table.glxIsTextureResident && glx_table.glxIsTextureResident(name) != 0; }
inline const char* glxGetString(unsigned name) { return glx_table.glxGetString ? glx_table.glxGetString(name) : nullptr; }
inline void glxPixelStorei(unsigned pname, int param) { if (glx_table.glxPixelStorei) glx_table.glxPixelStorei(pname, param); }
inline void glxGetTexParameteriv(unsigned target, unsigned pname, int* params) { if (glx_table.glxGetTexParameteriv) glx_table.glxGetTexParameteriv(target, pname, params); }
inline void glxGetIntegerv(unsigned pname, int* params) { if (glx_table.glxGetIntegerv) glx_table.glxGetIntegerv(pname, params); }
inline void glxGetFloatv(unsigned pname, float* params) { if (glx_table.glxGetFloatv) glx_table.glxGetFloatv(pname, params); }

// ---- the decoder behind glxLoadMemoryTexture2D
// The back ends answer glxLoadMemoryTexture2D by handing the bytes to this loader, which
// the window layer installs (image decoding and texture upload live there). It answers
// like glxLoadMemoryTexture2D; the flags are the window layer's upload flags.
using GlxImageLoader = int (*)(const std::uint8_t* data, int size, int flags);
void glx_install_image_loader(GlxImageLoader loader);
GlxImageLoader glx_image_loader();
// The back ends that fill their textures themselves (the Direct3D ones) only need the
// pixels: rows of B, G, R, A bytes, first row first. False when the bytes do not decode.
using GlxImageDecoder = bool (*)(const std::uint8_t* data, int size, int& width, int& height,
                                 std::vector<std::uint8_t>& bgra);
void glx_install_image_decoder(GlxImageDecoder decoder);
GlxImageDecoder glx_image_decoder();

// ---- pictures decoded ahead
// glxLoadPixelsTexture2D takes the pixels glxLoadMemoryTexture2D would have decoded and
// fills the bound texture as it would have (the same mipmaps and rules), so that decoding
// can run on another thread. The OpenGL back ends hand them to this uploader, which the
// window layer installs beside the image loader (the Direct3D ones fill their textures
// themselves); glx_takes_decoded_pictures() answers whether the running back end can.
using GlxPixelsLoader = int (*)(const std::uint8_t* rgba, int width, int height, int flags);
void glx_install_pixels_loader(GlxPixelsLoader loader);
GlxPixelsLoader glx_pixels_loader();
bool glx_takes_decoded_pictures();

}  // namespace korvel
