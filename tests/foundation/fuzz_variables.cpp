// Any bytes as the variables file: parsing must neither crash nor answer a key from text
// it rejected.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "foundation/config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ostringstream warnings;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    korvel::Variables v = korvel::Variables::parse(text, "fuzz/Korvel.var", warnings);
    korvel::Value lang = v.get("default-language");
    // Only the rejection of the whole file counts: other warnings quote the file's own words,
    // which may say anything.
    if (!lang.is_none() && warnings.str().find("*** Warning: ignoring the variables file") != std::string::npos)
        __builtin_trap();
    return 0;
}
