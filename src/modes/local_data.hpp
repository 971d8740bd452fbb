// The machine's saved data in memory: the player profiles with their progress, the
// current profile, and the options. Options are value signals, so sound, text, rendering
// and window code follow a change at once; changing one does not save by itself. Every
// save writes the whole of it through one saver (the saved file, see saved_file.hpp).
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "signals/signal.hpp"
#include "signals/value.hpp"

namespace korvel {

class KorvelLocalPlayersList;
using BestOf = std::function<Value(const Value&, const Value&)>;
struct BestEntry;

// The whole saved content, as written and read.
struct SavedProfile {
    std::string name;
    std::vector<std::pair<Value, Value>> fields;  // (key . value), keys compared structurally
    friend bool operator==(const SavedProfile&, const SavedProfile&) = default;
};
struct SavedData {
    std::vector<SavedProfile> players;
    std::optional<std::string> current_player_name;  // nullopt: no current profile
    std::vector<std::pair<std::string, Value>> options;
    friend bool operator==(const SavedData&, const SavedData&) = default;
};

// Writes the whole content; answers true when it was stored.
using Saver = std::function<bool(const SavedData&)>;

// What a save did: stored the data, was tried and failed, or was not tried at all because
// this run keeps nothing (the data has no saver; the player was told so when it was read).
// It tests true only when the data was stored; only a failed one is news for the player.
class SaveResult {
public:
    enum Kind { stored, failed, not_tried };
    constexpr SaveResult(Kind kind) : kind_(kind) {}
    explicit operator bool() const { return kind_ == stored; }
    bool is_failed() const { return kind_ == failed; }
    Kind kind() const { return kind_; }
    friend bool operator==(SaveResult, SaveResult) = default;

private:
    Kind kind_;
};

// One player profile.
class KorvelLocalPlayer {
public:
    const std::string& name() const { return name_; }
    // The stored value of key, or default_value.
    Value field(const Value& key, const Value& default_value = Value(false)) const;
    // Stores value when it differs from the stored one, then calls on_change.
    void set_field(const Value& key, Value value, const std::function<void()>& on_change = {});
    // The profiles list's best-value operations, reached through a profile.
    std::optional<BestEntry> field_best(const Value& key, const BestOf& best) const;
    std::vector<BestEntry> field_best_vector(const Value& key, const BestOf& best,
                                             std::optional<std::size_t> nb_entries = std::nullopt) const;
    // Writes the whole saved data.
    SaveResult save();

    const std::vector<std::pair<Value, Value>>& fields() const { return fields_; }

private:
    friend class KorvelLocalPlayersList;
    KorvelLocalPlayer(KorvelLocalPlayersList& owner, SavedProfile saved);
    const std::pair<Value, Value>* find(const Value& key) const;

    KorvelLocalPlayersList* owner_;
    std::string name_;
    std::vector<std::pair<Value, Value>> fields_;
    std::unordered_map<std::string, std::size_t> index_;  // printed key -> position in fields_
};

// The operations the player manager works through.
struct PlayersManagement {
    using Callback = std::function<void()>;
    using ErrorCallback = std::function<void(const std::string& message_tag)>;
    std::function<std::vector<std::string>()> list_player_names;
    std::function<void(const std::string& name, Callback success, ErrorCallback error)> add;
    std::function<void(const std::string& name, Callback success, ErrorCallback error)> remove;
    std::function<void(const std::string& old_name, const std::string& new_name, Callback success, ErrorCallback error)>
        rename;
    std::function<void(const std::string& name)> select;
};

// The text tag of the error given for a name already used (ignoring case).
inline constexpr const char* name_already_exists_tag = "Error-NameAlreadyExists";

class KorvelLocalPlayersList {
public:
    KorvelLocalPlayersList(const KorvelLocalPlayersList&) = delete;
    KorvelLocalPlayersList& operator=(const KorvelLocalPlayersList&) = delete;

    // The current profile; nullptr only when every profile was removed.
    KorvelLocalPlayer* current_player();
    const KorvelLocalPlayer* current_player() const;
    const std::optional<std::string>& current_player_name() const { return current_; }
    // The profile of that exact name, or nullptr.
    KorvelLocalPlayer* find(const std::string& name);

    // Calls f with the player manager's operations over this list.
    void manage(const std::function<void(const PlayersManagement&)>& f);

    std::vector<std::string> list_player_names() const;
    // A new profile goes to the front of the list. A name equal to another ignoring case
    // calls error with name_already_exists_tag and changes nothing.
    void add(const std::string& name, const PlayersManagement::Callback& success = {},
             const PlayersManagement::ErrorCallback& error = {});
    // Renaming the current profile keeps it current.
    void rename(const std::string& old_name, const std::string& new_name, const PlayersManagement::Callback& success = {},
                const PlayersManagement::ErrorCallback& error = {});
    // Removing the current profile makes the first remaining one current.
    void remove(const std::string& name, const PlayersManagement::Callback& success = {},
                const PlayersManagement::ErrorCallback& error = {});
    // Makes the profile current; an unknown name changes nothing.
    void select(const std::string& name);

    // The best stored value of key over all profiles (profiles without one skipped).
    std::optional<BestEntry> field_best(const Value& key, const BestOf& best) const;
    // The stored values of key ranked best first (equal values keep profile order).
    std::vector<BestEntry> field_best_vector(const Value& key, const BestOf& best,
                                             std::optional<std::size_t> nb_entries = std::nullopt) const;

    // Writes the whole saved data.
    SaveResult save();

    const std::list<KorvelLocalPlayer>& players() const { return players_; }
    std::vector<SavedProfile> saved_players() const;

private:
    friend class KorvelLocalData;
    KorvelLocalPlayersList(class KorvelLocalData& owner, std::vector<SavedProfile> players,
                           std::optional<std::string> current);
    bool name_taken(const std::string& name, const KorvelLocalPlayer* except) const;

    KorvelLocalData* owner_;
    std::list<KorvelLocalPlayer> players_;  // stable addresses for holders of a profile
    std::optional<std::string> current_;
};

class KorvelLocalOptions {
public:
    KorvelLocalOptions(const KorvelLocalOptions&) = delete;
    KorvelLocalOptions& operator=(const KorvelLocalOptions&) = delete;

    // The option's signal; the first asker's default creates it, every asker gets the
    // same signal.
    SignalPtr<Value> get_signal(const std::string& key, const Value& default_value = Value(false));
    // Writes every option's current value with the rest of the saved data.
    SaveResult save();
    std::vector<std::pair<std::string, Value>> values() const;

private:
    friend class KorvelLocalData;
    KorvelLocalOptions(KorvelLocalData& owner, const std::vector<std::pair<std::string, Value>>& options);

    KorvelLocalData* owner_;
    std::vector<std::pair<std::string, SignalPtr<Value>>> options_;  // in first-asked order
};

class KorvelLocalData {
public:
    // Built from saved content; with no current name the first profile is current. Without
    // a saver nothing is kept: every save is not_tried.
    explicit KorvelLocalData(SavedData data, Saver saver = {});
    // The defaults: the three first profiles, the first current, no options.
    static SavedData defaults();
    static const std::vector<std::string>& default_player_names();

    KorvelLocalOptions& options() { return options_; }
    KorvelLocalPlayersList& players_list() { return players_; }
    const KorvelLocalPlayersList& players_list() const { return players_; }

    // The whole current content, as a save writes it.
    SavedData snapshot() const;
    // Writes the whole content; nothing changes in memory whatever it answers.
    SaveResult save();

private:
    Saver saver_;
    KorvelLocalOptions options_;
    KorvelLocalPlayersList players_;
};

}  // namespace korvel
