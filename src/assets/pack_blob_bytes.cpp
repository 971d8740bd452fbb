#include <cstdint>
#include <span>

#include "assets/embedded_pack.hpp"

// Linked in by the assembler piece that includes korveldata.pak. Only this file, which goes
// wherever that piece goes, names its symbols: a program that referred to them itself would
// get its own copies of them when the pack comes from a shared library, placed in an order
// of the linker's choosing, and lose the bytes between them.
extern "C" const std::uint8_t korvel_pack_begin[];
extern "C" const std::uint8_t korvel_pack_end[];

namespace korvel {

std::span<const std::uint8_t> embedded_pack_bytes() { return {korvel_pack_begin, korvel_pack_end}; }

}  // namespace korvel
