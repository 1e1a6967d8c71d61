// Reading content streams: operands as written (numbers exact), operators, inline images skipped,
// and content that would overrun a naive reader.
#include "layout/content.h"

#include <gtest/gtest.h>

#include <cmath>

using layout::ContentReader;
using layout::Operand;
using Kind = Operand::Kind;

namespace {

std::vector<Operand> read_all(std::string_view content) {
    ContentReader in(content);
    std::vector<Operand> out;
    Operand o;
    while (in.next(o)) out.push_back(o);
    return out;
}

TEST(ContentReader, NumbersAreReadExactly) {
    auto ops = read_all("218.7576 -.5 5. +3 007 -0 0.1 123456789012345678901234.5 - . 12 Td");
    ASSERT_EQ(ops.size(), 10u);
    const double want[] = {218.7576, -0.5, 5.0, 3, 7, 0, 0.1, 123456789012345678901234.5, 12};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(ops[i].kind, Kind::number) << i;
        EXPECT_EQ(ops[i].number, want[i]) << i;  // bit for bit what strtod gives
    }
    EXPECT_FALSE(std::signbit(ops[5].number));  // an integer zero has no sign
    EXPECT_EQ(ops[9].kind, Kind::keyword);
    EXPECT_EQ(ops[9].text, "Td");
}

TEST(ContentReader, NamesStringsAndArrays) {
    auto ops = read_all("/F#31#2 (a\\(b\\)c\\101\\q\\\ntail) <48 65 6c6C 6> [ (x) -120 /N [1 2] ] "
                        "<< /Key [1] >> {proc} ' \" T*% comment\nTJ");
    ASSERT_EQ(ops.size(), 10u);
    EXPECT_EQ(ops[0].kind, Kind::name);
    EXPECT_EQ(ops[0].text, std::string("F1\x02", 3));
    EXPECT_EQ(ops[1].text, "a(b)cAtail");  // an unknown escape drops both characters
    EXPECT_EQ(ops[2].text, std::string("Hell\x06", 5));  // a lone last hex digit stands for itself
    ASSERT_EQ(ops[3].kind, Kind::array);
    ASSERT_EQ(ops[3].items.size(), 4u);
    EXPECT_EQ(ops[3].items[1].number, -120);
    EXPECT_EQ(ops[3].items[3].items.size(), 2u);
    EXPECT_EQ(ops[4].kind, Kind::dict);
    EXPECT_EQ(ops[5].kind, Kind::array);
    EXPECT_EQ(ops[6].text, "'");
    EXPECT_EQ(ops[7].text, "\"");
    EXPECT_EQ(ops[8].text, "T*");
    EXPECT_EQ(ops[9].text, "TJ");
}

TEST(ContentReader, InlineImagesAreSkipped) {
    auto ops = read_all("q BI /W 2 /H 1 /BPC 8 /CS /G ID \x01EIx\x02 EI Q (after) Tj");
    ASSERT_EQ(ops.size(), 6u);
    EXPECT_EQ(ops[0].text, "q");
    EXPECT_EQ(ops[1].kind, Kind::image);
    EXPECT_EQ(ops[2].text, "EI");
    EXPECT_EQ(ops[3].text, "Q");
    EXPECT_EQ(ops[4].text, "after");
}

TEST(ContentReader, HostileNestingAndStrayClosers) {
    std::string deep(200000, '[');
    deep += std::string(200000, ']') + " ] >> } (text) Tj";
    auto ops = read_all(deep);
    ASSERT_EQ(ops.size(), 3u);  // the deep array (its inner levels dropped), the string, Tj
    EXPECT_EQ(ops[1].text, "text");
    // Unclosed containers and an unterminated string at the end lose only what they held.
    EXPECT_EQ(read_all("(a) Tj [ (b) ( unterminated").size(), 2u);
}

}  // namespace
