// Meshes and ribbon trails.
//
// A GraphicMeshResource is a triangle mesh with per-vertex normals (six floats a vertex:
// position then normal; three 16-bit indices a triangle), taken from the shape caches or
// read from a developer mesh file (the v, vn and f lines of the OBJ text format). A
// GraphicMesh draws one through a vertex array made once; the array's memory never moves.
//
// A trail is a ribbon following a moving point: a fixed ring of recent positions, sampled
// every 0.01 s, drawn as a camera-facing additive strip that fades with age. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/maths.hpp"
#include "graphics/texture.hpp"
#include "platform/window/binding.hpp"

namespace korvel {

class GraphicContext;

inline constexpr std::size_t max_mesh_vertices = 65536;

struct GraphicMeshResource {
    std::vector<float> vertices;          // x y z nx ny nz per vertex
    std::vector<std::uint16_t> triangles;  // three vertex indices per triangle
    std::size_t vertex_count() const { return vertices.size() / 6; }
    std::size_t triangle_count() const { return triangles.size() / 3; }
};

// Reads a mesh file. Faces are triangles whose corners are p//n or p/t/n (1-based); every
// distinct (position, normal) pair becomes one vertex in order of first use. "nan" reads as
// 0. With a straightening factor f, a normal with a component beyond f in magnitude becomes
// that component's signed axis, so flat faces come out exactly axis-aligned. Throws
// korvel::Error naming the file and line for a file that cannot be opened, a malformed
// line, an index out of range, or more than 65,536 vertices.
GraphicMeshResource GraphicMeshResource_Load(const std::filesystem::path& file,
                                             std::optional<double> straighten_axis_normals_factor = std::nullopt);
GraphicMeshResource GraphicMeshResource_parse(std::string_view text,
                                              std::optional<double> straighten_axis_normals_factor = std::nullopt,
                                              std::string_view source = "mesh");

class GraphicMesh {
public:
    // Throws korvel::Error when a triangle names a vertex the resource does not have.
    explicit GraphicMesh(const GraphicMeshResource& resource);
    // Draws the mesh; a scale other than 1.0 scales it uniformly about its origin.
    void Draw(double scale = 1.0) const;
    const GlxArray& glx_array() const { return array_; }

private:
    GlxArray array_;
};

// ---- trails ----------------------------------------------------------------------------

inline constexpr double trail_sample_period = 0.01;

struct TrailParticleOptions {
    GraphicTexturePtr texture{};
    int layer = 0;
    double width = 1.0;
    std::function<Vec3()> f_pos{};                  // default: the origin
    std::function<Vec3(double age)> f_color{};      // relative age 0 (newest) .. 1; default white
    std::function<double(double age)> f_alpha{};    // default 1 - age
    std::function<bool()> f_alive{};                // default: always
    double life_time = 1.0;
    double return_speed = 1.0;                      // how fast a dead trail retracts, in life times a second
};

// The ring's size for a life time: the smallest power of two above floor(life / 0.01 + 1).
std::size_t trail_capacity(double life_time);

class TrailParticle {
public:
    explicit TrailParticle(TrailParticleOptions options);
    // Once a frame: samples, builds the strip and queues its drawing on the layer.
    void operator()(GraphicContext& context, double dt);

    std::size_t capacity() const { return samples_.size(); }
    // Samples taken so far that are still in the ring.
    std::size_t sample_count() const { return count_; }
    // The strip of the last frame: two vertices a visible sample, newest first.
    const GlxArray& strip() const { return state_->strip; }
    // Whether the ribbon has retracted completely after its point died (until the point
    // is alive again, which starts a fresh ribbon).
    bool is_finished() const { return finished_; }

private:
    struct Sample {
        Vec3 position;
        double time = 0;
    };
    struct DrawState {
        GlxArray strip;
        GraphicTexturePtr texture;
    };
    void take_sample();

    TrailParticleOptions o_;
    std::vector<Sample> samples_;
    std::size_t mask_ = 0, head_ = 0, count_ = 0;
    double since_sample_ = 0, time_ = 0;
    double visible_age_ = 0;  // oldest age drawn; shrinks once the point is dead
    double half_width_ = 0.5;
    bool finished_ = false;
    std::shared_ptr<DrawState> state_ = std::make_shared<DrawState>();
};

namespace Graphic {
// The trail procedure, to be called once a frame with the context and the frame time.
std::function<void(GraphicContext&, double)> make_TrailParticle(TrailParticleOptions options);
}  // namespace Graphic

}  // namespace korvel
