// The layer check: every #include of a source tree against a table of allowed directories.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace korvel::layers {

// Each directory with the directories it may use, closed over what those may use.
struct LayerTable {
    std::map<std::string, std::set<std::string>> allowed;

    // The table's directory that holds `dir` (the longest key that is `dir` or a parent of
    // it), or "" when no line of the table covers it.
    std::string layer_of(const std::string& dir) const;
};

// Reads "dir: below below ..." lines, bottom-up; '#' starts a comment. Throws
// std::runtime_error naming the line for a directory listed twice or a name that has no
// line above the one that uses it (which also rules out loops).
LayerTable read_table(const std::filesystem::path& file);

struct Violation {
    std::string file;  // relative to the tree's root
    int line = 0;
    std::string message;
};

// Every quoted #include in the .hpp/.cpp/.h files under `root` whose directory lies in a
// layer the including file's layer may not use, and every file in no layer at all.
std::vector<Violation> check_tree(const std::filesystem::path& root, const LayerTable& table);

}  // namespace korvel::layers
