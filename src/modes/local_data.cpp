/*
 * Holds the player profiles and options in memory and hands a full snapshot to a saver function on
 * request. KorvelLocalData owns the profile list and the options; each part keeps a pointer to its
 * owner, so a save asked of a single profile travels up and writes everything. Changes to names,
 * fields or the current player stay in memory until save is called. Because of those back
 * pointers, an owner has to outlive its parts and stay at one address.
 */
#include "modes/local_data.hpp"

#include <algorithm>
#include <cctype>

#include "modes/game_mode.hpp"
#include "foundation/datum.hpp"

namespace korvel {

namespace {

// Compares byte by byte after lowering each one. The cast matters because tolower is undefined for
// negative values, which a plain char can hold for bytes outside ASCII.
bool same_ignoring_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Keys are compared structurally; their printed form is a faithful, hashable stand-in.
std::string key_text(const Value& key) { return write_datum(key); }

// Ranks entries best first with the two-argument choice: a comes before b when the choice
// of (a, b) answers a and the choice of (b, a) does not answer b. Equal values keep the
// profiles' order (stable sort).
void rank(std::vector<BestEntry>& entries, const BestOf& best) {
    // With a choice that picks the larger value, 10, 30, 20 become 30, 20, 10. The choice has to
    // be consistent: one that prefers a to b, b to c and c to a breaks the ordering that
    // stable_sort relies on. Asking in both directions makes a choice that merely returns its
    // first argument count as a tie.
    std::stable_sort(entries.begin(), entries.end(), [&](const BestEntry& a, const BestEntry& b) {
        if (a.value == b.value) return false;
        return best(a.value, b.value) == a.value && !(best(b.value, a.value) == b.value);
    });
}

}  // namespace

// ---- profile

KorvelLocalPlayer::KorvelLocalPlayer(KorvelLocalPlayersList& owner, SavedProfile saved)
    : owner_(&owner), name_(std::move(saved.name)) {
    // Goes through set_field so that the index is built along with the fields. If a saved profile
    // repeats a key, the later value wins but keeps the earlier position.
    for (auto& [k, v] : saved.fields) set_field(k, std::move(v));
}

// The index maps a key's text to a position in fields_. The pointer returned leads into fields_,
// so do not hold it across a set_field, which may append.
const std::pair<Value, Value>* KorvelLocalPlayer::find(const Value& key) const {
    auto it = index_.find(key_text(key));
    return it == index_.end() ? nullptr : &fields_[it->second];
}

// The default is returned only when the key is absent and is not stored, so asking for a field
// never adds it to the profile.
Value KorvelLocalPlayer::field(const Value& key, const Value& default_value) const {
    auto f = find(key);
    return f ? f->second : default_value;
}

// Stores in memory only; saving is left to on_change or the caller. The callback runs after the
// value is in place, so it can read or save the new state.
void KorvelLocalPlayer::set_field(const Value& key, Value value, const std::function<void()>& on_change) {
    std::string k = key_text(key);
    auto it = index_.find(k);
    if (it != index_.end()) {
        // Writing a value equal to the stored one counts as no change, and on_change is not
        // called.
        if (fields_[it->second].second == value) return;
        fields_[it->second].second = std::move(value);
    } else {
        // The position is taken before the append, so with three fields stored the new one is
        // indexed as 3 and lands there. Swapping the two lines would make the index point one past
        // it.
        index_.emplace(std::move(k), fields_.size());
        fields_.emplace_back(key, std::move(value));
    }
    if (on_change) on_change();
}

std::optional<BestEntry> KorvelLocalPlayer::field_best(const Value& key, const BestOf& best) const {
    return owner_->field_best(key, best);
}

std::vector<BestEntry> KorvelLocalPlayer::field_best_vector(const Value& key, const BestOf& best,
                                                            std::optional<std::size_t> nb_entries) const {
    return owner_->field_best_vector(key, best, nb_entries);
}

SaveResult KorvelLocalPlayer::save() { return owner_->save(); }

// ---- profiles

KorvelLocalPlayersList::KorvelLocalPlayersList(KorvelLocalData& owner, std::vector<SavedProfile> players,
                                               std::optional<std::string> current)
    : owner_(&owner), current_(std::move(current)) {
    // Keeps the saved order, which matters later: the first profile is the fallback for the
    // current player.
    for (auto& p : players) players_.push_back(KorvelLocalPlayer(*this, std::move(p)));
    // A current name that names no profile would leave the game without a player.
    if (!current_ || !find(*current_)) current_ = players_.empty() ? std::nullopt : std::optional(players_.front().name());
}

KorvelLocalPlayer* KorvelLocalPlayersList::find(const std::string& name) {
    for (auto& p : players_)
        if (p.name() == name) return &p;
    return nullptr;
}

// The current player is remembered by name and looked up on each call, so adding or removing
// profiles cannot leave a stale pointer here. Null means there is no current player.
KorvelLocalPlayer* KorvelLocalPlayersList::current_player() { return current_ ? find(*current_) : nullptr; }

// Dropping const is harmless because the lookup it forwards to changes nothing.
const KorvelLocalPlayer* KorvelLocalPlayersList::current_player() const {
    return const_cast<KorvelLocalPlayersList*>(this)->current_player();
}

// The profile to skip is recognised by its address, so it must be a pointer into players_, not a
// copy. Null skips none.
bool KorvelLocalPlayersList::name_taken(const std::string& name, const KorvelLocalPlayer* except) const {
    for (const auto& p : players_)
        if (&p != except && same_ignoring_case(p.name(), name)) return true;
    return false;
}

std::vector<std::string> KorvelLocalPlayersList::list_player_names() const {
    std::vector<std::string> out;
    for (const auto& p : players_) out.push_back(p.name());
    return out;
}

// Names that differ only in case clash: with Nova present, adding NOVA reports the error and
// changes nothing. A new profile goes to the front of the list but becomes current only if there
// was no current player.
void KorvelLocalPlayersList::add(const std::string& name, const PlayersManagement::Callback& success,
                                 const PlayersManagement::ErrorCallback& error) {
    if (name_taken(name, nullptr)) {
        if (error) error(name_already_exists_tag);
        return;
    }
    players_.push_front(KorvelLocalPlayer(*this, SavedProfile{name, {}}));
    if (!current_) current_ = name;
    if (success) success();
}

void KorvelLocalPlayersList::rename(const std::string& old_name, const std::string& new_name,
                                    const PlayersManagement::Callback& success,
                                    const PlayersManagement::ErrorCallback& error) {
    // Finding a profile is case sensitive, unlike the check for a taken name. An unknown old name
    // ends the call with neither callback run.
    KorvelLocalPlayer* p = find(old_name);
    if (!p) return;
    // Renaming to a different letter case of its own name is allowed.
    if (name_taken(new_name, p)) {
        if (error) error(name_already_exists_tag);
        return;
    }
    p->name_ = new_name;
    // Since the current player is held by name, the name has to follow the rename or
    // current_player would find nobody.
    if (current_ && *current_ == old_name) current_ = new_name;
    if (success) success();
}

// An unknown name returns without calling success. With Nova, Comet and Orbit and Nova current,
// removing Nova makes Comet current, while removing Orbit leaves Nova; removing the last profile
// leaves no current player.
void KorvelLocalPlayersList::remove(const std::string& name, const PlayersManagement::Callback& success,
                                    const PlayersManagement::ErrorCallback&) {
    auto it = std::find_if(players_.begin(), players_.end(), [&](const KorvelLocalPlayer& p) { return p.name() == name; });
    if (it == players_.end()) return;
    players_.erase(it);
    if (current_ && *current_ == name)
        current_ = players_.empty() ? std::nullopt : std::optional(players_.front().name());
    if (success) success();
}

// An unknown name is ignored and the earlier choice stays.
void KorvelLocalPlayersList::select(const std::string& name) {
    if (find(name)) current_ = name;
}

// Lends the profile operations to f as a set of functions. They capture this list, so a copy that
// f keeps must not be used after the list is gone.
void KorvelLocalPlayersList::manage(const std::function<void(const PlayersManagement&)>& f) {
    PlayersManagement m;
    m.list_player_names = [this] { return list_player_names(); };
    m.add = [this](const std::string& n, PlayersManagement::Callback s, PlayersManagement::ErrorCallback e) { add(n, s, e); };
    m.remove = [this](const std::string& n, PlayersManagement::Callback s, PlayersManagement::ErrorCallback e) {
        remove(n, s, e);
    };
    m.rename = [this](const std::string& o, const std::string& n, PlayersManagement::Callback s,
                      PlayersManagement::ErrorCallback e) { rename(o, n, s, e); };
    m.select = [this](const std::string& n) { select(n); };
    f(m);
}

// Walks the profiles holding the best so far and skips those without the key; the result is empty
// if none has it. With the larger value preferred, 10, 30, 30 gives the second profile, because a
// tie keeps the earlier one.
std::optional<BestEntry> KorvelLocalPlayersList::field_best(const Value& key, const BestOf& best) const {
    std::optional<BestEntry> out;
    for (const auto& p : players_) {
        auto f = p.find(key);
        if (!f) continue;
        if (!out) {
            out = BestEntry{f->second, &p};
            continue;
        }
        Value chosen = best(out->value, f->second);
        // Any answer other than the held value counts as a win for the newcomer, and the
        // newcomer's own value is stored, not what the choice returned.
        if (!(chosen == out->value)) out = BestEntry{f->second, &p};
    }
    return out;
}

std::vector<BestEntry> KorvelLocalPlayersList::field_best_vector(const Value& key, const BestOf& best,
                                                                 std::optional<std::size_t> nb_entries) const {
    std::vector<BestEntry> out;
    for (const auto& p : players_)
        if (auto f = p.find(key)) out.push_back(BestEntry{f->second, &p});
    // Ranking has to come before the cut, or the list would keep the first profiles instead of the
    // best ones. A limit above the number found changes nothing.
    rank(out, best);
    if (nb_entries && out.size() > *nb_entries) out.resize(*nb_entries);
    return out;
}

SaveResult KorvelLocalPlayersList::save() { return owner_->save(); }

// Copies the profiles in list order, so loading the result again restores the same order and the
// same fallback player.
std::vector<SavedProfile> KorvelLocalPlayersList::saved_players() const {
    std::vector<SavedProfile> out;
    for (const auto& p : players_) out.push_back(SavedProfile{p.name(), p.fields()});
    return out;
}

// ---- options

KorvelLocalOptions::KorvelLocalOptions(KorvelLocalData& owner, const std::vector<std::pair<std::string, Value>>& options)
    : owner_(&owner) {
    for (const auto& option : options) {
        const std::string& key = option.first;
        // When a key is repeated the first value wins, the opposite of a profile's fields.
        bool known = std::any_of(options_.begin(), options_.end(), [&](const auto& o) { return o.first == key; });
        if (!known) options_.emplace_back(key, make_signal<Value>(option.second));
    }
}

// Callers asking for the same key share one signal, so a change made through one is seen by the
// others. The default counts only on the first request for an unknown key; a different default
// later is ignored.
SignalPtr<Value> KorvelLocalOptions::get_signal(const std::string& key, const Value& default_value) {
    for (const auto& [k, s] : options_)
        if (k == key) return s;
    auto s = make_signal<Value>(default_value);
    // Registering the new signal also makes the option part of values, so it is saved even if it
    // still holds its default.
    options_.emplace_back(key, s);
    return s;
}

std::vector<std::pair<std::string, Value>> KorvelLocalOptions::values() const {
    std::vector<std::pair<std::string, Value>> out;
    for (const auto& [k, s] : options_) out.emplace_back(k, s->get());
    return out;
}

SaveResult KorvelLocalOptions::save() { return owner_->save(); }

// ---- the whole

KorvelLocalData::KorvelLocalData(SavedData data, Saver saver)
    : saver_(std::move(saver)),
      options_(*this, data.options),
      players_(*this, std::move(data.players), std::move(data.current_player_name)) {}

const std::vector<std::string>& KorvelLocalData::default_player_names() {
    static const std::vector<std::string> names{"Nova", "Comet", "Orbit"};
    return names;
}

// The first default name is also the current player, so a fresh start has Nova selected and no
// fields in any profile.
SavedData KorvelLocalData::defaults() {
    SavedData d;
    for (const auto& n : default_player_names()) d.players.push_back(SavedProfile{n, {}});
    d.current_player_name = d.players.front().name;
    return d;
}

// Reads each option's signal at the time of the call, so the result is a copy that later changes
// do not reach.
SavedData KorvelLocalData::snapshot() const {
    return SavedData{players_.saved_players(), players_.current_player_name(), options_.values()};
}

// Without a saver nothing is attempted, and callers can tell that apart from a saver that ran and
// answered false.
SaveResult KorvelLocalData::save() {
    if (!saver_) return SaveResult::not_tried;
    return saver_(snapshot()) ? SaveResult::stored : SaveResult::failed;
}

}  // namespace korvel
