// For tests that make real GL contexts under the leak checker. The system's GL driver
// keeps a few allocations for the life of the process and is unloaded when SDL lets go of
// it, after which the leak checker can no longer tell whose they were. Keeping the
// driver's libraries loaded lets the suppressions in gl_lsan.supp name them.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define KORVEL_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVEL_LEAK_CHECKED 1
#endif
#endif
#ifdef KORVEL_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace korvel {

#ifdef KORVEL_LEAK_CHECKED
// The leak checker's own check at exit stops every thread of the process while the GL
// driver's exit handlers are ending its worker threads, and a thread caught ending now and
// then crashed the checker ("Tracer caught signal 11"), failing a program whose tests had all
// passed. The check runs instead once every test has ended and its objects are gone, with
// the driver's threads still at rest; the one at exit then does nothing.
class LeakCheckAfterTheTests : public ::testing::Environment {
    void TearDown() override { __lsan_do_leak_check(); }
};
inline ::testing::Environment* const leak_check_after_the_tests =
    ::testing::AddGlobalTestEnvironment(new LeakCheckAfterTheTests);
#endif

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
