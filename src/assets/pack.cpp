/*
 * Finds a named entry in the pack directory and hands out its bytes once its range and checksum
 * have passed. extract_from_pakfile looks the name up, tries the table's cache, then reads the
 * pack file or takes a view of the pack in memory; on both routes a faulty entry goes through
 * report_once and answers nothing. PakTable matches entries_ and slots_ by position. Its mutex
 * guards the slots, but find() takes no lock, so filling must end before threads share the table.
 */
#include "assets/pack.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include "foundation/error.hpp"

namespace korvel {

AssetBytes own_bytes(std::vector<std::uint8_t> bytes) {
    // Moving the vector keeps its heap buffer, and the shared owner keeps that buffer alive for
    // the views.
    auto owner = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return AssetBytes(owner->data(), owner->size(), owner);
}

// ---- directory -------------------------------------------------------------------------

PakTable::PakTable(std::span<const PakDirectoryEntry> entries) {
    entries_.reserve(entries.size());
    for (const auto& e : entries) add(PakFile{e.name, e.size, e.offset, e.checksum});
}

void PakTable::add(PakFile entry) {
    std::lock_guard lock(mutex_);
    if (index_.contains(entry.name)) throw Error("duplicate asset pack entry: " + entry.name);
    // The position is the size before push_back; entries_ and slots_ grow together, so one index
    // serves both. Growth can move the entries, so pointers from find() do not survive a later
    // add.
    index_.emplace(entry.name, entries_.size());
    entries_.push_back(std::move(entry));
    slots_.emplace_back();
}

const PakFile* PakTable::find(std::string_view name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &entries_[found->second];
}

// Takes the largest padded end, so the order of offsets does not matter: offset 4 with size 5 ends
// at 9 and counts as 12.
std::uint64_t PakTable::pack_size() const {
    std::uint64_t end = 0;
    for (const auto& e : entries_) end = std::max(end, pack_align(e.offset + e.size));
    return end;
}

// The slot number comes from the entry's address, so a copy of a PakFile must not be passed here
// or to the slot methods.
std::size_t PakTable::index_of(const PakFile& entry) const {
    // Entries handed out by find() point into entries_.
    return static_cast<std::size_t>(&entry - entries_.data());
}

std::optional<AssetBytes> PakTable::cached(const PakFile& entry) const {
    std::lock_guard lock(mutex_);
    return slots_[index_of(entry)].data;
}

void PakTable::set_cached(const PakFile& entry, AssetBytes bytes) const {
    std::lock_guard lock(mutex_);
    slots_[index_of(entry)].data = std::move(bytes);
}

bool PakTable::first_report(const PakFile& entry) const {
    std::lock_guard lock(mutex_);
    // Reading and setting the flag under one lock lets just one of several threads report. The
    // flag covers the entry, whatever the fault.
    return !std::exchange(slots_[index_of(entry)].reported, true);
}

bool PakTable::verified_at(const PakFile& entry, const void* base) const {
    std::lock_guard lock(mutex_);
    return slots_[index_of(entry)].verified_base == base;
}

void PakTable::set_verified_at(const PakFile& entry, const void* base) const {
    std::lock_guard lock(mutex_);
    slots_[index_of(entry)].verified_base = base;
}

// ---- problems --------------------------------------------------------------------------

namespace {

std::mutex reporter_mutex;
AssetProblemReporter& reporter() {
    static AssetProblemReporter r;
    return r;
}

}  // namespace

void report_asset_problem(const std::string& message) {
    // The lock stays held while the reporter runs, so a reporter must not call this function or
    // set_asset_problem_reporter.
    std::lock_guard lock(reporter_mutex);
    if (reporter()) {
        reporter()(message);
    } else {
        std::fprintf(stderr, "korvel: %s\n", message.c_str());
    }
}

AssetProblemReporter set_asset_problem_reporter(AssetProblemReporter r) {
    std::lock_guard lock(reporter_mutex);
    return std::exchange(reporter(), std::move(r));
}

// ---- extraction ------------------------------------------------------------------------

namespace {

std::string source_name(const PackSource& source) {
    if (const auto* path = std::get_if<std::filesystem::path>(&source)) return path->string();
    return std::get<PackInMemory>(source).label;
}

void report_once(const PakTable& table, const PakFile& entry, const PackSource& source, const std::string& what) {
    if (!table.first_report(entry)) return;
    report_asset_problem("asset pack " + source_name(source) + ": entry " + entry.name + " " + what +
                         "; treating it as missing");
}

std::string range_text(const PakFile& entry) {
    return "(bytes " + std::to_string(entry.offset) + " to " + std::to_string(entry.offset + entry.size) + ")";
}

// Subtracts because offset + size could wrap: in a pack of 100 bytes, offset 96 leaves 4, so size
// 8 fails. The first test keeps the subtraction from going below zero.
bool fits(const PakFile& entry, std::uint64_t pack_size) {
    return entry.offset <= pack_size && entry.size <= pack_size - entry.offset;
}

std::optional<AssetBytes> extract_from_file(const std::filesystem::path& path, const PakTable& table,
                                            const PakFile& entry, bool cache) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open asset pack " + path.string() + ": " + std::strerror(errno));
    in.seekg(0, std::ios::end);
    const auto file_size = static_cast<std::uint64_t>(in.tellg());
    const PackSource source = path;
    if (!fits(entry, file_size)) {
        report_once(table, entry, source,
                    range_text(entry) + " lies past the end of the pack (" + std::to_string(file_size) + " bytes)");
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(entry.size);
    in.seekg(static_cast<std::streamoff>(entry.offset));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!in) {
        report_once(table, entry, source, range_text(entry) + " could not be read");
        return std::nullopt;
    }
    if (pack_checksum(bytes) != entry.checksum) {
        report_once(table, entry, source, "is corrupt (its checksum does not match the directory)");
        return std::nullopt;
    }
    AssetBytes result = own_bytes(std::move(bytes));
    // Stored only after the checksum matched, so later calls can return the cached bytes
    // unchecked.
    if (cache) table.set_cached(entry, result);
    return result;
}

std::optional<AssetBytes> extract_from_memory(const PackSource& source, const PakTable& table, const PakFile& entry) {
    const AssetBytes& pack = std::get<PackInMemory>(source).bytes;
    if (!fits(entry, pack.size())) {
        report_once(table, entry, source,
                    range_text(entry) + " lies past the end of the pack (" + std::to_string(pack.size()) + " bytes)");
        return std::nullopt;
    }
    AssetBytes bytes = subraw_u8vector(pack, entry.offset, entry.offset + entry.size);
    // A view is checked once per pack in memory; it cannot change afterwards.
    if (!table.verified_at(entry, pack.pointer())) {
        if (pack_checksum(bytes.bytes()) != entry.checksum) {
            report_once(table, entry, source, "is corrupt (its checksum does not match the directory)");
            return std::nullopt;
        }
        // Set on success only: a corrupt entry is checked again on each call, though reported
        // once. The mark is the pack's address, so a pack at another address is checked afresh.
        table.set_verified_at(entry, pack.pointer());
    }
    return bytes;
}

}  // namespace

std::optional<AssetBytes> extract_from_pakfile(const PackSource& source, const PakTable& table, std::string_view name,
                                               bool cache) {
    const PakFile* entry = table.find(name);
    if (!entry) return std::nullopt;
    // The cache is asked before the source is looked at. The memory route never fills it, so
    // `cache` has no effect there.
    if (auto kept = table.cached(*entry)) return kept;
    if (const auto* path = std::get_if<std::filesystem::path>(&source)) {
        return extract_from_file(*path, table, *entry, cache);
    }
    return extract_from_memory(source, table, *entry);
}

}  // namespace korvel
