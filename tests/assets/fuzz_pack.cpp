// Fuzzes the pack reader with a made-up directory over made-up pack bytes, and the loose-file
// name check with made-up names: nothing may read outside the pack or accept a name that
// leaves the data folder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "assets/asset_pack.hpp"
#include "assets/pack.hpp"

namespace {

std::uint32_t take32(const std::uint8_t*& p, std::size_t& n) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4 && n > 0; ++i, --n) v |= std::uint32_t(*p++) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    static const bool quiet = [] {
        set_asset_problem_reporter([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const std::uint8_t* p = data;
    std::size_t n = size;
    const int entries = *p++ % 9;
    --n;
    PakTable table;
    for (int i = 0; i < entries; ++i) {
        const std::uint32_t entry_size = take32(p, n) % 100000, offset = take32(p, n), checksum = take32(p, n);
        table.add(PakFile{"data/e" + std::to_string(i), entry_size, offset, checksum});
    }
    // The rest: a name to check, then the pack.
    const std::size_t name_length = n > 0 ? std::min<std::size_t>(*p % 64, n - 1) : 0;
    if (n > 0) ++p, --n;
    const std::string name(reinterpret_cast<const char*>(p), std::min(name_length, n));
    p += name.size();
    n -= name.size();
    if (is_safe_asset_path(name)) {
        // Accepted names start with data/ and have only ordinary parts.
        if (name.rfind("data/", 0) != 0 || name.find('\\') != std::string::npos || name.find('\0') != std::string::npos) __builtin_trap();
        std::size_t start = 0;
        while (start <= name.size()) {
            const std::size_t slash = std::min(name.find('/', start), name.size());
            const std::string part = name.substr(start, slash - start);
            if (part.empty() || part == "." || part == "..") __builtin_trap();
            start = slash + 1;
        }
    }
    const AssetBytes pack(p, n, nullptr);
    for (const auto& entry : table.entries()) {
        if (auto bytes = extract_from_pakfile(PackInMemory{pack}, table, entry.name)) {
            if (bytes->pointer() < p || bytes->pointer() + bytes->size() > p + n) __builtin_trap();
        }
    }
    return 0;
}
