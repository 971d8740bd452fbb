/* Preloaded into a program by side-by-side.sh: counts its SDL_GL_SwapWindow calls and, at
 * most four times a second, writes "frames seconds" (the count and the monotonic clock) at
 * the start of the file named by KORVEL_FRAME_COUNT_FILE, so that a reader can take the
 * frames of any interval without stopping the program.
 * With KORVEL_FRAME_TIMES_FILE set, it also appends the time at which each swap returned,
 * one line a swap, to that file: the wall clock in seconds (the clock `date +%s.%N` reads,
 * so that the script can mark its own moments, a click, the measured seconds, on the same
 * line), written out with the count, so that the file is at most a quarter of a second
 * behind the program. The difference of two neighbouring lines is one frame's time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

typedef void (*swap_fn)(void* window);

static double clock_seconds(clockid_t clock) {
    struct timespec now;
    clock_gettime(clock, &now);
    return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
}

/* The swap times not yet written. A line is at most 24 bytes; at a few thousand frames a
 * second a quarter of a second fits, and a full buffer is written at once anyway. */
static char times[1 << 16];
static size_t times_used = 0;
static int times_fd = -2;

static void write_times(void) {
    if (times_fd < 0 || times_used == 0) return;
    size_t done = 0;
    while (done < times_used) {
        const ssize_t n = write(times_fd, times + done, times_used - done);
        if (n <= 0) { times_fd = -1; break; }
        done += (size_t)n;
    }
    times_used = 0;
}

static void log_swap_time(void) {
    if (times_fd == -2) {
        const char* file = getenv("KORVEL_FRAME_TIMES_FILE");
        times_fd = file ? open(file, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644) : -1;
    }
    if (times_fd < 0) return;
    if (sizeof times - times_used < 32) write_times();
    const int n = snprintf(times + times_used, sizeof times - times_used, "%.6f\n",
                           clock_seconds(CLOCK_REALTIME));
    if (n > 0) times_used += (size_t)n;
}

void SDL_GL_SwapWindow(void* window) {
    static swap_fn real = 0;
    static long frames = 0;
    static double last_written = 0.0;
    static int fd = -2;
    if (!real) real = (swap_fn)dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    if (real) real(window);
    ++frames;
    log_swap_time();
    if (fd == -2) {
        const char* file = getenv("KORVEL_FRAME_COUNT_FILE");
        fd = file ? open(file, O_WRONLY | O_CREAT | O_TRUNC, 0644) : -1;
    }
    const double t = clock_seconds(CLOCK_MONOTONIC);
    if (t - last_written < 0.25) return;
    last_written = t;
    write_times();
    if (fd < 0) return;
    /* Fixed width, so that every write covers the whole of the previous one. */
    char line[64];
    const int n = snprintf(line, sizeof line, "%20ld %20.6f\n", frames, t);
    if (n > 0 && pwrite(fd, line, (size_t)n, 0) < 0) fd = -1;
}
