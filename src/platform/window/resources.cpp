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

struct Registry {
    std::mutex mutex;
    std::map<std::string, RawU8Vector, std::less<>> views;
    std::map<std::string, bool, std::less<>> linked_in;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_resource(std::string_view name, std::span<const std::uint8_t> bytes, bool linked_in) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.views.insert_or_assign(std::string(name), RawU8Vector(bytes.data(), bytes.size(), nullptr));
    r.linked_in.insert_or_assign(std::string(name), linked_in);
}

std::optional<RawU8Vector> find_resource(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.views.find(name);
    if (it == r.views.end()) return std::nullopt;
    return it->second;
}

void release_resource_pages() {
#if defined(__linux__)
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, view] : r.views) {
        // Only the whole pages inside the view, so that no neighbouring data is touched.
        if (!r.linked_in[name] || page == 0) continue;
        const auto begin = (std::uintptr_t(view.pointer()) + page - 1) / page * page;
        const auto end = (std::uintptr_t(view.pointer()) + view.size()) / page * page;
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }
#endif
}

void clear_resources() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.views.clear();
    r.linked_in.clear();
}

}  // namespace korvel
