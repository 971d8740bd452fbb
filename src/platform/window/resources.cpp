/*
 * Keeps one process-wide table from name to byte view; registering, finding, clearing and dropping
 * pages each hold its mutex throughout, and a lookup hands out a copy of the stored view.
 */
#include "platform/window/resources.hpp"

#include <map>
#include <mutex>
#include <string>

#include "foundation/program.hpp"

namespace korvel {
namespace {

struct Entry {
    RawU8Vector view;
    bool linked_in = false;  // part of the program file
};

struct Registry {
    std::mutex mutex;
    // The transparent comparison lets find take a string_view without building a std::string.
    std::map<std::string, Entry, std::less<>> entries;
};

// Built at the first call, so a block registered from another file's static initialiser finds the
// table ready.
Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_resource(std::string_view name, std::span<const std::uint8_t> bytes, bool linked_in) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.insert_or_assign(std::string(name), Entry{RawU8Vector(bytes.data(), bytes.size(), nullptr), linked_in});
}

std::optional<RawU8Vector> find_resource(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(name);
    if (it == r.entries.end()) return std::nullopt;
    return it->second.view;
}

void release_resource_pages() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, entry] : r.entries)
        if (entry.linked_in) release_linked_pages(entry.view.pointer(), entry.view.size());
}

void clear_resources() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.clear();
}

}  // namespace korvel
