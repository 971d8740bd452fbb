// The asset pack built into the program (target korvel_pack_embedded): the pack itself,
// registered as the resource "KORVELDATA", and its directory.
#pragma once

#include <cstdint>
#include <span>

#include "assets/pack_layout.hpp"

namespace korvel {

// Registers the built-in pack and installs its directory in the program's pack table. Call
// once at start-up, before any asset is looked up; later calls do nothing.
void register_embedded_pack();

// The built-in pack's bytes and its directory, as linked in.
std::span<const std::uint8_t> embedded_pack_bytes();
std::span<const PakDirectoryEntry> embedded_pack_directory();

}  // namespace korvel
