// Windows: our device interface over the system's version 8 device, through the
// toolchain's own headers, whose constants are checked against ours here as well.
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <d3d8.h>

#include <cstring>

#include "platform/render/d3d_device.hpp"
#include "platform/render/d3d_native_windows.hpp"

namespace korvel::d3d {
namespace {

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
static_assert(CMP_NEVER == D3DCMP_NEVER && CMP_NEVER + 7 == D3DCMP_ALWAYS && BLEND_ZERO == D3DBLEND_ZERO &&
              BLEND_ONE == D3DBLEND_ONE && BLEND_SRCCOLOR == D3DBLEND_SRCCOLOR &&
              BLEND_SRCCOLOR + 8 == D3DBLEND_SRCALPHASAT && BLEND_SRCALPHA == D3DBLEND_SRCALPHA &&
              BLEND_INVSRCALPHA == D3DBLEND_INVSRCALPHA);
static_assert(TSS_COLOROP == D3DTSS_COLOROP && TSS_COLORARG1 == D3DTSS_COLORARG1 && TSS_COLORARG2 == D3DTSS_COLORARG2 &&
              TSS_ALPHAOP == D3DTSS_ALPHAOP && TSS_ALPHAARG1 == D3DTSS_ALPHAARG1 && TSS_ALPHAARG2 == D3DTSS_ALPHAARG2 &&
              TSS_TEXCOORDINDEX == D3DTSS_TEXCOORDINDEX && TSS_TEXTURETRANSFORMFLAGS == D3DTSS_TEXTURETRANSFORMFLAGS);
static_assert(TSS_ADDRESSU == D3DTSS_ADDRESSU && TSS_ADDRESSV == D3DTSS_ADDRESSV &&
              TSS_MAGFILTER == D3DTSS_MAGFILTER && TSS_MINFILTER == D3DTSS_MINFILTER &&
              TSS_MIPFILTER == D3DTSS_MIPFILTER && RS_EDGEANTIALIAS == D3DRS_EDGEANTIALIAS);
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
              SWAPEFFECT_COPY_VSYNC == D3DSWAPEFFECT_COPY_VSYNC && PRESENT_INTERVAL_ONE == D3DPRESENT_INTERVAL_ONE &&
              PRESENT_INTERVAL_IMMEDIATE == D3DPRESENT_INTERVAL_IMMEDIATE);
static_assert(PMISCCAPS_CLIPTLVERTS == D3DPMISCCAPS_CLIPTLVERTS && VTXPCAPS_TEXGEN == D3DVTXPCAPS_TEXGEN);
static_assert(ERR_DEVICELOST == D3DERR_DEVICELOST && ERR_DEVICENOTRESET == D3DERR_DEVICENOTRESET);
static_assert(sizeof(Matrix) == sizeof(D3DMATRIX));

class Surface8 final : public Surface {
public:
    explicit Surface8(IDirect3DSurface8* s) : s_(s) {}
    IDirect3DSurface8* get() const { return s_; }
    HResult GetDesc(SurfaceDesc& desc) override {
        D3DSURFACE_DESC d{};
        HRESULT r = s_->GetDesc(&d);
        desc = {std::uint32_t(d.Format), std::uint32_t(d.Usage), std::uint32_t(d.Pool), d.Width, d.Height};
        return r;
    }
    HResult LockRect(LockedRect& locked, std::uint32_t flags) override {
        D3DLOCKED_RECT l{};
        HRESULT r = s_->LockRect(&l, nullptr, flags);
        locked = {int(l.Pitch), l.pBits};
        return r;
    }
    HResult UnlockRect() override { return s_->UnlockRect(); }
    void Release() override {
        s_->Release();
        delete this;
    }

private:
    IDirect3DSurface8* s_;
};

IDirect3DSurface8* raw(Surface* s) { return s ? static_cast<Surface8*>(s)->get() : nullptr; }

// Takes the result first and the surface afterwards: the call that fills the surface must
// have run before it is read.
template <class T>
HResult wrap(HRESULT r, IDirect3DSurface8* s, T** out) {
    *out = SUCCEEDED(r) && s ? new Surface8(s) : nullptr;
    return r;
}

class Texture8 final : public Texture {
public:
    explicit Texture8(IDirect3DTexture8* t) : t_(t) {}
    IDirect3DTexture8* get() const { return t_; }
    HResult GetSurfaceLevel(std::uint32_t level, Surface** surface) override {
        IDirect3DSurface8* s = nullptr;
        const HRESULT r = t_->GetSurfaceLevel(level, &s);
        return wrap(r, s, surface);
    }
    HResult GetLevelDesc(std::uint32_t level, SurfaceDesc& desc) override {
        D3DSURFACE_DESC d{};
        HRESULT r = t_->GetLevelDesc(level, &d);
        desc = {std::uint32_t(d.Format), std::uint32_t(d.Usage), std::uint32_t(d.Pool), d.Width, d.Height};
        return r;
    }
    HResult AddDirtyRect() override { return t_->AddDirtyRect(nullptr); }
    void Release() override {
        t_->Release();
        delete this;
    }

private:
    IDirect3DTexture8* t_;
};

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
    n.FullScreen_PresentationInterval = p.presentation_interval;
    return n;
}

void from_native(const D3DPRESENT_PARAMETERS& n, PresentParameters& p) {
    p.back_buffer_width = n.BackBufferWidth;
    p.back_buffer_height = n.BackBufferHeight;
    p.back_buffer_format = std::uint32_t(n.BackBufferFormat);
    p.back_buffer_count = n.BackBufferCount;
}

D3DLIGHT8 to_native(const Light& l) {
    D3DLIGHT8 n{};
    n.Type = D3DLIGHTTYPE(l.type ? l.type : LIGHT_DIRECTIONAL);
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

class Device8 final : public Device {
public:
    Device8(IDirect3DDevice8* d, HWND window) : d_(d), window_(window) {}
    HResult TestCooperativeLevel() override { return d_->TestCooperativeLevel(); }
    std::uint32_t GetAvailableTextureMem() override { return d_->GetAvailableTextureMem(); }
    HResult GetDeviceCaps(Caps& caps) override {
        D3DCAPS8 c{};
        HRESULT r = d_->GetDeviceCaps(&c);
        caps = {std::uint32_t(c.Caps2), std::uint32_t(c.PrimitiveMiscCaps), std::uint32_t(c.VertexProcessingCaps)};
        return r;
    }
    HResult Reset(PresentParameters& p) override {
        D3DPRESENT_PARAMETERS n = to_native(p, window_);
        HRESULT r = d_->Reset(&n);
        from_native(n, p);
        return r;
    }
    HResult Present() override { return d_->Present(nullptr, nullptr, nullptr, nullptr); }
    HResult GetBackBuffer(Surface** surface) override {
        IDirect3DSurface8* s = nullptr;
        const HRESULT r = d_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &s);
        return wrap(r, s, surface);
    }
    HResult CreateTexture(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint32_t usage,
                          std::uint32_t format, std::uint32_t pool, Texture** texture) override {
        IDirect3DTexture8* t = nullptr;
        HRESULT r = d_->CreateTexture(w, h, levels, usage, D3DFORMAT(format), D3DPOOL(pool), &t);
        *texture = SUCCEEDED(r) && t ? new Texture8(t) : nullptr;
        return r;
    }
    HResult CreateDepthStencilSurface(std::uint32_t w, std::uint32_t h, std::uint32_t format, bool,
                                      Surface** surface) override {
        IDirect3DSurface8* s = nullptr;
        const HRESULT r = d_->CreateDepthStencilSurface(w, h, D3DFORMAT(format), D3DMULTISAMPLE_NONE, &s);
        return wrap(r, s, surface);
    }
    HResult CreateOffscreenPlainSurface(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                        Surface** surface) override {
        *surface = nullptr;
        return NOT_IMPLEMENTED;
    }
    HResult UpdateSurface(Surface*, Surface*) override { return NOT_IMPLEMENTED; }
    HResult CreateImageSurface(std::uint32_t w, std::uint32_t h, std::uint32_t format, Surface** surface) override {
        IDirect3DSurface8* s = nullptr;
        const HRESULT r = d_->CreateImageSurface(w, h, D3DFORMAT(format), &s);
        return wrap(r, s, surface);
    }
    HResult CopyRects(Surface* from, Surface* to) override { return d_->CopyRects(raw(from), nullptr, 0, raw(to), nullptr); }
    // A null target keeps the current one; the depth surface is always given.
    HResult SetRenderTarget(Surface* target, Surface* depth) override { return d_->SetRenderTarget(raw(target), raw(depth)); }
    HResult GetRenderTarget(Surface** surface) override {
        IDirect3DSurface8* s = nullptr;
        const HRESULT r = d_->GetRenderTarget(&s);
        return wrap(r, s, surface);
    }
    HResult SetDepthStencilSurface(Surface*) override { return NOT_IMPLEMENTED; }
    HResult BeginScene() override { return d_->BeginScene(); }
    HResult EndScene() override { return d_->EndScene(); }
    HResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override {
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
        D3DVIEWPORT8 n{v.x, v.y, v.width, v.height, v.min_z, v.max_z};
        return d_->SetViewport(&n);
    }
    HResult SetMaterial(const Material& m) override {
        D3DMATERIAL8 n{};
        std::memcpy(&n.Diffuse, &m.diffuse, sizeof n.Diffuse);
        std::memcpy(&n.Ambient, &m.ambient, sizeof n.Ambient);
        std::memcpy(&n.Specular, &m.specular, sizeof n.Specular);
        std::memcpy(&n.Emissive, &m.emissive, sizeof n.Emissive);
        n.Power = m.power;
        return d_->SetMaterial(&n);
    }
    HResult SetLight(std::uint32_t index, const Light& l) override {
        D3DLIGHT8 n = to_native(l);
        return d_->SetLight(index, &n);
    }
    HResult LightEnable(std::uint32_t index, bool on) override { return d_->LightEnable(index, on); }
    HResult SetRenderState(std::uint32_t state, std::uint32_t value) override {
        return d_->SetRenderState(D3DRENDERSTATETYPE(state), value);
    }
    HResult SetTexture(std::uint32_t stage, Texture* t) override {
        return d_->SetTexture(stage, t ? static_cast<Texture8*>(t)->get() : nullptr);
    }
    HResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override {
        return d_->SetTextureStageState(stage, D3DTEXTURESTAGESTATETYPE(type), value);
    }
    HResult SetSamplerState(std::uint32_t, std::uint32_t, std::uint32_t) override { return NOT_IMPLEMENTED; }
    HResult SetFVF(std::uint32_t) override { return NOT_IMPLEMENTED; }
    HResult SetVertexShader(std::uint32_t fvf) override { return d_->SetVertexShader(fvf); }
    HResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* v, std::uint32_t stride) override {
        return d_->DrawPrimitiveUP(D3DPRIMITIVETYPE(type), count, v, stride);
    }
    HResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t min_index, std::uint32_t vertex_count,
                                   std::uint32_t count, const void* indices, std::uint32_t index_format,
                                   const void* v, std::uint32_t stride) override {
        return d_->DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE(type), min_index, vertex_count, count, indices,
                                          D3DFORMAT(index_format), v, stride);
    }
    void Release() override {
        d_->Release();
        delete this;
    }

private:
    IDirect3DDevice8* d_;
    HWND window_;
};

class Direct3D8 final : public Direct3D {
public:
    explicit Direct3D8(IDirect3D8* o) : o_(o) {}
    HResult GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode& mode) override {
        D3DDISPLAYMODE m{};
        HRESULT r = o_->GetAdapterDisplayMode(adapter, &m);
        mode = {m.Width, m.Height, m.RefreshRate, std::uint32_t(m.Format)};
        return r;
    }
    HResult GetDeviceCaps(std::uint32_t adapter, std::uint32_t type, Caps& caps) override {
        D3DCAPS8 c{};
        HRESULT r = o_->GetDeviceCaps(adapter, D3DDEVTYPE(type), &c);
        caps = {std::uint32_t(c.Caps2), std::uint32_t(c.PrimitiveMiscCaps), std::uint32_t(c.VertexProcessingCaps)};
        return r;
    }
    HResult CreateDevice(std::uint32_t adapter, std::uint32_t type, void* window, std::uint32_t behaviour,
                         PresentParameters& p, Device** device) override {
        HWND hwnd = static_cast<HWND>(native_window(window));
        D3DPRESENT_PARAMETERS n = to_native(p, hwnd);
        IDirect3DDevice8* d = nullptr;
        HRESULT r = o_->CreateDevice(adapter, D3DDEVTYPE(type), hwnd, behaviour, &n, &d);
        from_native(n, p);
        *device = SUCCEEDED(r) && d ? new Device8(d, hwnd) : nullptr;
        return r;
    }
    void Release() override {
        o_->Release();
        delete this;
    }

private:
    IDirect3D8* o_;
};

class System8 final : public System {
public:
    bool has_create_function() override {
        if (!tried_) {
            tried_ = true;
            if (HMODULE lib = LoadLibraryA("d3d8.dll"))
                create_ = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(lib, "Direct3DCreate8")));
        }
        return create_ != nullptr;
    }
    Direct3D* create(unsigned sdk) override {
        if (!has_create_function()) return nullptr;
        IDirect3D8* o = create_(sdk);
        return o ? new Direct3D8(o) : nullptr;
    }
    bool client_size(void* window, int& width, int& height) override { return native_client_size(window, width, height); }

private:
    using Create = IDirect3D8*(WINAPI*)(UINT);
    bool tried_ = false;
    Create create_ = nullptr;
};

}  // namespace

System* native_system_8() {
    static System8 system;
    return &system;
}

}  // namespace korvel::d3d
