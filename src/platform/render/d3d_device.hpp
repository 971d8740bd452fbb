// Our own interface to a Direct3D-style fixed-function device, the one the two Direct3D back
// ends of the drawing interface talk to. It has the shape of the version 9 and version 8
// devices: the calls are theirs, with their numeric constants, results and objects; the
// version 8 calls that differ (SetVertexShader, CreateImageSurface, CopyRects, the render
// target with its depth surface) sit beside the version 9 ones and a device answers only
// those of its own version. On Windows an adapter over the system's device serves it; on
// every system the recording device (d3d_recording_device.hpp) serves the tests.
//
// Constants drop the D3D prefix of the interface they mirror (RS_LIGHTING for the lighting
// render state) and live in korvel::d3d, so that they never meet the system's own names.
#pragma once

#include <cstdint>

namespace korvel::d3d {

using HResult = std::int32_t;
inline constexpr HResult OK = 0;
inline constexpr HResult ERR_DEVICELOST = HResult(0x88760868u);
inline constexpr HResult ERR_DEVICENOTRESET = HResult(0x88760869u);
inline constexpr HResult ERR_NOTAVAILABLE = HResult(0x8876086Au);
inline constexpr HResult ERR_OUTOFVIDEOMEMORY = HResult(0x8876017Cu);
inline constexpr HResult ERR_INVALIDCALL = HResult(0x8876086Cu);
inline constexpr HResult NOT_IMPLEMENTED = HResult(0x80004001u);
inline constexpr HResult FAILED_CALL = HResult(0x80004005u);
inline constexpr bool failed(HResult r) { return r < 0; }

// The SDK versions the devices are asked for: those of each version's first release, which
// the system libraries accept beside later ones.
inline constexpr unsigned SDK_VERSION_9 = 31;
inline constexpr unsigned SDK_VERSION_8 = 120;

// ---- render states
inline constexpr std::uint32_t RS_ZENABLE = 7;
inline constexpr std::uint32_t RS_SHADEMODE = 9;
inline constexpr std::uint32_t RS_ZWRITEENABLE = 14;
inline constexpr std::uint32_t RS_ALPHATESTENABLE = 15;
inline constexpr std::uint32_t RS_SRCBLEND = 19;
inline constexpr std::uint32_t RS_DESTBLEND = 20;
inline constexpr std::uint32_t RS_CULLMODE = 22;
inline constexpr std::uint32_t RS_ZFUNC = 23;
inline constexpr std::uint32_t RS_ALPHAREF = 24;
inline constexpr std::uint32_t RS_ALPHAFUNC = 25;
inline constexpr std::uint32_t RS_DITHERENABLE = 26;
inline constexpr std::uint32_t RS_ALPHABLENDENABLE = 27;
inline constexpr std::uint32_t RS_EDGEANTIALIAS = 40;  // version 8 only
inline constexpr std::uint32_t RS_CLIPPING = 136;
inline constexpr std::uint32_t RS_LIGHTING = 137;
inline constexpr std::uint32_t RS_AMBIENT = 139;
inline constexpr std::uint32_t RS_COLORVERTEX = 141;
inline constexpr std::uint32_t RS_NORMALIZENORMALS = 143;
inline constexpr std::uint32_t RS_DIFFUSEMATERIALSOURCE = 145;

inline constexpr std::uint32_t SHADE_FLAT = 1;
inline constexpr std::uint32_t SHADE_GOURAUD = 2;
inline constexpr std::uint32_t CULL_NONE = 1;
inline constexpr std::uint32_t CULL_CW = 2;
inline constexpr std::uint32_t MCS_MATERIAL = 0;
inline constexpr std::uint32_t MCS_COLOR1 = 1;
inline constexpr std::uint32_t CMP_NEVER = 1;  // to CMP_ALWAYS 8, in OpenGL's order
inline constexpr std::uint32_t BLEND_ZERO = 1;
inline constexpr std::uint32_t BLEND_ONE = 2;
inline constexpr std::uint32_t BLEND_SRCCOLOR = 3;  // to BLEND_SRCALPHASAT 11, in OpenGL's order
inline constexpr std::uint32_t BLEND_SRCALPHA = 5;
inline constexpr std::uint32_t BLEND_INVSRCALPHA = 6;

// ---- texture stage states (the sampling ones are version 8's; version 9 samples with
// the sampler states below)
inline constexpr std::uint32_t TSS_COLOROP = 1;
inline constexpr std::uint32_t TSS_COLORARG1 = 2;
inline constexpr std::uint32_t TSS_COLORARG2 = 3;
inline constexpr std::uint32_t TSS_ALPHAOP = 4;
inline constexpr std::uint32_t TSS_ALPHAARG1 = 5;
inline constexpr std::uint32_t TSS_ALPHAARG2 = 6;
inline constexpr std::uint32_t TSS_TEXCOORDINDEX = 11;
inline constexpr std::uint32_t TSS_ADDRESSU = 13;
inline constexpr std::uint32_t TSS_ADDRESSV = 14;
inline constexpr std::uint32_t TSS_MAGFILTER = 16;
inline constexpr std::uint32_t TSS_MINFILTER = 17;
inline constexpr std::uint32_t TSS_MIPFILTER = 18;
inline constexpr std::uint32_t TSS_TEXTURETRANSFORMFLAGS = 24;
inline constexpr std::uint32_t SAMP_ADDRESSU = 1;
inline constexpr std::uint32_t SAMP_ADDRESSV = 2;
inline constexpr std::uint32_t SAMP_MAGFILTER = 5;
inline constexpr std::uint32_t SAMP_MINFILTER = 6;
inline constexpr std::uint32_t SAMP_MIPFILTER = 7;

inline constexpr std::uint32_t TOP_DISABLE = 1;
inline constexpr std::uint32_t TOP_MODULATE = 4;
inline constexpr std::uint32_t TOP_MODULATE2X = 5;
inline constexpr std::uint32_t TA_DIFFUSE = 0;
inline constexpr std::uint32_t TA_TEXTURE = 2;
inline constexpr std::uint32_t TSS_TCI_CAMERASPACENORMAL = 0x10000;
inline constexpr std::uint32_t TTFF_DISABLE = 0;
inline constexpr std::uint32_t TTFF_COUNT2 = 2;
inline constexpr std::uint32_t TADDRESS_CLAMP = 3;
inline constexpr std::uint32_t TEXF_NONE = 0;
inline constexpr std::uint32_t TEXF_LINEAR = 2;

// ---- transforms
inline constexpr std::uint32_t TS_VIEW = 2;
inline constexpr std::uint32_t TS_PROJECTION = 3;
inline constexpr std::uint32_t TS_TEXTURE0 = 16;
inline constexpr std::uint32_t TS_WORLD = 256;

// ---- primitives, clears, vertex formats, formats, pools, usages
inline constexpr std::uint32_t PT_TRIANGLELIST = 4;
inline constexpr std::uint32_t PT_TRIANGLESTRIP = 5;
inline constexpr std::uint32_t PT_TRIANGLEFAN = 6;
inline constexpr std::uint32_t CLEAR_TARGET = 1;
inline constexpr std::uint32_t CLEAR_ZBUFFER = 2;
inline constexpr std::uint32_t FVF_XYZ = 0x2;
inline constexpr std::uint32_t FVF_NORMAL = 0x10;
inline constexpr std::uint32_t FVF_DIFFUSE = 0x40;
inline constexpr std::uint32_t FVF_TEX1 = 0x100;
inline constexpr std::uint32_t FMT_UNKNOWN = 0;
inline constexpr std::uint32_t FMT_A8R8G8B8 = 21;
inline constexpr std::uint32_t FMT_X8R8G8B8 = 22;
inline constexpr std::uint32_t FMT_A8 = 28;
inline constexpr std::uint32_t FMT_L8 = 50;
inline constexpr std::uint32_t FMT_D16 = 80;
inline constexpr std::uint32_t FMT_INDEX16 = 101;
inline constexpr std::uint32_t POOL_DEFAULT = 0;
inline constexpr std::uint32_t POOL_SYSTEMMEM = 2;
inline constexpr std::uint32_t USAGE_RENDERTARGET = 0x1;
inline constexpr std::uint32_t USAGE_AUTOGENMIPMAP = 0x400;
inline constexpr std::uint32_t LOCK_READONLY = 0x10;

// ---- lights
inline constexpr std::uint32_t LIGHT_POINT = 1;
inline constexpr std::uint32_t LIGHT_SPOT = 2;
inline constexpr std::uint32_t LIGHT_DIRECTIONAL = 3;

// ---- device creation and presentation
inline constexpr std::uint32_t DEVTYPE_HAL = 1;
inline constexpr std::uint32_t DEVTYPE_REF = 2;
inline constexpr std::uint32_t CREATE_FPU_PRESERVE = 0x2;
inline constexpr std::uint32_t CREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
inline constexpr std::uint32_t CREATE_HARDWARE_VERTEXPROCESSING = 0x40;
inline constexpr std::uint32_t SWAPEFFECT_DISCARD = 1;
inline constexpr std::uint32_t SWAPEFFECT_COPY = 3;
inline constexpr std::uint32_t SWAPEFFECT_COPY_VSYNC = 4;  // version 8 only
inline constexpr std::uint32_t PRESENT_INTERVAL_DEFAULT = 0;
inline constexpr std::uint32_t PRESENT_INTERVAL_ONE = 1;
inline constexpr std::uint32_t PRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
inline constexpr std::uint32_t PRESENTFLAG_DISCARD_DEPTHSTENCIL = 0x2;
inline constexpr std::uint32_t PMISCCAPS_CLIPTLVERTS = 0x200;
inline constexpr std::uint32_t CAPS2_CANAUTOGENMIPMAP = 0x40000000u;
inline constexpr std::uint32_t VTXPCAPS_TEXGEN = 0x1;

// ---- records
struct Matrix {
    float m[4][4] = {};  // row-vector convention: m[3][0..2] is the translation
    static Matrix identity() {
        Matrix i;
        for (int k = 0; k < 4; ++k) i.m[k][k] = 1;
        return i;
    }
    friend bool operator==(const Matrix&, const Matrix&) = default;
};
struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const ColorValue&, const ColorValue&) = default;
};
struct Vector {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector&, const Vector&) = default;
};
struct Light {
    std::uint32_t type = 0;
    ColorValue diffuse, specular, ambient;
    Vector position, direction;
    float range = 0, falloff = 0, attenuation0 = 0, attenuation1 = 0, attenuation2 = 0, theta = 0, phi = 0;
    friend bool operator==(const Light&, const Light&) = default;
};
struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
    friend bool operator==(const Material&, const Material&) = default;
};
struct Viewport {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    float min_z = 0, max_z = 1;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};
struct Caps {
    std::uint32_t caps2 = 0;
    std::uint32_t primitive_misc_caps = 0;
    std::uint32_t vertex_processing_caps = 0;
};
struct DisplayMode {
    std::uint32_t width = 0, height = 0, refresh_rate = 0, format = FMT_UNKNOWN;
};
struct PresentParameters {
    std::uint32_t back_buffer_width = 0, back_buffer_height = 0;
    std::uint32_t back_buffer_format = FMT_UNKNOWN;
    std::uint32_t back_buffer_count = 0;
    std::uint32_t swap_effect = 0;
    void* device_window = nullptr;
    bool windowed = false;
    bool enable_auto_depth_stencil = false;
    std::uint32_t auto_depth_stencil_format = FMT_UNKNOWN;
    std::uint32_t flags = 0;
    std::uint32_t fullscreen_refresh_rate = 0;
    std::uint32_t presentation_interval = 0;
    friend bool operator==(const PresentParameters&, const PresentParameters&) = default;
};
struct SurfaceDesc {
    std::uint32_t format = FMT_UNKNOWN, usage = 0, pool = POOL_DEFAULT;
    std::uint32_t width = 0, height = 0;
};
struct LockedRect {
    int pitch = 0;  // bytes from one row to the next
    void* bits = nullptr;
};

// ---- objects. Each is released exactly once by whoever received it.
class Surface {
public:
    virtual HResult GetDesc(SurfaceDesc& desc) = 0;
    // Locks the whole surface.
    virtual HResult LockRect(LockedRect& locked, std::uint32_t flags) = 0;
    virtual HResult UnlockRect() = 0;
    virtual void Release() = 0;

protected:
    ~Surface() = default;
};

class Texture {
public:
    virtual HResult GetSurfaceLevel(std::uint32_t level, Surface** surface) = 0;
    virtual HResult GetLevelDesc(std::uint32_t level, SurfaceDesc& desc) = 0;
    // Marks the whole texture dirty (version 9).
    virtual HResult AddDirtyRect() = 0;
    virtual void Release() = 0;

protected:
    ~Texture() = default;
};

class Device {
public:
    virtual HResult TestCooperativeLevel() = 0;
    virtual std::uint32_t GetAvailableTextureMem() = 0;
    virtual HResult GetDeviceCaps(Caps& caps) = 0;
    virtual HResult Reset(PresentParameters& parameters) = 0;
    // Presents the whole back buffer.
    virtual HResult Present() = 0;
    virtual HResult GetBackBuffer(Surface** surface) = 0;
    virtual HResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                                  std::uint32_t format, std::uint32_t pool, Texture** texture) = 0;
    virtual HResult CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                              bool discard, Surface** surface) = 0;
    // Version 9: a system-memory surface, copied into a texture level with UpdateSurface.
    virtual HResult CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                                std::uint32_t pool, Surface** surface) = 0;
    virtual HResult UpdateSurface(Surface* source, Surface* destination) = 0;
    // Version 8: an image surface, copied whole with CopyRects.
    virtual HResult CreateImageSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                       Surface** surface) = 0;
    virtual HResult CopyRects(Surface* source, Surface* destination) = 0;
    // Version 9 sets the target alone and the depth surface with SetDepthStencilSurface;
    // version 8 sets both at once (a null target keeps the current one).
    virtual HResult SetRenderTarget(Surface* target, Surface* depth) = 0;
    virtual HResult GetRenderTarget(Surface** surface) = 0;
    virtual HResult SetDepthStencilSurface(Surface* surface) = 0;
    virtual HResult BeginScene() = 0;
    virtual HResult EndScene() = 0;
    virtual HResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) = 0;
    virtual HResult SetTransform(std::uint32_t state, const Matrix& matrix) = 0;
    virtual HResult GetTransform(std::uint32_t state, Matrix& matrix) = 0;
    virtual HResult MultiplyTransform(std::uint32_t state, const Matrix& matrix) = 0;
    virtual HResult SetViewport(const Viewport& viewport) = 0;
    virtual HResult SetMaterial(const Material& material) = 0;
    virtual HResult SetLight(std::uint32_t index, const Light& light) = 0;
    virtual HResult LightEnable(std::uint32_t index, bool enable) = 0;
    virtual HResult SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
    virtual HResult SetTexture(std::uint32_t stage, Texture* texture) = 0;
    virtual HResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) = 0;
    virtual HResult SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) = 0;  // 9
    virtual HResult SetFVF(std::uint32_t fvf) = 0;                                                       // 9
    virtual HResult SetVertexShader(std::uint32_t fvf) = 0;                                              // 8
    virtual HResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitive_count, const void* vertices,
                                    std::uint32_t stride) = 0;
    virtual HResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t min_index, std::uint32_t vertex_count,
                                           std::uint32_t primitive_count, const void* indices,
                                           std::uint32_t index_format, const void* vertices,
                                           std::uint32_t stride) = 0;
    virtual void Release() = 0;

protected:
    ~Device() = default;
};

// The Direct3D object: adapters, capabilities and device creation.
class Direct3D {
public:
    virtual HResult GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode& mode) = 0;
    virtual HResult GetDeviceCaps(std::uint32_t adapter, std::uint32_t device_type, Caps& caps) = 0;
    virtual HResult CreateDevice(std::uint32_t adapter, std::uint32_t device_type, void* window,
                                 std::uint32_t behaviour, PresentParameters& parameters, Device** device) = 0;
    virtual void Release() = 0;

protected:
    ~Direct3D() = default;
};

// What the system offers a back end of one version: its library, the Direct3D object and
// the client size of the window a device draws into ("window" is the handle the window
// layer gives glxCreateContext).
class System {
public:
    virtual ~System() = default;
    // Whether the library loads and has its creation function.
    virtual bool has_create_function() = 0;
    // A new Direct3D object for that SDK version, or null.
    virtual Direct3D* create(unsigned sdk_version) = 0;
    virtual bool client_size(void* window, int& width, int& height) = 0;
};

enum class Version { Eight = 8, Nine = 9 };

// The system's own Direct3D of that version, or null where there is none (every system
// but Windows).
System* native_system(Version version);

}  // namespace korvel::d3d
