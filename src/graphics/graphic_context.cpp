/*
 * Holds queued drawing procedures per layer and turns them into one frame through the glx
 * interface, together with the state helpers that such procedures use. Callers queue with
 * add_to_render(); render() then clears the buffers, sets the camera, flushes the layers through
 * the batcher, optionally copies the picture into background tiles, writes snapshots and resets.
 * The queues outlive flush(), which lets a cubic snapshot replay the same frame for its six faces
 * before reset() drops them. The background tiles link one frame to the next: they are filled
 * after the flush and read by a blur procedure in a later frame.
 */
#include "graphics/graphic_context.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "platform/render/glx.hpp"
#include "platform/window/glfw.hpp"
#include "platform/window/images.hpp"

namespace korvel {

namespace {
constexpr int background_tile = 512;

// Gives a layer without a wrapper of its own something to call, so flush() needs no test for an
// empty function.
void default_wrapper(const DrawProc& draw) { draw(); }

// The file name of one cube face: the name without its extension, "-", the face, ".tga".
std::string cube_face_name(const std::string& filename, const char* face) {
    std::string stem = filename;
    auto slash = stem.find_last_of('/');
    auto dot = stem.find_last_of('.');
    // A dot counts as the start of an extension only after the last slash: "view.tga" with face
    // "up" becomes "view-up.tga", while "shots.d/view" keeps its directory and becomes
    // "shots.d/view-up.tga".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) stem.resize(dot);
    return stem + "-" + face + ".tga";
}
}  // namespace

// effective_size falls back on the member real_size, so real_size must stay declared before it in
// the class. previous_size starts equal to size, which lets the very first render() draw instead
// of treating the frame as a resize.
GraphicContext::GraphicContext(const GraphicContextOptions& o)
    : real_size(o.real_size.value_or(o.size)),
      effective_size(o.effective_size.value_or(real_size)),
      size(o.size),
      previous_size(o.size),
      xy_ratio(o.xy_ratio),
      camera(o.camera),
      camera_z(transform(o.camera.Q, Vec3{0, 0, 1})),
      fov_y(o.fov_y),
      near(o.near),
      far(o.far) {
    int n = std::max(1, o.nb_layers);
    // The option is a power of two: 10 gives 1024 slots. The clamp keeps the count between 1 and
    // 65536 whatever is passed.
    layer_size_ = 1 << std::clamp(o.log2_sorted_render_array_layer_size, 0, 16);
    layers_.resize(std::size_t(n));
    for (auto& l : layers_) l.wrapper = default_wrapper;
    // Entries with a layer out of range or an empty function are skipped; when a layer is listed
    // twice, the later wrapper replaces the earlier one.
    for (const auto& [layer, wrapper] : o.layers_stub)
        if (layer >= 0 && layer < n && wrapper) layers_[std::size_t(layer)].wrapper = wrapper;
    // Must come after the stub wrappers are installed, because it wraps whatever the layer holds
    // by then. The over_depth test makes a layer listed twice get wrapped only once.
    for (int layer : o.over_depth_layers)
        if (layer >= 0 && layer < n && !layers_[std::size_t(layer)].over_depth) {
            Layer& l = layers_[std::size_t(layer)];
            l.over_depth = true;
            l.wrapper = [inner = std::move(l.wrapper)](const DrawProc& draw) {
                glxDepthMask(GLX_FALSE);
                glxDisable(GLX_DEPTH_TEST);
                inner(draw);
                glxDepthMask(GLX_TRUE);
                glxEnable(GLX_DEPTH_TEST);
            };
        }
    for (int layer : o.additive_last_layers)
        if (layer >= 0 && layer < n) layers_[std::size_t(layer)].order = BatchOrder::additive_last;
    for (int layer : o.sorted_layers)
        if (layer >= 0 && layer < n) {
            layers_[std::size_t(layer)].sorted = true;
            // Only sorted layers pay for the slot array; add_to_render() and reset() index it
            // through positions below layer_size_, so its size must not change afterwards.
            layers_[std::size_t(layer)].slots.resize(std::size_t(layer_size_));
        }
    // This also raises reset_count_, so a new context already reports 1.
    reset();
}

GraphicContext::~GraphicContext() {
    // Deleting textures needs the OpenGL context, so this object has to be destroyed before the
    // window's context is.
    for (unsigned t : background_) glxDeleteOneTexture(t);
}

// Values left unset in u keep their current setting. camera_z is derived from camera.Q, so a
// camera assigned directly to the field would leave it stale. Entries already queued on sorted
// layers keep the depth computed from the earlier axis.
void GraphicContext::update(const GraphicContextUpdate& u) {
    if (u.camera) camera = *u.camera;
    if (u.fov_y) fov_y = *u.fov_y;
    if (u.near) near = *u.near;
    if (u.far) far = *u.far;
    camera_z = transform(camera.Q, Vec3{0, 0, 1});
}

bool GraphicContext::is_sorted_layer(int layer) const {
    return layer >= 0 && layer < nb_layers() && layers_[std::size_t(layer)].sorted;
}

bool GraphicContext::is_over_depth_layer(int layer) const {
    return layer >= 0 && layer < nb_layers() && layers_[std::size_t(layer)].over_depth;
}

// Maps depth -10 to the first slot and +10 to the last, clamping what lies beyond. With 1024
// slots, depth 0 gives 1023 * 0.5 = 511.5, cut to slot 511. The mapping never decreases, so
// visiting slots in index order keeps the depth order between slots.
int GraphicContext::sorted_slot_of(double depth) const {
    double f = std::clamp(0.5 + 0.05 * depth, 0.0, 1.0);
    return int((layer_size_ - 1) * f);
}

void GraphicContext::add_to_render(int layer, const Vec3& position, DrawProc proc) {
    if (layer < 0 || layer >= nb_layers() || !proc) return;
    Layer& l = layers_[std::size_t(layer)];
    if (!l.sorted) {
        l.plain.push_back(std::move(proc));
        return;
    }
    // The camera looks along its own -z, so a larger projection on camera_z is nearer to the
    // viewer, and ascending depth draws far entries first. The camera position is left out: it
    // would shift all depths by the same amount and not change their order, but the slot range is
    // therefore centred on the world origin.
    double d = dot(camera_z, position);
    auto& slot = l.slots[std::size_t(sorted_slot_of(d))];
    // Recorded only on the slot's first entry, so used_slots holds no duplicates and run_layer()
    // draws no slot twice.
    if (slot.empty()) l.used_slots.push_back(sorted_slot_of(d));
    // Ascending depth; a new entry goes before entries of equal depth.
    auto at = std::find_if(slot.begin(), slot.end(), [d](const SortedEntry& e) { return e.depth >= float(d); });
    slot.insert(at, SortedEntry{float(d), std::move(proc)});
}

void GraphicContext::run_layer(Layer& l) {
    if (l.sorted) {
        // Slots were recorded in the order they were first filled; sorting the few used indices
        // restores depth order without visiting the empty slots.
        std::sort(l.used_slots.begin(), l.used_slots.end());
        for (int s : l.used_slots)
            for (auto& e : l.slots[std::size_t(s)]) e.proc();
    } else {
        // A procedure must not queue onto the layer being run: push_back may reallocate the vector
        // and invalidate these iterators.
        for (auto it = l.plain.rbegin(); it != l.plain.rend(); ++it) (*it)();
    }
}

void GraphicContext::flush() {
    for (auto& l : layers_) {
        batcher_.set_order(l.order);
        l.wrapper([this, &l] { run_layer(l); });
        // A layer may end while still drawing soft pictures; switching back here makes the next
        // layer start in the full-size frame.
        draw_reduced(false);
        // Layers never mix: what a layer collected is drawn before the next one starts.
        batcher_.end_layer();
    }
}

void GraphicContext::draw_reduced(bool soft) {
    // Asking for the current side costs nothing, so procedures can call this before every picture
    // without breaking up the collected draws.
    if (soft == in_reduced_) return;
    if (soft && (!reduced_resolution || !glx_reduced_target.glxBeginReducedTarget)) return;
    // What was collected so far belongs on the other side of the switch.
    batcher_.settle();
    if (soft) {
        // If the back end does not report 1, in_reduced_ stays false: the soft picture goes into
        // the frame, and a later draw_reduced(false) does not end a target that was never begun.
        in_reduced_ = glx_reduced_target.glxBeginReducedTarget(reduced_divisor) == 1;
    } else {
        if (glx_reduced_target.glxEndReducedTarget) glx_reduced_target.glxEndReducedTarget();
        in_reduced_ = false;
    }
}

int GraphicContext::soft_divisor() const {
    return reduced_resolution && glx_reduced_target.glxBeginReducedTarget ? reduced_divisor : 1;
}

std::size_t GraphicContext::queued(int layer) const {
    if (layer < 0 || layer >= nb_layers()) return 0;
    const Layer& l = layers_[std::size_t(layer)];
    if (!l.sorted) return l.plain.size();
    std::size_t n = 0;
    for (int s : l.used_slots) n += l.slots[std::size_t(s)].size();
    return n;
}

void GraphicContext::reset() {
    for (auto& l : layers_) {
        l.plain.clear();  // capacity is kept: a frame's queues allocate only while they grow
        // Clears the recorded slots only, so the cost follows the number of slots in use and not
        // layer_size_. used_slots must be emptied after this loop, not before, or old entries
        // would stay queued.
        for (int s : l.used_slots) l.slots[std::size_t(s)].clear();
        l.used_slots.clear();
    }
    blur_queued_ = false;
    ++reset_count_;
}

void GraphicContext::draw_frame() {
    // BeginDrawing sets the viewport to the whole window; SetCamera then narrows it to the
    // effective size, so the order matters.
    Graphic::BeginDrawing(int(real_size.x), int(real_size.y));
    Graphic::SetCamera(camera, real_size, effective_size, xy_ratio, fov_y, near, far);
}

namespace {
// What Graphic::BeginDrawing and Graphic::SetCamera leave in the driver.
BatchStart batch_start_after_camera(const Pivot& camera) {
    BatchStart s;
    const Pivot view = inverse(camera);
    const float q[4] = {view.Q.w, view.Q.x, view.Q.y, view.Q.z};
    const float t[3] = {view.T.x, view.T.y, view.T.z};
    // The batcher starts from this model-view, so it has to match the one SetCamera loads through
    // glxPivot, with the quaternion given w first. A change to either place must be made in both.
    s.model_view.pivot(q, t);
    return s;
}

// Gives the drawing interface back even when a drawing procedure throws.
struct BatchScope {
    DrawBatcher& batcher;
    ~BatchScope() { batcher.end(); }
};
}  // namespace

void GraphicContext::render() {
    draw_frame();
    bool drawn = size == previous_size;
    if (drawn) {
        {
            if (batching) batcher_.begin(batch_start_after_camera(camera));
            // The scope ends with the inner block, so the batcher is closed before
            // copy_background() reads the back buffer and before EndDrawing pops the matrices.
            BatchScope scope{batcher_};
            flush();
        }
        if (blur_queued_ || copy_background_requested) copy_background();
        Graphic::EndDrawing();
        ++last_size_change_count;
    } else {
        Graphic::EndDrawing();
        // Taking over the new size here limits the skip to one frame, provided size does not
        // change again before the next render().
        previous_size = size;
        last_size_change_count = 0;
    }
    // A frame that drew nothing would give a black picture: its snapshots wait for the
    // next drawn frame.
    if (drawn) write_snapshots();
    // Has to follow the snapshots, since the cube faces run the queues again.
    reset();
}

void GraphicContext::write_snapshots() {
    // The list is taken out before the loop so that a done callback may call take_snapshot(): the
    // new request lands in snapshots_ and waits for a later drawn frame instead of changing the
    // list being walked.
    auto pending = std::move(snapshots_);
    snapshots_.clear();
    for (const auto& snap : pending) {
        // A plain snapshot needs no further drawing; it saves the picture render() has just
        // finished.
        if (!snap.cubic) {
            stbi_glfwTakeTGASnapshot(snap.filename.c_str());
            snap.execdone();
            continue;
        }
        struct Face {
            const char* name;
            Quat q;
        };
        const Face faces[] = {
            {"up", quat_gl_rotation(0, 1, 0, 0)},    {"front", quat_gl_rotation(90, 1, 0, 0)},
            {"down", quat_gl_rotation(180, 1, 0, 0)}, {"back", quat_gl_rotation(270, 1, 0, 0)},
            {"left", quat_gl_rotation(90, 0, 1, 0)},  {"right", quat_gl_rotation(270, 0, 1, 0)},
        };
        for (const Face& f : faces) {
            Graphic::BeginDrawing(int(real_size.x), int(real_size.y));
            // Each face replaces the frame's camera rotation and field of view with its own
            // quarter turn and 90 degrees. The batcher has ended by now, so these draws go
            // straight to the back end.
            Graphic::SetCamera(Pivot{f.q, {}}, real_size, effective_size, 1.0, 90.0, near, far);
            flush();
            Graphic::EndDrawing();
            stbi_glfwTakeTGASnapshot(cube_face_name(snap.filename, f.name).c_str());
        }
        snap.execdone();
    }
}

void GraphicContext::take_snapshot(std::string filename, bool cubic, std::function<void()> done) {
    snapshots_.push_back(GraphicSnapshot{std::move(filename), cubic, std::move(done)});
}

// Logical units with the centre at (0, 0): a size of 1280 x 960 gives -640, -480, 640, 480.
Rect GraphicContext::screen_rect() const {
    return {-size.x / 2.0, -size.y / 2.0, size.x / 2.0, size.y / 2.0};
}

// Half the height is d times the tangent of half the vertical field of view, and the width follows
// the ratio of size. With 90 degrees, d = 10 and 1280 x 960, hh is 10 and hw about 13.33.
Rect GraphicContext::screen_rect_at(double d) const {
    double hh = d * std::tan(fov_y * DEGREE / 2);
    double hw = hh * size.x / size.y;
    return {-hw, hh, hw, -hh};
}

double GraphicContext::screen_scale_at(double d) const {
    // With 90 degrees and a height of 960, distance 480 gives 2 * 480 * 1 / 960 = 1, so one
    // logical unit there measures one world unit.
    return 2 * d * std::tan(fov_y * DEGREE / 2) / size.y;
}

Ray3 GraphicContext::screen_to_ray3(const Vec2& p) const {
    // The projection set by SetCamera looks along the camera's -z with x to the right and
    // y up (a real frame shows it), the model-view being the camera's inverse.
    double d = (size.y / 2.0) / std::tan(fov_y * DEGREE / 2);
    // d is the distance at which a logical unit measures one world unit, so p serves directly as x
    // and y. With 90 degrees and a height of 960, d is 480, and the point (480, 0) gives a ray 45
    // degrees to the right.
    Vec3 local = normalize(Vec3{p.x, p.y, -d});
    return {camera.T, normalize(transform(camera.Q, local))};
}

// Grows and shrinks at the end only, so remaining tiles keep their index and handle. The context
// owns the textures; the returned reference shows later changes too.
const std::vector<unsigned>& GraphicContext::background_handles(int count) {
    count = std::max(0, count);
    while (int(background_.size()) > count) {
        glxDeleteOneTexture(background_.back());
        background_.pop_back();
    }
    while (int(background_.size()) < count) background_.push_back(glx_create_texture(background_tile, background_tile));
    return background_;
}

void GraphicContext::copy_background() {
    // Reads an error left by earlier drawing and reports it; the copy goes ahead regardless.
    unsigned err = glxGetError();
    if (err != 0) std::fprintf(stderr, "(with OpenGL-error %u)\n", err);
    auto vp = Graphic::real_size_size_to_viewport(real_size, effective_size);
    // Rounds up so that a partly filled tile is counted: 1280 x 960 needs 3 columns and 2 rows.
    int cols = (vp.w + background_tile - 1) / background_tile, rows = (vp.h + background_tile - 1) / background_tile;
    const auto& tiles = background_handles(cols * rows);
    glxEnable(GLX_TEXTURE_2D);
    glxReadBuffer(GLX_BACK);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Inner tiles are full; the last ones take the remainder. For 1280 x 960 the last
            // column is 1280 - 1024 = 256 wide and the last row 960 - 512 = 448 high.
            int w = std::min(background_tile, vp.w - c * background_tile);
            int h = std::min(background_tile, vp.h - r * background_tile);
            glxBindTexture(GLX_TEXTURE_2D, tiles[std::size_t(r * cols + c)]);
            glxCopyTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, vp.x + c * background_tile, vp.y + r * background_tile, w, h, 0);
        }
    // Blending stays off after the copy; BeginDrawing turns it on again for the next frame.
    glxDisable(GLX_TEXTURE_2D);
    glxDisable(GLX_BLEND);
    glxEnable(GLX_DEPTH_TEST);
    glxEnable(GLX_ALPHA_TEST);
    glxDepthMask(true);
    // Stays false when the viewport had no area and so no tile was made.
    copy_background_available = !tiles.empty();
}

void GraphicContext::draw_blur_effect(int layer, double blend, double scale) {
    if (glxHasDrawBackground()) {
        add_to_render(layer, Vec3{}, [blend, scale] {
            glxDisable(GLX_DEPTH_TEST);
            glxDisable(GLX_ALPHA_TEST);
            glxPushColor();
            auto c = glx_current_color();
            // Only the alpha is replaced, so the background keeps the current colour; the push and
            // pop around it hide the change from later drawing.
            glxColor4fSet(c.r, c.g, c.b, float(blend));
            glxDrawBackground(float(scale));
            glxPopColor();
            glxEnable(GLX_DEPTH_TEST);
            glxEnable(GLX_ALPHA_TEST);
        });
        return;
    }
    // render() copies the background after the flush only if this is set, and reset() clears it,
    // so a lasting blur has to be queued every frame.
    blur_queued_ = true;
    add_to_render(layer, Vec3{}, [this, blend, scale] {
        // In the first blurred frame the copy has not been made yet, so nothing is drawn; the
        // following frame finds the tiles filled.
        if (!copy_background_available || background_.empty()) return;
        auto vp = Graphic::real_size_size_to_viewport(real_size, effective_size);
        int cols = (vp.w + background_tile - 1) / background_tile;
        // With both matrices at identity, the corners below are read directly as device
        // coordinates from -1 to 1, whatever the camera.
        glxMatrixMode(GLX_PROJECTION);
        glxPushMatrix();
        glxLoadIdentity();
        glxMatrixMode(GLX_MODELVIEW);
        glxPushMatrix();
        glxLoadIdentity();
        glxEnable(GLX_TEXTURE_2D);
        glxEnable(GLX_BLEND);
        // The old picture is added to the frame, weighted by blend, instead of covering it.
        glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE);
        glxDepthMask(false);
        glxDisable(GLX_DEPTH_TEST);
        glxColor4f(1, 1, 1, float(blend));
        for (std::size_t i = 0; i < background_.size(); ++i) {
            // Undoes the row-by-row numbering of copy_background(): with 3 columns, tile 4 is
            // column 1 of row 1.
            int c = int(i) % cols, r = int(i) / cols;
            // The copy made the last column and row as large as what they hold: drawn back,
            // they keep that size, or the right and top of the picture would be stretched.
            const int w = std::min(background_tile, vp.w - c * background_tile);
            const int h = std::min(background_tile, vp.h - r * background_tile);
            // The viewport may have shrunk since the copy, which leaves some tiles outside it.
            if (w <= 0 || h <= 0) continue;
            // Tile corners in normalised device coordinates, scaled about the centre.
            double x0 = -1 + 2.0 * c * background_tile / vp.w, y0 = -1 + 2.0 * r * background_tile / vp.h;
            // In a 1280 wide viewport the third column runs from -1 + 2 * 1024 / 1280 = 0.6 to 0.6
            // + 2 * 256 / 1280 = 1, the right edge.
            double x1 = x0 + 2.0 * w / vp.w, y1 = y0 + 2.0 * h / vp.h;
            // Inset by half a texel and a texel of the tile, as its own size counts them.
            glxBindTexture(GLX_TEXTURE_2D, background_[i]);
            glxDrawRect(float(x0 * scale), float(y0 * scale), 0.5f / float(w), 0.5f / float(h), float(x1 * scale),
                        float(y1 * scale), 1.0f - 1.0f / float(w), 1.0f - 1.0f / float(h));
        }
        glxDisable(GLX_TEXTURE_2D);
        glxEnable(GLX_DEPTH_TEST);
        glxDepthMask(true);
        glxMatrixMode(GLX_PROJECTION);
        glxPopMatrix();
        glxMatrixMode(GLX_MODELVIEW);
        glxPopMatrix();
    });
}

// ---- Graphic ---------------------------------------------------------------------

namespace Graphic {

void BeginDrawing(int width, int height) {
    glxDisable(GLX_LIGHTING);
    glxShadeModel(GLX_SMOOTH);
    glxClearColor(0, 0, 0, 1);
    glxClearDepth(1.0);
    glxHint(GLX_PERSPECTIVE_CORRECTION_HINT, GLX_NICEST);
    // The clear obeys the depth write mask, which the last frame may have left off (the
    // widgets' layers and every additive draw turn it off): its depths would then outlive
    // it and hide whatever this frame draws behind them.
    glxDepthMask(true);
    glxClear(GLX_COLOR_BUFFER_BIT | GLX_DEPTH_BUFFER_BIT);
    glxViewport(0, 0, width, height);
    Value blind = debug_value(debug_switch::test_color_blind);
    if (!blind.is_none() && blind.truthy()) glxColorBlind(int(blind.to_number(1)));
    glxMatrixMode(GLX_TEXTURE);
    glxLoadIdentity();
    glxMatrixMode(GLX_PROJECTION);
    // Saves the projection, model-view and texture matrices, which EndDrawing pops. Every call
    // needs its matching EndDrawing, or the matrix stacks fill up.
    glxPushMatrix();
    glxMatrixMode(GLX_MODELVIEW);
    glxPushMatrix();
    glxMatrixMode(GLX_TEXTURE);
    glxPushMatrix();
    glxEnable(GLX_BLEND);
    glxEnable(GLX_ALPHA_TEST);
    glxEnable(GLX_DEPTH_TEST);
    // Equal depths pass, so a later draw at the same depth still shows over an earlier one.
    glxDepthFunc(GLX_LEQUAL);
    // Discards fully transparent fragments, which keeps the empty parts of a sprite from writing
    // depth and hiding what is drawn behind them later.
    glxAlphaFunc(GLX_GREATER, 0.0f);
}

void EndDrawing() {
    glxMatrixMode(GLX_TEXTURE);
    glxPopMatrix();
    glxMatrixMode(GLX_MODELVIEW);
    glxPopMatrix();
    glxMatrixMode(GLX_PROJECTION);
    glxPopMatrix();
    // Leaves the model-view matrix current, so transforms issued between frames do not land on
    // another stack.
    glxMatrixMode(GLX_MODELVIEW);
}

Viewport real_size_size_to_viewport(const Vec2& real, const Vec2& drawn) {
    // Half the difference goes on each side: a drawn size of 1280 x 720 in a 1280 x 960 window
    // gives y = 120. A drawn size larger than the window gives a negative origin.
    return {int(0.5 * (double(real.x) - drawn.x)), int(0.5 * (double(real.y) - drawn.y)), int(drawn.x), int(drawn.y)};
}

void SetCamera(const Pivot& cam, const Vec2& real_size, const Vec2& effective_size, double xy_ratio, double fov_y,
               double near, double far) {
    auto vp = real_size_size_to_viewport(real_size, effective_size);
    glxViewport(vp.x, vp.y, vp.w, vp.h);
    glxMatrixMode(GLX_PROJECTION);
    glxLoadIdentity();
    // A height of zero would divide by zero, so the aspect falls back to 1.
    double aspect = effective_size.y > 0 ? double(effective_size.x) / effective_size.y * xy_ratio : 1.0;
    glxPerspective(fov_y, aspect, near, far);
    glxMatrixMode(GLX_MODELVIEW);
    glxLoadIdentity();
    // The pivot places the camera in the world; its inverse brings world positions into the
    // camera's view.
    glxPivot(inverse(cam));
}

void DecalMode() {
    glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE_MINUS_SRC_ALPHA);
    glxDepthMask(true);
}

void AdditiveMode() {
    glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE);
    // Glows add light and should not hide what is drawn after them, so depth writes go off. They
    // stay off until DecalMode or another call enables them.
    glxDepthMask(false);
}

void DrawTexture(double w, double h) {
    glxDrawRect(float(-w / 2), float(-h / 2), 0, 0, float(w / 2), float(h / 2), 1, 1);
}

void DrawSprite3D(double w, double h, const Rect& t) {
    glxDrawRect(float(-w / 2), float(-h / 2), t.x0, t.y0, float(w / 2), float(h / 2), t.x1, t.y1);
}

void DrawSprite3D_Part(double w, double h, const Rect& t, const Rect& shown) {
    if (!(shown.x0 < shown.x1) || !(shown.y0 < shown.y1)) return;
    // The part's corners in the order of the rectangle's own, so that the whole part is
    // the very call DrawSprite3D makes.
    const float u0 = t.x0 <= t.x1 ? shown.x0 : shown.x1, u1 = t.x0 <= t.x1 ? shown.x1 : shown.x0;
    const float v0 = t.y0 <= t.y1 ? shown.y0 : shown.y1, v1 = t.y0 <= t.y1 ? shown.y1 : shown.y0;
    // The edges are compared first so that they land exactly on half the size, without rounding.
    // Otherwise the position is interpolated, mirrored textures included: with w = 4 and u = 0.25,
    // a rectangle from 0 to 1 gives -1, and one from 1 to 0 gives 1.
    auto x = [&](float u) { return u == t.x0 ? -w / 2 : u == t.x1 ? w / 2 : w * ((double(u) - t.x0) / (double(t.x1) - t.x0) - 0.5); };
    auto y = [&](float v) { return v == t.y0 ? -h / 2 : v == t.y1 ? h / 2 : h * ((double(v) - t.y0) / (double(t.y1) - t.y0) - 0.5); };
    glxDrawRect(float(x(u0)), float(y(v0)), u0, v0, float(x(u1)), float(y(v1)), u1, v1);
}

void DrawSprite3D_At(double w, double h, const Rect& t, const Vec3& p) {
    // Keeps the translation local to this sprite, so the next one starts from the caller's matrix.
    glxPushMatrix();
    glxTranslatef(p.x, p.y, p.z);
    DrawSprite3D(w, h, t);
    glxPopMatrix();
}

}  // namespace Graphic

void glxColor(const Vec3& c, double a) { glxColor4fSet(c.x, c.y, c.z, float(a)); }
void glxColorModulate(const Vec3& c, double a) { glxModulateColor4f(c.x, c.y, c.z, float(a)); }

void glxPivot(const Pivot& p) {
    // The quaternion is passed w first; batch_start_after_camera() relies on the same order.
    const float q[4] = {p.Q.w, p.Q.x, p.Q.y, p.Q.z};
    const float t[3] = {p.T.x, p.T.y, p.T.z};
    glxPivotv4fv3f(q, t);
}

void glxWith_SphereMap(const DrawProc& proc) {
    glxTexGeni(GLX_S, GLX_TEXTURE_GEN_MODE, int(GLX_SPHERE_MAP));
    glxTexGeni(GLX_T, GLX_TEXTURE_GEN_MODE, int(GLX_SPHERE_MAP));
    glxEnable(GLX_TEXTURE_GEN_S);
    glxEnable(GLX_TEXTURE_GEN_T);
    proc();
    glxDisable(GLX_TEXTURE_GEN_S);
    glxDisable(GLX_TEXTURE_GEN_T);
}

void glxWith_AmbientLightModel(const Vec4& colour, const DrawProc& proc) {
    const float c[4] = {colour.x, colour.y, colour.z, colour.w};
    // BeginDrawing turns lighting off for the frame, so it is enabled only around proc.
    glxEnable(GLX_LIGHTING);
    glxLightModelfv(GLX_LIGHT_MODEL_AMBIENT, c);
    proc();
    glxDisable(GLX_LIGHTING);
}

unsigned glx_create_texture(int width, int height) {
    unsigned t = glxGenOneTexture();
    glxBindTexture(GLX_TEXTURE_2D, t);
    // The default minifying filter expects mipmaps; with only level 0 defined, the texture would
    // be incomplete without this setting.
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MIN_FILTER, int(GLX_LINEAR));
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MAG_FILTER, int(GLX_LINEAR));
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_WRAP_S, int(GLX_CLAMP));
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_WRAP_T, int(GLX_CLAMP));
    // The null pointer reserves storage without uploading pixels. The caller owns the handle, and
    // the texture stays bound on return.
    glxTexImage2D(GLX_TEXTURE_2D, 0, GLX_RGBA, width, height, 0, GLX_RGBA, GLX_UNSIGNED_BYTE, nullptr);
    return t;
}

unsigned glx_load_texture(const std::string& file) {
    unsigned t = glxGenOneTexture();
    glxBindTexture(GLX_TEXTURE_2D, t);
    if (stbi_glfwLoadTexture2D(file.c_str(), GLFW_BUILD_MIPMAPS_BIT) != 1) {
        // The handle is released before throwing, so a failed load leaves no texture behind; on
        // success the caller owns it.
        glxDeleteOneTexture(t);
        throw Error("failed");
    }
    return t;
}

}  // namespace korvel
