#include "platform/window/resources.hpp"

#include <map>
#include <mutex>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace korvel {
namespace {

struct Entry {
    RawU8Vector view;
    bool linked_in = false;  // part of the program file
};

struct Registry {
    std::mutex mutex;
    std::map<std::string, Entry, std::less<>> entries;
};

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
#if defined(__linux__)
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, entry] : r.entries) {
        // Only the whole pages inside the view, so that no neighbouring data is touched.
        if (!entry.linked_in || page == 0) continue;
        const RawU8Vector& view = entry.view;
        const auto begin = (std::uintptr_t(view.pointer()) + page - 1) / page * page;
        const auto end = (std::uintptr_t(view.pointer()) + view.size()) / page * page;
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
#endif
}

void clear_resources() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.entries.clear();
}

}  // namespace korvel
