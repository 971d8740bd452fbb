/*
 * Turns text into Value trees and back. Reader moves one cursor, pos_, through the text: read
 * looks at the first character after blanks and comments and either recurses for a list or a
 * quote, or hands over to the string or atom reader. Errors go through fail, which derives the
 * place from the cursor, so where pos_ stands at that moment decides what is reported. Printing
 * walks the tree with a visitor and writes the same syntax.
 */
#include "game/modes/sexpr.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "foundation/error.hpp"

namespace korvel {

namespace {

// Deep enough for every table; a bound keeps a hostile developer file from exhausting
// the stack.
constexpr int max_depth = 200;

bool is_delimiter(char c) {
    return c == '(' || c == ')' || c == '"' || c == ';' || c == '\'' || c == ' ' || c == '\t' || c == '\n' ||
           c == '\r' || c == '\f' || c == '\v';
}

// Holds only views of the text and the source name, so both must outlive the reader; the values it
// returns own their strings.
class Reader {
public:
    Reader(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    // Skips first, so that blanks or a comment after the last form do not count as the start of
    // another one.
    bool at_end() {
        skip_space();
        return pos_ >= text_.size();
    }

    // Reads one form and leaves the cursor just behind it. Quotes add to the depth as lists do,
    // since both recurse. Depths 0 to 200 pass: 201 nested empty parentheses are read, a 202nd
    // pair fails.
    Value read(int depth) {
        if (depth > max_depth) fail("forms nested too deeply");
        skip_space();
        if (pos_ >= text_.size()) fail("unexpected end of text");
        char c = text_[pos_];
        if (c == '(') {
            ++pos_;
            ValueList items;
            for (;;) {
                skip_space();
                if (pos_ >= text_.size()) fail("unclosed '('");
                if (text_[pos_] == ')') {
                    ++pos_;
                    return Value(std::move(items));
                }
                items.push_back(read(depth + 1));
            }
        }
        // A list takes its own ')' in the loop above, so one seen here stands at top level or
        // right after a quote mark.
        if (c == ')') fail("unexpected ')'");
        if (c == '\'') {
            ++pos_;
            return Value(ValueList{Value(Symbol{"quote"}), read(depth + 1)});
        }
        if (c == '"') return read_string();
        // Every delimiter has been dealt with by now, so the atom has at least one character and
        // token[0] exists.
        return read_atom();
    }

    // Counts lines and columns from the start of the text only when an error is raised, both from
    // 1, with columns in bytes. With the cursor on the c of "ab", newline, " c", it reports 2:2.
    [[noreturn]] void fail(const std::string& what) const {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < pos_ && i < text_.size(); ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw Error(std::string(source_) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
    }

private:
    void skip_space() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == ';') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else {
                return;
            }
        }
    }

    // Copies bytes as they are, line breaks included, and changes only the five escapes below. A
    // backslash at the very end of the text counts as an unclosed string.
    Value read_string() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (pos_ >= text_.size()) fail("unclosed string");
            char c = text_[pos_++];
            if (c == '"') return Value(std::move(out));
            if (c != '\\') {
                out += c;
                continue;
            }
            if (pos_ >= text_.size()) fail("unclosed string");
            char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                // Steps back so that the reported column is that of the letter after the
                // backslash.
                default: --pos_; fail(std::string("unknown escape '\\") + e + "' in string");
            }
        }
    }

    Value read_atom() {
        std::size_t start = pos_;
        while (pos_ < text_.size() && !is_delimiter(text_[pos_])) ++pos_;
        std::string_view token = text_.substr(start, pos_ - start);
        if (token[0] == '#') {
            if (token == "#t" || token == "#true") return Value(true);
            if (token == "#f" || token == "#false") return Value(false);
            // Puts the cursor back on the '#', so that the error points at the start of the token.
            pos_ = start;
            fail("unknown form '" + std::string(token) + "'");
        }
        if (auto n = number(token)) return *n;
        return Value(Symbol{std::string(token)});
    }

    // Checks the shape first and converts afterwards. A token without the shape of a number gives
    // nothing and becomes a symbol, as "-", "1+", "1e" and "1.2.3" do; one with the right shape
    // that does not fit its type is an error.
    std::optional<Value> number(std::string_view t) const {
        std::size_t i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
        std::size_t digits = 0, dots = 0, exps = 0;
        bool exp_digits = false;
        for (std::size_t k = i; k < t.size(); ++k) {
            char c = t[k];
            if (c >= '0' && c <= '9') {
                if (exps)
                    exp_digits = true;
                else
                    ++digits;
            } else if (c == '.' && !exps) {
                ++dots;
            } else if ((c == 'e' || c == 'E') && !exps && digits) {
                ++exps;
                if (k + 1 < t.size() && (t[k + 1] == '+' || t[k + 1] == '-')) ++k;
            } else {
                return std::nullopt;
            }
        }
        if (!digits || dots > 1 || (exps && !exp_digits)) return std::nullopt;
        // from_chars accepts a leading '-' but not a '+', so the plus is stepped over.
        const char* b = t.data() + (t[0] == '+' ? 1 : 0);
        const char* e = t.data() + t.size();
        if (!dots && !exps) {
            std::int64_t v = 0;
            auto r = std::from_chars(b, e, v);
            // No fallback to a real here: 9223372036854775808 is refused instead of losing its
            // exactness unnoticed.
            if (r.ec != std::errc() || r.ptr != e) fail("integer out of range '" + std::string(t) + "'");
            return Value(v);
        }
        double d = 0;
        auto r = std::from_chars(b, e, d);
        if (r.ec != std::errc() || r.ptr != e || !std::isfinite(d)) fail("bad real '" + std::string(t) + "'");
        return Value(d);
    }

    std::string_view text_;
    std::string_view source_;
    std::size_t pos_ = 0;
};

void print_real(std::string& out, double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, r.ptr);
    // Without the point, 3.0 would print as "3" and read back as an integer; "1e+20" is already
    // recognisable as a real.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".";  // 'n' covers nan and inf
    out += s;
}

void print_to(std::string& out, const Value& v) {
    struct Visitor {
        std::string& out;
        // An empty value has no notation of its own and reads back as false.
        void operator()(std::monostate) { out += "#f"; }
        void operator()(bool b) { out += b ? "#t" : "#f"; }
        void operator()(std::int64_t i) { out += std::to_string(i); }
        void operator()(double d) { print_real(out, d); }
        void operator()(const std::string& s) {
            out += '"';
            for (char c : s) {
                // These are the escapes read_string knows; a new one has to be added in both
                // places.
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
        }
        void operator()(const Symbol& s) { out += s.name; }
        void operator()(const Vec2& p) {
            out += '(';
            print_real(out, p.x);
            out += ' ';
            print_real(out, p.y);
            out += ')';
        }
        void operator()(const Vec3& p) {
            out += '(';
            print_real(out, p.x);
            out += ' ';
            print_real(out, p.y);
            out += ' ';
            print_real(out, p.z);
            out += ')';
        }
        void operator()(const ValueList& l) {
            // Only the two-element form has the short notation; (quote x y) is printed in full.
            if (l.size() == 2 && symbol_name(l[0]) && *symbol_name(l[0]) == "quote") {
                out += '\'';
                print_to(out, l[1]);
                return;
            }
            out += '(';
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (i) out += ' ';
                print_to(out, l[i]);
            }
            out += ')';
        }
    };
    std::visit(Visitor{out}, v.data);
}

}  // namespace

std::vector<Value> read_forms(std::string_view text, std::string_view source) {
    Reader r(text, source);
    std::vector<Value> forms;
    while (!r.at_end()) forms.push_back(r.read(0));
    return forms;
}

// Parses the whole text before counting, so malformed text after the first form is reported as
// such. Blank text gives "found 0".
Value read_form(std::string_view text, std::string_view source) {
    auto forms = read_forms(text, source);
    if (forms.size() != 1)
        throw Error(std::string(source) + ": expected one form, found " + std::to_string(forms.size()));
    return std::move(forms[0]);
}

std::string print_form(const Value& v) {
    std::string out;
    print_to(out, v);
    return out;
}

// The length test keeps a lone ":" an ordinary symbol.
bool is_keyword(const Value& v) {
    auto s = v.get_if<Symbol>();
    return s && s->name.size() > 1 && s->name.back() == ':';
}

// The pointer leads into v and is good only while v lives unchanged.
const std::string* symbol_name(const Value& v) {
    auto s = v.get_if<Symbol>();
    return s ? &s->name : nullptr;
}

}  // namespace korvel
