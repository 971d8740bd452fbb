// Windows: our device interface over the system's version 8 device, through the
// toolchain's own headers (the adapter itself: d3d_native_adapter_windows.hpp).
#define NOMINMAX
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <d3d8.h>

#include "platform/render/d3d_native_adapter_windows.hpp"

namespace korvel::d3d {
namespace {

// The back end names these states by its own constants. The build stops here if one differs in
// value from the system header's.
static_assert(TSS_ADDRESSU == D3DTSS_ADDRESSU && TSS_ADDRESSV == D3DTSS_ADDRESSV &&
              TSS_MAGFILTER == D3DTSS_MAGFILTER && TSS_MINFILTER == D3DTSS_MINFILTER &&
              TSS_MIPFILTER == D3DTSS_MIPFILTER && RS_EDGEANTIALIAS == D3DRS_EDGEANTIALIAS);
static_assert(SWAPEFFECT_COPY_VSYNC == D3DSWAPEFFECT_COPY_VSYNC);

// What NativeSystem needs to know of version 8: types, library and calls. Nine offers the same
// names with the same signatures, so a change to one needs the like change to the other. An
// operation that version 8 lacks answers NOT_IMPLEMENTED.
struct Eight {
    using Object = IDirect3D8;
    using Device = IDirect3DDevice8;
    using Texture = IDirect3DTexture8;
    using Surface = IDirect3DSurface8;
    using Caps = D3DCAPS8;
    using Light = D3DLIGHT8;
    using Material = D3DMATERIAL8;
    using Viewport = D3DVIEWPORT8;
    static constexpr const char* library = "d3d8.dll";
    static constexpr const char* create_function = "Direct3DCreate8";
    // The two versions name this member differently; a pointer to member gives shared code one way
    // to reach it.
    static constexpr UINT D3DPRESENT_PARAMETERS::*interval = &D3DPRESENT_PARAMETERS::FullScreen_PresentationInterval;

    static HRESULT back_buffer(Device* d, Surface** s) { return d->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, s); }
    static HRESULT create_texture(Device* d, UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  Texture** t) {
        return d->CreateTexture(w, h, levels, usage, format, pool, t);
    }
    // Version 8 always keeps the depth surface's contents.
    static HRESULT depth_stencil(Device* d, UINT w, UINT h, D3DFORMAT format, bool, Surface** s) {
        return d->CreateDepthStencilSurface(w, h, format, D3DMULTISAMPLE_NONE, s);
    }
    // Version 8 has neither plain offscreen surfaces nor UpdateSurface: image_surface and
    // copy_rects do that work.
    static HRESULT offscreen_plain(Device*, UINT, UINT, D3DFORMAT, D3DPOOL, Surface**) { return NOT_IMPLEMENTED; }
    static HRESULT update_surface(Device*, Surface*, Surface*) { return NOT_IMPLEMENTED; }
    static HRESULT image_surface(Device* d, UINT w, UINT h, D3DFORMAT format, Surface** s) {
        return d->CreateImageSurface(w, h, format, s);
    }
    // No rectangles and a count of 0 mean the whole surface.
    static HRESULT copy_rects(Device* d, Surface* from, Surface* to) { return d->CopyRects(from, nullptr, 0, to, nullptr); }
    // A null target keeps the current one; the depth surface is always given.
    static HRESULT set_render_target(Device* d, Surface* target, Surface* depth) {
        // Version 8 sets colour target and depth surface in this one call, which is why
        // set_depth_stencil below has nothing to call.
        return d->SetRenderTarget(target, depth);
    }
    static HRESULT get_render_target(Device* d, Surface** s) { return d->GetRenderTarget(s); }
    static HRESULT set_depth_stencil(Device*, Surface*) { return NOT_IMPLEMENTED; }
    static HRESULT sampler_state(Device*, DWORD, DWORD, DWORD) { return NOT_IMPLEMENTED; }
    static HRESULT set_fvf(Device*, DWORD) { return NOT_IMPLEMENTED; }
    // In version 8 a fixed vertex format is chosen through SetVertexShader, the format code
    // standing in the place of a shader handle.
    static HRESULT vertex_shader(Device* d, DWORD fvf) { return d->SetVertexShader(fvf); }
};

}  // namespace

System* native_system_8() {
    // Made on the first call and kept until the program ends; the caller must not delete it.
    static NativeSystem<Eight> system;
    return &system;
}

}  // namespace korvel::d3d
