// Windows: our device interface over the system's version 9 device, through the
// toolchain's own headers (the adapter itself: d3d_native_adapter_windows.hpp).
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <d3d9.h>

#include "platform/render/d3d_native_adapter_windows.hpp"

namespace korvel::d3d {
namespace {

// Version 9 moved these sampling states from the texture stages to the samplers, with numbers of
// their own, so they are checked apart from the version 8 set.
static_assert(SAMP_ADDRESSU == D3DSAMP_ADDRESSU && SAMP_ADDRESSV == D3DSAMP_ADDRESSV &&
              SAMP_MAGFILTER == D3DSAMP_MAGFILTER && SAMP_MINFILTER == D3DSAMP_MINFILTER &&
              SAMP_MIPFILTER == D3DSAMP_MIPFILTER);
// The back end combines and tests these as plain bits, so each must be the very bit of the system
// header.
static_assert(USAGE_AUTOGENMIPMAP == D3DUSAGE_AUTOGENMIPMAP &&
              PRESENTFLAG_DISCARD_DEPTHSTENCIL == D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL &&
              CAPS2_CANAUTOGENMIPMAP == D3DCAPS2_CANAUTOGENMIPMAP);

// What NativeSystem needs to know of version 9, under the same names and signatures as Eight.
// Calls that exist in version 8 alone answer NOT_IMPLEMENTED.
struct Nine {
    using Object = IDirect3D9;
    using Device = IDirect3DDevice9;
    using Texture = IDirect3DTexture9;
    using Surface = IDirect3DSurface9;
    using Caps = D3DCAPS9;
    using Light = D3DLIGHT9;
    using Material = D3DMATERIAL9;
    using Viewport = D3DVIEWPORT9;
    static constexpr const char* library = "d3d9.dll";
    static constexpr const char* create_function = "Direct3DCreate9";
    static constexpr UINT D3DPRESENT_PARAMETERS::*interval = &D3DPRESENT_PARAMETERS::PresentationInterval;

    // The first 0 is the swap chain, an argument version 8 does not have; the second is the
    // buffer.
    static HRESULT back_buffer(Device* d, Surface** s) { return d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, s); }
    static HRESULT create_texture(Device* d, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  Texture** t) {
        // The last argument is the handle for sharing a resource between processes; null means not
        // shared.
        return d->CreateTexture(w, h, levels, usage, format, pool, t, nullptr);
    }
    static HRESULT depth_stencil(Device* d, UINT w, UINT h, D3DFORMAT format, bool discard, Surface** s) {
        // The 0 is the multisample quality. With discard set, the depth contents may be lost once
        // another depth surface is bound.
        return d->CreateDepthStencilSurface(w, h, format, D3DMULTISAMPLE_NONE, 0, discard, s, nullptr);
    }
    static HRESULT offscreen_plain(Device* d, UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, Surface** s) {
        return d->CreateOffscreenPlainSurface(w, h, format, pool, s, nullptr);
    }
    static HRESULT update_surface(Device* d, Surface* from, Surface* to) {
        // UpdateSurface copies from system memory into the default pool. The null rectangle and
        // null point mean the whole surface, placed at the top left corner.
        return d->UpdateSurface(from, nullptr, to, nullptr);
    }
    static HRESULT image_surface(Device*, UINT, UINT, D3DFORMAT, Surface**) { return NOT_IMPLEMENTED; }
    static HRESULT copy_rects(Device*, Surface*, Surface*) { return NOT_IMPLEMENTED; }
    // A null target keeps the current one; the depth surface is set apart.
    static HRESULT set_render_target(Device* d, Surface* target, Surface*) {
        // Version 9 refuses a null for target 0, so null is answered with success and no call. The
        // depth argument is dropped: set_depth_stencil carries it.
        return target ? d->SetRenderTarget(0, target) : HResult(OK);
    }
    static HRESULT get_render_target(Device* d, Surface** s) { return d->GetRenderTarget(0, s); }
    static HRESULT set_depth_stencil(Device* d, Surface* s) { return d->SetDepthStencilSurface(s); }
    static HRESULT sampler_state(Device* d, DWORD sampler, DWORD type, DWORD value) {
        return d->SetSamplerState(sampler, D3DSAMPLERSTATETYPE(type), value);
    }
    // Version 9 has a call of its own for fixed vertex formats, so vertex_shader is not
    // implemented.
    static HRESULT set_fvf(Device* d, DWORD fvf) { return d->SetFVF(fvf); }
    static HRESULT vertex_shader(Device*, DWORD) { return NOT_IMPLEMENTED; }
};

}  // namespace

System* native_system_9() {
    // One object for the whole run, made on the first call and owned here.
    static NativeSystem<Nine> system;
    return &system;
}

}  // namespace korvel::d3d
