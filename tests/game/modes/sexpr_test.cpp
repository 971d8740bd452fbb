/*
 * Checks that text is read into Value trees and printed back without loss. One test compares ten
 * forms of mixed kinds with values built by hand, the next sends values through print_form and
 * read_form again, and the last feeds malformed text and looks for the place or reason in the
 * Error.
 */
#include "game/modes/sexpr.hpp"

#include <gtest/gtest.h>

#include "foundation/error.hpp"

namespace korvel {
namespace {

Value sym(const char* s) { return Value(Symbol{s}); }

TEST(Sexpr, ReadsEveryKindOfAtom) {
    auto forms = read_forms("(generate 150 popular \"a.b.c.d\" random-wave) -7 2.5 1e3 0. #t #f name: 'x () ; comment\n");
    ASSERT_EQ(forms.size(), 10u);
    EXPECT_EQ(forms[0], Value(ValueList{sym("generate"), Value(150), sym("popular"), Value("a.b.c.d"), sym("random-wave")}));
    EXPECT_EQ(forms[1], Value(-7));
    EXPECT_EQ(forms[2], Value(2.5));
    EXPECT_EQ(forms[3], Value(1000.0));
    EXPECT_EQ(forms[4], Value(0.0));
    EXPECT_EQ(forms[5], Value(true));
    EXPECT_EQ(forms[6], Value(false));
    EXPECT_TRUE(is_keyword(forms[7]));
    EXPECT_EQ(forms[8], Value(ValueList{sym("quote"), sym("x")}));
    EXPECT_EQ(forms[9], Value(ValueList{}));
}

TEST(Sexpr, PrintReadsBackTheSameValue) {
    const char* texts[] = {"(a \"q\\\"uote\\n\" -3 0.1 1e+300 #t #f ())", "'(stationary?: #t pos: (0. 3.2 -1.5))",
                           "(1.0 2 \"\")", "x-y?"};
    // The printed text may differ from the source, as 1.0 prints as 1., so the values are compared
    // instead.
    for (const char* t : texts) {
        Value v = read_form(t);
        EXPECT_EQ(read_form(print_form(v)), v) << t;
    }
    EXPECT_EQ(print_form(Value(1.0)), "1.");
    EXPECT_EQ(print_form(Value(0.1)), "0.1");
}

TEST(Sexpr, MalformedTextNamesThePlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"(a b", "t:1:5: unclosed '('"}, {"a)", "t:1:2: unexpected ')'"},   {"\"abc", "unclosed string"},
        {"#q", "t:1:1: unknown form '#q'"}, {"(\n \"\\z\")", "t:2:4: unknown escape"}, {"99999999999999999999", "out of range"},
    };
    for (auto [text, message] : cases) {
        try {
            read_forms(text, "t");
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << text << " -> " << e.what();
        }
    }
    EXPECT_THROW(read_forms(std::string(1000, '(')), Error);  // nesting bound, not a stack overflow
    EXPECT_THROW(read_form("a b"), Error);
}

}  // namespace
}  // namespace korvel
