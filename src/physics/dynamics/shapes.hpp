// The planet shapes of the game: each `ConcreteShape` is a definition (name, recipe, play
// parameters) with its display mesh and its compiled collision shapes. The 43 shapes come
// from the shape table compiled into the program; their two caches (meshes and compiled
// shapes, built by the shape compiler at build time) are installed when the list is made,
// so no mesh file is read and no shape compiled while the game runs.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graphics/mesh.hpp"
#include "physics/dynamics/shape_records.hpp"

namespace korvel {

struct ConcreteShape {
    std::string name;                        // also the stem of its mesh file
    Datum f_shape = false;                   // the construction recipe, kept as data
    double border = 0.2;                     // rounding of edges used by the recipe
    int sub_divisions = 3;
    Datum position = make_vec3d(0, 0, 0);
    std::shared_ptr<const GraphicMeshResource> mesh_resource_cache;
    std::shared_ptr<const std::vector<CompiledShapeAny>> compiled_shapes_cache;  // one per scale step
    std::optional<double> straigthen_axis_normals;
    std::string type;                        // "NG3D" or "UnionOf2"; empty for none
    std::vector<double> scales{1.0};         // display scale factors, chosen by scale index
    double surface_min_speed = 1.0;
    Datum centers = false;

    // "Assets/shape/" name ".obj".
    std::string filename() const;
    // Element (index mod n) of the compiled shapes, the modulo taking the divisor's sign
    // (index -1 of three is element 2); null when there is no cache.
    const CompiledShapeAny* compiled_shape(long index = 0) const;
    // Element (index mod n) of the scales; 1.0 when there are none.
    double shape_scale_factor(long index) const;
    // The display mesh resource: the cache, or, when it is empty, the mesh file (read once,
    // with the shape's normal straightening) stored into the cache. Throws korvel::Error
    // when the file cannot be read.
    std::shared_ptr<const GraphicMeshResource> mesh_resource();
    // A new drawable mesh over the shared resource (each call makes a new one).
    GraphicMesh mesh() { return GraphicMesh(*mesh_resource()); }
    void mesh_resource_cache_set(std::shared_ptr<const GraphicMeshResource> mesh) { mesh_resource_cache = std::move(mesh); }
    void compiled_shapes_cache_set(std::shared_ptr<const std::vector<CompiledShapeAny>> shapes) {
        compiled_shapes_cache = std::move(shapes);
    }
    // Kept for the shape tools' interface: it does nothing.
    void fill_compiled_shapes_cache(const Datum&) {}
};

// A shape made from a row of the shape table (caches empty).
ConcreteShape make_concrete_shape(const ShapeDefinition& def);

// The list of planet shapes with its lookup by name.
class ShapeList {
public:
    ShapeList() = default;
    explicit ShapeList(std::vector<ConcreteShape> shapes);

    std::vector<ConcreteShape>& shapes() { return shapes_; }
    const std::vector<ConcreteShape>& shapes() const { return shapes_; }
    std::size_t size() const { return shapes_.size(); }
    // The shape of that name, or null.
    ConcreteShape* find(std::string_view name);
    const ConcreteShape* find(std::string_view name) const;
    // Rebuilds the lookup (after the list was changed).
    void index();

private:
    std::vector<ConcreteShape> shapes_;
    std::unordered_map<std::string, std::size_t> by_name_;
};

// Decodes the two caches (throwing the decoding error for bytes that do not decode) and
// installs them into the shapes in step. A decoded list with an element of the wrong kind,
// or of a length other than the list's, writes "Korvel-Shapes-Cache needs to be rebuilt
// with (Make-Korvel-Shapes-Cache)" after the error's description to standard output and
// leaves the shapes not yet reached without caches. Answers whether every shape got both.
bool install_shape_caches(ShapeList& list, std::span<const std::uint8_t> meshes, std::span<const std::uint8_t> compiled);

// The shape table, the two caches and their sizes as compiled into the program.
std::string_view embedded_shape_table();
std::span<const std::uint8_t> embedded_shape_meshes();
std::span<const std::uint8_t> embedded_compiled_shapes();

// The game's 43 shapes with their caches installed, built on first use.
ShapeList& korvel_shapes();
// A fresh list from the embedded table and caches (what korvel_shapes() holds).
ShapeList make_korvel_shapes();

// The shape a game falls back to when neither its set-up nor its game mode names one.
inline constexpr std::string_view Korvel_DefaultShapeName = "CubicBase";

}  // namespace korvel
