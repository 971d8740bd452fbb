/*
 * Turns text into Value trees and back. Reading first checks the whole text as UTF-8, then runs a
 * recursive-descent parser with one cursor and a line counter. Lists, quotes and # forms recurse
 * through item(), while bare words end in atom(), which decides between number and symbol. Writing
 * walks a Value the same way and takes care that reals and strings keep their type and content
 * when read back. The file functions wrap these two directions and report failures as Error.
 */
#include "foundation/datum.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "foundation/error.hpp"

namespace korvel {

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0, n = text.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        // Bytes 0x80 to 0xBF cannot lead a sequence, and 0xC0 and 0xC1 could only start an
        // overlong one, so the two-byte range begins at 0xC2, whose smallest value is 0x80.
        if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
        else return false;
        // A sequence takes extra + 1 bytes. For E2 82 at the end of the text, n - i and extra are
        // both 2, so it is rejected before text[i + 2] is read.
        if (n - i <= std::size_t(extra)) return false;
        for (int k = 1; k <= extra; ++k) {
            auto d = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The byte ranges above let some bad values through: E0 80 80 decodes to 0, which fits in
        // one byte, and F4 90 80 80 decodes to 0x110000.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

namespace {

// Bounds the recursion between item() and list(), so deeply nested input ends in an Error and not
// in an exhausted stack. An item at depth 256 is still read; one at 257 is refused.
constexpr int max_depth = 256;

// Holds only a view, so the text must outlive the Reader.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}

    std::vector<Value> all() {
        std::vector<Value> items;
        for (;;) {
            // Skipping comes before the end test, so trailing blanks or comments do not count as a
            // missing item.
            skip_space();
            if (at_end()) return items;
            if (peek() == ')' || peek() == ']') fail("unexpected closing parenthesis");
            items.push_back(item(0));
        }
    }

private:
    // Names the line the cursor has reached: an unterminated string is reported at the end of the
    // text, not where it opened.
    [[noreturn]] void fail(const std::string& what) const {
        throw Error("read error, line " + std::to_string(line_) + ": " + what);
    }
    bool at_end() const { return i_ >= s_.size(); }
    char peek() const { return s_[i_]; }
    // Any character that may be a newline has to be consumed here, or the line numbers in errors
    // drift. Code that moves i_ directly does so only over characters it has already matched.
    // Callers test at_end() first.
    char next() {
        char c = s_[i_++];
        if (c == '\n') ++line_;
        return c;
    }
    static bool delimiter(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '(' || c == ')' || c == '[' ||
               c == ']' || c == '"' || c == ';' || c == '\'';
    }

    void skip_space() {
        while (!at_end()) {
            char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                next();
            } else if (c == ';') {
                while (!at_end() && peek() != '\n') next();
            } else if (c == '#' && i_ + 1 < s_.size() && s_[i_ + 1] == '|') {
                // Both opening characters are taken together, so the bar in #|# cannot also serve
                // to close the comment. Nesting is counted, not recursed: #| a #| b |# c |# goes
                // 1, 2, 1, 0, and max_depth plays no part.
                i_ += 2;
                int nesting = 1;
                while (nesting > 0) {
                    if (i_ + 1 >= s_.size()) fail("unterminated #| comment");
                    if (s_[i_] == '|' && s_[i_ + 1] == '#') --nesting, i_ += 2;
                    else if (s_[i_] == '#' && s_[i_ + 1] == '|') ++nesting, i_ += 2;
                    else next();
                }
            } else {
                return;
            }
        }
    }

    Value item(int depth) {
        if (depth > max_depth) fail("nesting too deep");
        skip_space();
        if (at_end()) fail("missing item at end of text");
        char c = peek();
        if (c == '(' || c == '[') {
            next();
            // The expected closer travels with the call, so (1 2] is an error although both
            // brackets make lists.
            return list(c == '(' ? ')' : ']', depth);
        }
        if (c == ')' || c == ']') fail("unexpected closing parenthesis");
        if (c == '"') return string();
        if (c == '\'') {
            next();
            // Built by moves: a list from braces would copy the quoted item, and quotes
            // of quotes would copy every level below again.
            ValueList quoted;
            quoted.reserve(2);
            quoted.push_back(Value(Symbol{"quote"}));
            quoted.push_back(item(depth + 1));
            return Value(std::move(quoted));
        }
        if (c == '#') return hash(depth);
        return atom(token());
    }

    Value list(char close, int depth) {
        ValueList out;
        for (;;) {
            skip_space();
            if (at_end()) fail("missing closing parenthesis");
            char c = peek();
            if (c == ')' || c == ']') {
                if (c != close) fail("mismatched closing parenthesis");
                next();
                return Value(std::move(out));
            }
            out.push_back(item(depth + 1));
        }
    }

    Value string() {
        next();  // the opening quote
        std::string out;
        for (;;) {
            if (at_end()) fail("unterminated string");
            char c = next();
            if (c == '"') return Value(std::move(out));
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_end()) fail("unterminated string");
            // Taken with next() so that a backslash at the end of a line still counts the line,
            // though it adds nothing to the string. A newline without a backslash is kept as
            // content.
            char e = next();
            switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case '\\': out += '\\'; break;
                case '"': out += '"'; break;
                case '\n': break;  // a line continued
                default: fail(std::string("unknown string escape \\") + e);
            }
        }
    }

    // The forms with a parenthesis are matched before token() is called, because token() stops at
    // the parenthesis and would return just # or #f32.
    Value hash(int depth) {
        std::string_view rest = s_.substr(i_);
        if (rest.starts_with("#(")) {
            i_ += 2;
            return list(')', depth);
        }
        if (rest.starts_with("#f32(")) {
            i_ += 5;
            Value v = list(')', depth);
            // list() either returns a ValueList or throws, so the pointer is not null.
            const ValueList& l = *v.get_if<ValueList>();
            std::vector<double> n;
            for (const Value& x : l) {
                // Integers are accepted beside reals: #f32(1 2.5) gives the same Vec2 as #f32(1.0
                // 2.5).
                if (!x.is<double>() && !x.is<std::int64_t>()) fail("#f32 holds numbers only");
                n.push_back(x.to_number());
            }
            if (n.size() == 2) return Value(Vec2{n[0], n[1]});
            if (n.size() == 3) return Value(Vec3{n[0], n[1], n[2]});
            fail("#f32 of 2 or 3 numbers only");
        }
        std::string t = token();
        if (t == "#t" || t == "#true") return Value(true);
        if (t == "#f" || t == "#false") return Value(false);
        if (t == "#!void") return Value();
        fail("unknown item " + t);
    }

    std::string token() {
        std::size_t start = i_;
        while (!at_end() && !delimiter(peek())) next();
        // item() has already dealt with every delimiter, so this guards the rule that atom()
        // relies on: a token has at least one character.
        if (i_ == start) fail("unexpected character");
        return std::string(s_.substr(start, i_ - start));
    }

    static Value atom(const std::string& t) {
        const char* b = t.data();
        const char* e = b + t.size();
        if (*b == '+') ++b;  // from_chars takes no plus sign
        std::int64_t i;
        // Either parse counts only if it uses up the whole token. 0.5 stops the integer parse at
        // the point and goes on to the real one, 12px fails both and becomes a symbol, and a whole
        // number too large for 64 bits is out of range here and is read as a real.
        auto ri = std::from_chars(b, e, i);
        if (ri.ec == std::errc() && ri.ptr == e) return Value(i);
        double d;
        auto rd = std::from_chars(b, e, d, std::chars_format::general);
        if (rd.ec == std::errc() && rd.ptr == e) return Value(d);
        // The real parse accepts inf and nan but stops before .0, so these spellings, the ones
        // write_number produces, are compared whole.
        if (t == "+inf.0") return Value(std::numeric_limits<double>::infinity());
        if (t == "-inf.0") return Value(-std::numeric_limits<double>::infinity());
        if (t == "+nan.0") return Value(std::numeric_limits<double>::quiet_NaN());
        return Value(Symbol{t});
    }

    std::string_view s_;
    std::size_t i_ = 0;
    int line_ = 1;
};

void write_to(std::string& out, const Value& v);

void write_number(std::string& out, double d) {
    if (std::isnan(d)) {
        out += "+nan.0";
    } else if (std::isinf(d)) {
        out += d > 0 ? "+inf.0" : "-inf.0";
    } else {
        char buf[64];
        // Without a format or precision, to_chars gives the shortest text that reads back as the
        // same double, which fits easily in 64 characters. 3.0 comes out as 3 and gets .0 added
        // below; 1e+30 already has its e and stays as it is.
        auto r = std::to_chars(buf, buf + sizeof buf, d);
        std::string_view t(buf, std::size_t(r.ptr - buf));
        out += t;
        // Keep reals real when read back: 3 would read as an integer.
        if (t.find_first_of(".eE") == std::string_view::npos) out += ".0";
    }
}

// Picks the spelling by the type held. The final branch takes lists and calls back here for each
// element.
void write_to(std::string& out, const Value& v) {
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out += "#!void";
            } else if constexpr (std::is_same_v<T, bool>) {
                out += x ? "#t" : "#f";
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                out += std::to_string(x);
            } else if constexpr (std::is_same_v<T, double>) {
                write_number(out, x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out += '"';
                // These escapes mirror the ones Reader::string() undoes. Other bytes pass
                // unchanged, including those of multi-byte characters.
                for (char c : x) {
                    switch (c) {
                        case '"': out += "\\\""; break;
                        case '\\': out += "\\\\"; break;
                        case '\n': out += "\\n"; break;
                        case '\t': out += "\\t"; break;
                        case '\r': out += "\\r"; break;
                        default: out += c;
                    }
                }
                out += '"';
            } else if constexpr (std::is_same_v<T, Symbol>) {
                out += x.name;
            } else if constexpr (std::is_same_v<T, Vec2>) {
                out += "#f32(";
                write_number(out, x.x);
                out += ' ';
                write_number(out, x.y);
                out += ')';
            } else if constexpr (std::is_same_v<T, Vec3>) {
                out += "#f32(";
                write_number(out, x.x);
                out += ' ';
                write_number(out, x.y);
                out += ' ';
                write_number(out, x.z);
                out += ')';
            } else {
                out += '(';
                for (std::size_t i = 0; i < x.size(); ++i) {
                    if (i) out += ' ';
                    write_to(out, x[i]);
                }
                out += ')';
            }
        },
        v.data);
}

}  // namespace

std::vector<Value> read_data(std::string_view text) {
    // The Reader works byte by byte and its delimiters are all ASCII. In valid UTF-8 no byte of a
    // longer character is below 0x80, so a token cannot be cut inside one.
    if (!is_valid_utf8(text)) throw Error("read error: the text is not UTF-8");
    return Reader(text).all();
}

std::string write_datum(const Value& v) {
    std::string out;
    write_to(out, v);
    return out;
}

std::vector<Value> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot open " + path.string());
    std::ostringstream text;
    // Copying from an empty file sets the fail state on text, not on in, so an empty file yields
    // no items and no error.
    text << in.rdbuf();
    if (in.bad()) throw Error("cannot read " + path.string());
    // The temporary string lives until read_data returns, which covers the Reader's view of it.
    return read_data(text.str());
}

void write_file(const std::filesystem::path& path, const std::vector<Value>& items) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // Stream errors stick, so a failed open or write is still visible in the single check after
    // close().
    for (const Value& v : items) out << write_datum(v) << '\n';
    out.close();  // the last bytes are written, and can fail, only here
    if (!out) throw Error("cannot write " + path.string());
}

}  // namespace korvel
