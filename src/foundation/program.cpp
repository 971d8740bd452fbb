/*
 * Takes the folder from program_path(), falling back to the current folder, then to "." if that
 * fails too.
 */
#include "foundation/program.hpp"

#include <system_error>

namespace korvel {

std::filesystem::path program_folder() {
    auto p = program_path();
    if (p.empty()) {
        std::error_code ec;
        auto here = std::filesystem::current_path(ec);
        return ec ? std::filesystem::path(".") : here;
    }
    return p.parent_path();
}

}  // namespace korvel
