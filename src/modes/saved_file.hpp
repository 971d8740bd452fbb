// The saved-data file Korvel.cnf: the whole saved content (profiles, current profile,
// options) in the serialized encoding, scrambled with a fixed key, in
// $XDG_DATA_HOME/Velmirant/Korvel/user-data/.
//
// Nothing a player has saved is lost to a crash or a bad byte:
// - a save writes a temporary file in the same folder, flushes it to disk, keeps the
//   previous file as Korvel.cnf.bak and renames the new one over Korvel.cnf, so the file
//   is always the old content or the new one;
// - every save has a temporary of its own, so saves at the same moment never meet;
// - a load checks the structure and every option's type and range; a file that cannot be
//   read is moved aside (never deleted), the backup is tried, and the player is told once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "modes/local_data.hpp"

namespace korvel {

inline constexpr const char* saved_data_file_name = "Korvel.cnf";
inline constexpr const char* saved_data_backup_suffix = ".bak";
// Held by the running game for its whole run: a second game on the same folder reads the
// saved data but never writes it, and tells the player (SavedData-InUse).
inline constexpr const char* saved_data_lock_name = "Korvel.lock";

// The saved-data file; empty when no home folder can be found (nothing is then saved).
std::filesystem::path saved_data_path();

// b[i] := b[i] + key[i mod 1024] (add) or - key[...] (subtract), modulo 256.
void scramble(std::span<std::uint8_t> bytes, bool add);

// What the readers of stored profile fields expect, by field name: a stored field whose key
// is (mode field version) or the bare name, and whose value fails its check, is dropped at
// load, so no later reader meets a value of the wrong kind. Fields not named are kept as
// they are. The layers that read the fields (the session's statistics) hand theirs down.
using SavedFieldCheck = std::function<bool(const Value&)>;
using SavedFieldKinds = std::map<std::string, SavedFieldCheck, std::less<>>;

// The checks the game's own load applies; set before the first use of the game's data.
void set_saved_field_kinds(SavedFieldKinds kinds);

// The file's bytes for data (encoded, then scrambled). Throws korvel::Error when data
// holds a value the encoding cannot hold.
std::vector<std::uint8_t> encode_saved_data(const SavedData& data);
// The content of a file's bytes, or nothing when they do not hold saved data. Options of
// a known name whose value has the wrong type or range, and profile fields that fail their
// check in kinds, are dropped (their default applies) and named in dropped. Reading has a
// budget proportional to the bytes: values that share structure and would expand past it,
// or running out of memory while reading, make the bytes unreadable.
std::optional<SavedData> decode_saved_data(std::span<const std::uint8_t> bytes, std::string* why = nullptr,
                                           std::vector<std::string>* dropped = nullptr,
                                           const SavedFieldKinds* kinds = nullptr);

// What the start-up load found.
struct SavedDataLoad {
    enum class Source { defaults, file, backup };
    Source source = Source::defaults;
    SavedData data;
    // The files that could not be read, under the names they were moved to.
    std::vector<std::filesystem::path> moved_aside;
    // The text tag to tell the player once, when something could not be read:
    // SavedData-Restored, SavedData-Reset (the unreadable files set aside),
    // SavedData-NotSetAside (new players, but an unreadable file is still in its place) or
    // SavedData-Repaired (some fields left out).
    std::optional<std::string> notice;
};
// Anything but a regular file (a FIFO, a folder, a device) is unreadable and is set aside
// without being opened for reading in a way that could wait.
// With read_only, nothing is moved: the folder belongs to another running game.
SavedDataLoad load_saved_data(const std::filesystem::path& file, const SavedFieldKinds& kinds = {}, bool read_only = false);

// Writes data as the file, keeping the previous file as the backup. Answers false (the old
// file untouched) when any step fails.
bool save_saved_data(const std::filesystem::path& file, const SavedData& data);

// The game's saved data, loaded from saved_data_path() on first use and saved there. The
// first use takes the folder for the run (see saved_data_lock_name).
KorvelLocalData& the_korvel_local_data();
// The notice of the start-up load, answered once: later calls answer nothing. Besides the
// load's own, SavedData-InUse: another game holds the folder, and SavedData-NoFolder: the
// folder cannot be made. In both, nothing will be saved, and no save is tried (not_tried).
std::optional<std::string> take_saved_data_notice();
// Replaces the game's saved data with the content of file (tests and tools).
void reload_the_korvel_local_data(const std::filesystem::path& file);

namespace saved_file_testing {
// Called with a growing step number at every point of a save where a crash could happen.
using StepHook = void (*)(int step);
void set_step_hook(StepHook hook);
}  // namespace saved_file_testing

}  // namespace korvel
