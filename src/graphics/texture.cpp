#include "graphics/texture.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "assets/files.hpp"
#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "platform/render/glx.hpp"
#include "platform/window/images.hpp"

namespace korvel {

namespace {
// The thresholds visible_part keeps a table for: a query takes the largest at most its own.
constexpr int shown_tiers[] = {1, 2, 4, 8, 16, 32, 64, 128};
constexpr int nb_tiers = int(std::size(shown_tiers));
static_assert(nb_tiers == GraphicTexture::nb_shown_tiers);
// By texel value, how many of the thresholds it reaches.
constexpr std::array<std::uint8_t, 256> tiers_reached = [] {
    std::array<std::uint8_t, 256> r{};
    for (int v = 0; v < 256; ++v)
        for (int t = 0; t < nb_tiers && v >= shown_tiers[t]; ++t) r[std::size_t(v)] = std::uint8_t(t + 1);
    return r;
}();

int components_of(unsigned format) {
    return format == GLX_RGBA ? 4 : format == GLX_RGB ? 3 : format == GLX_ALPHA ? 1 : 0;
}
}  // namespace


namespace {

struct TextureRegistry {
    TextureFilenameFn compute_filename;
    FirstFileFn first_file;
    TextureFileLoader loader;
    std::function<void(double)> reset_low_frame_rate;
    // Memo keys of textures that went after an upload (under pending_mutex, as a texture
    // may go on any thread): asked for again, they are read at once. Declared before what
    // holds textures, so that it outlives them when the program ends.
    std::unordered_set<std::string> released;
    // Memo keys of textures uploaded once, each with whether that copy was the bulk load's
    // and not drawn yet: a later read of one of them is a read again (counted and logged).
    std::unordered_map<std::string, bool> uploaded_before;
    // Reads asked for now are made at once (the bulk load, a blocking creation).
    int reading_at_once = 0;
    TextureLoadCounts counts;
    std::unordered_map<std::string, std::weak_ptr<GraphicTexture>> memo;  // every texture asked for, by its arguments
    std::vector<std::weak_ptr<GraphicTexture>> active;                    // registered, in registration order
    std::vector<GraphicTexturePtr> held;  // made or drawn within the last sweeps (see GraphicTexture_sweep)
    std::uint64_t sweeps = 0;
    // The sweep at which a screen last went (GraphicTexture_screen_gone); 0 before any.
    std::uint64_t screen_gone_sweep = 0;
    // The clock at the first sweep: what was made or drawn before it counts from then.
    double first_sweep_time = 0.0;
    // Selections now are loads ahead of a draw (a preload), not draws.
    bool preloading = false;
    double now = 0.0;
    GraphicTexturePtr place_holder;
    int global_instance_index = 0;
    bool preload_handle = false;
    bool blocking_loads = false;
    std::thread::id main_thread = std::this_thread::get_id();
};

TextureRegistry& registry() {
    static TextureRegistry r;
    return r;
}

// Selections made while one lives load textures ahead of their draws.
struct Preloading {
    Preloading() : was(std::exchange(registry().preloading, true)) {}
    ~Preloading() { registry().preloading = was; }
    Preloading(const Preloading&) = delete;
    Preloading& operator=(const Preloading&) = delete;
    bool was;
};

// The load log (KORVEL_TEXTURE_LOG), opened at its first line; none when not asked for.
std::FILE* texture_log() {
    static std::FILE* const log = []() -> std::FILE* {
        const char* path = std::getenv("KORVEL_TEXTURE_LOG");
        if (!path || !*path) return nullptr;
        if (std::string_view(path) == "-") return stderr;
        std::FILE* f = std::fopen(path, "w");
        if (!f) std::fprintf(stderr, "GraphicTexture: cannot write the texture log %s\n", path);
        return f;
    }();
    return log;
}

void log_line(std::string_view what, std::string_view name, std::string_view detail = {}) {
    std::FILE* log = texture_log();
    if (!log) return;
    const auto& r = registry();
    char clock[32];
    std::snprintf(clock, sizeof clock, " t %.3f ", r.now);
    std::string line = "frame " + std::to_string(r.sweeps) + clock;
    line.append(what).append(" ").append(name);
    if (!detail.empty()) line.append(" ").append(detail);
    line += '\n';
    std::fputs(line.c_str(), log);
    std::fflush(log);
}

// With the load log on: the textures uploaded and not drawn since (their first draw is
// logged). Main thread only.
std::unordered_set<const GraphicTexture*>& undrawn_uploads() {
    static std::unordered_set<const GraphicTexture*> s;
    return s;
}

std::mutex pending_mutex;
// Set while names wait in pending_releases (under the mutex): every selection checks it,
// and almost always finds nothing to release.
std::atomic<bool> releases_pending{false};
std::vector<unsigned>& pending_releases() {
    static std::vector<unsigned> v;
    return v;
}

// The registered textures still alive, in registration order.
std::vector<GraphicTexturePtr> live_active() {
    std::vector<GraphicTexturePtr> out;
    auto& active = registry().active;
    out.reserve(active.size());
    for (const auto& w : active)
        if (auto t = w.lock()) out.push_back(std::move(t));
    return out;
}

void reset_low_frame_rate(double seconds) {
    if (auto& f = registry().reset_low_frame_rate) f(seconds);
}

void program_file_loader(TextureFileRequest request, bool blocking) {
    Files& service = files();
    std::optional<Files::BlockingLoads> guard;
    if (blocking) guard.emplace(service);
    service.non_blocking_file_to_u8vector(FileLoad{
        .compute_filename = [compute = std::move(request.compute_filename)]() -> std::optional<std::string> {
            return compute();
        },
        .success = std::move(request.success),
        .failed = std::move(request.failed),
        // A texture's own priority orders the preload, not the file service's queues.
        .priority = FilePriority::soon,
        .work = std::move(request.decode),
    });
}

// While one lives, every read goes through the installed loader made blocking.
struct ReadsAtOnce {
    ReadsAtOnce() : saved(registry().loader) {
        auto& r = registry();
        r.loader = [loader = saved](TextureFileRequest req, bool) {
            if (loader) loader(std::move(req), true);
            else program_file_loader(std::move(req), true);
        };
        ++r.reading_at_once;
    }
    ~ReadsAtOnce() {
        auto& r = registry();
        r.loader = std::move(saved);
        --r.reading_at_once;
    }
    ReadsAtOnce(const ReadsAtOnce&) = delete;
    ReadsAtOnce& operator=(const ReadsAtOnce&) = delete;
    TextureFileLoader saved;
};

// The memo key: every argument, in a form where equal arguments give equal keys.
std::string memo_key(const std::string& name, const GraphicTextureOptions& o) {
    std::ostringstream k;
    k.precision(17);
    auto opt_s = [&](const std::optional<std::string>& s) {
        if (s) k << '+' << s->size() << ':' << *s;
        else k << '-';
    };
    auto opt_d = [&](const std::optional<double>& d) {
        if (d) k << '+' << *d;
        else k << '-';
    };
    k << name.size() << ':' << name;
    opt_s(o.filename);
    opt_s(o.path);
    opt_d(o.lod_bias);
    k << ' ' << o.div_x << ' ' << o.div_y << ' ' << o.alpha << o.preload << o.no_preload << o.preload_blocking << o.nearest_level;
    opt_d(o.priority);
    for (const auto& p : o.properties) {
        k << '|' << p.name.size() << ':' << p.name;
        opt_d(p.value);
    }
    return k.str();
}

std::string with_png_extension(const std::string& file) {
    auto slash = file.find_last_of('/');
    auto dot = file.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + ".png";
    return file.substr(0, dot) + ".png";
}

bool on_main_thread() { return std::this_thread::get_id() == registry().main_thread; }

void release_name(unsigned name) {
    if (on_main_thread()) {
        glxDeleteOneTexture(name);
        return;
    }
    std::lock_guard lock(pending_mutex);
    pending_releases().push_back(name);
    releases_pending.store(true, std::memory_order_release);
}

}  // namespace

// ---- decoding on the loader's thread -----------------------------------------------------

// The decode of one read, shared by the texture (main thread) and the loader's thread that
// read the bytes. Either the loader decodes (it begins only while nobody has taken the read
// over), or the main thread, finding it not begun when it cannot wait, takes it over and
// reads the file itself; the loader then leaves it.
struct GraphicTexture::Decoding {
    enum class Step { waiting, decoding, done, taken_over };
    std::mutex mutex;
    std::condition_variable finished;
    Step step = Step::waiting;
    DecodedPicture picture;  // when done and decoded
    bool decoded = false;
    double ms = 0.0;         // the decode's time on the loader's thread

    // On the loader's thread.
    void decode(const RawU8Vector& bytes) {
        {
            std::lock_guard lock(mutex);
            if (step != Step::waiting) return;
            step = Step::decoding;
        }
        const auto started = std::chrono::steady_clock::now();
        DecodedPicture p;
        const bool ok = glfw_decode_picture(bytes.pointer(), bytes.size(), p);
        const double took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        {
            std::lock_guard lock(mutex);
            picture = std::move(p);
            decoded = ok;
            ms = took;
            step = Step::done;
        }
        finished.notify_all();
    }

    // On the main thread: done (the picture, or bytes that do not decode) or, not begun and
    // wait set, taken over; otherwise (not done and no wait) nothing yet. Waits while the
    // loader decodes when wait is set.
    Step settle(bool wait) {
        std::unique_lock lock(mutex);
        if (step == Step::waiting && wait) step = Step::taken_over;
        if (step == Step::decoding && wait) finished.wait(lock, [this] { return step == Step::done; });
        return step;
    }
};

// ---- GraphicTexture --------------------------------------------------------------------

GraphicTexture::GraphicTexture(std::string name, GraphicTextureOptions options)
    : name_(std::move(name)), options_(std::move(options)) {
    int dx = std::max(1, options_.div_x), dy = std::max(1, options_.div_y);
    options_.div_x = dx;
    options_.div_y = dy;
    cells_.reserve(std::size_t(dx * dy));
    for (int j = 0; j < dy; ++j)
        for (int i = 0; i < dx; ++i)
            cells_.push_back(Rect{float(double(i) / dx), float(double(j) / dy), float(double(i + 1) / dx),
                                  float(double(j + 1) / dy)});
}

GraphicTexture::~GraphicTexture() {
    *alive_ = false;
    if (handle_) {
        if (on_main_thread() && texture_log()) {
            undrawn_uploads().erase(this);
            log_line("gone", name_, "last used at frame " + std::to_string(used_sweep_) + (last_use_drawn_ ? " (drawn)" : ""));
        }
        release_name(*handle_);
        if (!memo_key_.empty()) {
            std::lock_guard lock(pending_mutex);
            registry().released.insert(memo_key_);
        }
    }
}

void GraphicTexture::mark_used() {
    auto& r = registry();
    used_sweep_ = r.sweeps;
    used_time_ = r.now;
    last_use_drawn_ = false;
    // A texture made outside the registry is its maker's to hold.
    if (held_ || memo_key_.empty()) return;
    if (auto self = weak_from_this().lock()) {
        held_ = true;
        r.held.push_back(std::move(self));
    }
}

bool GraphicTexture::has_property(std::string_view property) const {
    return std::any_of(options_.properties.begin(), options_.properties.end(),
                       [&](const TextureProperty& p) { return p.name == property; });
}

std::string GraphicTexture::compute_filename() const {
    const auto& r = registry();
    if (!r.compute_filename) throw Error("GraphicTexture hasn't been initialized yet.");
    return r.compute_filename(options_.filename.value_or(name_), options_.path, options_.alpha, options_.properties);
}

void GraphicTexture::request(Read read) {
    reset_low_frame_rate(0.5);
    state_ = TextureState::loading;
    requested_ahead_ = registry().preloading;
    requested_sweep_ = registry().sweeps;
    decoding_.reset();
    std::weak_ptr<bool> alive = alive_;
    int generation = generation_;
    TextureFileRequest req{
        .compute_filename =
            [this, alive] {
                if (alive.expired()) return std::string("no-file-name!");
                std::string file = compute_filename();
                const auto& chooser = registry().first_file;
                return chooser ? chooser(file, with_png_extension(file)) : file;
            },
        .success =
            [this, alive, generation](RawU8Vector bytes) {
                if (alive.expired() || generation != generation_ || state_ != TextureState::loading) return;
                if (decoding_) {
                    take_decoded(false);
                    if (state_ != TextureState::loading) return;
                    // A loader that did not decode: the bytes are decoded at the upload.
                    decoding_.reset();
                }
                bytes_ = std::move(bytes);
                state_ = TextureState::bytes;
                reset_low_frame_rate(0.5);
            },
        .failed =
            [this, alive, generation] {
                if (alive.expired() || generation != generation_ || state_ != TextureState::loading) return;
                std::fprintf(stderr, "GraphicTexture: cannot load %s\n", name_.c_str());
                state_ = TextureState::failed;
            },
    };
    auto& r = registry();
    const bool blocking = read == Read::now || (read == Read::as_set && (r.blocking_loads || reload_blocking_));
    // The file service reads at once as well while its own blocking setting is on.
    const bool at_once = blocking || r.reading_at_once > 0 || (!r.loader && files().non_blocking_is_blocking());
    if (!at_once && glx_takes_decoded_pictures()) {
        decoding_ = std::make_shared<Decoding>();
        req.decode = [decoding = decoding_](const RawU8Vector& bytes) { decoding->decode(bytes); };
    }
    {
        const auto before = memo_key_.empty() ? r.uploaded_before.end() : r.uploaded_before.find(memo_key_);
        const bool again = before != r.uploaded_before.end();
        const bool undrawn = again && before->second;
        ++r.counts.reads;
        if (at_once) ++r.counts.blocking_reads;
        if (again) ++r.counts.reads_again;
        if (undrawn) ++r.counts.reads_of_undrawn_preload;
        if (texture_log()) {
            std::string detail = at_once ? "blocking" : "background";
            if (requested_ahead_) detail += " ahead";
            if (decoding_) detail += " decoded by the loader";
            if (again) detail += undrawn ? " again, the preload's copy undrawn" : " again";
            log_line("read", name_, detail);
        }
    }
    try {
        if (r.loader) r.loader(std::move(req), blocking);
        else program_file_loader(std::move(req), blocking);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "GraphicTexture: cannot load %s: %s\n", name_.c_str(), e.what());
        state_ = TextureState::failed;
    }
}

bool GraphicTexture::upload() {
    ++parts_version_;
    unsigned name = glxGenOneTexture();
    glxEnable(GLX_TEXTURE_2D);
    glxBindTexture(GLX_TEXTURE_2D, name);
    int size = bytes_.size() > std::size_t(INT32_MAX) ? -1 : int(bytes_.size());
    const unsigned long uploads_before = glfw_last_uploaded_level().count;
    const auto started = std::chrono::steady_clock::now();
    // Decoded on the loader's thread: only the pixels' upload is left.
    const DecodedPicture* picture = decoding_ ? &decoding_->picture : nullptr;
    int answer = picture ? glxLoadPixelsTexture2D(picture->pixels.get(), picture->width, picture->height, info_.data())
                 : size < 0 ? -1
                            : glxLoadMemoryTexture2D(bytes_.pointer(), size, info_.data());
    if (answer != 1) {
        glxDeleteOneTexture(name);
        glxBindTexture(GLX_TEXTURE_2D, 0);
        if (answer < 0) {
            // Bytes that do not decode never will: keep the place-holder for good.
            std::fprintf(stderr, "GraphicTexture: %s does not decode\n", name_.c_str());
            bytes_ = {};
            decoding_.reset();
            state_ = TextureState::failed;
        }
        // 0 (no window yet): the bytes stay for another attempt.
        return false;
    }
    auto& r = registry();
    ++r.counts.uploads;
    if (!memo_key_.empty()) r.uploaded_before.insert_or_assign(memo_key_, false);
    if (texture_log()) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        char detail[96];
        if (picture)
            std::snprintf(detail, sizeof detail, "%.1f ms%s, decoded by the loader in %.1f ms", ms,
                          r.preloading ? " ahead" : "", decoding_->ms);
        else
            std::snprintf(detail, sizeof detail, "%.1f ms%s", ms, r.preloading ? " ahead" : "");
        log_line("upload", name_, detail);
        // Uploaded by a draw, it is drawn now; ahead of one, its first draw is logged.
        if (r.preloading) undrawn_uploads().insert(this);
    }
    bytes_ = {};
    // The driver has its copy: the decoded one goes.
    decoding_.reset();
    shown_at_first_draw_ = false;
    handle_ = name;
    state_ = TextureState::uploaded;
    if (!instance_index_) instance_index_ = r.global_instance_index++;
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MAG_FILTER, int(GLX_LINEAR));
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_MIN_FILTER,
                     int(options_.nearest_level ? GLX_LINEAR_MIPMAP_NEAREST : GLX_LINEAR_MIPMAP_LINEAR));
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_WRAP_S, int(GLX_CLAMP));
    glxTexParameteri(GLX_TEXTURE_2D, GLX_TEXTURE_WRAP_T, int(GLX_CLAMP));
    // The size read back below must be this image's: a back end that fills its textures
    // itself leaves the window layer's record as it was, and the parts stay unknown.
    const GlfwUploadedLevel level = glfw_last_uploaded_level();
    const bool readable = level.count == uploads_before + 1 && components_of(level.format) > 0;
    width_ = readable ? level.width : 0;
    height_ = readable ? level.height : 0;
    format_ = readable ? level.format : 0;
    shown_.reset();
    return true;
}

struct GraphicTexture::Shown {
    int levels = 0;
    int level_bias = 0;  // the levels the texture's LOD bias adds, rounded up
    // By cell, tier and level, what shows when sampled down to that level: where the alpha
    // reaches the tier, where the brightest channel does, and where both do (for additive
    // sprites).
    std::vector<Rect> by_alpha, by_brightness, by_both;
    std::size_t at(std::size_t cell, int tier, int level) const {
        return (cell * nb_tiers + std::size_t(tier)) * std::size_t(levels) + std::size_t(level);
    }
};

namespace {

// Fills `rects` (laid out as Shown::at) for one figure of the texels, `level` holding it at
// the first level, w x h.
void find_shown(std::vector<std::uint8_t> level, int w, int h, const std::vector<Rect>& cells, int levels, bool halves,
                std::vector<Rect>& rects) {
    auto at = [&](std::size_t cell, int tier, int lv) {
        return (cell * nb_tiers + std::size_t(tier)) * std::size_t(levels) + std::size_t(lv);
    };
    rects.assign(cells.size() * nb_tiers * std::size_t(levels), Rect{});
    for (int lv = 0; lv < levels; ++lv) {
        const bool known = lv == 0 || halves;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const Rect& r = cells[c];
            int lo_i[nb_tiers], hi_i[nb_tiers], lo_j[nb_tiers], hi_j[nb_tiers];
            const int i0 = std::clamp(int(std::floor(r.x0 * w)), 0, w), i1 = std::clamp(int(std::ceil(r.x1 * w)), 0, w);
            const int j0 = std::clamp(int(std::floor(r.y0 * h)), 0, h), j1 = std::clamp(int(std::ceil(r.y1 * h)), 0, h);
            for (int t = 0; t < nb_tiers; ++t) lo_i[t] = i1, hi_i[t] = i0 - 1, lo_j[t] = j1, hi_j[t] = j0 - 1;
            if (known)
                for (int j = j0; j < j1; ++j) {
                    // The tiers are nested: a texel reaching tier t reaches every one below.
                    // From the left, the first texel to reach a tier is that tier's leftmost
                    // in the row, from the right its rightmost; each scan stops once every
                    // tier is placed.
                    const std::uint8_t* row = level.data() + std::size_t(j) * std::size_t(w);
                    int placed = 0;
                    for (int i = i0; i < i1 && placed < nb_tiers; ++i)
                        for (const int reached = tiers_reached[row[i]]; placed < reached; ++placed) {
                            lo_i[placed] = std::min(lo_i[placed], i);
                            lo_j[placed] = std::min(lo_j[placed], j), hi_j[placed] = std::max(hi_j[placed], j);
                        }
                    for (int i = i1 - 1, right = 0; i >= i0 && right < placed; --i)
                        for (const int reached = tiers_reached[row[i]]; right < reached; ++right)
                            hi_i[right] = std::max(hi_i[right], i);
                }
            for (int t = 0; t < nb_tiers; ++t) {
                // Bilinear filtering reads a texel for samples up to half a texel beyond
                // it; the part sampled down to this level covers the finer levels' too.
                Rect part = r;
                if (known && hi_i[t] < lo_i[t]) {
                    part = Rect{r.x0, r.y0, r.x0, r.y0};
                } else if (known) {
                    part = Rect{std::max(r.x0, float((lo_i[t] - 0.5) / w)), std::max(r.y0, float((lo_j[t] - 0.5) / h)),
                                std::min(r.x1, float((hi_i[t] + 1.5) / w)), std::min(r.y1, float((hi_j[t] + 1.5) / h))};
                }
                if (lv > 0) {
                    const Rect& finer = rects[at(c, t, lv - 1)];
                    if (!(part.x0 < part.x1)) part = finer;
                    else if (finer.x0 < finer.x1)
                        part = Rect{std::min(part.x0, finer.x0), std::min(part.y0, finer.y0), std::max(part.x1, finer.x1),
                                    std::max(part.y1, finer.y1)};
                }
                rects[at(c, t, lv)] = part;
            }
        }
        if (!known || lv + 1 == levels) continue;
        // The next level as the driver makes it: the average of 2 x 2 texels, a half
        // rounded up, so as never to fall below the driver's rounding to the nearest.
        const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
        std::vector<std::uint8_t> next(std::size_t(nw) * std::size_t(nh));
        for (int j = 0; j < nh; ++j)
            for (int i = 0; i < nw; ++i) {
                int sum = 0, count = 0;
                for (int dj = 0; dj < (h > 1 ? 2 : 1); ++dj)
                    for (int di = 0; di < (w > 1 ? 2 : 1); ++di, ++count)
                        sum += level[std::size_t(2 * j + dj) * std::size_t(w) + std::size_t(2 * i + di)];
                next[std::size_t(j) * std::size_t(nw) + std::size_t(i)] = std::uint8_t((sum + count / 2) / count);
            }
        level = std::move(next);
        w = nw, h = nh;
    }
}

Rect intersection(const Rect& a, const Rect& b) {
    const Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    return r.x0 < r.x1 && r.y0 < r.y1 ? r : Rect{a.x0, a.y0, a.x0, a.y0};
}

}  // namespace

namespace {
// floor(log2(ratio) + spare) + 1 in 0 .. 30, the level sampled_level answers (clamped
// before it becomes an int, so an infinite ratio answers 30).
int level_of(double ratio, double spare) { return int(std::clamp(std::floor(std::log2(ratio) + spare) + 1, 0.0, 30.0)); }
}  // namespace

int GraphicTexture::sampled_level(double texels_across, double pixels_across, double spare) {
    if (!(pixels_across > 0.0) || !(texels_across > 0.0)) return 30;
    // The driver samples the two levels around log2(texels per pixel); the spare covers
    // its estimate of that ratio (for a turned sprite it may add the derivatives'
    // components rather than square them: up to half a level) and ours.
    const double ratio = texels_across / pixels_across;
    // Every sprite and spark asks, each frame, so the logarithm is read off the ratio's
    // bits: with ratio = m 2^e (1 <= m < 2) and spare = n + f (n whole, 0 <= f < 1),
    // floor(log2(ratio) + spare) = e + n + (m >= 2^(1 - f) ? 1 : 0). Where m lies so near
    // that threshold that the rounding of the logarithm could tip it, the logarithm
    // decides, so the answer is always the one it gives.
    const auto bits = std::bit_cast<std::uint64_t>(ratio);
    const int biased = int(bits >> 52) & 0x7FF;
    if (biased == 0 || biased == 0x7FF || !(std::abs(spare) < 1e6)) return level_of(ratio, spare);
    // n and 2^(1 - f) for the last spare asked for (callers keep to one or two).
    thread_local double threshold_spare = 0.0, whole = 0.0, threshold = 2.0;
    if (spare != threshold_spare) {
        whole = std::floor(spare);
        threshold = std::exp2(1.0 - (spare - whole));
        threshold_spare = spare;
    }
    const double m = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    if (std::abs(m - threshold) <= 1e-9) return level_of(ratio, spare);
    const int floor_of = biased - 1023 + int(whole) + (m >= threshold ? 1 : 0);
    return std::clamp(floor_of + 1, 0, 30);
}

double GraphicTexture::cell_texels(int cell) const {
    if (cells_.empty() || width_ <= 0 || height_ <= 0) return 0.0;
    const Rect& r = cells_[std::size_t(std::clamp(cell, 0, int(cells_.size()) - 1))];
    return std::max(double(r.x1 - r.x0) * width_, double(r.y1 - r.y0) * height_);
}

namespace {
bool visible_parts_on = true;
}  // namespace

void GraphicTexture_set_visible_parts(bool on) {
    if (on != visible_parts_on) ++GraphicTexture::parts_switches_;
    visible_parts_on = on;
}

int GraphicTexture::shown_tier(int least) { return tiers_reached[std::size_t(std::clamp(least, 1, 255))] - 1; }

Rect GraphicTexture::visible_part(int cell, ShownTexels q) {
    const std::size_t k = std::size_t(std::clamp(cell, 0, int(cells_.size()) - 1));
    if (!visible_parts_on || state_ != TextureState::uploaded || !handle_ || width_ <= 0 || height_ <= 0) return cells_[k];
    if (!shown_) {
        auto shown = std::make_shared<Shown>();
        const int n = components_of(format_);
        // Filled with opaque white texels first: a back end that answers nothing shows all.
        std::vector<std::uint8_t> pixels(std::size_t(width_) * std::size_t(height_) * std::size_t(n), 255);
        glxBindTexture(GLX_TEXTURE_2D, *handle_);
        glxGetTexImage(GLX_TEXTURE_2D, 0, format_, GLX_UNSIGNED_BYTE, pixels.data());
        std::vector<std::uint8_t> alpha(std::size_t(width_) * std::size_t(height_)), bright(alpha.size());
        for (std::size_t i = 0; i < alpha.size(); ++i) {
            const std::uint8_t* p = pixels.data() + i * std::size_t(n);
            alpha[i] = n == 3 ? 255 : p[n - 1];
            bright[i] = n == 1 ? 255 : std::max({p[0], p[1], p[2]});
        }
        // The image read back (4 MB for a 1024 x 1024 picture) goes before the tables are
        // worked out: it would sit beside their room and the screen's other pictures.
        std::vector<std::uint8_t>().swap(pixels);
        // Other sizes than powers of two are halved in other ways: their coarser levels
        // show the whole cell.
        const bool halves = (width_ & (width_ - 1)) == 0 && (height_ & (height_ - 1)) == 0;
        shown->levels = 1 + (halves ? int(std::log2(std::max(width_, height_))) : 30);
        find_shown(std::move(alpha), width_, height_, cells_, shown->levels, halves, shown->by_alpha);
        find_shown(std::move(bright), width_, height_, cells_, shown->levels, halves, shown->by_brightness);
        // Blended, a texel of alpha 0 changes nothing whatever its colour; added, a texel adds
        // at most the lesser of its alpha and its brightest channel, each filtered on its own.
        shown->by_both.resize(shown->by_alpha.size());
        for (std::size_t i = 0; i < shown->by_both.size(); ++i)
            shown->by_both[i] = intersection(shown->by_alpha[i], shown->by_brightness[i]);
        shown->level_bias = int(std::ceil(options_.lod_bias.value_or(0.0)));
        shown_ = std::move(shown);
    }
    if (q.least < 1) return cells_[k];
    const Shown& shown = *shown_;
    // The largest tier at most the threshold: the tiers a texel of that value reaches, less one.
    const int tier = shown_tier(q.least);
    const int lv = std::clamp(q.coarsest_level + shown.level_bias, 0, shown.levels - 1);
    const std::size_t i = shown.at(k, tier, lv);
    return q.additive ? shown.by_both[i] : shown.by_alpha[i];
}

void GraphicTexture::prepare_visible_parts() {
    parts_wanted_ = true;
    (void)visible_part(0);
}

void GraphicTexture::take_decoded(bool wait) {
    const auto started = std::chrono::steady_clock::now();
    switch (decoding_->settle(wait)) {
        case Decoding::Step::done:
            if (decoding_->decoded) {
                state_ = TextureState::bytes;
                if (wait && texture_log()) {
                    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
                    char detail[48];
                    std::snprintf(detail, sizeof detail, "%.1f ms", ms);
                    log_line("waited for the loader", name_, detail);
                }
            } else {
                std::fprintf(stderr, "GraphicTexture: %s does not decode\n", name_.c_str());
                decoding_.reset();
                state_ = TextureState::failed;
            }
            return;
        case Decoding::Step::taken_over:
            // The loader had not begun: read here and now, and leave its read behind.
            ++generation_;
            request(Read::now);
            return;
        default: return;
    }
}

bool GraphicTexture::select_texture(bool use_place_holder) {
    GraphicTexture_release_pending();
    mark_used();
    last_use_drawn_ = !registry().preloading;
    // Decoded on the loader's thread, it is uploaded now; one that must show at its first
    // draw, or that a bulk load wants now, waits for what is left of the decode.
    if (state_ == TextureState::loading && decoding_)
        take_decoded((shown_at_first_draw_ && last_use_drawn_) || registry().reading_at_once > 0);
    if (state_ == TextureState::uploaded && handle_) {
        // The preload's copy is drawn: from now on the texture is held as any drawn one.
        if (last_use_drawn_ && awaiting_draw_) {
            awaiting_draw_ = false;
            if (auto it = registry().uploaded_before.find(memo_key_); it != registry().uploaded_before.end()) it->second = false;
        }
        if (last_use_drawn_ && texture_log() && undrawn_uploads().erase(this)) log_line("first draw", name_);
        glxEnable(GLX_TEXTURE_2D);
        glxBindTexture(GLX_TEXTURE_2D, *handle_);
        return true;
    }
    if (state_ == TextureState::bytes && upload()) return true;
    if (state_ == TextureState::none) {
        request();
        // A blocking or synchronous loader may have delivered already.
        if (state_ == TextureState::bytes && upload()) return true;
    }
    if (use_place_holder) {
        auto ph = GraphicTexture_place_holder();
        if (ph.get() != this) ph->select_texture(false);
    }
    return false;
}

void GraphicTexture::clean() {
    if (handle_ && texture_log()) log_line("clean", name_);
    if (handle_) glxDeleteOneTexture(*handle_);
    handle_.reset();
    shown_.reset();
    ++parts_version_;
    bytes_ = {};
    decoding_.reset();
    shown_at_first_draw_ = false;
    ++generation_;
    if (state_ != TextureState::failed) state_ = TextureState::none;
}

// ---- registry --------------------------------------------------------------------------

GraphicTexturePtr make_GraphicTexture(const std::string& name, const GraphicTextureOptions& options) {
    auto& r = registry();
    std::string key = memo_key(name, options);
    if (auto it = r.memo.find(key); it != r.memo.end()) {
        if (auto t = it->second.lock()) {
            t->mark_used();
            return t;
        }
    }
    auto t = std::make_shared<GraphicTexture>(name, options);
    t->memo_key_ = key;
    {
        std::lock_guard lock(pending_mutex);
        t->reload_blocking_ = registry().released.erase(key) > 0;
    }
    t->mark_used();
    r.memo.insert_or_assign(std::move(key), t);
    // Not registered: only the memo refers to it (weakly, as to the others).
    if (options.no_preload) return t;
    r.active.push_back(t);
    if (r.preload_handle) {
        // Read now (before the call returns when blocking), decoded and uploaded by its first
        // draw: a screen made while the one it replaces still shows holds no image of its
        // own until it is drawn, and the two screens' images are not held side by side.
        const Preloading preloading;
        GraphicTexture_release_pending();
        const bool at_first_draw = options.preload_blocking || t->reload_blocking_ || r.blocking_loads;
        if (at_first_draw && glx_takes_decoded_pictures() && r.reading_at_once == 0) {
            // Read and decoded on the loader's thread from now on: its first draw waits for
            // what is left, so it shows then as if it had been read now.
            t->shown_at_first_draw_ = true;
            t->request(GraphicTexture::Read::background);
        } else {
            std::optional<ReadsAtOnce> at_once;
            if (options.preload_blocking || t->reload_blocking_) at_once.emplace();
            t->request();
        }
    }
    return t;
}

void GraphicTexture_init(TextureFilenameFn compute_filename, FirstFileFn first_file_or_more_recent_in_debug) {
    auto& r = registry();
    r.compute_filename = std::move(compute_filename);
    r.first_file = std::move(first_file_or_more_recent_in_debug);
    r.main_thread = std::this_thread::get_id();
}

bool GraphicTexture_is_initialised() { return bool(registry().compute_filename); }

void GraphicTexture_set_file_loader(TextureFileLoader loader) { registry().loader = std::move(loader); }

void GraphicTexture_set_reset_low_frame_rate(std::function<void(double)> reset) {
    registry().reset_low_frame_rate = std::move(reset);
}

namespace {
bool& setting_flag(TextureSetting setting) {
    auto& r = registry();
    return setting == TextureSetting::preload ? r.preload_handle : r.blocking_loads;
}
}  // namespace

void GraphicTexture_set(TextureSetting setting, bool on) { setting_flag(setting) = on; }
template <TextureSetting setting>
GraphicTextureSettingOn<setting>::GraphicTextureSettingOn() : previous_(std::exchange(setting_flag(setting), true)) {}
template <TextureSetting setting>
GraphicTextureSettingOn<setting>::~GraphicTextureSettingOn() { setting_flag(setting) = previous_; }
template class GraphicTextureSettingOn<TextureSetting::preload>;
template class GraphicTextureSettingOn<TextureSetting::blocking_loads>;

GraphicTexturePtr GraphicTexture_place_holder() {
    auto& r = registry();
    if (!r.place_holder) {
        // Made without the preload setting: selecting it from inside make_GraphicTexture
        // must not recurse.
        bool preload = r.preload_handle;
        r.preload_handle = false;
        r.place_holder = make_GraphicTexture("guiBlackTransparent", {.alpha = true});
        r.preload_handle = preload;
    }
    return r.place_holder;
}

// Selects each of the textures in the preload's order (by increasing priority, ties in
// registration order, then those without one) with every read made at once; those it
// uploads are held until they are drawn.
struct TextureLoading {
    static void at_once(std::vector<GraphicTexturePtr> order);
};

void TextureLoading::at_once(std::vector<GraphicTexturePtr> order) {
    std::stable_sort(order.begin(), order.end(), [](const GraphicTexturePtr& a, const GraphicTexturePtr& b) {
        if (a->priority() && b->priority()) return *a->priority() < *b->priority();
        return a->priority().has_value() && !b->priority().has_value();
    });
    const ReadsAtOnce at_once;
    const Preloading preloading;
    for (const auto& t : order) {
        const bool was_uploaded = t->state() == TextureState::uploaded;
        t->select_texture(false);
        if (!was_uploaded && t->state() == TextureState::uploaded) t->hold_until_drawn();
        if (t->parts_wanted_) (void)t->visible_part(0);
    }
}

void GraphicTexture::hold_until_drawn() {
    awaiting_draw_ = true;
    mark_used();
    if (auto it = registry().uploaded_before.find(memo_key_); it != registry().uploaded_before.end()) it->second = true;
}

void load_all_textures_handle() {
    GraphicTexture_release_pending();
    TextureLoading::at_once(live_active());
    reset_low_frame_rate(1.0);
}

void GraphicTexture_finish_loads() {
    GraphicTexture_release_pending();
    std::vector<GraphicTexturePtr> order;
    for (GraphicTexturePtr& t : live_active()) {
        if (t->state() == TextureState::uploaded || t->state() == TextureState::failed) continue;
        // A read still under way in the background is asked for again at once (its bytes,
        // should they come later, are dropped), unless the loader decodes it: that one is
        // waited for.
        if (t->state() == TextureState::loading && !t->decoding_) t->clean();
        order.push_back(std::move(t));
    }
    if (order.empty()) return;
    if (texture_log()) log_line("finish-loads", std::to_string(order.size()) + " textures");
    TextureLoading::at_once(std::move(order));
    reset_low_frame_rate(1.0);
}

void GraphicTexture_upload_decoded() {
    GraphicTexture_release_pending();
    const auto& r = registry();
    // Every frame: the registered textures are looked at where they are, with no list made.
    GraphicTexturePtr largest;
    std::size_t largest_size = 0;
    for (const auto& w : r.active) {
        const GraphicTexturePtr t = w.lock();
        if (!t || !t->shown_at_first_draw_ || !t->decoding_ || r.screen_gone_sweep <= t->requested_sweep_) continue;
        if (t->state_ == TextureState::loading) t->take_decoded(false);
        if (t->state_ != TextureState::bytes || !t->decoding_) continue;
        const std::size_t size = t->decoding_->picture.size();
        if (size >= largest_size) largest_size = size, largest = t;
    }
    if (!largest) return;
    const Preloading preloading;
    largest->upload();
}

TextureLoadCounts GraphicTexture_load_counts() { return registry().counts; }

void GraphicTexture_log_note(std::string_view note) { log_line("note", note); }

void free_all_textures_handle(std::optional<std::string_view> keep_property) {
    GraphicTexture_release_pending();
    for (const auto& t : live_active()) {
        bool holds = t->handle() || t->state() == TextureState::bytes;
        if (!holds) continue;
        if (keep_property && t->has_property(*keep_property)) continue;
        t->clean();
    }
}

bool GraphicTexture_is_out_of_memory() {
    Value report = debug_value(debug_switch::report_low_texture);
    if (!report.is_none() && report.truthy()) return true;
    for (const auto& t : live_active())
        if (t->handle() && !glxIsTextureResident(*t->handle())) return true;
    return false;
}

std::vector<GraphicTexturePtr> list_textures() { return live_active(); }

bool GraphicTexture_sweep(double now) {
    auto& r = registry();
    ++r.sweeps;
    r.now = now;
    std::vector<GraphicTexturePtr> dropped;
    if (r.sweeps == 1) r.first_sweep_time = now;
    std::erase_if(r.held, [&](GraphicTexturePtr& t) {
        // The preload loaded it for the frames that first draw it, however late they come.
        if (t->awaiting_draw_) return false;
        // The pictures a screen that went drew, and nothing has made, drawn or asked for
        // since, go once a whole frame has been drawn without them: the screen after it
        // loads its own meanwhile, and both sets together are the most the game holds (on a
        // slow machine, the frames of the usual hold took the next screen's first pictures
        // in). One made ahead of its first draw keeps the whole hold.
        const bool left_with_screen =
            r.screen_gone_sweep > 0 && t->last_use_drawn_ && t->used_sweep_ <= r.screen_gone_sweep;
        if (left_with_screen ? r.sweeps <= r.screen_gone_sweep + 1
                             : r.sweeps - t->used_sweep_ <= std::uint64_t(GraphicTexture_hold_frames))
            return false;
        // Made or drawn before the first sweep, it counts from the first frame.
        const double used_at = t->used_sweep_ == 0 ? r.first_sweep_time : t->used_time_;
        if (!left_with_screen && now - used_at < GraphicTexture_hold_seconds) return false;
        t->held_ = false;
        dropped.push_back(std::move(t));
        return true;
    });
    if (dropped.empty()) return false;
    // One somebody else still holds (a bundle of resources, a font, a screen kept for
    // later) stays loaded: only the registry's own hold ends.
    const bool any_gone =
        std::any_of(dropped.begin(), dropped.end(), [](const GraphicTexturePtr& t) { return t.use_count() == 1; });
    // The last holds of those nobody else keeps go here, and with them their GL images.
    dropped.clear();
    std::erase_if(r.active, [](const std::weak_ptr<GraphicTexture>& w) { return w.expired(); });
    std::erase_if(r.memo, [](const auto& e) { return e.second.expired(); });
    return any_gone;
}

void GraphicTexture_screen_gone() {
    auto& r = registry();
    r.screen_gone_sweep = r.sweeps;
}

void GraphicTexture_release_pending() {
    if (!releases_pending.load(std::memory_order_acquire) || !on_main_thread()) return;
    std::vector<unsigned> names;
    {
        std::lock_guard lock(pending_mutex);
        names.swap(pending_releases());
        releases_pending.store(false, std::memory_order_relaxed);
    }
    for (unsigned n : names) glxDeleteOneTexture(n);
}

void reset_textures() {
    auto& r = registry();
    for (const auto& [key, w] : r.memo)
        if (auto t = w.lock()) t->clean();
    r.memo.clear();
    r.active.clear();
    r.held.clear();
    r.sweeps = 0;
    r.screen_gone_sweep = 0;
    r.first_sweep_time = 0.0;
    r.preloading = false;
    r.now = 0.0;
    {
        std::lock_guard lock(pending_mutex);
        registry().released.clear();
    }
    r.uploaded_before.clear();
    r.reading_at_once = 0;
    r.counts = {};
    r.place_holder.reset();
    r.compute_filename = {};
    r.first_file = {};
    r.loader = {};
    r.reset_low_frame_rate = {};
    r.global_instance_index = 0;
    r.preload_handle = false;
    r.blocking_loads = false;
    r.main_thread = std::this_thread::get_id();
    GraphicTexture_release_pending();
}

}  // namespace korvel
