/*
 * Checks reading mesh text into vertices and triangles, drawing a mesh, and the ribbon that a
 * moving particle trails behind it. The parsing tests need no back end and look at the resource
 * directly. The drawing tests use a fixture that puts the recording back end into the glx table,
 * so they can examine the calls, matrix depth and vertex layout. The trail is stepped by hand with
 * chosen time steps, first alive and then dead.
 */
#include "graphics/mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "foundation/error.hpp"
#include "graphics/graphic_context.hpp"
#include "platform/render/recording_backend.hpp"

using namespace korvel;

namespace {

class RecordingTest : public ::testing::Test {
protected:
    // The glx table is global: it is reset before filling, and again in TearDown so that later
    // tests don't inherit the recorder.
    void SetUp() override {
        glx_reset();
        glx_recorder_reset();
        glx_fill_table(GLX_OPENGL, recording_glx_lookup);
    }
    void TearDown() override { glx_reset(); }
    GlxRecorder& rec() { return glx_recorder(); }
};

TEST(MeshFiles, SharedPositionsWithTwoNormalsGiveTwoVertices) {
    const char* text =
        "# a corner of a box\n"
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv nan 0 1\n"
        "vn 0 0 1\nvn 0 1 0\n"
        "vt 0 0\n"
        "f 1//1 2//1 3//1\n"
        "f 1/1/2 2//2 4//2\r\n"
        "o ignored line\n";
    // Corners merge only when both position and normal match, so positions 1 and 2 appear twice.
    // Each vertex is six floats, position then normal: 3 * 6 + 4 is the y of vertex 3's normal.
    GraphicMeshResource m = GraphicMeshResource_parse(text);
    ASSERT_EQ(m.vertex_count(), 6u);  // 1,2,3 with normal 1; 1,2,4 with normal 2
    EXPECT_EQ(m.triangles, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_FLOAT_EQ(m.vertices[3 * 6 + 4], 1.0f);  // vertex 3's normal is (0, 1, 0)
    EXPECT_FLOAT_EQ(m.vertices[5 * 6 + 0], 0.0f);  // "nan" read as 0
    EXPECT_FLOAT_EQ(m.vertices[5 * 6 + 2], 1.0f);
}

TEST(MeshFiles, StraighteningAxisNormals) {
    const char* text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0.995 0.05 0\nvn 0.7 0.7 0\nvn 0 -0.999 0.01\n"
                       "f 1//1 2//2 3//3\n";
    // With 0.99 as the limit, a normal nearly along an axis snaps to it, sign kept: 0.995 gives 1
    // and -0.999 gives -1, while 0.7 stays.
    auto m = GraphicMeshResource_parse(text, 0.99);
    auto normal = [&](int v) { return std::vector<float>(&m.vertices[std::size_t(v) * 6 + 3], &m.vertices[std::size_t(v) * 6 + 6]); };
    EXPECT_EQ(normal(0), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(normal(1), (std::vector<float>{0.7f, 0.7f, 0}));
    EXPECT_EQ(normal(2), (std::vector<float>{0, -1, 0}));
}

TEST(MeshFiles, BadFilesFailWithTheLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"v 0 0\n", "mesh:1: expected three numbers"},
        {"v 0 0 x\n", "mesh:1: not a number: x"},
        {"v 0 0 0\nvn 0 0 1\nf 1//1 2//1 1//1\n", "mesh:3: index out of range: 2//1"},
        {"v 0 0 0\nvn 0 0 1\nf 1 1 1\n", "mesh:3: a face corner needs a normal: 1"},
        {"v 0 0 0\nvn 0 0 1\nf 1//1 1//1 1//1 1//1\n", "mesh:3: a face must be a triangle"},
    };
    for (auto c : cases) {
        try {
            GraphicMeshResource_parse(c.text);
            ADD_FAILURE() << c.text;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(GraphicMeshResource_Load("/nonexistent-folder/planet.obj"), Error);
}

TEST(MeshFiles, LoadsAFile) {
    auto file = std::filesystem::temp_directory_path() / ("korvel-mesh-" + std::to_string(::getpid()) + ".obj");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read.
    std::ofstream(file) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\n";
    auto m = GraphicMeshResource_Load(file);
    std::filesystem::remove(file);
    EXPECT_EQ(m.triangle_count(), 1u);
}

TEST_F(RecordingTest, MeshDrawTouchesTheMatrixOnlyWhenScaled) {
    GraphicMeshResource r{{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1}, {0, 1, 2}};
    GraphicMesh mesh(r);
    mesh.Draw();
    EXPECT_EQ(rec().counters.matrix_ops, 0);
    ASSERT_EQ(rec().draws.size(), 1u);
    EXPECT_EQ(rec().draws[0].vertex_type, GLX_BIT_POSITION | GLX_BIT_NORMAL);
    EXPECT_TRUE(rec().draws[0].indexed);
    EXPECT_EQ(rec().draws[0].count, 3);
    mesh.Draw(2.0);
    EXPECT_EQ(rec().count_calls("glxScalef"), 1);
    // The scaled draw must pop what it pushed, hence the depth of 0.
    EXPECT_EQ(rec().matrix_depth[GLX_MODELVIEW], 0);
    // One vertex makes 0 the only valid index, so the triangle's 1 must be refused by the
    // constructor.
    EXPECT_THROW(GraphicMesh(GraphicMeshResource{{0, 0, 0, 0, 0, 1}, {0, 0, 1}}), Error);
}

TEST(Trails, RingCapacity) {
    // The values fit 100 samples a second plus two, rounded up to a power of two: 1.27 gives 129,
    // so 256, while 1.0 gives 102, so 128.
    struct Case {
        double life;
        std::size_t capacity;
    } cases[] = {{1.5, 256}, {1.27, 256}, {1.0, 128}, {0.5, 64}, {0.0, 2}};
    for (auto c : cases) EXPECT_EQ(trail_capacity(c.life), c.capacity) << c.life;
}

TEST_F(RecordingTest, TrailFacesTheCameraFadesAndRetracts) {
    GraphicContext ctx;  // camera looks along +z
    double x = 0;
    bool alive = true;
    TrailParticle trail({.width = 0.2,
                         .f_pos = [&] { return Vec3{float(x), 0, 5}; },
                         .f_alive = [&] { return alive; },
                         .life_time = 0.1});
    EXPECT_EQ(trail.capacity(), 16u);
    for (int frame = 0; frame < 30; ++frame) {
        x += 0.1;
        trail(ctx, 0.01);
    }
    EXPECT_EQ(trail.sample_count(), 16u);  // the ring is full and wraps
    const GlxArray& s = trail.strip();
    ASSERT_GE(s.vertex_count, 4);
    // Samples come every 0.01 s, so at most 11 of the ring's 16 are young enough, with two
    // vertices each.
    EXPECT_LE(s.vertex_count, 2 * 11);  // ages 0 .. 0.1 only
    // Moving along x with the camera on z: the ribbon spreads along y by the half width.
    EXPECT_NEAR(s.vertices[1], 0.1, 1e-5);
    EXPECT_NEAR(s.vertices[6 + 1], -0.1, 1e-5);
    EXPECT_NEAR(s.vertices[2], 5, 1e-5);
    // Newest first, fading: alpha 1 at the head, lower further back.
    auto alpha = [&](int v) {
        // Float 3 of the six holds four packed colour bytes, not a number, so its bits are copied
        // out unchanged.
        float slot = s.vertices[std::size_t(v) * 6 + 3];
        std::uint32_t bits;
        std::memcpy(&bits, &slot, 4);
        return bits >> 24;  // OpenGL layout: R G B A in memory order
    };
    EXPECT_EQ(alpha(0), 255u);
    EXPECT_LT(alpha(s.vertex_count - 1), alpha(0));
    EXPECT_EQ(ctx.queued(0), 29u);  // the first frame has a single sample: nothing to draw
    ctx.flush();
    EXPECT_EQ(rec().draws.back().primitive, GLX_TRIANGLE_STRIP);
    EXPECT_EQ(rec().draws.back().vertex_type, GLX_BIT_POSITION | GLX_BIT_COLOR | GLX_BIT_TEXTURE);
    EXPECT_FALSE(rec().depth_mask == false);  // put back after the additive strip
    ctx.reset();

    alive = false;
    int before = trail.strip().vertex_count;
    trail(ctx, 0.5);  // half way back: a dead trail retracts in 1 / return_speed seconds
    EXPECT_LT(trail.strip().vertex_count, before);
    EXPECT_EQ(trail.sample_count(), 16u);  // no sample once dead
    // 0.5 + 0.6 passes the full second the retraction takes, so the strip is empty.
    trail(ctx, 0.6);
    EXPECT_TRUE(trail.is_finished());
    EXPECT_EQ(trail.strip().vertex_count, 0);
}

}  // namespace
