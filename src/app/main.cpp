// The program entry. Exit status: 0 after a normal exit or a closed window, 1 after an
// error that reached the frame loop, 70 after an unrecoverable failure.
#include <cstdio>
#include <exception>
#include <new>

#include "app/startup.hpp"
#include "assets/embedded_pack.hpp"
#include "foundation/error.hpp"
#include "foundation/program.hpp"

int main(int argc, char** argv) {
    // The frame loop reports its own errors; these catch what fails around it.
    korvel::keep_freed_memory();
    try {
        return korvel::run_korvel(argc, argv, korvel::register_embedded_pack);
    } catch (const korvel::FatalError& e) {
        std::fprintf(stderr, "*** FATAL ERROR -- %s\n", e.what());
        return 70;
    } catch (const std::bad_alloc&) {
        std::fputs("*** FATAL ERROR -- out of memory\n", stderr);
        return 70;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "*** ERROR -- %s\n", e.what());
        return 1;
    }
}
