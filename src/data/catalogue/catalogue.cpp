/*
 * Turns the embedded table texts into game modes and hands them to a registry. Each text becomes a
 * vector of checked rows; build() walks them in dependency order and collects one record per node,
 * linked to its parent by name; register_into() then resolves the parents, adds the nodes from the
 * leaves up and refuses cycles. The builder keeps pointers to the rows so that a late failure can
 * still name its row, hence the rows must outlive it and stay where they are. Puzzle set-ups take
 * a separate path, through a parsed table checked against a fixed list of names.
 */
#include "data/catalogue/catalogue.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "foundation/error.hpp"
#include "modes/data_table.hpp"
#include "modes/game_mode_fields.hpp"

namespace korvel {

namespace embedded {
std::string_view catalogue_modes();
std::string_view catalogue_worlds();
std::string_view catalogue_waves();
std::string_view catalogue_mixes();
std::string_view catalogue_puzzles();
std::string_view catalogue_configurations();
std::string_view catalogue_configuration_names();
}  // namespace embedded

namespace {

Value sym(std::string s) { return Value(Symbol{std::move(s)}); }

// One row of a table, read by position with errors that name the table and the row.
class Row {
public:
    // The row is checked before where_ is set, so a refusal here falls back to the table and
    // number alone. After that the label carries the kind and, when column 1 is a name, that name
    // too: row 4 holding (mix plain ...) is reported as "TABLE: row 4 (mix plain)".
    Row(Value item, std::string table, std::size_t number)
        : table_(std::move(table)), number_(number), item_(std::move(item)) {
        auto l = item_.get_if<ValueList>();
        if (!l || l->empty() || !symbol_name(l->front())) fail("expected a row (kind ...), found " + write_form(item_));
        where_ = table_ + ": row " + std::to_string(number_) + " (" + *symbol_name(l->front()) +
                 (l->size() > 1 && symbol_name((*l)[1]) ? " " + *symbol_name((*l)[1]) : std::string()) + ")";
    }
    const std::string& kind() const { return *symbol_name(items().front()); }
    std::size_t size() const { return items().size(); }
    const Value& at(std::size_t i) const {
        if (i >= items().size()) fail("too few columns");
        return items()[i];
    }
    std::string name(std::size_t i) const {
        auto s = symbol_name(at(i));
        if (!s) fail("column " + std::to_string(i) + ": expected a name, found " + write_form(at(i)));
        return *s;
    }
    // The value false in the column means no name. The column itself must be there: a row that
    // stops before it fails as too short.
    std::optional<std::string> name_or_none(std::size_t i) const {
        if (at(i) == Value(false)) return std::nullopt;
        return name(i);
    }
    std::string string(std::size_t i) const {
        auto s = at(i).get_if<std::string>();
        if (!s) fail("column " + std::to_string(i) + ": expected a string, found " + write_form(at(i)));
        return *s;
    }
    // Both bounds are allowed values, so integer(9, 1, 8) accepts 1 and 8 and refuses 0 and 9. A
    // number held as anything but an integer is refused as well.
    std::int64_t integer(std::size_t i, std::int64_t lo, std::int64_t hi) const {
        auto n = at(i).get_if<std::int64_t>();
        if (!n || *n < lo || *n > hi)
            fail("column " + std::to_string(i) + ": expected an integer from " + std::to_string(lo) + " to " +
                 std::to_string(hi) + ", found " + write_form(at(i)));
        return *n;
    }
    std::vector<std::string> names(std::size_t i) const {
        auto l = at(i).get_if<ValueList>();
        if (!l) fail("column " + std::to_string(i) + ": expected a list of names");
        std::vector<std::string> out;
        for (const auto& v : *l) {
            auto s = symbol_name(v);
            if (!s) fail("column " + std::to_string(i) + ": expected a list of names");
            out.push_back(*s);
        }
        return out;
    }
    // The field value pairs from column i on.
    void set_fields(GameMode& mode, std::size_t i) const {
        if ((size() - i) % 2) fail("a field without value");
        for (; i < size(); i += 2) {
            std::string field = name(i);
            try {
                set_game_mode_field(mode, field, at(i + 1));
            } catch (const Error& e) {
                fail(e.what());
            }
        }
    }
    [[noreturn]] void fail(const std::string& what) const {
        throw Error((where_.empty() ? table_ + ": row " + std::to_string(number_) : where_) + ": " + what);
    }

private:
    const ValueList& items() const { return *item_.get_if<ValueList>(); }

    std::string table_;
    std::size_t number_;
    Value item_;
    std::string where_;
};

std::vector<Row> rows_of(std::vector<Value> items, const std::string& table) {
    std::vector<Row> rows;
    for (std::size_t i = 0; i < items.size(); ++i) rows.emplace_back(std::move(items[i]), table, i + 1);
    return rows;
}

// A node while the tree is being put together. own is shared because the factories given to the
// registry hold it after the builder is gone.
struct NodeSpec {
    std::string parent;  // empty for a root
    std::shared_ptr<GameMode> own;  // the node's own fields; children_name filled at the end
};

// Collects nodes in table order. specs_, order_ and rows_ run in parallel, so index i means the
// same node in all three, and index_ maps a name to that i; add() must extend them together.
class CatalogueBuilder {
public:
    // A name already taken is refused before anything is stored. The parent is only recorded, so a
    // node may come before its parent in the tables; whether the parent exists is settled in
    // register_into().
    void add(const Row& row, std::string name, std::string parent, GameMode own) {
        if (index_.count(name)) row.fail("the name " + name + " is used twice");
        own.name = name;
        index_.emplace(name, specs_.size());
        order_.push_back(name);
        specs_.push_back(NodeSpec{std::move(parent), std::make_shared<GameMode>(std::move(own))});
        rows_.push_back(&row);
    }
    const GameMode* own(const std::string& name) const {
        auto it = index_.find(name);
        return it == index_.end() ? nullptr : specs_[it->second].own.get();
    }
    bool has(const std::string& name) const { return index_.count(name) != 0; }

    // The first pass links each child to its parent, which leaves children_name in table order
    // even when a child's row comes before its parent's. The second walks down from the roots. A
    // node has one parent, so it is visited at most once, and nodes in a cycle are not reached at
    // all, which keeps the recursion finite.
    void register_into(GameModeRegistry& registry) {
        std::vector<std::string> roots;
        for (std::size_t i = 0; i < specs_.size(); ++i) {
            const NodeSpec& s = specs_[i];
            if (s.parent.empty()) {
                roots.push_back(order_[i]);
                continue;
            }
            auto p = index_.find(s.parent);
            if (p == index_.end()) rows_[i]->fail("unknown parent " + s.parent);
            specs_[p->second].own->children_name.push_back(order_[i]);
        }
        // Children before their parents; a node unreachable from a root has a cycle above it.
        std::unordered_set<std::string> done;
        std::function<void(const std::string&)> visit = [&](const std::string& name) {
            const NodeSpec& s = specs_[index_.at(name)];
            for (const auto& child : s.own->children_name) visit(child);
            // The factory holds its own share of the fields, since it may run after the builder is
            // destroyed. It works on a copy, so each call starts from the uninherited fields and
            // the parent it is given.
            std::shared_ptr<const GameMode> own = s.own;
            registry.add(name, [own](const GameMode* parent) {
                auto mode = std::make_unique<GameMode>(*own);
                mode->parent = parent;
                inherit_fields(*mode);
                return mode;
            });
            for (const auto& child : s.own->children_name) registry.set_parent(child, name);
            done.insert(name);
        };
        for (const auto& r : roots) visit(r);
        for (std::size_t i = 0; i < specs_.size(); ++i)
            if (!done.count(order_[i])) rows_[i]->fail("the node is its own ancestor");
    }

private:
    std::vector<NodeSpec> specs_;
    std::vector<std::string> order_;
    std::vector<const Row*> rows_;
    std::unordered_map<std::string, std::size_t> index_;
};

ValueList snapshot_description(std::int64_t n, const std::string& colours) {
    return ValueList{Value(ValueList{sym("generate"), Value(n), Value(ValueList{sym("random"), Value(colours)}), Value("a"),
                                     sym("random-drop")})};
}

ValueList wave_description(std::int64_t n, const std::string& pattern) {
    return ValueList{Value(ValueList{sym("generate"), Value(n), sym("popular"), Value(pattern), sym("random-wave")})};
}

// The builder keeps addresses of these rows, so the vectors must not grow or be destroyed while it
// is in use.
struct Tables {
    std::vector<Row> modes, worlds, waves, mixes, puzzles;
};

// The order of the loops matters: worlds look up their play mode, waves look up their world and
// their mix, so modes come before worlds, and both worlds and mixes before waves. Levels and
// puzzles only name a parent, which register_into() checks.
void build(const Tables& t, CatalogueBuilder& b, std::vector<std::string>& unlocked) {
    for (const Row& r : t.modes) {
        // An unlocked row lists names that may belong to nodes further down, so they are only
        // gathered here and checked once everything is built.
        if (r.kind() == "unlocked") {
            for (std::size_t i = 1; i < r.size(); ++i) unlocked.push_back(r.name(i));
            continue;
        }
        if (r.kind() != "node") r.fail("expected (node ...) or (unlocked ...)");
        GameMode own;
        own.name = r.name(1);
        r.set_fields(own, 3);
        b.add(r, r.name(1), r.name_or_none(2).value_or(""), std::move(own));
    }

    for (const Row& r : t.worlds) {
        if (r.kind() != "world") r.fail("expected (world ...)");
        GameMode own;
        own.name = r.name(1);
        std::string parent = r.name(2);
        const GameMode* parent_own = b.own(parent);
        // The mode has to be set on the parent node itself, as own() shows no inherited fields; it
        // is dereferenced for the rules pages below.
        if (!parent_own || !parent_own->mode) r.fail("the parent " + parent + " is not a play mode");
        own.title = TextRef::literal(r.string(3));
        own.start_game = ScenarioRef{"Scenario-start-game", {TextRef::tag(r.name(4))}};
        std::vector<TextRef> info;
        for (int i = 0; i < 4; ++i) info.push_back(TextRef::tag(r.name(5) + "-" + std::to_string(i)));
        own.info = std::move(info);
        own.crystal_ball = r.name(6);
        own.environment = r.name(7);
        own.lst_emblems = r.names(8);
        if (own.lst_emblems->size() != 3) r.fail("a world has three emblems");
        own.great_circle = int(r.integer(9, 1, 8));
        RulesWindowRef pages{*parent_own->mode, int(r.integer(10, 0, 3))};
        own.rules_window = pages;
        own.controls_window = pages;
        own.unlocking = r.names(11);
        own.unlock_message = r.name(12);
        // Extra field pairs are applied after the fixed columns have been stored.
        r.set_fields(own, 13);
        // The name is copied out first: own is moved in the same call, and the order in which
        // arguments are evaluated is not fixed.
        std::string name = own.name;
        b.add(r, name, parent, std::move(own));
    }

    std::unordered_map<std::string, std::string> patterns;
    for (const Row& r : t.mixes) {
        if (r.kind() != "mix" || r.size() != 3) r.fail("expected (mix NAME PATTERN)");
        patterns[r.name(1)] = r.string(2);
    }

    std::unordered_map<std::string, int> positions;
    for (const Row& r : t.waves) {
        if (r.kind() != "wave" || r.size() != 10) r.fail("expected (wave WORLD CODE SHAPE MIX NAME-TEXT DROPPED COLOURS SENT INFO)");
        std::string world = r.name(1);
        if (!b.has(world)) r.fail("unknown world " + world);
        std::size_t cut = world.find("_L");
        if (cut == std::string::npos) r.fail("a world name has the form Mode_Ln");
        std::string code = r.name(2), shape = r.name(3), mix = r.name(4);
        auto pattern = patterns.find(mix);
        if (pattern == patterns.end()) r.fail("unknown mix " + mix);
        // Positions count from 1 within each world, in the order of the rows, so moving a wave row
        // changes its title number.
        int position = ++positions[world];
        GameMode own;
        // Keeps the world's name up to and including the underscore and drops the Ln part: world
        // Mode_L2 with code S1 gives Mode_S1, followed by shape and mix.
        own.name = world.substr(0, cut + 1) + code + shape + mix;
        own.shape = shape;
        own.dynamic_snapshot = snapshot_description(r.integer(6, 0, 250), r.string(7));
        own.dynamic_wave = wave_description(r.integer(8, 0, 1000), pattern->second);
        own.wave_title = wave_title(position);
        own.start_wave = ScenarioRef{"Scenario-start-wave", {wave_title(position), TextRef::tag(r.name(5))}};
        if (auto info = r.name_or_none(9)) own.info_messages = {*info};
        // A code that begins with S marks a bonus wave; the flag is written either way, as false
        // for other codes.
        own.is_bonus_wave = !code.empty() && code[0] == 'S';
        std::string name = own.name;
        b.add(r, name, world, std::move(own));
    }

    for (const Row& r : t.puzzles) {
        if (r.kind() != "level") r.fail("expected (level ...)");
        GameMode level;
        level.name = r.name(1);
        level.title = TextRef::tag(r.name(3));
        level.environment = r.name(4);
        level.unlocking = r.names(5);
        level.unlock_message = r.name(6);
        std::string level_name = level.name;
        b.add(r, level_name, r.name(2), std::move(level));
        // From column 7 on, each item is a puzzle placed under the level just added. All of them
        // share the level's row, so an error about a puzzle names the level.
        for (std::size_t i = 7; i < r.size(); ++i) {
            GameMode puzzle;
            const Value& p = r.at(i);
            if (auto n = symbol_name(p)) {
                puzzle.name = *n;
            } else if (auto l = p.get_if<ValueList>(); l && l->size() == 2 && symbol_name((*l)[0]) && symbol_name((*l)[1])) {
                puzzle.name = *symbol_name((*l)[0]);
                puzzle.info_messages = {*symbol_name((*l)[1])};
            } else {
                r.fail("a puzzle is NAME or (NAME INFO), found " + write_form(p));
            }
            std::string name = puzzle.name;
            b.add(r, name, level_name, std::move(puzzle));
        }
    }
}

Tables read_tables() {
    Tables t;
    t.modes = rows_of(read_table(embedded::catalogue_modes(), "data/catalogue/modes.txt"), "data/catalogue/modes.txt");
    t.worlds = rows_of(read_table(embedded::catalogue_worlds(), "data/catalogue/worlds.txt"), "data/catalogue/worlds.txt");
    t.waves = rows_of(read_table(embedded::catalogue_waves(), "data/catalogue/waves.txt"), "data/catalogue/waves.txt");
    t.mixes = rows_of(read_table(embedded::catalogue_mixes(), "data/catalogue/mixes.txt"), "data/catalogue/mixes.txt");
    t.puzzles = rows_of(read_table(embedded::catalogue_puzzles(), "data/catalogue/puzzles.txt"), "data/catalogue/puzzles.txt");
    return t;
}

}  // namespace

TextRef wave_title(int n) { return TextRef::tag("WaveTitle", {std::to_string(n)}); }

void register_catalogue(GameModeRegistry& registry) {
    Tables t = read_tables();
    CatalogueBuilder b;
    std::vector<std::string> unlocked;
    build(t, b, unlocked);
    // Checked before registration, so a wrong name stops the start-up with no node added.
    for (const auto& name : unlocked)
        if (!b.has(name)) throw Error("data/catalogue/modes.txt: unlocked names the unknown mode " + name);
    b.register_into(registry);
    for (const auto& name : unlocked) registry.set_unlocked(name, true);
}

const std::vector<std::string>& configuration_names() {
    // Read on the first call and kept for the rest of the run. If the table is bad, the exception
    // leaves the static uninitialised, so the next call tries again.
    static const std::vector<std::string> names = [] {
        const char* source = "data/catalogue/configuration-names.txt";
        Value v = read_one(embedded::catalogue_configuration_names(), source);
        if (!head_is(v, "configuration-names")) throw Error(std::string(source) + ": expected (configuration-names ...)");
        std::vector<std::string> out;
        const auto& l = *v.get_if<ValueList>();
        for (std::size_t i = 1; i < l.size(); ++i) {
            auto s = symbol_name(l[i]);
            if (!s) throw Error(std::string(source) + ": expected names, found " + write_form(l[i]));
            out.push_back(*s);
        }
        return out;
    }();
    return names;
}

KorvelConfigurationsTable builtin_configurations() {
    const char* source = "data/catalogue/configurations.txt";
    auto table = KorvelConfigurationsTable::parse(embedded::catalogue_configurations(), source);
    const auto& known = configuration_names();
    for (const auto& n : table.names())
        if (std::find(known.begin(), known.end(), n) == known.end())
            throw Error(std::string(source) + ": " + n + " is not a set-up name the game looks up");
    return table;
}

void install_catalogue() {
    static bool installed = false;
    // The flag is set last, so a table error leaves it false and a later call starts over.
    if (installed) return;
    register_catalogue(game_modes());
    set_configurations_source(builtin_configurations);
    installed = true;
}

}  // namespace korvel
