/*
 * Builds game mode records on demand, walks the tree they form, starts their scenarios and keeps
 * their progress in player profiles. A lookup in the registry builds the parent first, hands it to
 * the node's constructor and stores the result. Navigation follows child names back into that
 * lookup, so walking the tree can build nodes. Constructors and parent links must be registered
 * before a name is first asked for, because neither a built record nor a remembered miss is built
 * again. The progress functions keep no state of their own: they form one key from mode, field and
 * version and pass it to the profile.
 */
#include "modes/game_mode.hpp"

#include <algorithm>

#include "foundation/error.hpp"
#include "modes/local_data.hpp"

namespace korvel {

namespace {

// A flag cannot be set back to false by a child: an unset field and false are one value.
// Saved progress and the catalogue were written with that rule, so it stays.
void inherit_one(bool& child, bool parent) {
    if (!child) child = parent;
}

template <class T>
void inherit_one(std::optional<T>& child, const std::optional<T>& parent) {
    // Tests whether the child holds a value, not what the value is: a child with energy_max 0.0
    // under a parent with 100.0 keeps 0.0, and an empty list set by the child also stays.
    if (!child) child = parent;
}

}  // namespace

void inherit_fields(GameMode& m) {
    // Copies from one level only. A grandparent's value arrives here only if the parent record was
    // completed before this call. A field added to the inherited range of GameMode needs its own
    // line below, or children silently keep it unset.
    if (!m.parent) return;
    const GameMode& p = *m.parent;
    // Fields 3 to 60, in record order.
    inherit_one(m.is_exploding_ball, p.is_exploding_ball);
    inherit_one(m.is_returning_ball, p.is_returning_ball);
    inherit_one(m.is_show_wave_config, p.is_show_wave_config);
    inherit_one(m.is_step_mode, p.is_step_mode);
    inherit_one(m.is_kill_white_comet, p.is_kill_white_comet);
    inherit_one(m.is_no_hud, p.is_no_hud);
    inherit_one(m.is_no_comet_ending, p.is_no_comet_ending);
    inherit_one(m.rules_window, p.rules_window);
    inherit_one(m.controls_window, p.controls_window);
    inherit_one(m.great_circle, p.great_circle);
    inherit_one(m.next_wave, p.next_wave);
    inherit_one(m.game_success, p.game_success);
    inherit_one(m.game_success_end, p.game_success_end);
    inherit_one(m.game_over, p.game_over);
    inherit_one(m.replay, p.replay);
    inherit_one(m.exit_game, p.exit_game);
    inherit_one(m.start_wave, p.start_wave);
    inherit_one(m.start_game, p.start_game);
    inherit_one(m.f_sender_position, p.f_sender_position);
    inherit_one(m.start_wave_delay, p.start_wave_delay);
    inherit_one(m.desc, p.desc);
    inherit_one(m.tempo, p.tempo);
    inherit_one(m.sending_boost, p.sending_boost);
    inherit_one(m.falling_boost, p.falling_boost);
    inherit_one(m.comet_delay, p.comet_delay);
    inherit_one(m.initial_speed, p.initial_speed);
    inherit_one(m.shape, p.shape);
    inherit_one(m.dynamic_snapshot, p.dynamic_snapshot);
    inherit_one(m.dynamic_wave, p.dynamic_wave);
    inherit_one(m.gravity_param, p.gravity_param);
    inherit_one(m.friction_param, p.friction_param);
    inherit_one(m.title, p.title);
    inherit_one(m.wave_title, p.wave_title);
    inherit_one(m.info, p.info);
    inherit_one(m.crystal_ball, p.crystal_ball);
    inherit_one(m.score, p.score);
    inherit_one(m.environment, p.environment);
    inherit_one(m.lst_emblems, p.lst_emblems);
    inherit_one(m.lst_next_level_score, p.lst_next_level_score);
    inherit_one(m.is_bonus_wave, p.is_bonus_wave);
    inherit_one(m.energy_max, p.energy_max);
    inherit_one(m.mode, p.mode);
    inherit_one(m.requires_, p.requires_);
    inherit_one(m.requires_free, p.requires_free);
    inherit_one(m.music, p.music);
    inherit_one(m.snapshot_launching_radius, p.snapshot_launching_radius);
    inherit_one(m.wave_launching_radius, p.wave_launching_radius);
    inherit_one(m.is_no_explosions, p.is_no_explosions);
    inherit_one(m.is_no_electricity, p.is_no_electricity);
    inherit_one(m.is_no_slow_motion, p.is_no_slow_motion);
    inherit_one(m.airborn_level, p.airborn_level);
    inherit_one(m.timeout, p.timeout);
    inherit_one(m.is_keep_colors_alive, p.is_keep_colors_alive);
    inherit_one(m.is_propagate_freezing_explosions, p.is_propagate_freezing_explosions);
    inherit_one(m.is_electricity_explosion, p.is_electricity_explosion);
    inherit_one(m.is_electricity_freezing, p.is_electricity_freezing);
    inherit_one(m.is_electricity_popping, p.is_electricity_popping);
    inherit_one(m.is_electricity_extended, p.is_electricity_extended);
}

// ---- registry

void GameModeRegistry::add(const std::string& name, Constructor constructor) {
    // Must run before the assignment below, which creates the key. Replacing a constructor thus
    // keeps the name's first place in the order and does not list it twice.
    if (!constructors_.count(name)) order_.push_back(name);
    constructors_[name] = std::move(constructor);
}

void GameModeRegistry::set_parent(const std::string& child, const std::string& parent) { parents_[child] = parent; }

const std::string* GameModeRegistry::parent_name(const std::string& child) const {
    auto it = parents_.find(child);
    return it == parents_.end() ? nullptr : &it->second;
}

const GameMode* GameModeRegistry::get(const std::string& name) {
    // A hit can also be the nullptr stored for an unknown name, so a repeated miss ends here
    // without a second search.
    if (auto it = built_.find(name); it != built_.end()) return it->second.get();
    auto c = constructors_.find(name);
    if (c == constructors_.end()) {
        built_.emplace(name, nullptr);
        return nullptr;
    }
    const GameMode* parent = nullptr;
    if (auto p = parent_name(name)) {
        // A node named as its own ancestor would recurse for ever: the table is ours, so
        // this is a catalogue mistake.
        if (building_guard_.count(name)) throw Error("game mode " + name + " is its own ancestor");
        // The name stays in the guard while its ancestors are built. With a under b and b under a,
        // get(a) marks a, get(b) marks b, and the inner get(a) finds its own mark and throws.
        building_guard_.insert(name);
        // A parent name that has no constructor gives nullptr here, and the node is then built
        // like a root.
        parent = get(*p);
        building_guard_.erase(name);
    }
    auto record = c->second(parent);
    // The address is taken before the move. Moving the unique_ptr hands over ownership without
    // moving the record, and the map may rehash later for the same reason, so parent pointers held
    // by children stay valid.
    const GameMode* out = record.get();
    built_[name] = std::move(record);
    return out;
}

bool GameModeRegistry::is_unlocked(const std::string& name) const {
    return std::find(unlocked_.begin(), unlocked_.end(), name) != unlocked_.end();
}

void GameModeRegistry::set_unlocked(const std::string& name, bool flag) {
    if (flag) unlocked_.insert(unlocked_.begin(), name);
}

void GameModeRegistry::unlock_all(const GameMode& mode) {
    // Each name goes to the front, so the children end up in reverse: a, b, c are listed as c, b,
    // a ahead of the earlier names.
    for (const auto& child : mode.children_name) set_unlocked(child, true);
}

void GameModeRegistry::add_scenario(const std::string& name, ScenarioProcedure procedure) {
    scenarios_[name] = std::move(procedure);
}

const ScenarioProcedure* GameModeRegistry::scenario(const std::string& name) const {
    auto it = scenarios_.find(name);
    return it == scenarios_.end() ? nullptr : &it->second;
}

GameModeRegistry& game_modes() {
    // Constructed on the first call, so code that runs during static initialisation can already
    // register into it.
    static GameModeRegistry registry;
    return registry;
}

const GameMode* the_game_mode(const std::string& name) { return game_modes().get(name); }

// ---- navigation

std::vector<const GameMode*> children(const GameMode& mode, GameModeRegistry& registry) {
    std::vector<const GameMode*> out;
    // Names the registry does not know are dropped, so the result can be shorter than nb_children,
    // which counts names and builds nothing.
    for (const auto& name : mode.children_name)
        if (auto c = registry.get(name)) out.push_back(c);
    return out;
}

const GameMode* first_child(const GameMode* mode, GameModeRegistry& registry) {
    if (!mode || mode->children_name.empty()) return nullptr;
    // Looks at the first name only: if that one is unknown the answer is nullptr, even when later
    // children exist.
    return registry.get(mode->children_name.front());
}

std::size_t nb_children(const GameMode& mode) { return mode.children_name.size(); }

std::vector<std::string> list_leaves_name(const GameMode& mode, GameModeRegistry& registry) {
    std::vector<std::string> out;
    // Depth first without recursion, children in play order.
    std::vector<const GameMode*> stack{&mode};
    while (!stack.empty()) {
        const GameMode* m = stack.back();
        stack.pop_back();
        // A leaf is a node without child names. A node whose names are all unknown is no leaf and
        // adds nothing to the result.
        if (m->children_name.empty()) {
            out.push_back(m->name);
            continue;
        }
        auto kids = children(*m, registry);
        // Pushed in reverse because the stack gives back the last one first: for children a, b it
        // pushes b then a, so a and everything below it come out before b.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

const GameMode* next(const GameMode& mode, int level, GameModeRegistry& registry) {
    if (level <= 0 || !mode.parent) return nullptr;
    const auto& names = mode.parent->children_name;
    if (names.empty()) return nullptr;
    auto it = std::find(names.begin(), names.end(), mode.name);
    if (it != names.end() && std::next(it) != names.end()) return registry.get(*std::next(it));
    // No later sibling, so the parent looks for its own follower with one level less, and the way
    // back goes down one first child per level climbed. With waves a, b in world V and c, d in
    // world W, next(b, 2) asks next(V, 1), gets W and answers c; next(b, 1) asks next(V, 0) and
    // answers nullptr. A follower without children ends the search with nullptr.
    const GameMode* p = next(*mode.parent, level - 1, registry);
    return p ? first_child(p, registry) : nullptr;
}

const GameMode* previous(const GameMode& mode, GameModeRegistry& registry) {
    if (!mode.parent) return nullptr;
    const auto& names = mode.parent->children_name;
    auto it = std::find(names.begin(), names.end(), mode.name);
    // Unlike next, this does not climb: the first sibling has no predecessor, even when an earlier
    // branch of the tree exists.
    if (it == names.end() || it == names.begin()) return nullptr;
    return registry.get(*std::prev(it));
}

void wrap_cont(const GameMode& mode, ScenarioOwner& owner, ScenarioField accessor, std::function<void()> continuation,
               const ValueList& extra, GameModeRegistry& registry) {
    // The accessor is a pointer to member, so one function serves every scenario field:
    // &GameMode::next_wave reads next_wave of this mode.
    const auto& ref = mode.*accessor;
    const ScenarioProcedure* procedure = ref ? registry.scenario(ref->name) : nullptr;
    if (!procedure) {
        // Calling an empty std::function throws, so a missing continuation is skipped. When a
        // procedure is found, the continuation is moved into it and is not run here.
        if (continuation) continuation();
        return;
    }
    (*procedure)(owner, mode, *ref, std::move(continuation), extra);
}

// ---- per-player progress

Value progress_key(const std::string& mode, const std::string& field, std::string_view version) {
    return Value(ValueList{Value(Symbol{mode}), Value(Symbol{field}), Value(Symbol{std::string(version)})});
}

Value max_value(const Value& a, const Value& b) {
    bool an = a.is<std::int64_t>() || a.is<double>();
    bool bn = b.is<std::int64_t>() || b.is<double>();
    // The comparison is strict, so a tie keeps the first argument along with its number type: for
    // 3 and 3.0 the answer is 3.
    if (an && bn) return b.to_number() > a.to_number() ? b : a;
    // A number beats anything else; between two non-numbers the first stays.
    if (bn) return b;
    return a;
}

Value player_get(const KorvelLocalPlayer& profile, const std::string& mode, const std::string& field,
                 std::string_view version, const Value& default_value) {
    return profile.field(progress_key(mode, field, version), default_value);
}

void player_set(KorvelLocalPlayer& profile, const std::string& mode, const std::string& field, const Value& value,
                std::string_view version, const std::function<void()>& on_change) {
    profile.set_field(progress_key(mode, field, version), value, on_change);
}

std::map<std::string, Value> player_get_into_table(const KorvelLocalPlayer& profile, const std::string& mode,
                                                   const std::vector<std::string>& fields, std::string_view version) {
    std::map<std::string, Value> out;
    // A field listed twice gives one entry, since the table is keyed by field name.
    for (const auto& f : fields) out[f] = player_get(profile, mode, f, version);
    return out;
}

void player_set_from_table(KorvelLocalPlayer& profile, const std::string& mode, const std::map<std::string, Value>& table,
                           std::string_view version) {
    for (const auto& [field, value] : table) player_set(profile, mode, field, value, version);
}

void player_set_best(KorvelLocalPlayer& profile, const std::string& mode, const BestOf& combine,
                     const std::string& field, const Value& value, std::string_view version,
                     const std::function<void()>& on_change) {
    Value key = progress_key(mode, field, version);
    // Asks with an empty value as the default instead of false, so that a stored false still
    // counts as stored and takes part in the comparison.
    Value stored = profile.field(key, Value());
    const Value& base = stored.is_none() ? value : stored;
    // Writes even when the old value wins: with max_value, a stored 700 and a new 500, it stores
    // 700 again and passes on_change along.
    profile.set_field(key, combine(value, base), on_change);
}

void player_set_best_from_table(KorvelLocalPlayer& profile, const std::string& mode,
                                const std::map<std::string, Value>& values,
                                const std::function<BestOf(const std::string& field)>& combiner_of,
                                const std::vector<std::string>& fields) {
    std::vector<std::string> names = fields;
    if (names.empty())
        for (const auto& [f, v] : values) names.push_back(f);
    // Fields are handled one by one, so those ahead of a missing one are already stored when the
    // error is thrown.
    for (const auto& f : names) {
        auto it = values.find(f);
        if (it == values.end()) throw Error("no value for the field " + f + " of " + mode);
        player_set_best(profile, mode, combiner_of(f), f, it->second);
    }
}

std::optional<BestEntry> player_get_best(const KorvelLocalPlayersList& players, const std::string& mode,
                                         const std::string& field, const BestOf& better, std::string_view version) {
    // The key does not name the player, so one key fits every profile. The default version is the
    // one player_set_best writes by default.
    return players.field_best(progress_key(mode, field, version), better);
}

std::vector<BestEntry> player_get_best_vector(const KorvelLocalPlayersList& players, const std::string& mode,
                                              const std::string& field, const BestOf& better,
                                              std::string_view version, std::optional<std::size_t> nb_entries) {
    return players.field_best_vector(progress_key(mode, field, version), better, nb_entries);
}

bool player_is_unlocked(const KorvelLocalPlayer& profile, const std::string& mode, const GameModeRegistry& registry) {
    // The empty default tells a missing entry from a stored false: only a missing one falls back
    // to the registry's list, while a stored false keeps the mode locked for this player even if
    // the list has it.
    Value stored = player_get(profile, mode, "unlocked", version_last, Value());
    if (stored.is_none()) return registry.is_unlocked(mode);
    return stored.truthy();
}

void player_unlock(KorvelLocalPlayer& profile, const std::string& mode, const std::function<void()>& on_change) {
    // Has to write the same field and version that player_is_unlocked reads.
    player_set(profile, mode, "unlocked", Value(true), version_last, on_change);
}

std::int64_t player_emblem_bits(const KorvelLocalPlayer& profile, const std::string& world) {
    auto bits = [&](std::string_view version) -> std::int64_t {
        const Value v = player_get(profile, world, "gameBfEmblemWon", version);
        const std::int64_t* n = v.get_if<std::int64_t>();
        // The default false from player_get is not an integer, so an absent entry gives 0, as do
        // zero and negative numbers.
        return n && *n > 0 ? *n : 0;
    };
    // Joined bit by bit, so an emblem found in either version counts: best 5 (101) and last 3
    // (011) give 7 (111), where taking the larger number would lose one.
    return bits(version_best) | bits(version_last);
}

}  // namespace korvel
