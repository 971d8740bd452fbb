/*
 * Turns mesh text into indexed triangles and draws them, and builds fading ribbons behind a moving
 * point. Mesh data flows one way: the loader reads the whole file, the parser merges repeated
 * position and normal pairs into shared vertices, and the drawable mesh hands the result to a
 * vertex array. A trail keeps state between frames instead: a call first updates its samples or
 * its retraction, then rebuilds the strip from the newest sample back, and last queues a closure
 * that draws it. The closure shares that strip, so it has to run before the trail's next call.
 */
#include "graphics/mesh.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "foundation/error.hpp"
#include "foundation/helpers.hpp"
#include "graphics/graphic_context.hpp"
#include "platform/render/glx.hpp"

namespace korvel {

namespace {

[[noreturn]] void bad(std::string_view source, int line, const std::string& what) {
    throw Error(std::string(source) + ":" + std::to_string(line) + ": " + what);
}

// from_chars takes no leading plus, so one is stripped first. The whole word must be consumed:
// "1.5x" gives nullopt, as does an empty word.
std::optional<float> read_number(std::string_view w) {
    if (!w.empty() && w.front() == '+') w.remove_prefix(1);
    double d = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), d);
    if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
    if (std::isnan(d)) return 0.0f;
    return float(d);
}

std::optional<long> read_index(std::string_view w) {
    long v = 0;
    auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v);
    if (ec != std::errc() || end != w.data() + w.size()) return std::nullopt;
    return v;
}

}  // namespace

GraphicMeshResource GraphicMeshResource_parse(std::string_view text, std::optional<double> factor,
                                              std::string_view source) {
    std::vector<Vec3> positions, normals;
    // Keyed by the 1-based pair as written in the file; the value is the index of the vertex
    // already made for it.
    std::map<std::pair<long, long>, std::uint16_t> vertex_of;
    GraphicMeshResource mesh;
    int line_no = 0;
    std::size_t start = 0;
    // The test is <= so that a last line without a newline is still read; text ending in a
    // newline, or empty text, only costs one blank line, which is skipped.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++line_no;
        auto w = split_words(line);
        if (w.empty()) continue;
        if (w[0] == "v" || w[0] == "vn") {
            if (w.size() < 4) bad(source, line_no, "expected three numbers");
            float c[3];
            for (int k = 0; k < 3; ++k) {
                auto n = read_number(w[std::size_t(k) + 1]);
                if (!n) bad(source, line_no, "not a number: " + std::string(w[std::size_t(k) + 1]));
                c[k] = *n;
            }
            (w[0] == "v" ? positions : normals).push_back(Vec3{c[0], c[1], c[2]});
        } else if (w[0] == "f") {
            if (w.size() != 4) bad(source, line_no, "a face must be a triangle");
            for (int k = 1; k <= 3; ++k) {
                std::string_view corner = w[std::size_t(k)];
                // For "3/5/7" the slashes are at 1 and 3, so the position is "3" and the normal
                // "7"; the texture index between them is never read. "3//7" gives the same pair,
                // and "3/5" has no second slash and is refused.
                auto s1 = corner.find('/');
                auto s2 = s1 == std::string_view::npos ? s1 : corner.find('/', s1 + 1);
                if (s2 == std::string_view::npos) bad(source, line_no, "a face corner needs a normal: " + std::string(corner));
                auto p = read_index(corner.substr(0, s1));
                auto n = read_index(corner.substr(s2 + 1));
                if (!p || !n) bad(source, line_no, "bad face corner: " + std::string(corner));
                // The test for < 1 comes before the cast, which would turn a negative index into a
                // huge one. Sizes are those read so far, so a face may only name v and vn lines
                // above it.
                if (*p < 1 || std::size_t(*p) > positions.size() || *n < 1 || std::size_t(*n) > normals.size())
                    bad(source, line_no, "index out of range: " + std::string(corner));
                auto [it, fresh] = vertex_of.try_emplace({*p, *n}, std::uint16_t(0));
                if (fresh) {
                    // Checked before the cast below: indices 0 to 65535 fill 16 bits, and one more
                    // would wrap to 0.
                    if (mesh.vertex_count() >= max_mesh_vertices) bad(source, line_no, "more than 65536 vertices");
                    it->second = std::uint16_t(mesh.vertex_count());
                    Vec3 pos = positions[std::size_t(*p - 1)], nor = normals[std::size_t(*n - 1)];
                    mesh.vertices.insert(mesh.vertices.end(), {pos.x, pos.y, pos.z, nor.x, nor.y, nor.z});
                }
                mesh.triangles.push_back(it->second);
            }
        }
    }
    // Runs after vertices were merged, so two whose normals straighten to the same axis stay
    // separate.
    if (factor) {
        for (std::size_t v = 0; v < mesh.vertex_count(); ++v) {
            float* nor = &mesh.vertices[v * 6 + 3];
            int axis = -1;
            // Picks the largest component among those beyond the factor; a tie keeps the earlier
            // axis. With a factor of 0.9, (0.1, -0.97, 0.2) picks y and becomes (0, -1, 0), while
            // (0.6, 0.7, 0.3) is left alone.
            for (int k = 0; k < 3; ++k)
                if (std::fabs(nor[k]) > *factor && (axis < 0 || std::fabs(nor[k]) > std::fabs(nor[axis]))) axis = k;
            if (axis < 0) continue;
            float sign = nor[axis] < 0 ? -1.0f : 1.0f;
            for (int k = 0; k < 3; ++k) nor[k] = k == axis ? sign : 0.0f;
        }
    }
    return mesh;
}

GraphicMeshResource GraphicMeshResource_Load(const std::filesystem::path& file, std::optional<double> factor) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("cannot open mesh file " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    return GraphicMeshResource_parse(text.str(), factor, file.string());
}

GraphicMesh::GraphicMesh(const GraphicMeshResource& r)
    : array_(glxArray(GLX_TRIANGLES, GLX_BIT_POSITION | GLX_BIT_NORMAL, r.vertices, r.triangles)) {}

void GraphicMesh::Draw(double scale) const {
    if (scale == 1.0) {
        glxArray_draw(array_);
        return;
    }
    glxPushMatrix();
    glxScalef(float(scale), float(scale), float(scale));
    glxArray_draw(array_);
    glxPopMatrix();
}

// ---- trails ----------------------------------------------------------------------------

std::size_t trail_capacity(double life_time) {
    // A life time of 1.0 gives n = 101 and a ring of 128; zero or less gives n = 1 and a ring of
    // 2. The loop also stops at 2^20 samples, which bounds the memory for a huge or infinite life
    // time.
    double n = std::floor(std::max(0.0, life_time) / trail_sample_period + 1);
    std::size_t cap = 1;
    // 2 to the bit length of n: the smallest power of two greater than n.
    while (double(cap) <= n && cap < (std::size_t(1) << 20)) cap <<= 1;
    return cap;
}

TrailParticle::TrailParticle(TrailParticleOptions o) : o_(std::move(o)) {
    // Empty callbacks are filled in here so that the per-frame code can call them unchecked.
    if (!o_.f_pos) o_.f_pos = [] { return Vec3{}; };
    if (!o_.f_color) o_.f_color = [](double) { return Vec3{1, 1, 1}; };
    if (!o_.f_alpha) o_.f_alpha = [](double t) { return 1.0 - t; };
    if (!o_.f_alive) o_.f_alive = [] { return true; };
    // Written as a negation so that NaN is caught too; ages are later divided by the life time.
    if (!(o_.life_time > 0)) o_.life_time = trail_sample_period;
    samples_.resize(trail_capacity(o_.life_time));
    // Works as a wrap-around mask only because the capacity is a power of two.
    mask_ = samples_.size() - 1;
    half_width_ = 0.5 * o_.width;
    // Equal to the life time means not retracting; the per-frame call takes anything smaller as a
    // sign that the point has died.
    visible_age_ = o_.life_time;
    state_->texture = o_.texture;
    state_->strip.gl_primitive = GLX_TRIANGLE_STRIP;
    state_->strip.vertex_type = GLX_BIT_POSITION | GLX_BIT_COLOR | GLX_BIT_TEXTURE;
    state_->strip.vertex_size = glxVertexTypeSize(state_->strip.vertex_type);
    state_->strip.vertices.reserve(samples_.size() * 2 * std::size_t(state_->strip.vertex_size));
}

// Moves the head before writing, so head_ is the newest sample. Once the ring is full, the slot
// written is the oldest one and count_ stays at the capacity.
void TrailParticle::take_sample() {
    head_ = (head_ + 1) & mask_;
    samples_[head_] = Sample{o_.f_pos(), time_};
    if (count_ < samples_.size()) ++count_;
}

void TrailParticle::operator()(GraphicContext& context, double dt) {
    // A negative or NaN frame time counts as zero, so the clock never runs back.
    if (!(dt >= 0)) dt = 0;
    bool alive = o_.f_alive();
    if (alive) {
        // A point alive again after its ribbon went (or began to go) starts a fresh one
        // at its place, rather than showing the old one again.
        if (visible_age_ < o_.life_time) {
            count_ = 0;
            visible_age_ = o_.life_time;
            finished_ = false;
        }
        time_ += dt;
        since_sample_ += dt;
        // The first sample is taken at once, without waiting for a full period, so the ribbon
        // begins where the point is now.
        if (count_ == 0) {
            take_sample();
            since_sample_ = 0;
        }
        // Several samples in one long frame would all sit at the same place: cap them at
        // the ring's size.
        std::size_t taken = 0;
        // The remainder carries over: a 0.035 s frame starting from zero takes three samples and
        // leaves about 0.005 s.
        while (since_sample_ >= trail_sample_period && taken < samples_.size()) {
            since_sample_ -= trail_sample_period;
            take_sample();
            ++taken;
        }
        // Still a full period behind means the cap was reached; the backlog is dropped, or later
        // frames would go on working it off.
        if (since_sample_ >= trail_sample_period) since_sample_ = 0;
    } else {
        // The ages stay those at the point's death while the tail retracts into the head.
        visible_age_ -= o_.return_speed * o_.life_time * dt;
        // The speed is relative to the life time: at a return speed of 2, a ribbon of any length
        // is gone half a second after the death.
        if (visible_age_ <= 0) finished_ = true;
    }

    GlxArray& strip = state_->strip;
    // Cleared before the early returns, so a frame with nothing to show leaves an empty strip and
    // queues no drawing.
    strip.vertices.clear();
    strip.vertex_count = 0;
    if (finished_ || count_ < 2) return;
    const Vec3 cz = context.camera_z;
    Vec3 side{1, 0, 0};
    std::size_t drawn = 0;
    for (std::size_t k = 0; k < count_; ++k) {
        // The subtraction may wrap below zero, and the mask still finds the slot: head 2, k 5 in a
        // ring of 128 gives 125.
        const Sample& s = samples_[(head_ - k) & mask_];
        double age = time_ - s.time;
        // Ages only grow from the head backwards, so the first sample too old ends the walk.
        if (age > visible_age_ || age > o_.life_time) break;
        Vec3 dir;
        // Both cases point from newer to older. The oldest sample has no older neighbour and
        // reuses the segment before it; the opposite sign would flip the side and twist the
        // ribbon's end.
        if (k + 1 < count_) dir = samples_[(head_ - k - 1) & mask_].position - s.position;
        else dir = s.position - samples_[(head_ - k + 1) & mask_].position;
        // Perpendicular to both the path and the camera axis, which turns the ribbon's flat face
        // to the camera.
        Vec3 c = cross(dir, cz);
        // A still point or one moving along the camera axis keeps the previous side.
        if (length(c) > 1e-9) side = normalize(c);
        double t = age / o_.life_time;
        float colour = glx_color_slot(glxMakeColor4f(o_.f_color(t).x, o_.f_color(t).y, o_.f_color(t).z,
                                                     float(std::clamp(o_.f_alpha(t), 0.0, 1.0))));
        Vec3 a = s.position + half_width_ * side, b = s.position - half_width_ * side;
        // Position, packed colour, then texture coordinates: 0 or 1 across the ribbon and the
        // relative age along it. The two edges alternate, as a triangle strip needs.
        strip.vertices.insert(strip.vertices.end(), {a.x, a.y, a.z, colour, 0.0f, float(t)});
        strip.vertices.insert(strip.vertices.end(), {b.x, b.y, b.z, colour, 1.0f, float(t)});
        ++drawn;
    }
    // A single pair of vertices spans no area.
    if (drawn < 2) {
        strip.vertices.clear();
        return;
    }
    strip.vertex_count = int(drawn * 2);
    // The closure holds its own reference, so the strip and texture outlive a trail destroyed
    // before the queue is drawn.
    auto state = state_;
    context.add_to_render(o_.layer, samples_[head_].position, [state] {
        glxEnable(GLX_TEXTURE_2D);
        if (state->texture) state->texture->select_texture();
        glxBlendFunc(GLX_SRC_ALPHA, GLX_ONE);
        // Depth writes are off so that the glow does not hide what is drawn behind it later, and
        // are turned on again afterwards.
        glxDepthMask(false);
        glxColor4fSet(1, 1, 1, 1);
        glxArray_draw(state->strip);
        glxDepthMask(true);
    });
}

namespace Graphic {
std::function<void(GraphicContext&, double)> make_TrailParticle(TrailParticleOptions options) {
    // Copies of the returned function share this one trail, so calling two of them in a frame
    // would advance it twice.
    auto trail = std::make_shared<TrailParticle>(std::move(options));
    return [trail](GraphicContext& context, double dt) { (*trail)(context, dt); };
}
}  // namespace Graphic

}  // namespace korvel
