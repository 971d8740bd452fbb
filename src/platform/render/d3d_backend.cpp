/*
 * Answers OpenGL-style calls with a Direct3D 8 or 9 device. A lookup by name hands out static
 * functions of Entries, which pass their calls to the one Backend of their version; it keeps
 * OpenGL's state and turns it into device states and draws. create_context must succeed before
 * anything is drawn; swap_buffers then ends a frame, presents it, resets a lost or resized device
 * and begins the next. After a request for a background or a screen copy, the next frame is drawn
 * into one of two textures and copied to the back buffer at its end.
 */
#include "platform/render/d3d_backend.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/render/window_system_names.hpp"

namespace korvel {
namespace {

using namespace d3d;

// Each matrix mode has a stack of this depth; a push onto a full stack is ignored.
constexpr int MATRIX_STACK_DEPTH = 128;
// Names run from 1 to 1023, as 0 stands for no texture. Two of them are taken for the frame
// textures.
constexpr unsigned TEXTURE_NAMES = 1024;
constexpr int LIGHTS = 8;
// create_context returns this number dressed as a pointer. It only has to differ from null;
// nothing may be read through it.
constexpr int CONTEXT_NUMBER = 7;

constexpr unsigned GL_DRAW_BUFFER = 0x0C01;
constexpr unsigned GL_READ_BUFFER = 0x0C02;
constexpr unsigned GL_COLOR_CLEAR_VALUE = 0x0C22;
constexpr unsigned GL_AMBIENT = 0x1200;
constexpr unsigned GL_SPOT_DIRECTION = 0x1204;
constexpr unsigned GL_EMISSION = 0x1600;

void error(const char* step) { std::printf("ERROR: %s\n", step); }
// Prints the low 16 bits, the code part of a result: 0x8876086C is shown as 2156.
void error(HResult r, const char* step) { std::printf("ERROR(%d): %s\n", int(std::uint32_t(r) & 0xFFFFu), step); }

// A float scaled and truncated to an integer after clamping, so that wild values wrap
// like the narrow integers they end in instead of being undefined.
std::int32_t truncate_clamped(double v) {
    if (std::isnan(v)) return 0;
    if (v < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    if (v > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

// OpenGL's eight comparisons, 0x0200 to 0x0207, stand in the same order as Direct3D's, so the
// offset carries over: 0x0203, less or equal, becomes CMP_NEVER + 3. For any other value known is
// false and the returned 0 must not be used.
std::uint32_t compare_function(unsigned f, bool& known) {
    known = f >= 0x0200 && f <= 0x0207;
    return known ? CMP_NEVER + (f - 0x0200) : 0;
}

// Zero and one are special numbers in OpenGL. The factors from 0x0300 to 0x0308 run in Direct3D's
// order: 0x0302, source alpha, becomes BLEND_SRCCOLOR + 2.
std::uint32_t blend_factor(unsigned f, bool& known) {
    known = true;
    if (f == 0) return BLEND_ZERO;
    if (f == 1) return BLEND_ONE;
    if (f >= 0x0300 && f <= 0x0308) return BLEND_SRCCOLOR + (f - 0x0300);
    known = false;
    return 0;
}

// The answer 0 stands for a primitive that is not supported, and draw_array then draws nothing.
std::uint32_t device_primitive(unsigned p) {
    switch (p) {
        case GLX_TRIANGLES: return PT_TRIANGLELIST;
        case GLX_TRIANGLE_STRIP: return PT_TRIANGLESTRIP;
        case GLX_TRIANGLE_FAN: return PT_TRIANGLEFAN;
        default: return 0;
    }
}

// An unlisted format gives 0, which matches neither width tex_image can write, so no pixel is put
// into it.
int bytes_per_pixel(std::uint32_t format) {
    switch (format) {
        case FMT_A8R8G8B8:
        case FMT_X8R8G8B8: return 4;
        case FMT_A8:
        case FMT_L8: return 1;
        default: return 0;
    }
}

// Releases a device object and forgets it.
template <class T>
void release(T*& object) {
    // Null is accepted and the caller's own pointer is cleared, so a second release does nothing.
    // The error paths and delete_context rely on both.
    if (object) object->Release();
    object = nullptr;
}

// A name may be taken (free is false) while texture is still null: gen_texture hands out the name,
// and the first upload makes the object.
struct TextureSlot {
    Texture* texture = nullptr;
    bool free = true;
};

// The one design behind both back ends; the version picks the few calls that differ.
class Backend {
public:
    explicit Backend(Version v) : version_(v) {}

    // The system is borrowed, not owned. Null goes back to the native one.
    void set_system(System* s) { installed_ = s; }
    System* system() const { return installed_ ? installed_ : native_system(version_); }

    // ---- window and context names
    void* create_context(void* device_context);
    int delete_context();
    int swap_buffers();
    // Just notes the wish; create_context and swap_buffers act on it.
    int set_pixel_format(int fullscreen) {
        fullscreen_ = fullscreen != 0;
        return 1;
    }
    int change_display_settings(const GlxDisplayMode* mode);
    // The answer depends on the device's abilities, so it is settled once create_context has read
    // them.
    const char* extensions() const { return auto_mipmaps_ ? "GL_SGIS_generate_mipmap " : ""; }

    // ---- table entries
    void clear_color(float r, float g, float b, float a) {
        // Both forms are kept: clear() needs the packed colour, get_float() gives back the floats
        // as they came.
        clear_[0] = r, clear_[1] = g, clear_[2] = b, clear_[3] = a;
        clear_packed_ = glx_pack_color_d3d(r, g, b, a);
    }
    void clear_depth(double d) { clear_depth_ = float(d); }
    void clear(unsigned mask);
    void alpha_func(unsigned func, float ref);
    void blend_func(unsigned src, unsigned dst);
    void depth_func(unsigned func);
    void depth_mask(unsigned char flag) { render_state(RS_ZWRITEENABLE, flag != 0); }
    void enable(unsigned cap, bool on);
    void viewport(int x, int y, int w, int h);
    void matrix_mode(unsigned mode);
    void push_matrix();
    void pop_matrix();
    void load_identity() {
        if (device_) device_->SetTransform(transform_of(mode_), Matrix::identity());
    }
    // The device puts m in front of the current matrix. With row vectors this means, as in OpenGL,
    // that the transform given last acts on a vertex first.
    void multiply(const Matrix& m) {
        if (device_) device_->MultiplyTransform(transform_of(mode_), m);
    }
    void scale(float x, float y, float z);
    void translate(float x, float y, float z);
    void rotate_z(float degrees);
    void pivot(const float* q, const float* t);
    void perspective(double fovy, double aspect, double near_plane, double far_plane);
    void color(float r, float g, float b, float a);
    void shade_model(unsigned mode) { render_state(RS_SHADEMODE, mode == GLX_SMOOTH ? SHADE_GOURAUD : SHADE_FLAT); }
    void light(unsigned light, unsigned pname, const float* p);
    void light_model(unsigned pname, const float* p);
    void material(unsigned face, unsigned pname, const float* p);
    void tex_parameter(unsigned target, unsigned pname, int param);
    void get_tex_parameter(unsigned target, unsigned pname, int* out);
    void get_integer(unsigned pname, int* out);
    void pixel_store(unsigned pname, int param);
    void get_float(unsigned pname, float* out);
    const char* get_string(unsigned name);
    unsigned gen_texture();
    void delete_texture(unsigned name);
    void bind_texture(unsigned name);
    // Tells whether the name has a device object, not whether that object lies in video memory at
    // the moment.
    int is_resident(unsigned name) const { return valid(name) && names_[name].texture ? 1 : 0; }
    void tex_image(int level, unsigned internal_format, int w, int h, unsigned format, const void* pixels);
    int load_memory_texture(const std::uint8_t* data, int size, int* dims);
    int load_pixels_texture(const std::uint8_t* rgba, int width, int height, int* dims);
    int fill_bound(const std::vector<std::uint8_t>& bgra, int w, int h, int* dims);
    void copy_tex_image(int level, int x, int y, int w, int h);
    void draw_background(float scale);
    void draw_array(unsigned primitive, unsigned type, const float* v, int size, int count,
                    const std::uint16_t* indices, int index_count);
    void draw_rect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1);
    int has_tex_gen() const { return texgen_available_ ? 1 : 0; }
    int available_texture_memory() {
        if (!device_) return 0;
        std::uint32_t m = device_->GetAvailableTextureMem();
        // Amounts above 0x7FFFFFFF are cut to it, as they would turn negative in an int: 3 GB is
        // reported as 2147483647.
        return m > 0x7FFFFFFFu ? 0x7FFFFFFF : int(m);
    }

    // The assignment overwrites all fields, device pointers included, so the objects must be
    // released first. The installed system is carried over, as it was chosen from outside.
    void forget() {
        delete_context();
        System* keep = installed_;
        *this = Backend(version_);
        installed_ = keep;
    }

private:
    bool v8() const { return version_ == Version::Eight; }
    unsigned flags() const { return glx_renderer_flags(); }
    bool valid(unsigned name) const { return name >= 1 && name < TEXTURE_NAMES && !names_[name].free; }
    // OpenGL's model-view matrix goes whole into the world transform; the view transform stays the
    // identity that initial_device_state gives it.
    static std::uint32_t transform_of(int mode) { return mode == 1 ? TS_PROJECTION : mode == 2 ? TS_TEXTURE0 : TS_WORLD; }

    // Without a device the state is dropped, not remembered: a new device starts from
    // initial_device_state.
    void render_state(std::uint32_t state, std::uint32_t value) {
        if (device_) device_->SetRenderState(state, value);
    }
    void stage_state(std::uint32_t type, std::uint32_t value) {
        if (!device_) return;
        // Remembered so that enable() can tell, when texture generation ends, whether texturing
        // was switched off meanwhile.
        if (type == TSS_COLOROP) colorop_ = value;
        device_->SetTextureStageState(0, type, value);
    }
    // The sampling states: sampler states on version 9, stage states on version 8.
    void sampling(std::uint32_t samp9, std::uint32_t tss8, std::uint32_t value) {
        if (!device_) return;
        if (v8())
            device_->SetTextureStageState(0, tss8, value);
        else
            device_->SetSamplerState(0, samp9, value);
    }
    void filters(std::uint32_t mag, std::uint32_t min, std::uint32_t mip) {
        sampling(SAMP_MAGFILTER, TSS_MAGFILTER, mag);
        sampling(SAMP_MINFILTER, TSS_MINFILTER, min);
        sampling(SAMP_MIPFILTER, TSS_MIPFILTER, mip);
    }
    // Version 8 binds colour and depth together, so with_depth decides whether depth_ goes along
    // or no depth at all. In version 9 the depth surface is bound apart and stays, whatever
    // with_depth says.
    HResult set_render_target(Surface* target, bool with_depth) {
        if (v8()) return device_->SetRenderTarget(target, with_depth ? depth_ : nullptr);
        return device_->SetRenderTarget(target, nullptr);
    }
    // Textures here live in the default pool, which the processor cannot lock in the ordinary way.
    // Uploads therefore write into a system-memory surface, and copy_surface moves it over.
    HResult make_staging(std::uint32_t w, std::uint32_t h, std::uint32_t format, Surface** s) {
        return v8() ? device_->CreateImageSurface(w, h, format, s)
                    : device_->CreateOffscreenPlainSurface(w, h, format, POOL_SYSTEMMEM, s);
    }
    HResult copy_surface(Surface* from, Surface* to) {
        return v8() ? device_->CopyRects(from, to) : device_->UpdateSurface(from, to);
    }
    // Picks the name of the call that was really made, for the error line.
    const char* staging_step(const char* v9, const char* v8_) const { return v8() ? v8_ : v9; }

    // The object of a name goes; the device never keeps sampling it.
    void drop_object(unsigned name) {
        // Only the object goes: the name stays taken and stays bound. Whoever makes a new object
        // for a bound name must set it on the device again.
        TextureSlot& s = names_[name];
        if (!s.texture) return;
        if (bound_ == name && device_) device_->SetTexture(0, nullptr);
        release(s.texture);
    }
    // The two frame names are freed as well, so a device that goes on needs state_reset() next to
    // take new ones.
    void release_every_texture() {
        for (unsigned n = 0; n < TEXTURE_NAMES; ++n) {
            drop_object(n);
            names_[n].free = true;
        }
    }
    bool create_depth_surface();
    void state_reset();
    void initial_device_state();
    void frame_start();
    void frame_end();
    void copy_routine(Surface* target, float x0, float y0, float x1, float y1);
    void prepare(unsigned type);
    // Whether a texture can take a w x h picture as its first level: of that size and of
    // the picture's format, its levels made as `automatic` asks.
    bool holds_picture(Texture* texture, int w, int h, bool automatic) const;
    bool create_for_bound(int w, int h, bool automatic);
    bool write_mip_chain(Texture* texture, std::uint32_t level, const std::uint8_t* pixels, int w, int h, int pitch);

    Version version_;
    System* installed_ = nullptr;

    // Device.
    Direct3D* d3d_ = nullptr;
    // Null before create_context succeeds and after delete_context.
    Device* device_ = nullptr;
    void* device_context_ = nullptr;
    int context_ = 0;
    int width_ = 0, height_ = 0;  // the client size, the back buffer's
    // The parameters the device was made with, kept as the base for each reset.
    PresentParameters present_;
    Surface* depth_ = nullptr;
    // Read when the context is made; a windowed back buffer takes this format then and at each
    // reset.
    std::uint32_t desktop_format_ = FMT_X8R8G8B8;
    bool hardware_clipping_ = false, auto_mipmaps_ = false, texgen_available_ = false;
    // After a reset that failed the device is of no more use: the caller must make a new one.
    bool needs_new_device_ = false;

    // Display mode.
    bool fullscreen_ = false;
    // A width or height of 0 means none was announced, and create_context then takes the window's
    // size.
    std::uint32_t fullscreen_width_ = 0, fullscreen_height_ = 0, fullscreen_refresh_ = 0;
    std::uint32_t fullscreen_format_ = FMT_X8R8G8B8;

    // Matrices.
    int mode_ = 0;
    // Holds the saved matrices; the current one of each mode lives in the device. The first index
    // is mode_: 0 world, 1 projection, 2 texture.
    Matrix stack_[3][MATRIX_STACK_DEPTH];
    int depth_of_[3] = {0, 0, 0};

    // Texture names.
    TextureSlot names_[TEXTURE_NAMES];
    // The name that uploads and parameters apply to; 0 when none is bound.
    unsigned bound_ = 0;
    // The search for a free name starts behind this one, so a name just freed is not handed out
    // again at once.
    unsigned last_name_ = 1;
    // Set when create_for_bound fails and cleared at the next swap, so one frame does not repeat a
    // failing creation for each picture.
    bool creation_failed_ = false;

    // Lights and material.
    Light lights_[LIGHTS];
    // light() sets these and prepare() clears them: a changed light reaches the device just before
    // a draw, and only while lighting is on.
    bool light_dirty_[LIGHTS] = {};
    bool lights_dirty_ = false;
    bool lighting_ = false;
    Material material_;

    // Colours.
    float color_[4] = {0, 0, 0, 0};
    std::uint32_t color_packed_ = 0;
    float clear_[4] = {0, 0, 0, 0};
    std::uint32_t clear_packed_ = 0;
    float clear_depth_ = 0;

    // The vertex format last given to the device. state_reset clears it, since a reset device has
    // forgotten its format.
    std::uint32_t last_fvf_ = 0;
    std::uint32_t colorop_ = TOP_DISABLE;
    bool texgen_active_ = false;
    int vp_x_ = 0, vp_y_ = 0, vp_w_ = 0, vp_h_ = 0;

    // Frame textures.
    unsigned frame_names_[2] = {0, 0};
    // Which of the two frame textures the current frame draws into; the other holds the frame
    // before.
    int frame_index_ = 0;
    // The first says that this frame asked for a background or a copy, so the next is drawn into a
    // texture. The second says that the current frame is. The third says that the frame before
    // was, so its picture can be drawn.
    bool background_requested_ = false, frame_in_texture_ = false, previous_valid_ = false;
    // False while the device is lost or its reset has failed: clears and draws are then skipped,
    // and swap_buffers answers GLX_UNAVAILABLE.
    bool scene_open_ = false;

    std::vector<float> scratch_;  // vertices whose colour slot the back end fills
};

// ---------------------------------------------------------------- device life

void* Backend::create_context(void* device_context) {
    // An earlier context is taken down first, since the pointers to its objects are about to be
    // overwritten.
    if (device_) delete_context();
    device_context_ = device_context;
    context_ = CONTEXT_NUMBER;
    System* sys = system();
    // Failures from here on leave through this, so no half-made device stays behind.
    auto fail = [this] {
        delete_context();
        return nullptr;
    };
    if (!sys || !sys->client_size(device_context, width_, height_)) width_ = height_ = 0;
    const char* create_name = v8() ? "Direct3DCreate8" : "Direct3DCreate9";
    if (!sys || !sys->has_create_function()) {
        error(v8() ? "GetProcAddress(dx_glxhMod, Direct3DCreate8)" : "GetProcAddress(dx_glxhMod, Direct3DCreate9)");
        return fail();
    }
    d3d_ = sys->create(v8() ? SDK_VERSION_8 : SDK_VERSION_9);
    if (!d3d_) {
        error(create_name);
        return fail();
    }
    DisplayMode desktop;
    if (HResult r = d3d_->GetAdapterDisplayMode(0, desktop); failed(r)) {
        error(r, "GetAdapterDisplayMode");
        return fail();
    }
    desktop_format_ = desktop.format;

    const unsigned f = flags();
    present_ = PresentParameters{};
    present_.windowed = !fullscreen_;
    present_.device_window = device_context;
    // In a window, version 8 takes no back buffer format but the desktop's. Full screen uses the
    // format of the announced mode.
    present_.back_buffer_format = present_.windowed ? desktop.format : fullscreen_format_;
    const std::uint32_t interval = (f & GLX_NO_INTERVAL) ? PRESENT_INTERVAL_IMMEDIATE : PRESENT_INTERVAL_ONE;
    if (present_.windowed) {
        // Version 8 has no presentation interval in a window, so waiting for the screen is asked
        // for through the swap effect. Version 9 uses plain COPY and sets the interval instead.
        present_.swap_effect = v8() ? ((f & GLX_NO_INTERVAL) ? SWAPEFFECT_COPY : SWAPEFFECT_COPY_VSYNC) : SWAPEFFECT_COPY;
        if (!v8()) present_.presentation_interval = interval;
    } else {
        // A mode never announced through glxChangeDisplaySettings is the window's own size.
        present_.back_buffer_width = fullscreen_width_ ? fullscreen_width_ : std::uint32_t(width_);
        present_.back_buffer_height = fullscreen_height_ ? fullscreen_height_ : std::uint32_t(height_);
        present_.swap_effect = SWAPEFFECT_DISCARD;
        present_.fullscreen_refresh_rate = fullscreen_refresh_;
        present_.presentation_interval = interval;
    }
    // The device gets a depth buffer of its own at first; create_depth_surface then binds depth_
    // in its place.
    present_.enable_auto_depth_stencil = true;
    present_.auto_depth_stencil_format = FMT_D16;
    if (!v8()) present_.flags = PRESENTFLAG_DISCARD_DEPTHSTENCIL;

    const bool software = (f & GLX_SOFTWARE_RENDERING) != 0;
    Caps caps;
    bool have_caps = !software && !failed(d3d_->GetDeviceCaps(0, DEVTYPE_HAL, caps));
    // The reference device is asked when software rendering is wanted or the hardware gave no
    // answer.
    if (!have_caps) have_caps = !failed(d3d_->GetDeviceCaps(0, DEVTYPE_REF, caps));
    if (!have_caps) {
        error("GetDeviceCaps");
        return fail();
    }
    // This capability also decides, below, whether hardware vertex processing is tried at all.
    hardware_clipping_ = !(f & GLX_NO_HARDWARE_CLIPPING) && (caps.primitive_misc_caps & PMISCCAPS_CLIPTLVERTS);
    // Without this flag Direct3D switches the x87 unit of the calling thread to single precision,
    // which would change the results of double arithmetic elsewhere in the program.
    const std::uint32_t behaviour = (f & GLX_NO_FPU_PRESERVE) ? 0 : CREATE_FPU_PRESERVE;

    struct Attempt {
        bool allowed;
        std::uint32_t type, processing;
    };
    // Tried from the top, and the first device made is kept. With software rendering asked for,
    // only the last row is allowed.
    const Attempt attempts[] = {
        {!software && hardware_clipping_, DEVTYPE_HAL, CREATE_HARDWARE_VERTEXPROCESSING},
        {!software, DEVTYPE_HAL, CREATE_SOFTWARE_VERTEXPROCESSING},
        {true, DEVTYPE_REF, CREATE_SOFTWARE_VERTEXPROCESSING},
    };
    for (const Attempt& a : attempts) {
        if (!a.allowed) continue;
        // CreateDevice may write into the parameters, such as the real back buffer size of a
        // window. Each attempt therefore starts from a fresh copy, and the copy that worked
        // becomes present_.
        PresentParameters p = present_;
        Device* made = nullptr;
        if (!failed(d3d_->CreateDevice(0, a.type, device_context, behaviour | a.processing, p, &made)) && made) {
            device_ = made;
            present_ = p;
            break;
        }
    }
    if (!device_) {
        error("CreateDevice");
        return fail();
    }
    // Asked again of the finished device, which may be of another type than the one whose
    // abilities were read above.
    if (HResult r = device_->GetDeviceCaps(caps); failed(r)) {
        error(r, "GetDeviceCaps");
        return fail();
    }
    // Drivers make mip levels themselves in version 9 only. Without that, fill_bound works out the
    // smaller levels on the processor.
    auto_mipmaps_ = !v8() && !(f & GLX_NO_AUTO_MIPMAPS) && (caps.caps2 & CAPS2_CANAUTOGENMIPMAP);
    texgen_available_ = !(f & GLX_NO_TEXGEN) && (caps.vertex_processing_caps & VTXPCAPS_TEXGEN);
    if (!create_depth_surface()) return fail();
    // The order matters: depth_ must exist before frame_start binds it on version 8, and
    // state_reset must take the frame names and mark the scene open before frame_start uses them
    // and begins the scene.
    state_reset();
    frame_start();
    return reinterpret_cast<void*>(std::intptr_t(context_));
}

// Needs a device and a released depth_, whose pointer is overwritten here. The surface has the
// client size, so it is made anew at each reset. If binding fails, depth_ stays set and
// delete_context releases it.
bool Backend::create_depth_surface() {
    if (HResult r = device_->CreateDepthStencilSurface(std::uint32_t(width_), std::uint32_t(height_), FMT_D16, true,
                                                        &depth_);
        failed(r)) {
        depth_ = nullptr;
        error(r, "CreateDepthStencilSurface");
        return false;
    }
    if (v8()) {
        // The null target keeps the colour target that is bound and changes the depth surface
        // alone.
        if (HResult r = device_->SetRenderTarget(nullptr, depth_); failed(r)) {
            error(r, "SetRenderTarget");
            return false;
        }
    } else if (HResult r = device_->SetDepthStencilSurface(depth_); failed(r)) {
        error(r, "SetDepthStencilSurface");
        return false;
    }
    return true;
}

// Copes with a context made only in part, because releasing null does nothing; create_context's
// failures and forget() depend on it. The display mode wishes stay, so the next create_context
// still honours them.
int Backend::delete_context() {
    // An open scene is closed before its target and textures go away.
    if (device_ && scene_open_) device_->EndScene();
    // The objects go before the device that made them, the device before its maker.
    release_every_texture();
    release(depth_);
    release(device_);
    release(d3d_);
    device_context_ = nullptr;
    context_ = 0;
    scene_open_ = false;
    needs_new_device_ = false;
    frame_in_texture_ = previous_valid_ = background_requested_ = false;
    return 1;
}

// Notes the mode and leaves the device alone: create_context reads it, and swap_buffers notices
// when windowed and full screen have changed places. A null mode means back to a window. The
// answer 0 is the system's own code for a successful change.
int Backend::change_display_settings(const GlxDisplayMode* mode) {
    if (!mode) {
        fullscreen_ = false;
        return 0;
    }
    fullscreen_ = true;
    fullscreen_width_ = std::uint32_t(mode->width > 0 ? mode->width : 0);
    fullscreen_height_ = std::uint32_t(mode->height > 0 ? mode->height : 0);
    fullscreen_refresh_ = std::uint32_t(mode->refresh > 0 ? mode->refresh : 0);
    fullscreen_format_ = mode->bits < 32 ? FMT_X8R8G8B8 : FMT_A8R8G8B8;
    return 0;
}

// Runs for a new device and after each reset, because a reset puts the states back to Direct3D's
// defaults, which are not OpenGL's: lighting, for one, would be on.
void Backend::initial_device_state() {
    // Version 9 has no such state.
    if (v8()) render_state(RS_EDGEANTIALIAS, 0);
    sampling(SAMP_ADDRESSU, TSS_ADDRESSU, TADDRESS_CLAMP);
    sampling(SAMP_ADDRESSV, TSS_ADDRESSV, TADDRESS_CLAMP);
    filters(TEXF_LINEAR, TEXF_LINEAR, TEXF_LINEAR);
    // The view transform gets its identity here and is not touched again.
    for (std::uint32_t t : {TS_VIEW, TS_WORLD, TS_PROJECTION, TS_TEXTURE0}) device_->SetTransform(t, Matrix::identity());
    mode_ = 0;
    render_state(RS_SRCBLEND, BLEND_SRCALPHA);
    render_state(RS_DESTBLEND, BLEND_INVSRCALPHA);
    render_state(RS_ALPHATESTENABLE, 0);
    render_state(RS_ZWRITEENABLE, 0);
    render_state(RS_DITHERENABLE, 0);
    render_state(RS_LIGHTING, 0);
    // Depth test, lighting and face culling start off, as in OpenGL, until enable() asks for them.
    render_state(RS_ZENABLE, 0);
    render_state(RS_CULLMODE, CULL_NONE);
    // Lets the colour inside a vertex count as its diffuse material; prepare() chooses between
    // that and the material for each vertex format.
    render_state(RS_COLORVERTEX, 1);
    render_state(RS_CLIPPING, 1);
    // A scale in the world matrix also stretches the normals, which would make lit surfaces too
    // bright or too dark. The device brings them back to length 1.
    render_state(RS_NORMALIZENORMALS, 1);
    // Stage 0 is set to combine the texture with the vertex colour, but both operations start
    // disabled. enable(GLX_TEXTURE_2D) then has only the operations to switch.
    stage_state(TSS_ALPHAARG1, TA_TEXTURE);
    stage_state(TSS_ALPHAARG2, TA_DIFFUSE);
    stage_state(TSS_ALPHAOP, TOP_DISABLE);
    stage_state(TSS_COLORARG1, TA_TEXTURE);
    stage_state(TSS_COLORARG2, TA_DIFFUSE);
    stage_state(TSS_COLOROP, TOP_DISABLE);
    stage_state(TSS_TEXCOORDINDEX, 0);
    stage_state(TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
    device_->SetMaterial(material_);
}

// Puts the whole OpenGL state back to its start. The slots are overwritten without a release, so
// the textures must be gone already: create_context comes here after delete_context has run or
// with none made, swap_buffers after release_every_texture.
void Backend::state_reset() {
    for (int& d : depth_of_) d = 0;
    for (int i = 0; i < LIGHTS; ++i) {
        lights_[i] = Light{};
        light_dirty_[i] = false;
    }
    for (TextureSlot& s : names_) s = TextureSlot{};
    clear_[0] = clear_[1] = clear_[2] = clear_[3] = 0;
    color_[0] = color_[1] = color_[2] = color_[3] = 0;
    clear_packed_ = color_packed_ = 0;
    clear_depth_ = 0;
    bound_ = 0;
    last_name_ = 1;
    lighting_ = lights_dirty_ = texgen_active_ = false;
    last_fvf_ = 0;
    background_requested_ = frame_in_texture_ = previous_valid_ = false;
    material_ = Material{};
    initial_device_state();
    frame_index_ = 0;
    // With all names free and last_name_ at 1, the two frame textures get the names 2 and 3. Their
    // objects are made later, in frame_start, if a frame asks for them.
    frame_names_[0] = gen_texture();
    frame_names_[1] = gen_texture();
    vp_x_ = vp_y_ = 0;
    // Until viewport() is called the frame counts as filling the client area, which copy_routine
    // needs for its coordinates.
    vp_w_ = width_, vp_h_ = height_;
    // Only marks the scene as open; the frame_start that follows does the BeginScene.
    scene_open_ = true;
    creation_failed_ = false;
}

// ---------------------------------------------------------------- frames

void Backend::frame_start() {
    // Must be read before frame_in_texture_ changes below: at this point it still describes the
    // frame just finished.
    previous_valid_ = frame_in_texture_;
    if (background_requested_) {
        // Two textures are needed, one to draw into and one with the frame before. They are made
        // at the first request and kept while requests go on; if either cannot be made, the frame
        // falls back to the back buffer.
        for (unsigned n : frame_names_) {
            TextureSlot& s = names_[n];
            if (!s.texture &&
                failed(device_->CreateTexture(std::uint32_t(width_), std::uint32_t(height_), 1, USAGE_RENDERTARGET,
                                              FMT_A8R8G8B8, POOL_DEFAULT, &s.texture)))
                s.texture = nullptr;
        }
        if (!names_[frame_names_[0]].texture || !names_[frame_names_[1]].texture) background_requested_ = false;
    }
    // A frame without a request ends the drawing into textures, and both are released.
    if (!background_requested_) {
        drop_object(frame_names_[0]);
        drop_object(frame_names_[1]);
        frame_in_texture_ = false;
        Surface* back = nullptr;
        if (HResult r = device_->GetBackBuffer(&back); failed(r)) {
            error(r, "BeginScene:GetBackBuffer");
        } else {
            if (HResult r2 = set_render_target(back, true); failed(r2)) error(r2, "BeginScene:SetRenderTarget");
            // GetBackBuffer added a reference for this pointer. The device holds its own to the
            // bound target, so this one is given back.
            release(back);
        }
    } else {
        // The textures swap roles: if the last frame drew into 0, this one draws into 1 and
        // draw_background reads 0. The request is cleared, so it has to be made again in each
        // frame.
        frame_index_ = 1 - frame_index_;
        background_requested_ = false;
        frame_in_texture_ = true;
        Texture* t = names_[frame_names_[frame_index_]].texture;
        Surface* level = nullptr;
        if (!t) {
            std::printf("DXGLX: Missing supersampling buffers\n");
        } else if (HResult r = t->GetSurfaceLevel(0, &level); failed(r)) {
            error(r, "BeginScene:GetSurfaceLevel");
        } else {
            if (HResult r2 = set_render_target(level, true); failed(r2))
                error(r2, v8() ? "BeginScene:BeginScene:SetRenderTarget" : "BeginScene:SetRenderTarget");
            release(level);
        }
    }
    // Comes after the target is set, so the whole scene goes to one place.
    device_->BeginScene();
}

// Present shows the back buffer, so a frame drawn into a texture is copied there first. The copy
// is itself a draw and must come before EndScene.
void Backend::frame_end() {
    if (frame_in_texture_) {
        Surface* back = nullptr;
        SurfaceDesc desc;
        if (HResult r = device_->GetBackBuffer(&back); failed(r)) {
            error(r, "glxCopyTexImage2D:GetBackBuffer");
        } else if (HResult r2 = back->GetDesc(desc); failed(r2)) {
            error(r2, "glxCopyTexImage2D:GetDesc");
        } else {
            // The two heights are given in reverse to keep the picture upright: in copy_routine
            // the lower edge of the target then gets v = (h - 0) / h = 1, the texture's last row,
            // and the upper edge gets 0.
            copy_routine(back, 0, float(vp_h_), float(vp_w_), 0);
        }
        release(back);
    }
    device_->EndScene();
}

// Draws a rectangle of the current frame texture over the whole target. The corners count from the
// lower left as in OpenGL, while texture rows count from the top. With h = 600, y0 = 0 and y1 =
// 150, the target's lower edge gets v = 0.75 and its upper edge 1, so the target's first row holds
// the lowest line of the frame, as OpenGL lays out textures.
void Backend::copy_routine(Surface* target, float x0, float y0, float x1, float y1) {
    if (vp_w_ <= 0 || vp_h_ <= 0) return;  // no frame to take coordinates from
    Surface* previous = nullptr;
    // This adds a reference to the current target. It is bound again at the end and then released.
    if (HResult r = device_->GetRenderTarget(&previous); failed(r)) {
        error(r, "BeginScene:GetRenderTarget");
        return;
    }
    // Drawing into the copy's target needs no depth: the version 8 device gets none.
    if (HResult r = set_render_target(target, false); failed(r)) {
        error(r, "BeginScene:SetRenderTarget");
        release(previous);
        return;
    }
    // White leaves the texture's colours as they are when the two are multiplied. The matrices
    // come back at the end, but the colour, the switches set here and the texture binding stay
    // changed for whoever draws next.
    color(1, 1, 1, 1);
    depth_mask(0);
    for (unsigned cap : {GLX_ALPHA_TEST, GLX_DEPTH_TEST, GLX_BLEND, GLX_LIGHTING}) enable(cap, false);
    mode_ = 0;
    push_matrix();
    load_identity();
    mode_ = 1;
    push_matrix();
    load_identity();
    enable(GLX_TEXTURE_2D, true);
    bind_texture(frame_names_[frame_index_]);
    // A frame texture has a single level, so there is nothing to blend between levels. The usual
    // filters return right after the draw.
    filters(TEXF_LINEAR, TEXF_NONE, TEXF_NONE);
    const float w = float(vp_w_), h = float(vp_h_);
    // Under identity matrices the corners -1 and 1 are the edges of the viewport, and binding a
    // render target has just set the viewport to the whole of that target.
    draw_rect(-1, -1, x0 / w, (h - y1) / h, 1, 1, x1 / w, (h - y0) / h);
    filters(TEXF_LINEAR, TEXF_LINEAR, TEXF_LINEAR);
    mode_ = 0;
    pop_matrix();
    mode_ = 1;
    pop_matrix();
    if (HResult r = set_render_target(previous, true); failed(r)) error(r, "EndScene:SetRenderTarget");
    release(previous);
}

// The Part's swap, read so that it never draws into a lost device and never waits for
// ever: a device that asks to be reset is reset in this swap (it cannot have presented);
// a device that comes back without asking is reset too, since its scene was closed; a
// failed reset leaves a device that only a new one replaces.
int Backend::swap_buffers() {
    // A new frame may try to create textures again.
    creation_failed_ = false;
    if (!device_) return 0;
    // Answered at once, without touching the device, until create_context makes another.
    if (needs_new_device_) return GLX_CREATE_NEW_DEVICE | GLX_UNAVAILABLE;
    int result = 0;
    System* sys = system();
    int cw = width_, ch = height_;
    // If the window cannot tell its size, the old one stands and causes no reset.
    if (sys && !sys->client_size(device_context_, cw, ch)) cw = width_, ch = height_;
    if (scene_open_) frame_end();

    bool reset_needed = false, presented = false;
    // Three outcomes: the device is usable; it was lost and can be reset now; or it is still lost,
    // in which case the frame is dropped and the next swap asks again.
    const HResult level = device_->TestCooperativeLevel();
    if (level == ERR_DEVICENOTRESET) {
        scene_open_ = false;
        reset_needed = true;
    } else if (level == OK) {
        if (!scene_open_) {
            reset_needed = true;  // back from a loss: nothing was drawn to present
        } else if (HResult r = device_->Present(); failed(r)) {
            error(r, "dx_glxdev->Present");
        } else {
            presented = true;
        }
    } else {
        scene_open_ = false;
    }

    // A new size or mode is acted on after a successful present. When the window grows from 800 x
    // 600 to 1024 x 768, the frame already drawn is still shown, then the device is reset to the
    // new size.
    if (reset_needed || (presented && (cw != width_ || ch != height_ || present_.windowed != !fullscreen_))) {
        width_ = cw, height_ = ch;
        present_.windowed = !fullscreen_;
        present_.back_buffer_width = std::uint32_t(width_);
        present_.back_buffer_height = std::uint32_t(height_);
        present_.back_buffer_format = present_.windowed ? desktop_format_ : fullscreen_format_;
        // A windowed device takes no refresh rate: it would refuse the reset.
        present_.fullscreen_refresh_rate = present_.windowed ? 0 : fullscreen_refresh_;
        // Nothing the device holds may point into what the reset frees.
        device_->SetTexture(0, nullptr);
        Surface* back = nullptr;
        // The bound target may be a frame texture, and the device's hold on it would keep it
        // alive. Binding the back buffer lets go of it.
        if (!failed(device_->GetBackBuffer(&back))) set_render_target(back, false);
        release(back);
        // Reset fails while any default-pool object still exists, so the depth surface and all
        // textures go first.
        release(depth_);
        release_every_texture();
        // Reset may write into its parameters, so it gets a copy.
        PresentParameters p = present_;
        if (!failed(device_->Reset(p)) && create_depth_surface()) {
            state_reset();
            // All textures and names are gone along with the OpenGL state, and the caller is told
            // to load its textures again.
            result = GLX_RELOAD_TEXTURES;
        } else {
            scene_open_ = false;
            needs_new_device_ = true;
            result = GLX_CREATE_NEW_DEVICE;
        }
    }
    // A closed scene at this point means a lost device or a failed reset; otherwise the next frame
    // begins here, so drawing may start as soon as the swap returns.
    if (!scene_open_)
        result |= GLX_UNAVAILABLE;
    else
        frame_start();
    return result;
}

// ---------------------------------------------------------------- state entries

void Backend::clear(unsigned mask) {
    if (!device_ || !scene_open_) return;
    std::uint32_t f = 0;
    if (mask & GLX_COLOR_BUFFER_BIT) f |= CLEAR_TARGET;
    if (mask & GLX_DEPTH_BUFFER_BIT) f |= CLEAR_ZBUFFER;
    // With no known bit in the mask f is 0, and the device is not called.
    if (f) device_->Clear(f, clear_packed_, clear_depth_, 0);
}

void Backend::alpha_func(unsigned func, float ref) {
    bool known = false;
    const std::uint32_t c = compare_function(func, known);
    if (!known) return;
    render_state(RS_ALPHAFUNC, c);
    // The factor 255.9 lets truncation reach the top value: 1.0 gives 255, 0.5 gives 127. The mask
    // keeps the low byte of values out of range: 2.0 gives 511 and so 255, -1.0 gives -255 and so
    // 1.
    render_state(RS_ALPHAREF, std::uint32_t(truncate_clamped(double(ref) * 255.9)) & 0xFFu);
}

// The two factors stand apart: if one is unknown its old value stays, and the other is still set.
void Backend::blend_func(unsigned src, unsigned dst) {
    bool known = false;
    std::uint32_t s = blend_factor(src, known);
    if (known) render_state(RS_SRCBLEND, s);
    std::uint32_t d = blend_factor(dst, known);
    if (known) render_state(RS_DESTBLEND, d);
}

void Backend::depth_func(unsigned func) {
    bool known = false;
    const std::uint32_t c = compare_function(func, known);
    if (known) render_state(RS_ZFUNC, c);
}

void Backend::enable(unsigned cap, bool on) {
    if (!device_) return;
    if (cap == GLX_LIGHTING) {
        // The device is told only of a change. lighting_ also tells prepare() whether waiting
        // lights must be sent.
        if (lighting_ != on) render_state(RS_LIGHTING, on);
        lighting_ = on;
    } else if (cap == GLX_DEPTH_TEST) {
        render_state(RS_ZENABLE, on);
    } else if (cap == GLX_CULL_FACE) {
        // OpenGL's back faces, wound clockwise on the screen under the same matrices.
        render_state(RS_CULLMODE, on ? CULL_CW : CULL_NONE);
    } else if (cap == GLX_ALPHA_TEST) {
        render_state(RS_ALPHATESTENABLE, on);
    } else if (cap == GLX_BLEND) {
        render_state(RS_ALPHABLENDENABLE, on);
    } else if (cap >= GLX_LIGHT0 && cap < GLX_LIGHT0 + LIGHTS) {
        // The lights are numbered in a row, so GLX_LIGHT0 + 3 is the device's light 3.
        device_->LightEnable(cap - GLX_LIGHT0, on);
    } else if (cap == GLX_TEXTURE_2D) {
        // Disabling the first stage leaves the plain vertex or lit colour; modulating multiplies
        // it by the texture.
        stage_state(TSS_COLOROP, on ? TOP_MODULATE : TOP_DISABLE);
        stage_state(TSS_ALPHAOP, on ? TOP_MODULATE : TOP_DISABLE);
    } else if ((cap == GLX_TEXTURE_GEN_S || cap == GLX_TEXTURE_GEN_T) && texgen_available_) {
        if (on == texgen_active_) return;  // S and T in turn set it up once
        const int previous = mode_;
        if (on) {
            // Sphere mapping: the normal in camera space serves as texture coordinate, and the
            // texture matrix turns its range -1 to 1 into 0 to 1 by 0.5 * n + 0.5, so that n = 0
            // reads the middle. The translation is given first because the transform given last
            // acts first.
            stage_state(TSS_COLOROP, TOP_MODULATE2X);
            stage_state(TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACENORMAL);
            stage_state(TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
            mode_ = 2;
            // Keeps the earlier texture matrix; switching off pops it again, so the two must stay
            // paired. texgen_active_ sees to that.
            push_matrix();
            load_identity();
            translate(0.5f, 0.5f, 0);
            scale(0.5f, 0.5f, 0.5f);
        } else {
            // If texturing was disabled while generation was on, it has to stay off.
            if (colorop_ != TOP_DISABLE) stage_state(TSS_COLOROP, TOP_MODULATE);
            stage_state(TSS_TEXCOORDINDEX, 0);
            stage_state(TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
            mode_ = 2;
            pop_matrix();
        }
        // The matrix mode is the caller's state and must not change through enable().
        mode_ = previous;
        texgen_active_ = on;
    }
}

void Backend::viewport(int x, int y, int w, int h) {
    // Kept even without a device, because the frame copy and the background measure by these.
    vp_x_ = x, vp_y_ = y, vp_w_ = w, vp_h_ = h;
    if (!device_) return;
    Viewport v;
    // While the frame draws into a frame texture its origin is the texture's corner.
    v.x = background_requested_ ? 0 : std::uint32_t(x > 0 ? x : 0);
    v.y = background_requested_ ? 0 : std::uint32_t(y > 0 ? y : 0);
    // A negative size becomes 0; turned into an unsigned number, -1 would be more than four
    // thousand million.
    v.width = std::uint32_t(w > 0 ? w : 0);
    v.height = std::uint32_t(h > 0 ? h : 0);
    v.min_z = 0, v.max_z = 1;
    device_->SetViewport(v);
}

// An unknown mode prints a warning and leaves the old one in force.
void Backend::matrix_mode(unsigned mode) {
    if (mode == GLX_MODELVIEW)
        mode_ = 0;
    else if (mode == GLX_PROJECTION)
        mode_ = 1;
    else if (mode == GLX_TEXTURE)
        mode_ = 2;
    else
        std::printf("WARNING UNKNOWN PARAM: glMatrixMode(%d)\n", int(mode));
}

// Copies the current matrix out of the device and leaves it current, as OpenGL does.
void Backend::push_matrix() {
    if (!device_ || depth_of_[mode_] >= MATRIX_STACK_DEPTH) return;
    device_->GetTransform(transform_of(mode_), stack_[mode_][depth_of_[mode_]]);
    ++depth_of_[mode_];
}

// With nothing saved the current matrix stays as it is.
void Backend::pop_matrix() {
    if (!device_ || depth_of_[mode_] <= 0) return;
    --depth_of_[mode_];
    device_->SetTransform(transform_of(mode_), stack_[mode_][depth_of_[mode_]]);
}

void Backend::scale(float x, float y, float z) {
    // Relies on a new Matrix holding zeros, as rotate_z, pivot and perspective also do: only the
    // other elements are filled in.
    Matrix m;
    m.m[0][0] = x, m.m[1][1] = y, m.m[2][2] = z, m.m[3][3] = 1;
    multiply(m);
}

void Backend::translate(float x, float y, float z) {
    Matrix m = Matrix::identity();
    // Vertices are row vectors here, so the offset stands in the fourth row.
    m.m[3][0] = x, m.m[3][1] = y, m.m[3][2] = z;
    multiply(m);
}

// The factor is pi / 180. At 90 degrees c is 0 and s is 1, and the point (1, 0, 0) goes to the
// first row, (0, 1, 0): a counter-clockwise turn.
void Backend::rotate_z(float degrees) {
    const float a = degrees * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    Matrix m;
    m.m[0][0] = c, m.m[0][1] = s, m.m[1][0] = -s, m.m[1][1] = c, m.m[2][2] = 1, m.m[3][3] = 1;
    multiply(m);
}

// Builds a rotation from the quaternion q, in the order w, x, y, z, followed by the shift t. q
// must have length 1, as it is not normalised here. (1, 0, 0, 0) gives no rotation; (0.7071, 0, 0,
// 0.7071) gives m[0][0] = 0 and m[0][1] = 1, the same as rotate_z(90).
void Backend::pivot(const float* q, const float* t) {
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    Matrix m;
    m.m[0][0] = 1 - 2 * (y * y + z * z);
    m.m[0][1] = 2 * (x * y + z * w);
    m.m[0][2] = 2 * (x * z - y * w);
    m.m[1][0] = 2 * (x * y - z * w);
    m.m[1][1] = 1 - 2 * (x * x + z * z);
    m.m[1][2] = 2 * (y * z + x * w);
    m.m[2][0] = 2 * (x * z + y * w);
    m.m[2][1] = 2 * (y * z - x * w);
    m.m[2][2] = 1 - 2 * (x * x + y * y);
    m.m[3][0] = t[0], m.m[3][1] = t[1], m.m[3][2] = t[2];
    m.m[3][3] = 1;
    multiply(m);
}

void Backend::perspective(double fovy, double aspect, double near_plane, double far_plane) {
    // The factor is pi / 360: the angle comes in degrees and half of it is needed. For 90 degrees
    // the tangent is 1.
    const double tangent = std::tan(fovy * 0.008726646);
    // A degenerate projection leaves the matrix as it is instead of filling it with
    // infinities, as the OpenGL back end does.
    if (tangent == 0 || aspect == 0 || near_plane == far_plane || !std::isfinite(tangent) || !std::isfinite(aspect))
        return;
    const double f = 1 / tangent;
    Matrix m;
    m.m[0][0] = float(f / aspect);
    m.m[1][1] = float(f);
    // Direct3D wants depths from 0 to 1 where OpenGL has -1 to 1. With near 1 and far 101 both
    // depth terms are -1.01: z = -1 gives 1.01 - 1.01 = 0, and z = -101 gives 102.01 - 1.01 = 101,
    // which divided by w = 101 is 1.
    m.m[2][2] = float(far_plane / (near_plane - far_plane));
    // Makes w equal to -z, since the viewer looks along negative z.
    m.m[2][3] = -1;
    m.m[3][2] = float(near_plane * far_plane / (near_plane - far_plane));
    multiply(m);
}

void Backend::color(float r, float g, float b, float a) {
    // Only the upper end is limited here; a value below 0 goes on to the packing as it is.
    color_[0] = r > 1 ? 1 : r;
    color_[1] = g > 1 ? 1 : g;
    color_[2] = b > 1 ? 1 : b;
    color_[3] = a > 1 ? 1 : a;
    // Packed once here, so that draws can copy the same 32 bits into their vertices.
    color_packed_ = glx_pack_color_d3d(color_[0], color_[1], color_[2], color_[3]);
}

// Changes the stored light and marks it; prepare() sends it before a lit draw. Four floats are
// read from p before pname is looked at, so even a spot direction, which uses three, must come
// with four.
void Backend::light(unsigned index, unsigned pname, const float* p) {
    if (index < GLX_LIGHT0 || index >= GLX_LIGHT0 + LIGHTS || !p) return;
    const int i = int(index - GLX_LIGHT0);
    Light& l = lights_[i];
    light_dirty_[i] = true;
    lights_dirty_ = true;
    const ColorValue c{p[0], p[1], p[2], p[3]};
    if (pname == GL_AMBIENT) {
        l.ambient = c;
    } else if (pname == GLX_DIFFUSE) {
        l.diffuse = c;
    } else if (pname == GLX_SPECULAR) {
        l.specular = c;
    } else if (pname == GLX_POSITION) {
        if (p[3] == 0) {
            // w = 0 is a light at infinity: it shines from (x, y, z) towards the origin.
            l.type = LIGHT_DIRECTIONAL;
            l.direction = {-p[0], -p[1], -p[2]};
        } else {
            l.type = LIGHT_POINT;
            l.position = {p[0], p[1], p[2]};
            // A point light reaches as far as OpenGL's, undimmed, unless told otherwise.
            if (l.range == 0) l.range = std::sqrt(std::numeric_limits<float>::max());
            // Direct3D divides a point light by a0 + a1 * d + a2 * d * d. The three zeros of a
            // fresh light would make that 0; with a0 = 1 the divisor is 1 at any distance.
            if (l.attenuation0 == 0 && l.attenuation1 == 0 && l.attenuation2 == 0) l.attenuation0 = 1;
        }
    } else if (pname == GL_SPOT_DIRECTION) {
        l.direction = {p[0], p[1], p[2]};
    } else {
        std::printf("WARNING UNKNOWN PARAM: glLightfv(%d)\n", int(pname));
    }
}

void Backend::light_model(unsigned pname, const float* p) {
    if (pname == GLX_LIGHT_MODEL_AMBIENT && p) render_state(RS_AMBIENT, glx_pack_color_d3d(p[0], p[1], p[2], p[3]));
}

// The face is ignored, as the device has one material for both sides. Specular and emission values
// are accepted without effect. p must hold four floats for any pname.
void Backend::material(unsigned, unsigned pname, const float* p) {
    if (!p) return;
    const ColorValue c{p[0], p[1], p[2], p[3]};
    if (pname == GL_AMBIENT) {
        material_.ambient = c;
    } else if (pname == GLX_DIFFUSE) {
        material_.diffuse = c;
    } else if (pname == GLX_AMBIENT_AND_DIFFUSE) {
        material_.ambient = material_.diffuse = c;
    } else if (pname != GLX_SPECULAR && pname != GL_EMISSION) {
        std::printf("WARNING UNKNOWN PARAM: glMaterialfv(%d)\n", int(pname));
    }
    if (device_) device_->SetMaterial(material_);
}

// Nothing reaches the device: sampling is fixed to clamped edges and linear filters. The usual
// requests pass in silence, and others print a warning.
void Backend::tex_parameter(unsigned target, unsigned pname, int param) {
    const bool wrap = pname == GLX_TEXTURE_WRAP_S || pname == GLX_TEXTURE_WRAP_T;
    const bool filter = (pname == GLX_TEXTURE_MAG_FILTER || pname == GLX_TEXTURE_MIN_FILTER) &&
                        (unsigned(param) == GLX_LINEAR || unsigned(param) == GLX_LINEAR_MIPMAP_LINEAR ||
                         unsigned(param) == GLX_LINEAR_MIPMAP_NEAREST);
    if (target == GLX_TEXTURE_2D && (wrap || filter || pname == GLX_GENERATE_MIPMAP)) return;
    std::printf("WARNING UNKNOWN PARAM: glTexParameteri(%d, %d, %d)\n", int(target), int(pname), param);
}

void Backend::get_tex_parameter(unsigned target, unsigned pname, int* out) {
    if (target == GLX_TEXTURE_2D && pname == GLX_GENERATE_MIPMAP) {
        // The answer is 1 even when the driver makes no levels, as the picture loaders then build
        // them themselves.
        if (out) *out = 1;
        return;
    }
    std::printf("WARNING UNKNOWN PARAM: glGetTexParameteriv(%d, %d, %d)\n", int(target), int(pname), out ? *out : 0);
}

void Backend::get_integer(unsigned pname, int* out) {
    // The draw and the read buffer are both the back buffer; the window layer asks for
    // the draw buffer before it clears a full-screen window.
    if (pname == GL_DRAW_BUFFER || pname == GL_READ_BUFFER) {
        if (out) *out = int(GLX_BACK);
    } else if (pname == GLX_UNPACK_ALIGNMENT) {
        // tex_image reads its rows without any padding between them, which is what an alignment of
        // 1 means.
        if (out) *out = 1;
    } else {
        std::printf("WARNING UNKNOWN PARAM: glGetIntegerv(%d)\n", int(pname));
    }
}

// The value is not looked at, since rows are read as tightly packed in any case.
void Backend::pixel_store(unsigned pname, int) {
    if (pname != GLX_UNPACK_ALIGNMENT) std::printf("WARNING UNKNOWN PARAM: glPixelStorei(%d)\n", int(pname));
}

void Backend::get_float(unsigned pname, float* out) {
    if (pname == GL_COLOR_CLEAR_VALUE) {
        if (out) std::memcpy(out, clear_, sizeof clear_);
    } else {
        std::printf("WARNING UNKNOWN PARAM: glGetFloatv(%d)\n", int(pname));
    }
}

const char* Backend::get_string(unsigned name) {
    if (name == GLX_VERSION) return "1.3.0";
    if (name == GLX_EXTENSIONS) return extensions();
    std::printf("WARNING UNKNOWN PARAM: glGetString(%d)\n", int(name));
    return nullptr;
}

// ---------------------------------------------------------------- texture names

unsigned Backend::gen_texture() {
    // Goes round the names from the one after last_name_, stepping from 1023 to 1 so that 0 is
    // never handed out. Arriving back at last_name_ ends the search with 0, which callers must
    // take as no name.
    unsigned n = last_name_;
    for (;;) {
        n = n >= TEXTURE_NAMES - 1 ? 1 : n + 1;
        if (n == last_name_) return 0;
        if (names_[n].free) break;
    }
    names_[n] = TextureSlot{nullptr, false};
    last_name_ = n;
    return n;
}

// Name 0, a name out of range and a name already freed are ignored, so deleting twice does no
// harm.
void Backend::delete_texture(unsigned name) {
    if (!valid(name)) return;
    drop_object(name);
    names_[name].free = true;
    // A freed name is bound no more: binding it again, once handed out anew, must reach
    // the device.
    if (bound_ == name) bound_ = 0;
}

// An unknown name, 0 included, leaves the old binding in place. A name without an object binds
// null, and the upload that makes the object sets it on the device itself.
void Backend::bind_texture(unsigned name) {
    if (!valid(name) || name == bound_) return;
    bound_ = name;
    if (device_) device_->SetTexture(0, names_[name].texture);
}

// ---------------------------------------------------------------- uploads

void Backend::tex_image(int level, unsigned internal_format, int w, int h, unsigned format, const void* pixels) {
    // In half-size mode the largest level is thrown away and the others move up: of a 512, 256,
    // 128 chain, the 256 picture arrives as level 1 and becomes level 0.
    if (flags() & GLX_HALF_MIPMAP) {
        if (level == 0) return;
        --level;
    }
    if (!device_ || !valid(bound_) || level < 0 || w <= 0 || h <= 0) return;
    std::uint32_t device_format = FMT_L8;
    // The plain numbers 1, 3 and 4 are OpenGL's old way of giving the count of colour components.
    // An unknown format prints a warning and goes on as luminance.
    switch (internal_format) {
        case GLX_ALPHA:
        case 1: device_format = FMT_A8; break;
        case 3:
        case 4:
        case GLX_RGB:
        case GLX_RGBA: device_format = FMT_A8R8G8B8; break;
        case GLX_LUMINANCE: device_format = FMT_L8; break;
        default: std::printf("WARNING UNKNOWN PARAM: glTexImage2D(%d)\n", int(internal_format));
    }
    TextureSlot& slot = names_[bound_];
    // A first level of another size or format defines the texture anew, as it does in
    // OpenGL: the texture the name has could not take it.
    if (slot.texture && level == 0) {
        SurfaceDesc old;
        if (failed(slot.texture->GetLevelDesc(0, old)) || old.width != std::uint32_t(w) ||
            old.height != std::uint32_t(h) || old.format != device_format)
            drop_object(bound_);
    }
    // The 0 asks for the complete chain of levels, so later calls find a surface for theirs. The
    // size given here becomes that of the first level, so level 0 has to come before the smaller
    // ones.
    if (!slot.texture) {
        if (HResult r = device_->CreateTexture(std::uint32_t(w), std::uint32_t(h), 0,
                                                auto_mipmaps_ ? USAGE_AUTOGENMIPMAP : 0, device_format, POOL_DEFAULT,
                                                &slot.texture);
            failed(r)) {
            slot.texture = nullptr;
            error(r, "CreateTexture");
            return;
        }
        device_->SetTexture(0, slot.texture);
    }
    Surface* level_surface = nullptr;
    Surface* staging = nullptr;
    SurfaceDesc desc;
    LockedRect locked;
    // The exits below go through this; it may run with one or both surfaces still null.
    auto done = [&] {
        release(staging);
        release(level_surface);
    };
    if (HResult r = slot.texture->GetSurfaceLevel(std::uint32_t(level), &level_surface); failed(r)) {
        level_surface = nullptr;
        error(r, "dx_glxTexImage2D:GetSurfaceLevel");
        return done();
    }
    if (HResult r = level_surface->GetDesc(desc); failed(r)) {
        error(r, "GetDesc");
        return done();
    }
    // The copy between the two surfaces needs equal formats, so the staging surface takes the
    // format the level really has.
    if (HResult r = make_staging(std::uint32_t(w), std::uint32_t(h), desc.format, &staging); failed(r)) {
        staging = nullptr;
        error(r, staging_step("CreateOffscreenPlainSurface", "CreateImageSurface"));
        return done();
    }
    if (HResult r = staging->LockRect(locked, 0); failed(r)) {
        error(r, "LockRect");
        return done();
    }
    // Null pixels make the texture without defining its contents, as in OpenGL.
    if (pixels) {
        const int source_bytes = (format == 3 || format == GLX_RGB) ? 3 : (format == 4 || format == GLX_RGBA) ? 4 : 1;
        // A pixel is written only in the width the surface has: four bytes of colour never
        // go into a one-byte alpha or luminance row, nor one byte into a colour row.
        const int target_bytes = bytes_per_pixel(desc.format);
        if (target_bytes != (source_bytes == 1 ? 1 : 4)) {
            std::printf("DXGLX: Unknown format\n");
        } else {
            // Marks the smaller levels by full red, which shows on the screen where they are in
            // use.
            const bool red_levels = (flags() & GLX_RED_MIPMAP) && level >= 1;
            const auto* src = static_cast<const std::uint8_t*>(pixels);
            for (int y = 0; y < h; ++y) {
                // Locked rows lie locked.pitch bytes apart, which may be more than the pixels
                // take; the source rows follow each other directly.
                std::uint8_t* row = static_cast<std::uint8_t*>(locked.bits) + std::ptrdiff_t(y) * locked.pitch;
                const std::uint8_t* in = src + std::size_t(y) * std::size_t(w) * std::size_t(source_bytes);
                if (source_bytes == 1) {
                    std::memcpy(row, in, std::size_t(w));
                    continue;
                }
                for (int x = 0; x < w; ++x, in += source_bytes) {
                    std::uint8_t* out = row + std::size_t(x) * 4;
                    // The surface keeps a pixel as B, G, R, A in memory while the source has R
                    // first, so the outer two change places.
                    out[0] = in[2], out[1] = in[1], out[2] = red_levels ? 255 : in[0];
                    // A source without alpha becomes fully opaque.
                    out[3] = source_bytes == 4 ? in[3] : 255;
                }
            }
        }
    }
    // A locked surface cannot be copied from.
    staging->UnlockRect();
    if (HResult r = copy_surface(staging, level_surface); failed(r)) {
        error(r, staging_step("UpdateSurface", "CopyRects"));
        return done();
    }
    if (!v8())
        if (HResult r = slot.texture->AddDirtyRect(); failed(r)) error(r, "AddDirtyRect");
    done();
}

// Lets fill_bound reuse a texture instead of making one. A render target, such as copy_tex_image
// makes, is refused: it has just one level. A 256 x 256 texture with driver-made levels is refused
// too when the levels are to be written by hand.
bool Backend::holds_picture(Texture* texture, int w, int h, bool automatic) const {
    SurfaceDesc desc;
    if (!texture || failed(texture->GetLevelDesc(0, desc))) return false;
    return desc.width == std::uint32_t(w) && desc.height == std::uint32_t(h) && desc.format == FMT_A8R8G8B8 &&
           !(desc.usage & USAGE_RENDERTARGET) && bool(desc.usage & USAGE_AUTOGENMIPMAP) == automatic;
}

// Puts a new, empty texture under the bound name. The old object goes first, so it is lost even if
// the creation fails; after a failure further calls give up at once until the next swap.
bool Backend::create_for_bound(int w, int h, bool automatic) {
    if (!device_ || !valid(bound_) || creation_failed_ || w <= 0 || h <= 0) return false;
    TextureSlot& slot = names_[bound_];
    drop_object(bound_);
    if (failed(device_->CreateTexture(std::uint32_t(w), std::uint32_t(h), 0, automatic ? USAGE_AUTOGENMIPMAP : 0,
                                      FMT_A8R8G8B8, POOL_DEFAULT, &slot.texture))) {
        slot.texture = nullptr;
        creation_failed_ = true;
        return false;
    }
    // Dropping the old object unbound it on the device, so the new one has to be set even though
    // bound_ has not changed.
    device_->SetTexture(0, slot.texture);
    return true;
}

// Writes the halvings of a w x h picture into the levels from `level` on, each pixel's
// bytes the rounded mean of its 2 x 2 block, while both halves stay above 1.
bool Backend::write_mip_chain(Texture* texture, std::uint32_t level, const std::uint8_t* pixels, int w, int h,
                              int pitch) {
    // Keeps the level just made, from which the next one is halved.
    std::vector<std::uint8_t> half_pixels;
    for (;;) {
        const int hw = w / 2, hh = h / 2;
        // From 256 x 64 this writes 128 x 32, 64 x 16, 32 x 8, 16 x 4 and 8 x 2, then ends at 4 x
        // 1. An odd size loses its last row or column: a width of 5 halves to 2 and reads columns
        // 0 to 3.
        if (hw <= 1 || hh <= 1) return true;
        Surface* staging = nullptr;
        Surface* target = nullptr;
        if (HResult r = make_staging(std::uint32_t(hw), std::uint32_t(hh), FMT_A8R8G8B8, &staging); failed(r)) {
            error(r, staging_step("dx_glxUpdateTextureMipmap:CreateOffscreenPlainSurface",
                                  "dx_glxUpdateTextureMipmap:CreateImageSurface"));
            return false;
        }
        LockedRect locked;
        if (HResult r = staging->LockRect(locked, 0); failed(r)) {
            error(r, "LockRect");
            release(staging);
            return false;
        }
        // A copy apart from the locked memory, because the staging surface is gone before the next
        // round reads these pixels.
        std::vector<std::uint8_t> next(std::size_t(hw) * std::size_t(hh) * 4);
        for (int y = 0; y < hh; ++y) {
            const std::uint8_t* a = pixels + std::ptrdiff_t(2 * y) * pitch;
            const std::uint8_t* b = a + pitch;
            for (int x = 0; x < hw * 4; ++x) {
                // x counts bytes in the halved row. x = 5 is byte 1 of its second pixel, so i = 8
                // + 1 = 9, byte 1 of source pixel 2, and i + 4 is the same byte of pixel 3. The 2
                // added in the sum rounds: 1, 2, 2, 2 gives 9 >> 2 = 2.
                const int i = (x / 4) * 8 + x % 4;
                next[std::size_t(y) * std::size_t(hw) * 4 + std::size_t(x)] =
                    std::uint8_t((a[i] + a[i + 4] + b[i] + b[i + 4] + 2) >> 2);
            }
            std::memcpy(static_cast<std::uint8_t*>(locked.bits) + std::ptrdiff_t(y) * locked.pitch,
                        &next[std::size_t(y) * std::size_t(hw) * 4], std::size_t(hw) * 4);
        }
        staging->UnlockRect();
        bool ok = !failed(texture->GetSurfaceLevel(level, &target));
        if (!ok) error("dx_glxUpdateTextureMipmap:GetSurfaceLevel");
        if (ok && failed(copy_surface(staging, target))) {
            error(staging_step("UpdateSurface", "CopyRects"));
            ok = false;
        }
        release(target);
        release(staging);
        if (!ok) return false;
        // pixels may still point into the old half_pixels, so this must wait until the level has
        // been read to its end.
        half_pixels = std::move(next);
        pixels = half_pixels.data();
        // The rows of the new source follow each other without gaps, unlike those of a locked
        // surface.
        pitch = hw * 4;
        w = hw, h = hh;
        ++level;
    }
}

// Decodes the bytes of a picture file into the bound texture. The answer is 1 for a texture that
// is ready, 0 for a failure that says nothing about the data, such as no device or no bound name,
// and -1 for data that is no picture.
int Backend::load_memory_texture(const std::uint8_t* data, int size, int* dims) {
    const bool superlow = (flags() & GLX_HALF_MIPMAP) != 0;
    const bool automatic = auto_mipmaps_ && !superlow;
    if (!device_ || !valid(bound_)) return 0;
    if (!data) {
        // Without a picture the size asked for is all there is to go by.
        if (!names_[bound_].texture && dims && dims[0] != 0) create_for_bound(dims[0], dims[1], automatic);
        return names_[bound_].texture ? 1 : 0;
    }
    int w = 0, h = 0;
    std::vector<std::uint8_t> bgra;
    // The decoder is installed from outside and may be absent, which counts as a failed decoding.
    // Its buffer is measured too, because fill_bound copies h rows of w * 4 bytes without looking.
    GlxImageDecoder decode = glx_image_decoder();
    if (!decode || size <= 0 || !decode(data, size, w, h, bgra) || w <= 0 || h <= 0 ||
        bgra.size() < std::size_t(w) * std::size_t(h) * 4) {
        error("LoadBitmap");
        return -1;  // bytes that do not decode never will
    }
    return fill_bound(bgra, w, h, dims);
}

// Takes pixels already decoded as R, G, B, A. rgba must hold width * height * 4 bytes. The answers
// are those of load_memory_texture.
int Backend::load_pixels_texture(const std::uint8_t* rgba, int width, int height, int* dims) {
    if (!device_ || !valid(bound_)) return 0;
    if (!rgba || width <= 0 || height <= 0) return -1;
    std::vector<std::uint8_t> bgra(rgba, rgba + std::size_t(width) * std::size_t(height) * 4);
    // Swaps red and blue in the copy, leaving the caller's pixels alone.
    for (std::size_t i = 0; i + 4 <= bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return fill_bound(bgra, width, height, dims);
}

// Fills the bound texture with a picture of B, G, R, A bytes, first row first.
int Backend::fill_bound(const std::vector<std::uint8_t>& bgra, int w, int h, int* dims) {
    // In half-size mode the texture has half the picture's size and its level 0 is the first
    // halving: a 512 x 256 picture fills a 256 x 128 texture. The driver's own levels are not used
    // then.
    const bool superlow = (flags() & GLX_HALF_MIPMAP) != 0;
    const bool automatic = auto_mipmaps_ && !superlow;
    // The picture decides the texture's size. A size handed in is an earlier picture's: the
    // same texture read again at another detail, or from its low-resolution file, would
    // land in a corner of a texture of the old size and be sampled as if it filled it.
    const int tw = superlow ? std::max(w / 2, 1) : w, th = superlow ? std::max(h / 2, 1) : h;
    // Tells the caller the size the texture gets, even if the creation below fails.
    if (dims) dims[0] = tw, dims[1] = th;
    if (!holds_picture(names_[bound_].texture, tw, th, automatic) && !create_for_bound(tw, th, automatic)) return 0;
    Texture* texture = names_[bound_].texture;
    Surface* staging = nullptr;
    LockedRect locked;
    // This surface has the full picture size even in half-size mode, because the halvings are
    // worked out from it.
    if (HResult r = make_staging(std::uint32_t(w), std::uint32_t(h), FMT_A8R8G8B8, &staging); failed(r)) {
        error(r, staging_step("dx_glxLoadMemoryTexture2D:CreateOffscreenPlainSurface",
                              "dx_glxLoadMemoryTexture2D:CreateImageSurface"));
        return 0;
    }
    if (HResult r = staging->LockRect(locked, 0); failed(r)) {
        error(r, "LockRect");
        release(staging);
        return 0;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(static_cast<std::uint8_t*>(locked.bits) + std::ptrdiff_t(y) * locked.pitch,
                    &bgra[std::size_t(y) * std::size_t(w) * 4], std::size_t(w) * 4);
    staging->UnlockRect();
    bool ok = true;
    // Level 0 takes the picture unchanged. In half-size mode it would not fit, and write_mip_chain
    // fills that level.
    if (!superlow) {
        Surface* level0 = nullptr;
        if (HResult r = texture->GetSurfaceLevel(0, &level0); failed(r)) {
            error(r, "dx_glxLoadMemoryTexture2D:GetSurfaceLevel");
            ok = false;
        } else if (HResult r2 = copy_surface(staging, level0); failed(r2)) {
            error(r2, staging_step("UpdateSurface", "CopyRects"));
            ok = false;
        }
        release(level0);
    }
    if (ok && !automatic) {
        // The surface was unlocked for the copy, so it is locked again to be read as the source of
        // the chain.
        if (HResult r = staging->LockRect(locked, LOCK_READONLY); failed(r)) {
            error(r, "LockRect");
            ok = false;
        } else {
            // The first halving belongs in level 1 below a full picture, but in level 0 when the
            // texture itself is half the size.
            ok = write_mip_chain(texture, superlow ? 0 : 1, static_cast<const std::uint8_t*>(locked.bits), w, h,
                                 locked.pitch);
            staging->UnlockRect();
        }
    }
    release(staging);
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- drawing

void Backend::prepare(unsigned type) {
    // While lighting is off the changed lights stay marked and wait for the first lit draw.
    if (lighting_ && lights_dirty_) {
        for (int i = 0; i < LIGHTS; ++i)
            if (light_dirty_[i]) {
                device_->SetLight(std::uint32_t(i), lights_[i]);
                light_dirty_[i] = false;
            }
        lights_dirty_ = false;
    }
    const std::uint32_t fvf = type & 0xFFF;
    // The format is set only when it differs from that of the last draw, as most of the cost lies
    // in the change.
    if (fvf != last_fvf_) {
        if (v8())
            device_->SetVertexShader(fvf);
        else
            device_->SetFVF(fvf);
        // Vertices with a colour take their diffuse part from it; the others take it from the
        // material set by material().
        render_state(RS_DIFFUSEMATERIALSOURCE, (fvf & FVF_DIFFUSE) ? MCS_COLOR1 : MCS_MATERIAL);
        last_fvf_ = fvf;
    }
}

void Backend::draw_array(unsigned primitive, unsigned type, const float* v, int size, int count,
                         const std::uint16_t* indices, int index_count) {
    const std::uint32_t p = device_primitive(primitive);
    // size is the number of floats in a vertex, count the number of vertices. Without an open
    // scene, as while the device is lost, nothing is drawn.
    if (!p || !device_ || !scene_open_ || !v || size <= 0 || count <= 0) return;
    // With indices their number decides: 12 indices over 8 vertices make 4 triangles of a list.
    const int triangles = d3d_primitive_count(primitive, indices ? index_count : count);
    if (triangles <= 0) return;
    prepare(type);
    const float* vertices = v;
    if ((type & GLX_BIT_COLOR_PLACE_HOLDER) == GLX_BIT_COLOR_PLACE_HOLDER) {
        // The caller's array may be read-only: the current colour goes into a copy.
        const int slot = ((type & GLX_BIT_POSITION) ? 3 : 0) + ((type & GLX_BIT_NORMAL) ? 3 : 0);
        // assign keeps the vector's memory from one draw to the next. slot is the colour's place,
        // counted in floats: 6 behind a position and a normal, 3 behind a position alone.
        scratch_.assign(v, v + std::size_t(size) * std::size_t(count));
        if (slot < size)
            for (int i = 0; i < count; ++i)
                std::memcpy(&scratch_[std::size_t(i) * std::size_t(size) + std::size_t(slot)], &color_packed_, 4);
        vertices = scratch_.data();
    }
    // A stride counts bytes: a vertex of 8 floats has 32.
    const std::uint32_t stride = std::uint32_t(size) * 4;
    // Both calls read the vertices from the program's memory before they return, so scratch_ may
    // be filled anew for the next draw.
    if (!indices)
        device_->DrawPrimitiveUP(p, std::uint32_t(triangles), vertices, stride);
    else
        device_->DrawIndexedPrimitiveUP(p, 0, std::uint32_t(count), std::uint32_t(triangles), indices, FMT_INDEX16,
                                        vertices, stride);
}

void Backend::draw_rect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1) {
    if (!device_ || !scene_open_) return;
    // The order and size of these fields must agree with the format handed to prepare() below:
    // position, colour, texture coordinates. 12 + 4 + 8 bytes make 24, and the assertion catches
    // padding.
    struct Vertex {
        float x, y, z;
        std::uint32_t color;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 24);
    const std::uint32_t c = color_packed_;
    prepare(GLX_BIT_POSITION | GLX_BIT_COLOR | GLX_BIT_TEXTURE);
    // Draws the rectangle as a fan round its centre: eight points on the rim, the first repeated
    // to close it, so 10 vertices give 10 - 2 = 8 triangles.
    if (flags() & GLX_GRID_SPRITES) {
        const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, cu = (u0 + u1) / 2, cv = (v0 + v1) / 2;
        const Vertex grid[10] = {
            {cx, cy, 0, c, cu, cv}, {cx, y1, 0, c, cu, v1}, {x1, y1, 0, c, u1, v1}, {x1, cy, 0, c, u1, cv},
            {x1, y0, 0, c, u1, v0}, {cx, y0, 0, c, cu, v0}, {x0, y0, 0, c, u0, v0}, {x0, cy, 0, c, u0, cv},
            {x0, y1, 0, c, u0, v1}, {cx, y1, 0, c, cu, v1},
        };
        device_->DrawPrimitiveUP(PT_TRIANGLEFAN, 8, grid, sizeof(Vertex));
        return;
    }
    const Vertex quad[4] = {{x0, y0, 0, c, u0, v0}, {x0, y1, 0, c, u0, v1}, {x1, y1, 0, c, u1, v1}, {x1, y0, 0, c, u1, v0}};
    // Four corners in a fan make two triangles. Colour and texture come from the current state.
    device_->DrawPrimitiveUP(PT_TRIANGLEFAN, 2, quad, sizeof(Vertex));
}

void Backend::copy_tex_image(int level, int x, int y, int w, int h) {
    // The request stands even if nothing can be copied now. The first call finds the frame in the
    // back buffer and returns, but makes the next frame go into a texture, from which a call can
    // copy; it must be repeated in each frame to keep that going.
    background_requested_ = true;
    if (!device_ || !scene_open_ || !frame_in_texture_ || !valid(bound_) || !names_[bound_].texture || level < 0)
        return;
    const unsigned name = bound_;
    TextureSlot& slot = names_[name];
    SurfaceDesc desc;
    if (HResult r = slot.texture->GetLevelDesc(std::uint32_t(level), desc); failed(r)) {
        error(r, "glxCopyTexImage2D:GetLevelDesc");
        return;
    }
    // Only a texture made as a render target can be drawn into. An ordinary one is replaced by
    // such a texture of the same size and format, and its old picture is lost.
    if (!(desc.usage & USAGE_RENDERTARGET)) {
        drop_object(name);
        if (HResult r = device_->CreateTexture(desc.width, desc.height, 1, USAGE_RENDERTARGET, desc.format,
                                                POOL_DEFAULT, &slot.texture);
            failed(r)) {
            slot.texture = nullptr;
            error(r, "CopyTexImage2D:CreateTexture");
            return;
        }
        device_->SetTexture(0, slot.texture);
    }
    Surface* target = nullptr;
    if (HResult r = slot.texture->GetSurfaceLevel(std::uint32_t(level), &target); failed(r)) {
        error(r, "CopyTexImage2D:GetSurfaceLevel");
        return;
    }
    // The rectangle is given by its corners, x + w and y + h. The copy binds the frame texture, so
    // the destination is no longer bound afterwards.
    copy_routine(target, float(x), float(y), float(x + w), float(y + h));
    release(target);
}

void Backend::draw_background(float scale_factor) {
    // Keeps the next frame in a texture as well. The first call draws nothing, since there is no
    // earlier picture yet.
    background_requested_ = true;
    // Written as not greater than 0 so that a NaN is turned away too; the scale is divided by
    // below.
    if (!device_ || !scene_open_ || !previous_valid_ || !(scale_factor > 0) || !std::isfinite(scale_factor)) return;
    const unsigned previous = frame_names_[1 - frame_index_];
    if (!valid(previous) || !names_[previous].texture || width_ <= 0 || height_ <= 0) return;
    mode_ = 0;
    push_matrix();
    load_identity();
    mode_ = 1;
    push_matrix();
    load_identity();
    enable(GLX_TEXTURE_2D, true);
    bind_texture(previous);
    filters(TEXF_LINEAR, TEXF_NONE, TEXF_NONE);
    // The part of the picture cut off at each side. Scale 1 gives m = 0, the whole picture; scale
    // 2 gives (0.5 - 1) * -0.5 = 0.25, so the middle from 0.25 to 0.75 fills the screen at double
    // size. Below 1 m is negative, and the clamped edge pixels fill the border.
    const float m = (1 / scale_factor - 1) * -0.5f;
    const float W = float(width_), H = float(height_), w = float(vp_w_), h = float(vp_h_);
    const float x = float(vp_x_), y = float(vp_y_);
    // Points inside the viewport are divided by the size of the whole texture, which may be
    // larger. The lower edge takes the larger v, so the picture stays upright.
    draw_rect(-1, -1, (w * m + x) / W, (h * (1 - m) + y) / H, 1, 1, (w * (1 - m) + x) / W, (h * m + y) / H);
    filters(TEXF_LINEAR, TEXF_LINEAR, TEXF_LINEAR);
    mode_ = 0;
    pop_matrix();
    mode_ = 1;
    pop_matrix();
}

// ---------------------------------------------------------------- the two lookups

Backend& backend(Version v) {
    // Made on the first call and kept to the end of the run. Each has its own device, texture
    // names and state, so the two versions do not disturb each other.
    static Backend nine(Version::Nine), eight(Version::Eight);
    return v == Version::Eight ? eight : nine;
}

template <class F>
GlxProc as_proc(F f) {
    // The true type is lost here. A caller must cast the pointer back to the exact type of the
    // function before calling it.
    return reinterpret_cast<GlxProc>(f);
}

template <Version V>
struct Entries {
    // The version is a template argument because plain function pointers carry no object: each
    // version gets its own set of functions, tied to its back end.
    static Backend& b() { return backend(V); }
    static void clear_color(float r, float g, float bl, float a) { b().clear_color(r, g, bl, a); }
    static void clear(unsigned mask) { b().clear(mask); }
    static void alpha_func(unsigned f, float ref) { b().alpha_func(f, ref); }
    static void blend_func(unsigned s, unsigned d) { b().blend_func(s, d); }
    static void enable(unsigned cap) { b().enable(cap, true); }
    static void disable(unsigned cap) { b().enable(cap, false); }
    // Failures are printed where they happen, so there is never an error to collect here.
    static unsigned get_error() { return 0; }
    // Does nothing, but stands in the table so that a lookup of its name finds something to call.
    static void hint(unsigned, unsigned) {}
    static void clear_depth(double d) { b().clear_depth(d); }
    static void depth_func(unsigned f) { b().depth_func(f); }
    static void depth_mask(unsigned char flag) { b().depth_mask(flag); }
    static void matrix_mode(unsigned m) { b().matrix_mode(m); }
    static void perspective(double f, double a, double n, double fa) { b().perspective(f, a, n, fa); }
    static void viewport(int x, int y, int w, int h) { b().viewport(x, y, w, h); }
    static void push_matrix() { b().push_matrix(); }
    static void pop_matrix() { b().pop_matrix(); }
    static void load_identity() { b().load_identity(); }
    static void scalef(float x, float y, float z) { b().scale(x, y, z); }
    static void translatef(float x, float y, float z) { b().translate(x, y, z); }
    static void rotate_zf(float d) { b().rotate_z(d); }
    static void pivot(const float* q, const float* t) {
        // Backend::pivot reads both arrays at once, so a null is caught here.
        if (q && t) b().pivot(q, t);
    }
    static void color4f(float r, float g, float bl, float a) { b().color(r, g, bl, a); }
    static void shade_model(unsigned m) { b().shade_model(m); }
    static void lightfv(unsigned l, unsigned p, const float* v) { b().light(l, p, v); }
    static void light_modelfv(unsigned p, const float* v) { b().light_model(p, v); }
    static void materialfv(unsigned f, unsigned p, const float* v) { b().material(f, p, v); }
    static void tex_envi(unsigned, unsigned, int) {}
    static void tex_parameteri(unsigned t, unsigned p, int v) { b().tex_parameter(t, p, v); }
    // Target, border and component type are dropped: pixels are read as one byte a component.
    static void tex_image_2d(unsigned, int level, unsigned internal, int w, int h, int, unsigned format, unsigned,
                             const void* pixels) {
        b().tex_image(level, internal, w, h, format, pixels);
    }
    // Leaves the caller's buffer untouched.
    static void get_tex_image(unsigned, int, unsigned, unsigned, void*) {}
    static void tex_geni(unsigned, unsigned, int) {}
    static unsigned gen_one_texture() { return b().gen_texture(); }
    static void delete_one_texture(unsigned n) { b().delete_texture(n); }
    static void bind_texture(unsigned, unsigned n) { b().bind_texture(n); }
    static void draw_array(unsigned p, unsigned t, const float* v, int s, int c, const std::uint16_t* i, int ic) {
        b().draw_array(p, t, v, s, c, i, ic);
    }
    static void draw_rect(float x0, float y0, float u0, float v0, float x1, float y1, float u1, float v1) {
        b().draw_rect(x0, y0, u0, v0, x1, y1, u1, v1);
    }
    // Packs for the vertex format of these devices, and needs no device to do so.
    static std::uint32_t make_color4f(float r, float g, float bl, float a) { return glx_pack_color_d3d(r, g, bl, a); }
    static int has_draw_background() { return 1; }
    static int has_tex_gen() { return b().has_tex_gen(); }
    // Sphere mapping modulates twice over (MODULATE2X) exactly where it is available.
    static float sphere_map_color_scale() { return b().has_tex_gen() ? 2.0f : 1.0f; }
    static void draw_background(float s) { b().draw_background(s); }
    static void copy_tex_image_2d(unsigned, int level, unsigned, int x, int y, int w, int h, int) {
        b().copy_tex_image(level, x, y, w, h);
    }
    static void read_buffer(unsigned) {}
    static void color_blind(int) {}
    static int load_memory_texture_2d(const std::uint8_t* data, int size, int* dims) {
        return b().load_memory_texture(data, size, dims);
    }
    static int load_pixels_texture_2d(const std::uint8_t* rgba, int w, int h, int* dims) {
        return b().load_pixels_texture(rgba, w, h, dims);
    }
    static int available_texture_mem() { return b().available_texture_memory(); }
    // This setting is shared, not kept in a Backend.
    static void set_superlow(int on) { glx_set_superlow_resolution(on); }
    static int get_superlow() { return glx_get_superlow_resolution(); }
    static int is_texture_resident(unsigned n) { return b().is_resident(n); }
    static const char* get_string(unsigned n) { return b().get_string(n); }
    static void pixel_storei(unsigned p, int v) { b().pixel_store(p, v); }
    static void get_tex_parameteriv(unsigned t, unsigned p, int* o) { b().get_tex_parameter(t, p, o); }
    static void get_integerv(unsigned p, int* o) { b().get_integer(p, o); }
    static void get_floatv(unsigned p, float* o) { b().get_float(p, o); }

    static GlxProc get_proc_address(const char* name);
    static int delete_context(void*) { return b().delete_context(); }
    static void* create_context(void* dc) { return b().create_context(dc); }
    // There is one context for each version, so there is nothing to switch.
    static int make_current(void*, void*) { return 1; }
    static int swap_buffers() { return b().swap_buffers(); }
    // The number is ignored: waiting for the screen is settled by the renderer flags when the
    // device is made.
    static int swap_interval(int) { return 1; }
    static int get_swap_interval() { return 1; }
    // The answer 0 says that no format was chosen; this device takes its format from present_.
    static int choose_pixel_format(void*, const int*, const float*, unsigned, int*, unsigned*) { return 0; }
    static int pixel_format_attrib_iv(void*, int, int, unsigned, const int*, int*) { return 0; }
    static int pixel_format_attrib_fv(void*, int, int, unsigned, const int*, float*) { return 0; }
    static const char* extensions_ext() { return b().extensions(); }
    static const char* extensions_arb(void*) { return b().extensions(); }
    // Of the whole description only the full-screen wish is used.
    static int set_pixel_format(int, int, int, int, int, int, int fullscreen) { return b().set_pixel_format(fullscreen); }
    static int change_display_settings(const GlxDisplayMode* m) { return b().change_display_settings(m); }

    struct Entry {
        const char* name;
        GlxProc proc;
    };
    static const Entry* entries(std::size_t& n) {
        // A function can be reached from outside only through its row here. Its signature must
        // stay what callers cast to, since as_proc hides any difference from the compiler.
        static const Entry table[] = {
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
            {"glxPivotv4fv3f", as_proc(pivot)},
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
            {"glxGetAvailableTextureMem", as_proc(available_texture_mem)},
            {"glxSetSuperlowResolution", as_proc(set_superlow)},
            {"glxGetSuperlowResolution", as_proc(get_superlow)},
            {"glxIsTextureResident", as_proc(is_texture_resident)},
            {"glxGetString", as_proc(get_string)},
            {"glxPixelStorei", as_proc(pixel_storei)},
            {"glxGetTexParameteriv", as_proc(get_tex_parameteriv)},
            {"glxGetIntegerv", as_proc(get_integerv)},
            {"glxGetFloatv", as_proc(get_floatv)},
            {"glxGetProcAddress", as_proc(get_proc_address)},
            {"glxDeleteContext", as_proc(delete_context)},
            {"glxCreateContext", as_proc(create_context)},
            {"glxMakeCurrent", as_proc(make_current)},
            {"glxSwapBuffers", as_proc(swap_buffers)},
            {"glxSwapIntervalEXT", as_proc(swap_interval)},
            {"glxGetSwapIntervalEXT", as_proc(get_swap_interval)},
            {"glxChoosePixelFormatARB", as_proc(choose_pixel_format)},
            {"glxGetPixelFormatAttribivARB", as_proc(pixel_format_attrib_iv)},
            {"glxGetPixelFormatAttribfvARB", as_proc(pixel_format_attrib_fv)},
            {"glxGetExtensionsStringEXT", as_proc(extensions_ext)},
            {"glxGetExtensionsStringARB", as_proc(extensions_arb)},
            {"glxSetPixelFormat", as_proc(set_pixel_format)},
            {"glxChangeDisplaySettings", as_proc(change_display_settings)},
            {"glxGetSphereMapColorScale", as_proc(sphere_map_color_scale)},
        };
        n = std::size(table);
        return table;
    }
    static GlxProc lookup(const char* name) {
        // Null and unknown names give null, which a caller must test before calling. The
        // comparison is exact, upper and lower case included.
        if (!name) return nullptr;
        std::size_t n = 0;
        const Entry* table = entries(n);
        for (std::size_t i = 0; i < n; ++i)
            if (std::strcmp(table[i].name, name) == 0) return table[i].proc;
        return nullptr;
    }
};

template <Version V>
GlxProc Entries<V>::get_proc_address(const char* name) {
    return lookup(name);
}

}  // namespace

// The functions found here act on the version 9 back end alone. Pointers from the two lookups must
// not be mixed, or the calls would reach two separate devices.
GlxProc d3d9_glx_lookup(const char* name) { return Entries<Version::Nine>::lookup(name); }
GlxProc d3d8_glx_lookup(const char* name) { return Entries<Version::Eight>::lookup(name); }

// The system stays the caller's and must outlive its use here. A context that already exists keeps
// its device; the next create_context makes one through the new system.
void d3d_install_system(Version version, System* system) { backend(version).set_system(system); }

// Says that there is a system to ask, not that a device can be made: create_context may still
// fail.
bool d3d_available(Version version) { return backend(version).system() != nullptr; }

// Takes the device down and returns all state to its start, keeping the installed system.
void d3d_backend_reset(Version version) { backend(version).forget(); }

// A list uses three vertices for each triangle and drops a rest: 7 give 2. A strip or fan needs
// two to begin with: 5 give 3. Too few vertices, a negative n or another primitive give 0.
int d3d_primitive_count(unsigned glx_primitive, int n) {
    int count = 0;
    if (glx_primitive == GLX_TRIANGLES)
        count = n / 3;
    else if (glx_primitive == GLX_TRIANGLE_STRIP || glx_primitive == GLX_TRIANGLE_FAN)
        count = n - 2;
    return count > 0 ? count : 0;
}

}  // namespace korvel
