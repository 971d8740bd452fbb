// The OpenGL back end: fixed-function OpenGL 1.x on the system's GL, with contexts made
// through SDL2. Most entries are the GL call of the same name without the x; the window
// and context names go through a window-system lookup that renames glx... to wsi..., our
// own small window-system interface over SDL2.
#include "platform/render/opengl_backend.hpp"

#include <GL/gl.h>
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/render/window_system_names.hpp"

namespace korvel {
namespace {

constexpr GLenum GL_COLOR_MATRIX_MODE = 0x1800;  // the imaging subset's colour matrix

// ---- entries
void clear_color(float r, float g, float b, float a) { glClearColor(r, g, b, a); }
void clear(unsigned mask) { glClear(mask); }
void alpha_func(unsigned func, float ref) { glAlphaFunc(func, ref); }
// Defined after the reduced target, whose state decides how the factors are applied.
void blend_func(unsigned src, unsigned dst);
void enable(unsigned cap) { glEnable(cap); }
void disable(unsigned cap) { glDisable(cap); }
unsigned get_error() { return glGetError(); }
void hint(unsigned target, unsigned mode) { glHint(target, mode); }
void clear_depth(double depth) { glClearDepth(depth); }
void depth_func(unsigned func) { glDepthFunc(func); }
void depth_mask(unsigned char flag) { glDepthMask(flag); }
void matrix_mode(unsigned mode) { glMatrixMode(mode); }
void viewport(int x, int y, int w, int h) { glViewport(x, y, w, h); }
void push_matrix() { glPushMatrix(); }
void pop_matrix() { glPopMatrix(); }
void load_identity() { glLoadIdentity(); }
void scalef(float x, float y, float z) { glScalef(x, y, z); }
void translatef(float x, float y, float z) { glTranslatef(x, y, z); }
void rotate_zf(float degrees) { glRotatef(degrees, 0, 0, 1); }
void color4f(float r, float g, float b, float a) { glColor4f(r, g, b, a); }
void shade_model(unsigned mode) { glShadeModel(mode); }
void lightfv(unsigned light, unsigned pname, const float* p) { glLightfv(light, pname, p); }
void light_modelfv(unsigned pname, const float* p) { glLightModelfv(pname, p); }
void materialfv(unsigned face, unsigned pname, const float* p) { glMaterialfv(face, pname, p); }
void tex_envi(unsigned target, unsigned pname, int param) { glTexEnvi(target, pname, param); }
void tex_parameteri(unsigned target, unsigned pname, int param) { glTexParameteri(target, pname, param); }
void tex_image_2d(unsigned target, int level, unsigned internal_format, int w, int h, int border, unsigned format,
                  unsigned type, const void* pixels) {
    // GL takes the internal format as a signed int here, unlike glCopyTexImage2D, hence the cast.
    glTexImage2D(target, level, GLint(internal_format), w, h, border, format, type, pixels);
}
void get_tex_image(unsigned target, int level, unsigned format, unsigned type, void* pixels) {
    glGetTexImage(target, level, format, type, pixels);
}
void tex_geni(unsigned coord, unsigned pname, int param) { glTexGeni(coord, pname, param); }
unsigned gen_one_texture() {
    // Stays 0, which GL never hands out as a texture name, if the call below fails.
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}
void delete_one_texture(unsigned name) {
    GLuint n = name;
    glDeleteTextures(1, &n);
}
void bind_texture(unsigned target, unsigned name) { glBindTexture(target, name); }
void copy_tex_image_2d(unsigned target, int level, unsigned internal_format, int x, int y, int w, int h, int border) {
    glCopyTexImage2D(target, level, internal_format, x, y, w, h, border);
}
void read_buffer(unsigned mode) { glReadBuffer(mode); }
// GL answers null on an error, for instance with no context; opengl_has_extension accepts that and
// reports false.
const char* get_string(unsigned name) { return reinterpret_cast<const char*>(glGetString(name)); }
void pixel_storei(unsigned pname, int param) { glPixelStorei(pname, param); }
void get_tex_parameteriv(unsigned target, unsigned pname, int* params) { glGetTexParameteriv(target, pname, params); }
void get_integerv(unsigned pname, int* params) { glGetIntegerv(pname, params); }
void get_floatv(unsigned pname, float* params) { glGetFloatv(pname, params); }
int is_texture_resident(unsigned name) {
    GLuint n = name;
    GLboolean resident = GL_FALSE;
    // When every texture asked about is resident, GL returns true and does not write to the
    // residence array. The flag is therefore meaningful only after a false return, and a true one
    // has to be turned into 1 here.
    return glAreTexturesResident(1, &n, &resident) ? 1 : resident;
}
void read_pixels(int x, int y, int w, int h, unsigned format, unsigned type, void* pixels) {
    glReadPixels(x, y, w, h, format, type, pixels);
}
void flush() { glFlush(); }

void perspective(double fovy, double aspect, double near_plane, double far_plane) {
    double m[16];
    // Multiplies the current matrix rather than replacing it, so the caller loads the identity
    // first if it wants the bare projection. Degenerate arguments skip the call and leave the
    // stack as it was.
    if (opengl_perspective_matrix(fovy, aspect, near_plane, far_plane, m)) glMultMatrixd(m);
}

void pivotv4fv3f(const float* q, const float* t) {
    // The translation comes first, so a vertex is rotated about its own origin and then moved by
    // t. GlxMatrix::pivot keeps the same order and must go on matching it.
    glTranslatef(t[0], t[1], t[2]);
    glRotatef(float(opengl_pivot_angle_degrees(q[0])), q[1], q[2], q[3]);
}

// draw_array hands vertex colours to GL as four unsigned bytes in the order red, green, blue,
// alpha, so the packed word has to lie in memory that way.
std::uint32_t make_color4f(float r, float g, float b, float a) { return glx_pack_color_gl(r, g, b, a); }

// Draws interleaved vertices of n floats each. The fields present follow one another in a fixed
// order: position (3), normal (3), colour (1 slot), texture coordinates (2). With all of them n is
// 9, the stride 36 bytes, and the texture coordinates begin at float 7. The type bits must
// describe the same layout as n, as nothing here compares the two.
void draw_array(unsigned primitive, unsigned type, const float* v, int n, int count, const std::uint16_t* indices,
                int index_count) {
    const GLsizei stride = GLsizei(4 * n);
    // Counted in floats, not bytes; it moves on past each field that is present.
    int offset = 0;
    if (type & GLX_BIT_POSITION) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, stride, v);
        offset = 3;
    }
    if (type & GLX_BIT_NORMAL) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, stride, v + offset);
        offset += 3;
    }
    // The place-holder mask covers more than the colour bit alone. A vertex may thus have a colour
    // slot that is not to be read: colour is then false, no colour array is enabled, and the
    // current GL colour applies.
    const bool colour = (type & GLX_BIT_COLOR_PLACE_HOLDER) == GLX_BIT_COLOR;
    if (colour) {
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, stride, v + offset);
    }
    // Tested on the colour bit itself, so that a place holder's slot is skipped too. Otherwise the
    // texture coordinates would be read one float too early.
    if (type & GLX_BIT_COLOR) offset += 1;
    if (type & GLX_BIT_TEXTURE) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, stride, v + offset);
    }
    // With indices, index_count says how much is drawn and count is not used; without them count
    // vertices are drawn from the first one on.
    if (indices)
        glDrawElements(primitive, index_count, GL_UNSIGNED_SHORT, indices);
    else
        glDrawArrays(primitive, 0, count);
    // Every array switched on above is switched off again. One left enabled would make the next
    // draw read through this call's pointer, whose memory may be gone by then.
    if (type & GLX_BIT_TEXTURE) glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (colour) glDisableClientState(GL_COLOR_ARRAY);
    if (type & GLX_BIT_NORMAL) glDisableClientState(GL_NORMAL_ARRAY);
    if (type & GLX_BIT_POSITION) glDisableClientState(GL_VERTEX_ARRAY);
}

// Goes round the corners from (x0, y0) by way of (x0, y1), so the fan's two triangles share the
// first and third corners. Swapping x0 with x1, or y0 with y1, turns the winding round, which
// matters when culling is on.
void draw_rect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1) {
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(u0, v0);
    glVertex3f(x0, y0, 0);
    glTexCoord2f(u0, v1);
    glVertex3f(x0, y1, 0);
    glTexCoord2f(u1, v1);
    glVertex3f(x1, y1, 0);
    glTexCoord2f(u1, v0);
    glVertex3f(x1, y0, 0);
    glEnd();
}

// ---- the reduced-resolution target: a framebuffer object with one colour texture
namespace reduced {

// Named here, not taken from GL/gl.h: some systems' header stops at OpenGL 1.1.
constexpr GLenum FRAMEBUFFER = 0x8D40, COLOR_ATTACHMENT0 = 0x8CE0, FRAMEBUFFER_COMPLETE = 0x8CD5,
                 FRAMEBUFFER_BINDING = 0x8CA6, BLEND_DST_RGB = 0x80C8, BLEND_SRC_RGB = 0x80C9,
                 CLAMP_TO_EDGE = 0x812F;
using GenFramebuffers = void (*)(GLsizei, GLuint*);
using BindFramebuffer = void (*)(GLenum, GLuint);
using FramebufferTexture2D = void (*)(GLenum, GLenum, GLenum, GLuint, GLint);
using CheckFramebufferStatus = GLenum (*)(GLenum);
using BlendFuncSeparate = void (*)(GLenum, GLenum, GLenum, GLenum);

// Everything known about the reduced target for one GL context: entry points, GL names, and the
// frame state that begin saves for end. Assigning a fresh Target forgets it all without any GL
// call.
struct Target {
    void* context = nullptr;  // the GL context the names below belong to
    // False until the extensions and all five entries are found; make_texture clears it again if
    // the framebuffer turns out incomplete.
    bool usable = false;
    GenFramebuffers gen = nullptr;
    BindFramebuffer bind = nullptr;
    FramebufferTexture2D attach = nullptr;
    CheckFramebufferStatus status = nullptr;
    BlendFuncSeparate blend_separate = nullptr;
    // Zero means not generated yet; make_texture creates both on first use.
    GLuint framebuffer = 0, texture = 0;
    int width = 0, height = 0;  // of the texture
    // While drawing into the target: the frame's viewport, framebuffer and blending.
    bool active = false;
    GLint viewport[4] = {0, 0, 0, 0};
    // The framebuffer the frame was drawing to, which need not be 0.
    GLint previous_framebuffer = 0;
    // The corner of the texture drawn into this time. It can be smaller than width and height,
    // since a larger texture is kept for later use.
    int used_width = 0, used_height = 0;
};
// A single instance, so one reduced pass can be open at a time and all calls must come from the
// thread that owns the context.
Target target;

// Tries the core name, then the EXT one. A non-null address does not prove that the driver
// supports the call, as some systems return one for any name; ready therefore checks the extension
// list first. F must match the entry's real signature.
template <class F>
F proc(const char* core, const char* ext) {
    void* p = SDL_GL_GetProcAddress(core);
    if (!p) p = SDL_GL_GetProcAddress(ext);
    return reinterpret_cast<F>(p);
}

// Finds the entries for the current context once; a new context (the window was made
// anew) starts again, its old names having gone with the old context.
bool ready() {
    void* context = SDL_GL_GetCurrentContext();
    if (!context) return false;
    // A failed search is remembered as well, so a driver without framebuffer objects is not
    // searched again at every begin.
    if (target.context == context) return target.usable;
    target = Target{};
    // Set before the checks below, so that their early returns still count as an answer for this
    // context.
    target.context = context;
    const char* extensions = get_string(GL_EXTENSIONS);
    const char* version = get_string(GL_VERSION);
    // The version string starts with the major number, so its first character is enough: "2.1"
    // passes and "1.4" does not. From 2.0 on, textures of any size are part of core GL.
    const bool gl2 = version && version[0] >= '2' && version[0] <= '9';
    const bool fbo = opengl_has_extension(extensions, "GL_ARB_framebuffer_object") ||
                     opengl_has_extension(extensions, "GL_EXT_framebuffer_object");
    const bool npot = gl2 || opengl_has_extension(extensions, "GL_ARB_texture_non_power_of_two");
    // The texture takes its size from the viewport, which is seldom a power of two, so both
    // features are needed.
    if (!fbo || !npot) return false;
    target.gen = proc<GenFramebuffers>("glGenFramebuffers", "glGenFramebuffersEXT");
    target.bind = proc<BindFramebuffer>("glBindFramebuffer", "glBindFramebufferEXT");
    target.attach = proc<FramebufferTexture2D>("glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    target.status = proc<CheckFramebufferStatus>("glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    target.blend_separate = proc<BlendFuncSeparate>("glBlendFuncSeparate", "glBlendFuncSeparateEXT");
    target.usable = target.gen && target.bind && target.attach && target.status && target.blend_separate;
    return target.usable;
}

// The coverage factors that go with a colour blending, so that the target holds how much
// of what lies behind it still shows (see GlxReducedTarget).
void blend_into_target(GLenum src, GLenum dst) {
    // Alpha starts at 0 and gathers coverage. Two layers of alpha 0.5 give 0.5, then 0.5 + 0.5 *
    // 0.5 = 0.75, so a quarter of the frame still shows. Additive drawing leaves alpha alone,
    // because it brightens without hiding anything. Other blendings use their colour factors for
    // alpha too.
    if (dst == GL_ONE_MINUS_SRC_ALPHA) target.blend_separate(src, dst, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    else if (dst == GL_ONE) target.blend_separate(src, dst, GL_ZERO, GL_ONE);
    else target.blend_separate(src, dst, src, dst);
}

bool make_texture(int w, int h) {
    // A texture that is large enough in both directions is reused, so switching between sizes does
    // not reallocate each time. If either side is too small, it is made anew at exactly w by h.
    if (target.framebuffer && target.width >= w && target.height >= h) return true;
    if (!target.framebuffer) target.gen(1, &target.framebuffer);
    if (!target.texture) glGenTextures(1, &target.texture);
    // Saves the caller's texture binding, which the matching pop brings back.
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    // Each texel is laid over the frame pixels it was drawn for, unfiltered: what the target
    // holds is soft, and filtering would read four texels a pixel for no visible change.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, CLAMP_TO_EDGE);
    // The null pointer allocates storage with undefined contents; begin clears the part it uses
    // before anything is drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glPopAttrib();
    // The framebuffer has to be bound to attach and check it, so the one in use is noted and bound
    // again on success and failure alike.
    GLint previous = 0;
    glGetIntegerv(FRAMEBUFFER_BINDING, &previous);
    target.bind(FRAMEBUFFER, target.framebuffer);
    target.attach(FRAMEBUFFER, COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    const bool complete = target.status(FRAMEBUFFER) == FRAMEBUFFER_COMPLETE;
    target.bind(FRAMEBUFFER, GLuint(previous));
    if (!complete) {
        // The same setup would fail again, so ready refuses this context from now on.
        target.usable = false;
        return false;
    }
    // Recorded only after success; end divides by these figures to find the part in use.
    target.width = w, target.height = h;
    return true;
}

// Redirects drawing to a texture 1/divisor the size of the viewport until end lays it over the
// frame. Returns 1 if it did. On 0 the viewport and framebuffer binding are as before, and a later
// end does nothing.
int begin(int divisor) {
    // Passes do not nest: a second begin would overwrite the saved viewport and framebuffer with
    // the target's own.
    if (target.active || divisor < 1 || !ready()) return 0;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    if (vp[2] <= 0 || vp[3] <= 0) return 0;
    // Rounded up, so a small viewport never yields an empty texture: 3 pixels with divisor 4 give
    // (3 + 3) / 4 = 1, and 641 with divisor 2 give 321.
    const int w = (vp[2] + divisor - 1) / divisor, h = (vp[3] + divisor - 1) / divisor;
    if (!make_texture(w, h)) return 0;
    std::copy(vp, vp + 4, target.viewport);
    // Read before the bind below, which would otherwise be what is read back.
    glGetIntegerv(FRAMEBUFFER_BINDING, &target.previous_framebuffer);
    target.bind(FRAMEBUFFER, target.framebuffer);
    // From here blend_func sets separate coverage factors instead of calling glBlendFunc.
    target.active = true;
    target.used_width = w, target.used_height = h;
    glViewport(0, 0, w, h);
    // Only the part in use is cleared and later shown.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);
    // glClear ignores the viewport but obeys the scissor box and the colour mask, so both are set
    // for the clear and put back by the pop.
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, w, h);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // All zero means no colour and no coverage: wherever nothing is drawn, the frame shows through
    // unchanged.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    // The blending chosen before begin stays in force for the caller, so its factors are read back
    // and applied again with coverage added.
    GLint src = GL_ONE, dst = GL_ZERO;
    glGetIntegerv(BLEND_SRC_RGB, &src);
    glGetIntegerv(BLEND_DST_RGB, &dst);
    blend_into_target(GLenum(src), GLenum(dst));
    return 1;
}

// Goes back to the frame and lays the target over it. Without an open pass it does nothing, so it
// may follow a begin that returned 0.
void end() {
    if (!target.active) return;
    target.active = false;
    // The caller may have changed the blending during the pass. Its latest colour factors are read
    // here and set below as an ordinary blend, so they outlast the pass.
    GLint src = GL_ONE, dst = GL_ZERO;
    glGetIntegerv(BLEND_SRC_RGB, &src);
    glGetIntegerv(BLEND_DST_RGB, &dst);
    target.bind(FRAMEBUFFER, GLuint(target.previous_framebuffer));
    // Restored before the rectangle is drawn, so that the rectangle fills the area the frame was
    // using.
    glViewport(target.viewport[0], target.viewport[1], target.viewport[2], target.viewport[3]);
    glBlendFunc(GLenum(src), GLenum(dst));

    // Pushed after the frame's blending is back, so the pop returns to that and not to the
    // coverage factors. The groups cover what is changed below: the enables, blend function, depth
    // mask, texture binding and environment, current texture coordinate and matrix mode.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT |
                 GL_TRANSFORM_BIT | GL_LIGHTING_BIT);
    // The rectangle is laid over whatever the frame holds, so no test may reject it and no
    // lighting or generated coordinates may alter it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    // The target's colours were already weighted by alpha as they were drawn, so they are added
    // whole. A stored 0.4 with coverage 0.5 over a frame value of 0.6 gives 0.4 + 0.6 * 0.5 = 0.7.
    // Using source alpha here would weight them twice.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    // Takes the texel as it is; the default mode would multiply it by the current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // The matrices are kept and loaded back rather than pushed: the frame has pushed its
    // projection and texture matrices already, and those stacks may be two deep.
    const GLenum modes[3] = {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW};
    // In the same order as modes, since index k pairs the two.
    const GLenum kept_as[3] = {GL_TEXTURE_MATRIX, GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX};
    GLfloat kept[3][16];
    for (int k = 0; k < 3; ++k) {
        glGetFloatv(kept_as[k], kept[k]);
        glMatrixMode(modes[k]);
        // With all three matrices at identity, corners from -1 to 1 span the viewport and texture
        // coordinates pass through unchanged.
        glLoadIdentity();
    }
    // Only the used corner is shown: 320 texels in use of a texture 640 wide give u = 0.5.
    const float u = float(target.used_width) / float(target.width), v = float(target.used_height) / float(target.height);
    glBegin(GL_TRIANGLE_FAN);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(u, 0);
    glVertex2f(1, -1);
    glTexCoord2f(u, v);
    glVertex2f(1, 1);
    glTexCoord2f(0, v);
    glVertex2f(-1, 1);
    glEnd();
    for (int k = 0; k < 3; ++k) {
        glMatrixMode(modes[k]);
        glLoadMatrixf(kept[k]);
    }
    // Comes after the matrices are loaded back, because that loop changes the matrix mode, which
    // this pop restores.
    glPopAttrib();
}

}  // namespace reduced

// Callers set blending the same way inside and outside a reduced pass; the choice is made here so
// that coverage stays right.
void blend_func(unsigned src, unsigned dst) {
    if (reduced::target.active) reduced::blend_into_target(src, dst);
    else glBlendFunc(src, dst);
}
int begin_reduced_target(int divisor) { return reduced::begin(divisor); }
void end_reduced_target() { reduced::end(); }

// Tells callers that there is no background drawing here, which is why the entry below is empty.
int has_draw_background() { return 0; }
void draw_background(float) {}
// Reads the renderer flags at each call, so a changed flag takes effect at once.
int has_tex_gen() { return (glx_renderer_flags() & GLX_NO_TEXGEN) ? 0 : 1; }

// The colour matrix belongs to the imaging subset, which many drivers (Mesa among them)
// lack; loading it there raises GL_INVALID_ENUM and leaves the colour matrix mode unset, so
// the next matrix call would land on the wrong stack. Without it colours stay as they are.
bool colour_matrix_warned = false;
// Modes 1 to 8 load the table's matrix of that number; any other mode loads the identity and so
// turns the effect off.
void color_blind(int mode) {
    if (!opengl_has_extension(get_string(GL_EXTENSIONS), "GL_ARB_imaging")) {
        // Turning the effect off needs no warning, so only a mode that would change colours prints
        // one, and only until the flag is set.
        if (mode >= 1 && mode <= 8 && !colour_matrix_warned) {
            colour_matrix_warned = true;
            std::fprintf(stderr, "GLX WARNING: colour-blind mode %d needs GL_ARB_imaging, which this driver lacks; "
                        "colours are left unchanged\n",
                        mode);
        }
        return;
    }
    glMatrixMode(GL_COLOR_MATRIX_MODE);
    if (mode >= 1 && mode <= 8)
        glLoadMatrixf(glx_color_blind_matrices[mode]);
    else
        glLoadIdentity();
    // Leaves the model-view stack selected whatever was selected before, so a caller working on
    // another stack has to choose it again.
    glMatrixMode(GL_MODELVIEW);
}

// Decoding and upload are left to the installed loader, whose result is passed on; -1 means that
// none is installed.
int load_memory_texture_2d(const std::uint8_t* data, int size, int*) {
    GlxImageLoader loader = glx_image_loader();
    if (!loader) {
        std::fprintf(stderr, "GLX: no image decoder is installed\n");
        return -1;
    }
    return loader(data, size, /*GLFW_BUILD_MIPMAPS_BIT*/ 4);
}

int load_pixels_texture_2d(const std::uint8_t* rgba, int width, int height, int*) {
    GlxPixelsLoader loader = glx_pixels_loader();
    // Answers -1 without a loader, as above, but prints nothing.
    return loader ? loader(rgba, width, height, /*GLFW_BUILD_MIPMAPS_BIT*/ 4) : -1;
}
// A fixed answer, not a measurement: the driver is not asked.
int get_available_texture_mem() { return 0x40000000; }
void set_superlow_resolution(int on) { glx_set_superlow_resolution(on); }
int get_superlow_resolution() { return glx_get_superlow_resolution(); }

// ---- our window-system interface over SDL2 (the "wsi" names)
void* wsi_create_context(void* device) {
    // A device is an SDL window, which must have been created with OpenGL support. SDL returns
    // null if the context cannot be made.
    if (!device) return nullptr;
    return SDL_GL_CreateContext(static_cast<SDL_Window*>(device));
}
int wsi_make_current(void* device, void* context) {
    // SDL reports success as 0, while callers of this interface expect nonzero for success.
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(device), static_cast<SDL_GLContext>(context)) == 0 ? 1 : 0;
}
int wsi_delete_context(void* context) {
    if (!context) return 0;
    // A context that is still current is released first, so no later GL call runs on a deleted
    // one.
    if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    return 1;
}
// Turns SDL's 0 for success into 1; an interval the driver does not support gives 0.
int wsi_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0 ? 1 : 0; }
int wsi_get_swap_interval() { return SDL_GL_GetSwapInterval(); }
const char* wsi_extensions_ext() { return WSI_EXT_SWAP_CONTROL; }
const char* wsi_extensions_arb(void*) { return WSI_EXT_SWAP_CONTROL; }

// One row of a lookup table: the name a caller asks for and the function that answers to it.
struct Entry {
    const char* name;
    GlxProc proc;
};
// Erases the signature so that unlike functions fit one table. The caller must cast back to the
// exact type before calling; nothing checks that the two agree.
template <class F>
GlxProc as_proc(F f) {
    return reinterpret_cast<GlxProc>(f);
}

// Extension entries of the window system, reachable only once a context is current.
GlxProc wsi_get_proc_address(const char* name) {
    if (!SDL_GL_GetCurrentContext()) return nullptr;
    // Names here carry the wsi prefix, since opengl_window_system_lookup has renamed them before
    // asking.
    static const Entry extensions[] = {
        {"wsiSwapIntervalEXT", as_proc(wsi_swap_interval)},
        {"wsiGetSwapIntervalEXT", as_proc(wsi_get_swap_interval)},
        {"wsiGetExtensionsStringEXT", as_proc(wsi_extensions_ext)},
        {"wsiGetExtensionsStringARB", as_proc(wsi_extensions_arb)},
    };
    for (const Entry& e : extensions)
        if (std::strcmp(e.name, name) == 0) return e.proc;
    return nullptr;
}

// glxGetProcAddress: the caller speaks glx... names, so rename before asking.
GlxProc glx_get_proc_address(const char* name) { return opengl_window_system_lookup(name); }

// Maps each public name to its wrapper. The search runs from the top and takes the first exact
// match, so order matters only for duplicates. A new entry point has to be added here to be found,
// and changing a wrapper's signature breaks callers that cast to the old one without any compiler
// error.
const Entry gl_entries[] = {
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
    {"glxBeginReducedTarget", as_proc(begin_reduced_target)},
    {"glxEndReducedTarget", as_proc(end_reduced_target)},
    // Our own names for the two direct GL calls of the snapshot.
    {"glxReadPixels", as_proc(read_pixels)},
    {"glxFlush", as_proc(flush)},
};

}  // namespace

bool opengl_perspective_matrix(double fovy, double aspect, double near_plane, double far_plane, double m[16]) {
    // Halves the angle and turns it into radians in one step: 180 / 360 gives pi / 180 per half
    // degree.
    const double half = fovy * (3.141592653589793 / 360.0);
    const double depth = far_plane - near_plane;
    const double s = std::sin(half);
    // The degenerate cases leave the current matrix as it is instead of filling it with
    // infinities.
    if (depth == 0 || s == 0 || aspect == 0 || !std::isfinite(depth) || !std::isfinite(aspect)) return false;
    // The cotangent of half the field of view. For 90 degrees, aspect 1, near 1 and far 3 it is 1,
    // m[10] is -4 / 2 = -2 and m[14] is -6 / 2 = -3.
    const double f = std::cos(half) / s;
    std::fill(m, m + 16, 0.0);
    m[0] = f / aspect;
    m[5] = f;
    m[10] = -(far_plane + near_plane) / depth;
    // Makes the clip w equal to -z, which gives the perspective division. In the example above, z
    // = -1 maps to (2 - 3) / 1 = -1 and z = -3 to (6 - 3) / 3 = 1.
    m[11] = -1;
    m[14] = -2 * near_plane * far_plane / depth;
    return true;
}

double opengl_pivot_angle_degrees(float w) {
    // Rounding can push the w of a unit quaternion slightly past 1, where acos would give NaN.
    double c = w > 1.0f ? 1.0 : w < -1.0f ? -1.0 : double(w);
    // The factor is 2 * 180 / pi, doubling the half angle and turning it into degrees: w = 0 gives
    // 180, w = 1 gives 0.
    return std::acos(c) * 114.59156;
}

bool opengl_has_extension(const char* extensions, std::string_view name) {
    if (!extensions || name.empty() || name.find(' ') != std::string_view::npos) return false;
    std::string_view all(extensions);
    // A hit inside a longer name does not end the search. Looking for GL_EXT_texture in
    // "GL_EXT_texture3D GL_EXT_texture", the hit at 0 is followed by '3' and rejected, and the one
    // at 17 ends the list and counts.
    for (std::size_t at = all.find(name); at != std::string_view::npos; at = all.find(name, at + 1)) {
        bool starts = at == 0 || all[at - 1] == ' ';
        std::size_t end = at + name.size();
        bool ends = end == all.size() || all[end] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

// The back end's own names come first; anything else goes on to the window-system lookup, which
// gives null for a name it does not know.
GlxProc opengl_glx_lookup(const char* name) {
    if (!name) return nullptr;
    for (const Entry& e : gl_entries)
        if (std::strcmp(e.name, name) == 0) return e.proc;
    return opengl_window_system_lookup(name);
}

GlxProc opengl_window_system_lookup(const char* name) {
    if (!name) return nullptr;
    std::size_t n = std::strlen(name);
    // At least four characters keep name + 3 inside the string with something left after the
    // prefix.
    if (n < 4 || n > 255) return nullptr;
    // So glxMakeCurrent becomes wsiMakeCurrent.
    std::string renamed = "wsi" + std::string(name + 3);
    // These four are answered without a context, because a caller needs them to create its first
    // one and make it current.
    if (renamed == "wsiGetProcAddress") return as_proc(glx_get_proc_address);
    if (renamed == "wsiDeleteContext") return as_proc(wsi_delete_context);
    if (renamed == "wsiCreateContext") return as_proc(wsi_create_context);
    if (renamed == "wsiMakeCurrent") return as_proc(wsi_make_current);
    // Null while no context is current, so a caller that asked too early has to ask again later.
    return wsi_get_proc_address(renamed.c_str());
}

void opengl_reset_warnings() { colour_matrix_warned = false; }

}  // namespace korvel
