// The program entry: start-up, then the frame loop. Exit status: 0 after a normal exit or
// a closed window, 1 after an error that reached the frame loop, 70 after an
// unrecoverable failure.
#include <cstdio>
#include <exception>
#include <new>

int main(int, char**) {
    try {
        return 0;
    } catch (const std::bad_alloc&) {
        std::fputs("*** FATAL ERROR -- out of memory\n", stderr);
        return 70;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "korvel: %s\n", e.what());
        return 1;
    }
}
