/*
 * Wraps the datum reader and writer for the data tables. Reading a single item goes through the
 * same path as reading a whole table, so a parse failure and a wrong item count both reach the
 * caller with the source name in front. Writing walks lists recursively and leaves every other
 * kind of value to write_datum.
 */
#include "modes/data_table.hpp"

#include "foundation/error.hpp"

namespace korvel {

std::vector<Value> read_table(std::string_view text, std::string_view source) {
    try {
        return read_data(text);
    } catch (const Error& e) {
        throw Error(std::string(source) + ": " + e.what());
    }
}

Value read_one(std::string_view text, std::string_view source) {
    auto items = read_table(text, source);
    if (items.size() != 1) throw Error(std::string(source) + ": expected one item, found " + std::to_string(items.size()));
    return std::move(items[0]);
}

const std::string* symbol_name(const Value& v) {
    auto s = v.get_if<Symbol>();
    return s ? &s->name : nullptr;
}

bool head_is(const Value& v, std::string_view head) {
    auto l = v.get_if<ValueList>();
    return l && !l->empty() && symbol_name(l->front()) && *symbol_name(l->front()) == head;
}

namespace {

void write_to(std::string& out, const Value& v) {
    auto l = v.get_if<ValueList>();
    if (!l) {
        out += write_datum(v);
        return;
    }
    // Only a two-item list takes the short form: (quote x) becomes 'x, while (quote) and (quote a
    // b) keep their parentheses.
    if (l->size() == 2 && head_is(v, "quote")) {
        out += '\'';
        write_to(out, (*l)[1]);
        return;
    }
    out += '(';
    for (std::size_t i = 0; i < l->size(); ++i) {
        if (i) out += ' ';
        write_to(out, (*l)[i]);
    }
    out += ')';
}

}  // namespace

std::string write_form(const Value& v) {
    std::string out;
    write_to(out, v);
    return out;
}

}  // namespace korvel
