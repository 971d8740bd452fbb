/*
 * Checks a source tree's quoted includes against a table of which directories may use which.
 * read_table turns the text table into a map from each directory to everything it may reach,
 * direct or indirect, and throws on a malformed line. check_tree then maps both the including file
 * and the included path to a layer through layer_of, and collects violations instead of stopping
 * at the first.
 */
#include "layers.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace korvel::layers {

namespace fs = std::filesystem;

// Finds the nearest listed ancestor by cutting one trailing component at a time: with only "gfx"
// listed, "gfx/gl/util" becomes "gfx/gl", then "gfx". The deepest entry wins, so a subdirectory
// can have its own line. An empty result means no match; it can't be a real key, since read_table
// stores only non-empty words.
std::string LayerTable::layer_of(const std::string& dir) const {
    std::string d = dir;
    while (true) {
        if (allowed.count(d)) return d;
        auto slash = d.rfind('/');
        if (slash == std::string::npos) return "";
        d.resize(slash);
    }
}

LayerTable read_table(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read the layer table " + file.string());
    LayerTable table;
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) {
        text = text.substr(0, text.find('#'));
        auto colon = text.find(':');
        std::istringstream words(text.substr(0, colon));
        std::string dir;
        // Blank and comment-only lines end here, before the colon is demanded.
        if (!(words >> dir)) continue;
        std::string where = file.string() + ":" + std::to_string(number) + ": ";
        if (colon == std::string::npos) throw std::runtime_error(where + "expected 'directory: below ...'");
        if (table.allowed.count(dir)) throw std::runtime_error(where + dir + " is listed twice");
        // The table reads bottom-up: a directory names only directories on earlier lines, so
        // one pass closes the uses and no loop can be written.
        std::set<std::string> all;
        std::istringstream below(text.substr(colon + 1));
        for (std::string b; below >> b;) {
            auto lower = table.allowed.find(b);
            if (lower == table.allowed.end()) throw std::runtime_error(where + b + " has no line above " + dir);
            all.insert(b);
            // The lower set is already complete, so copying it suffices: after "gfx: base", the
            // line "app: gfx" gives app both gfx and base.
            all.insert(lower->second.begin(), lower->second.end());
        }
        // Stored only after its names are resolved, so a directory that names itself is rejected
        // too.
        table.allowed[dir] = std::move(all);
    }
    return table;
}

std::vector<Violation> check_tree(const fs::path& root, const LayerTable& table) {
    static const std::regex include_line(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        auto ext = entry.path().extension();
        if (entry.is_regular_file() && (ext == ".hpp" || ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
    }
    // Directory iteration order is unspecified; sorting keeps the report stable between runs.
    std::sort(files.begin(), files.end());
    std::vector<Violation> found;
    for (const fs::path& path : files) {
        std::string file = path.lexically_relative(root).generic_string();
        std::string dir = path.parent_path().lexically_relative(root).generic_string();
        std::string layer = table.layer_of(dir);
        if (layer.empty()) {
            found.push_back({file, 0, "its directory " + dir + " has no line in the layer table"});
            continue;
        }
        const auto& may_use = table.allowed.at(layer);
        std::ifstream in(path);
        std::string text;
        std::smatch m;
        for (int number = 1; std::getline(in, text); ++number) {
            if (!std::regex_search(text, m, include_line)) continue;
            std::string included = m[1];
            auto slash = included.rfind('/');
            if (slash == std::string::npos) continue;  // beside the including file
            // The included path is looked up as if written from the root, not from the including
            // file's directory.
            std::string target = table.layer_of(included.substr(0, slash));
            // A path that names no layer is not ours (a generated or system header).
            if (target.empty() || target == layer || may_use.count(target)) continue;
            found.push_back({file, number, "includes \"" + included + "\" from " + target + ", which " + layer +
                                                " may not use"});
        }
    }
    return found;
}

}  // namespace korvel::layers
