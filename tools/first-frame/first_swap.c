/* Preloaded into the program by korvel-first-frame: on the first SDL_GL_SwapWindow, writes
 * the monotonic clock (nanoseconds, 8 bytes) to the file descriptor named by
 * KORVEL_FIRST_SWAP_FD, then swaps as the program asked. Later swaps only swap. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(void* window);

void SDL_GL_SwapWindow(void* window) {
    static swap_fn real = 0;
    static int reported = 0;
    if (!real) real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    if (!reported) {
        reported = 1;
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t ns = (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
        const char* fd = getenv("KORVEL_FIRST_SWAP_FD");
        if (fd) {
            ssize_t written = write(atoi(fd), &ns, sizeof ns);
            (void)written;
        }
    }
}
