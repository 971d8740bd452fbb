// The draw batcher: while the graphic context runs its layers, it stands between the
// drawing procedures and the back end, so that the hundreds of small sprites, sparks,
// arcs and trails of a frame reach the driver as a few large vertex arrays.
//
// It takes the drawing interface's table over. Small triangle draws without lighting
// (glxDrawRect, and glxDrawArray of triangles, strips and fans without normals) are not
// sent: their corners are taken through the model-view matrix, kept on the CPU, coloured
// with the vertex colour when they have none, and collected into one array per drawing
// state (texture, blending, depth writes, enabled capabilities). State calls are only
// noted; the driver gets a state change when an array that needs it is drawn. Model-view
// matrix calls go through at once and are followed on the CPU, and the collected arrays
// are drawn with an identity model-view, so their corners need no matrix of their own.
// Every other call (lit meshes, uploads, copies, projection changes, queries) first draws
// what was collected and brings the driver to the state asked for so far, then goes
// through: the picture is the one the calls would have drawn one by one.
//
// Order. The arrays of a layer are drawn in the order their draws were asked for, except
// where the order cannot show: a run of consecutive additive draws (they add light and
// write no depth, so any order gives the same sum) is grouped by state. A layer may allow
// more (BatchOrder::additive_last, for the game's depth-tested 3D layers): its additive
// draws wait until its other draws are done, grouped by state; the blended draws keep
// their order among themselves.
//
// Main thread only; one batcher is active at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/glx.hpp"
#include "platform/render/glx_matrix.hpp"

namespace korvel {

enum class BatchOrder {
    // As asked, with only the runs of consecutive additive draws grouped: the exact picture.
    as_queued,
    // Additive draws after the layer's other draws. In a layer drawn with depth test this
    // changes only the semi-transparent rims where an additive sprite lies under a nearer
    // blended one.
    additive_last,
};

// What the driver is known to hold when the batcher starts: the model-view matrix (the
// camera's) and the capabilities and settings Graphic::BeginDrawing has just set.
struct BatchStart {
    GlxMatrix model_view;
    bool model_view_selected = true;  // the current matrix mode is the model-view
    bool lighting = false, blend = true, alpha_test = true, depth_test = true, depth_mask = true;
    unsigned depth_func = GLX_LEQUAL;
    unsigned alpha_func = GLX_GREATER;
    float alpha_ref = 0.0f;
};

struct BatchCounts {
    int draws_asked = 0;    // draw calls the drawing procedures made
    int draws_batched = 0;  // of those, collected into arrays
    int draws_sent = 0;     // draw calls the back end received
};

class DrawBatcher {
public:
    DrawBatcher();
    ~DrawBatcher();
    DrawBatcher(const DrawBatcher&) = delete;
    DrawBatcher& operator=(const DrawBatcher&) = delete;

    // Takes the table over. Does nothing when another batcher is active or the table is empty.
    void begin(const BatchStart& start);
    // The order rule for what is drawn until the next end_layer().
    void set_order(BatchOrder order);
    // Draws what was collected (the end of a layer: layers never mix).
    void end_layer();
    // Draws what was collected and gives the driver the state the calls asked for, before a
    // call that goes to the back end outside the table.
    void settle();
    // Draws what was collected, gives the driver the state the calls asked for, and gives
    // the table back.
    void end();
    bool is_active() const { return active_; }
    const BatchCounts& counts() const { return counts_; }

    struct Impl;

private:
    Impl* impl_;
    bool active_ = false;
    BatchCounts counts_;
};

}  // namespace korvel
