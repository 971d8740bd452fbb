/*
 * Puts the linked-in pack within reach of look-ups: its bytes go in as a program resource and its
 * directory into the shared pack table, under one call_once, so a concurrent caller returns only
 * when both are in place.
 */
#include "assets/embedded_pack.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

#include "assets/asset_pack.hpp"
#include "platform/window/resources.hpp"

namespace korvel {

// Written by korvel-assets dump from the same pack.
extern const PakDirectoryEntry korvel_pack_directory[];
extern const std::size_t korvel_pack_directory_size;

std::span<const PakDirectoryEntry> embedded_pack_directory() { return {korvel_pack_directory, korvel_pack_directory_size}; }

void register_embedded_pack() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_resource("KORVELDATA", embedded_pack_bytes(), /*linked_in=*/true);
        install_pack_directory(embedded_pack_directory());
    });
}

}  // namespace korvel
