// The program's embedded resources: named blocks of bytes linked into the executable (the
// asset pack is "KORVELDATA"). Whoever links a block registers it once at start-up; readers
// find it by name. Safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/window/byte_view.hpp"

namespace korvel {

// Registers bytes under name. The bytes must stay valid for the rest of the process (they
// normally are a linked-in object). Registering a name again replaces it; views already
// handed out keep pointing at the old bytes. `linked_in` says the bytes are part of the
// program file (read-only pages the system can read again), which release_resource_pages
// may drop; other memory is never touched by it.
void register_resource(std::string_view name, std::span<const std::uint8_t> bytes, bool linked_in = false);

// A view of the resource with its real size, or nothing when no such resource exists. The
// same name answers the same view every time.
std::optional<RawU8Vector> find_resource(std::string_view name);

// Hands back the resident pages of every resource registered as linked in: read-only pages of
// the program file, which the system reads again when they are next touched, so nothing a
// view shows changes. For after a burst of reading (textures decoded, sounds loaded) whose
// bytes are not needed resident. Does nothing where the system cannot drop such pages.
void release_resource_pages();

// Forgets every registration (tests only).
void clear_resources();

}  // namespace korvel
