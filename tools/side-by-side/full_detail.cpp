// korvel-full-detail: writes the saved data of a fresh home folder (the one $XDG_DATA_HOME
// names) as a first start has it, and one option more, the frame-rate test's answer
// "ignore", so that a game measured there keeps its full picture. On a busy machine the
// test would otherwise lower the texture detail by itself, quietly, and the run would not
// be the one meant.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "modes/local_data.hpp"
#include "modes/saved_file.hpp"
#include "signals/value.hpp"

int main() {
    using namespace korvel;
    const std::filesystem::path file = saved_data_path();
    if (file.empty()) {
        std::fprintf(stderr, "korvel-full-detail: no folder for saved data (set XDG_DATA_HOME or HOME)\n");
        return 1;
    }
    if (std::filesystem::exists(file)) {
        std::fprintf(stderr, "korvel-full-detail: %s exists; this is for a fresh folder only\n", file.string().c_str());
        return 1;
    }
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    SavedData data = KorvelLocalData::defaults();
    data.options.emplace_back("AutoResolution", Value(Symbol{"ignore"}));
    return save_saved_data(file, data) ? 0 : 1;
}
