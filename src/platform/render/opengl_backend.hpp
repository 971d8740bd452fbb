// The OpenGL back end's two lookups and the pieces of it that can be checked without a
// context.
#pragma once

#include <string_view>

#include "platform/render/glx.hpp"

namespace korvel {

// The back end's lookup: the 53 table names, "glxReadPixels", "glxFlush",
// "glxBeginReducedTarget" and "glxEndReducedTarget" (framebuffer objects), and through
// the window-system lookup the window and context names.
GlxProc opengl_glx_lookup(const char* name);

// The window-system lookup: a name of 4 to 255 characters has its "glx" prefix replaced
// by "wsi"; wsiGetProcAddress, wsiCreateContext, wsiMakeCurrent and wsiDeleteContext
// answer at once, every other name only while a context is current (the swap-interval
// and extension-string entries), and then only when the window system has it.
GlxProc opengl_window_system_lookup(const char* name);

// The projection glxPerspective multiplies by, column after column; false (and m left
// alone) for a degenerate field of view, aspect or depth range.
bool opengl_perspective_matrix(double fovy_degrees, double aspect, double near_plane, double far_plane, double m[16]);

// The rotation angle of glxPivotv4fv3f: acos(w) * 114.59156 degrees, w clamped to [-1, 1].
double opengl_pivot_angle_degrees(float w);

// Whether name (non-empty, no blank) occurs as a whole word of a space-separated list.
bool opengl_has_extension(const char* extensions, std::string_view name);

// Lets the once-only warnings print again (tests only).
void opengl_reset_warnings();

}  // namespace korvel
