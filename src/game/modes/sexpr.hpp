// A small reader and printer of parenthesised text forms over Value. The game's data
// tables (catalogue rows, puzzle set-ups) are written this way: lists in parentheses,
// names, keywords (a name ending in ':'), strings in double quotes, integers, reals,
// #t and #f, 'x for (quote x), and ';' comments to the end of the line.
//
// Value has no kind of its own for keywords: a keyword reads as a Symbol whose name
// ends in ':', and prints back the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ui/signals/value.hpp"

namespace korvel {

// Reads every form of text. Throws korvel::Error naming source, line and column for
// malformed text (an unclosed list or string, a stray ')', a bad '#' form).
std::vector<Value> read_forms(std::string_view text, std::string_view source = "text");

// Reads exactly one form; more or none is an error.
Value read_form(std::string_view text, std::string_view source = "text");

// The text that reads back as v. Reals always carry a '.' or an exponent so that they
// read back as reals; the shortest digits that round-trip are used. Vec2 and Vec3 print
// as lists of their components (they do not round-trip to vectors).
std::string print_form(const Value& v);

// Helpers for table readers: a keyword test and a symbol's name.
bool is_keyword(const Value& v);
// The name of a symbol, or nullptr.
const std::string* symbol_name(const Value& v);

}  // namespace korvel
