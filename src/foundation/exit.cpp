/*
 * Routes exit requests through one process-wide handler slot.
 */
#include "foundation/exit.hpp"

#include <cstdlib>
#include <utility>

namespace korvel {

namespace {
// Built on first use, so it works even during static initialisation.
ExitHandler& handler() {
    static ExitHandler h;
    return h;
}
}  // namespace

void set_exit_handler(ExitHandler h) { handler() = std::move(h); }

void request_exit(int status) {
    if (auto& h = handler()) {
        h(status);
        return;
    }
    std::exit(status);
}

}  // namespace korvel
