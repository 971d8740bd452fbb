/*
 * Pins down the byte format of the serializer: values are written and compared with exact bytes,
 * then read back and compared with the original. The tests build on each other's view of the
 * format, from single values through long lengths, shared values and record types to very long
 * lists and deep nesting. Damaged input has to end in a deserialization error with a stated
 * reason, and the writer has to refuse values the format has no room for. The last test covers
 * equality, hashing and printing, on which the round-trip checks rest.
 */
#include "encoding/serialize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace korvel;

namespace {

using Bytes = std::vector<std::uint8_t>;

Datum decode(const Bytes& b) { return u8vector_to_object(b); }

// What the reader says about bad input; an empty string when it decoded.
std::string rejection(const Bytes& b) {
    // Only a deserialization error is turned into a reason; any other exception passes through and
    // fails the calling test. The message is the same fixed text each time, and the detail is in
    // reason().
    try {
        u8vector_to_object(b);
        return "";
    } catch (const DeserializationError& e) {
        EXPECT_STREQ(e.what(), "deserialization error");
        return e.reason();
    }
}

// Lets an expected encoding be written as a head, a repeated body and a tail.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The parentheses matter: they make n copies of b, while braces would make a list of the two
// values n and b.
Bytes repeat(std::uint8_t b, std::size_t n) { return Bytes(n, b); }

}  // namespace

TEST(Serialize, ValuesHaveTheirByteForms) {
    // Integers show the pattern best: 0 to 10 fit in the tag itself, 0x50 plus the value, and
    // others take the shortest of one, two, three or four little-endian bytes after tags 0x5E,
    // 0x5D, 0x5C and 0x5B. So 300, which is 0x012C, becomes 5D 2C 01, and -32769 needs three bytes
    // because it is one below the 16-bit range.
    struct Case {
        Datum value;
        Bytes bytes;
    } cases[] = {
        {Datum::empty_list(), {0x72}},
        {false, {0x70}},
        {true, {0x71}},
        {Datum::nothing(), {0x74}},
        {Datum::absent(), {0x75}},
        {0, {0x50}},
        {10, {0x5A}},
        {11, {0x5E, 0x0B}},
        {-1, {0x5E, 0xFF}},
        {127, {0x5E, 0x7F}},
        {-128, {0x5E, 0x80}},
        {128, {0x5D, 0x80, 0x00}},
        {300, {0x5D, 0x2C, 0x01}},
        {-32769, {0x5C, 0xFF, 0x7F, 0xFF}},
        {1000000, {0x5C, 0x40, 0x42, 0x0F}},
        {8388608, {0x5B, 0x00, 0x00, 0x80, 0x00}},
        {std::int64_t(2147483647), {0x5B, 0xFF, 0xFF, 0xFF, 0x7F}},
        {std::int64_t(-2147483648LL), {0x5B, 0x00, 0x00, 0x00, 0x80}},
        {1.5, {0x61, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {Datum::name("ab"), {0x02, 'a', 'b', 0x00}},
        {Datum::name(""), {0x00, 0x00}},
        {Datum::keyword("ab"), {0x68, 0x02, 'a', 'b'}},
        {Datum("ab"), {0x12, 'a', 'b'}},
        {Datum("\xC3\xA9"), {0x11, 0xE9, 0x01}},  // é is one character, code 233
        {make_list({1, 2}), {0x64, 0x51, 0x64, 0x52, 0x72}},
        {cons(1, 2), {0x64, 0x51, 0x52}},
        {Datum::vector({1, Datum("x")}), {0x22, 0x51, 0x11, 'x'}},
        {Datum::numbers(std::vector<std::uint16_t>{1, 2}), {0x6E, 0x23, 0x01, 0x00, 0x02, 0x00}},
        {Datum::numbers(std::vector<float>{1.0f}), {0x6E, 0x16, 0x00, 0x00, 0x80, 0x3F}},
        {Datum::numbers(std::vector<std::int32_t>{}), {0x6E, 0x04}},
    };
    // Both directions are checked against the table's own bytes, so a writer and reader that agree
    // on a wrong form still fail.
    for (const Case& c : cases) {
        EXPECT_EQ(object_to_u8vector(c.value), c.bytes) << c.value;
        EXPECT_TRUE(equal(decode(c.bytes), c.value)) << c.value << " read back as " << decode(c.bytes);
    }
}

TEST(Serialize, FifteenOrMoreUseTheLongForms) {
    // The low four bits of the tag hold a length up to 14. The value 15 there means that the
    // length follows as a number of its own, so fifteen is the first length to need the extra
    // byte, even though 15 would fit in four bits.
    std::string fourteen(14, 'n'), fifteen(15, 'n');
    EXPECT_EQ(object_to_u8vector(Datum::name(fourteen))[0], 0x0E);
    EXPECT_EQ(object_to_u8vector(Datum::name(fifteen)), concat({{0x0F, 15}, repeat('n', 15), {0x00}}));
    EXPECT_EQ(object_to_u8vector(Datum(fourteen))[0], 0x1E);
    EXPECT_EQ(object_to_u8vector(Datum(fifteen)), concat({{0x1F, 15}, repeat('n', 15)}));
    EXPECT_EQ(object_to_u8vector(Datum::vector(DatumVector(14, 1)))[0], 0x2E);
    EXPECT_EQ(object_to_u8vector(Datum::vector(DatumVector(15, 1))), concat({{0x2F, 15}, repeat(0x51, 15)}));
    // A record's size counts its type slot: 13 fields are 14 slots, 14 fields are 15.
    auto narrow = RecordType::make("##type-1-idnarrow", "Narrow", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m"});
    auto wide = RecordType::make("##type-1-idwide", "Wide", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n"});
    EXPECT_EQ(object_to_u8vector(make_record(narrow, DatumVector(13, 0)))[0], 0x3E);
    // Tag 0x3F followed by 15 says fifteen slots: the type and fourteen fields.
    Bytes w = object_to_u8vector(make_record(wide, DatumVector(14, 0)));
    EXPECT_EQ(Bytes(w.begin(), w.begin() + 2), (Bytes{0x3F, 15}));
    EXPECT_TRUE(equal(decode(w), make_record(wide, DatumVector(14, 0))));
}

TEST(Serialize, SharedValuesAreWrittenOnceAndReadBackAsOneObject) {
    Datum s("abc"), t("x");
    // Numbers: pair 0, "abc" 1, pair 2, pair 3, "x" 4, pair 5.
    Bytes bytes = object_to_u8vector(make_list({s, s, t, t}));
    // The second "abc" is the two bytes 81 00: the high bit marks a reference, and the low bits
    // give number 1. The second "x" is 84 00, because the pairs in between took numbers 2 and 3.
    EXPECT_EQ(bytes, (Bytes{0x64, 0x13, 'a', 'b', 'c', 0x64, 0x81, 0x00, 0x64, 0x11, 'x', 0x64, 0x84, 0x00, 0x72}));
    DatumVector back = list_to_vector(decode(bytes));
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].text(), "abc");
    // same asks for one object, not equal contents: sharing has to survive reading, so the two
    // strings must not come back as separate copies.
    EXPECT_TRUE(same(back[0], back[1]));
    EXPECT_TRUE(same(back[2], back[3]));
    EXPECT_FALSE(same(back[0], back[2]));

    // Equal but distinct strings stay distinct; equal names are one interned value.
    EXPECT_EQ(object_to_u8vector(make_list({Datum("a"), Datum("a")})), (Bytes{0x64, 0x11, 'a', 0x64, 0x11, 'a', 0x72}));
    EXPECT_EQ(object_to_u8vector(make_list({Datum::name("a"), Datum::name("a")})),
              (Bytes{0x64, 0x01, 'a', 0x00, 0x64, 0x81, 0x00, 0x72}));

    // A shared tail and a shared vector keep their identity through a round trip.
    Datum tail = make_list({7, 8});
    Datum v = Datum::vector({tail});
    // The tail is reached three ways, through both pairs and through the vector, and the vector
    // itself appears twice. The checks below expect one object for each.
    DatumVector two = list_to_vector(decode(object_to_u8vector(make_list({cons(1, tail), cons(2, tail), v, v}))));
    EXPECT_TRUE(same(two[0].cdr(), two[1].cdr()));
    EXPECT_TRUE(same(two[2], two[3]));
    EXPECT_TRUE(same(two[2].elements()[0], two[0].cdr()));
    EXPECT_EQ(to_string(two[0]), "(1 7 8)");
}

TEST(Serialize, ReferenceNumbersBeyondOneHundredTwentySevenContinueAsANatural) {
    DatumVector items;
    // Each keyword has different text, so none is written as a reference and the numbers rise by
    // one per item.
    for (int i = 0; i < 200; ++i) items.push_back(Datum::keyword("k" + std::to_string(i)));
    items.push_back(items[199]);  // numbers: the vector 0, the keywords 1 to 200
    Bytes bytes = object_to_u8vector(Datum::vector(items));
    // Number 200 is split into its low seven bits, 72, and the rest, 1. With the high bit set the
    // first byte is 0xC8, so the reference ends the output as C8 01.
    EXPECT_EQ(Bytes(bytes.end() - 2, bytes.end()), (Bytes{0x80 | (200 & 0x7F), 200 >> 7}));
    EXPECT_EQ(decode(bytes).elements()[200].text(), "k199");
}

TEST(Serialize, RecordsCarryTheirTypeDescriptor) {
    auto mesh = RecordType::make("##type-2-id292010683", "GraphicMeshResource", {"vertices", "triangles"});
    Datum a = make_record(mesh, {Datum::numbers(std::vector<float>{0.5f, 1, 2, 0, 0, 1}), Datum::numbers(std::vector<std::uint16_t>{0, 0, 0})});
    Datum b = make_record(mesh, {Datum::numbers(std::vector<float>{}), Datum::numbers(std::vector<std::uint16_t>{})});
    Bytes bytes = object_to_u8vector(make_list({a, b}));
    // pair 0, record 1, its descriptor 2, the type of types 3 whose own type is itself.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 6), (Bytes{0x64, 0x33, 0x36, 0x36, 0x83, 0x00}));

    DatumVector back = list_to_vector(decode(bytes));
    const Record& ra = back[0].record();
    EXPECT_TRUE(ra.is("##type-2-id292010683"));
    EXPECT_EQ(ra.type->name, "GraphicMeshResource");
    ASSERT_EQ(ra.type->fields.size(), 2u);
    EXPECT_EQ(ra.type->fields[1].name, "triangles");
    EXPECT_EQ(*ra.fields[0].numeric_array().get<float>(), (std::vector<float>{0.5f, 1, 2, 0, 0, 1}));
    // The second record names the first one's descriptor by reference.
    EXPECT_EQ(back[1].record().type, ra.type);
    EXPECT_TRUE(equal(back[0], a));
    EXPECT_TRUE(equal(back[1], b));

    // The type of types decodes to our own, with its fixed description.
    Datum meta = decode(object_to_u8vector(Datum(RecordType::meta())));
    // The vector tag 0x2F with length 15 in the expected bytes covers five fields of three entries
    // each: the field's name, a number and false (0x70). The 80 00 near the start is the type
    // naming itself as its own type.
    EXPECT_TRUE(meta.record_type().is_meta());
    EXPECT_EQ(object_to_u8vector(Datum(RecordType::meta())),
              (Bytes{0x36, 0x80, 0x00, 0x08, '#', '#', 't', 'y', 'p', 'e', '-', '5', 0x00, 0x04, 't', 'y', 'p', 'e', 0x00, 0x58,
                     0x70, 0x2F, 15, 0x02, 'i', 'd', 0x00, 0x51, 0x70, 0x04, 'n', 'a', 'm', 'e', 0x00, 0x55, 0x70, 0x05, 'f', 'l',
                     'a', 'g', 's', 0x00, 0x55, 0x70, 0x05, 's', 'u', 'p', 'e', 'r', 0x00, 0x55, 0x70, 0x06, 'f', 'i', 'e', 'l',
                     'd', 's', 0x00, 0x55, 0x70}));
}

TEST(Serialize, LongListsRoundTripWithoutRecursion) {
    DatumVector items;
    items.reserve(200000);
    // Cycles through integers, doubles and one repeated name, so the list mixes values written in
    // full with references whose numbers grow large.
    for (int i = 0; i < 200000; ++i) items.push_back(i % 3 == 0 ? Datum(i) : i % 3 == 1 ? Datum(double(i)) : Datum::name("n"));
    Datum list = make_list(items);
    Bytes bytes = object_to_u8vector(list);
    // With 200000 pairs, one call per pair in reading, comparing or hashing could use up the
    // stack, so the length has to be handled in a loop.
    Datum back = decode(bytes);
    EXPECT_TRUE(equal(back, list));
    EXPECT_EQ(list_to_vector(back).size(), 200000u);
    EXPECT_EQ(object_to_u8vector(back), bytes);
    EXPECT_NE(hash_value(back), 0u);
    EXPECT_EQ(hash_value(back), hash_value(list));
}

TEST(Serialize, NestingIsCappedTheSameForWritingAndReading) {
    // Wraps the empty list in the given number of one-element vectors, so the argument is the
    // nesting depth of the vectors.
    auto nest = [](int levels) {
        Datum d = Datum::empty_list();
        for (int i = 0; i < levels; ++i) d = Datum::vector({d});
        return d;
    };
    Datum deepest = nest(SERIAL_MAX_DEPTH);
    EXPECT_TRUE(equal(decode(object_to_u8vector(deepest)), deepest));
    EXPECT_THROW(object_to_u8vector(nest(SERIAL_MAX_DEPTH + 1)), Error);
    // 0x21 is a vector of one element, so a run of these bytes nests one level per byte without
    // going through the writer, which would refuse to make this input.
    EXPECT_EQ(rejection(concat({repeat(0x21, SERIAL_MAX_DEPTH + 1), {0x72}})), "nesting too deep");
    EXPECT_EQ(rejection(concat({repeat(0x21, SERIAL_MAX_DEPTH), {0x72}})), "");
    // A list's elements nest one level deeper; its length does not nest.
    EXPECT_EQ(rejection(concat({repeat(0x64, SERIAL_MAX_DEPTH + 1), {0x72}})), "nesting too deep");
    Bytes long_list;
    // Each pair of bytes is a pair cell and the integer 1, and the final 0x72 closes the list:
    // 100000 elements at one depth.
    for (int i = 0; i < 100000; ++i) long_list.insert(long_list.end(), {0x64, 0x51});
    long_list.push_back(0x72);
    EXPECT_EQ(rejection(long_list), "");
}

TEST(Serialize, MalformedInputIsADeserializationError) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        {"nothing at all", {}, "the bytes end early"},
        {"a list cut short", {0x64, 0x51}, "the bytes end early"},
        {"a string cut short", {0x13, 'a', 'b'}, "the bytes end early"},
        {"a name without its flag", {0x01, 'a'}, "the bytes end early"},
        {"a float cut short", {0x61, 0, 0, 0}, "the bytes end early"},
        {"an integer cut short", {0x5C, 1, 2}, "the bytes end early"},
        {"a reference to nothing read", {0x80, 0x00}, "a reference to a value not yet read"},
        {"a reference past the table", {0x64, 0x51, 0x81, 0x00}, "a reference to a value not yet read"},
        {"a vector holding itself", {0x21, 0x80, 0x00}, "a reference to a value that contains it"},
        {"a list holding itself", {0x64, 0x80, 0x00, 0x72}, "a reference to a value that contains it"},
        {"an unknown tag", {0x40}, "an unknown tag"},
        {"a character tag", {0x63, 0x41}, "an unknown tag"},
        {"a trailing byte", {0x72, 0x72}, "trailing bytes after the value"},
        {"a vector longer than the input", {0x2F, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "a length larger than the bytes left"},
        {"a string longer than the input", {0x1F, 0x10, 'a'}, "a length larger than the bytes left"},
        {"a keyword longer than the input", {0x68, 0x05, 'a'}, "a length larger than the bytes left"},
        {"a record longer than the input", {0x3F, 0x7F}, "a length larger than the bytes left"},
        {"an array longer than the input", {0x6E, 0xF6, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, "a length larger than the bytes left"},
        {"an array one element short", {0x6E, 0x24, 1, 0, 0, 0, 2, 0, 0}, "a length larger than the bytes left"},
        {"an unknown array kind", {0x6E, 0x0A}, "an unknown numeric array kind"},
        {"a natural beyond 64 bits", {0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "a number too large"},
        {"a natural that never ends", concat({{0x1F}, repeat(0x80, 20), {0x00}}), "a number too large"},
        {"a character beyond Unicode", {0x11, 0x80, 0x80, 0xC4, 0x00}, "a character that is not a code point"},
        {"a surrogate character", {0x11, 0x80, 0xB0, 0x03}, "a character that is not a code point"},
        {"a record with no slots", {0x30}, "a record without a type"},
        {"a record whose type is a number", {0x31, 0x51}, "a record whose type is not a record type"},
        {"a self-typed record that is no type", {0x32, 0x80, 0x00, 0x51}, "a malformed record type"},
    };
    // The reasons are compared as exact text, so a case refused for another cause than the
    // intended one fails. A reference past the table, for example, depends on integers taking no
    // number: the pair is 0, the 1 after it is not counted, and reference 1 points at nothing.
    for (const Case& c : cases) EXPECT_EQ(rejection(c.bytes), c.reason) << c.what;
}

TEST(Serialize, EveryCutAndEveryFlippedByteOfARichValueIsHandled) {
    auto mesh = RecordType::make("##type-2-id292010683", "GraphicMeshResource", {"vertices", "triangles"});
    Datum shared("shared");
    // The value mixes most forms at once, with a shared string, records, numeric arrays, nested
    // lists and keywords, so that cuts and flips land in many different places.
    Datum value = make_list({Datum::keyword("players-list"),
                             make_list({cons(Datum("Ana"), make_list({cons(make_list({Datum::name("Genesis"), Datum::name("best"), 1}), 12345)}))}),
                             Datum::keyword("current-player-name"), shared, shared, -7.25, Datum::absent(),
                             make_record(mesh, {Datum::numbers(std::vector<float>{1, 2, 3}), Datum::numbers(std::vector<std::uint16_t>{0, 1, 2})}),
                             Datum::vector({Datum::name("Vec"), 1.0, 2.0, 3.0}), true});
    Bytes bytes = object_to_u8vector(value);
    EXPECT_TRUE(equal(decode(bytes), value));
    // Tries every proper prefix, from no bytes to all but the last. None may decode, because no
    // shorter part of the encoding is a whole value.
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_NE(rejection(Bytes(bytes.begin(), bytes.begin() + n)), "") << "cut at " << n;
    // A flipped byte either still decodes (into something that re-encodes stably) or is
    // refused; it never crashes.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Three kinds of damage per byte: the lowest bit, the high bit, which marks references and
        // continued numbers, and all eight bits at once.
        for (std::uint8_t flip : {0x01, 0x80, 0xFF}) {
            Bytes b = bytes;
            b[i] ^= flip;
            try {
                Bytes again = object_to_u8vector(u8vector_to_object(b));
                // The damaged bytes may be a valid but unusual spelling, so they are not compared
                // with the output. The writer's own first output is the fixed point: reading and
                // writing it again must give the same bytes.
                EXPECT_EQ(object_to_u8vector(u8vector_to_object(again)), again);
            } catch (const DeserializationError&) {
            } catch (const Error&) {
                // A decoded integer can fall outside what the writer accepts: refused too.
            }
        }
    }
}

TEST(Serialize, TextIsUnicodeAndDamagedUtf8StillSaves) {
    std::string text = "Ærø \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\xB2";  // Ærø, two CJK characters, a die
    Datum back = decode(object_to_u8vector(Datum(text)));
    EXPECT_EQ(back.text(), text);
    // The length in the tag counts characters, not UTF-8 bytes; the die alone takes four bytes in
    // the source string but counts as one.
    EXPECT_EQ(object_to_u8vector(Datum(text))[0], 0x10 + 8);  // eight characters
    // The literal is split after \xFF because a following b would be read as another hex digit.
    // The bad byte comes back as U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(decode(object_to_u8vector(Datum("a\xFF" "b"))).text(), "a\xEF\xBF\xBD" "b");
    // A character cut off after two of its three bytes yields two replacement characters, one for
    // each byte left over.
    EXPECT_EQ(decode(object_to_u8vector(Datum("\xE6\x97"))).text(), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(Serialize, WriterRefusesWhatTheFormatCannotHold) {
    // 2147483648 is the first integer above the signed 32-bit range, and the next line tries the
    // first one below it. The end values themselves are accepted, as the table of byte forms
    // shows.
    EXPECT_THROW(object_to_u8vector(Datum(std::int64_t(1) << 31)), Error);
    EXPECT_THROW(object_to_u8vector(Datum(-(std::int64_t(1) << 31) - 1)), Error);
    EXPECT_THROW(object_to_u8vector(make_record(nullptr, {})), Error);
}

TEST(Serialize, EqualityIsStructuralAndKindSensitive) {
    Datum a = make_list({1, Datum("s"), Datum::vector({2.5, Datum::name("n")})});
    Datum b = make_list({1, Datum("s"), Datum::vector({2.5, Datum::name("n")})});
    EXPECT_TRUE(equal(a, b));
    EXPECT_FALSE(same(a, b));
    EXPECT_EQ(hash_value(a), hash_value(b));
    EXPECT_FALSE(equal(Datum(1), Datum(1.0)));
    EXPECT_FALSE(equal(Datum("n"), Datum::name("n")));
    EXPECT_FALSE(equal(Datum::name("n"), Datum::keyword("n")));
    EXPECT_FALSE(equal(make_list({1, 2}), make_list({1, 2, 3})));
    // Turns two results of the C++ == operator around: NaN equals NaN, and 0.0 differs from -0.0.
    // A round-trip check can therefore hold for NaN and still notice a lost sign.
    EXPECT_TRUE(equal(Datum(std::nan("")), Datum(std::nan(""))));
    EXPECT_FALSE(equal(Datum(0.0), Datum(-0.0)));
    EXPECT_FALSE(equal(Datum::numbers(std::vector<float>{1}), Datum::numbers(std::vector<double>{1})));
    // The pair (1 . 2) ends in 2 and not in the empty list, so it is no proper list and cannot
    // become a vector.
    EXPECT_THROW(list_to_vector(cons(1, 2)), Error);
    EXPECT_THROW(Datum(1).text(), Error);
    // Printed forms differ by kind: a keyword gets a colon after its name, false is #f, a quote
    // inside a string is escaped, and the double 2.0 prints as "2." to set it apart from the
    // integer 2.
    EXPECT_EQ(to_string(make_list({Datum::keyword("k"), false, Datum("q\"t"), cons(1, 2.0)})), "(k: #f \"q\\\"t\" (1 . 2.))");
}
