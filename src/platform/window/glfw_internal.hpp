// What the image path (texture upload, snapshots) reads of the window layer's state.
// Not for the game.
#pragma once

#include "platform/render/window_system_names.hpp"

namespace korvel {

struct GlfwUploadState {
    bool initialised = false;
    bool opened = false;
    int gl_major = 0, gl_minor = 0;
    bool has_generate_mipmap = false;
    int width = 0, height = 0;
    // Entries the window layer took from the drawing interface when it started.
    void (*tex_image_2d)(unsigned, int, unsigned, int, int, int, unsigned, unsigned, const void*) = nullptr;
    void (*tex_parameteri)(unsigned, unsigned, int) = nullptr;
    void (*pixel_storei)(unsigned, int) = nullptr;
    void (*get_tex_parameteriv)(unsigned, unsigned, int*) = nullptr;
    void (*get_integerv)(unsigned, int*) = nullptr;
    int (*get_superlow_resolution)() = nullptr;
    GlxReadPixelsFn read_pixels = nullptr;
    GlxFlushFn flush = nullptr;
    void (*read_buffer)(unsigned) = nullptr;
};

GlfwUploadState glfw_upload_state();

}  // namespace korvel
