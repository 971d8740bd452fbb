// Data items in parenthesised text, the notation of the game's plain data files:
//
//     ; a comment
//     default-language: french
//     (shape "Sphere" 12 0.5 #t (1 2 3)) #f32(1.0 2.0 3.0)
//
// Lists ( ) [ ] and vectors #( ) read as lists; a keyword (a name ending in ":") reads as
// a symbol that keeps its colon; 'x reads as (quote x); #f32( ) of 2 or 3 numbers reads as
// a Vec2 or a Vec3; #!void reads as nothing. Text must be UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.hpp"

namespace korvel {

// Every item of text. Malformed text (unbalanced parentheses, a bad string or number,
// nesting deeper than 256, invalid UTF-8) throws korvel::Error naming the line.
std::vector<Value> read_data(std::string_view text);

// The written form of v, which read_data reads back as an equal value (for names, as long
// as they hold no spaces, parentheses or quotes).
std::string write_datum(const Value& v);

inline bool is_keyword(const Value& v) {
    auto s = v.get_if<Symbol>();
    return s && s->name.size() > 1 && s->name.back() == ':';
}

// Every item of a file; a missing or unreadable file throws korvel::Error.
std::vector<Value> read_file(const std::filesystem::path& path);
// Writes the items one per line, replacing the file.
void write_file(const std::filesystem::path& path, const std::vector<Value>& items);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace korvel
