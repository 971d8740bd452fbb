// Window systems that report no foreign destruction: a destroyed window closes through
// the usual close request.
#include "platform/window/window_watch.hpp"

namespace korvel::x_errors {

void install() {}
void watch(SDL_Window*) {}
void drain() {}
void forget() {}
void uninstall() {}
bool window_gone() { return false; }

}  // namespace korvel::x_errors
