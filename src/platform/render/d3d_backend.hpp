// The two Direct3D back ends of the drawing interface: the same fixed-function emulation of
// the OpenGL behaviour the game relies on (matrix stacks, lights and material, texture
// names, sphere-map generation, OpenGL colour and enumeration values), over the device
// interface of d3d_device.hpp, once for the version 9 device (GLX_DX9) and once for the
// version 8 device (GLX_DX8 and GLX_DX7). Each keeps one device in module state, answers
// the window layer's context, swap and pixel-format names, handles a lost device inside
// glxSwapBuffers and can draw the previous frame as a background.
//
// Main thread only.
#pragma once

#include "platform/render/d3d_device.hpp"
#include "platform/render/glx.hpp"

namespace korvel {

// The back ends' lookups: the 53 table names and the 14 window and context names.
GlxProc d3d9_glx_lookup(const char* name);
GlxProc d3d8_glx_lookup(const char* name);

// The system a back end makes its devices with: the installed one, else the system's own
// (d3d::native_system). Installing null goes back to the system's own.
void d3d_install_system(d3d::Version version, d3d::System* system);
// Whether a device of that version can be asked for at all here.
bool d3d_available(d3d::Version version);

// Releases the device, if any, and forgets every piece of the back end's module state
// (tests only).
void d3d_backend_reset(d3d::Version version);

// The back end's swap result and primitive rules, for the tests that check them alone.
// Triangles a draw of n vertices (or indices) makes: n / 3 for a list, n - 2 for a strip
// or a fan, and none when that is not positive or the primitive is not one of the three.
int d3d_primitive_count(unsigned glx_primitive, int n);

}  // namespace korvel
