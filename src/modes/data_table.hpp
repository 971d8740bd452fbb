// Reading the game's data tables (catalogue rows, puzzle set-ups) written in the
// parenthesised notation of foundation/datum.hpp, with errors that name the table.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/datum.hpp"
#include "foundation/value.hpp"

namespace korvel {

// Every item of text; a malformed text throws korvel::Error prefixed with source.
std::vector<Value> read_table(std::string_view text, std::string_view source);
// Exactly one item; none or more is an error.
Value read_one(std::string_view text, std::string_view source);

// The written form of v, with (quote x) written as 'x.
std::string write_form(const Value& v);

// The name of a symbol, or nullptr.
const std::string* symbol_name(const Value& v);
// Whether v is a list whose first item is the symbol head.
bool head_is(const Value& v, std::string_view head);

}  // namespace korvel
