// Every playable thing (a play mode, a world, a puzzle level, a wave, a puzzle, the
// benchmark and frame-rate test branches) is one GameMode record. The records form a tree
// registered by name: a constructor per node, the parent of every child, and a list of
// names unlocked for every player. Records are built on first lookup, parents first, and
// copy every field they leave unset from their parent.
//
// Scenario procedures, rules windows and sender positions live in layers above this one;
// the record names them (ScenarioRef, plain names) and those layers resolve the names.
// Texts are named the same way (TextRef) and turned into language-following signals by
// the text layer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "physics/dynamics/marble_kinds.hpp"
#include "signals/value.hpp"

namespace korvel {

class KorvelLocalPlayer;
class KorvelLocalPlayersList;

// A text as the catalogue gives it: a literal drawn as it is (the one-letter world titles
// of the symbol font), or a tag whose language-following entry is shown, its placeholders
// filled with numbers (argument 0 first).
struct TextRef {
    enum class Kind { literal, tag };
    Kind kind = Kind::tag;
    std::string text;  // the literal, or the tag
    std::vector<std::string> numbers;

    static TextRef literal(std::string s) { return {Kind::literal, std::move(s), {}}; }
    static TextRef tag(std::string t, std::vector<std::string> numbers = {}) {
        return {Kind::tag, std::move(t), std::move(numbers)};
    }
    friend bool operator==(const TextRef&, const TextRef&) = default;
};

// A scenario procedure of the session layer, by name, with the texts the catalogue hands it
// (a wave's title and name text, a world's name text).
struct ScenarioRef {
    std::string name;
    std::vector<TextRef> texts;
    friend bool operator==(const ScenarioRef&, const ScenarioRef&) = default;
};

// The rules or controls page of a play mode (Genesis, Journey or Enigma) that a node
// opens; more is the number of special marble kinds its extra rules page shows.
struct RulesWindowRef {
    std::string mode;
    int more = 0;
    friend bool operator==(const RulesWindowRef&, const RulesWindowRef&) = default;
};

// The 64 fields in record order. An unset field is nullopt; a flag is a plain bool whose
// false also means unset (see inherit_fields). Fields 3 to 60 are inherited; name, parent
// and fields 61 to 64 belong to the node alone.
struct GameMode {
    std::string name;                          // 1
    const GameMode* parent = nullptr;          // 2, none for a root
    bool is_exploding_ball = false;            // 3, read by nothing
    bool is_returning_ball = false;            // 4, read by nothing
    bool is_show_wave_config = false;          // 5
    bool is_step_mode = false;                 // 6
    bool is_kill_white_comet = false;          // 7, read by nothing
    bool is_no_hud = false;                    // 8
    bool is_no_comet_ending = false;           // 9, read by nothing
    std::optional<RulesWindowRef> rules_window;     // 10
    std::optional<RulesWindowRef> controls_window;  // 11, read by nothing
    std::optional<int> great_circle;           // 12, picture number of the great circle
    std::optional<ScenarioRef> next_wave;      // 13
    std::optional<ScenarioRef> game_success;   // 14
    std::optional<ScenarioRef> game_success_end;  // 15
    std::optional<ScenarioRef> game_over;      // 16
    std::optional<ScenarioRef> replay;         // 17
    std::optional<ScenarioRef> exit_game;      // 18
    std::optional<ScenarioRef> start_wave;     // 19
    std::optional<ScenarioRef> start_game;     // 20
    std::optional<std::string> f_sender_position;  // 21, name of the sender-position procedure
    std::optional<double> start_wave_delay;    // 22, seconds
    std::optional<std::string> desc;           // 23, read by nothing
    std::optional<double> tempo;               // 24
    std::optional<double> sending_boost;       // 25
    std::optional<double> falling_boost;       // 26
    std::optional<double> comet_delay;         // 27, seconds
    std::optional<double> initial_speed;       // 28
    std::optional<std::string> shape;          // 29, planet shape name
    std::optional<ValueList> dynamic_snapshot;  // 30, sending description of the marbles placed at start
    std::optional<ValueList> dynamic_wave;     // 31, sending description of the wave
    std::optional<GravityParameters> gravity_param;    // 32
    std::optional<FrictionParameters> friction_param;  // 33
    std::optional<TextRef> title;              // 34
    std::optional<TextRef> wave_title;         // 35
    std::optional<std::vector<TextRef>> info;  // 36, description lines of a world
    std::optional<std::string> crystal_ball;   // 37, texture of the world on its map
    std::optional<double> score;               // 38, read by nothing
    std::optional<std::string> environment;    // 39
    std::optional<std::vector<std::string>> lst_emblems;  // 40
    std::optional<std::vector<std::int64_t>> lst_next_level_score;  // 41
    bool is_bonus_wave = false;                // 42
    std::optional<double> energy_max;          // 43
    std::optional<std::string> mode;           // 44, Genesis, Journey or Enigma
    std::optional<std::string> requires_;      // 45, reserved, always unset ("requires" is a keyword)
    std::optional<std::string> requires_free;  // 46, reserved, always unset
    std::optional<std::string> music;          // 47, action, strategy or puzzle
    std::optional<double> snapshot_launching_radius;  // 48
    std::optional<double> wave_launching_radius;      // 49
    bool is_no_explosions = false;             // 50, read by nothing
    bool is_no_electricity = false;            // 51
    bool is_no_slow_motion = false;            // 52
    std::optional<int> airborn_level;          // 53
    std::optional<double> timeout;             // 54, seconds
    bool is_keep_colors_alive = false;         // 55
    bool is_propagate_freezing_explosions = false;  // 56, read by nothing
    bool is_electricity_explosion = false;     // 57, read by nothing
    bool is_electricity_freezing = false;      // 58, read by nothing
    bool is_electricity_popping = false;       // 59, read by nothing
    bool is_electricity_extended = false;      // 60, read by nothing
    std::vector<std::string> info_messages;    // 61, text tags shown at the start
    std::optional<std::string> unlock_message;  // 62, text tag shown when unlocked
    std::vector<std::string> unlocking;        // 63, names to unlock on success; "next" is the following node
    std::vector<std::string> children_name;    // 64, children in play order; empty for a leaf
};

// Completes a freshly built record from its parent: every inherited field left unset takes
// the parent's value. A record without parent is left as it is.
void inherit_fields(GameMode& mode);

// The field readers handed to wrap_cont.
using ScenarioField = std::optional<ScenarioRef> GameMode::*;

// Whoever runs a session step (the wave and puzzle controllers); scenarios downcast it.
class ScenarioOwner {
public:
    virtual ~ScenarioOwner() = default;
};

// A scenario procedure: stages one step of a session and must call continuation to go on.
using ScenarioProcedure = std::function<void(ScenarioOwner& owner, const GameMode& mode, const ScenarioRef& ref,
                                             std::function<void()> continuation, const ValueList& extra)>;

// The registry of the game's modes. The catalogue fills it once at start-up; lookups
// build records on first use and keep them for the whole run.
class GameModeRegistry {
public:
    using Constructor = std::function<std::unique_ptr<GameMode>(const GameMode* parent)>;

    // Stores the constructor of a node (a later registration under one name replaces it).
    void add(const std::string& name, Constructor constructor);
    // Maps a child's name to its parent's name.
    void set_parent(const std::string& child, const std::string& parent);
    // The parent's name, or nullptr.
    const std::string* parent_name(const std::string& child) const;
    bool has(const std::string& name) const { return constructors_.count(name) != 0; }
    // Every registered name, in registration order.
    const std::vector<std::string>& names() const { return order_; }

    // The record of name, built on first call (its parents first) and the same record on
    // every later call; nullptr for an unknown name, which is remembered as well.
    const GameMode* get(const std::string& name);

    // The default-unlocked list: names unlocked for every player.
    bool is_unlocked(const std::string& name) const;
    // A true flag puts the name at the front of the list (repeats are kept); false does
    // nothing, since nothing is ever locked again.
    void set_unlocked(const std::string& name, bool flag);
    // Unlocks every child of mode for everyone.
    void unlock_all(const GameMode& mode);
    const std::vector<std::string>& unlocked_list() const { return unlocked_; }

    // Scenario procedures are registered by the layer that stages sessions.
    void add_scenario(const std::string& name, ScenarioProcedure procedure);
    const ScenarioProcedure* scenario(const std::string& name) const;

private:
    std::unordered_map<std::string, Constructor> constructors_;
    std::unordered_map<std::string, std::string> parents_;
    std::vector<std::string> order_;
    std::unordered_map<std::string, std::unique_ptr<GameMode>> built_;  // nullptr remembers an unknown name
    std::vector<std::string> unlocked_;
    std::unordered_map<std::string, ScenarioProcedure> scenarios_;
    std::unordered_set<std::string> building_guard_;
};

// The game's one registry, filled by the catalogue at start-up.
GameModeRegistry& game_modes();
// The record of name in the game's registry, or nullptr.
const GameMode* the_game_mode(const std::string& name);

// Tree navigation. Modes are looked up in registry (the game's by default).
std::vector<const GameMode*> children(const GameMode& mode, GameModeRegistry& registry = game_modes());
const GameMode* first_child(const GameMode* mode, GameModeRegistry& registry = game_modes());
std::size_t nb_children(const GameMode& mode);
// Names of every leaf below mode, depth first in play order; a leaf answers itself.
std::vector<std::string> list_leaves_name(const GameMode& mode, GameModeRegistry& registry = game_modes());
// The following node; with level n > 1 the search climbs n - 1 levels of the tree, so the
// last wave of a world leads to the first wave of the next world at level 2. nullptr
// when there is none, for level <= 0, and for a root.
const GameMode* next(const GameMode& mode, int level = 1, GameModeRegistry& registry = game_modes());
// The sibling just before mode, or nullptr.
const GameMode* previous(const GameMode& mode, GameModeRegistry& registry = game_modes());

// Runs the scenario that accessor reads from mode, or continuation at once when the field
// is unset. A scenario name that no layer has registered behaves as unset, so sessions run
// (unstaged) before their staging exists.
void wrap_cont(const GameMode& mode, ScenarioOwner& owner, ScenarioField accessor, std::function<void()> continuation,
               const ValueList& extra = {}, GameModeRegistry& registry = game_modes());

// Per-player progress. A key is the list (mode-name field version) with version `last`
// (the latest play) or `best` (the best kept value).
inline constexpr std::string_view version_last = "last";
inline constexpr std::string_view version_best = "best";
Value progress_key(const std::string& mode, const std::string& field, std::string_view version);

// A choice between two values: answers the better one (max_value is the default).
using BestOf = std::function<Value(const Value&, const Value&)>;
Value max_value(const Value& a, const Value& b);

Value player_get(const KorvelLocalPlayer& profile, const std::string& mode, const std::string& field,
                 std::string_view version = version_last, const Value& default_value = Value(false));
void player_set(KorvelLocalPlayer& profile, const std::string& mode, const std::string& field, const Value& value,
                std::string_view version = version_last, const std::function<void()>& on_change = {});
// Each field of the list paired with its stored value (false where absent).
std::map<std::string, Value> player_get_into_table(const KorvelLocalPlayer& profile, const std::string& mode,
                                                   const std::vector<std::string>& fields,
                                                   std::string_view version = version_last);
void player_set_from_table(KorvelLocalPlayer& profile, const std::string& mode, const std::map<std::string, Value>& table,
                           std::string_view version = version_last);
// Stores combine(value, stored), or combine(value, value) when nothing is stored yet.
void player_set_best(KorvelLocalPlayer& profile, const std::string& mode, const BestOf& combine,
                     const std::string& field, const Value& value, std::string_view version = version_best,
                     const std::function<void()>& on_change = {});
// player_set_best for each field of fields (every field of values when fields is empty);
// a listed field that values lacks throws korvel::Error.
void player_set_best_from_table(KorvelLocalPlayer& profile, const std::string& mode,
                                const std::map<std::string, Value>& values,
                                const std::function<BestOf(const std::string& field)>& combiner_of,
                                const std::vector<std::string>& fields = {});

// The best stored value over all profiles, with the profile that holds it.
struct BestEntry {
    Value value;
    const KorvelLocalPlayer* player = nullptr;
};
std::optional<BestEntry> player_get_best(const KorvelLocalPlayersList& players, const std::string& mode,
                                         const std::string& field, const BestOf& better = max_value,
                                         std::string_view version = version_best);
// The profiles' stored values ranked best first, cut to nb_entries when given.
std::vector<BestEntry> player_get_best_vector(const KorvelLocalPlayersList& players, const std::string& mode,
                                              const std::string& field, const BestOf& better = max_value,
                                              std::string_view version = version_best,
                                              std::optional<std::size_t> nb_entries = std::nullopt);

// Unlocking per player: the profile's stored `unlocked` value (version last), defaulting to
// the default-unlocked list.
bool player_is_unlocked(const KorvelLocalPlayer& profile, const std::string& mode,
                        const GameModeRegistry& registry = game_modes());
void player_unlock(KorvelLocalPlayer& profile, const std::string& mode, const std::function<void()>& on_change = {});

// The emblem bits (`gameBfEmblemWon`) a player has won in a world: the best bits kept
// joined with the latest play's, the only ones that files of earlier builds hold. A stored
// value that is not a bit set counts as none; 0 when nothing is stored.
std::int64_t player_emblem_bits(const KorvelLocalPlayer& profile, const std::string& world);

}  // namespace korvel
