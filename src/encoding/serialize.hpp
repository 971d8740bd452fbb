// The serialized object encoding: one self-describing byte format for lists, names,
// keywords, strings, numbers, booleans, vectors, numeric arrays and records. The saved
// data, each profile's progress table, the shape caches and the stored meshes all use it.
//
// Values are `Datum`s. Immediates (markers, booleans, integers, reals, names, keywords)
// are held by value; strings, pairs, vectors, records, record types and numeric arrays are
// shared, immutable objects, so two Datums can denote the very same object and the writer
// keeps that sharing (a later occurrence is written as a reference). Names and keywords
// are interned identifiers: two with the same text are the same value.
//
// Because nothing can be changed after it is made, a Datum graph has no cycles; the reader
// rejects cyclic input (the one cycle of the format, the type of all record types being its
// own type, is understood rather than built). Long lists are handled without recursion in
// the reader, the writer, comparison and destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "foundation/error.hpp"

namespace korvel {

class Datum;
struct Pair;
struct Record;
struct RecordType;
class NumericArray;
using DatumVector = std::vector<Datum>;

// Element kinds of numeric arrays, numbered as in the encoding.
enum class NumericKind : std::uint8_t { s8, u8, s16, u16, s32, u32, f32, s64, f64, u64 };

class NumericArray {
public:
    // The alternative index is the NumericKind.
    using Storage = std::variant<std::vector<std::int8_t>, std::vector<std::uint8_t>, std::vector<std::int16_t>,
                                 std::vector<std::uint16_t>, std::vector<std::int32_t>, std::vector<std::uint32_t>,
                                 std::vector<float>, std::vector<std::int64_t>, std::vector<double>,
                                 std::vector<std::uint64_t>>;

    NumericArray() = default;
    template <class T>
    explicit NumericArray(std::vector<T> elements) : storage_(std::move(elements)) {}

    NumericKind kind() const { return NumericKind(storage_.index()); }
    std::size_t size() const;
    // The elements when they are of type T, else null.
    template <class T>
    const std::vector<T>* get() const { return std::get_if<std::vector<T>>(&storage_); }
    const Storage& storage() const { return storage_; }

    friend bool operator==(const NumericArray&, const NumericArray&) = default;

private:
    Storage storage_;
};

class Datum {
public:
    enum class Kind : std::uint8_t {
        nothing,        // the no-value marker (the default)
        absent,         // the absent-argument marker
        empty_list,
        boolean,
        integer,
        real,
        name,
        keyword,
        string,
        pair,
        vector,
        record,
        record_type,
        numeric_array,
    };

    Datum() = default;
    Datum(bool b) : v_(b) {}
    Datum(int i) : v_(std::int64_t(i)) {}
    Datum(std::int64_t i) : v_(i) {}
    Datum(double d) : v_(d) {}
    // Each of these makes a new string object.
    Datum(const char* s) : Datum(std::string(s)) {}
    Datum(std::string s);
    Datum(std::shared_ptr<const Pair> p);
    Datum(std::shared_ptr<const DatumVector> v);
    Datum(std::shared_ptr<const Record> r);
    Datum(std::shared_ptr<const RecordType> t);
    Datum(std::shared_ptr<const NumericArray> a);

    static Datum nothing() { return {}; }
    static Datum absent();
    static Datum empty_list();
    static Datum name(std::string text);
    static Datum keyword(std::string text);
    static Datum vector(DatumVector elements);
    template <class T>
    static Datum numbers(std::vector<T> elements) {
        return Datum(std::make_shared<const NumericArray>(std::move(elements)));
    }

    Kind kind() const { return Kind(v_.index()); }
    bool is_nothing() const { return kind() == Kind::nothing; }
    bool is_absent() const { return kind() == Kind::absent; }
    bool is_empty_list() const { return kind() == Kind::empty_list; }
    bool is_boolean() const { return kind() == Kind::boolean; }
    bool is_false() const { return kind() == Kind::boolean && !std::get<bool>(v_); }
    bool is_true() const { return kind() == Kind::boolean && std::get<bool>(v_); }
    bool is_integer() const { return kind() == Kind::integer; }
    bool is_real() const { return kind() == Kind::real; }
    bool is_number() const { return is_integer() || is_real(); }
    bool is_name() const { return kind() == Kind::name; }
    bool is_name(std::string_view text) const;
    bool is_keyword() const { return kind() == Kind::keyword; }
    bool is_string() const { return kind() == Kind::string; }
    bool is_pair() const { return kind() == Kind::pair; }
    bool is_vector() const { return kind() == Kind::vector; }
    bool is_record() const { return kind() == Kind::record; }
    bool is_record_type() const { return kind() == Kind::record_type; }
    bool is_numeric_array() const { return kind() == Kind::numeric_array; }

    // The accessors throw korvel::Error when the datum is of another kind.
    bool as_boolean() const;
    std::int64_t as_integer() const;
    double as_number() const;  // an integer or a real
    const std::string& text() const;  // of a name, keyword or string
    const Pair& pair() const;
    const Datum& car() const;
    const Datum& cdr() const;
    const DatumVector& elements() const;  // of a vector
    const Record& record() const;
    const RecordType& record_type() const;
    const NumericArray& numeric_array() const;
    std::shared_ptr<const RecordType> record_type_ptr() const;
    std::shared_ptr<const NumericArray> numeric_array_ptr() const;

    // The shared object a datum denotes, or null for immediates. Two datums with the same
    // non-null identity are the very same object.
    const void* identity() const;

private:
    friend struct Pair;
    struct Absent {
        friend bool operator==(Absent, Absent) { return true; }
    };
    struct EmptyList {
        friend bool operator==(EmptyList, EmptyList) { return true; }
    };
    struct Name {
        std::string text;
    };
    struct Keyword {
        std::string text;
    };
    // The alternative index is the Kind.
    std::variant<std::monostate, Absent, EmptyList, bool, std::int64_t, double, Name, Keyword,
                 std::shared_ptr<const std::string>, std::shared_ptr<const Pair>, std::shared_ptr<const DatumVector>,
                 std::shared_ptr<const Record>, std::shared_ptr<const RecordType>, std::shared_ptr<const NumericArray>>
        v_;
};

struct Pair {
    Datum car;
    Datum cdr;
    Pair(Datum a, Datum d) : car(std::move(a)), cdr(std::move(d)) {}
    // Unlinks the chain of cdrs iteratively so that a long list cannot overflow the stack.
    ~Pair();
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;
};

struct RecordField {
    std::string name;
    std::int64_t options = 0;
    Datum extra = false;  // the third entry of the field vector, false in practice
};

// A record type descriptor. Types are identified by `id`: two descriptors with the same id
// denote the same type.
struct RecordType {
    std::string id;    // e.g. "##type-2-id292010683"
    std::string name;  // e.g. "GraphicMeshResource"
    std::int64_t flags = 0;
    std::shared_ptr<const RecordType> super;  // null when none
    std::vector<RecordField> fields;

    // The type of all type descriptors (its own type).
    static const std::shared_ptr<const RecordType>& meta();
    bool is_meta() const { return this == meta().get(); }
    // A type with no parent and these field names (options 0).
    static std::shared_ptr<const RecordType> make(std::string id, std::string name,
                                                  std::initializer_list<std::string_view> field_names);
};

struct Record {
    std::shared_ptr<const RecordType> type;
    DatumVector fields;
    bool is(std::string_view type_id) const { return type && type->id == type_id; }
};

// ---- helpers -----------------------------------------------------------------------

Datum cons(Datum car, Datum cdr);
Datum make_list(DatumVector elements);
Datum make_list(std::initializer_list<Datum> elements);
// Throws korvel::Error("not a proper list") for anything but a chain of pairs ending in
// the empty list.
DatumVector list_to_vector(const Datum& list);
bool is_list(const Datum& d);
Datum make_record(std::shared_ptr<const RecordType> type, DatumVector fields);

// Identity (eq?): the same immediate value or the same shared object.
bool same(const Datum& a, const Datum& b);
// Structural equality (equal?), kind-sensitive: 1 and 1.0 differ; record types compare by
// id. Shared parts are visited at each occurrence.
bool equal(const Datum& a, const Datum& b);
// A hash consistent with equal().
std::size_t hash_value(const Datum& d);
struct DatumHash {
    std::size_t operator()(const Datum& d) const { return hash_value(d); }
};
struct DatumEqual {
    bool operator()(const Datum& a, const Datum& b) const { return equal(a, b); }
};

// Readable notation for logs and test failures: (a b . c), #(1 2), "text", key:, #f.
std::ostream& operator<<(std::ostream& o, const Datum& d);
std::string to_string(const Datum& d);

// ---- the encoding --------------------------------------------------------------------

// The nesting limit of vectors, records and list elements, for reading and for writing,
// so that whatever the writer produces the reader accepts.
inline constexpr int SERIAL_MAX_DEPTH = 256;

// What the reader throws; what() is always "deserialization error", reason() says why.
class DeserializationError : public Error {
public:
    explicit DeserializationError(const char* reason) : Error("deserialization error"), reason_(reason) {}
    const char* reason() const { return reason_; }

private:
    const char* reason_;
};

// value → its encoding. Throws korvel::Error for a value the format cannot hold (an
// integer outside the 32-bit range, nesting deeper than SERIAL_MAX_DEPTH).
std::vector<std::uint8_t> object_to_u8vector(const Datum& value);
// bytes → the one value they encode. Throws DeserializationError when the bytes end early,
// hold trailing bytes, use an unknown tag, refer to a value not yet complete, give a length
// larger than the bytes left, or nest deeper than SERIAL_MAX_DEPTH. Never allocates more than
// a small multiple of the input's size.
Datum u8vector_to_object(std::span<const std::uint8_t> bytes);

}  // namespace korvel
