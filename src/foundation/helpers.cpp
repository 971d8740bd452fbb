/*
 * Implements the helpers that need no template: keyword tables, text cutting and joining, folder
 * creation, chunked reading and console messages. Values that have to be printed go through
 * write_datum, and display_text uses it as well for whatever is neither string nor name. Bad input
 * and failed file operations surface as Error, while with_msg_on_error turns exceptions into a
 * line on standard error. State outlives a single call only in an InfoList's table and in a read
 * chain that its callback has kept.
 */
#include "foundation/helpers.hpp"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <system_error>

#include "foundation/datum.hpp"

namespace korvel {

InfoList::InfoList(const ValueList& kv) {
    if (kv.size() % 2 != 0) throw Error("info list: a key has no value");
    for (std::size_t i = 0; i < kv.size(); i += 2) {
        const Symbol* key = kv[i].get_if<Symbol>();
        // A key that is not a symbol is skipped together with its value, so the pairs after it
        // stay aligned.
        if (!key) continue;
        std::string name = is_keyword(kv[i]) ? key->name.substr(0, key->name.size() - 1) : key->name;
        // Assignment lets a repeated key keep its last value: a: 1 a: 2 answers 2 for "a".
        table_[std::move(name)] = kv[i + 1];
    }
}

Value InfoList::operator()(std::string_view name) const {
    auto it = table_.find(name);
    // An absent name and one stored with an empty Value look the same to the caller.
    return it == table_.end() ? Value() : it->second;
}

std::string display_text(const Value& v) {
    if (auto s = v.get_if<std::string>()) return *s;
    if (auto s = v.get_if<Symbol>()) return s->name;
    return write_datum(v);
}

std::vector<std::string_view> split_words(std::string_view line) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        std::size_t j = i;
        while (j < line.size() && !blank(line[j])) ++j;
        // The run is empty only when trailing blanks have carried i to the end of the line.
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

std::vector<std::string> split(char c, std::string_view s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t at = s.find(c, start);
        if (at == std::string_view::npos) {
            out.emplace_back(s.substr(start));
            break;
        }
        out.emplace_back(s.substr(start, at - start));
        // With "a,,b," this gives "a", "" and "b"; the last comma moves start to the end, which
        // stops the loop.
        start = at + 1;
    }
    return out;
}

std::string merge_string_list(const std::vector<std::string>& parts) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += ' ';
        out += parts[i];
    }
    return out;
}

std::optional<std::size_t> char_ci_index(char c, std::string_view s) {
    // tolower is undefined for negative values, so the cast protects characters above 127.
    auto lower = [](char x) { return char(std::tolower(static_cast<unsigned char>(x))); };
    for (std::size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) == lower(c)) return i;
    return std::nullopt;
}

void create_path(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    if (!p.has_filename() && p.has_parent_path()) p = p.parent_path();  // "a/b/" is "a/b"
    // The error_code overload reports failure without throwing, so callers see only Error.
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    if (ec) throw Error("cannot create the folder " + p.string() + ": " + ec.message());
}

void file_to_u8vector_stream(const std::filesystem::path& path, std::size_t size,
                             const std::function<void(std::span<const std::uint8_t>, std::size_t,
                                                      const std::function<void()>& next)>& f,
                             const std::function<void()>& done) {
    if (size == 0) throw Error("file->u8vector-stream: chunk size 0");
    auto in = std::make_shared<std::ifstream>(path, std::ios::binary);
    if (!*in) throw Error("cannot open " + path.string());
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(size);
    // next may be kept by f and called after the chain has ended: it then reads nothing.
    auto read_next = std::make_shared<std::function<void()>>();
    // A strong pointer would make the function own itself, and an exception leaving f would then
    // keep stream and buffer alive for good.
    std::weak_ptr<std::function<void()>> self = read_next;
    *read_next = [in, buffer, &f, self] {
        // A copy of next that outlives the chain stops here, before touching f, which it holds
        // only by reference.
        if (!in->is_open()) return;
        in->read(reinterpret_cast<char*>(buffer->data()), std::streamsize(buffer->size()));
        auto n = std::size_t(in->gcount());
        if (n == 0) return;
        auto me = self.lock();
        if (!me) return;
        // The span covers the whole buffer, not just n bytes. A 10-byte file read by 4 gives n =
        // 4, 4, 2, and the last span still ends in two bytes of the second chunk. Calling next
        // overwrites the buffer, so f must finish with its bytes first.
        f(std::span<const std::uint8_t>(*buffer), n, *me);
    };
    (*read_next)();
    if (done) done();
    in->close();
    *read_next = [] {};
}

void warning(std::string_view message, const ValueList& args) {
    std::string line = "*** Warning: " + std::string(message);
    for (const Value& v : args) line += " " + write_datum(v);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void with_msg_on_error(std::string_view message, const std::function<void()>& thunk) {
    try {
        thunk();
    } catch (const std::exception& e) {
        // The explicit length is needed because a string_view need not end in a null character.
        std::fprintf(stderr, "%s%.*s\n", e.what(), int(message.size()), message.data());
    }
}

void write_list(const ValueList& values) { std::printf("%s\n", write_datum(Value(values)).c_str()); }

}  // namespace korvel
