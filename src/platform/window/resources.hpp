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
// handed out keep pointing at the old bytes.
void register_resource(std::string_view name, std::span<const std::uint8_t> bytes);

// A view of the resource with its real size, or nothing when no such resource exists. The
// same name answers the same view every time.
std::optional<RawU8Vector> find_resource(std::string_view name);

// Forgets every registration (tests only).
void clear_resources();

}  // namespace korvel
