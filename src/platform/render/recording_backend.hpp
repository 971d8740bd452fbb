// The recording back end: answers every name of the drawing interface without any GL and
// writes down what it was asked to do. Tests read its counters and state; headless runs
// draw into it. Its colour layout is OpenGL's, so arrays built under it are valid under
// the OpenGL back end.
//
// There is one recorder per process, as there is one GL context: the entries the lookup
// answers act on glx_recorder(). glx_recorder_reset() starts a fresh one.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/glx.hpp"
#include "platform/render/glx_matrix.hpp"

namespace korvel {

struct GlxCounters {
    int draws = 0;          // glxDrawArray and glxDrawRect calls
    int vertices = 0;       // vertices sent by them (the index count for indexed draws)
    int state_changes = 0;  // enable/disable, blend, alpha, depth, shading, texture, light and pixel-store state
    int matrix_ops = 0;     // matrix mode, stack, load and multiply calls
    int clears = 0;
    int texture_uploads = 0;  // glxTexImage2D calls
    int swaps = 0;            // glxSwapBuffers, when the recorder offers it
};

// One level of a texture as it was uploaded, rows packed tightly.
struct RecordedTexImage {
    unsigned texture = 0;
    unsigned target = 0;
    int level = 0;
    unsigned internal_format = 0;
    int width = 0, height = 0;
    unsigned format = 0, type = 0;
    std::vector<std::uint8_t> pixels;  // empty when the upload had no pixels
};

// The lighting and texturing state a draw's colour depends on, from OpenGL's initial values.
struct RecordedLighting {
    GlxColor model_ambient{0.2f, 0.2f, 0.2f, 1};
    GlxColor material_ambient{0.2f, 0.2f, 0.2f, 1}, material_diffuse{0.8f, 0.8f, 0.8f, 1};
    GlxColor light0_ambient{0, 0, 0, 1}, light0_diffuse{1, 1, 1, 1};
    int tex_env_mode = int(GLX_MODULATE);
};
struct RecordedDraw {
    unsigned primitive = 0;
    unsigned vertex_type = 0;
    int vertex_size = 0;
    int count = 0;  // vertices, or indices when indexed
    bool indexed = false;
    std::vector<float> first_vertex;  // the floats of the first vertex drawn
    unsigned texture = 0;             // bound when it was drawn
    GlxColor color;                   // the current vertex colour when it was drawn
    std::uint32_t caps = 0;           // bits of recorded_caps (below) that were enabled
    bool light0 = false;              // GLX_LIGHT0 enabled
    RecordedLighting lighting;
};

// What a drawn triangle's corner became: its position after the model-view matrix, its
// packed colour (the vertex colour's when the draw had none of its own) and its texture
// coordinates (0 when the draw had none).
struct RecordedVertex {
    float x = 0, y = 0, z = 0;
    std::uint32_t colour = 0;
    float u = 0, v = 0;
};

// The state a draw was made in, as far as it decides how its pixels blend.
struct RecordedDrawState {
    unsigned texture = 0;
    std::uint32_t caps = 0;  // bits of recorded_caps that were enabled
    unsigned blend_src = 0, blend_dst = 0;
    bool depth_mask = true;
    // Changes of the projection and texture matrices so far (GlxRecorder::other_matrix_changes):
    // draws with equal numbers were made under the same projection.
    int other_matrix_changes = 0;
    // The divisor of the reduced-resolution target drawn into; 0 for the frame itself.
    int reduced = 0;
    friend bool operator==(const RecordedDrawState&, const RecordedDrawState&) = default;
};
// The capabilities a RecordedDrawState tells apart, in bit order.
inline constexpr unsigned recorded_caps[] = {GLX_BLEND,    GLX_ALPHA_TEST,    GLX_DEPTH_TEST,    GLX_TEXTURE_2D,
                                             GLX_LIGHTING, GLX_TEXTURE_GEN_S, GLX_TEXTURE_GEN_T, GLX_CULL_FACE};

// One draw call as triangles, when the recorder captures geometry.
struct RecordedGeometry {
    RecordedDrawState state;
    std::vector<RecordedVertex> triangles;  // three corners a triangle, in the order drawn
    // The laying of a reduced-resolution target over the frame: the whole viewport, no
    // triangles of its own.
    bool whole_viewport = false;
};

class GlxRecorder {
public:
    // ---- configuration, read when the window layer starts and opens
    std::string version = "2.1 Korvel recording back end";
    std::string extensions = "GL_SGIS_generate_mipmap GL_ARB_texture_non_power_of_two";
    std::string vendor = "Korvel";
    std::string renderer = "recording";
    bool offers_swap_buffers = false;  // answer glxSwapBuffers (as a Direct3D back end would)
    int swap_answer = 0;               // what that glxSwapBuffers answers
    int available_texture_memory = 0x40000000;
    bool offers_reduced_target = true;  // glxBeginReducedTarget answers 1 (while not in one)

    // ---- what was asked
    GlxCounters counters;
    std::vector<std::string_view> calls;  // the name of every entry called, in order
    std::vector<RecordedTexImage> uploads;
    std::vector<RecordedDraw> draws;
    // With capture_geometry, every draw is also kept whole as triangles (costly: tests).
    bool capture_geometry = false;
    std::vector<RecordedGeometry> geometry;

    // ---- state
    GlxColor clear_color;
    GlxColor vertex_color;  // the last glxColor4f
    RecordedLighting lighting;
    double clear_depth = 1.0;
    bool depth_mask = true;
    std::set<unsigned> enabled;
    unsigned matrix_mode = GLX_MODELVIEW;
    std::map<unsigned, int> matrix_depth;  // by matrix mode: entries pushed
    std::vector<GlxMatrix> model_view{GlxMatrix{}};  // the model-view stack, current last
    unsigned blend_src = GLX_ONE, blend_dst = 0;
    int other_matrix_changes = 0;  // calls that changed the projection or texture matrix
    unsigned bound_texture = 0;
    std::set<unsigned> live_textures;
    std::map<std::pair<unsigned, unsigned>, int> texture_parameters;  // (texture, pname)
    std::map<unsigned, std::map<int, RecordedTexImage>> texture_levels;
    int unpack_alignment = 4;
    int pack_alignment = 4;
    unsigned read_buffer = GLX_BACK;
    int swap_interval = 0;
    int color_blind_mode = 0;
    int viewport[4] = {0, 0, 0, 0};
    int reduced_divisor = 0;  // while drawing into a reduced-resolution target
    unsigned error = 0;  // the next glxGetError answer
    bool context_current = false;

    // The frame glxReadPixels reads: RGBA bytes, bottom row first. A colour clear fills it.
    int frame_width = 0, frame_height = 0;
    std::vector<std::uint8_t> frame;
    void resize_frame(int width, int height);
    void set_pixel(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255);

    bool is_enabled(unsigned cap) const { return enabled.count(cap) != 0; }
    int count_calls(std::string_view name) const;
    // The uploads of one texture, in upload order.
    std::vector<const RecordedTexImage*> uploads_of(unsigned texture) const;

    unsigned next_texture = 1;
};

GlxRecorder& glx_recorder();
void glx_recorder_reset();

// The recording back end's lookup: the 53 table names, every window and context name
// except glxSetPixelFormat and glxChangeDisplaySettings (glxSwapBuffers only when the
// recorder offers it), "glxReadPixels", "glxFlush", "glxBeginReducedTarget" and
// "glxEndReducedTarget".
GlxProc recording_glx_lookup(const char* name);

// Bytes per pixel of a pixel format (GLX_RGBA 4, GLX_RGB 3, luminance-alpha 2,
// GLX_ALPHA and GLX_LUMINANCE 1), 0 for formats the recorder does not know.
int glx_format_components(unsigned format);

}  // namespace korvel
