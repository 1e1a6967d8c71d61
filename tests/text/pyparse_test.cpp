#include "text/pyparse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

struct IntCase {
    std::string text;
    std::optional<long long> value;
};

// As Python's int(text) reads them (nothing: ValueError).
const IntCase int_cases[] = {
    {"12", 12},
    {" 12 ", 12},
    {"\u300012\u3000", 12},
    {"\t-7\n", -7},
    {"\u00a01\u2029", 1},
    {"+5", 5},
    {"-0", 0},
    {"007", 7},
    {"0_7", 7},
    {"1_000", 1000},
    {"\uff11\uff12", 12},                   // full-width digits
    {"\u0661\u0662\u0663", 123},            // Arabic-Indic digits
    {"\u0663_\u0664", 34},
    {"9223372036854775807", 9223372036854775807LL},
    {"-9223372036854775808", std::numeric_limits<long long>::min()},
    {"9223372036854775808", std::nullopt},  // does not fit 64 bits
    {"-9223372036854775809", std::nullopt},
    {"1__000", std::nullopt},
    {"_1", std::nullopt},
    {"1_", std::nullopt},
    {"+_1", std::nullopt},
    {"0x10", std::nullopt},
    {"", std::nullopt},
    {" ", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"12a", std::nullopt},
    {"1 2", std::nullopt},
    {"- 1", std::nullopt},
    {"1.0", std::nullopt},
    {"1e3", std::nullopt},
    {"\x1c" "1", std::nullopt},             // ASCII separators are not skipped
    {"\u200b1", std::nullopt},              // zero-width space is no white space
    {"\u00b2", std::nullopt},               // a superscript is no decimal digit
    {"1\xff", std::nullopt},                // invalid UTF-8
};

struct FloatCase {
    std::string text;
    std::optional<double> value;
};

// As Python's float(text) reads them (nothing: ValueError).
const FloatCase float_cases[] = {
    {"1.5", 1.5},
    {" 1.5 ", 1.5},
    {"\u30001.5\u3000", 1.5},
    {"-1.5e-3", -0.0015},
    {"+.5", 0.5},
    {"5.", 5.0},
    {"1E5", 100000.0},
    {"1e-5", 1e-05},
    {"0e0", 0.0},
    {"1_000.5", 1000.5},
    {"1e1_0", 1e10},
    {"\uff11\uff12.\uff15", 12.5},
    {"inf", inf},
    {"+iNf", inf},
    {"-Infinity", -inf},
    {"1e400", inf},
    {"-1e400", -inf},
    {"0.0001e400", inf},
    {"1" + std::string(400, '0'), inf},
    {"1e-400", 0.0},
    {"0." + std::string(400, '0') + "1", 0.0},
    {"1e-320", 1e-320},                       // subnormal, not zero
    {".", std::nullopt},
    {"1e", std::nullopt},
    {"1e+", std::nullopt},
    {"1_.5", std::nullopt},
    {"1._5", std::nullopt},
    {"1__0", std::nullopt},
    {"_1", std::nullopt},
    {"1_", std::nullopt},
    {"infinit", std::nullopt},
    {"in_f", std::nullopt},
    {"0x10", std::nullopt},
    {"12a", std::nullopt},
    {"", std::nullopt},
    {"\u00bd", std::nullopt},
    {"1.5.2", std::nullopt},
    {"1 .5", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"1\xff", std::nullopt},
};

}  // namespace

TEST(PyParse, IntLikePython) {
    for (const auto& c : int_cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(text::parse_int(c.text), c.value);
    }
}

TEST(PyParse, FloatLikePython) {
    for (const auto& c : float_cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        const auto got = text::parse_float(c.text);
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.value);
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.value));
        }
    }
}

TEST(PyParse, NanInAnyCase) {
    for (const char* s : {"nan", "NaN", "-nan", " +NAN "}) {
        SCOPED_TRACE(s);
        const auto got = text::parse_float(s);
        ASSERT_TRUE(got);
        EXPECT_TRUE(std::isnan(*got));
    }
}
