// Textures. Every picture the game draws is a GraphicTexture: a named image file loaded
// lazily through the file service, uploaded the first time it is selected after its bytes
// arrived, replaced by the place-holder while it is not ready, optionally cut into atlas
// cells, preloaded in priority order and freed in bulk.
//
// The registry holds textures weakly, and strongly while they are drawn: a texture made or
// selected within the last few frames and seconds (GraphicTexture_sweep) stays even when
// nobody else holds it, so one asked for inside a draw path and dropped at once is not
// reloaded every frame; a texture nobody holds and nobody drew for that long goes, and with
// it its GL image (the pictures of screens no longer shown). One somebody still holds
// stays loaded, drawn or not, until the bulk free. A texture the start-up preload loaded
// is held until it has been drawn once, however long that takes: the preload is there for
// the frames that first draw it, not for the first seconds after it. Asked for again after
// it went, a texture is read before its first selection returns, so it is drawn as it was,
// not by the place-holder.
// Where the drawing back end takes decoded pixels, a read in the background is decoded on
// the loader's thread too, and only the upload is left for the drawing thread. A texture
// made ahead of its draw (a screen built under the preload setting) whose maker wants it
// drawn at once (preload_blocking, a blocking setting, a picture read again) is read and
// decoded that way from its making: its first draw waits for what of the decode is left,
// and shows the picture, not the place-holder.
// GL names are released on the main thread only: a texture destroyed elsewhere queues its
// name, and the next selection, preload or bulk free on the main thread deletes it.
//
// Main thread only, except for the destruction of unregistered textures (see above).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/maths.hpp"
#include "platform/window/byte_view.hpp"

namespace korvel {

// A property of a texture: a name (`color-blind`), or a name with a number
// (`resolution-threshold` 0.0).
struct TextureProperty {
    std::string name;
    std::optional<double> value{};
    friend bool operator==(const TextureProperty&, const TextureProperty&) = default;
};

struct GraphicTextureOptions {
    std::optional<std::string> filename{};  // else the name is the file name
    std::optional<std::string> path{};      // folder hint for the file-name computation
    std::optional<double> lod_bias{};       // kept; nothing reads it
    int div_x = 1, div_y = 1;               // atlas grid
    bool alpha = false;
    bool preload = false;                   // accepted for the callers; preloading covers every registered texture
    std::optional<double> priority{};       // preload order, lowest first
    std::vector<TextureProperty> properties{};
    bool no_preload = false;                // never registered: neither preloaded nor freed in bulk
    bool preload_blocking = false;          // when selected at creation, its bytes are read at once
    // Samples the nearest mipmap level instead of blending the two nearest: half the texel
    // reads, for small, short-lived sprites (sparks) where the step between levels cannot
    // be followed.
    bool nearest_level = false;
};

enum class TextureState { none, loading, bytes, uploaded, failed };

class GraphicTexture : public std::enable_shared_from_this<GraphicTexture> {
public:
    GraphicTexture(std::string name, GraphicTextureOptions options);
    ~GraphicTexture();
    GraphicTexture(const GraphicTexture&) = delete;
    GraphicTexture& operator=(const GraphicTexture&) = delete;

    // Makes the texture current for drawing: binds it when uploaded, uploads bytes that
    // arrived, starts the load of a texture never asked for. While it is not ready, binds
    // the place-holder when use_place_holder is true, else nothing. Answers whether this
    // texture itself is bound.
    bool select_texture(bool use_place_holder = true);
    // Deletes the uploaded image and forgets handle and bytes: the next selection loads
    // the file again. A failed texture stays failed.
    void clean();

    const std::string& name() const { return name_; }
    const std::optional<std::string>& filename() const { return options_.filename; }
    const std::optional<std::string>& path() const { return options_.path; }
    std::optional<double> lod_bias() const { return options_.lod_bias; }
    bool is_alpha() const { return options_.alpha; }
    std::optional<double> priority() const { return options_.priority; }
    const std::vector<TextureProperty>& properties() const { return options_.properties; }
    bool has_property(std::string_view property) const;
    const GraphicTextureOptions& options() const { return options_; }
    // Cell k = i + j * div_x covers u i/div_x .. (i+1)/div_x and v j/div_y .. (j+1)/div_y.
    const std::vector<Rect>& index_to_coords() const { return cells_; }
    // The part of cell k (clamped to the cells there are) that can show, for a sprite that
    // samples the texture at most `shown.coarsest_level` mipmap levels down: the cell's
    // rectangle narrowed to where the filtering of those levels reads a texel of at least
    // `shown.least` (alpha; for an additive sprite of a texture without alpha, its
    // brightest channel). Drawing only that part gives the same picture for less
    // rasterizing. An empty rectangle (x0 == x1) when nothing in the cell shows; the whole
    // cell while that is not known (not uploaded, no alpha and not additive, or a back end
    // that cannot read textures back). Reads the image back from the driver once after each
    // upload: main thread, outside the context's render.
    struct ShownTexels {
        int least = 1;
        int coarsest_level = 30;
        bool additive = false;
    };
    Rect visible_part(int cell, ShownTexels shown);
    Rect visible_part(int cell) { return visible_part(cell, {}); }
    // Asks for the visible parts to be worked out ahead of the first draw: now when the
    // texture is uploaded, else by the bulk load (load_all_textures_handle) that uploads it,
    // so the frame that first draws it does not wait for them. Main thread, outside render.
    void prepare_visible_parts();
    // The coarsest mipmap level a sprite may sample when a cell `texels_across` texels wide
    // (at the first level) covers `pixels_across` pixels on the screen: the level below
    // log2(texels per pixel) plus `spare` levels, and the next one for the filtering
    // between two levels.
    static int sampled_level(double texels_across, double pixels_across, double spare = 0.5);
    // The least texel figure that can add to the picture under a vertex alpha: the driver
    // blends in bytes, and a texel of alpha (or, additive, brightness) A drawn at alpha
    // a adds nothing while A a / 255 rounds to 0 (with room to spare for the rounding of
    // the filtering and the interpolation).
    static int least_shown(double alpha) {
        const int a8 = int(std::ceil(std::clamp(alpha, 0.0, 1.0) * 255.9));
        return a8 <= 0 ? 256 : 120 / a8 + 1;
    }
    // Texels across cell k's rectangle at the first level; 0 when not known.
    double cell_texels(int cell) const;
    // Differs from any earlier figure once an answer of visible_part or cell_texels may
    // have changed (an upload, a clean, visible parts switched on or off): a caller that
    // keeps answers compares it.
    std::uint64_t parts_version() const { return parts_version_ + (parts_switches_ << 32); }
    // Queries whose least figures share a tier and whose coarsest levels are equal get one
    // answer from visible_part: the tier, 0 .. nb_shown_tiers - 1, for a least figure of 1 or more.
    static constexpr int nb_shown_tiers = 8;
    static int shown_tier(int least);
    TextureState state() const { return state_; }
    std::optional<unsigned> handle() const { return handle_; }
    const std::array<int, 4>& texture_info() const { return info_; }
    std::optional<int> instance_index() const { return instance_index_; }
    // The file name the load asks for (throws korvel::Error before GraphicTexture_init).
    std::string compute_filename() const;

private:
    friend std::shared_ptr<GraphicTexture> make_GraphicTexture(const std::string&, const GraphicTextureOptions&);
    friend bool GraphicTexture_sweep(double);
    friend void GraphicTexture_finish_loads();
    friend void GraphicTexture_upload_decoded();
    friend struct TextureLoading;
    // How a read is made: as the settings say, in the background (decoded on the loader's
    // thread where the back end takes pixels), or before request() returns.
    enum class Read { as_set, background, now };
    void request(Read read = Read::as_set);
    bool upload();
    // A read the loader decodes: takes its picture when decoded (waiting for it with wait),
    // or reads the file now when the loader has not begun it and wait is set.
    void take_decoded(bool wait);
    // Loaded by a preload: the registry holds it until it is drawn.
    void hold_until_drawn();
    // Marks the texture drawn now: the registry holds it through the next sweeps.
    void mark_used();

    std::string name_;
    GraphicTextureOptions options_;
    std::vector<Rect> cells_;
    // What shows of each cell, by cell, threshold and coarsest level (see visible_part);
    // empty until asked for after an upload.
    struct Shown;
    std::shared_ptr<const Shown> shown_;
    bool parts_wanted_ = false;  // the bulk load works them out (prepare_visible_parts)
    int width_ = 0, height_ = 0;  // of the uploaded first level, when it can be read back
    unsigned format_ = 0;         // of the uploaded first level
    TextureState state_ = TextureState::none;
    RawU8Vector bytes_;
    // A read that the loader's thread decodes, shared with it while loading; with bytes,
    // it holds the decoded picture in place of bytes_ until the upload.
    struct Decoding;
    std::shared_ptr<Decoding> decoding_;
    bool shown_at_first_draw_ = false;  // made ahead with a read at once asked for: its first draw waits
    std::uint64_t requested_sweep_ = 0;  // the sweep count at the last request
    std::optional<unsigned> handle_;
    std::array<int, 4> info_{};
    std::optional<int> instance_index_;
    // Bumped by clean(), so that bytes of a load started before it are dropped.
    int generation_ = 0;
    std::uint64_t parts_version_ = 0;
    friend void GraphicTexture_set_visible_parts(bool on);
    static inline std::uint64_t parts_switches_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::string memo_key_;            // of a texture made by make_GraphicTexture
    bool held_ = false;               // in the registry's strong holds
    bool reload_blocking_ = false;    // released before: read at once when asked for
    bool awaiting_draw_ = false;      // loaded by the start-up preload and not drawn since
    bool requested_ahead_ = false;    // its read was asked for ahead of a draw (a preload)
    std::uint64_t used_sweep_ = 0;    // the sweep count and time of the last use
    double used_time_ = 0.0;
    bool last_use_drawn_ = false;     // the last use a draw (not a making or a load ahead)
};

using GraphicTexturePtr = std::shared_ptr<GraphicTexture>;

// The texture for these arguments; equal arguments answer the same texture. A registered
// texture created while the preload setting is on is selected at once.
GraphicTexturePtr make_GraphicTexture(const std::string& name, const GraphicTextureOptions& options = {});

// ---- the services textures use, installed by the shell -------------------------------

// The texture file name from the texture's file name (or name), path, alpha flag and
// properties: chooses the low-resolution file and the colour-blind variant.
using TextureFilenameFn = std::function<std::string(const std::string& name, const std::optional<std::string>& path,
                                                    bool alpha, const std::vector<TextureProperty>& properties)>;
// The file to load of a name and an alternative.
using FirstFileFn = std::function<std::string(const std::string& file, const std::string& alternative)>;
void GraphicTexture_init(TextureFilenameFn compute_filename, FirstFileFn first_file_or_more_recent_in_debug);
bool GraphicTexture_is_initialised();

// One file request: the name chooser, then exactly one of success and failed, on the main
// thread. With blocking the bytes are read before the call returns. A loader that reads
// on another thread runs `decode` (when given) there on the bytes it read, before it posts
// success; one that does not leaves it, and the bytes are decoded at their upload.
struct TextureFileRequest {
    std::function<std::string()> compute_filename;
    std::function<void(RawU8Vector bytes)> success;
    std::function<void()> failed;
    std::function<void(const RawU8Vector& bytes)> decode{};
};
using TextureFileLoader = std::function<void(TextureFileRequest request, bool blocking)>;
// Replaces the loader (tests; none restores the program's file service).
void GraphicTexture_set_file_loader(TextureFileLoader loader);
// Receives the grace seconds of an expected stall (the frame-rate watch's reset).
void GraphicTexture_set_reset_low_frame_rate(std::function<void(double seconds)> reset);

// The registry's two scoped settings. preload: new registered textures are selected at
// once (after the start-up preload). blocking_loads: a texture asked for loads before the
// call returns (one long frame) instead of arriving over the next frames.
enum class TextureSetting { preload, blocking_loads };
void GraphicTexture_set(TextureSetting setting, bool on);
inline void GraphicTexture_set_preload_handle(bool on) { GraphicTexture_set(TextureSetting::preload, on); }
inline void GraphicTexture_set_blocking_loads(bool on) { GraphicTexture_set(TextureSetting::blocking_loads, on); }
// While one lives, the setting is on; the value before it comes back after.
template <TextureSetting setting>
class GraphicTextureSettingOn {
public:
    GraphicTextureSettingOn();
    ~GraphicTextureSettingOn();
    GraphicTextureSettingOn(const GraphicTextureSettingOn&) = delete;
    GraphicTextureSettingOn& operator=(const GraphicTextureSettingOn&) = delete;

private:
    bool previous_;
};
using GraphicTexturePreloadHandle = GraphicTextureSettingOn<TextureSetting::preload>;
using GraphicTextureBlockingLoads = GraphicTextureSettingOn<TextureSetting::blocking_loads>;

// The place-holder: guiBlackTransparent with alpha.
GraphicTexturePtr GraphicTexture_place_holder();

// Reads and uploads every registered texture at once: those with a priority by
// increasing priority (ties in registration order), then the others.
void load_all_textures_handle();
// Cleans every registered texture that holds an image or bytes, except those having the
// property.
void free_all_textures_handle(std::optional<std::string_view> keep_property = std::nullopt);
// True when the debug value report-low-texture is set or an uploaded texture is not
// resident.
bool GraphicTexture_is_out_of_memory();
// Off, visible_part answers whole cells: every sprite is drawn whole (to compare pictures).
void GraphicTexture_set_visible_parts(bool on);
// Every registered texture alive, in registration order.
std::vector<GraphicTexturePtr> list_textures();
// Once a frame on the main thread, with the frame loop's clock (seconds): lets go of the
// registry's hold on textures neither made nor selected within the last
// GraphicTexture_hold_frames sweeps and GraphicTexture_hold_seconds (counted from the first
// sweep for those made or selected before it), but not on those the start-up preload loaded
// and no frame has drawn yet; those nobody else holds go, their GL images deleted, and the
// others stay as they are. Answers whether any texture went.
bool GraphicTexture_sweep(double now);
constexpr int GraphicTexture_hold_frames = 3;
constexpr double GraphicTexture_hold_seconds = 2.0;
// A screen has gone (faded out, or its widgets deleted): the textures whose last use before
// now was a draw, and that nothing has made or selected since, are let go once a frame has
// been drawn without them, without the rest of their hold. Those last made or loaded ahead
// of a draw keep the whole hold.
void GraphicTexture_screen_gone();
// Loads every registered texture that is not uploaded yet (never asked for, loading, or
// with bytes waiting) before it returns, in the preload's order: called before the first
// frame of a wave, so that the pictures made for it are not read, decoded or shown as the
// place-holder while it plays.
void GraphicTexture_finish_loads();
// Once a frame on the main thread, before the frame draws: uploads one texture that the
// loader has decoded and whose first draw, promised to show it, is still to come (the
// largest first), so that the frame that first draws it does not stop its drawing for the
// upload and the driver's mipmaps. What a frame draws stays as it was. Only those asked for
// before a screen last went (GraphicTexture_screen_gone) are uploaded so: while the screen
// a new one replaces is still shown, its pictures and the new one's are not both held by
// the driver for a picture not drawn yet.
void GraphicTexture_upload_decoded();
// What the registry read and decoded since the start (or the last reset_textures).
struct TextureLoadCounts {
    long reads = 0;             // file reads asked for
    long blocking_reads = 0;    // of them, read before the asking call returned
    long uploads = 0;           // decodes and uploads that succeeded
    long reads_again = 0;       // reads of a texture uploaded before (it went meanwhile)
    long reads_of_undrawn_preload = 0;  // of them, of one whose copy the bulk load made went undrawn
};
TextureLoadCounts GraphicTexture_load_counts();
// With the environment variable KORVEL_TEXTURE_LOG set to a file name ("-": standard
// error), every read, upload and release of a texture is written there, one a line, with
// the frame (the sweeps so far), the frame loop's clock and the texture's name; the
// program's own notes (a wave's start) go between them.
void GraphicTexture_log_note(std::string_view note);
// Deletes the GL names queued by textures destroyed off the main thread.
void GraphicTexture_release_pending();
// Cleans and forgets every registered texture and the installed services; the upload
// counter starts again at 0 (tests and shutdown).
void reset_textures();

}  // namespace korvel
