/*
 * Turns the rows of the embedded shape table into shapes and gives each its display mesh and
 * compiled collision shapes from two embedded caches. make_korvel_shapes parses the table, puts
 * the shapes in a ShapeList and has install_shape_caches walk both decoded caches in step with it,
 * so table and caches must keep the same order. korvel_shapes holds the one list shared for the
 * whole run. Access by name goes through an index of positions, access by scale index wraps
 * around.
 */
#include "physics/dynamics/shapes.hpp"

#include <iostream>

#include "foundation/error.hpp"
#include "foundation/program.hpp"

extern "C" {
// Each pair marks the first byte and the end of a block linked into the program; its length is the
// difference of the two addresses.
extern const unsigned char korvel_shape_table_data[], korvel_shape_table_end[];
extern const unsigned char korvel_shape_meshes_data[], korvel_shape_meshes_end[];
extern const unsigned char korvel_shape_compiled_data[], korvel_shape_compiled_end[];
}

namespace korvel {

namespace {

// C++ gives a remainder the sign of the dividend, so a wrong-signed one is moved by n:
// floor_mod(-1, 3) finds m = -1 and returns 2. n must not be 0; both callers test for an empty
// vector first.
long floor_mod(long i, long n) {
    long m = i % n;
    return m != 0 && ((m < 0) != (n < 0)) ? m + n : m;
}

}  // namespace

std::string ConcreteShape::filename() const { return "Assets/shape/" + name + ".obj"; }

// The pointer leads into the shared cache vector, so it is good only while that vector lives.
const CompiledShapeAny* ConcreteShape::compiled_shape(long index) const {
    if (!compiled_shapes_cache || compiled_shapes_cache->empty()) return nullptr;
    return &(*compiled_shapes_cache)[std::size_t(floor_mod(index, long(compiled_shapes_cache->size())))];
}

double ConcreteShape::shape_scale_factor(long index) const {
    if (scales.empty()) return 1.0;
    return scales[std::size_t(floor_mod(index, long(scales.size())))];
}

// A load that throws leaves the cache empty, so the next call tries the file again.
std::shared_ptr<const GraphicMeshResource> ConcreteShape::mesh_resource() {
    if (!mesh_resource_cache)
        mesh_resource_cache_set(std::make_shared<const GraphicMeshResource>(GraphicMeshResource_Load(filename(), straigthen_axis_normals)));
    return mesh_resource_cache;
}

ConcreteShape make_concrete_shape(const ShapeDefinition& def) {
    ConcreteShape s;
    s.name = def.name;
    s.f_shape = def.recipe();
    s.border = def.border;
    s.sub_divisions = def.sub_divisions;
    s.straigthen_axis_normals = def.straighten_axis_normals;
    s.type = def.type;
    // With one scale, any index mod 1 is 0 and shape_scale_factor answers def.scale.
    s.scales = {def.scale};
    s.surface_min_speed = 1.0;
    return s;
}

ShapeList::ShapeList(std::vector<ConcreteShape> shapes) : shapes_(std::move(shapes)) { index(); }

// Of two shapes with one name the earlier is found, since emplace keeps an existing entry.
// Positions outlast a reallocation of the vector, but not a reordering or a removal.
void ShapeList::index() {
    by_name_.clear();
    for (std::size_t i = 0; i < shapes_.size(); ++i) by_name_.emplace(shapes_[i].name, i);
}

ConcreteShape* ShapeList::find(std::string_view name) {
    auto it = by_name_.find(std::string(name));
    return it == by_name_.end() ? nullptr : &shapes_[it->second];
}
const ConcreteShape* ShapeList::find(std::string_view name) const { return const_cast<ShapeList*>(this)->find(name); }

bool install_shape_caches(ShapeList& list, std::span<const std::uint8_t> meshes_bytes, std::span<const std::uint8_t> compiled_bytes) {
    // Decoding errors are the start-up's to handle: they mean the program itself is damaged.
    Datum meshes = u8vector_to_object(meshes_bytes);
    Datum compiled = u8vector_to_object(compiled_bytes);
    try {
        // These walk the two lists pair by pair without copying; meshes and compiled must outlive
        // them.
        const Datum* m = &meshes;
        const Datum* c = &compiled;
        for (auto& shape : list.shapes()) {
            if (!m->is_pair() || !c->is_pair()) throw Error("the caches hold fewer shapes than the shape list");
            ShapeMeshResource record = mesh_resource_from_datum(m->car());
            auto mesh = std::make_shared<const GraphicMeshResource>(GraphicMeshResource{std::move(record.vertices), std::move(record.triangles)});
            if (!c->car().is_vector()) throw Error("a compiled cache entry is not a vector");
            auto shapes = std::make_shared<std::vector<CompiledShapeAny>>();
            for (const auto& e : c->car().elements()) shapes->push_back(compiled_shape_from_datum(e));
            // Both caches are set after both entries were read, so a bad entry leaves its shape
            // with neither. Shapes before it keep theirs.
            shape.mesh_resource_cache_set(std::move(mesh));
            shape.compiled_shapes_cache_set(std::move(shapes));
            m = &m->cdr();
            c = &c->cdr();
        }
        // By now each shape has its caches, and they stay even when surplus entries make the
        // answer false.
        if (!m->is_empty_list() || !c->is_empty_list()) throw Error("the caches hold more shapes than the shape list");
        return true;
    } catch (const Error& e) {
        std::cerr << e.what() << " Korvel-Shapes-Cache needs to be rebuilt with (Make-Korvel-Shapes-Cache)\n";
        return false;
    }
}

std::string_view embedded_shape_table() {
    return {reinterpret_cast<const char*>(korvel_shape_table_data), std::size_t(korvel_shape_table_end - korvel_shape_table_data)};
}
std::span<const std::uint8_t> embedded_shape_meshes() {
    return {korvel_shape_meshes_data, std::size_t(korvel_shape_meshes_end - korvel_shape_meshes_data)};
}
std::span<const std::uint8_t> embedded_compiled_shapes() {
    return {korvel_shape_compiled_data, std::size_t(korvel_shape_compiled_end - korvel_shape_compiled_data)};
}

ShapeList make_korvel_shapes() {
    std::vector<ConcreteShape> shapes;
    for (const auto& def : parse_shape_table(embedded_shape_table(), "data/shapes/shapes.txt")) shapes.push_back(make_concrete_shape(def));
    ShapeList list(std::move(shapes));
    const auto meshes = embedded_shape_meshes();
    const auto compiled = embedded_compiled_shapes();
    // A mismatch is reported but the list is returned all the same; a shape left without a mesh
    // reads its mesh file when mesh_resource() is first called.
    install_shape_caches(list, meshes, compiled);
    // Every shape now holds its own decoded copy: the 5 MB of encoded caches read for it
    // need not stay resident for the rest of the run.
    release_linked_pages(meshes.data(), meshes.size());
    release_linked_pages(compiled.data(), compiled.size());
    return list;
}

ShapeList& korvel_shapes() {
    static ShapeList list = make_korvel_shapes();
    return list;
}

}  // namespace korvel
