/* Preloaded into a program by side-by-side.sh: counts its SDL_GL_SwapWindow calls and, at
 * most four times a second, writes "frames seconds" (the count and the monotonic clock) at
 * the start of the file named by KORVEL_FRAME_COUNT_FILE, so that a reader can take the
 * frames of any interval without stopping the program. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(void* window);

void SDL_GL_SwapWindow(void* window) {
    static swap_fn real = 0;
    static long frames = 0;
    static double last_written = 0.0;
    static int fd = -2;
    if (!real) real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    ++frames;
    if (fd == -2) {
        const char* file = getenv("KORVEL_FRAME_COUNT_FILE");
        fd = file ? open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    if (fd < 0) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double t = (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    if (t - last_written < 0.25) return;
    last_written = t;
    /* Fixed width, so that every write covers the whole of the previous one. */
    char line[64];
    const int n = snprintf(line, sizeof line, "%20ld %20.6f\n", frames, t);
    if (n > 0 && pwrite(fd, line, (size_t)n, 0) < 0) fd = -1;
}
