// Windows: our device interface over the system's device of either version, written once.
// A version's file includes its system header (d3d9.h or d3d8.h) and then this one, and
// gives the adapter a description of the version: its interface types, its library and
// creation function, and the few calls whose form differs (V below). Each version's file
// makes its own copy (everything here is file-local), as the two system headers cannot meet
// in one file.
//
// V has: Object, Device, Texture, Surface (the interface types); Caps, Light, Material,
// Viewport (the records); `library` and `create_function` (names); `interval`, the member of
// the present parameters that holds the presentation interval; and the static calls
// back_buffer, create_texture, depth_stencil, offscreen_plain, update_surface,
// image_surface, copy_rects, set_render_target, get_render_target, set_depth_stencil,
// sampler_state, set_fvf and vertex_shader, each answering NOT_IMPLEMENTED where the
// version has no such call.
#pragma once

#include <cstring>

#include "platform/render/d3d_device.hpp"
#include "platform/render/d3d_native_windows.hpp"

namespace korvel::d3d {
namespace {

// The interface's constants against the system header's, so that a wrong number cannot
// reach a real device; each version's file checks those of its own.
static_assert(RS_ZENABLE == D3DRS_ZENABLE && RS_SHADEMODE == D3DRS_SHADEMODE && RS_ZWRITEENABLE == D3DRS_ZWRITEENABLE);
static_assert(RS_ALPHATESTENABLE == D3DRS_ALPHATESTENABLE && RS_SRCBLEND == D3DRS_SRCBLEND &&
              RS_DESTBLEND == D3DRS_DESTBLEND && RS_CULLMODE == D3DRS_CULLMODE && RS_ZFUNC == D3DRS_ZFUNC);
static_assert(RS_ALPHAREF == D3DRS_ALPHAREF && RS_ALPHAFUNC == D3DRS_ALPHAFUNC && RS_DITHERENABLE == D3DRS_DITHERENABLE &&
              RS_ALPHABLENDENABLE == D3DRS_ALPHABLENDENABLE);
static_assert(RS_CLIPPING == D3DRS_CLIPPING && RS_LIGHTING == D3DRS_LIGHTING && RS_AMBIENT == D3DRS_AMBIENT &&
              RS_COLORVERTEX == D3DRS_COLORVERTEX && RS_NORMALIZENORMALS == D3DRS_NORMALIZENORMALS &&
              RS_DIFFUSEMATERIALSOURCE == D3DRS_DIFFUSEMATERIALSOURCE);
static_assert(SHADE_FLAT == D3DSHADE_FLAT && SHADE_GOURAUD == D3DSHADE_GOURAUD && CULL_NONE == D3DCULL_NONE &&
              MCS_MATERIAL == D3DMCS_MATERIAL && MCS_COLOR1 == D3DMCS_COLOR1);
// CMP and BLEND are checked by their ends: NEVER is 1 and ALWAYS is 8, so NEVER + 7 proves that
// the eight tests run without a gap, and SRCCOLOR (3) + 8 gives SRCALPHASAT (11). Code that
// reaches a value by adding an offset to the first one relies on this.
static_assert(CMP_NEVER == D3DCMP_NEVER && CMP_NEVER + 7 == D3DCMP_ALWAYS && BLEND_ZERO == D3DBLEND_ZERO &&
              BLEND_ONE == D3DBLEND_ONE && BLEND_SRCCOLOR == D3DBLEND_SRCCOLOR &&
              BLEND_SRCCOLOR + 8 == D3DBLEND_SRCALPHASAT && BLEND_SRCALPHA == D3DBLEND_SRCALPHA &&
              BLEND_INVSRCALPHA == D3DBLEND_INVSRCALPHA);
static_assert(TSS_COLOROP == D3DTSS_COLOROP && TSS_COLORARG1 == D3DTSS_COLORARG1 && TSS_COLORARG2 == D3DTSS_COLORARG2 &&
              TSS_ALPHAOP == D3DTSS_ALPHAOP && TSS_ALPHAARG1 == D3DTSS_ALPHAARG1 && TSS_ALPHAARG2 == D3DTSS_ALPHAARG2 &&
              TSS_TEXCOORDINDEX == D3DTSS_TEXCOORDINDEX && TSS_TEXTURETRANSFORMFLAGS == D3DTSS_TEXTURETRANSFORMFLAGS);
static_assert(TOP_DISABLE == D3DTOP_DISABLE && TOP_MODULATE == D3DTOP_MODULATE && TOP_MODULATE2X == D3DTOP_MODULATE2X &&
              TA_DIFFUSE == D3DTA_DIFFUSE && TA_TEXTURE == D3DTA_TEXTURE &&
              TSS_TCI_CAMERASPACENORMAL == D3DTSS_TCI_CAMERASPACENORMAL && TTFF_DISABLE == D3DTTFF_DISABLE &&
              TTFF_COUNT2 == D3DTTFF_COUNT2 && TADDRESS_CLAMP == D3DTADDRESS_CLAMP && TEXF_NONE == D3DTEXF_NONE &&
              TEXF_LINEAR == D3DTEXF_LINEAR);
static_assert(TS_VIEW == D3DTS_VIEW && TS_PROJECTION == D3DTS_PROJECTION && TS_TEXTURE0 == D3DTS_TEXTURE0 &&
              TS_WORLD == D3DTS_WORLD);
static_assert(PT_TRIANGLELIST == D3DPT_TRIANGLELIST && PT_TRIANGLESTRIP == D3DPT_TRIANGLESTRIP &&
              PT_TRIANGLEFAN == D3DPT_TRIANGLEFAN && CLEAR_TARGET == D3DCLEAR_TARGET && CLEAR_ZBUFFER == D3DCLEAR_ZBUFFER);
static_assert(FVF_XYZ == D3DFVF_XYZ && FVF_NORMAL == D3DFVF_NORMAL && FVF_DIFFUSE == D3DFVF_DIFFUSE &&
              FVF_TEX1 == D3DFVF_TEX1);
static_assert(FMT_A8R8G8B8 == D3DFMT_A8R8G8B8 && FMT_X8R8G8B8 == D3DFMT_X8R8G8B8 && FMT_A8 == D3DFMT_A8 &&
              FMT_L8 == D3DFMT_L8 && FMT_D16 == D3DFMT_D16 && FMT_INDEX16 == D3DFMT_INDEX16);
static_assert(POOL_DEFAULT == D3DPOOL_DEFAULT && POOL_SYSTEMMEM == D3DPOOL_SYSTEMMEM &&
              USAGE_RENDERTARGET == D3DUSAGE_RENDERTARGET &&
              LOCK_READONLY == D3DLOCK_READONLY);
static_assert(LIGHT_POINT == D3DLIGHT_POINT && LIGHT_SPOT == D3DLIGHT_SPOT && LIGHT_DIRECTIONAL == D3DLIGHT_DIRECTIONAL);
static_assert(DEVTYPE_HAL == D3DDEVTYPE_HAL && DEVTYPE_REF == D3DDEVTYPE_REF &&
              CREATE_FPU_PRESERVE == D3DCREATE_FPU_PRESERVE &&
              CREATE_SOFTWARE_VERTEXPROCESSING == D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
              CREATE_HARDWARE_VERTEXPROCESSING == D3DCREATE_HARDWARE_VERTEXPROCESSING);
static_assert(SWAPEFFECT_DISCARD == D3DSWAPEFFECT_DISCARD && SWAPEFFECT_COPY == D3DSWAPEFFECT_COPY &&
              PRESENT_INTERVAL_ONE == D3DPRESENT_INTERVAL_ONE &&
              PRESENT_INTERVAL_IMMEDIATE == D3DPRESENT_INTERVAL_IMMEDIATE);
static_assert(PMISCCAPS_CLIPTLVERTS == D3DPMISCCAPS_CLIPTLVERTS && VTXPCAPS_TEXGEN == D3DVTXPCAPS_TEXGEN);
static_assert(ERR_DEVICELOST == D3DERR_DEVICELOST && ERR_DEVICENOTRESET == D3DERR_DEVICENOTRESET);
// The transform calls hand a Matrix to the system by casting its address, with no copy, so both
// must be the same 64 bytes of sixteen floats. Only the size is checked here; the order of the
// elements has to be kept by whoever changes Matrix.
static_assert(sizeof(Matrix) == sizeof(D3DMATRIX));


// The braces fill SurfaceDesc by position, so its fields must stay in the order format, usage,
// pool, width, height. The casts are there because braces refuse a narrowing conversion from the
// system's enums.
inline SurfaceDesc from_native(const D3DSURFACE_DESC& d) {
    return {std::uint32_t(d.Format), std::uint32_t(d.Usage), std::uint32_t(d.Pool), d.Width, d.Height};
}

// Holds exactly one reference to a system surface. Two wrappers may stand for the same surface, as
// when GetSurfaceLevel is called twice for one level, so comparing wrapper pointers does not tell
// whether the surfaces are the same, and each wrapper needs its own Release.
template <class V>
class NativeSurface final : public Surface {
public:
    // Takes over the reference the caller already has and adds none.
    explicit NativeSurface(typename V::Surface* s) : s_(s) {}
    // Lends the pointer without adding a reference; it is good only while something still holds
    // the surface.
    typename V::Surface* get() const { return s_; }
    HResult GetDesc(SurfaceDesc& desc) override {
        // Zeroed first because desc is filled from it even when the call fails, and must not then
        // pick up uninitialised memory. The result code alone tells whether desc means anything.
        D3DSURFACE_DESC d{};
        HRESULT r = s_->GetDesc(&d);
        desc = from_native(d);
        return r;
    }
    HResult LockRect(LockedRect& locked, std::uint32_t flags) override {
        D3DLOCKED_RECT l{};
        // The null rectangle locks the whole surface. Rows lie Pitch bytes apart, which may be
        // more than width times pixel size, so callers must step by the pitch.
        HRESULT r = s_->LockRect(&l, nullptr, flags);
        locked = {int(l.Pitch), l.pBits};
        return r;
    }
    HResult UnlockRect() override { return s_->UnlockRect(); }
    void Release() override {
        // The reference goes first, since s_ is gone once the wrapper is deleted. The wrapper is
        // dead after this call even if others still keep the system surface alive, so Release may
        // be called once only, and only on a wrapper made with new.
        s_->Release();
        delete this;
    }

private:
    typename V::Surface* s_;
};

// Unwraps a surface for a system call. Null stays null, so optional arguments such as the depth
// surface pass through. The cast is unchecked: the surface must have been made by this same
// adapter with the same V.
template <class V>
typename V::Surface* raw(Surface* s) {
    return s ? static_cast<NativeSurface<V>*>(s)->get() : nullptr;
}

// Takes the result first and the surface afterwards: the call that fills the surface must
// have run before it is read.
template <class V>
HResult wrap(HRESULT r, typename V::Surface* s, Surface** out) {
    *out = SUCCEEDED(r) && s ? new NativeSurface<V>(s) : nullptr;
    // The code is passed on untouched, so a success that came with no surface still reads as
    // success while *out is null.
    return r;
}

// Follows the same ownership rule as NativeSurface: one wrapper, one reference. Surfaces taken
// from its levels are separate wrappers with references of their own, and releasing the texture
// does not delete them.
template <class V>
class NativeTexture final : public Texture {
public:
    explicit NativeTexture(typename V::Texture* t) : t_(t) {}
    typename V::Texture* get() const { return t_; }
    HResult GetSurfaceLevel(std::uint32_t level, Surface** surface) override {
        typename V::Surface* s = nullptr;
        const HRESULT r = t_->GetSurfaceLevel(level, &s);
        return wrap<V>(r, s, surface);
    }
    HResult GetLevelDesc(std::uint32_t level, SurfaceDesc& desc) override {
        D3DSURFACE_DESC d{};
        HRESULT r = t_->GetLevelDesc(level, &d);
        desc = from_native(d);
        return r;
    }
    // A null rectangle marks the whole texture as changed, so the next update from it copies
    // everything.
    HResult AddDirtyRect() override { return t_->AddDirtyRect(nullptr); }
    void Release() override {
        t_->Release();
        delete this;
    }

private:
    typename V::Texture* t_;
};

// The window comes as a separate argument because PresentParameters carries none. Fields not named
// below, the multisample type among them, stay zero, which means no multisampling.
template <class V>
D3DPRESENT_PARAMETERS to_native(const PresentParameters& p, HWND window) {
    D3DPRESENT_PARAMETERS n{};
    n.BackBufferWidth = p.back_buffer_width;
    n.BackBufferHeight = p.back_buffer_height;
    n.BackBufferFormat = D3DFORMAT(p.back_buffer_format);
    n.BackBufferCount = p.back_buffer_count;
    n.SwapEffect = D3DSWAPEFFECT(p.swap_effect);
    n.hDeviceWindow = window;
    n.Windowed = p.windowed;
    n.EnableAutoDepthStencil = p.enable_auto_depth_stencil;
    n.AutoDepthStencilFormat = D3DFORMAT(p.auto_depth_stencil_format);
    n.Flags = p.flags;
    n.FullScreen_RefreshRateInHz = p.fullscreen_refresh_rate;
    // V::interval is a pointer to member, since the two headers name this field differently:
    // FullScreen_PresentationInterval in version 8, PresentationInterval in version 9.
    n.*V::interval = p.presentation_interval;
    return n;
}

// Copies back just the back buffer fields, which the system may fill in during CreateDevice and
// Reset. For example, a windowed request of 0 by 0 over an 800 by 600 client area comes back as
// 800 by 600. The other fields of p keep what the caller put there.
inline void from_native(const D3DPRESENT_PARAMETERS& n, PresentParameters& p) {
    p.back_buffer_width = n.BackBufferWidth;
    p.back_buffer_height = n.BackBufferHeight;
    p.back_buffer_format = std::uint32_t(n.BackBufferFormat);
    p.back_buffer_count = n.BackBufferCount;
}

template <class V>
typename V::Light to_native(const Light& l) {
    typename V::Light n{};
    // The system's light types run from 1 to 3, so a zero left by an unset record would be no
    // valid type; it becomes directional.
    n.Type = D3DLIGHTTYPE(l.type ? l.type : LIGHT_DIRECTIONAL);
    // Sizes are taken from the system's members: 16 bytes for a colour of four floats, 12 for a
    // vector of three. The members of Light must hold at least that much, in the same order.
    std::memcpy(&n.Diffuse, &l.diffuse, sizeof n.Diffuse);
    std::memcpy(&n.Specular, &l.specular, sizeof n.Specular);
    std::memcpy(&n.Ambient, &l.ambient, sizeof n.Ambient);
    std::memcpy(&n.Position, &l.position, sizeof n.Position);
    std::memcpy(&n.Direction, &l.direction, sizeof n.Direction);
    n.Range = l.range, n.Falloff = l.falloff;
    n.Attenuation0 = l.attenuation0, n.Attenuation1 = l.attenuation1, n.Attenuation2 = l.attenuation2;
    n.Theta = l.theta, n.Phi = l.phi;
    return n;
}

// V cannot be deduced from a nested type such as V::Caps, so callers have to write
// from_native<V>(c).
template <class V>
Caps from_native(const typename V::Caps& c) {
    return {std::uint32_t(c.Caps2), std::uint32_t(c.PrimitiveMiscCaps), std::uint32_t(c.VertexProcessingCaps)};
}

// Converts arguments, forwards to the system device and returns its code unchanged. Calls with the
// same form in both versions go straight to d_, the rest through V. It keeps no list of the
// textures and surfaces it hands out; their holders must release them.
template <class V>
class NativeDevice final : public Device {
public:
    NativeDevice(typename V::Device* d, HWND window) : d_(d), window_(window) {}
    HResult TestCooperativeLevel() override { return d_->TestCooperativeLevel(); }
    std::uint32_t GetAvailableTextureMem() override { return d_->GetAvailableTextureMem(); }
    HResult GetDeviceCaps(Caps& caps) override {
        typename V::Caps c{};
        HRESULT r = d_->GetDeviceCaps(&c);
        caps = from_native<V>(c);
        return r;
    }
    HResult Reset(PresentParameters& p) override {
        // Reset uses the window given at creation, so a device cannot be moved to another window
        // this way.
        D3DPRESENT_PARAMETERS n = to_native<V>(p, window_);
        HRESULT r = d_->Reset(&n);
        // Runs whatever the result, so p may change even when Reset fails.
        from_native(n, p);
        return r;
    }
    // Four nulls present the whole back buffer to the whole client area of the device's own
    // window.
    HResult Present() override { return d_->Present(nullptr, nullptr, nullptr, nullptr); }
    HResult GetBackBuffer(Surface** surface) override {
        typename V::Surface* s = nullptr;
        const HRESULT r = V::back_buffer(d_, &s);
        return wrap<V>(r, s, surface);
    }
    HResult CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage,
                          std::uint32_t format, std::uint32_t pool, Texture** texture) override {
        typename V::Texture* t = nullptr;
        HRESULT r = V::create_texture(d_, w, h, levels, usage, D3DFORMAT(format), D3DPOOL(pool), &t);
        *texture = SUCCEEDED(r) && t ? new NativeTexture<V>(t) : nullptr;
        return r;
    }
    HResult CreateDepthStencilSurface(std::uint32_t w, std::uint32_t h, std::uint32_t format, bool discard,
                                      Surface** surface) override {
        typename V::Surface* s = nullptr;
        const HRESULT r = V::depth_stencil(d_, w, h, D3DFORMAT(format), discard, &s);
        return wrap<V>(r, s, surface);
    }
    HResult CreateOffscreenPlainSurface(std::uint32_t w, std::uint32_t h, std::uint32_t format, std::uint32_t pool,
                                        Surface** surface) override {
        typename V::Surface* s = nullptr;
        const HRESULT r = V::offscreen_plain(d_, w, h, D3DFORMAT(format), D3DPOOL(pool), &s);
        return wrap<V>(r, s, surface);
    }
    HResult UpdateSurface(Surface* from, Surface* to) override { return V::update_surface(d_, raw<V>(from), raw<V>(to)); }
    HResult CreateImageSurface(std::uint32_t w, std::uint32_t h, std::uint32_t format, Surface** surface) override {
        typename V::Surface* s = nullptr;
        const HRESULT r = V::image_surface(d_, w, h, D3DFORMAT(format), &s);
        return wrap<V>(r, s, surface);
    }
    HResult CopyRects(Surface* from, Surface* to) override { return V::copy_rects(d_, raw<V>(from), raw<V>(to)); }
    HResult SetRenderTarget(Surface* target, Surface* depth) override {
        return V::set_render_target(d_, raw<V>(target), raw<V>(depth));
    }
    HResult GetRenderTarget(Surface** surface) override {
        typename V::Surface* s = nullptr;
        const HRESULT r = V::get_render_target(d_, &s);
        return wrap<V>(r, s, surface);
    }
    HResult SetDepthStencilSurface(Surface* surface) override { return V::set_depth_stencil(d_, raw<V>(surface)); }
    HResult BeginScene() override { return d_->BeginScene(); }
    HResult EndScene() override { return d_->EndScene(); }
    HResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override {
        // A count of 0 with null rectangles clears the whole viewport, not necessarily the whole
        // target.
        return d_->Clear(0, nullptr, flags, color, z, stencil);
    }
    HResult SetTransform(std::uint32_t state, const Matrix& m) override {
        return d_->SetTransform(D3DTRANSFORMSTATETYPE(state), reinterpret_cast<const D3DMATRIX*>(&m));
    }
    HResult GetTransform(std::uint32_t state, Matrix& m) override {
        return d_->GetTransform(D3DTRANSFORMSTATETYPE(state), reinterpret_cast<D3DMATRIX*>(&m));
    }
    HResult MultiplyTransform(std::uint32_t state, const Matrix& m) override {
        return d_->MultiplyTransform(D3DTRANSFORMSTATETYPE(state), reinterpret_cast<const D3DMATRIX*>(&m));
    }
    HResult SetViewport(const Viewport& v) override {
        // Filled by position, in the system's order of x, y, width, height, then the depth range.
        typename V::Viewport n{v.x, v.y, v.width, v.height, v.min_z, v.max_z};
        return d_->SetViewport(&n);
    }
    HResult SetMaterial(const Material& m) override {
        typename V::Material n{};
        // Copied member by member, so the order of the members in Material is free to differ from
        // the system's.
        std::memcpy(&n.Diffuse, &m.diffuse, sizeof n.Diffuse);
        std::memcpy(&n.Ambient, &m.ambient, sizeof n.Ambient);
        std::memcpy(&n.Specular, &m.specular, sizeof n.Specular);
        std::memcpy(&n.Emissive, &m.emissive, sizeof n.Emissive);
        n.Power = m.power;
        return d_->SetMaterial(&n);
    }
    HResult SetLight(std::uint32_t index, const Light& l) override {
        typename V::Light n = to_native<V>(l);
        return d_->SetLight(index, &n);
    }
    HResult LightEnable(std::uint32_t index, bool on) override { return d_->LightEnable(index, on); }
    HResult SetRenderState(std::uint32_t state, std::uint32_t value) override {
        return d_->SetRenderState(D3DRENDERSTATETYPE(state), value);
    }
    HResult SetTexture(std::uint32_t stage, Texture* t) override {
        // Null unbinds the stage. As in raw, the cast trusts that the texture came from this
        // adapter with the same V.
        return d_->SetTexture(stage, t ? static_cast<NativeTexture<V>*>(t)->get() : nullptr);
    }
    HResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override {
        // No translation between versions happens here: filter and address modes are stage states
        // in version 8 but sampler states in version 9, so the caller must choose the right call.
        return d_->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value);
    }
    HResult SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override {
        return V::sampler_state(d_, sampler, type, value);
    }
    HResult SetFVF(std::uint32_t fvf) override { return V::set_fvf(d_, fvf); }
    // Version 8 selects a fixed vertex format by passing its FVF code as the shader handle, hence
    // the fvf argument.
    HResult SetVertexShader(std::uint32_t fvf) override { return V::vertex_shader(d_, fvf); }
    HResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* v, std::uint32_t stride) override {
        // The count is of primitives, not vertices: a list of 12 triangles reads 36 vertices, a
        // strip of 12 reads 14.
        return d_->DrawPrimitiveUP(D3DPRIMITIVETYPE(type), count, v, stride);
    }
    HResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t min_index, std::uint32_t vertex_count,
                                   std::uint32_t count, const void* indices, std::uint32_t index_format,
                                   const void* v, std::uint32_t stride) override {
        // vertex_count is the span of vertices the indices may touch from min_index on, while
        // count is again primitives. A quad as a triangle list has min_index 0, vertex_count 4,
        // count 2 and six indices.
        return d_->DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE(type), min_index, vertex_count, count, indices,
                                          D3DFORMAT(index_format), v, stride);
    }
    void Release() override {
        d_->Release();
        delete this;
    }

private:
    typename V::Device* d_;
    HWND window_;
};

template <class V>
class NativeDirect3D final : public Direct3D {
public:
    explicit NativeDirect3D(typename V::Object* o) : o_(o) {}
    HResult GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode& mode) override {
        D3DDISPLAYMODE m{};
        HRESULT r = o_->GetAdapterDisplayMode(adapter, &m);
        mode = {m.Width, m.Height, m.RefreshRate, std::uint32_t(m.Format)};
        return r;
    }
    HResult GetDeviceCaps(std::uint32_t adapter, std::uint32_t type, Caps& caps) override {
        typename V::Caps c{};
        HRESULT r = o_->GetDeviceCaps(adapter, D3DDEVTYPE(type), &c);
        caps = from_native<V>(c);
        return r;
    }
    HResult CreateDevice(std::uint32_t adapter, std::uint32_t type, void* window, std::uint32_t behaviour,
                         PresentParameters& p, Device** device) override {
        // The one handle serves as focus window, as device window in the parameters, and later for
        // Reset.
        HWND hwnd = static_cast<HWND>(native_window(window));
        D3DPRESENT_PARAMETERS n = to_native<V>(p, hwnd);
        typename V::Device* d = nullptr;
        HRESULT r = o_->CreateDevice(adapter, D3DDEVTYPE(type), hwnd, behaviour, &n, &d);
        from_native(n, p);
        *device = SUCCEEDED(r) && d ? new NativeDevice<V>(d, hwnd) : nullptr;
        return r;
    }
    void Release() override {
        o_->Release();
        delete this;
    }

private:
    typename V::Object* o_;
};

// The system library, loaded on first use and kept for the process.
template <class V>
class NativeSystem final : public System {
public:
    bool has_create_function() override {
        // One attempt only: a failed load or a missing function is remembered, and later calls
        // answer false without trying again.
        if (!tried_) {
            tried_ = true;
            if (HMODULE lib = LoadLibraryA(V::library))
                create_ = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(lib, V::create_function)));
        }
        return create_ != nullptr;
    }
    Direct3D* create(unsigned sdk) override {
        // Loads the library if nobody has asked yet, so create needs no earlier call. Null means
        // either no function or a refusal by the system, as when sdk does not suit the installed
        // library.
        if (!has_create_function()) return nullptr;
        typename V::Object* o = create_(sdk);
        return o ? new NativeDirect3D<V>(o) : nullptr;
    }
    bool client_size(void* window, int& width, int& height) override { return native_client_size(window, width, height); }

private:
    using Create = typename V::Object*(WINAPI*)(UINT);
    bool tried_ = false;
    Create create_ = nullptr;
};

}  // namespace
}  // namespace korvel::d3d
