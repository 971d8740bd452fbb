/*
 * Finds the bytes of a named asset in an embedded pack, in the pack file on disk or in a loose
 * file below the options' folder. Lookups run through locate, which takes one snapshot of the
 * options and tries the sources in order; extract then turns a loose path into bytes. A mutex
 * guards the options pointer and the flag that limits complaints about an unusable pack. The
 * directory table has to be filled before names can be found in the pack file, and cache_all can
 * then load its entries ahead of the first lookup.
 */
#include "assets/asset_pack.hpp"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <utility>

#include "assets/pack_tools.hpp"
#include "foundation/config.hpp"
#include "foundation/error.hpp"
#include "platform/window/resources.hpp"

namespace korvel {

// Accepts only relative, slash-separated paths of at least two parts that start with "data".
// "data/images/a.png" passes as data, images, a.png; "data" alone, "/data/a", "data//a", "data/"
// and "data/../a" are refused.
bool is_safe_asset_path(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t start = 0;
    bool first = true;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (first && (part != "data" || slash == std::string_view::npos)) return false;
        first = false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

AssetPack::AssetPack(const PakTable& table, AssetPackOptions options)
    : table_(table), options_(std::make_shared<const AssetPackOptions>(std::move(options))) {}

// The lock covers only the copy of the pointer. A caller keeps its snapshot alive and unchanged
// even if set_options installs another one meanwhile.
std::shared_ptr<const AssetPackOptions> AssetPack::options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

AssetPackOptions AssetPack::set_options(AssetPackOptions options) {
    auto next = std::make_shared<const AssetPackOptions>(std::move(options));
    std::lock_guard lock(mutex_);
    // This is a copy, not a move, because other threads may still be reading the old options
    // through their snapshots.
    AssetPackOptions previous = *options_;
    options_ = std::move(next);
    // New options may name another folder, so an unusable pack may be reported once more.
    reported_no_pack_ = false;
    return previous;
}

std::filesystem::path AssetPack::pack_file() const { return options()->folder / "korveldata.pak"; }

namespace {

std::optional<AssetBytes> resource_of(const AssetPackOptions& options) {
    // A supplied callback has the last word: the embedded resource is not consulted after it.
    if (options.resource) return options.resource();
    if (auto view = find_resource("KORVELDATA")) return *view;
    return std::nullopt;
}

}  // namespace

bool AssetPack::has_resource() const { return resource_of(*options()).has_value(); }

std::optional<std::filesystem::path> AssetPack::loose_file(std::string_view name) const {
    return loose_file(*options(), name);
}

std::optional<std::filesystem::path> AssetPack::loose_file(const AssetPackOptions& options,
                                                           std::string_view name) const {
    // The check must come before the join, since appending an absolute path with the / operator
    // would discard the folder.
    if (!is_safe_asset_path(name)) {
        report_asset_problem("refusing the asset path \"" + std::string(name) +
                             "\": loose files must lie below the data folder");
        return std::nullopt;
    }
    std::filesystem::path path = options.folder / std::filesystem::path(std::string(name));
    std::error_code error;
    // The error_code overload does not throw on a file system error; such a file counts as absent.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path;
}

std::optional<AssetBytes> AssetPack::from_pack(const AssetPackOptions& options, std::string_view name,
                                               bool cache) const {
    // An embedded pack replaces the one on disk entirely: a name it cannot supply is not looked
    // for in the pack file.
    if (auto resource = resource_of(options)) {
        return extract_from_pakfile(PackInMemory{*resource}, table_, name, cache);
    }
    if (const PakFile* entry = table_.find(name)) {
        if (auto kept = table_.cached(*entry)) return kept;  // read once at start-up
    } else {
        // A name outside the directory leaves before the disk is touched, so it never triggers a
        // complaint about the pack.
        return std::nullopt;
    }
    const std::filesystem::path file = options.folder / "korveldata.pak";
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        // A developer tree may run from loose files alone: say once that there is no pack.
        return pack_unusable("no asset pack: the program has no embedded pack and " + file.string() +
                             " does not exist; only loose files can be found");
    }
    if (error || !std::filesystem::is_regular_file(status)) {
        return pack_unusable("the asset pack " + file.string() + " is not a regular file; only loose files can be found");
    }
    try {
        return extract_from_pakfile(file, table_, name, cache);
    } catch (const Error& e) {
        // Turning the error into an empty result lets locate go on to the loose files.
        return pack_unusable(std::string(e.what()) + "; only loose files can be found");
    }
}

// Reports the reason at most once for each set of options, whichever caller meets the problem
// first. The test and the setting of the flag happen under the lock, so two threads cannot both
// report. Returning nullopt lets a caller report and leave in one statement.
std::nullopt_t AssetPack::pack_unusable(const std::string& why) const {
    std::lock_guard lock(mutex_);
    if (!std::exchange(reported_no_pack_, true)) report_asset_problem(why);
    return std::nullopt;
}

namespace {

bool use_filesystem(const AssetPackOptions& options) {
    if (options.use_filesystem) return options.use_filesystem();
    return debug_value(debug_switch::files_use_filesystem).truthy();
}

}  // namespace

AssetPack::Location AssetPack::locate(std::string_view name, bool cache) const {
    // One snapshot serves the whole lookup, so a concurrent set_options cannot mix the folder of
    // one set with the switches of another.
    const auto opts = options();
    if (use_filesystem(*opts)) {
        if (auto loose = loose_file(*opts, name)) return *loose;
    }
    if (auto bytes = from_pack(*opts, name, cache)) return *bytes;
    // Loose files are the last resort even when the switch that puts them first is off.
    if (auto loose = loose_file(*opts, name)) return *loose;
    return std::monostate{};
}

// A pack hit already holds bytes and is moved out; a loose hit is only a path, so its file is read
// here on every call.
std::optional<AssetBytes> AssetPack::extract(std::string_view name, bool cache) const {
    Location where = locate(name, cache);
    if (auto* bytes = std::get_if<AssetBytes>(&where)) return std::move(*bytes);
    if (auto* loose = std::get_if<std::filesystem::path>(&where)) return own_bytes(file_to_u8vector(*loose));
    return std::nullopt;
}

// Returns how many entries are held in the cache afterwards, including those cached earlier. An
// embedded pack gives 0, as nothing needs reading from disk. A missing pack file also gives 0 and
// is not reported here; the first lookup that needs it does that.
std::size_t AssetPack::cache_all() const {
    const auto opts = options();
    if (resource_of(*opts)) return 0;
    const std::filesystem::path file = opts->folder / "korveldata.pak";
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (status.type() == std::filesystem::file_type::not_found) return 0;
    if (error || !std::filesystem::is_regular_file(status)) {
        pack_unusable("the asset pack " + file.string() + " is not a regular file; only loose files can be found");
        return 0;
    }
    // One read of the file, as far as the directory reaches; every entry is then a checked
    // view of it. Bytes past that are no entry's, and a file far larger than the game's pack
    // (a wrong or sparse file) must not take the memory of its whole size.
    const std::uint64_t expected = table_.pack_size();
    const std::uintmax_t on_disk = std::filesystem::file_size(file, error);
    // If the size cannot be determined, this check is skipped and the read is still attempted.
    if (!error && on_disk > expected)
        report_asset_problem("the asset pack " + file.string() + " is larger than its directory (" + std::to_string(on_disk) +
                             " of " + std::to_string(expected) + " bytes); the bytes past " + std::to_string(expected) +
                             " are not read");
    AssetBytes bytes;
    try {
        bytes = own_bytes(read_file_start(file, expected));
    } catch (const Error& e) {
        pack_unusable(std::string(e.what()) + "; only loose files can be found");
        return 0;
    }
    // A cut-off pack is told in one line, not once for every entry it lost.
    if (bytes.size() < expected) {
        report_asset_problem("the asset pack " + file.string() + " is truncated (" + std::to_string(bytes.size()) +
                             " of " + std::to_string(expected) +
                             " bytes); the entries past its end are looked for as loose files");
        for (const auto& entry : table_.entries())
            if (entry.offset + entry.size > bytes.size()) (void)table_.first_report(entry);
    }
    // The buffer is moved into the source, so its size must not be consulted after this line.
    const PackSource whole = PackInMemory{std::move(bytes), file.string()};
    std::size_t kept = 0;
    for (const auto& entry : table_.entries()) {
        if (table_.cached(entry)) {
            ++kept;
            continue;
        }
        // An entry that yields nothing is left uncached and uncounted, and the loop goes on with
        // the rest.
        if (auto bytes = extract_from_pakfile(whole, table_, entry.name)) {
            table_.set_cached(entry, std::move(*bytes));
            ++kept;
        }
    }
    return kept;
}

PakTable& korvel_data_pakfile_table() {
    static PakTable table;
    return table;
}

// Adds to the shared table used by asset_pack(); from_pack finds no pack-file entry for a name
// until this has run.
void install_pack_directory(std::span<const PakDirectoryEntry> entries) {
    PakTable& table = korvel_data_pakfile_table();
    for (const auto& e : entries) table.add(PakFile{e.name, e.size, e.offset, e.checksum});
}

AssetPack& asset_pack() {
    // Calling the table function here constructs the table before the pack, so at exit it is also
    // destroyed after it.
    static AssetPack pack(korvel_data_pakfile_table());
    return pack;
}

std::vector<std::uint8_t> file_to_u8vector(const std::filesystem::path& path) { return read_whole_file(path); }

void u8vector_to_file(std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
    // Existing content is discarded on opening, so a write that fails later does not leave the old
    // file intact.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw Error("cannot write " + path.string() + ": " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();  // the last bytes are written, and can fail, only here
    if (!out) throw Error("cannot write " + path.string());
}

}  // namespace korvel
