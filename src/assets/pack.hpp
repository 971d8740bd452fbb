// Reading the asset pack: the directory table and the extraction of one entry from a pack
// file or a pack in memory (layout in assets/pack_layout.hpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "assets/pack_layout.hpp"
#include "platform/window/byte_view.hpp"

namespace korvel {

// Entry bytes travel as read-only views (RawU8Vector): a file read into memory owns its
// bytes through the view's owner, a view into the embedded pack copies nothing. Copies share
// the storage, and nobody can change what another reader sees.
using AssetBytes = RawU8Vector;

// Takes the bytes over as a view that owns them.
AssetBytes own_bytes(std::vector<std::uint8_t> bytes);

// The directory: asset path -> entry, in pack order, with a cache of entries kept in memory.
// Filled before it is shared; lookups, the cache and the reports are then safe from any
// thread.
class PakTable {
public:
    PakTable() = default;
    explicit PakTable(std::span<const PakDirectoryEntry> entries);
    PakTable(const PakTable&) = delete;
    PakTable& operator=(const PakTable&) = delete;

    // Appends an entry; an entry of the same name replaces the earlier one's position.
    void add(PakFile entry);
    const PakFile* find(std::string_view name) const;
    const std::vector<PakFile>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    // Bytes up to the end of the last entry's fill (the whole pack's length).
    std::uint64_t pack_size() const;

    std::optional<AssetBytes> cached(const PakFile& entry) const;
    void set_cached(const PakFile& entry, AssetBytes bytes) const;

    // True the first time it is asked about this entry and fault: the reader reports each
    // broken entry once, not on every retry.
    bool first_report(const PakFile& entry) const;
    // Whether the entry's checksum has been checked against the in-memory pack at `base`.
    bool verified_at(const PakFile& entry, const void* base) const;
    void set_verified_at(const PakFile& entry, const void* base) const;

private:
    struct Slot {
        std::optional<AssetBytes> data;
        bool reported = false;
        const void* verified_base = nullptr;
    };
    std::size_t index_of(const PakFile& entry) const;

    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<PakFile> entries_;
    std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
    mutable std::mutex mutex_;
    mutable std::vector<Slot> slots_;
};

// A whole pack in memory: the embedded resource, or a pack file read whole.
struct PackInMemory {
    AssetBytes bytes;
    std::string label = "the embedded asset pack";  // names the pack in problem reports
};

// Where a pack's bytes come from: the path of a pack file, or the pack in memory.
using PackSource = std::variant<std::filesystem::path, PackInMemory>;

// Where problems with the pack and loose files are reported: one line each, to standard
// error unless replaced (tests capture them). Safe from any thread.
void report_asset_problem(const std::string& message);
using AssetProblemReporter = std::function<void(const std::string&)>;
// Installs a reporter (nullptr restores standard error) and answers the previous one.
AssetProblemReporter set_asset_problem_reporter(AssetProblemReporter reporter);

// The bytes of entry `name` of the pack in `source`, or nullopt when the directory has no
// such entry. From a pack file the entry is read and, with `cache`, kept in the table so that
// later extractions read nothing; from memory it is a view that copies nothing. An entry that
// lies past the end of the pack or does not match its checksum is reported once, naming the
// entry and the pack, and answers nullopt. A pack file that cannot be opened throws
// korvel::Error with the system's reason.
std::optional<AssetBytes> extract_from_pakfile(const PackSource& source, const PakTable& table,
                                               std::string_view name, bool cache = false);

}  // namespace korvel
