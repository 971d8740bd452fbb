/*
 * Reads marble configurations from parenthesised text, writes them back in the same form, and
 * keeps them in a table by name. Reading goes from the outside in: the table text is parsed into
 * one form, each listed configuration is checked key by key, and small converters turn values into
 * fields or throw an Error naming the place. Writing mirrors this, leaving out unset fields. A
 * table shared by the whole program is filled by an installed source on first access, so
 * installing a source costs nothing until the table is needed.
 */
#include "modes/configuration.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "foundation/error.hpp"
#include "modes/data_table.hpp"
#include "physics/dynamics/marble_kinds.hpp"

namespace korvel {

namespace {

// Keys the editor wrote into configurations in the past; they carry nothing we use.
constexpr std::string_view ignored_keys[] = {"version:",       "properties:", "dynamic-snapshot:", "dynamic-wave:",
                                             "environment:",   "tempo:",      "comet-delay:",      "initial-speed:",
                                             "status:",        "compute-status:", "gravity-param:", "friction-param:"};

Value sym(std::string s) { return Value(Symbol{std::move(s)}); }

// 'x and x read the same.
const Value& unquote(const Value& v) {
    // Strips one layer of quoting only, and returns a reference into v, so v must outlive the
    // result.
    if (auto l = v.get_if<ValueList>(); l && l->size() == 2 && symbol_name((*l)[0]) && *symbol_name((*l)[0]) == "quote")
        return (*l)[1];
    return v;
}

bool is_false(const Value& v) { return v == Value(false); }

// Callers dereference a pointer straight after testing it and calling this, so it must never
// return.
[[noreturn]] void bad(const std::string& where, const std::string& what) {
    // Places that end in a key ("... tempo:") read better without a second colon.
    throw Error(where + (!where.empty() && where.back() == ':' ? " " : ": ") + what);
}

// Takes 'x, x and "x" alike. The error prints v as it was written, quote included.
std::string name_of(const Value& v, const std::string& where) {
    const Value& u = unquote(v);
    if (auto s = symbol_name(u)) return *s;
    if (auto s = u.get_if<std::string>()) return *s;
    bad(where, "expected a name, found " + write_form(v));
}

// Both bounds are inclusive, and a real such as 2.0 is refused rather than rounded. Callers narrow
// the result to int, which loses nothing because the upper bounds they pass are small.
std::int64_t integer_of(const Value& v, const std::string& where, std::int64_t lo, std::int64_t hi) {
    auto i = v.get_if<std::int64_t>();
    if (!i) bad(where, "expected an integer, found " + write_form(v));
    if (*i < lo || *i > hi) bad(where, "integer " + std::to_string(*i) + " out of range");
    return *i;
}

bool flag_of(const Value& v, const std::string& where) {
    auto b = v.get_if<bool>();
    if (!b) bad(where, "expected #t or #f, found " + write_form(v));
    return *b;
}

double number_of(const Value& v, const std::string& where) {
    if (!v.is<std::int64_t>() && !v.is<double>()) bad(where, "expected a number, found " + write_form(v));
    return v.to_number();
}

// The length must match exactly, so callers can index the result up to n - 1 without checking. The
// list may be quoted or bare, and integers and reals may be mixed in it.
std::vector<double> numbers_of(const Value& v, std::size_t n, const std::string& where) {
    const Value& u = unquote(v);
    auto l = u.get_if<ValueList>();
    if (!l || l->size() != n) bad(where, "expected a list of " + std::to_string(n) + " numbers, found " + write_form(v));
    std::vector<double> out;
    for (const auto& x : *l) out.push_back(number_of(x, where));
    return out;
}

Vec3 vec3_of(const Value& v, const std::string& where) {
    auto n = numbers_of(v, 3, where);
    return Vec3{n[0], n[1], n[2]};
}

// Expects the form that pivot_value writes: the rotation first with w leading, then the
// translation. The size test comes before any indexing, and the || chain stops at the first
// failure.
Pivot pivot_of(const Value& v, const std::string& where) {
    auto l = v.get_if<ValueList>();
    if (!l || l->size() != 3 || !symbol_name((*l)[0]) || *symbol_name((*l)[0]) != "make-pivot")
        bad(where, "expected (make-pivot '(w x y z) '(x y z)), found " + write_form(v));
    auto q = numbers_of((*l)[1], 4, where);
    return make_pivot(Quat{q[0], q[1], q[2], q[3]}, vec3_of((*l)[2], where));
}

// A property list (key: value ...) as pairs, keys checked against allowed.
std::vector<std::pair<std::string, const Value*>> plist_of(const Value& item, const std::string& where) {
    auto l = item.get_if<ValueList>();
    if (!l || l->size() % 2) bad(where, "expected a list of keys and values, found " + write_form(item));
    std::vector<std::pair<std::string, const Value*>> out;
    for (std::size_t i = 0; i < l->size(); i += 2) {
        if (!is_keyword((*l)[i])) bad(where, "expected a key, found " + write_form((*l)[i]));
        out.emplace_back(*symbol_name((*l)[i]), &(*l)[i + 1]);
    }
    return out;
}

SnapshotItem snapshot_item_of(const Value& item, const std::string& where) {
    SnapshotItem s;
    bool has_type = false, has_pos = false;
    for (const auto& [k, v] : plist_of(item, where)) {
        if (k == "stationary?:")
            s.is_stationary = flag_of(*v, where + " stationary?:");
        else if (k == "type:")
            s.type = int(integer_of(*v, where + " type:", 0, Korvel_RockMarble)), has_type = true;
        else if (k == "pos:")
            s.pos = vec3_of(*v, where + " pos:"), has_pos = true;
        else
            bad(where, "unknown snapshot key " + k);
    }
    // A missing stationary?: is fine and keeps the field's default, which is why the writer can
    // leave it out when it is false.
    if (!has_type || !has_pos) bad(where, "a snapshot marble needs type: and pos:");
    return s;
}

// Bounds are checked per key while reading, and the required keys once at the end, so their order
// in the text is free. The direction is stored as given, without being normalised.
WaveItem wave_item_of(const Value& item, const std::string& where) {
    WaveItem w;
    bool has_rank = false, has_type = false, has_dir = false;
    for (const auto& [k, v] : plist_of(item, where)) {
        if (k == "rank:")
            w.rank = int(integer_of(*v, where + " rank:", 0, 100000)), has_rank = true;
        else if (k == "type:")
            w.type = int(integer_of(*v, where + " type:", 0, Korvel_RockMarble)), has_type = true;
        else if (k == "comet?:")
            w.is_comet = flag_of(*v, where + " comet?:");
        else if (k == "tempo:")
            w.tempo = int(integer_of(*v, where + " tempo:", 0, 2));
        else if (k == "dir:")
            w.dir = vec3_of(*v, where + " dir:"), has_dir = true;
        else
            bad(where, "unknown wave key " + k);
    }
    if (!has_rank || !has_type || !has_dir) bad(where, "a wave marble needs rank:, type: and dir:");
    return w;
}

template <class T, class F>
std::vector<T> items_of(const Value& v, const std::string& where, F item_of) {
    const Value& u = unquote(v);
    auto l = u.get_if<ValueList>();
    if (!l) bad(where, "expected a list, found " + write_form(v));
    std::vector<T> out;
    // Items are counted from 1 in messages, and each level adds to the place. A tempo of 7 in the
    // second wave marble of Foo reports "configuration Foo wave: item 2 tempo: integer 7 out of
    // range".
    for (std::size_t i = 0; i < l->size(); ++i) out.push_back(item_of((*l)[i], where + " item " + std::to_string(i + 1)));
    return out;
}

// Floats are stored single-precision: print them with the digits of a float, which read
// back to the same float.
Value real_value(float f) {
    // Widening 0.1f directly would give 0.10000000149011612. Going through its shortest text,
    // "0.1", gives the double 0.1, which prints briefly and still narrows to the same float. 32
    // characters are ample for the shortest form of a float.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = 0;
    std::from_chars(buf, r.ptr, d);
    return Value(d);
}

Value vec3_value(const Vec3& v) { return Value(ValueList{real_value(v.x), real_value(v.y), real_value(v.z)}); }

Value quoted(Value v) { return Value(ValueList{sym("quote"), std::move(v)}); }

// Component order must agree with pivot_of, which takes the first of the four rotation numbers as
// w.
Value pivot_value(const Pivot& p) {
    return Value(ValueList{sym("make-pivot"),
                           quoted(Value(ValueList{real_value(p.Q.w), real_value(p.Q.x), real_value(p.Q.y), real_value(p.Q.z)})),
                           quoted(vec3_value(p.T))});
}

// Key names must stay in step with configuration_from_form, which throws on unknown ones. A field
// is left out only when it is unset: an empty snapshot or wave that is set is still written, so
// the two states stay distinct in the text.
Value configuration_form(const KorvelConfiguration& c) {
    ValueList f{sym("KorvelConfiguration"), sym("name:"), quoted(sym(c.name))};
    if (c.desc) f.insert(f.end(), {sym("desc:"), Value(*c.desc)});
    if (c.shape) f.insert(f.end(), {sym("shape:"), quoted(sym(*c.shape))});
    if (c.shape_scale_index) f.insert(f.end(), {sym("shape-scale-index:"), Value(*c.shape_scale_index)});
    if (c.snapshot) {
        ValueList items;
        for (const auto& s : *c.snapshot) {
            ValueList item;
            // Written only when true, whereas a wave marble below always gets its comet?: and
            // tempo: keys.
            if (s.is_stationary) item.insert(item.end(), {sym("stationary?:"), Value(true)});
            item.insert(item.end(), {sym("type:"), Value(s.type), sym("pos:"), vec3_value(s.pos)});
            items.push_back(Value(std::move(item)));
        }
        f.insert(f.end(), {sym("snapshot:"), quoted(Value(std::move(items)))});
    }
    if (c.wave) {
        ValueList items;
        for (const auto& w : *c.wave)
            items.push_back(Value(ValueList{sym("rank:"), Value(w.rank), sym("type:"), Value(w.type), sym("comet?:"),
                                            Value(w.is_comet), sym("tempo:"), Value(w.tempo), sym("dir:"),
                                            vec3_value(w.dir)}));
        f.insert(f.end(), {sym("wave:"), quoted(Value(std::move(items)))});
    }
    if (c.camera_pivot) f.insert(f.end(), {sym("camera-pivot:"), pivot_value(*c.camera_pivot)});
    if (c.planet_pivot) f.insert(f.end(), {sym("planet-pivot:"), pivot_value(*c.planet_pivot)});
    return Value(std::move(f));
}

// The size counts the head itself, and 0 accepts any length. Callers take a true result as proof
// that v is a list, and then dereference or index it unchecked.
bool head_is(const Value& v, std::string_view head, std::size_t size) {
    return korvel::head_is(v, head) && (size == 0 || v.get_if<ValueList>()->size() == size);
}

}  // namespace

bool operator==(const KorvelConfiguration& a, const KorvelConfiguration& b) {
    // Two unset pivots are equal, and a set one never equals an unset one. Components are compared
    // exactly, so a quaternion and its negation differ here although they describe the same
    // rotation.
    auto pivot_eq = [](const std::optional<Pivot>& x, const std::optional<Pivot>& y) {
        if (x.has_value() != y.has_value()) return false;
        if (!x) return true;
        return x->Q.w == y->Q.w && x->Q.x == y->Q.x && x->Q.y == y->Q.y && x->Q.z == y->Q.z && x->T == y->T;
    };
    return a.name == b.name && a.desc == b.desc && a.shape == b.shape && a.shape_scale_index == b.shape_scale_index &&
           a.snapshot == b.snapshot && a.wave == b.wave && pivot_eq(a.camera_pivot, b.camera_pivot) &&
           pivot_eq(a.planet_pivot, b.planet_pivot);
}

std::string export_configuration(const KorvelConfiguration& config) { return write_form(configuration_form(config)); }

KorvelConfiguration configuration_from_form(const Value& form) {
    if (!head_is(form, "KorvelConfiguration", 0)) bad("configuration", "expected (KorvelConfiguration ...), found " + write_form(form));
    const auto& l = *form.get_if<ValueList>();
    KorvelConfiguration c;
    std::string where = "configuration";
    // Find the name first so that every later message can name the configuration.
    for (std::size_t i = 1; i + 1 < l.size(); i += 2)
        if (symbol_name(l[i]) && *symbol_name(l[i]) == "name:") where = "configuration " + name_of(l[i + 1], where);
    // With the head taken off, keys and values must pair up: four elements leave three, so the
    // last key has no value. The loop below relies on this when it reads l[i + 1].
    if ((l.size() - 1) % 2) bad(where, "a key without value");
    bool named = false;
    for (std::size_t i = 1; i < l.size(); i += 2) {
        if (!is_keyword(l[i])) bad(where, "expected a key, found " + write_form(l[i]));
        const std::string& k = *symbol_name(l[i]);
        const Value& v = l[i + 1];
        std::string at = where + " " + k;
        // Tested before the value is looked at, so an ignored key may carry anything. This applies
        // at configuration level only: tempo: is skipped here but read inside a wave marble.
        if (std::find(std::begin(ignored_keys), std::end(ignored_keys), k) != std::end(ignored_keys)) continue;
        // Handled ahead of the #f case, so a name of #f is an error instead of being passed over
        // as unset.
        if (k == "name:") {
            c.name = name_of(v, at);
            named = true;
        } else if (is_false(unquote(v))) {
            // Because it skips instead of clearing, a #f that follows an earlier value for the
            // same key leaves that value in place.
            continue;  // every field defaults to unset
        } else if (k == "desc:") {
            auto s = v.get_if<std::string>();
            if (!s) bad(at, "expected a string, found " + write_form(v));
            c.desc = *s;
        } else if (k == "shape:") {
            c.shape = name_of(v, at);
        } else if (k == "shape-scale-index:") {
            c.shape_scale_index = int(integer_of(v, at, 0, 1000));
        } else if (k == "snapshot:") {
            c.snapshot = items_of<SnapshotItem>(v, at, snapshot_item_of);
        } else if (k == "wave:") {
            c.wave = items_of<WaveItem>(v, at, wave_item_of);
        } else if (k == "camera-pivot:") {
            c.camera_pivot = pivot_of(v, at);
        } else if (k == "planet-pivot:") {
            c.planet_pivot = pivot_of(v, at);
        } else {
            bad(where, "unknown key " + k);
        }
    }
    if (!named || c.name.empty()) bad(where, "a configuration needs a name:");
    return c;
}

// ---- table

KorvelConfigurationsTable::KorvelConfigurationsTable(std::vector<KorvelConfiguration> configurations) {
    for (auto& c : configurations) {
        // The name is copied first because c is moved into the entry while the name is still
        // needed as its key.
        std::string name = c.name;
        if (entries_.count(name)) throw Error("configuration " + name + " is defined twice");
        entries_.emplace(std::move(name), std::make_shared<KorvelConfiguration>(std::move(c)));
    }
}

// Hands out the table's own entry, not a copy, so changes made through the pointer show in the
// table. An unknown name gives null.
std::shared_ptr<KorvelConfiguration> KorvelConfigurationsTable::find(const std::string& name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : it->second;
}

std::vector<std::string> KorvelConfigurationsTable::names() const {
    std::vector<std::string> out;
    for (const auto& [n, c] : entries_) out.push_back(n);
    return out;
}

// Fills config with a copy, so later edits to it don't reach the table until save_config. An
// unknown name is no error: it yields a configuration with just that name, and whatever config
// held before is dropped.
void KorvelConfigurationsTable::load_config(KorvelConfiguration& config, const std::string& name) const {
    if (auto e = find(name))
        config = *e;
    else {
        KorvelConfiguration empty;
        empty.name = name;
        config = std::move(empty);
    }
}

void KorvelConfigurationsTable::save_config(const KorvelConfiguration& config) {
    if (auto e = find(config.name))
        *e = config;
    else
        entries_.emplace(config.name, std::make_shared<KorvelConfiguration>(config));
}

std::string KorvelConfigurationsTable::to_text() const {
    std::string out = "(set! KorvelConfigurationsTable\n  (make-KorvelConfigurationsTable\n    (list";
    for (const auto& [n, c] : entries_) {
        out += "\n      ";
        out += export_configuration(*c);
    }
    // Closes list, make-KorvelConfigurationsTable and set!, in that order. An empty table gives a
    // bare (list), which parse reads back as no configurations.
    out += ")))\n";
    return out;
}

KorvelConfigurationsTable KorvelConfigurationsTable::parse(std::string_view text, std::string_view source) {
    Value form = read_one(text, source);
    std::string where(source);
    auto l = form.get_if<ValueList>();
    // The size test inside head_is runs first, which is what makes l non-null and (*l)[1] and
    // (*l)[2] valid. One faulty configuration fails the whole parse; no partial table is returned.
    if (!head_is(form, "set!", 3) || !symbol_name((*l)[1]) || *symbol_name((*l)[1]) != "KorvelConfigurationsTable")
        bad(where, "expected (set! KorvelConfigurationsTable ...)");
    const Value& make = (*l)[2];
    if (!head_is(make, "make-KorvelConfigurationsTable", 2)) bad(where, "expected (make-KorvelConfigurationsTable (list ...))");
    const Value& list = (*make.get_if<ValueList>())[1];
    if (!head_is(list, "list", 0)) bad(where, "expected (list ...) of configurations");
    const auto& items = *list.get_if<ValueList>();
    std::vector<KorvelConfiguration> configurations;
    // Starts at 1 to step over the list symbol.
    for (std::size_t i = 1; i < items.size(); ++i) {
        try {
            configurations.push_back(configuration_from_form(items[i]));
        } catch (const Error& e) {
            throw Error(where + ": " + e.what());
        }
    }
    try {
        return KorvelConfigurationsTable(std::move(configurations));
    } catch (const Error& e) {
        throw Error(where + ": " + e.what());
    }
}

bool KorvelConfigurationsTable::save_file(const std::string& path) const {
    // Written beside and renamed over, so a failed write leaves the old file whole.
    std::string tmp = path + ".tmp";
    {
        // The inner block closes the stream before the rename. The flush makes buffered data reach
        // the file, so that a write error shows in the stream's state while the temporary file can
        // still be dropped. Binary mode keeps line ends as they are.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << to_text();
        out.flush();
        if (!out) {
            std::remove(tmp.c_str());
            std::fprintf(stderr, "ERROR(KorvelConfigurationsTable-save): cannot write %s\n", path.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "ERROR(KorvelConfigurationsTable-save): cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

bool KorvelConfigurationsTable::load_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "ERROR(KorvelConfigurationsTable-load): cannot read %s\n", path.c_str());
        return false;
    }
    // The new table is complete before it is assigned, so text that fails to parse leaves the
    // current entries untouched. Pointers obtained earlier from find keep their old objects alive,
    // but these no longer belong to the table after a successful load.
    try {
        *this = parse(text.str(), path);
        return true;
    } catch (const Error& e) {
        std::fprintf(stderr, "ERROR(KorvelConfigurationsTable-load): %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

namespace {

struct GameConfigurations {
    KorvelConfigurationsTable table;
    std::function<KorvelConfigurationsTable()> source;
};

GameConfigurations& game_configurations() {
    // Built on first call, so a source can be installed even during static initialisation
    // elsewhere.
    static GameConfigurations c;
    return c;
}

}  // namespace

KorvelConfigurationsTable& korvel_configurations_table() {
    auto& c = game_configurations();
    if (c.source) {
        // The source is cleared only after it returns: if it throws, it stays installed and the
        // next access tries again. For the same reason it must not call this function itself,
        // which would start it over without end. The table is replaced in place, so references
        // returned earlier stay valid but see the new contents.
        KorvelConfigurationsTable table = c.source();
        c.source = nullptr;
        c.table = std::move(table);
    }
    return c.table;
}

void set_configurations_source(std::function<KorvelConfigurationsTable()> source) {
    // Nothing is loaded here. The next access replaces the entire table, including entries saved
    // in the meantime, and a source that has not run yet is simply superseded. An empty function
    // leaves the current table in use.
    game_configurations().source = std::move(source);
}

void load_config(KorvelConfiguration& config, const std::string& name) {
    // May run a pending source first, so an exception from that source can surface here.
    korvel_configurations_table().load_config(config, name);
}

}  // namespace korvel
