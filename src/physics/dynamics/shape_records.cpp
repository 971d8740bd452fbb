/*
 * Carries shapes between the table text, the Datum records and the structures the shape code
 * takes. parse_shape_table turns table rows into ShapeDefinition values, whose recipe() gives the
 * builder call as a Datum list. Compiled shapes and meshes are written by to_datum as typed
 * records and read back by the from_datum functions, which check the structure before they return;
 * to_shape_args and to_shape_data then hand on the arrays. Record fields are found by position, so
 * a type's field list, its writer and its reader must agree in order and element type. Malformed
 * records and bad table rows throw Error.
 */
#include "physics/dynamics/shape_records.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "foundation/error.hpp"
#include "foundation/helpers.hpp"

namespace korvel {

// ---- tagged vectors ---------------------------------------------------------------------

Datum make_vec(std::initializer_list<Datum> components) {
    // The tag takes element 0, so a vector of n components has n + 1 elements: the is_vec2d,
    // is_vec3d and is_vec4d tests compare with 3, 4 and 5.
    DatumVector v{Datum::name("Vec")};
    v.insert(v.end(), components.begin(), components.end());
    return Datum::vector(std::move(v));
}
Datum make_vec2d(Datum x, Datum y) { return make_vec({std::move(x), std::move(y)}); }
Datum make_vec3d(Datum x, Datum y, Datum z) { return make_vec({std::move(x), std::move(y), std::move(z)}); }
Datum make_vec4d(Datum w, Datum x, Datum y, Datum z) {
    return make_vec({std::move(w), std::move(x), std::move(y), std::move(z)});
}
// Has five elements like a four-component Vec; only the tag tells the two apart.
Datum make_quat(Datum w, Datum x, Datum y, Datum z) {
    return Datum::vector({Datum::name("Quat"), std::move(w), std::move(x), std::move(y), std::move(z)});
}

// The emptiness test has to come before elements()[0]; an untagged empty vector simply answers
// false.
static bool tagged(const Datum& d, std::string_view tag) {
    return d.is_vector() && !d.elements().empty() && d.elements()[0].is_name(tag);
}
bool is_vec(const Datum& d) { return tagged(d, "Vec"); }
bool is_vec2d(const Datum& d) { return is_vec(d) && d.elements().size() == 3; }
bool is_vec3d(const Datum& d) { return is_vec(d) && d.elements().size() == 4; }
bool is_vec4d(const Datum& d) { return is_vec(d) && d.elements().size() == 5; }
bool is_quat(const Datum& d) { return tagged(d, "Quat") && d.elements().size() == 5; }

// Drops the first element without checking that it is a tag. An empty vector gives an empty
// result, since begin() + 1 would lie past its end.
DatumVector vec_args(const Datum& v) {
    const auto& e = v.elements();
    return e.empty() ? DatumVector{} : DatumVector(e.begin() + 1, e.end());
}
// The index counts the tag: 0 is the tag itself and 1 the first component. For a three-component
// Vec, 3 is the last valid index and 4 throws.
const Datum& vec_ref(const Datum& v, std::size_t i) {
    const auto& e = v.elements();
    if (i >= e.size()) throw Error("tagged vector has no element " + std::to_string(i));
    return e[i];
}

// ---- record types -------------------------------------------------------------------------

const std::shared_ptr<const RecordType>& GraphicMeshResource_type() {
    // Built on the first call and shared afterwards. The order of the names fixes the field
    // numbers: mesh_resource_from_datum reads vertices as 0 and triangles as 1.
    static const auto t = RecordType::make(std::string(GraphicMeshResource_type_id), "GraphicMeshResource", {"vertices", "triangles"});
    return t;
}
const std::shared_ptr<const RecordType>& CompiledShape_type() {
    static const auto t = RecordType::make(std::string(CompiledShape_type_id), "CompiledShape", {"min", "max", "data", "commands", "arguments"});
    return t;
}
const std::shared_ptr<const RecordType>& CompiledShapeUnionOf2_type() {
    // Same fields as CompiledShape in the same order; the type id alone lets a reader know which
    // of the two to rebuild.
    static const auto t = RecordType::make(std::string(CompiledShapeUnionOf2_type_id), "CompiledShapeUnionOf2",
                                           {"min", "max", "data", "commands", "arguments"});
    return t;
}
const std::shared_ptr<const RecordType>& CompiledShapeNG2D_type() {
    // The first four fields match the NG3D record, but axises and inverted-axises hold two arrays
    // here instead of three.
    static const auto t = RecordType::make(std::string(CompiledShapeNG2D_type_id), "CompiledShapeNG2D",
                                           {"grid", "primitives", "axises", "inverted-axises", "up-planes", "down-planes", "cylinders"});
    return t;
}
const std::shared_ptr<const RecordType>& CompiledShapeNG3D_type() {
    static const auto t = RecordType::make(std::string(CompiledShapeNG3D_type_id), "CompiledShapeNG3D",
                                           {"grid", "primitives", "axises", "inverted-axises"});
    return t;
}

namespace {

// The element type of the vector becomes that of the stored array. field_array asks for exactly
// this type on reading, so changing a member's type makes records written before it unreadable.
template <class T>
Datum array(const std::vector<T>& v) {
    return Datum::numbers(v);
}
Datum array3(const std::array<float, 3>& v) { return Datum::numbers(std::vector<float>(v.begin(), v.end())); }

// Writes N arrays behind the tag, the N + 1 elements that field_vec_of_arrays expects.
template <class T, std::size_t N>
Datum vec_of_arrays(const std::array<std::vector<T>, N>& a) {
    DatumVector v{Datum::name("Vec")};
    for (const auto& x : a) v.push_back(array(x));
    return Datum::vector(std::move(v));
}

// Never returns, so the code after a failed check is not reached and the readers can use a value
// as soon as it has been tested.
[[noreturn]] void bad_record(const std::string& what) { throw Error("malformed shape cache record: " + what); }

// The element type must match exactly: nothing is converted, so a float array where 16-bit indices
// are wanted is refused. The array is copied out, leaving the result independent of the record.
template <class T>
std::vector<T> field_array(const Record& r, std::size_t i, const char* name) {
    if (i >= r.fields.size()) bad_record(std::string("missing field ") + name);
    const Datum& d = r.fields[i];
    if (!d.is_numeric_array() || !d.numeric_array().get<T>()) bad_record(std::string("field ") + name + " has the wrong element type");
    return *d.numeric_array().get<T>();
}

// Demands exactly N arrays. With N = 3 the Vec must have 4 elements, and array k is read from
// element k + 1 because the tag comes first.
template <class T, std::size_t N>
std::array<std::vector<T>, N> field_vec_of_arrays(const Record& r, std::size_t i, const char* name) {
    if (i >= r.fields.size()) bad_record(std::string("missing field ") + name);
    const Datum& d = r.fields[i];
    if (!is_vec(d) || d.elements().size() != N + 1) bad_record(std::string("field ") + name + " is not a Vec of " + std::to_string(N) + " arrays");
    std::array<std::vector<T>, N> out;
    for (std::size_t k = 0; k < N; ++k) {
        const Datum& e = d.elements()[k + 1];
        if (!e.is_numeric_array() || !e.numeric_array().get<T>()) bad_record(std::string("field ") + name + " holds an array of the wrong element type");
        out[k] = *e.numeric_array().get<T>();
    }
    return out;
}

std::array<float, 3> field_vec3(const Record& r, std::size_t i, const char* name) {
    auto v = field_array<float>(r, i, name);
    // The length must be known before the three elements are indexed.
    if (v.size() != 3) bad_record(std::string("field ") + name + " is not three floats");
    return {v[0], v[1], v[2]};
}

}  // namespace

Datum to_datum(const ShapeMeshResource& mesh) {
    return make_record(GraphicMeshResource_type(), {array(mesh.vertices), array(mesh.triangles)});
}

Datum to_datum(const CompiledShapeAny& shape) {
    return std::visit(
        [](const auto& s) -> Datum {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, CompiledShapeNG3D>) {
                return make_record(CompiledShapeNG3D_type(), {array(s.grid), array(s.primitives), vec_of_arrays(s.axises), vec_of_arrays(s.inverted_axises)});
            } else if constexpr (std::is_same_v<S, CompiledShapeNG2D>) {
                return make_record(CompiledShapeNG2D_type(), {array(s.grid), array(s.primitives), vec_of_arrays(s.axises), vec_of_arrays(s.inverted_axises),
                                                              array(s.up_planes), array(s.down_planes), array(s.cylinders)});
            } else {
                // This branch serves both CompiledShape and CompiledShapeUnionOf2, which have the
                // same five members. Choosing the right type here is what lets
                // compiled_shape_from_datum return the same alternative.
                const auto& type = std::is_same_v<S, CompiledShapeUnionOf2> ? CompiledShapeUnionOf2_type() : CompiledShape_type();
                return make_record(type, {array3(s.min), array3(s.max), array(s.data), array(s.commands), array(s.arguments)});
            }
        },
        shape);
}

ShapeMeshResource mesh_resource_from_datum(const Datum& d) {
    if (!d.is_record() || !d.record().is(GraphicMeshResource_type_id)) bad_record("not a GraphicMeshResource");
    const Record& r = d.record();
    ShapeMeshResource m{field_array<float>(r, 0, "vertices"), field_array<std::uint16_t>(r, 1, "triangles")};
    // A vertex takes six floats and a triangle three indices, so any remainder means a cut or
    // mixed-up array.
    if (m.vertices.size() % 6 || m.triangles.size() % 3) bad_record("mesh arrays are not whole vertices and triangles");
    // Indices count from 0: with 24 floats there are 4 vertices, so 3 is accepted and 4 refused.
    // An empty triangle array passes.
    for (auto i : m.triangles)
        if (i >= m.vertex_count()) bad_record("a triangle names a vertex that does not exist");
    return m;
}

CompiledShapeAny compiled_shape_from_datum(const Datum& d) {
    if (!d.is_record()) bad_record("not a compiled shape");
    const Record& r = d.record();
    if (r.is(CompiledShapeNG3D_type_id)) {
        return CompiledShapeNG3D{field_array<std::uint16_t>(r, 0, "grid"), field_array<float>(r, 1, "primitives"),
                                 field_vec_of_arrays<float, 3>(r, 2, "axises"), field_vec_of_arrays<std::int32_t, 3>(r, 3, "inverted-axises")};
    }
    if (r.is(CompiledShapeNG2D_type_id)) {
        return CompiledShapeNG2D{field_array<std::uint16_t>(r, 0, "grid"), field_array<float>(r, 1, "primitives"),
                                 field_vec_of_arrays<float, 2>(r, 2, "axises"), field_vec_of_arrays<std::int32_t, 2>(r, 3, "inverted-axises"),
                                 field_array<float>(r, 4, "up-planes"), field_array<float>(r, 5, "down-planes"), field_array<float>(r, 6, "cylinders")};
    }
    // The two grid types have returned by now; what is left must be one of the two types that
    // share the five-field layout.
    bool u2 = r.is(CompiledShapeUnionOf2_type_id);
    if (!u2 && !r.is(CompiledShape_type_id)) bad_record("a record of type " + (r.type ? r.type->name : std::string("?")) + " is not a compiled shape");
    CompiledShape s{field_vec3(r, 0, "min"), field_vec3(r, 1, "max"), field_array<std::uint32_t>(r, 2, "data"),
                    field_array<std::uint32_t>(r, 3, "commands"), field_array<float>(r, 4, "arguments")};
    // The union form carries the same data, so the fields are read once and moved into it.
    if (u2) return CompiledShapeUnionOf2{std::move(s)};
    return s;
}

// ---- mesh text and hand-over -----------------------------------------------------------------

namespace {

bool parse_double(std::string_view w, double& out) {
    // A not-a-number word counts as 0 and as a successful parse.
    if (w == "nan" || w == "-nan" || w == "NaN") {
        out = 0.0;
        return true;
    }
    std::string s(w);
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // The whole word must be used up: "1.5x" fails because the parse stops at the x. The empty
    // test is needed as well, since an empty string also leaves end on the terminator.
    return end && *end == '\0' && !s.empty();
}

// Accepts only a complete decimal integer. A leading plus, trailing characters or a value too
// large for long all give false.
bool parse_index(std::string_view w, long& out) {
    auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
    return ec == std::errc() && p == w.data() + w.size();
}

}  // namespace

std::string mesh_to_obj_text(const ShapeMeshResource& mesh) {
    std::ostringstream o;
    // Nine significant digits are enough to read a float back as exactly the same value.
    o.precision(9);
    for (std::size_t i = 0; i < mesh.vertex_count(); ++i)
        o << "v " << mesh.vertices[6 * i] << ' ' << mesh.vertices[6 * i + 1] << ' ' << mesh.vertices[6 * i + 2] << '\n';
    for (std::size_t i = 0; i < mesh.vertex_count(); ++i)
        o << "vn " << mesh.vertices[6 * i + 3] << ' ' << mesh.vertices[6 * i + 4] << ' ' << mesh.vertices[6 * i + 5] << '\n';
    for (std::size_t t = 0; t < mesh.triangle_count(); ++t) {
        o << 'f';
        for (int k = 0; k < 3; ++k) {
            // OBJ counts vertices from 1, the mesh from 0. Positions and normals were written in
            // the same vertex order, so one number names both, as in "1//1"; the gap between the
            // slashes is the absent texture coordinate.
            unsigned i = unsigned(mesh.triangles[3 * t + k]) + 1;
            o << ' ' << i << "//" << i;
        }
        o << '\n';
    }
    return o.str();
}

// For each axis the inverted array becomes the table and the plain one the coordinates. Entries 0,
// 1 and 2 are x, y and z.
NG3DArgs to_shape_args(const CompiledShapeNG3D& s) {
    NG3DArgs a;
    a.in_grid = s.grid;
    a.in_primitives = s.primitives;
    a.in_table_x = s.inverted_axises[0], a.in_coords_x = s.axises[0];
    a.in_table_y = s.inverted_axises[1], a.in_coords_y = s.axises[1];
    a.in_table_z = s.inverted_axises[2], a.in_coords_z = s.axises[2];
    return a;
}

// Only two axes here: entry 0 is r and entry 1 is z, unlike the 3D form, where entry 1 is y.
NG2DArgs to_shape_args(const CompiledShapeNG2D& s) {
    NG2DArgs a;
    a.in_grid = s.grid;
    a.in_primitives = s.primitives;
    a.in_table_r = s.inverted_axises[0], a.in_coords_r = s.axises[0];
    a.in_table_z = s.inverted_axises[1], a.in_coords_z = s.axises[1];
    a.in_f32up_planes = s.up_planes, a.in_f32down_planes = s.down_planes, a.in_f32cylinders = s.cylinders;
    return a;
}

CollisionShapeArgs to_shape_args(const CompiledShape& s) {
    CollisionShapeArgs a;
    // Min and max are passed as spans over the shape's own arrays, so the shape must outlive the
    // arguments made from it.
    a.in_Min = std::span<const float>(s.min);
    a.in_Max = std::span<const float>(s.max);
    a.in_Grid = s.data;
    a.in_u32Data = s.commands;
    a.in_f32Data = s.arguments;
    return a;
}

// The step comes from the caller because the compiled shape does not store one. Each axis pair is
// given as table first, coordinates second.
NG3DData to_shape_data(const CompiledShapeNG3D& s, float step) {
    return {step, s.grid, s.primitives, {s.inverted_axises[0], s.axises[0]}, {s.inverted_axises[1], s.axises[1]},
            {s.inverted_axises[2], s.axises[2]}};
}

CollisionShapeData to_shape_data(const CompiledShape& s) {
    return {Vec3(s.min[0], s.min[1], s.min[2]), Vec3(s.max[0], s.max[1], s.max[2]), s.data, s.commands, s.arguments};
}

// ---- the shape definitions table ---------------------------------------------------------------

Datum ShapeDefinition::argument(std::string_view key) const {
    // Walks the list two cells at a time, key then value. For a list of width, 3, height, 2,
    // asking for height skips the first pair and returns 2. When a key occurs twice the first one
    // wins, and a last key without a value is never matched.
    for (const Datum* p = &arguments; p->is_pair() && p->cdr().is_pair(); p = &p->cdr().cdr())
        if (p->car().is_keyword() && p->car().text() == key) return p->cdr().car();
    return {};
}

// A row with builder Cubic-Base, border 1/2 and width=3 gives the list Cubic-Base, width, 3,
// border-radius, 0.5, sphere-radius and the radius. Scale, sub-divisions, straightening and type
// are not part of it, so rows differing only in those have equal recipes.
Datum ShapeDefinition::recipe() const {
    DatumVector items{Datum::name(builder)};
    for (const auto& a : list_to_vector(arguments)) items.push_back(a);
    items.push_back(Datum::keyword("border-radius"));
    items.push_back(border);
    items.push_back(Datum::keyword("sphere-radius"));
    items.push_back(shape_sphere_radius);
    return make_list(std::move(items));
}

namespace {

// A number of the table: an integer, a decimal or a fraction a/b.
std::optional<Datum> table_number(std::string_view w) {
    if (w.empty()) return std::nullopt;
    auto slash = w.find('/');
    if (slash != std::string_view::npos) {
        long a = 0, b = 0;
        // The divisor must be positive, which rules out division by zero and leaves the sign to
        // the numerator: -1/2 gives -0.5, while 1/-2 is refused.
        if (!parse_index(w.substr(0, slash), a) || !parse_index(w.substr(slash + 1), b) || b <= 0) return std::nullopt;
        return Datum(double(a) / double(b));
    }
    long i = 0;
    // Integers are tried before decimals so that 4 stays an integer, as the sub-divisions column
    // requires. One too large for long falls through and is read as a decimal.
    if (parse_index(w, i)) return Datum(std::int64_t(i));
    double d = 0;
    // The character test keeps out words that strtod would take as numbers, such as "inf" or
    // hexadecimal forms.
    if (w.find_first_not_of("0123456789.-+eE") == std::string_view::npos && parse_double(w, d)) return Datum(d);
    return std::nullopt;
}

// Letters, digits, dashes and underscores, not starting with a digit: "Block-2" passes, "2-Block"
// does not. The casts matter because the character tests are undefined for negative char values.
bool is_identifier(std::string_view w) {
    if (w.empty()) return false;
    for (char c : w)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return !std::isdigit(static_cast<unsigned char>(w[0]));
}

}  // namespace

// Each row has seven fixed columns followed by any number of key=value arguments. The first bad
// row throws with source and line number, so a caller gets the whole table or nothing.
std::vector<ShapeDefinition> parse_shape_table(std::string_view text, std::string_view source) {
    // A closed list: a row naming a new builder is refused until the name is added here.
    static const std::set<std::string, std::less<>> builders = {
        "Cubic-Base", "Cubic-Wings", "Cubic-Fine", "Cubic-Worm", "Cubic-Clamp", "Cubic-Pyramid", "Cubic-Tops", "Cubic-Tower",
        "Cubic-Rings", "Cubic-Out", "Cubic-In", "Block-Temple", "Block-Walls", "Block-Twins", "Strange-Tubes"};
    std::vector<ShapeDefinition> out;
    std::set<std::string, std::less<>> names;
    int line_no = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a newline ends at the text's end; start then moves past it and the
        // loop stops.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Counted before blank and comment lines are skipped, so that error messages give the line
        // as an editor shows it.
        ++line_no;
        auto fail = [&](const std::string& what) -> void {
            throw Error(std::string(source) + ":" + std::to_string(line_no) + ": " + what);
        };
        // Cut off before the words are split, so a # ends the row wherever it stands, even inside
        // an argument.
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        auto w = split_words(line);
        if (w.empty()) continue;
        if (w.size() < 7) fail("a row needs name, builder, border, scale, sub-divisions, straightening and type");
        ShapeDefinition d;
        d.name = std::string(w[0]);
        if (!is_identifier(d.name)) fail("not a shape name: " + d.name);
        if (!names.insert(d.name).second) fail("the shape " + d.name + " is defined twice");
        d.builder = std::string(w[1]);
        if (!builders.contains(d.builder)) fail("unknown builder " + d.builder);
        auto number = [&](std::string_view v, const char* what) {
            auto n = table_number(v);
            // The dereference below relies on fail throwing when there is no number.
            if (!n) fail(std::string("the ") + what + " is not a number: " + std::string(v));
            return n->as_number();
        };
        d.border = number(w[2], "border");
        d.scale = number(w[3], "scale");
        // A border of 0 is allowed, a scale of 0 is not.
        if (d.border < 0 || d.scale <= 0) fail("border and scale must be positive");
        auto sub = table_number(w[4]);
        if (!sub || !sub->is_integer() || sub->as_integer() < 1 || sub->as_integer() > 16) fail("sub-divisions must be an integer from 1 to 16");
        d.sub_divisions = int(sub->as_integer());
        // A dash leaves the straightening at the definition's initial value.
        if (w[5] != "-") d.straighten_axis_normals = number(w[5], "normal straightening");
        d.type = std::string(w[6]);
        if (d.type != "NG3D" && d.type != "UnionOf2") fail("the type must be NG3D or UnionOf2");
        DatumVector args;
        for (std::size_t k = 7; k < w.size(); ++k) {
            // Only the first equals sign splits. A second one stays in the value and is refused
            // there, as it fits neither a number nor a name.
            auto eq = w[k].find('=');
            if (eq == std::string_view::npos || eq == 0 || eq + 1 == w[k].size()) fail("an argument must be key=value: " + std::string(w[k]));
            std::string_view key = w[k].substr(0, eq), value = w[k].substr(eq + 1);
            if (!is_identifier(key)) fail("not an argument name: " + std::string(key));
            DatumVector parts;
            bool all_numbers = true;
            std::size_t s = 0;
            // The comparison includes the end so that a trailing comma is noticed: "1," yields the
            // parts "1" and an empty one, and the empty one fails.
            while (s <= value.size()) {
                std::size_t c = value.find(',', s);
                if (c == std::string_view::npos) c = value.size();
                std::string_view part = value.substr(s, c - s);
                if (auto n = table_number(part)) {
                    parts.push_back(*n);
                } else if (is_identifier(part)) {
                    parts.push_back(Datum::name(std::string(part)));
                    all_numbers = false;
                } else {
                    fail("not a number or a name: " + std::string(part));
                }
                s = c + 1;
            }
            Datum v;
            // A single part stands for itself, several numbers become a Vec and several names a
            // plain list. So 1,2,3 gives a value that is_vec3d accepts, a,b gives a list of two
            // names, and 1,a is refused.
            if (parts.size() == 1) v = parts[0];
            else if (all_numbers) {
                DatumVector vec{Datum::name("Vec")};
                vec.insert(vec.end(), parts.begin(), parts.end());
                v = Datum::vector(std::move(vec));
            } else {
                for (const auto& p : parts)
                    if (!p.is_name()) fail("a list mixes names and numbers: " + std::string(value));
                v = make_list(parts);
            }
            // Key and value go in as neighbours, the alternation that argument() steps through.
            // Repeated keys are not refused here.
            args.push_back(Datum::keyword(std::string(key)));
            args.push_back(v);
        }
        d.arguments = make_list(std::move(args));
        out.push_back(std::move(d));
    }
    return out;
}

}  // namespace korvel
