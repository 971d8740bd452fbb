/*
 * Reads the optional variables file into a key table, keeps the debug switches, and builds asset
 * paths. The file passes through load, which checks its kind and size, and then parse, which
 * checks its contents; a problem with the file ends in a warning and an empty table, not an
 * exception from the reader. var_value keeps one loaded table for the whole run, while the debug
 * switches can change at any time and are guarded by a mutex.
 */
#include "foundation/config.hpp"

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "foundation/datum.hpp"
#include "foundation/error.hpp"
#include "foundation/program.hpp"

namespace korvel {

namespace {
// A key missing from this list is reported as unknown and its value dropped, so a new variable
// must be added here before var_value can find it.
constexpr std::array<std::string_view, 1> known_variables = {"default-language"};

void ignore_file(std::ostream& warnings, const std::filesystem::path& file, const std::string& reason) {
    warnings << "*** Warning: ignoring the variables file " << file.string() << ": " << reason << "\n";
}

// A key as it goes into warnings: short, and one line whatever the file holds.
std::string shown(std::string_view key) {
    // Cuts by bytes, to 40, and turns control characters such as a newline into a question mark.
    // The cast matters where char is signed: bytes from 0x80 up would be negative and count as
    // control characters.
    std::string out;
    for (char c : key.substr(0, 40)) out += (static_cast<unsigned char>(c) < 0x20) ? '?' : c;
    return key.size() > 40 ? out + "..." : out;
}
}  // namespace

Variables Variables::parse(std::string_view text, const std::filesystem::path& file, std::ostream& warnings) {
    std::vector<Value> items;
    try {
        items = read_data(text);
    } catch (const Error& e) {
        ignore_file(warnings, file, e.what());
        return {};
    }
    // Keys and values alternate, so an odd count means a key without its value; the loop below
    // relies on this when it reads items[i + 1].
    if (items.size() % 2 != 0) {
        ignore_file(warnings, file, "the last key has no value");
        return {};
    }
    Variables vars;
    std::vector<std::string> unknown;
    for (std::size_t i = 0; i < items.size(); i += 2) {
        const Symbol* key = items[i].get_if<Symbol>();
        if (!key) {
            ignore_file(warnings, file, "expecting a key such as default-language:, found " +
                                            shown(write_datum(items[i])));
            // Returns a fresh table, so known keys read before the bad one are dropped too.
            return {};
        }
        // A keyword loses its final colon, so default-language: and a plain default-language name
        // the same variable. When a key is repeated, the last value stays.
        std::string name = is_keyword(items[i]) ? key->name.substr(0, key->name.size() - 1) : key->name;
        bool known = false;
        for (auto k : known_variables) known |= (k == name);
        if (known)
            vars.values_[name] = items[i + 1];
        else
            unknown.push_back(std::move(name));
    }
    if (!unknown.empty()) {
        warnings << "*** Warning: the variables file " << file.string() << " has unknown keys, ignored:";
        // Lists five names at most, to keep the warning short; a sixth only adds the dots.
        for (std::size_t i = 0; i < unknown.size() && i < 5; ++i) warnings << " " << shown(unknown[i]);
        if (unknown.size() > 5) warnings << " ...";
        warnings << "\n";
    }
    return vars;
}

Variables Variables::load(const std::filesystem::path& file, std::ostream& warnings) {
    std::error_code ec;
    auto status = std::filesystem::status(file, ec);
    // Tested before ec, because a missing file may set the error code as well and must stay
    // silent.
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (ec || !std::filesystem::is_regular_file(status)) {
        ignore_file(warnings, file, "not a readable file");
        return {};
    }
    auto size = std::filesystem::file_size(file, ec);
    if (ec) {
        ignore_file(warnings, file, "not a readable file");
        return {};
    }
    // Checked before reading, so an oversized file is not loaded into memory.
    if (size > variables_file_max_bytes) {
        ignore_file(warnings, file, "larger than " + std::to_string(variables_file_max_bytes) + " bytes");
        return {};
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // Tests the file stream and not text: inserting an empty buffer marks text as failed, yet an
    // empty file is not an error.
    if (!in || in.bad()) {
        ignore_file(warnings, file, "cannot be read");
        return {};
    }
    std::string content = text.str();
    if (content.size() > variables_file_max_bytes) {  // it grew while we looked
        ignore_file(warnings, file, "larger than " + std::to_string(variables_file_max_bytes) + " bytes");
        return {};
    }
    return parse(content, file, warnings);
}

Value Variables::get(std::string_view key) const {
    auto it = values_.find(key);
    return it == values_.end() ? Value() : it->second;
}

Value var_value(std::string_view key) {
    // Initialised at the first call, so later edits to the file have no effect until the program
    // restarts.
    static const Variables vars = Variables::load(program_folder() / variables_file_name, std::cerr);
    return vars.get(key);
}

namespace {
struct DebugTable {
    std::mutex mutex;
    std::map<std::string, Value, std::less<>> values;
};
// Built at first use, so it is ready even when called while other static objects are being
// initialised.
DebugTable& debug_table() {
    static DebugTable t;
    return t;
}
}  // namespace

Value debug_value(std::string_view name) {
    auto& t = debug_table();
    std::lock_guard lock(t.mutex);
    auto it = t.values.find(name);
    // The value is copied while the lock is still held, so a writer cannot change it midway.
    return it == t.values.end() ? Value() : it->second;
}

void debug_value_set(std::string_view name, Value v) {
    auto& t = debug_table();
    std::lock_guard lock(t.mutex);
    t.values[std::string(name)] = std::move(v);
}

// For example, name moon with path sky, lowres and alpha gives data/images-lowres/sky/moon.png; an
// empty path adds no slash.
std::string make_texture_filename(std::string_view name, const TextureFilenameOptions& o) {
    std::string f = o.lowres ? "data/images-lowres/" : "data/images/";
    if (!o.path.empty()) (f += o.path) += '/';
    f += name;
    if (o.color_blind) f += "-CB";
    f += o.alpha ? ".png" : ".jpg";
    return f;
}

std::string make_sound_filename(std::string_view name) { return "data/sounds/" + std::string(name) + ".ogg"; }

}  // namespace korvel
