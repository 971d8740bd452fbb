// The data of the planet shapes, as the shape compiler writes it and the game reads it:
// the tagged vectors of shape definitions, the display mesh and the four compiled collision
// records with their serialized forms and their hand-over to the collision library, and the
// table of the 43 shape definitions (data/shapes/shapes.txt).
//
// Arrays live in std::vectors inside immutable, shared records, so their addresses never
// change once a record is made: the collision shapes may read them in place.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/maths.hpp"
#include "encoding/serialize.hpp"
#include "physics/collision/binding.hpp"
#include "physics/collision/shape_data.hpp"

namespace korvel {

// ---- tagged vectors: #(Vec x y z), #(Quat w x y z) --------------------------------------

Datum make_vec(std::initializer_list<Datum> components);
Datum make_vec2d(Datum x, Datum y);
Datum make_vec3d(Datum x, Datum y, Datum z);
Datum make_vec4d(Datum w, Datum x, Datum y, Datum z);
Datum make_quat(Datum w, Datum x, Datum y, Datum z);
bool is_vec(const Datum& d);
bool is_vec2d(const Datum& d);
bool is_vec3d(const Datum& d);
bool is_vec4d(const Datum& d);
bool is_quat(const Datum& d);
// The components (elements 1 on). Like the accessors below, it does not check the tag.
DatumVector vec_args(const Datum& v);
// Element i of the vector; the accessors below name them (x = 1, y = 2, ...; w = 1 for
// Vec4D and Quat).
const Datum& vec_ref(const Datum& v, std::size_t i);
inline const Datum& vec2d_x(const Datum& v) { return vec_ref(v, 1); }
inline const Datum& vec2d_y(const Datum& v) { return vec_ref(v, 2); }
inline const Datum& vec3d_x(const Datum& v) { return vec_ref(v, 1); }
inline const Datum& vec3d_y(const Datum& v) { return vec_ref(v, 2); }
inline const Datum& vec3d_z(const Datum& v) { return vec_ref(v, 3); }
inline const Datum& vec4d_w(const Datum& v) { return vec_ref(v, 1); }
inline const Datum& vec4d_x(const Datum& v) { return vec_ref(v, 2); }
inline const Datum& vec4d_y(const Datum& v) { return vec_ref(v, 3); }
inline const Datum& vec4d_z(const Datum& v) { return vec_ref(v, 4); }
inline const Datum& quat_w(const Datum& v) { return vec_ref(v, 1); }
inline const Datum& quat_x(const Datum& v) { return vec_ref(v, 2); }
inline const Datum& quat_y(const Datum& v) { return vec_ref(v, 3); }
inline const Datum& quat_z(const Datum& v) { return vec_ref(v, 4); }

// ---- records -----------------------------------------------------------------------------

// Record type identities of the serialized caches.
inline constexpr std::string_view CompiledShape_type_id = "##type-5-id86448888";
inline constexpr std::string_view CompiledShapeUnionOf2_type_id = "##type-5-id30036312";
inline constexpr std::string_view CompiledShapeNG2D_type_id = "##type-7-id75550661";
inline constexpr std::string_view CompiledShapeNG3D_type_id = "##type-4-id354568285";
inline constexpr std::string_view ConcreteShape_type_id = "##type-12-id85382935";
inline constexpr std::string_view GraphicMeshResource_type_id = "##type-2-id292010683";

// A display mesh as the cache stores it (the record GraphicMeshResource): six floats a
// vertex (position, then unit normal), three 16-bit vertex indices a triangle,
// counter-clockwise seen from outside.
struct ShapeMeshResource {
    std::vector<float> vertices;
    std::vector<std::uint16_t> triangles;
    std::size_t vertex_count() const { return vertices.size() / 6; }
    std::size_t triangle_count() const { return triangles.size() / 3; }
};

// A 16 x 16 x 16 grid of solid-modelling commands over [min, max] (the union-of-two form
// has the same fields).
struct CompiledShape {
    std::array<float, 3> min{}, max{};
    std::vector<std::uint32_t> data;      // the 4096 cells, command references
    std::vector<std::uint32_t> commands;  // per argument slot: a command reference or 0xFFFFFFFF
    std::vector<float> arguments;         // per argument slot: the float when commands[i] is 0xFFFFFFFF
};
struct CompiledShapeUnionOf2 : CompiledShape {};

struct CompiledShapeNG2D {
    std::vector<std::uint16_t> grid;
    std::vector<float> primitives;                    // eight floats a primitive
    std::array<std::vector<float>, 2> axises;         // rho and z breakpoints
    std::array<std::vector<std::int32_t>, 2> inverted_axises;  // rho and z bin tables
    std::vector<float> up_planes, down_planes, cylinders;
};

struct CompiledShapeNG3D {
    std::vector<std::uint16_t> grid;                  // (nx-1)(ny-1)(nz-1) cells: primitive << 5 | kind
    std::vector<float> primitives;                    // eight floats a primitive
    std::array<std::vector<float>, 3> axises;         // x, y, z breakpoints
    std::array<std::vector<std::int32_t>, 3> inverted_axises;  // x, y, z bin tables
};

using CompiledShapeAny = std::variant<CompiledShape, CompiledShapeUnionOf2, CompiledShapeNG2D, CompiledShapeNG3D>;

// The record types, with their fixed identities.
const std::shared_ptr<const RecordType>& GraphicMeshResource_type();
const std::shared_ptr<const RecordType>& CompiledShape_type();
const std::shared_ptr<const RecordType>& CompiledShapeUnionOf2_type();
const std::shared_ptr<const RecordType>& CompiledShapeNG2D_type();
const std::shared_ptr<const RecordType>& CompiledShapeNG3D_type();

Datum to_datum(const ShapeMeshResource& mesh);
Datum to_datum(const CompiledShapeAny& shape);
// Throw korvel::Error naming what is wrong when the datum is not such a record (another
// type, a field of the wrong element type, a missing field).
ShapeMeshResource mesh_resource_from_datum(const Datum& d);
CompiledShapeAny compiled_shape_from_datum(const Datum& d);

// The text of a mesh as a developer mesh file (v, vn and p//n face lines), which the mesh
// file reader reads back as the same vertices and triangles.
std::string mesh_to_obj_text(const ShapeMeshResource& mesh);

// ---- hand-over to the collision library ------------------------------------------------------

// Views of a compiled shape's arrays as the ball world takes them. The arrays stay where
// they are (immutable, never moved), so the views live as long as the compiled shape.
NG3DArgs to_shape_args(const CompiledShapeNG3D& shape);
NG2DArgs to_shape_args(const CompiledShapeNG2D& shape);
CollisionShapeArgs to_shape_args(const CompiledShape& shape);  // also the union of two
NG3DData to_shape_data(const CompiledShapeNG3D& shape, float step);
CollisionShapeData to_shape_data(const CompiledShape& shape);

// ---- the shape definitions table -----------------------------------------------------------

// One row of data/shapes/shapes.txt.
struct ShapeDefinition {
    std::string name;
    std::string builder;   // Cubic-Base, Cubic-Wings, ...
    double border = 0.2;
    double scale = 1.0;
    int sub_divisions = 3;
    std::optional<double> straighten_axis_normals;
    std::string type;      // NG3D or UnionOf2
    Datum arguments = Datum::empty_list();  // the builder's own named arguments: (key: value ...)

    // A named argument, or nothing.
    Datum argument(std::string_view key) const;
    // The recipe kept with the shape: (builder arg: value ... border-radius: b sphere-radius: s).
    Datum recipe() const;
};

// The extra thickness every recipe passes: the collision solid is the drawn solid grown by
// the marble's radius and the contact skin, so a resting marble touches the drawn surface.
inline constexpr double shape_sphere_radius = 0.55;

// Parses the table text. Throws korvel::Error naming the line for a malformed row, an
// unknown column value or a repeated name.
std::vector<ShapeDefinition> parse_shape_table(std::string_view text, std::string_view source = "shapes.txt");

}  // namespace korvel
