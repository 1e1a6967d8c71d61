#include "text/pyformat.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

struct Case {
    double value;
    const char* repr;
    const char* g;
    const char* fixed0;
};

// Expected texts as Python 3 prints repr(v), "%g" % v and "%.f" % v.
const Case cases[] = {
    {0.0, "0.0", "0", "0"},
    {-0.0, "-0.0", "-0", "-0"},
    {1.0, "1.0", "1", "1"},
    {0.5, "0.5", "0.5", "0"},
    {1.5, "1.5", "1.5", "2"},
    {-0.5, "-0.5", "-0.5", "-0"},
    {2.5, "2.5", "2.5", "2"},
    {-1.5, "-1.5", "-1.5", "-2"},
    {12.5, "12.5", "12.5", "12"},
    {37.5, "37.5", "37.5", "38"},
    {0.49999999999999994, "0.49999999999999994", "0.5", "0"},
    {999999.5, "999999.5", "1e+06", "1000000"},
    {1e-05, "1e-05", "1e-05", "0"},
    {0.0001, "0.0001", "0.0001", "0"},
    {0.00012345, "0.00012345", "0.00012345", "0"},
    {1.234e-05, "1.234e-05", "1.234e-05", "0"},
    {0.1, "0.1", "0.1", "0"},
    {1.0 / 3, "0.3333333333333333", "0.333333", "0"},
    {100.0, "100.0", "100", "100"},
    {100000.0, "100000.0", "100000", "100000"},
    {1000000.0, "1000000.0", "1e+06", "1000000"},
    {123456.7, "123456.7", "123457", "123457"},
    {123456789.0, "123456789.0", "1.23457e+08", "123456789"},
    {1e15, "1000000000000000.0", "1e+15", "1000000000000000"},
    {9999999999999998.0, "9999999999999998.0", "1e+16", "9999999999999998"},
    {1e16, "1e+16", "1e+16", "10000000000000000"},
    {12345678901234567890.0, "1.2345678901234567e+19", "1.23457e+19", "12345678901234567168"},
    {1e22, "1e+22", "1e+22", "10000000000000000000000"},
    {1.5e300, "1.5e+300", "1.5e+300", nullptr},
    {5e-324, "5e-324", "4.94066e-324", "0"},
    {inf, "inf", "inf", "inf"},
    {-inf, "-inf", "-inf", "-inf"},
    {nan, "nan", "nan", "nan"},
    {-nan, "nan", "nan", "nan"},
};

}  // namespace

TEST(PyFormat, MatchesPython) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.repr);
        EXPECT_EQ(text::float_repr(c.value), c.repr);
        EXPECT_EQ(text::format_g(c.value), c.g);
        if (c.fixed0) {
            EXPECT_EQ(text::format_fixed0(c.value), c.fixed0);
        }
    }
}

TEST(PyFormat, FixedWritesEveryDigitOfLargeValues) {
    const std::string s = text::format_fixed0(1.7976931348623157e308);
    EXPECT_EQ(s.size(), 309u);
    EXPECT_EQ(s.substr(0, 20), "17976931348623157081");
    EXPECT_EQ(s.substr(300), "124858368");
}
