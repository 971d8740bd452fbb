// Linux: the running program's own file, through the link the kernel keeps for it.
#include <system_error>

#include "foundation/program.hpp"

namespace korvel {

std::filesystem::path program_path() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

}  // namespace korvel
