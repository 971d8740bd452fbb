/*
 * Holds the operations on Datum values and turns them into bytes and back. The writer walks a
 * value depth first and gives each shareable object the next number; on meeting it again it emits
 * that number instead of the contents. The reader hands out numbers in the same order, so the two
 * must agree on which values take one and when, or later references land on the wrong value.
 * Chains of pairs are followed in loops, which keeps a long list from using a stack frame per
 * element. Both sides stop at the same nesting limit.
 */
#include "encoding/serialize.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace korvel {

namespace {

// ---- text: strings hold UTF-8, the encoding holds one natural per character ----------

constexpr std::uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Invalid UTF-8 becomes U+FFFD byte by byte, so a damaged text still saves.
std::vector<std::uint32_t> utf8_to_code_points(std::string_view s) {
    // Decodes one character per round: the lead byte gives the count of continuation bytes and the
    // top bits, and each further byte adds six bits. C3 A9 has lead bits 3 and adds 0x29, so cp =
    // (3 << 6) | 0x29 = 0xE9.
    std::vector<std::uint32_t> out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        // Stays -1 for a byte that cannot start a character, namely a continuation byte or one
        // from 0xF8 up, and ok is then false.
        int extra = -1;
        std::uint32_t cp = 0;
        if (c < 0x80) extra = 0, cp = c;
        else if ((c >> 5) == 0x6) extra = 1, cp = c & 0x1F;
        else if ((c >> 4) == 0xE) extra = 2, cp = c & 0x0F;
        else if ((c >> 3) == 0x1E) extra = 3, cp = c & 0x07;
        bool ok = extra >= 0 && i + std::size_t(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::uint32_t smallest[4] = {0, 0x80, 0x800, 0x10000};
        // Refuses what decodes but is not valid: overlong forms (C0 80 gives 0, below the smallest
        // two-byte value 0x80), surrogates and values above 0x10FFFF. ok is tested first because
        // extra may be -1, which must not index the table.
        if (ok && (cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.push_back(cp);
            i += 1 + extra;
        } else {
            // Only the lead byte is skipped, so a character cut short yields a replacement for
            // each of its bytes: E2 82 at the end gives two.
            out.push_back(REPLACEMENT_CHARACTER);
            i += 1;
        }
    }
    return out;
}

// The reverse of the decoder: 0xE9 becomes C3 A9. It does no checking of its own; the reader has
// already refused surrogates and values above 0x10FFFF.
void append_utf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
}

// Indexed by the number of the kind, which also stands in the encoding, so the entries must keep
// the order of NumericKind.
std::size_t element_size(NumericKind k) {
    static constexpr std::size_t sizes[] = {1, 1, 2, 2, 4, 4, 4, 8, 8, 8};
    return sizes[std::size_t(k)];
}

[[noreturn]] void wrong_kind(const char* wanted) { throw Error(std::string("datum is not ") + wanted); }

// Tag bytes.
enum : std::uint8_t {
    // The first four groups keep a count in the low half of the tag: 0x23 is a vector of 3. The
    // low half F means that the count follows as a natural. Small integers use 0x50 to 0x5A for 0
    // to 10, right up to TAG_INT4, and a tag with the top bit set is a reference that carries the
    // low seven bits of its number.
    TAG_NAME = 0x00,
    TAG_NAME_LONG = 0x0F,
    TAG_STRING = 0x10,
    TAG_STRING_LONG = 0x1F,
    TAG_VECTOR = 0x20,
    TAG_VECTOR_LONG = 0x2F,
    TAG_RECORD = 0x30,
    TAG_RECORD_LONG = 0x3F,
    TAG_SMALL_INT = 0x50,
    TAG_INT4 = 0x5B,
    TAG_INT3 = 0x5C,
    TAG_INT2 = 0x5D,
    TAG_INT1 = 0x5E,
    TAG_REAL = 0x61,
    TAG_PAIR = 0x64,
    TAG_KEYWORD = 0x68,
    TAG_NUMERIC = 0x6E,
    TAG_FALSE = 0x70,
    TAG_TRUE = 0x71,
    TAG_EMPTY_LIST = 0x72,
    TAG_NOTHING = 0x74,
    TAG_ABSENT = 0x75,
    TAG_REFERENCE = 0x80,
};
// 15 is taken, as it marks the long form.
constexpr std::size_t SHORT_FORM_MAX = 14;

}  // namespace

// ---- NumericArray, Datum ----------------------------------------------------------------

std::size_t NumericArray::size() const {
    return std::visit([](const auto& v) { return v.size(); }, storage_);
}

Datum::Datum(std::string s) : v_(std::make_shared<const std::string>(std::move(s))) {}
// A null pointer leaves the datum as if default-constructed. This and the four constructors below
// thus keep null out of v_, which lets the accessors dereference without a test.
Datum::Datum(std::shared_ptr<const Pair> p) {
    if (p) v_ = std::move(p);
}
Datum::Datum(std::shared_ptr<const DatumVector> v) {
    if (v) v_ = std::move(v);
}
Datum::Datum(std::shared_ptr<const Record> r) {
    if (r) v_ = std::move(r);
}
Datum::Datum(std::shared_ptr<const RecordType> t) {
    if (t) v_ = std::move(t);
}
Datum::Datum(std::shared_ptr<const NumericArray> a) {
    if (a) v_ = std::move(a);
}

Datum Datum::absent() {
    Datum d;
    d.v_ = Absent{};
    return d;
}
Datum Datum::empty_list() {
    Datum d;
    d.v_ = EmptyList{};
    return d;
}
Datum Datum::name(std::string text) {
    Datum d;
    d.v_ = Name{std::move(text)};
    return d;
}
Datum Datum::keyword(std::string text) {
    Datum d;
    d.v_ = Keyword{std::move(text)};
    return d;
}
Datum Datum::vector(DatumVector elements) { return Datum(std::make_shared<const DatumVector>(std::move(elements))); }

bool Datum::is_name(std::string_view text) const {
    auto n = std::get_if<Name>(&v_);
    return n && n->text == text;
}

// The accessors are strict: a datum of another kind throws, and no kind is turned into another
// except that as_number() also takes integers.
bool Datum::as_boolean() const {
    if (auto b = std::get_if<bool>(&v_)) return *b;
    wrong_kind("a boolean");
}
std::int64_t Datum::as_integer() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return *i;
    wrong_kind("an integer");
}
double Datum::as_number() const {
    if (auto i = std::get_if<std::int64_t>(&v_)) return double(*i);
    if (auto r = std::get_if<double>(&v_)) return *r;
    wrong_kind("a number");
}
const std::string& Datum::text() const {
    if (auto n = std::get_if<Name>(&v_)) return n->text;
    if (auto k = std::get_if<Keyword>(&v_)) return k->text;
    if (auto s = std::get_if<std::shared_ptr<const std::string>>(&v_)) return **s;
    wrong_kind("a name, keyword or string");
}
const Pair& Datum::pair() const {
    if (auto p = std::get_if<std::shared_ptr<const Pair>>(&v_)) return **p;
    wrong_kind("a pair");
}
const Datum& Datum::car() const { return pair().car; }
const Datum& Datum::cdr() const { return pair().cdr; }
const DatumVector& Datum::elements() const {
    if (auto v = std::get_if<std::shared_ptr<const DatumVector>>(&v_)) return **v;
    wrong_kind("a vector");
}
const Record& Datum::record() const {
    if (auto r = std::get_if<std::shared_ptr<const Record>>(&v_)) return **r;
    wrong_kind("a record");
}
// The temporary pointer goes away on return, but this datum still shares ownership, so the
// reference stays valid while the datum keeps its value.
const RecordType& Datum::record_type() const { return *record_type_ptr(); }
std::shared_ptr<const RecordType> Datum::record_type_ptr() const {
    if (auto t = std::get_if<std::shared_ptr<const RecordType>>(&v_)) return *t;
    wrong_kind("a record type");
}
const NumericArray& Datum::numeric_array() const { return *numeric_array_ptr(); }
std::shared_ptr<const NumericArray> Datum::numeric_array_ptr() const {
    if (auto a = std::get_if<std::shared_ptr<const NumericArray>>(&v_)) return *a;
    wrong_kind("a numeric array");
}

// Gives the address of the shared object for kinds held by pointer and null for kinds held in
// place, such as integers and names. Two datums with the same non-null identity share one object.
const void* Datum::identity() const {
    return std::visit(
        [](const auto& x) -> const void* {
            if constexpr (requires { x.get(); }) return static_cast<const void*>(x.get());
            else return nullptr;
        },
        v_);
}

// Without this loop, freeing a list would call one destructor inside another for each pair, and a
// very long list would exhaust the stack.
Pair::~Pair() {
    // Unlink only while this pair is the sole owner of the next one: a shared tail is left
    // to its other owners, who unlink it the same way.
    Datum tail = std::exchange(cdr, Datum());
    for (;;) {
        auto* next = std::get_if<std::shared_ptr<const Pair>>(&tail.v_);
        if (!next || next->use_count() != 1) break;
        // Pairs are made mutable (cons) and only handed out as const.
        Datum after = std::exchange(const_cast<Pair&>(**next).cdr, Datum());
        // The next pair's cdr was emptied above, so when this assignment frees that pair, its own
        // destructor finds no tail and returns at once.
        tail = std::move(after);
    }
}

// ---- RecordType -------------------------------------------------------------------------

const std::shared_ptr<const RecordType>& RecordType::meta() {
    // Describes the records that describe types, itself included. There is one shared instance,
    // built on first use; its five fields stand in the order in which write_type() emits them and
    // check_descriptor() expects them.
    static const std::shared_ptr<const RecordType> type = [] {
        auto t = std::make_shared<RecordType>();
        t->id = "##type-5";
        t->name = "type";
        t->flags = 8;
        t->fields = {{"id", 1, false}, {"name", 5, false}, {"flags", 5, false}, {"super", 5, false}, {"fields", 5, false}};
        return std::shared_ptr<const RecordType>(std::move(t));
    }();
    return type;
}

std::shared_ptr<const RecordType> RecordType::make(std::string id, std::string name,
                                                   std::initializer_list<std::string_view> field_names) {
    auto t = std::make_shared<RecordType>();
    t->id = std::move(id);
    t->name = std::move(name);
    for (auto f : field_names) t->fields.push_back({std::string(f), 0, false});
    return t;
}

// ---- helpers ------------------------------------------------------------------------------

Datum cons(Datum car, Datum cdr) { return Datum(std::shared_ptr<const Pair>(std::make_shared<Pair>(std::move(car), std::move(cdr)))); }

// Built from the last element back, because a pair takes its finished tail when it is made. No
// elements give the empty list.
Datum make_list(DatumVector elements) {
    Datum list = Datum::empty_list();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) list = cons(std::move(*it), std::move(list));
    return list;
}
Datum make_list(std::initializer_list<Datum> elements) { return make_list(DatumVector(elements)); }

bool is_list(const Datum& d) {
    const Datum* p = &d;
    while (p->is_pair()) p = &p->cdr();
    return p->is_empty_list();
}

DatumVector list_to_vector(const Datum& list) {
    DatumVector out;
    const Datum* p = &list;
    while (p->is_pair()) {
        out.push_back(p->car());
        p = &p->cdr();
    }
    if (!p->is_empty_list()) throw Error("not a proper list");
    return out;
}

Datum make_record(std::shared_ptr<const RecordType> type, DatumVector fields) {
    return Datum(std::shared_ptr<const Record>(std::make_shared<Record>(Record{std::move(type), std::move(fields)})));
}

// Identity for shared objects and value for the rest: two strings built apart with the same text
// are not the same. Reals compare by bits, so 0.0 and -0.0 differ while a NaN matches one with the
// same bits.
bool same(const Datum& a, const Datum& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Datum::Kind::nothing:
        case Datum::Kind::absent:
        case Datum::Kind::empty_list: return true;
        case Datum::Kind::boolean: return a.as_boolean() == b.as_boolean();
        case Datum::Kind::integer: return a.as_integer() == b.as_integer();
        case Datum::Kind::real: return std::bit_cast<std::uint64_t>(a.as_number()) == std::bit_cast<std::uint64_t>(b.as_number());
        case Datum::Kind::name:
        case Datum::Kind::keyword: return a.text() == b.text();
        default: return a.identity() == b.identity();
    }
}

namespace {

// Unlike same(), treats all NaNs as equal whatever their bits; 0.0 and -0.0 still differ.
bool equal_reals(double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return std::isnan(x) && std::isnan(y);
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
}

// Compares raw bytes, so NaN elements match only when their bits do. The kinds are known to be
// equal before std::get, which would otherwise throw, and an empty array skips memcmp because its
// data pointer may be null.
bool equal_arrays(const NumericArray& x, const NumericArray& y) {
    if (x.kind() != y.kind() || x.size() != y.size()) return false;
    return std::visit(
        [&](const auto& xv) {
            using V = std::decay_t<decltype(xv)>;
            const V& yv = std::get<V>(y.storage());
            return xv.empty() || std::memcmp(xv.data(), yv.data(), xv.size() * sizeof(xv[0])) == 0;
        },
        x.storage());
}

std::size_t mix(std::size_t h, std::size_t v) { return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2)); }

}  // namespace

// Compares by structure. Only the cdr side is followed in the loop; cars, vector elements and
// record fields recurse, so the stack grows with nesting and not with list length.
bool equal(const Datum& a0, const Datum& b0) {
    const Datum* a = &a0;
    const Datum* b = &b0;
    for (;;) {
        if (a->kind() != b->kind()) return false;
        if (a->identity() && a->identity() == b->identity()) return true;
        switch (a->kind()) {
            case Datum::Kind::real: return equal_reals(a->as_number(), b->as_number());
            case Datum::Kind::string: return a->text() == b->text();
            case Datum::Kind::pair:
                if (!equal(a->car(), b->car())) return false;
                a = &a->cdr();
                b = &b->cdr();
                continue;
            case Datum::Kind::vector: {
                const auto& x = a->elements();
                const auto& y = b->elements();
                if (x.size() != y.size()) return false;
                for (std::size_t i = 0; i < x.size(); ++i)
                    if (!equal(x[i], y[i])) return false;
                return true;
            }
            case Datum::Kind::record: {
                const Record& x = a->record();
                const Record& y = b->record();
                // Types match by id and not by address, so a record read back equals one made with
                // a local descriptor of the same id. A record with no type equals only itself,
                // through the identity test above.
                if (!x.type || !y.type || x.type->id != y.type->id || x.fields.size() != y.fields.size()) return false;
                for (std::size_t i = 0; i < x.fields.size(); ++i)
                    if (!equal(x.fields[i], y.fields[i])) return false;
                return true;
            }
            case Datum::Kind::record_type: return a->record_type().id == b->record_type().id;
            case Datum::Kind::numeric_array: return equal_arrays(a->numeric_array(), b->numeric_array());
            default: return same(*a, *b);
        }
    }
}

// Must agree with equal(): whatever that treats as equal has to hash alike, so a change to the
// comparison there needs a matching change here. The kind goes in first, so the integer 1 and the
// real 1.0 start from different values.
std::size_t hash_value(const Datum& d0) {
    std::size_t h = 0;
    const Datum* d = &d0;
    for (;;) {
        h = mix(h, std::size_t(d->kind()));
        switch (d->kind()) {
            case Datum::Kind::boolean: return mix(h, d->as_boolean());
            case Datum::Kind::integer: return mix(h, std::hash<std::int64_t>()(d->as_integer()));
            case Datum::Kind::real: {
                double x = d->as_number();
                // All NaNs are equal to equal(), so they share one hash; other reals hash by their
                // bits.
                return mix(h, std::isnan(x) ? 0x7ff8 : std::hash<std::uint64_t>()(std::bit_cast<std::uint64_t>(x)));
            }
            case Datum::Kind::name:
            case Datum::Kind::keyword:
            case Datum::Kind::string: return mix(h, std::hash<std::string>()(d->text()));
            case Datum::Kind::pair:
                h = mix(h, hash_value(d->car()));
                d = &d->cdr();
                continue;
            case Datum::Kind::vector:
                for (const auto& e : d->elements()) h = mix(h, hash_value(e));
                return h;
            case Datum::Kind::record:
                if (d->record().type) h = mix(h, std::hash<std::string>()(d->record().type->id));
                for (const auto& e : d->record().fields) h = mix(h, hash_value(e));
                return h;
            case Datum::Kind::record_type: return mix(h, std::hash<std::string>()(d->record_type().id));
            case Datum::Kind::numeric_array: {
                const NumericArray& a = d->numeric_array();
                h = mix(h, std::size_t(a.kind()));
                return std::visit(
                    [&](const auto& v) {
                        std::string_view bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(v[0]));
                        return mix(h, std::hash<std::string_view>()(bytes));
                    },
                    a.storage());
            }
            default: return h;
        }
    }
}

namespace {

void print(std::ostream& o, const Datum& d);

void print_text(std::ostream& o, const std::string& s) {
    o << '"';
    for (char c : s) {
        if (c == '"' || c == '\\') o << '\\';
        o << c;
    }
    o << '"';
}

void print(std::ostream& o, const Datum& d) {
    switch (d.kind()) {
        case Datum::Kind::nothing: o << "#!void"; return;
        case Datum::Kind::absent: o << "#!absent"; return;
        case Datum::Kind::empty_list: o << "()"; return;
        case Datum::Kind::boolean: o << (d.as_boolean() ? "#t" : "#f"); return;
        case Datum::Kind::integer: o << d.as_integer(); return;
        case Datum::Kind::real: {
            std::ostringstream s;
            s.precision(17);
            s << d.as_number();
            std::string t = s.str();
            // A whole number gets a final point so that it does not read as an integer: 3.0 prints
            // as "3." and not "3". The letters e, n and i are searched to leave 1e+20, nan and inf
            // alone.
            if (t.find_first_of(".eni") == std::string::npos) t += ".";
            o << t;
            return;
        }
        case Datum::Kind::name: o << d.text(); return;
        case Datum::Kind::keyword: o << d.text() << ':'; return;
        case Datum::Kind::string: print_text(o, d.text()); return;
        case Datum::Kind::pair: {
            o << '(';
            const Datum* p = &d;
            bool first = true;
            while (p->is_pair()) {
                if (!first) o << ' ';
                first = false;
                print(o, p->car());
                p = &p->cdr();
            }
            // What remains after the last pair is printed after a dot unless it is the empty list:
            // (1 2 . 3).
            if (!p->is_empty_list()) {
                o << " . ";
                print(o, *p);
            }
            o << ')';
            return;
        }
        case Datum::Kind::vector: {
            o << "#(";
            bool first = true;
            for (const auto& e : d.elements()) {
                if (!first) o << ' ';
                first = false;
                print(o, e);
            }
            o << ')';
            return;
        }
        case Datum::Kind::record: {
            const Record& r = d.record();
            o << "#<" << (r.type ? r.type->name : std::string("?"));
            for (const auto& f : r.fields) {
                o << ' ';
                print(o, f);
            }
            o << '>';
            return;
        }
        case Datum::Kind::record_type: o << "#<type " << d.record_type().name << '>'; return;
        case Datum::Kind::numeric_array: {
            static constexpr const char* prefix[] = {"s8", "u8", "s16", "u16", "s32", "u32", "f32", "s64", "f64", "u64"};
            const NumericArray& a = d.numeric_array();
            o << '#' << prefix[std::size_t(a.kind())] << '(';
            std::visit(
                [&](const auto& v) {
                    for (std::size_t i = 0; i < v.size(); ++i) {
                        if (i) o << ' ';
                        if constexpr (sizeof(v[0]) == 1) o << int(v[i]);
                        else o << v[i];
                    }
                },
                a.storage());
            o << ')';
            return;
        }
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& o, const Datum& d) {
    print(o, d);
    return o;
}

std::string to_string(const Datum& d) {
    std::ostringstream s;
    s << d;
    return s.str();
}

// ---- writer ---------------------------------------------------------------------------------

namespace {

// An object that takes a number must take it before its contents are written, since the reader
// reserves slots in that order. Objects are recognised by address, which works because the value
// being written keeps them alive; the temporaries made in write_type() are names, integers and a
// boolean, which are keyed by text or not at all.
class Writer {
public:
    std::vector<std::uint8_t> out;

    void write(const Datum& d, int depth) {
        if (depth > SERIAL_MAX_DEPTH) throw Error("serialization error: nesting deeper than " + std::to_string(SERIAL_MAX_DEPTH));
        switch (d.kind()) {
            case Datum::Kind::nothing: out.push_back(TAG_NOTHING); return;
            case Datum::Kind::absent: out.push_back(TAG_ABSENT); return;
            case Datum::Kind::empty_list: out.push_back(TAG_EMPTY_LIST); return;
            case Datum::Kind::boolean: out.push_back(d.as_boolean() ? TAG_TRUE : TAG_FALSE); return;
            case Datum::Kind::integer: write_integer(d.as_integer()); return;
            case Datum::Kind::real: {
                // A real takes a number although nothing ever refers to it: it is not entered in a
                // table, but the reader reserves a slot.
                number();
                out.push_back(TAG_REAL);
                put_le(std::bit_cast<std::uint64_t>(d.as_number()), 8);
                return;
            }
            case Datum::Kind::name: write_name(d.text()); return;
            case Datum::Kind::keyword: {
                // Keywords have a table apart from names, so a name and a keyword with the same
                // text are two entries.
                if (shared(keywords_, d.text())) return;
                out.push_back(TAG_KEYWORD);
                write_text(utf8_to_code_points(d.text()), true);
                return;
            }
            case Datum::Kind::string: {
                if (shared(d.identity())) return;
                auto chars = utf8_to_code_points(d.text());
                short_or_long(TAG_STRING, TAG_STRING_LONG, chars.size());
                write_text(chars, false);
                return;
            }
            case Datum::Kind::pair: write_list(d, depth); return;
            case Datum::Kind::vector: {
                if (shared(d.identity())) return;
                const auto& e = d.elements();
                short_or_long(TAG_VECTOR, TAG_VECTOR_LONG, e.size());
                for (const auto& x : e) write(x, depth + 1);
                return;
            }
            case Datum::Kind::record: {
                if (shared(d.identity())) return;
                const Record& r = d.record();
                if (!r.type) throw Error("serialization error: record without a type");
                short_or_long(TAG_RECORD, TAG_RECORD_LONG, r.fields.size() + 1);
                write_type(r.type, depth + 1);
                for (const auto& x : r.fields) write(x, depth + 1);
                return;
            }
            case Datum::Kind::record_type: write_type(d.record_type_ptr(), depth); return;
            case Datum::Kind::numeric_array: {
                if (shared(d.identity())) return;
                const NumericArray& a = d.numeric_array();
                out.push_back(TAG_NUMERIC);
                // Count and kind travel in one natural, the kind in the low four bits: three
                // elements of kind 1 give 3 * 16 + 1 = 49.
                put_natural(std::uint64_t(a.size()) * 16 + std::uint64_t(a.kind()));
                std::visit(
                    [&](const auto& v) {
                        for (auto x : v) {
                            if constexpr (std::is_same_v<decltype(x), float>) put_le(std::bit_cast<std::uint32_t>(x), 4);
                            else if constexpr (std::is_same_v<decltype(x), double>) put_le(std::bit_cast<std::uint64_t>(x), 8);
                            else put_le(std::uint64_t(x), sizeof(x));
                        }
                    },
                    a.storage());
                return;
            }
        }
    }

private:
    std::uint64_t next_ = 0;
    std::unordered_map<const void*, std::uint64_t> objects_;
    std::unordered_map<std::string, std::uint64_t> names_, keywords_;

    std::uint64_t number() { return next_++; }

    // Seven bits per byte, lowest first, with the top bit set on all but the last: 300 gives AC
    // 02, and 0 gives a single 00.
    void put_natural(std::uint64_t n) {
        while (n >= 0x80) {
            out.push_back(std::uint8_t(0x80 | (n & 0x7F)));
            n >>= 7;
        }
        out.push_back(std::uint8_t(n));
    }
    // Only the low bytes are kept, so a negative number goes out in two's complement: -2 in one
    // byte is FE.
    void put_le(std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    }
    // The low seven bits go into the tag and the rest follows as a natural, even when it is 0: 5
    // gives 85 00, and 200 gives C8 01.
    void reference(std::uint64_t n) {
        out.push_back(std::uint8_t(TAG_REFERENCE | (n & 0x7F)));
        put_natural(n >> 7);
    }
    // A value already written becomes a reference; otherwise it takes the next number.
    bool shared(const void* id) {
        // The entry is made with the value next_ has now, and number() below then uses up that
        // same number; the two must stay together. True means that the reference is written and
        // the caller is done.
        auto [it, fresh] = objects_.try_emplace(id, next_);
        if (!fresh) {
            reference(it->second);
            return true;
        }
        number();
        return false;
    }
    bool shared(std::unordered_map<std::string, std::uint64_t>& table, const std::string& text) {
        auto [it, fresh] = table.try_emplace(text, next_);
        if (!fresh) {
            reference(it->second);
            return true;
        }
        number();
        return false;
    }
    void short_or_long(std::uint8_t short_tag, std::uint8_t long_tag, std::size_t n) {
        if (n <= SHORT_FORM_MAX) {
            out.push_back(std::uint8_t(short_tag + n));
        } else {
            out.push_back(long_tag);
            put_natural(n);
        }
    }
    void write_text(const std::vector<std::uint32_t>& chars, bool with_length) {
        if (with_length) put_natural(chars.size());
        for (auto c : chars) put_natural(c);
    }
    void write_name(const std::string& text) {
        if (shared(names_, text)) return;
        auto chars = utf8_to_code_points(text);
        short_or_long(TAG_NAME, TAG_NAME_LONG, chars.size());
        write_text(chars, false);
        out.push_back(0);  // not the name of one of our global definitions
    }
    // Takes the shortest form that fits. Values from -128 to 127 take no number, wider ones do, as
    // in the reader. 40000 needs three bytes and becomes 5C 40 9C 00; 0 to 10 fit in the tag
    // itself.
    void write_integer(std::int64_t i) {
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            throw Error("serialization error: integer " + std::to_string(i) + " outside the 32-bit range");
        if (i >= 0 && i <= 10) {
            out.push_back(std::uint8_t(TAG_SMALL_INT + i));
        } else if (i >= -128 && i <= 127) {
            out.push_back(TAG_INT1);
            put_le(std::uint64_t(i), 1);
        } else {
            number();
            int bytes = (i >= -32768 && i <= 32767) ? 2 : (i >= -8388608 && i <= 8388607) ? 3 : 4;
            out.push_back(bytes == 2 ? TAG_INT2 : bytes == 3 ? TAG_INT3 : TAG_INT4);
            put_le(std::uint64_t(i), bytes);
        }
    }
    // A chain of fresh pairs is one loop; a tail that is not a fresh pair is one level deeper.
    void write_list(const Datum& d, int depth) {
        const Datum* p = &d;
        // Tested anew for each pair, because writing a car may already have written a later pair
        // of this very chain.
        while (p->is_pair() && !objects_.contains(p->identity())) {
            objects_.emplace(p->identity(), number());
            out.push_back(TAG_PAIR);
            write(p->car(), depth + 1);
            p = &p->cdr();
        }
        if (p == &d) {
            shared(p->identity());  // a pair written before: its reference
            return;
        }
        // This is the empty list, the last cdr of a dotted list, or a pair already written, which
        // goes out as a reference.
        write(*p, depth + 1);
    }
    // Writes a type as a record of six slots: its own type, then id, name, flags, super and the
    // field vector. The number is taken first, so the meta type can refer to itself in its first
    // slot and any repeat of t becomes a reference.
    void write_type(const std::shared_ptr<const RecordType>& t, int depth) {
        if (depth > SERIAL_MAX_DEPTH) throw Error("serialization error: nesting deeper than " + std::to_string(SERIAL_MAX_DEPTH));
        auto [it, fresh] = objects_.try_emplace(t.get(), next_);
        if (!fresh) {
            reference(it->second);
            return;
        }
        std::uint64_t self = number();
        out.push_back(TAG_RECORD + 6);
        if (depth + 1 > SERIAL_MAX_DEPTH) throw Error("serialization error: nesting deeper than " + std::to_string(SERIAL_MAX_DEPTH));
        if (t->is_meta()) reference(self);
        else write_type(RecordType::meta(), depth + 1);
        write(Datum::name(t->id), depth + 1);
        write(Datum::name(t->name), depth + 1);
        write(Datum(t->flags), depth + 1);
        // A type without a super writes false in that slot, and the reader then leaves the pointer
        // null.
        if (t->super) write_type(t->super, depth + 1);
        else write(Datum(false), depth + 1);
        // The field vector is an object of its own: it takes a number.
        if (depth + 1 > SERIAL_MAX_DEPTH) throw Error("serialization error: nesting deeper than " + std::to_string(SERIAL_MAX_DEPTH));
        number();
        // Three entries per field, name, options and extra value, in one flat vector: two fields
        // make a vector of 6.
        short_or_long(TAG_VECTOR, TAG_VECTOR_LONG, t->fields.size() * 3);
        for (const auto& f : t->fields) {
            write(Datum::name(f.name), depth + 2);
            write(Datum(f.options), depth + 2);
            write(f.extra, depth + 2);
        }
    }
};

// ---- reader ---------------------------------------------------------------------------------

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    Datum read_all() {
        Datum d = read(0);
        if (pos_ != bytes_.size()) fail("trailing bytes after the value");
        return d;
    }

private:
    // A numbered slot. ready stays false while the contents are still being read, which is how a
    // reference from inside a value to that value is noticed.
    struct Entry {
        Datum value;
        bool ready = false;
    };
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
    std::vector<Entry> table_;

    [[noreturn]] static void fail(const char* reason) { throw DeserializationError(reason); }

    std::size_t left() const { return bytes_.size() - pos_; }
    std::uint8_t byte() {
        if (pos_ >= bytes_.size()) fail("the bytes end early");
        return bytes_[pos_++];
    }
    std::uint64_t get_le(int n) {
        if (left() < std::size_t(n)) fail("the bytes end early");
        std::uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= std::uint64_t(bytes_[pos_ + i]) << (8 * i);
        pos_ += n;
        return v;
    }
    // Reads what put_natural() writes. shift and value let a caller start above bits it already
    // holds.
    std::uint64_t natural(unsigned shift = 0, std::uint64_t value = 0) {
        for (;;) {
            std::uint8_t b = byte();
            std::uint64_t bits = b & 0x7F;
            // Shifting back shows whether bits fell off the top: at shift 63 a group of 1 fits and
            // 2 does not. Groups of zero bits are let through past 64, and the test on shift below
            // ends a long run of them.
            if (bits && (shift >= 64 || (bits << shift) >> shift != bits)) fail("a number too large");
            if (shift < 64) value |= bits << shift;
            if (!(b & 0x80)) return value;
            shift += 7;
            if (shift > 70) fail("a number too large");
        }
    }
    // A count of items that take at least one byte each cannot exceed the bytes left.
    std::size_t count() {
        std::uint64_t n = natural();
        if (n > left()) fail("a length larger than the bytes left");
        return std::size_t(n);
    }
    // Called before the contents are read, at the same points where the writer takes a number, so
    // that index and number agree.
    std::size_t reserve() {
        table_.push_back({});
        return table_.size() - 1;
    }
    // Takes an index and not a reference, because reading the contents may have grown table_ and
    // moved its entries.
    Datum settle(std::size_t n, Datum d) {
        table_[n].value = d;
        table_[n].ready = true;
        return d;
    }
    // The tag gives bits 0 to 6 and the natural is read from bit 7 up: C8 01 gives 72 + 128 = 200.
    std::uint64_t reference_number(std::uint8_t tag) { return (tag & 0x7F) | (natural(7) & ~std::uint64_t(0x7F)); }

    std::string text(std::size_t n) {
        std::string s;
        s.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t c = natural();
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) fail("a character that is not a code point");
            append_utf8(s, std::uint32_t(c));
        }
        return s;
    }

    Datum read(int depth) {
        if (depth > SERIAL_MAX_DEPTH) fail("nesting too deep");
        std::uint8_t tag = byte();
        // With references out of the way, the range tests run from low tags to high ones, so each
        // of the first four needs only its upper bound; tags in the gaps reach the default case
        // and fail.
        if (tag >= TAG_REFERENCE) {
            std::uint64_t n = reference_number(tag);
            if (n >= table_.size()) fail("a reference to a value not yet read");
            if (!table_[n].ready) fail("a reference to a value that contains it");
            return table_[n].value;
        }
        if (tag <= TAG_NAME_LONG) {
            std::size_t n = reserve();
            std::size_t len = tag == TAG_NAME_LONG ? count() : tag - TAG_NAME;
            std::string s = text(len);
            byte();  // whether the writer had a global of this name: no bearing on the value
            return settle(n, Datum::name(std::move(s)));
        }
        if (tag <= TAG_STRING_LONG) {
            std::size_t n = reserve();
            std::size_t len = tag == TAG_STRING_LONG ? count() : tag - TAG_STRING;
            return settle(n, Datum(text(len)));
        }
        if (tag <= TAG_VECTOR_LONG) {
            std::size_t n = reserve();
            std::size_t len = tag == TAG_VECTOR_LONG ? count() : tag - TAG_VECTOR;
            DatumVector v;
            v.reserve(len);
            for (std::size_t i = 0; i < len; ++i) v.push_back(read(depth + 1));
            return settle(n, Datum::vector(std::move(v)));
        }
        if (tag <= TAG_RECORD_LONG) return read_record(tag == TAG_RECORD_LONG ? count() : tag - TAG_RECORD, depth);
        if (tag >= TAG_SMALL_INT && tag < TAG_INT4) return Datum(std::int64_t(tag - TAG_SMALL_INT));
        switch (tag) {
            case TAG_INT4: {
                std::size_t n = reserve();
                // The casts pass through the 32-bit signed type to restore the sign: FFFFFFFE
                // becomes -2.
                return settle(n, Datum(std::int64_t(std::int32_t(std::uint32_t(get_le(4))))));
            }
            case TAG_INT3: {
                std::size_t n = reserve();
                std::int64_t v = std::int64_t(get_le(3));
                // There is no 24-bit type to cast through, so the sign bit is tested by hand: C0
                // 63 FF reads as 0xFF63C0, and taking away 0x1000000 leaves -40000.
                if (v & 0x800000) v -= 0x1000000;
                return settle(n, Datum(v));
            }
            case TAG_INT2: {
                std::size_t n = reserve();
                return settle(n, Datum(std::int64_t(std::int16_t(std::uint16_t(get_le(2))))));
            }
            case TAG_INT1: return Datum(std::int64_t(std::int8_t(std::uint8_t(get_le(1)))));
            case TAG_REAL: {
                std::size_t n = reserve();
                return settle(n, Datum(std::bit_cast<double>(get_le(8))));
            }
            case TAG_PAIR: return read_list(depth);
            case TAG_KEYWORD: {
                std::size_t n = reserve();
                std::size_t len = count();
                return settle(n, Datum::keyword(text(len)));
            }
            case TAG_NUMERIC: return read_numeric();
            case TAG_FALSE: return Datum(false);
            case TAG_TRUE: return Datum(true);
            case TAG_EMPTY_LIST: return Datum::empty_list();
            case TAG_NOTHING: return Datum();
            case TAG_ABSENT: return Datum::absent();
            default: fail("an unknown tag");
        }
    }

    // The pair tag has just been read. The cars are read one level deeper; the chain of
    // cdrs is a loop, and the pairs are made from the tail back once it is known.
    Datum read_list(int depth) {
        struct Link {
            std::size_t number;
            Datum car;
        };
        std::vector<Link> chain;
        Datum tail;
        for (;;) {
            std::size_t n = reserve();
            Datum car = read(depth + 1);
            chain.push_back({n, std::move(car)});
            // A pair tag right after the car means that the cdr is another pair, so the loop goes
            // on at the same depth. At the end of the bytes the test fails and read() below
            // reports the error.
            if (pos_ < bytes_.size() && bytes_[pos_] == TAG_PAIR) {
                ++pos_;
                continue;
            }
            tail = read(depth + 1);
            break;
        }
        // The pairs are settled only here, so a reference from a car to an enclosing pair of the
        // chain meets an unready slot and fails.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) tail = settle(it->number, cons(std::move(it->car), std::move(tail)));
        return tail;
    }

    Datum read_numeric() {
        std::size_t n = reserve();
        std::uint64_t head = natural();
        // The kind is in the low four bits: 49 gives kind 1 and length 3.
        std::uint64_t kind = head & 15, len = head >> 4;
        if (kind > 9) fail("an unknown numeric array kind");
        std::size_t size = element_size(NumericKind(kind));
        // Divides instead of multiplying, as len * size could overflow; the test also bounds the
        // allocation below.
        if (len > left() / size) fail("a length larger than the bytes left");
        auto fill = [&](auto tag) {
            using T = decltype(tag);
            std::vector<T> v(len);
            for (std::size_t i = 0; i < len; ++i) {
                std::uint64_t raw = get_le(sizeof(T));
                if constexpr (std::is_same_v<T, float>) v[i] = std::bit_cast<float>(std::uint32_t(raw));
                else if constexpr (std::is_same_v<T, double>) v[i] = std::bit_cast<double>(raw);
                else v[i] = T(raw);
            }
            return settle(n, Datum::numbers(std::move(v)));
        };
        switch (NumericKind(kind)) {
            case NumericKind::s8: return fill(std::int8_t());
            case NumericKind::u8: return fill(std::uint8_t());
            case NumericKind::s16: return fill(std::int16_t());
            case NumericKind::u16: return fill(std::uint16_t());
            case NumericKind::s32: return fill(std::int32_t());
            case NumericKind::u32: return fill(std::uint32_t());
            case NumericKind::f32: return fill(float());
            case NumericKind::s64: return fill(std::int64_t());
            case NumericKind::f64: return fill(double());
            case NumericKind::u64: return fill(std::uint64_t());
        }
        // Kinds above 9 were refused earlier; this ends the path on which the switch returns
        // nothing.
        fail("an unknown numeric array kind");
    }

    // Slot 0 is the record's type. The type of all types refers to itself there, which is
    // the one reference to an unfinished value the format needs; it is recognised rather
    // than resolved.
    Datum read_record(std::size_t slots, int depth) {
        if (slots == 0) fail("a record without a type");
        if (slots > left()) fail("a length larger than the bytes left");
        if (depth + 1 > SERIAL_MAX_DEPTH) fail("nesting too deep");
        std::size_t n = reserve();
        bool self_typed = false;
        Datum type;
        // Remembers the place before the first slot: reference_number() consumes bytes even when
        // the number is not this record's own, and read() then has to start over from the tag.
        std::size_t mark = pos_;
        std::uint8_t first = byte();
        if (first >= TAG_REFERENCE && reference_number(first) == n) {
            self_typed = true;
        } else {
            pos_ = mark;
            type = read(depth + 1);
            if (!type.is_record_type()) fail("a record whose type is not a record type");
        }
        DatumVector fields;
        fields.reserve(slots - 1);
        for (std::size_t i = 1; i < slots; ++i) fields.push_back(read(depth + 1));

        if (self_typed) {
            check_descriptor(fields);
            // A self-typed record is accepted only as the built-in meta type, and its slot gets
            // our shared instance, so the types that follow are recognised by is_meta().
            if (fields[0].text() != RecordType::meta()->id) fail("an unknown type of types");
            return settle(n, Datum(RecordType::meta()));
        }
        auto type_ptr = type.record_type_ptr();
        // A record whose type is the meta type is itself a type descriptor and is rebuilt as a
        // RecordType; any other becomes a plain record.
        if (type_ptr->is_meta()) {
            check_descriptor(fields);
            auto t = std::make_shared<RecordType>();
            t->id = fields[0].text();
            t->name = fields[1].text();
            t->flags = fields[2].as_integer();
            if (fields[3].is_record_type()) t->super = fields[3].record_type_ptr();
            const auto& spec = fields[4].elements();
            for (std::size_t i = 0; i < spec.size(); i += 3) t->fields.push_back({spec[i].text(), spec[i + 1].as_integer(), spec[i + 2]});
            return settle(n, Datum(std::shared_ptr<const RecordType>(std::move(t))));
        }
        return settle(n, make_record(std::move(type_ptr), std::move(fields)));
    }

    // Run before a descriptor's fields are used, so that malformed bytes end in fail() and not in
    // an accessor error or an index out of range.
    static void check_descriptor(const DatumVector& f) {
        if (f.size() != 5 || !f[0].is_name() || !f[1].is_name() || !f[2].is_integer() ||
            !(f[3].is_false() || f[3].is_record_type()) || !f[4].is_vector())
            fail("a malformed record type");
        const auto& spec = f[4].elements();
        if (spec.size() % 3) fail("a malformed record type");
        for (std::size_t i = 0; i < spec.size(); i += 3)
            if (!spec[i].is_name() || !spec[i + 1].is_integer()) fail("a malformed record type");
    }
};

}  // namespace

std::vector<std::uint8_t> object_to_u8vector(const Datum& value) {
    Writer w;
    w.write(value, 0);
    // A member is not moved on return by itself; without std::move the whole vector would be
    // copied.
    return std::move(w.out);
}

Datum u8vector_to_object(std::span<const std::uint8_t> bytes) { return Reader(bytes).read_all(); }

}  // namespace korvel
