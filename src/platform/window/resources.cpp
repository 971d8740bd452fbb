#include "platform/window/resources.hpp"

#include <map>
#include <mutex>
#include <string>

namespace korvel {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, RawU8Vector, std::less<>> views;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void register_resource(std::string_view name, std::span<const std::uint8_t> bytes) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.views.insert_or_assign(std::string(name), RawU8Vector(bytes.data(), bytes.size(), nullptr));
}

std::optional<RawU8Vector> find_resource(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.views.find(name);
    if (it == r.views.end()) return std::nullopt;
    return it->second;
}

void clear_resources() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.views.clear();
}

}  // namespace korvel
