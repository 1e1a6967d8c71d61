#include "text/utf8.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(Utf8, RoundTripsAllPlanes) {
    const std::u32string cps = U"a\u00e9\u4e2d\U0001F600\U0010FFFF";
    const std::string bytes = text::to_utf8(cps);
    EXPECT_EQ(bytes, "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf");
    EXPECT_EQ(text::to_u32(bytes), cps);
    EXPECT_EQ(text::length(bytes), 5u);
    EXPECT_TRUE(text::is_valid_utf8(bytes));
    EXPECT_EQ(text::length(""), 0u);
}

TEST(Utf8, LoneSurrogateKeepsItsThreeByteForm) {
    const std::string bytes = text::to_utf8(U"x\xD800"s);
    EXPECT_EQ(bytes, "x\xed\xa0\x80");
    EXPECT_EQ(text::to_u32(bytes), U"x\xD800"s);
    EXPECT_FALSE(text::is_valid_utf8(bytes));
}

TEST(Utf8, RejectsMalformedSequences) {
    const std::string bad[] = {
        "\x80",              // stray continuation byte
        "\xc3",              // truncated two-byte form
        "\xe4\xb8",          // truncated three-byte form
        "\xc0\x80",          // overlong NUL
        "\xe0\x80\x80",      // overlong three-byte form
        "\xf0\x80\x80\x80",  // overlong four-byte form
        "\xf4\x90\x80\x80",  // past U+10FFFF
        "\xf8\x88\x80\x80\x80",
        "\xc3\x28",          // lead byte followed by ASCII
        "ok\xff",
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::PrintToString(b));
        EXPECT_FALSE(text::is_valid_utf8(b));
        EXPECT_THROW(text::to_u32(b), text::DecodeError);
        EXPECT_THROW(text::length(b), text::DecodeError);
    }
    EXPECT_THROW(text::to_utf8(std::u32string(1, char32_t{0x110000})), text::DecodeError);
}

// Long runs of ASCII are checked several bytes at a time: a sequence anywhere among them, at
// every offset, is judged as it is alone.
TEST(Utf8, JudgesSequencesAmongLongAsciiRuns) {
    const std::string ascii(19, 'a');
    for (size_t at = 0; at <= ascii.size(); ++at) {
        SCOPED_TRACE(at);
        for (const std::string good : {"\xc3\xa9", "\xe4\xb8\xad", "\xf0\x9f\x98\x80"})
            EXPECT_TRUE(text::is_valid_utf8(ascii.substr(0, at) + good + ascii.substr(at)));
        for (const std::string bad : {"\x80", "\xc3", "\xed\xa0\x80", "\xc0\x80", "\xff"})
            EXPECT_FALSE(text::is_valid_utf8(ascii.substr(0, at) + bad + ascii.substr(at)));
    }
    EXPECT_TRUE(text::is_valid_utf8(ascii + ascii));
}
