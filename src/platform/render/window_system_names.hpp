// The shapes of the window and context entries that a back end's lookup answers for the
// window layer (glxCreateContext, glxSwapBuffers, ...). They are not in the entry table:
// only the window layer asks for them, once, when it starts.
//
// "Device" is the native window handle the window layer's window system answers; a
// context is whatever the back end makes for it.
#pragma once

#include "platform/render/glx.hpp"

namespace korvel {

using GlxCreateContextFn = void* (*)(void* device);
using GlxMakeCurrentFn = int (*)(void* device, void* context);  // 1 done, 0 failed
using GlxDeleteContextFn = int (*)(void* context);
// The same renaming look-up as the back end's window-system lookup: glxSwapIntervalEXT
// finds the window system's swap-interval entry once a context is current.
using GlxGetProcAddressFn = GlxProc (*)(const char* name);
using GlxSwapBuffersFn = int (*)();  // presents; answers the GLX_RELOAD_TEXTURES... bits
using GlxSwapIntervalFn = int (*)(int interval);
using GlxGetSwapIntervalFn = int (*)();
using GlxGetExtensionsStringEXTFn = const char* (*)();
using GlxGetExtensionsStringARBFn = const char* (*)(void* device);
// Replaces the window system's own pixel-format choice when a back end offers it.
using GlxSetPixelFormatFn = int (*)(int red, int green, int blue, int alpha, int depth, int stencil, int fullscreen);
// Replaces the window system's own display-mode reset when a back end offers it; a null
// mode means "back to the desktop mode".
struct GlxDisplayMode {
    int width = 0, height = 0, bits = 0, refresh = 0;
};
using GlxChangeDisplaySettingsFn = int (*)(const GlxDisplayMode* mode);

// The window system's extensions as the window-system extension strings name them.
inline constexpr const char* WSI_EXT_SWAP_CONTROL = "WSI_EXT_swap_control";

// Reads the pixels of the current read buffer: rows of width * components bytes, each row
// padded to the pack alignment, bottom row first. Answered by the back ends under the name
// "glxReadPixels" (format GLX_RGB or GLX_RGBA, type GLX_UNSIGNED_BYTE).
using GlxReadPixelsFn = void (*)(int x, int y, int width, int height, unsigned format, unsigned type, void* pixels);
// Waits until everything drawn so far is in the buffers ("glxFlush").
using GlxFlushFn = void (*)();

}  // namespace korvel
