#include "assets/pack_tools.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>

#include "foundation/error.hpp"

namespace korvel {

void walk_directory(const std::filesystem::path& folder, const std::function<void(const std::string&)>& visit) {
    std::vector<std::filesystem::directory_entry> children(std::filesystem::directory_iterator(folder), {});
    std::sort(children.begin(), children.end(),
              [](const auto& a, const auto& b) { return a.path().filename().string() < b.path().filename().string(); });
    for (const auto& child : children) {
        const std::string path = folder.string() + "/" + child.path().filename().string();
        if (child.is_directory()) {
            walk_directory(path, visit);
        } else if (child.is_regular_file()) {
            visit(path);
        } else {
            throw Error("unknown file type for file: " + path);
        }
    }
}

std::vector<PakFile> create_pakfile_table(std::span<const PackInput> inputs) {
    std::vector<PakFile> table;
    table.reserve(inputs.size());
    std::uint64_t position = 0;
    for (const auto& input : inputs) {
        table.push_back(PakFile{input.name, input.size, position, input.checksum});
        position = pack_align(position + input.size);
    }
    return table;
}

void assemble_pakfile(std::span<const PakFile> table, std::ostream& out,
                      const std::function<std::vector<std::uint8_t>(const PakFile&)>& bytes_of) {
    std::uint64_t position = 0;
    for (const auto& entry : table) {
        if (entry.offset != position) {
            throw Error("pack table out of order at " + entry.name + ": offset " + std::to_string(entry.offset) +
                        ", expected " + std::to_string(position));
        }
        const std::vector<std::uint8_t> bytes = bytes_of(entry);
        if (bytes.size() != entry.size || pack_checksum(bytes) != entry.checksum) {
            throw Error("file changed since its pack table was made: " + entry.name);
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        position += bytes.size();
        const std::uint64_t aligned = pack_align(position);
        out.write(pack_fill.data(), static_cast<std::streamsize>(aligned - position));
        position = aligned;
    }
    if (!out) throw Error("could not write the asset pack");
}

void write_pakfile(std::span<const PakFile> table, const std::filesystem::path& path,
                   const std::function<std::vector<std::uint8_t>(const PakFile&)>& bytes_of) {
    const std::filesystem::path part = path.string() + ".part";
    const auto fail = [&](const std::string& what) {
        const int reason = errno;
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw Error(what + " " + part.string() + (reason != 0 ? ": " + std::string(std::strerror(reason)) : ""));
    };
    errno = 0;
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) fail("cannot create");
    try {
        assemble_pakfile(table, out, bytes_of);
    } catch (const Error&) {
        if (!out) fail("could not write the asset pack to");
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw;
    }
    // The stream keeps its last bytes until it is closed, and only then can the write fail.
    out.close();
    if (!out) fail("could not write the asset pack to");
    std::error_code error;
    std::filesystem::rename(part, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw Error("could not put the asset pack in place as " + path.string() + ": " + error.message());
    }
}

namespace {

std::string cpp_string_literal(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            static const char* hex = "0123456789abcdef";
            const auto u = static_cast<unsigned char>(c);
            quoted += "\\x";
            quoted += hex[u >> 4];
            quoted += hex[u & 15];
            quoted += "\"\"";  // ends the escape so a following hex digit is not swallowed
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

}  // namespace

void dump_pakfile_table(std::span<const PakFile> table, std::ostream& out, std::string_view table_name) {
    const std::string name(table_name);
    out << "// The directory of the asset pack, written by korvel-assets dump. Do not edit.\n"
        << "#include <cstddef>\n#include <string_view>\n\n#include \"assets/pack_layout.hpp\"\n\n"
        << "static_assert(korvel::pakfile_type_id == std::string_view(" << cpp_string_literal(pakfile_type_id)
        << "),\n              \"this directory was written for another pack record layout\");\n\n"
        << "namespace korvel {\n\n"
        << "extern const PakDirectoryEntry " << name << "[];\n"
        << "extern const std::size_t " << name << "_size;\n\n"
        << "const PakDirectoryEntry " << name << "[] = {\n";
    for (const auto& e : table) {
        char checksum[16];
        std::snprintf(checksum, sizeof checksum, "0x%08xu", e.checksum);
        out << "    {" << cpp_string_literal(e.name) << ", " << e.size << "u, " << e.offset << "u, " << checksum
            << "},\n";
    }
    if (table.empty()) out << "    {\"\", 0u, 0u, 0u},\n";  // C++ has no empty arrays
    out << "};\nconst std::size_t " << name << "_size = " << table.size() << ";\n\n}  // namespace korvel\n";
}

std::vector<std::uint8_t> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path.string() + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error("cannot read " + path.string());
    return bytes;
}

std::vector<std::uint8_t> read_file_start(const std::filesystem::path& path, std::uint64_t max_size) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path.string() + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    // Read in pieces, so that the memory taken follows what the file really holds.
    constexpr std::size_t piece = 1 << 20;
    while (bytes.size() < max_size && in) {
        const std::size_t at = bytes.size();
        bytes.resize(at + std::size_t(std::min<std::uint64_t>(piece, max_size - at)));
        in.read(reinterpret_cast<char*>(bytes.data() + at), std::streamsize(bytes.size() - at));
        bytes.resize(at + std::size_t(in.gcount()));
    }
    if (in.bad()) throw Error("cannot read " + path.string());
    return bytes;
}

std::vector<PackInput> pack_inputs_below(const std::filesystem::path& root) {
    std::vector<PackInput> inputs;
    const std::string base = (root / "data").string();
    walk_directory(base, [&](const std::string& path) {
        const auto bytes = read_whole_file(path);
        inputs.push_back(PackInput{"data" + path.substr(base.size()), bytes.size(), pack_checksum(bytes)});
    });
    return inputs;
}

}  // namespace korvel
