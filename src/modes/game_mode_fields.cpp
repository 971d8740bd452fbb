/*
 * Turns one datum into one member of a GameMode. set_game_mode_field looks the field name up in a
 * table of setters, and the setter found checks and converts the value before it assigns, so a
 * value that fails to convert throws and leaves the member as it was. The converters build on one
 * another: small ones for flags, numbers, names and lists serve the larger ones for scenarios,
 * windows, texts and parameter records. They pass along a label made of the mode and field names,
 * which starts the error text.
 */
#include "modes/game_mode_fields.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "foundation/error.hpp"
#include "modes/data_table.hpp"

namespace korvel {

namespace {

// Does not return, so the helpers below may use a checked pointer straight after calling it. With
// the label "Sprint tempo" a failed check reads "Sprint tempo: expected a finite number".
[[noreturn]] void bad_field(std::string_view where, const std::string& what) {
    throw Error(std::string(where) + ": " + what);
}

// Only a real boolean passes: 0, 1 or an empty list is an error here, not a truth value.
bool flag(const Value& v, std::string_view where) {
    auto b = v.get_if<bool>();
    if (!b) bad_field(where, "expected #t or #f, found " + write_form(v));
    return *b;
}

// Integers are accepted as well as reals, so data may write 2 for 2.0. Infinity and NaN are
// refused here, which keeps them out of every field and parameter that is converted through this
// function.
double number(const Value& v, std::string_view where) {
    if (!v.is<std::int64_t>() && !v.is<double>()) bad_field(where, "expected a number, found " + write_form(v));
    double d = v.to_number();
    if (!std::isfinite(d)) bad_field(where, "expected a finite number");
    return d;
}

// Stricter than number: a real such as 2.0 is refused rather than rounded, even when it is whole.
std::int64_t integer(const Value& v, std::string_view where) {
    auto i = v.get_if<std::int64_t>();
    if (!i) bad_field(where, "expected an integer, found " + write_form(v));
    return *i;
}

std::string name(const Value& v, std::string_view where) {
    auto s = symbol_name(v);
    if (!s) bad_field(where, "expected a name, found " + write_form(v));
    return *s;
}

// Returns a reference into v rather than a copy, so v has to outlive its use. An empty list
// passes; callers that need elements check the size themselves.
const ValueList& list(const Value& v, std::string_view where) {
    auto l = v.get_if<ValueList>();
    if (!l) bad_field(where, "expected a list, found " + write_form(v));
    return *l;
}

// One element that is not a name rejects the whole list, and an empty list gives an empty result.
std::vector<std::string> names(const Value& v, std::string_view where) {
    std::vector<std::string> out;
    for (const auto& x : list(v, where)) out.push_back(name(x, where));
    return out;
}

// The first element is the procedure and the rest become its texts in order. A list holding the
// procedure alone is valid and gives no texts; only the empty list is refused, before l[0] is
// read.
ScenarioRef scenario(const Value& v, std::string_view where) {
    const auto& l = list(v, where);
    if (l.empty()) bad_field(where, "expected (procedure text ...)");
    ScenarioRef s{name(l[0], where), {}};
    for (std::size_t i = 1; i < l.size(); ++i) s.texts.push_back(text_ref_of(l[i], where));
    return s;
}

// Needs exactly two elements: (Journey 2) gives mode Journey with more 2, while (Journey) and
// (Journey 4) throw. The mode names are matched with their capitals.
RulesWindowRef rules_window(const Value& v, std::string_view where) {
    const auto& l = list(v, where);
    if (l.size() != 2) bad_field(where, "expected (play-mode more)");
    std::string m = name(l[0], where);
    if (m != "Genesis" && m != "Journey" && m != "Enigma") bad_field(where, "unknown play mode " + m);
    std::int64_t more = integer(l[1], where);
    // Checked on the 64-bit value, so the narrowing to int below cannot change it.
    if (more < 0 || more > 3) bad_field(where, "more must be 0 to 3");
    return RulesWindowRef{m, int(more)};
}

// (field value ...) over the fields of a parameters record, each kept at its default
// unless given.
template <class P>
P parameters(const Value& v, std::string_view where, const std::vector<std::pair<std::string, float P::*>>& fields) {
    // Starts from the record's own defaults, not from what the mode held before. Setting the field
    // twice therefore does not merge: the second value replaces the whole record.
    P p{};
    if (auto s = symbol_name(v); s && *s == "default") return p;
    const auto& l = list(v, where);
    // Names and values must pair up, which also makes the read of l[i + 1] below stay inside the
    // list. An empty list is even and gives the defaults, the same as the word default.
    if (l.size() % 2) bad_field(where, "expected (field value ...) or default");
    for (std::size_t i = 0; i < l.size(); i += 2) {
        std::string f = name(l[i], where);
        auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& e) { return e.first == f; });
        if (it == fields.end()) bad_field(where, "unknown parameter " + f);
        // The pointer to member picks the float to write. A parameter given twice keeps the later
        // value: (grounded 1 grounded 2) ends with 2.
        p.*(it->second) = float(number(l[i + 1], where));
    }
    return p;
}

// Checks only the head of each form and hands the forms on unevaluated, so a mistake inside a
// generate form is not noticed here. An empty list is accepted.
ValueList description(const Value& v, std::string_view where) {
    const auto& l = list(v, where);
    for (const auto& form : l)
        if (!head_is(form, "generate")) bad_field(where, "expected (generate ...) forms, found " + write_form(form));
    return l;
}

using Setter = std::function<void(GameMode&, const Value&, std::string_view)>;

// Makes a setter for an optional member from a converter. The conversion finishes before the
// assignment, and its result always fills the optional, so no value in the data can turn a field
// back to unset.
template <class T, class F>
Setter opt(std::optional<T> GameMode::*field, F convert) {
    return [field, convert](GameMode& m, const Value& v, std::string_view where) { m.*field = convert(v, where); };
}

// The flags are plain booleans, so unlike the optional fields they cannot tell "given as #f" from
// "not given".
Setter flag_field(bool GameMode::*field) {
    return [field](GameMode& m, const Value& v, std::string_view where) { m.*field = flag(v, where); };
}

// The keys are the exact spellings the data must use, including case and the trailing question
// mark. A new field needs an entry here before the data can set it; a member without one is
// refused as unknown.
const std::unordered_map<std::string, Setter>& setters() {
    // Built on the first call and kept for the rest of the run, so later lookups cost no
    // rebuilding and the returned reference stays valid.
    static const std::unordered_map<std::string, Setter> table = [] {
        std::unordered_map<std::string, Setter> t;
        auto real = [](const Value& v, std::string_view w) { return number(v, w); };
        auto sym = [](const Value& v, std::string_view w) { return name(v, w); };
        auto text = [](const Value& v, std::string_view w) { return text_ref_of(v, w); };
        t["exploding-ball?"] = flag_field(&GameMode::is_exploding_ball);
        t["returning-ball?"] = flag_field(&GameMode::is_returning_ball);
        t["show-wave-config?"] = flag_field(&GameMode::is_show_wave_config);
        t["step-mode?"] = flag_field(&GameMode::is_step_mode);
        t["kill-white-comet?"] = flag_field(&GameMode::is_kill_white_comet);
        t["no-hud?"] = flag_field(&GameMode::is_no_hud);
        t["no-comet-ending?"] = flag_field(&GameMode::is_no_comet_ending);
        // The rules and controls windows share one converter, so both take the same (play-mode
        // more) form and the same limits.
        t["rulesWindow"] = opt(&GameMode::rules_window, rules_window);
        t["controlsWindow"] = opt(&GameMode::controls_window, rules_window);
        t["greatCircle"] = opt(&GameMode::great_circle, [](const Value& v, std::string_view w) {
            auto n = integer(v, w);
            // Both ends are included: 1 and 9 pass, 0 and 10 throw. As in rules_window, the check
            // comes before the narrowing to int.
            if (n < 1 || n > 9) bad_field(w, "a great-circle picture is 1 to 9");
            return int(n);
        });
        t["next-wave"] = opt(&GameMode::next_wave, scenario);
        t["game-success"] = opt(&GameMode::game_success, scenario);
        t["game-success-end"] = opt(&GameMode::game_success_end, scenario);
        t["game-over"] = opt(&GameMode::game_over, scenario);
        t["replay"] = opt(&GameMode::replay, scenario);
        t["exit-game"] = opt(&GameMode::exit_game, scenario);
        t["start-wave"] = opt(&GameMode::start_wave, scenario);
        t["start-game"] = opt(&GameMode::start_game, scenario);
        t["f-sender-position"] = opt(&GameMode::f_sender_position, sym);
        t["start-wave-delay"] = opt(&GameMode::start_wave_delay, real);
        t["desc"] = opt(&GameMode::desc, [](const Value& v, std::string_view w) {
            auto s = v.get_if<std::string>();
            if (!s) bad_field(w, "expected a string");
            return *s;
        });
        t["tempo"] = opt(&GameMode::tempo, real);
        t["sending-boost"] = opt(&GameMode::sending_boost, real);
        t["falling-boost"] = opt(&GameMode::falling_boost, real);
        t["comet-delay"] = opt(&GameMode::comet_delay, real);
        t["initial-speed"] = opt(&GameMode::initial_speed, real);
        t["shape"] = opt(&GameMode::shape, sym);
        t["dynamic-snapshot"] = opt(&GameMode::dynamic_snapshot, description);
        t["dynamic-wave"] = opt(&GameMode::dynamic_wave, description);
        // The strings are the names the data writes and must match as spelled. Each parameter
        // record has its own list: airborn-magnet is known here, but the same word under
        // friction-param throws.
        t["gravity-param"] = opt(&GameMode::gravity_param, [](const Value& v, std::string_view w) {
            return parameters<GravityParameters>(v, w,
                                                 {{"airborn", &GravityParameters::airborn},
                                                  {"airborn-magnet", &GravityParameters::airborn_magnet},
                                                  {"grounded", &GravityParameters::grounded},
                                                  {"grounded-solo", &GravityParameters::grounded_solo},
                                                  {"magnetic", &GravityParameters::magnetic},
                                                  {"magnetic-radius", &GravityParameters::magnetic_radius}});
        });
        t["friction-param"] = opt(&GameMode::friction_param, [](const Value& v, std::string_view w) {
            return parameters<FrictionParameters>(v, w,
                                                  {{"airborn", &FrictionParameters::airborn},
                                                   {"grounded", &FrictionParameters::grounded},
                                                   {"grounded-solo", &FrictionParameters::grounded_solo},
                                                   {"terminal-velocity", &FrictionParameters::terminal_velocity}});
        });
        t["title"] = opt(&GameMode::title, text);
        t["wave-title"] = opt(&GameMode::wave_title, text);
        // Each element may take any form text_ref_of accepts. An empty list sets the field to an
        // empty vector, which is different from leaving it unset.
        t["info"] = opt(&GameMode::info, [](const Value& v, std::string_view w) {
            std::vector<TextRef> out;
            for (const auto& x : list(v, w)) out.push_back(text_ref_of(x, w));
            return out;
        });
        t["crystal-ball"] = opt(&GameMode::crystal_ball, sym);
        t["score"] = opt(&GameMode::score, real);
        t["environment"] = opt(&GameMode::environment, sym);
        t["lst-emblems"] = opt(&GameMode::lst_emblems, names);
        // Every score must be an integer. The order is kept as written, and nothing here checks
        // that the scores rise.
        t["lst-next-level-score"] = opt(&GameMode::lst_next_level_score, [](const Value& v, std::string_view w) {
            std::vector<std::int64_t> out;
            for (const auto& x : list(v, w)) out.push_back(integer(x, w));
            return out;
        });
        t["bonus-wave?"] = flag_field(&GameMode::is_bonus_wave);
        t["energy-max"] = opt(&GameMode::energy_max, real);
        // Accepts the same three names as rules_window; a play mode added to one check has to be
        // added to the other as well.
        t["mode"] = opt(&GameMode::mode, [](const Value& v, std::string_view w) {
            std::string m = name(v, w);
            if (m != "Genesis" && m != "Journey" && m != "Enigma") bad_field(w, "unknown play mode " + m);
            return m;
        });
        t["requires"] = opt(&GameMode::requires_, sym);
        t["requiresFree"] = opt(&GameMode::requires_free, sym);
        t["music"] = opt(&GameMode::music, sym);
        t["snapshot-launching-radius"] = opt(&GameMode::snapshot_launching_radius, real);
        t["wave-launching-radius"] = opt(&GameMode::wave_launching_radius, real);
        t["no-explosions?"] = flag_field(&GameMode::is_no_explosions);
        t["no-electricity?"] = flag_field(&GameMode::is_no_electricity);
        t["no-slow-motion?"] = flag_field(&GameMode::is_no_slow_motion);
        t["airborn-level"] = opt(&GameMode::airborn_level, [](const Value& v, std::string_view w) { return int(integer(v, w)); });
        t["timeout"] = opt(&GameMode::timeout, real);
        t["keep-colors-alive?"] = flag_field(&GameMode::is_keep_colors_alive);
        t["propagate-freezing-explosions?"] = flag_field(&GameMode::is_propagate_freezing_explosions);
        t["electricity-explosion?"] = flag_field(&GameMode::is_electricity_explosion);
        t["electricity-freezing?"] = flag_field(&GameMode::is_electricity_freezing);
        t["electricity-popping?"] = flag_field(&GameMode::is_electricity_popping);
        t["electricity-extended?"] = flag_field(&GameMode::is_electricity_extended);
        // Replaces the list as a whole, so names from an earlier setting of the field are dropped.
        // The same goes for unlocking below.
        t["info-messages"] = [](GameMode& m, const Value& v, std::string_view w) { m.info_messages = names(v, w); };
        t["unlock-message"] = opt(&GameMode::unlock_message, sym);
        t["unlocking"] = [](GameMode& m, const Value& v, std::string_view w) { m.unlocking = names(v, w); };
        return t;
    }();
    return table;
}

}  // namespace

// Tries the forms in turn: a string becomes a literal, a bare symbol a tag, and a list headed by a
// symbol a tag with numbers. An empty list, or one headed by anything else, falls through to the
// error at the end.
TextRef text_ref_of(const Value& value, std::string_view where) {
    if (auto s = value.get_if<std::string>()) return TextRef::literal(*s);
    if (auto s = symbol_name(value)) return TextRef::tag(*s);
    if (auto l = value.get_if<ValueList>(); l && !l->empty() && symbol_name(l->front())) {
        // The numbers are kept as text: (wave-tag 3 "x") gives the tag wave-tag with "3" and "x".
        // A real such as 1.5 is refused, so the data must write it as a string to control how it
        // looks.
        std::vector<std::string> numbers;
        for (std::size_t i = 1; i < l->size(); ++i) {
            const Value& n = (*l)[i];
            if (auto s = n.get_if<std::string>())
                numbers.push_back(*s);
            else if (auto k = n.get_if<std::int64_t>())
                numbers.push_back(std::to_string(*k));
            else
                bad_field(where, "a text's number is an integer or a string, found " + write_form(n));
        }
        return TextRef::tag(*symbol_name(l->front()), std::move(numbers));
    }
    bad_field(where, "expected a text (a string, a tag or (tag number ...)), found " + write_form(value));
}

// The label is built before the lookup so that an unknown field is reported with the mode's name
// too. Nothing in mode is touched unless a setter is found and its conversion succeeds.
void set_game_mode_field(GameMode& mode, std::string_view field, const Value& value) {
    std::string where = mode.name + " " + std::string(field);
    auto it = setters().find(std::string(field));
    if (it == setters().end()) bad_field(where, "not a field the data can set");
    it->second(mode, value, where);
}

}  // namespace korvel
