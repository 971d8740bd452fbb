/*
 * Plays a Direct3D system and device in memory, so that back-end code can run without hardware and
 * be inspected afterwards. create() hands out a Direct3D object that forwards to the device, and
 * CreateDevice makes the back buffer, which must exist before GetBackBuffer, GetRenderTarget or
 * Reset is called. Setters store state, and a draw copies its vertices together with the current
 * state into a record, so later changes leave that record alone. Released textures and surfaces
 * stay in the device's lists with a count of zero, which lets a late use be counted instead of
 * reaching freed memory.
 */
#include "platform/render/d3d_recording_device.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace korvel::d3d {

// Zero also serves as the refusal sign: LockRect and the texture and plain surface creations
// answer an invalid call for such a format.
int format_bytes(std::uint32_t format) {
    switch (format) {
        case FMT_A8R8G8B8:
        case FMT_X8R8G8B8: return 4;
        case FMT_A8:
        case FMT_L8: return 1;
        case FMT_D16: return 2;
        default: return 0;
    }
}

namespace {

// Text beyond 255 characters is cut off by snprintf. The arguments go through C varargs, so pass a
// const char*, not a std::string.
template <class... A>
std::string text(const char* format, A... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

// With Direct3D's row vectors, the product applies a first and b second.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

// Two triangles take 6 vertices as a list but 4 as a strip or fan, where neighbours share an edge.
// Other primitive types give 0, so a draw of them is recorded with an empty vertex or index list.
std::uint32_t vertices_of(std::uint32_t type, std::uint32_t primitives) {
    if (type == PT_TRIANGLELIST) return 3 * primitives;
    if (type == PT_TRIANGLESTRIP || type == PT_TRIANGLEFAN) return primitives + 2;
    return 0;
}

}  // namespace

// The device already has a Release and a GetDeviceCaps of its own, so the Direct3D object is a
// separate forwarder. This keeps the two releases apart in the call list and in the fault count.
class RecordingDevice::Direct3DView final : public Direct3D {
public:
    explicit Direct3DView(RecordingDevice& d) : d_(d) {}
    HResult GetAdapterDisplayMode(std::uint32_t a, DisplayMode& m) override { return d_.GetAdapterDisplayMode(a, m); }
    HResult GetDeviceCaps(std::uint32_t a, std::uint32_t t, Caps& c) override { return d_.GetDeviceCaps(a, t, c); }
    HResult CreateDevice(std::uint32_t a, std::uint32_t t, void* w, std::uint32_t b, PresentParameters& p,
                         Device** out) override {
        return d_.CreateDevice(a, t, w, b, p, out);
    }
    void Release() override {
        d_.note("Direct3D.Release()");
        // A second release without a create() in between counts as a fault, since create() clears
        // the flag.
        if (d_.d3d_released) ++d_.uses_after_release;
        d_.d3d_released = true;
    }

private:
    RecordingDevice& d_;
};

// ---------------------------------------------------------------- surfaces and textures

HResult RecordedSurface::GetDesc(SurfaceDesc& d) {
    if (!owner->usable(this)) return ERR_INVALIDCALL;
    d = desc;
    return OK;
}

// The pointer handed out leads straight into the stored pixels, so writes show at once, without
// waiting for UnlockRect. Only one lock may be open at a time, and a refused lock leaves the
// output untouched.
HResult RecordedSurface::LockRect(LockedRect& l, std::uint32_t) {
    if (!owner->usable(this) || locked || format_bytes(desc.format) == 0) return ERR_INVALIDCALL;
    locked = true;
    l.pitch = pitch;
    l.bits = pixels.data();
    return OK;
}

HResult RecordedSurface::UnlockRect() {
    if (!owner->usable(this) || !locked) return ERR_INVALIDCALL;
    locked = false;
    return OK;
}

// Only the count falls. The memory stays with the owner, so a later call on this surface can still
// reach usable() and be counted.
void RecordedSurface::Release() {
    if (!owner->usable(this)) return;
    --refs;
}

HResult RecordedTexture::GetSurfaceLevel(std::uint32_t level, Surface** surface) {
    *surface = nullptr;
    if (!owner->usable(this) || level >= levels.size()) return ERR_INVALIDCALL;
    // The reference goes to the level, not to the texture. A level starts at 1 for its texture, so
    // anything above 1 is a caller's hold, which is how live_objects() finds levels that were not
    // given back.
    ++levels[level]->refs;
    *surface = levels[level].get();
    return OK;
}

HResult RecordedTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc& desc) {
    if (!owner->usable(this) || level >= levels.size()) return ERR_INVALIDCALL;
    desc = levels[level]->desc;
    return OK;
}

HResult RecordedTexture::AddDirtyRect() {
    // The version is tested first, so a call on the wrong device adds one wrong-version fault and
    // no use-after-release fault.
    if (!owner->check_version(Version::Nine, "AddDirtyRect") || !owner->usable(this)) return ERR_INVALIDCALL;
    ++dirty_marks;
    return OK;
}

// SetTexture takes no reference, so take the texture off stage 0 before its last release. The
// stage pointer is not cleared here.
void RecordedTexture::Release() {
    if (!owner->usable(this)) return;
    owner->note(text("Texture%d.Release()", id));
    if (--refs == 0 && owner->stage_texture == this) {
        // The device still samples it: a real one would hold on to it, so this is a fault.
        ++owner->uses_after_release;
    }
}

// ---------------------------------------------------------------- device

RecordingDevice::RecordingDevice(Version v) : version(v), d3d_view_(std::make_unique<Direct3DView>(*this)) {}
// Defined here because the unique_ptr member can destroy Direct3DView only where that class is
// complete.
RecordingDevice::~RecordingDevice() = default;

// Counts and notes the mismatch but leaves the consequence to the caller. Most callers refuse the
// call, while CreateTexture and SetRenderTarget ignore the answer and carry on.
bool RecordingDevice::check_version(Version wanted, const char* call) {
    if (version == wanted) return true;
    ++wrong_version_calls;
    note(text("WRONG VERSION %s", call));
    return false;
}

RecordedSurface* RecordingDevice::new_surface(std::uint32_t w, std::uint32_t h, std::uint32_t format,
                                              std::uint32_t pool, std::uint32_t usage) {
    auto s = std::make_unique<RecordedSurface>();
    s->desc = {format, usage, pool, w, h};
    // The 8 spare bytes make the pitch differ from the row: 10 pixels of 4 bytes fill 40 bytes,
    // but the next row starts at 48.
    s->pitch = int(w) * format_bytes(format) + 8;
    s->pixels.assign(std::size_t(s->pitch) * h, 0);
    s->owner = this;
    surfaces.push_back(std::move(s));
    // The raw pointer outlives growth of the vector, because only the unique_ptr moves and not the
    // surface.
    return surfaces.back().get();
}

// A zero side takes the client area's size, and at least 1 so that the surface has pixels. Drawing
// is also directed back to the new back buffer, both at creation and after a reset.
void RecordingDevice::make_back_buffer(std::uint32_t w, std::uint32_t h) {
    if (w == 0) w = std::uint32_t(std::max(client_width, 1));
    if (h == 0) h = std::uint32_t(std::max(client_height, 1));
    back_buffer = new_surface(w, h, FMT_X8R8G8B8, POOL_DEFAULT, USAGE_RENDERTARGET);
    back_buffer->implicit = true;
    render_target = back_buffer;
}

// A texture and a level of it that is still held count separately, giving 2. If the texture is
// released first, the kept level still counts as 1.
int RecordingDevice::live_objects() const {
    int n = 0;
    for (const auto& s : surfaces)
        if (!s->implicit && s->refs > 0) ++n;
    for (const auto& t : textures) {
        if (t->refs > 0) ++n;
        for (const auto& l : t->levels)
            if (l->refs > 1) ++n;  // a level fetched and kept
    }
    return n;
}

// The notes carry their arguments, so the prefix sets how narrow the count is: "SetTexture" also
// matches SetTextureStageState, while "SetTexture(" does not.
int RecordingDevice::count_calls(std::string_view prefix) const {
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.starts_with(prefix); }));
}

// Ids start at 1, so id 1 is element 0. Id 0, which a draw uses for no texture, gives null.
// Released textures are still found.
RecordedTexture* RecordingDevice::texture(int id) const {
    return id >= 1 && std::size_t(id) <= textures.size() ? textures[std::size_t(id) - 1].get() : nullptr;
}

// A transform that was not set reads as the identity, which also gives MultiplyTransform a
// starting value.
Matrix RecordingDevice::transform(std::uint32_t state) const {
    auto it = transforms.find(state);
    return it == transforms.end() ? Matrix::identity() : it->second;
}

// A 0 can mean a state set to 0 or one not set since the start or the last reset. Direct3D's own
// defaults are not filled in.
std::uint32_t RecordingDevice::render_state(std::uint32_t state) const {
    auto it = render_states.find(state);
    return it == render_states.end() ? 0 : it->second;
}

std::uint32_t RecordingDevice::stage_state(std::uint32_t type) const {
    auto it = stage_states.find({0, type});
    return it == stage_states.end() ? 0 : it->second;
}

// Version 8 keeps filtering and addressing among the stage states, version 9 among the sampler
// states. The caller passes the type number of both, and the version picks the one to look up, for
// stage 0.
std::uint32_t RecordingDevice::sampling_state(std::uint32_t sampler_type, std::uint32_t stage_type) const {
    if (version == Version::Eight) return stage_state(stage_type);
    auto it = sampler_states.find({0, sampler_type});
    return it == sampler_states.end() ? 0 : it->second;
}

// The request is noted even when it is refused. The object returned belongs to this device and is
// the same one on each successful call.
Direct3D* RecordingDevice::create(unsigned sdk) {
    note(text("Direct3DCreate(%u)", sdk));
    sdk_version = sdk;
    if (refuse_create) return nullptr;
    d3d_released = false;
    return d3d_view_.get();
}

bool RecordingDevice::client_size(void*, int& width, int& height) {
    width = client_width;
    height = client_height;
    return true;
}

HResult RecordingDevice::GetAdapterDisplayMode(std::uint32_t, DisplayMode& mode) {
    mode = desktop;
    return OK;
}

HResult RecordingDevice::GetDeviceCaps(std::uint32_t, std::uint32_t type, Caps& out) {
    note(text("Direct3D.GetDeviceCaps(%u)", type));
    // The two device types fail independently, so a fallback from one to the other can be played.
    // On failure the caps passed in stay unchanged.
    if ((type == DEVTYPE_HAL && hal_caps_fail) || (type == DEVTYPE_REF && ref_caps_fail)) return ERR_NOTAVAILABLE;
    out = caps;
    return OK;
}

HResult RecordingDevice::CreateDevice(std::uint32_t, std::uint32_t type, void*, std::uint32_t behaviour,
                                      PresentParameters& parameters, Device** device) {
    note(text("CreateDevice(%u, 0x%x)", type, behaviour));
    // Stored before the refusal test, so failed attempts show the order in which the back end fell
    // back.
    create_attempts.push_back({type, behaviour});
    *device = nullptr;
    // Only the two vertex-processing bits take part in the refusal lookup. Other behaviour flags
    // don't change the outcome, but create_attempts keeps them.
    const std::uint32_t processing = behaviour & (CREATE_HARDWARE_VERTEXPROCESSING | CREATE_SOFTWARE_VERTEXPROCESSING);
    if (refused_devices.count({type, processing})) return ERR_NOTAVAILABLE;
    created_with = parameters;
    device_made_ = true;
    device_released = false;
    make_back_buffer(parameters.back_buffer_width, parameters.back_buffer_height);
    *device = this;
    return OK;
}

HResult RecordingDevice::TestCooperativeLevel() {
    HResult r = cooperative_level;
    // Queued answers go first, one per call, then the fixed one: with two queued errors and a
    // fixed OK, the third call answers OK.
    if (!cooperative_levels.empty()) {
        r = cooperative_levels.front();
        cooperative_levels.pop_front();
    }
    // A scripted loss takes effect only when the caller polls here. From then on draws, clears and
    // texture creation are refused, until a later poll answers OK or a reset succeeds.
    lost_ = r != OK;
    return r;
}

std::uint32_t RecordingDevice::GetAvailableTextureMem() { return available_memory; }

HResult RecordingDevice::GetDeviceCaps(Caps& out) {
    out = caps;
    return OK;
}

HResult RecordingDevice::Reset(PresentParameters& parameters) {
    note("Reset()");
    // Counted and stored before the checks, so refused resets show up too.
    ++resets;
    reset_with = parameters;
    // A device resets only once every object of the default pool is gone.
    for (const auto& t : textures)
        if (t->refs > 0 && t->levels[0]->desc.pool == POOL_DEFAULT) return ERR_INVALIDCALL;
    // A depth surface from CreateDepthStencilSurface lives in the default pool, so it has to be
    // released before a reset. The back buffer is exempt.
    for (const auto& s : surfaces)
        if (!s->implicit && s->refs > 0 && s->desc.pool == POOL_DEFAULT) return ERR_INVALIDCALL;
    // Tested after the pool checks, so a leftover object gives an invalid call even when another
    // answer is scripted. A refusal by either leaves the stored state as it was.
    if (failed(reset_answer)) return reset_answer;
    lost_ = false;
    // From here the reset succeeds, and the back end has to set these states, the transforms and
    // the stage texture again.
    render_states.clear();
    stage_states.clear();
    sampler_states.clear();
    transforms.clear();
    stage_texture = nullptr;
    // The old back buffer stays in the list with no references, so a pointer to it kept across the
    // reset is counted as a fault when used.
    back_buffer->refs = 0;
    make_back_buffer(parameters.back_buffer_width, parameters.back_buffer_height);
    depth_surface = nullptr;
    return OK;
}

HResult RecordingDevice::Present() {
    note("Present()");
    // A frame must be closed with EndScene before it is shown. A refused call is noted but not
    // counted in presents.
    if (in_scene) return ERR_INVALIDCALL;
    ++presents;
    return OK;
}

HResult RecordingDevice::GetBackBuffer(Surface** surface) {
    // The caller owes one Release for this reference.
    ++back_buffer->refs;
    *surface = back_buffer;
    return OK;
}

HResult RecordingDevice::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                       std::uint32_t usage, std::uint32_t format, std::uint32_t pool,
                                       Texture** out) {
    *out = nullptr;
    note(text("CreateTexture(%u, %u, %u, 0x%x, %u)", width, height, levels, usage, format));
    // Comes before the argument checks, so a lost device answers out of video memory even for a
    // zero size.
    if (refuse_textures || lost_) return ERR_OUTOFVIDEOMEMORY;
    if (width == 0 || height == 0 || format_bytes(format) == 0) return ERR_INVALIDCALL;
    // The fault is counted, yet the texture is still made.
    if (version == Version::Eight && (usage & USAGE_AUTOGENMIPMAP)) check_version(Version::Nine, "USAGE_AUTOGENMIPMAP");
    std::uint32_t full = 1;
    // Halves both sides until each is 1, counting levels: 64 by 16 gives 64, 32, 16, 8, 4, 2 and 1
    // for the longer side, so 7.
    for (std::uint32_t w = width, h = height; w > 1 || h > 1; w = std::max(w / 2, 1u), h = std::max(h / 2, 1u)) ++full;
    // Zero asks for the full chain, and a larger request is cut down to it.
    if (levels == 0 || levels > full) levels = full;
    auto t = std::make_unique<RecordedTexture>();
    t->id = int(textures.size()) + 1;
    t->owner = this;
    for (std::uint32_t i = 0; i < levels; ++i) {
        auto s = std::make_unique<RecordedSurface>();
        // The shorter side reaches zero first and is held at 1: in a 64 by 16 texture, level 5 is
        // 2 by 1.
        const std::uint32_t w = std::max(width >> i, 1u), h = std::max(height >> i, 1u);
        s->desc = {format, usage, pool, w, h};
        s->pitch = int(w) * format_bytes(format) + 8;
        s->pixels.assign(std::size_t(s->pitch) * h, 0);
        s->owner = this;
        s->parent = t.get();
        s->level = i;
        t->levels.push_back(std::move(s));
    }
    textures.push_back(std::move(t));
    *out = textures.back().get();
    return OK;
}

HResult RecordingDevice::CreateDepthStencilSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                                   bool, Surface** surface) {
    // The format is not tested here. One without a known pixel size still gives a surface, but
    // LockRect refuses it.
    note(text("CreateDepthStencilSurface(%u, %u)", width, height));
    *surface = new_surface(std::max(width, 1u), std::max(height, 1u), format, POOL_DEFAULT, 0);
    return OK;
}

HResult RecordingDevice::CreateOffscreenPlainSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                                     std::uint32_t pool, Surface** surface) {
    *surface = nullptr;
    // A call from the other version answers NOT_IMPLEMENTED, which sets it apart from bad
    // arguments on the right device.
    if (!check_version(Version::Nine, "CreateOffscreenPlainSurface")) return NOT_IMPLEMENTED;
    if (width == 0 || height == 0 || format_bytes(format) == 0) return ERR_INVALIDCALL;
    *surface = new_surface(width, height, format, pool, 0);
    return OK;
}

// Version 8's counterpart of the plain surface: the caller has no choice of pool, and the result
// is in system memory.
HResult RecordingDevice::CreateImageSurface(std::uint32_t width, std::uint32_t height, std::uint32_t format,
                                            Surface** surface) {
    *surface = nullptr;
    if (!check_version(Version::Eight, "CreateImageSurface")) return NOT_IMPLEMENTED;
    if (width == 0 || height == 0 || format_bytes(format) == 0) return ERR_INVALIDCALL;
    *surface = new_surface(width, height, format, POOL_SYSTEMMEM, 0);
    return OK;
}

namespace {
// A whole-surface copy between surfaces of one size and format.
HResult copy_whole(RecordingDevice& d, Surface* source, Surface* destination) {
    auto* from = static_cast<RecordedSurface*>(source);
    auto* to = static_cast<RecordedSurface*>(destination);
    if (!d.usable(from) || !d.usable(to)) return ERR_INVALIDCALL;
    if (from->desc.width != to->desc.width || from->desc.height != to->desc.height ||
        from->desc.format != to->desc.format || from->locked || to->locked)
        return ERR_INVALIDCALL;
    // Counts the pixels of a row without its padding. Copying row by row lets the two surfaces
    // differ in pitch.
    const std::size_t row = std::size_t(from->desc.width) * std::size_t(format_bytes(from->desc.format));
    for (std::uint32_t y = 0; y < from->desc.height; ++y)
        std::memcpy(to->pixels.data() + std::size_t(y) * std::size_t(to->pitch),
                    from->pixels.data() + std::size_t(y) * std::size_t(from->pitch), row);
    return OK;
}
}  // namespace

HResult RecordingDevice::UpdateSurface(Surface* source, Surface* destination) {
    note("UpdateSurface()");
    if (!check_version(Version::Nine, "UpdateSurface")) return NOT_IMPLEMENTED;
    // Version 9 takes only a system-memory source here, while CopyRects sets no condition on the
    // pool.
    if (static_cast<RecordedSurface*>(source)->desc.pool != POOL_SYSTEMMEM) return ERR_INVALIDCALL;
    return copy_whole(*this, source, destination);
}

HResult RecordingDevice::CopyRects(Surface* source, Surface* destination) {
    note("CopyRects()");
    if (!check_version(Version::Eight, "CopyRects")) return NOT_IMPLEMENTED;
    return copy_whole(*this, source, destination);
}

// A null target keeps the current one. For version 8 the depth argument is applied as well, and
// null removes the depth surface. For version 9 depth is set through SetDepthStencilSurface, so
// passing one here counts as a fault though the target still changes.
HResult RecordingDevice::SetRenderTarget(Surface* target, Surface* depth) {
    auto* t = static_cast<RecordedSurface*>(target);
    auto* z = static_cast<RecordedSurface*>(depth);
    note(text("SetRenderTarget(%s, %s)", !t ? "keep" : t == back_buffer ? "back buffer" : "texture",
              z ? "depth" : "none"));
    if (version == Version::Nine && depth) check_version(Version::Eight, "SetRenderTarget with a depth surface");
    if (t) {
        if (!usable(t)) return ERR_INVALIDCALL;
        render_target = t;
    }
    if (version == Version::Eight) {
        if (z && !usable(z)) return ERR_INVALIDCALL;
        depth_surface = z;
    }
    return OK;
}

HResult RecordingDevice::GetRenderTarget(Surface** surface) {
    // Saving the target this way adds a reference, so release it after restoring it.
    ++render_target->refs;
    *surface = render_target;
    return OK;
}

HResult RecordingDevice::SetDepthStencilSurface(Surface* surface) {
    note("SetDepthStencilSurface()");
    if (!check_version(Version::Nine, "SetDepthStencilSurface")) return NOT_IMPLEMENTED;
    depth_surface = static_cast<RecordedSurface*>(surface);
    return OK;
}

HResult RecordingDevice::BeginScene() {
    note("BeginScene()");
    // Scenes don't nest. A refused begin leaves the open scene running and the counter unchanged.
    if (in_scene) return ERR_INVALIDCALL;
    in_scene = true;
    ++scenes_begun;
    return OK;
}

HResult RecordingDevice::EndScene() {
    note("EndScene()");
    if (!in_scene) return ERR_INVALIDCALL;
    in_scene = false;
    ++scenes_ended;
    return OK;
}

HResult RecordingDevice::Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t) {
    note(text("Clear(0x%x, 0x%08x)", flags, color));
    // Unlike a draw, a clear is accepted outside a scene. Only a lost device refuses it, and that
    // adds to refused_draws.
    if (lost_) {
        ++refused_draws;
        return ERR_DEVICELOST;
    }
    clears.push_back({flags, color, z});
    return OK;
}

HResult RecordingDevice::SetTransform(std::uint32_t state, const Matrix& matrix) {
    transforms[state] = matrix;
    return OK;
}

HResult RecordingDevice::GetTransform(std::uint32_t state, Matrix& matrix) {
    matrix = transform(state);
    return OK;
}

HResult RecordingDevice::MultiplyTransform(std::uint32_t state, const Matrix& matrix) {
    // The new matrix goes on the left, so with row vectors it acts before the transform already
    // stored.
    transforms[state] = multiply(matrix, transform(state));
    return OK;
}

HResult RecordingDevice::SetViewport(const Viewport& v) {
    note(text("SetViewport(%u, %u, %u, %u)", v.x, v.y, v.width, v.height));
    viewport = v;
    return OK;
}

HResult RecordingDevice::SetMaterial(const Material& m) {
    material = m;
    return OK;
}

HResult RecordingDevice::SetLight(std::uint32_t index, const Light& light) {
    note(text("SetLight(%u)", index));
    lights[index] = light;
    return OK;
}

// Kept apart from SetLight, so the two may come in either order. A light reaches a draw's record
// once it is both set and enabled.
HResult RecordingDevice::LightEnable(std::uint32_t index, bool enable) {
    light_enabled[index] = enable;
    return OK;
}

HResult RecordingDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
    note(text("SetRenderState(%u, %u)", state, value));
    // On version 9 the attempt is noted and counted, but the state map stays unchanged.
    if (state == RS_EDGEANTIALIAS && !check_version(Version::Eight, "RS_EDGEANTIALIAS")) return ERR_INVALIDCALL;
    render_states[state] = value;
    return OK;
}

HResult RecordingDevice::SetTexture(std::uint32_t stage, Texture* texture) {
    auto* t = static_cast<RecordedTexture*>(texture);
    note(text("SetTexture(%u, %d)", stage, t ? t->id : 0));
    // Null passes, since it empties the stage, but a released texture is refused and the old one
    // stays.
    if (t && !usable(t)) return ERR_INVALIDCALL;
    // Other stages are noted in the call list only.
    if (stage == 0) stage_texture = t;
    return OK;
}

HResult RecordingDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    note(text("SetTextureStageState(%u, %u, %u)", stage, type, value));
    // These address and filter types are stage states in version 8 only. Version 9 sets them
    // through SetSamplerState, so there they are refused before anything is stored.
    const bool sampling = type == TSS_ADDRESSU || type == TSS_ADDRESSV || (type >= TSS_MAGFILTER && type <= TSS_MIPFILTER);
    if (sampling && !check_version(Version::Eight, "sampling as a stage state")) return ERR_INVALIDCALL;
    stage_states[{stage, type}] = value;
    return OK;
}

HResult RecordingDevice::SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) {
    note(text("SetSamplerState(%u, %u, %u)", sampler, type, value));
    if (!check_version(Version::Nine, "SetSamplerState")) return NOT_IMPLEMENTED;
    sampler_states[{sampler, type}] = value;
    return OK;
}

HResult RecordingDevice::SetFVF(std::uint32_t f) {
    note(text("SetFVF(0x%x)", f));
    if (!check_version(Version::Nine, "SetFVF")) return NOT_IMPLEMENTED;
    fvf = f;
    return OK;
}

// Version 8 passes the vertex format through this call. It fills the same field as SetFVF, so
// draws of both versions record it alike.
HResult RecordingDevice::SetVertexShader(std::uint32_t f) {
    note(text("SetVertexShader(0x%x)", f));
    if (!check_version(Version::Eight, "SetVertexShader")) return NOT_IMPLEMENTED;
    fvf = f;
    return OK;
}

HResult RecordingDevice::DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitive_count, const void* vertices,
                                         std::uint32_t stride) {
    note(text("DrawPrimitiveUP(%u, %u)", type, primitive_count));
    // Vertices are stored as floats, so the stride must be a multiple of 4 bytes.
    if (!in_scene || lost_ || primitive_count == 0 || !vertices || stride % 4) {
        ++refused_draws;
        return ERR_INVALIDCALL;
    }
    // The values follow the order of DeviceDraw's members. A member added in the middle means
    // changing this list and the one in DrawIndexedPrimitiveUP.
    DeviceDraw d{type, primitive_count, vertices_of(type, primitive_count), fvf, stride, false, {}, {}, 0, true, {}, {}, {}};
    const auto* f = static_cast<const float*>(vertices);
    // Copied because the caller's memory need not outlive the call. Two listed triangles with a
    // stride of 24 give 6 vertices of 6 floats, so 36 floats.
    d.vertices.assign(f, f + std::size_t(d.vertex_count) * (stride / 4));
    drawn_in_current_state(d);
    draws.push_back(std::move(d));
    return OK;
}

HResult RecordingDevice::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t min_index,
                                                std::uint32_t vertex_count, std::uint32_t primitive_count,
                                                const void* indices, std::uint32_t index_format, const void* vertices,
                                                std::uint32_t stride) {
    note(text("DrawIndexedPrimitiveUP(%u, %u, %u)", type, vertex_count, primitive_count));
    if (!in_scene || lost_ || primitive_count == 0 || !vertices || !indices || index_format != FMT_INDEX16 ||
        stride % 4) {
        ++refused_draws;
        return ERR_INVALIDCALL;
    }
    DeviceDraw d{type, primitive_count, vertex_count, fvf, stride, true, {}, {}, 0, true, {}, {}, {}};
    const auto* f = static_cast<const float*>(vertices);
    d.vertices.assign(f + std::size_t(min_index) * (stride / 4), f + std::size_t(vertex_count) * (stride / 4));
    const auto* i = static_cast<const std::uint16_t*>(indices);
    // The index count follows from the primitives: 2 triangles read 6 indices as a list and 4 as a
    // strip.
    d.indices.assign(i, i + vertices_of(type, primitive_count));
    // Runs before the draw is stored, so one index outside the range drops the whole draw and
    // counts it as refused.
    for (std::uint16_t index : d.indices)
        if (index >= vertex_count) {
            ++refused_draws;
            return ERR_INVALIDCALL;
        }
    drawn_in_current_state(d);
    draws.push_back(std::move(d));
    return OK;
}

// Takes copies, so a draw keeps the state it was made with even after a reset clears the device's
// maps.
void RecordingDevice::drawn_in_current_state(DeviceDraw& d) const {
    d.texture = stage_texture ? stage_texture->id : 0;
    d.into_back_buffer = render_target == back_buffer;
    d.world = transform(TS_WORLD);
    d.projection = transform(TS_PROJECTION);
    d.texture_matrix = transform(TS_TEXTURE0);
    d.render_states = render_states;
    // Only stage 0's texture is tracked, so only its states are picked out, keyed by type alone.
    for (const auto& [key, value] : stage_states)
        if (key.first == 0) d.stage0[key.second] = value;
    d.material = material;
    // A light enabled without having been set is skipped, which also keeps at() from throwing. The
    // lights come in rising index order, without their index.
    for (const auto& [index, on] : light_enabled)
        if (on && lights.count(index)) d.lights_on.push_back(lights.at(index));
}

// Nothing recorded is cleared, so calls and draws can be read afterwards. A second release counts
// as a fault unless CreateDevice has succeeded in between.
void RecordingDevice::Release() {
    note("Device.Release()");
    if (device_released) ++uses_after_release;
    device_released = true;
    device_made_ = false;
}

}  // namespace korvel::d3d
