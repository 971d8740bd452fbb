// Counts heap allocations made through operator new and through Bullet's allocator, so a
// benchmark can report how many allocations one update makes.
#pragma once

#include <cstdint>

namespace korvel::bench {

std::uint64_t allocations();

}  // namespace korvel::bench
