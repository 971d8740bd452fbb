// The drawing context. Drawing is deferred: during a frame, game and widget code queue
// procedures into numbered layers; render() sets up the camera, runs every layer's queue
// in increasing layer order through the layer's wrapper, writes pending snapshots and
// empties the queues. A sorted layer (the marbles) keeps its entries ordered by depth
// along the camera axis without sorting at draw time: depth is bucketed into layer_size
// slots over -10 .. +10, with ordered insertion only inside a slot.
//
// Everything draws through the glx drawing interface. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/maths.hpp"
#include "graphics/draw_batcher.hpp"

namespace korvel {

using DrawProc = std::function<void()>;
// A layer's wrapper receives the layer's drawing and must call it (once).
using LayerWrapper = std::function<void(const DrawProc& draw)>;

struct GraphicSnapshot {
    std::string filename;
    bool cubic = false;
    std::function<void()> done;  // may be empty
    void execdone() const {
        if (done) done();
    }
};

struct GraphicContextOptions {
    Vec2 size{1280, 960};
    std::optional<Vec2> real_size;       // default: size
    std::optional<Vec2> effective_size;  // default: real size
    double xy_ratio = 1.0;
    Pivot camera = pivot_identity;
    double fov_y = 90.0;  // degrees
    double near = 0.1;
    double far = 150.0;
    int nb_layers = 20;
    int log2_sorted_render_array_layer_size = 10;
    std::vector<std::pair<int, LayerWrapper>> layers_stub;
    // Layers drawn over whatever depth the frame holds and leaving none: depth writes and
    // the depth test go off before the layer's drawing (inside any wrapper of its own) and
    // on again after it.
    std::vector<int> over_depth_layers;
    std::vector<int> sorted_layers;
    // Layers whose additive drawing may wait until the layer's other drawing is done, so
    // that it reaches the driver in a few arrays (see BatchOrder::additive_last): 3D layers
    // drawn with depth test, where only the rims of overlapping sprites can tell.
    std::vector<int> additive_last_layers;
};

struct GraphicContextUpdate {
    std::optional<Pivot> camera;
    std::optional<double> fov_y, near, far;
};

class GraphicContext {
public:
    explicit GraphicContext(const GraphicContextOptions& options = {});
    GraphicContext(const GraphicContext&) = delete;
    GraphicContext& operator=(const GraphicContext&) = delete;
    ~GraphicContext();

    // Sets the given camera values and recomputes camera_z.
    void update(const GraphicContextUpdate& u);

    // Queues a procedure. A layer outside 0 .. nb_layers - 1 is ignored.
    void add_to_render(int layer, const Vec3& position, DrawProc proc);
    // Runs every layer's queue through its wrapper, in increasing layer order; every
    // wrapper is called, empty queue or not. The queues are kept. Inside render() the
    // drawing goes through the draw batcher; called on its own, every call goes straight
    // to the back end.
    void flush();
    // One frame: begin, camera, flush (unless the size changed since the last render:
    // then nothing is drawn this frame), end, snapshots, reset.
    void render();
    // Empties every queue.
    void reset();
    // How many times the queues were emptied: what a queued procedure refers to can be kept
    // by its owner until this changes.
    std::uint64_t reset_count() const { return reset_count_; }
    bool is_resizing() const { return !(size == previous_size); }

    // Queues a snapshot written at the end of the next drawn frame.
    void take_snapshot(std::string filename, bool cubic = false, std::function<void()> done = {});

    Rect screen_rect() const;
    // The rectangle visible at distance d before the camera, top-left corner first, so
    // that y measured in it grows downwards.
    Rect screen_rect_at(double d) const;
    // The size at distance d of one logical unit of size.
    double screen_scale_at(double d) const;
    // The ray from the camera through a point of the screen rectangle (logical units,
    // centre (0, 0), y up as in screen_rect()).
    Ray3 screen_to_ray3(const Vec2& point) const;

    // Copies the drawn picture from the back buffer into 512 x 512 background tiles.
    void copy_background();
    // Queues a fading copy of the previous frame over the layer. Where the back end has
    // no background draw of its own, the context copies the background at the end of
    // every frame in which a blur was queued, so the tiles the blur reads are filled.
    void draw_blur_effect(int layer = 0, double blend = 0.95, double scale = 1.0);

    // ---- fields
    Vec2 real_size, effective_size, size, previous_size;
    double xy_ratio = 1.0;
    int last_size_change_count = 0;
    Pivot camera;
    Vec3 camera_z;
    double fov_y = 90, near = 0.1, far = 150;
    int nb_layers() const { return int(layers_.size()); }
    int layer_size() const { return layer_size_; }
    bool is_sorted_layer(int layer) const;
    bool is_over_depth_layer(int layer) const;
    const std::vector<GraphicSnapshot>& snapshot_files() const { return snapshots_; }
    bool copy_background_requested = false;
    bool copy_background_available = false;
    // Whether render() collects the frame's small draws into few large arrays. Off, every
    // draw reaches the back end as it was asked (to compare the two).
    bool batching = true;
    // Soft pictures (smoke, glows without a sharp edge) may be drawn at a reduced
    // resolution, into a target of a reduced_divisor-th of the width and height laid over
    // the frame: a quarter of the pixels to shade, and the same picture for the two
    // blendings the back end keeps exact (see GlxReducedTarget). A drawing procedure calls
    // draw_reduced(true) before it draws a soft picture and draw_reduced(false) before a
    // sharp one; the end of a layer ends it too. Soft drawing must not test depth.
    void draw_reduced(bool soft);
    // The divisor soft pictures are drawn at (1 where they go to the frame): what texture
    // detail they sample follows from it.
    int soft_divisor() const;
    static constexpr int reduced_divisor = 2;
    // Off, soft pictures are drawn into the frame as everything else (to compare the two).
    bool reduced_resolution = true;
    // What the batcher did in the last render.
    const BatchCounts& batch_counts() const { return batcher_.counts(); }

    // The slot a depth falls into on a sorted layer.
    int sorted_slot_of(double depth) const;
    // Number of entries queued on a layer (tests and debug views).
    std::size_t queued(int layer) const;
    // The background tile textures, created or deleted to match count.
    const std::vector<unsigned>& background_handles(int count);

private:
    struct SortedEntry {
        float depth;
        DrawProc proc;
    };
    struct Layer {
        bool sorted = false;
        bool over_depth = false;
        LayerWrapper wrapper;
        std::vector<DrawProc> plain;                  // oldest first; drawn newest first
        std::vector<std::vector<SortedEntry>> slots;  // sorted layers only
        std::vector<int> used_slots;                  // slots holding entries, to clear cheaply
        BatchOrder order = BatchOrder::as_queued;
    };
    void run_layer(Layer& layer);
    void write_snapshots();
    void draw_frame();

    std::vector<Layer> layers_;
    int layer_size_ = 1024;
    std::vector<GraphicSnapshot> snapshots_;
    std::vector<unsigned> background_;
    bool blur_queued_ = false;
    std::uint64_t reset_count_ = 0;
    bool in_reduced_ = false;
    DrawBatcher batcher_;
};

// The state helpers used around drawing.
namespace Graphic {
void BeginDrawing(int width, int height);
void EndDrawing();
// The viewport centring the drawn size in the window: x, y, w, h.
struct Viewport {
    int x = 0, y = 0, w = 0, h = 0;
};
Viewport real_size_size_to_viewport(const Vec2& real_size, const Vec2& drawn_size);
void SetCamera(const Pivot& camera, const Vec2& real_size, const Vec2& effective_size, double xy_ratio, double fov_y,
               double near, double far);
void DecalMode();
void AdditiveMode();
void DrawTexture(double w, double h);
void DrawSprite3D(double w, double h, const Rect& texture_rect);
void DrawSprite3D_At(double w, double h, const Rect& texture_rect, const Vec3& position);
// DrawSprite3D cut down to `shown`, a part of texture_rect (texture coordinates, lowest
// first; see GraphicTexture::visible_part): the part's corners land where the whole
// sprite puts them. Nothing for an empty part.
void DrawSprite3D_Part(double w, double h, const Rect& texture_rect, const Rect& shown);
}  // namespace Graphic

void glxColor(const Vec3& rgb, double alpha);
void glxColorModulate(const Vec3& rgb, double alpha);
void glxPivot(const Pivot& p);
void glxWith_SphereMap(const DrawProc& proc);
void glxWith_AmbientLightModel(const Vec4& colour, const DrawProc& proc);
// An empty RGBA texture, linear filtering, clamped.
unsigned glx_create_texture(int width, int height);
// A texture from an image file with mipmaps; throws korvel::Error("failed") when the file
// is missing or does not decode.
unsigned glx_load_texture(const std::string& file);

}  // namespace korvel
