#include "need/tranpdf/replace_template.h"
#include "need/tranpdf/string_replace.h"

#include <gtest/gtest.h>

using need::tranpdf::Corpus;
using need::tranpdf::string_replace;
using need::tranpdf::TemplateError;

namespace {

struct Case {
    const char* what;
    Corpus corpus;
    std::string text;
    std::string expected;
};

class StringReplace : public testing::TestWithParam<Case> {};

TEST_P(StringReplace, AppliesTheCorpus) {
    const Case& c = GetParam();
    EXPECT_EQ(string_replace(c.corpus, c.text), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StringReplace,
    testing::Values(
        Case{"empty corpus", {}, "Neural nets.", "Neural nets."},
        Case{"shorter term sorts first and wins", {{"neural", "神经"}, {"neural network", "神经网络"}},
             "a neural network", "a 神经 network"},
        Case{"any letter case, target unchanged", {{"neural", "神经"}}, "Neural NEURAL neural nEuRaL",
             "神经 神经 神经 神经"},
        Case{"capitals sort before small letters", {{"Ab", "1"}, {"ab", "2"}}, "ab", "1"},
        Case{"a target holding a later term is replaced again", {{"a", "b"}, {"b", "c"}}, "a b", "c c"},
        Case{"a later term is found across an inserted target's edge", {{"deep", "D"}, {"dx", "Y"}}, "deepx",
             "Y"},
        Case{"non-overlapping, left to right", {{"aa", "b"}}, "aaaaa", "bba"},
        Case{"empty source term goes around every character", {{"", "-"}}, "abc", "-a-b-c-"},
        Case{"empty source term on an empty text", {{"", "-"}}, "", "-"},
        Case{"simple lower-case mapping beyond ASCII", {{"straße", "X"}}, "STRAẞE Straße", "X X"},
        Case{"no expansion of sharp s", {{"straße", "X"}}, "STRASSE", "STRASSE"},
        Case{"backslash n is a line feed", {{"x", "a\\nb"}}, "x", "a\nb"},
        Case{"two backslashes are one", {{"x", "a\\\\b"}}, "x", "a\\b"},
        Case{"control escapes", {{"x", "\\r\\t\\f\\v\\a\\b"}}, "x", "\r\t\f\v\a\b"},
        Case{"octal after 0, at most three digits", {{"x", "\\0\\012\\0123\\08"}}, "x",
             std::string("\0\n\n3\0" "8", 6)},
        Case{"three octal digits", {{"x", "\\101\\377"}}, "x", "A\u00ff"},
        Case{"g<0> is the occurrence as written", {{"neural", "[\\g<0>]"}}, "Neural", "[Neural]"},
        Case{"g<0> in other spellings of zero", {{"x", "\\g<00>\\g<+0>\\g< 0 >"}}, "X", "XXX"},
        Case{"other characters keep their backslash", {{"x", "\\-\\é\\<"}}, "x", "\\-\\é\\<"},
        Case{"target inserted literally with regex characters in the source", {{"a.b(c)*", "Z"}},
             "A.B(C)* axbc", "Z axbc"}));

TEST(StringReplaceTemplates, InvalidTargetFailsEvenWhenItsTermIsAbsent) {
    const char* invalid[] = {
        "\\1",        "a\\12",     "\\18",  "\\400",   "\\g<1>",  "\\g<name>", "\\g<>", "\\g<0",
        "\\g0",       "\\g<0\\>>", "\\q",   "\\N",     "trail\\", "\\x41",     "\\u0041",
    };
    for (const char* target : invalid) {
        EXPECT_THROW(string_replace({{"absent", target}}, "nothing to see"), TemplateError) << target;
    }
    // The check runs term by term: a valid term before it does not save the call.
    EXPECT_THROW(string_replace({{"a", "b"}, {"z", "\\1"}}, "a"), TemplateError);
}

}  // namespace
