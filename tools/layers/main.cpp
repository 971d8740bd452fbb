// korvel-layers TABLE ROOT: lists every #include under ROOT that the layer table does not
// allow, as "file:line: ..." on standard error, and exits 1 when there is one.
#include <cstdio>
#include <exception>

#include "layers.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvel-layers TABLE ROOT\n");
        return 2;
    }
    try {
        auto table = korvel::layers::read_table(argv[1]);
        auto found = korvel::layers::check_tree(argv[2], table);
        for (const auto& v : found) std::fprintf(stderr, "%s:%d: %s\n", v.file.c_str(), v.line, v.message.c_str());
        if (!found.empty()) {
            std::fprintf(stderr, "%zu include(s) against the layer table %s\n", found.size(), argv[1]);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
