// The recording device: a system, a Direct3D object and a device of our own device
// interface in one, with no hardware behind it. It keeps the state it is given (render,
// stage and sampler states, transforms, lights, the texture on stage 0), writes every call
// down, holds the pixels of its textures and surfaces, and plays the parts of a real
// device that the back ends must cope with: a scripted cooperative level, a reset that
// refuses while default-pool objects are alive, draws refused outside a scene, failing
// creations on request. Calls of the other version's device are counted as faults, and so
// is every use of an object after its release.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/d3d_device.hpp"

namespace korvel::d3d {

class RecordingDevice;

class RecordedSurface final : public Surface {
public:
    HResult GetDesc(SurfaceDesc& desc) override;
    HResult LockRect(LockedRect& locked, std::uint32_t flags) override;
    HResult UnlockRect() override;
    void Release() override;

    SurfaceDesc desc;
    int pitch = 0;  // wider than a row, so that code that ignores the pitch shows it
    std::vector<std::uint8_t> pixels;
    int refs = 1;
    bool locked = false;
    bool implicit = false;  // the back buffer: the device's own
    std::uint32_t level = 0;
    class RecordedTexture* parent = nullptr;
    RecordingDevice* owner = nullptr;
    // The row-packed pixels of one row.
    const std::uint8_t* row(int y) const { return pixels.data() + std::size_t(y) * std::size_t(pitch); }
};

class RecordedTexture final : public Texture {
public:
    HResult GetSurfaceLevel(std::uint32_t level, Surface** surface) override;
    HResult GetLevelDesc(std::uint32_t level, SurfaceDesc& desc) override;
    HResult AddDirtyRect() override;
    void Release() override;

    int id = 0;  // creation order, from 1
    std::vector<std::unique_ptr<RecordedSurface>> levels;
    int refs = 1;
    int dirty_marks = 0;
    RecordingDevice* owner = nullptr;
    bool alive() const { return refs > 0; }
};

struct DeviceDraw {
    std::uint32_t type = 0;
    std::uint32_t primitives = 0;
    std::uint32_t vertex_count = 0;  // vertices read (indexed: the vertex range given)
    std::uint32_t fvf = 0;
    std::uint32_t stride = 0;
    bool indexed = false;
    std::vector<float> vertices;  // stride / 4 floats each
    std::vector<std::uint16_t> indices;
    int texture = 0;  // id of the texture on stage 0, 0 for none
    bool into_back_buffer = true;
    Matrix world, projection, texture_matrix;
    // The state that decides the colour it comes to.
    std::map<std::uint32_t, std::uint32_t> render_states;
    std::map<std::uint32_t, std::uint32_t> stage0;  // stage 0's texture-stage states
    Material material;
    std::vector<Light> lights_on;  // the lights enabled, as the device holds them
};

struct DeviceClear {
    std::uint32_t flags = 0, color = 0;
    float z = 0;
};

class RecordingDevice final : public System, public Device {
public:
    explicit RecordingDevice(Version version);
    ~RecordingDevice() override;

    // ---- what the device is like (set before the back end makes it)
    Version version;
    bool has_library = true;
    bool refuse_create = false;
    DisplayMode desktop{1024, 768, 60, FMT_X8R8G8B8};
    int client_width = 640, client_height = 480;
    Caps caps{CAPS2_CANAUTOGENMIPMAP, PMISCCAPS_CLIPTLVERTS, VTXPCAPS_TEXGEN};
    bool hal_caps_fail = false, ref_caps_fail = false;
    std::set<std::pair<std::uint32_t, std::uint32_t>> refused_devices;  // (device type, vertex processing)
    std::deque<HResult> cooperative_levels;  // answered first, one a call
    HResult cooperative_level = OK;          // then this
    HResult reset_answer = OK;
    bool refuse_textures = false;
    std::uint32_t available_memory = 64u << 20;

    // ---- what was asked
    std::vector<std::string> calls;
    unsigned sdk_version = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> create_attempts;  // (type, behaviour)
    PresentParameters created_with, reset_with;
    std::map<std::uint32_t, std::uint32_t> render_states;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> stage_states;    // (stage, type)
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> sampler_states;  // (sampler, type)
    std::map<std::uint32_t, Matrix> transforms;
    std::map<std::uint32_t, Light> lights;
    std::map<std::uint32_t, bool> light_enabled;
    Material material;
    std::uint32_t fvf = 0;
    Viewport viewport;
    RecordedTexture* stage_texture = nullptr;
    std::vector<DeviceDraw> draws;
    std::vector<DeviceClear> clears;
    int scenes_begun = 0, scenes_ended = 0, presents = 0, resets = 0;
    bool in_scene = false;
    // Faults of the caller.
    int refused_draws = 0;      // outside a scene, or on a lost device
    int wrong_version_calls = 0;
    int uses_after_release = 0;
    bool device_released = false, d3d_released = false;

    std::vector<std::unique_ptr<RecordedTexture>> textures;
    std::vector<std::unique_ptr<RecordedSurface>> surfaces;
    RecordedSurface* back_buffer = nullptr;
    RecordedSurface* render_target = nullptr;
    RecordedSurface* depth_surface = nullptr;

    // Objects made and not yet released (the back buffer is the device's own).
    int live_objects() const;
    int count_calls(std::string_view prefix) const;
    RecordedTexture* texture(int id) const;
    Matrix transform(std::uint32_t state) const;
    std::uint32_t render_state(std::uint32_t state) const;
    std::uint32_t stage_state(std::uint32_t type) const;
    std::uint32_t sampling_state(std::uint32_t sampler_type, std::uint32_t stage_type) const;
    bool lost() const { return lost_; }

    // ---- System
    bool has_create_function() override { return has_library; }
    Direct3D* create(unsigned sdk) override;
    bool client_size(void* window, int& width, int& height) override;

    // ---- the Direct3D object's calls (made through the object create() answers)
    HResult GetAdapterDisplayMode(std::uint32_t adapter, DisplayMode& mode);
    HResult GetDeviceCaps(std::uint32_t adapter, std::uint32_t device_type, Caps& out);
    HResult CreateDevice(std::uint32_t adapter, std::uint32_t device_type, void* window, std::uint32_t behaviour,
                         PresentParameters& parameters, Device** device);

    // ---- Device
    HResult TestCooperativeLevel() override;
    std::uint32_t GetAvailableTextureMem() override;
    HResult GetDeviceCaps(Caps& out) override;
    HResult Reset(PresentParameters& parameters) override;
    HResult Present() override;
    HResult GetBackBuffer(Surface** surface) override;
    HResult CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels, std::uint32_t usage,
                          std::uint32_t format, std::uint32_t pool, Texture** texture) override;
    HResult CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format, bool discard,
                                      Surface** surface) override;
    HResult CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                        std::uint32_t pool, Surface** surface) override;
    HResult UpdateSurface(Surface* source, Surface* destination) override;
    HResult CreateImageSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                               Surface** surface) override;
    HResult CopyRects(Surface* source, Surface* destination) override;
    HResult SetRenderTarget(Surface* target, Surface* depth) override;
    HResult GetRenderTarget(Surface** surface) override;
    HResult SetDepthStencilSurface(Surface* surface) override;
    HResult BeginScene() override;
    HResult EndScene() override;
    HResult Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override;
    HResult SetTransform(std::uint32_t state, const Matrix& matrix) override;
    HResult GetTransform(std::uint32_t state, Matrix& matrix) override;
    HResult MultiplyTransform(std::uint32_t state, const Matrix& matrix) override;
    HResult SetViewport(const Viewport& v) override;
    HResult SetMaterial(const Material& m) override;
    HResult SetLight(std::uint32_t index, const Light& light) override;
    HResult LightEnable(std::uint32_t index, bool enable) override;
    HResult SetRenderState(std::uint32_t state, std::uint32_t value) override;
    HResult SetTexture(std::uint32_t stage, Texture* texture) override;
    HResult SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    HResult SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override;
    HResult SetFVF(std::uint32_t fvf) override;
    HResult SetVertexShader(std::uint32_t fvf) override;
    HResult DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitive_count, const void* vertices,
                            std::uint32_t stride) override;
    HResult DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t min_index, std::uint32_t vertex_count,
                                   std::uint32_t primitive_count, const void* indices, std::uint32_t index_format,
                                   const void* vertices, std::uint32_t stride) override;
    void Release() override;

    void note(std::string text) { calls.push_back(std::move(text)); }
    bool check_version(Version wanted, const char* call);
    template <class T>
    bool usable(const T* object) {
        if (object && object->refs > 0) return true;
        ++uses_after_release;
        return false;
    }

private:
    void drawn_in_current_state(DeviceDraw& d) const;
    RecordedSurface* new_surface(std::uint32_t w, std::uint32_t h, std::uint32_t format, std::uint32_t pool,
                                 std::uint32_t usage);
    void make_back_buffer(std::uint32_t w, std::uint32_t h);
    bool device_made_ = false;
    bool lost_ = false;
    class Direct3DView;
    std::unique_ptr<Direct3DView> d3d_view_;
};

// The bytes of a pixel of a surface format (0 for unknown ones).
int format_bytes(std::uint32_t format);

}  // namespace korvel::d3d
