/*
 * Checks the planet shapes from table text to ready collision data: the parsed rows and their
 * recipes, the index rules of a shape, the tagged vectors recipes are built from, and the mesh and
 * compiled caches attached to each shape. Most tests read the shared list from korvel_shapes(),
 * while those that fill or break caches build their own shapes and lists. Data is followed both
 * ways through its encodings, so a record or mesh must come back equal after a trip through bytes
 * or text. The last test changes the process's working directory and has to put it back.
 */
#include "physics/dynamics/shapes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include <unistd.h>

#include "physics/collision/collision_shape.hpp"
#include "physics/collision/ng3d.hpp"

using namespace korvel;

namespace {

// One expected table row. The builder is compared with the head of the shape's recipe, and border
// and scale with its play parameters.
struct Row {
    const char* name;
    const char* builder;
    double border, scale;
};

// The shape list in its fixed order, with the builder, border and scale of each row.
const Row expected_rows[] = {
    {"CubicBaseA", "Cubic-Base", 1, 1.1},           {"CubicBaseB", "Cubic-Base", 1.5, 1.1},
    {"CubicBaseC", "Cubic-Base", 2, 1.1},           {"CubicBuildingA", "Cubic-Wings", 5.0 / 12, 1.1},
    {"CubicBuildingB", "Cubic-Wings", 5.0 / 12, 1.1}, {"CubicBuildingC", "Cubic-Wings", 5.0 / 12, 1.1},
    {"CubicFineA", "Cubic-Fine", 5.0 / 12, 1.1},    {"CubicFineB", "Cubic-Fine", 5.0 / 12, 1.1},
    {"CubicFineC", "Cubic-Fine", 5.0 / 12, 1.1},    {"CubicWormA", "Cubic-Worm", 5.0 / 12, 1.1},
    {"CubicWormB", "Cubic-Worm", 5.0 / 12, 1.1},    {"CubicWormC", "Cubic-Worm", 5.0 / 12, 1.1},
    {"CubicWingsA", "Cubic-Wings", 0.25, 1.1},      {"CubicWingsB", "Cubic-Wings", 0.25, 1.1},
    {"CubicWingsC", "Cubic-Wings", 0.25, 1.1},      {"CubicClampA", "Cubic-Clamp", 5.0 / 12, 1.1},
    {"CubicClampB", "Cubic-Clamp", 5.0 / 12, 1.1},  {"CubicClampC", "Cubic-Clamp", 5.0 / 12, 1.1},
    {"CubicClampD", "Cubic-Clamp", 5.0 / 12, 1.1},  {"CubicPyramidA", "Cubic-Pyramid", 5.0 / 12, 1.1},
    {"CubicPyramidB", "Cubic-Pyramid", 5.0 / 12, 1.1}, {"CubicPyramidC", "Cubic-Pyramid", 0.25, 1.1},
    {"CubicTops3x3A", "Cubic-Tops", 5.0 / 12, 1.1}, {"CubicTops3x3B", "Cubic-Tops", 5.0 / 12, 1.1},
    {"CubicTops3x3C", "Cubic-Tops", 5.0 / 12, 1.1}, {"CubicTops3x1A", "Cubic-Tops", 5.0 / 12, 1.1},
    {"CubicTops3x1B", "Cubic-Tops", 5.0 / 12, 1.1}, {"CubicTops3x1C", "Cubic-Tops", 5.0 / 12, 1.1},
    {"CubicTowerA", "Cubic-Tower", 0.25, 1.1},      {"CubicTowerB", "Cubic-Tower", 0.25, 1.1},
    {"CubicTowerC", "Cubic-Tower", 0.25, 1.1},      {"CubicTowerD", "Cubic-Tower", 0.25, 1.1},
    {"CubicRingsA", "Cubic-Rings", 5.0 / 12, 1.1},  {"CubicRingsB", "Cubic-Rings", 5.0 / 12, 1.1},
    {"CubicRingsC", "Cubic-Rings", 5.0 / 12, 1.1},  {"CubicBase", "Cubic-Base", 1, 1.1},
    {"CubicOut", "Cubic-Out", 0.4, 1.1},            {"CubicIn", "Cubic-In", 0.2, 1.6},
    {"BlockTemple", "Block-Temple", 5.0 / 12, 1.6}, {"BlockWalls", "Block-Walls", 0.4, 1.1},
    {"BlockTwins", "Block-Twins", 0.4, 1.5},        {"CubicCornerLess", "Block-Walls", 0.2, 1.8},
    {"StrangeTubes", "Strange-Tubes", 0, 1.5},
};

// Runs f and returns what it wrote to the standard error stream meanwhile, which is where the
// cache messages are expected.
std::string captured_stdout(const std::function<void()>& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

}  // namespace

// Walks the list and expected_rows in step, so inserting, removing or reordering a shape fails
// here until the expected rows follow.
TEST(ShapeTable, HoldsTheFortyThreeShapesInOrderWithTheirPlayParameters) {
    const ShapeList& list = korvel_shapes();
    // Has to stop the test on a mismatch, because the loop below indexes expected_rows with the
    // list's own count.
    ASSERT_EQ(list.size(), std::size(expected_rows));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const ConcreteShape& s = list.shapes()[i];
        const Row& row = expected_rows[i];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(s.name, row.name);
        // Fatal, since taking the car below needs a pair.
        ASSERT_TRUE(s.f_shape.is_pair());
        EXPECT_TRUE(s.f_shape.car().is_name(row.builder));
        EXPECT_DOUBLE_EQ(s.border, row.border);
        EXPECT_EQ(s.scales, std::vector<double>{row.scale});
        // The prefix matches CubicBaseA, CubicBaseB, CubicBaseC and plain CubicBase. These get 6
        // subdivisions where all other rows get 3.
        bool base = std::string_view(row.name).starts_with("CubicBase");
        bool tubes = s.name == "StrangeTubes";
        EXPECT_EQ(s.sub_divisions, base ? 6 : 3);
        // The four bases and StrangeTubes expect exactly 1.0, the other rows 0.98.
        EXPECT_EQ(s.straigthen_axis_normals, std::optional<double>(base || tubes ? 1.0 : 0.98));
        EXPECT_EQ(s.type, tubes ? "UnionOf2" : "NG3D");
        EXPECT_EQ(s.surface_min_speed, 1.0);
        EXPECT_TRUE(s.centers.is_false());
        EXPECT_TRUE(is_vec3d(s.position));
        // Compares addresses: find must return the element inside the list, not a copy of it.
        EXPECT_EQ(list.find(row.name), &s);
    }
    // A name that is not in the table gives a null pointer rather than an error.
    EXPECT_EQ(list.find("CubicShape"), nullptr);
    ASSERT_NE(list.find(Korvel_DefaultShapeName), nullptr);
}

TEST(ShapeTable, RecipesNameTheBuilderAndItsArguments) {
    const ConcreteShape* s = korvel_shapes().find("CubicBuildingC");
    ASSERT_NE(s, nullptr);
    // The recipe prints as the builder followed by its keyed arguments. Doubles appear with 17
    // significant digits, so the border 5/12 reads 0.41666666666666669 and the text loses no
    // precision.
    EXPECT_EQ(to_string(s->f_shape),
              "(Cubic-Wings interior-side: 5 small-side: 2 edges: (x00 x10 y11 y01) thickness: 7 border-radius: 0.41666666666666669 "
              "sphere-radius: 0.55000000000000004)");
    EXPECT_EQ(to_string(korvel_shapes().find("CubicBaseB")->f_shape),
              "(Cubic-Base dimension: #(Vec 6 6 6) border-radius: 1.5 sphere-radius: 0.55000000000000004)");
}

// Each bad text must throw an Error whose message starts with the source name "t" and the line
// number. Only the start is compared, so the rest of the wording is free to change.
TEST(ShapeTable, MalformedRowsAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"A Cubic-Base 1 1.1 6 1.0\n", "t:1: a row needs"},
        {"# comment\nA Cubic-Sphere 1 1.1 6 1.0 NG3D\n", "t:2: unknown builder Cubic-Sphere"},
        {"A Cubic-Base one 1.1 6 1.0 NG3D\n", "t:1: the border is not a number: one"},
        {"A Cubic-Base 1 1.1 0 1.0 NG3D\n", "t:1: sub-divisions must be"},
        {"A Cubic-Base 1 1.1 6 1.0 NG2D\n", "t:1: the type must be"},
        {"A Cubic-Base 1 1/0 6 1.0 NG3D\n", "t:1: the scale is not a number"},
        {"A Cubic-Base 1 1.1 6 1.0 NG3D side\n", "t:1: an argument must be key=value"},
        {"A Cubic-Base 1 1.1 6 1.0 NG3D edges=x00,5\n", "t:1: a list mixes names and numbers"},
        {"A Cubic-Base 1 1.1 6 1.0 NG3D\nA Cubic-Base 1 1.1 6 - NG3D\n", "t:2: the shape A is defined twice"},
    };
    for (const auto& c : cases) {
        try {
            // Reaching the statement after this call means the row was accepted, which is recorded
            // as a failure without ending the loop.
            parse_shape_table(c.text, "t");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
        }
    }
    // A well-formed row covering the optional syntax: "-" leaves the normal threshold unset, 1/2
    // is read as 0.5, a comma list of numbers becomes a Vec, and a bare word stays a name.
    auto rows = parse_shape_table("A Cubic-Base 1 1.1 6 - NG3D dimension=1/2,2,3 type=B\n", "t");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].straighten_axis_normals);
    EXPECT_EQ(to_string(rows[0].arguments), "(dimension: #(Vec 0.5 2 3) type: B)");
}

TEST(ConcreteShape, DefaultsNameAndIndexRules) {
    ConcreteShape s;
    EXPECT_EQ(s.border, 0.2);
    EXPECT_EQ(s.sub_divisions, 3);
    EXPECT_TRUE(equal(s.position, make_vec3d(0, 0, 0)));
    EXPECT_EQ(s.scales, std::vector<double>{1.0});
    EXPECT_EQ(s.surface_min_speed, 1.0);
    EXPECT_TRUE(s.name.empty() && s.f_shape.is_false() && !s.mesh_resource_cache && !s.compiled_shapes_cache &&
                !s.straigthen_axis_normals && s.type.empty() && s.centers.is_false());
    // With no compiled cache set the lookup answers null instead of throwing.
    EXPECT_EQ(s.compiled_shape(0), nullptr);

    s.name = "CubicBaseA";
    EXPECT_EQ(s.filename(), "Assets/shape/CubicBaseA.obj");

    // Three compiled shapes, each marked with its own index in grid[0], so the lookups below show
    // which one was picked.
    auto three = std::make_shared<std::vector<CompiledShapeAny>>();
    for (int i = 0; i < 3; ++i) {
        CompiledShapeNG3D g;
        g.grid = {std::uint16_t(i)};
        three->push_back(g);
    }
    s.compiled_shapes_cache_set(three);
    auto grid_of = [&](long i) { return std::get<CompiledShapeNG3D>(*s.compiled_shape(i)).grid[0]; };
    EXPECT_EQ(grid_of(0), 0);
    // Indexes wrap around the cache size, and negative ones count from the end: with three entries
    // 4 gives 1, -1 gives 2 and -4 gives 2. A plain C++ remainder would turn -4 into -1.
    EXPECT_EQ(grid_of(4), 1);
    EXPECT_EQ(grid_of(-1), 2);
    EXPECT_EQ(grid_of(-4), 2);
    s.compiled_shapes_cache_set(std::make_shared<std::vector<CompiledShapeAny>>(1, CompiledShapeNG3D{}));
    // A cache of one entry serves every index, and the returned pointer refers into the cache
    // itself.
    EXPECT_EQ(s.compiled_shape(7), &s.compiled_shapes_cache->front());
    s.scales = {1.1, 1.2, 1.3};
    // Scale factors wrap by the same rule: 4 modulo 3 picks the second scale, -1 the last.
    EXPECT_EQ(s.shape_scale_factor(4), 1.2);
    EXPECT_EQ(s.shape_scale_factor(-1), 1.3);
}

// The kind comes from the tag, not the length: a quaternion and a Vec4d both hold four numbers yet
// are told apart, and an untagged vector is no Vec at all.
TEST(TaggedVectors, KnowTheirKindsAndElements) {
    EXPECT_TRUE(is_vec3d(make_vec3d(1, 2, 3)));
    EXPECT_FALSE(is_vec3d(make_vec2d(1, 2)));
    EXPECT_FALSE(is_vec3d(make_quat(1, 0, 0, 0)));
    EXPECT_TRUE(is_vec2d(make_vec2d(1, 2)));
    EXPECT_TRUE(is_vec4d(make_vec4d(1, 2, 3, 4)));
    EXPECT_TRUE(is_quat(make_quat(1, 0, 0, 0)));
    EXPECT_FALSE(is_quat(make_vec4d(1, 0, 0, 0)));
    EXPECT_FALSE(is_vec(Datum::vector({1, 2})));
    // The w element is stored first, so it is 1 here, and z comes last, as the quaternion check
    // below also shows.
    EXPECT_EQ(vec4d_w(make_vec4d(1, 2, 3, 4)).as_integer(), 1);
    EXPECT_EQ(vec3d_z(make_vec3d(1, 2, 3)).as_integer(), 3);
    EXPECT_EQ(quat_z(make_quat(1, 2, 3, 4)).as_integer(), 4);
    EXPECT_EQ(to_string(make_list(vec_args(make_vec({5, 6})))), "(5 6)");
    // An accessor used on the wrong kind must throw rather than read past the two elements.
    EXPECT_THROW(vec3d_z(make_vec2d(1, 2)), Error);
}

TEST(ShapeCaches, HoldAClosedOutwardMeshAndAValidCompiledShapeForEveryShape) {
    for (const ConcreteShape& s : korvel_shapes().shapes()) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(s.mesh_resource_cache && s.compiled_shapes_cache);
        const GraphicMeshResource& m = *s.mesh_resource_cache;
        ASSERT_GT(m.triangle_count(), 100u);
        // Closed: merged by position, every edge is met once in each direction.
        std::map<std::array<float, 3>, int> position_id;
        // Vertices hold six floats, position then normal, so corners that share a position but
        // differ in normal are separate vertices. Giving them one id by position lets neighbouring
        // triangles share edges.
        std::vector<int> id(m.vertex_count());
        for (std::size_t v = 0; v < m.vertex_count(); ++v) {
            // The size is taken before the insertion, so a new position gets the next free id,
            // starting at 0, and a known one keeps its first id. Matching is exact, with no
            // tolerance.
            id[v] = position_id.try_emplace({m.vertices[6 * v], m.vertices[6 * v + 1], m.vertices[6 * v + 2]}, int(position_id.size())).first->second;
            double n = std::hypot(m.vertices[6 * v + 3], m.vertices[6 * v + 4], m.vertices[6 * v + 5]);
            ASSERT_NEAR(n, 1.0, 1e-5);
        }
        std::map<std::pair<int, int>, int> edges;
        double volume = 0;
        for (std::size_t t = 0; t < m.triangle_count(); ++t) {
            int a = id[m.triangles[3 * t]], b = id[m.triangles[3 * t + 1]], c = id[m.triangles[3 * t + 2]];
            // Edges are counted with their direction. Two neighbours wound the same way run along
            // their common edge in opposite directions.
            ++edges[{a, b}], ++edges[{b, c}], ++edges[{c, a}];
            const float* p = &m.vertices[6 * m.triangles[3 * t]];
            const float* q = &m.vertices[6 * m.triangles[3 * t + 1]];
            const float* r = &m.vertices[6 * m.triangles[3 * t + 2]];
            // Adds the signed volume of the tetrahedron from the origin to the triangle, p · (q ×
            // r) / 6. The corners (1,0,0), (0,1,0), (0,0,1) give +1/6, and swapping two of them
            // gives -1/6.
            volume += (double(p[0]) * (double(q[1]) * r[2] - double(q[2]) * r[1]) - double(p[1]) * (double(q[0]) * r[2] - double(q[2]) * r[0]) +
                       double(p[2]) * (double(q[0]) * r[1] - double(q[1]) * r[0])) / 6;
        }
        std::size_t open = 0;
        // An edge is open if it occurs more than once in its direction or its reverse does not
        // occur exactly once. A lone triangle would count three.
        for (const auto& [e, n] : edges) open += n != 1 || !edges.contains({e.second, e.first}) || edges.at({e.second, e.first}) != 1;
        EXPECT_EQ(open, 0u);
        EXPECT_GT(volume, 10.0);  // counter-clockwise seen from outside encloses a positive volume

        ASSERT_EQ(s.compiled_shapes_cache->size(), 1u);
        const CompiledShapeAny& c = s.compiled_shapes_cache->front();
        if (s.name == "StrangeTubes") {
            ASSERT_TRUE(std::holds_alternative<CompiledShapeUnionOf2>(c));
            CollisionShapeUnionOf2 shape(0.4f, to_shape_data(std::get<CompiledShapeUnionOf2>(c)));
            EXPECT_TRUE(shape.has_data());
        } else {
            ASSERT_TRUE(std::holds_alternative<CompiledShapeNG3D>(c));
            const auto& g = std::get<CompiledShapeNG3D>(c);
            NG3D shape(to_shape_data(g, 0.4f));
            EXPECT_TRUE(shape.has_data());
            // A primitive takes eight floats, so this asks for at least 20 of them.
            EXPECT_GE(g.primitives.size() / 8, 20u);
            // The last bin entry of each axis must be the index of the last breakpoint: four
            // breakpoints need a final entry of 3.
            for (int a = 0; a < 3; ++a) EXPECT_EQ(g.inverted_axises[a].back(), std::int32_t(g.axises[a].size() - 1));
        }
    }
}

// Caches are installed shape by shape from two encoded lists. A wrong or missing entry gives false
// and a message, and keeps what was installed before it, while damaged bytes throw.
TEST(ShapeCaches, ABadCacheIsReportedAndLeavesLaterShapesWithout) {
    auto list_of = [](int n) {
        std::vector<ConcreteShape> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) v[std::size_t(i)].name = "S" + std::to_string(i);
        return ShapeList(std::move(v));
    };
    // The smallest mesh used here: one vertex with its normal, and one triangle naming that vertex
    // three times.
    Datum mesh = to_datum(ShapeMeshResource{{0, 0, 0, 0, 0, 1}, {0, 0, 0}});
    Datum compiled = Datum::vector({to_datum(CompiledShapeAny(CompiledShapeNG3D{}))});
    auto bytes = [](DatumVector v) { return object_to_u8vector(make_list(std::move(v))); };
    const std::string message = "Korvel-Shapes-Cache needs to be rebuilt with (Make-Korvel-Shapes-Cache)\n";

    ShapeList wrong = list_of(3);
    // The 7 in second place is not a mesh. The third shape must stay without a cache although its
    // own entry is good.
    std::string out = captured_stdout([&] { EXPECT_FALSE(install_shape_caches(wrong, bytes({mesh, 7, mesh}), bytes({compiled, compiled, compiled}))); });
    EXPECT_TRUE(out.ends_with(message)) << out;
    EXPECT_TRUE(wrong.shapes()[0].mesh_resource_cache && wrong.shapes()[0].compiled_shapes_cache);
    EXPECT_FALSE(wrong.shapes()[1].mesh_resource_cache || wrong.shapes()[2].mesh_resource_cache);

    ShapeList longer = list_of(3);
    // Two entries for three shapes: the first two are still installed, but the short list is
    // reported like a bad one.
    out = captured_stdout([&] { EXPECT_FALSE(install_shape_caches(longer, bytes({mesh, mesh}), bytes({compiled, compiled}))); });
    EXPECT_TRUE(out.ends_with(message));
    EXPECT_TRUE(longer.shapes()[1].compiled_shapes_cache);
    EXPECT_FALSE(longer.shapes()[2].compiled_shapes_cache);

    ShapeList exact = list_of(2);
    EXPECT_TRUE(install_shape_caches(exact, bytes({mesh, mesh}), bytes({compiled, compiled})));

    std::vector<std::uint8_t> cut = bytes({mesh});
    // Dropping the last byte breaks the encoding itself, so decoding throws before there are
    // entries to judge.
    cut.pop_back();
    EXPECT_THROW(install_shape_caches(exact, cut, bytes({compiled})), DeserializationError);
}

TEST(CompiledRecords, RoundTripThroughTheEncodingAndRefuseWrongFields) {
    CompiledShapeNG3D g;
    // In a grid entry the low five bits are the kind and the rest the primitive index: 33 is 1 *
    // 32 + 1, so primitive 1 with kind 1. The 16 floats below make exactly primitives 0 and 1.
    g.grid = {0, 1, 33};
    g.primitives = std::vector<float>(16, 0.5f);
    for (int a = 0; a < 3; ++a) {
        g.axises[a] = {0, 1};
        g.inverted_axises[a] = {0, 1};
    }
    CompiledShapeUnionOf2 u;
    u.min = {-1, -2, -3}, u.max = {1, 2, 3};
    u.data = std::vector<std::uint32_t>(4096, 1u << 24);
    u.commands = {0xFFFFFFFFu};
    u.arguments = {2.5f};
    // Covers each of the four compiled record kinds, the last two with default fields.
    for (const CompiledShapeAny& c : {CompiledShapeAny(g), CompiledShapeAny(u), CompiledShapeAny(CompiledShapeNG2D{}), CompiledShapeAny(CompiledShape{})}) {
        Datum d = u8vector_to_object(object_to_u8vector(to_datum(c)));
        CompiledShapeAny back = compiled_shape_from_datum(d);
        // The same variant alternative must come back, not merely a record with equal contents.
        EXPECT_EQ(back.index(), c.index());
        EXPECT_TRUE(equal(to_datum(back), to_datum(c)));
    }
    // The ids are compared as literal text, because the round trip above uses the same type for
    // writing and reading and could not notice a changed id.
    EXPECT_EQ(to_datum(CompiledShapeAny(g)).record().type->id, "##type-4-id354568285");
    EXPECT_EQ(to_datum(CompiledShapeAny(u)).record().type->id, "##type-5-id30036312");
    EXPECT_EQ(to_datum(ShapeMeshResource{}).record().type->id, "##type-2-id292010683");

    // The field count is right, but the grid holds floats where 16-bit integers are expected. The
    // next two cases are a record with no fields and a value that is no record.
    Datum wrong_grid = make_record(CompiledShapeNG3D_type(), {Datum::numbers(std::vector<float>{1}), Datum::numbers(std::vector<float>{}), false, false});
    EXPECT_THROW(compiled_shape_from_datum(wrong_grid), Error);
    EXPECT_THROW(compiled_shape_from_datum(make_record(CompiledShapeNG3D_type(), {})), Error);
    EXPECT_THROW(compiled_shape_from_datum(Datum("text")), Error);
    EXPECT_THROW(mesh_resource_from_datum(to_datum(ShapeMeshResource{{0, 0, 0, 0, 0, 1}, {0, 0, 1}})), Error);  // names vertex 1
}

TEST(MeshFiles, TheExportedTextOfACachedMeshReadsBackAsTheSameMesh) {
    const ConcreteShape* s = korvel_shapes().find("CubicTowerB");
    ASSERT_NE(s, nullptr);
    const GraphicMeshResource& cached = *s->mesh_resource_cache;
    // Exact equality is demanded below, so the text must carry enough digits to restore every
    // float, and parsing must keep the order of vertices and triangles.
    GraphicMeshResource back = GraphicMeshResource_parse(mesh_to_obj_text({cached.vertices, cached.triangles}));
    ASSERT_EQ(back.vertices.size(), cached.vertices.size());
    for (std::size_t i = 0; i < back.vertices.size(); ++i) ASSERT_EQ(back.vertices[i], cached.vertices[i]) << i;
    EXPECT_EQ(back.vertices, cached.vertices);
    EXPECT_EQ(back.triangles, cached.triangles);
}

TEST(MeshFiles, AShapeWithoutItsCacheReadsItsMeshFileOnce) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    auto dir = std::filesystem::temp_directory_path() / ("korvel-shapes-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "Assets/shape");
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // it is read.
        std::ofstream(dir / "Assets/shape/Tiny.obj") << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0.99 0.1\nf 1//1 2//1 3//1\n";
    }
    auto cwd = std::filesystem::current_path();
    // The mesh file name is relative, so it is found only from inside the temporary directory.
    std::filesystem::current_path(dir);
    ConcreteShape s;
    s.name = "Tiny";
    s.straigthen_axis_normals = 0.98;
    auto mesh = s.mesh_resource();
    // Index 4 is the y of the first vertex's normal. The normal (0, 0.99, 0.1) has a y share of
    // about 0.995, above the 0.98 threshold, so it snaps to the axis.
    EXPECT_EQ(mesh->vertices[4], 1.0f);  // straightened to +y
    std::filesystem::remove(dir / "Assets/shape/Tiny.obj");
    EXPECT_EQ(s.mesh_resource(), mesh);  // cached: the file is not read again
    s.name = "Missing";
    // Without clearing the cache, the new name would still be answered with the old mesh and no
    // file would be looked for.
    s.mesh_resource_cache_set(nullptr);
    EXPECT_THROW(s.mesh_resource(), Error);
    // Leave the directory before deleting it, and restore the old one for later tests that use
    // relative paths.
    std::filesystem::current_path(cwd);
    std::filesystem::remove_all(dir);
}
