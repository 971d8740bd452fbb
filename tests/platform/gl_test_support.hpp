// For tests that make real GL contexts under the leak checker. The system's GL driver
// keeps a few allocations for the life of the process and is unloaded when SDL lets go of
// it, after which the leak checker can no longer tell whose they were. Keeping the
// driver's libraries loaded lets the suppressions in gl_lsan.supp name them.
#pragma once

#include <dlfcn.h>

namespace korvel {

inline void keep_gl_drivers_loaded() {
    static const bool once = [] {
        for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGL.so.1", "libGLX.so.0", "libGLX_mesa.so.0",
                                "libGLdispatch.so.0", "libglapi.so.0", "libgbm.so.1", "libLLVM-15.so.1",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
        return true;
    }();
    (void)once;
}

}  // namespace korvel
