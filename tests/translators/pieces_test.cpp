#include "translators/pieces.h"

#include <gtest/gtest.h>

using translators::cut_into_pieces;
using translators::is_blank;

TEST(CutIntoPieces, CutsAfterTheLastFullStopWithinTheLimitOrAtTheLimit) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"", 5, {""}},
        {"abcde", 5, {"abcde"}},
        {"aa.bb.cc", 5, {"aa.", "bb.cc"}},
        {"abcdefg", 3, {"abc", "def", "g"}},
        {"a.bcdefgh", 4, {"a.", "bcde", "fgh"}},
        // Limits count characters, not bytes.
        {"ééé.éé", 4, {"ééé.", "éé"}},
        {"ééééé", 4, {"éééé", "é"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cut_into_pieces(c.text, c.limit), c.pieces) << c.text;
}

TEST(IsBlank, OnlyWhiteSpaceIsBlank) {
    EXPECT_TRUE(is_blank(""));
    EXPECT_TRUE(is_blank(" \t\r\n"));
    EXPECT_TRUE(is_blank("\u3000\u00a0"));
    EXPECT_FALSE(is_blank(" a "));
    EXPECT_FALSE(is_blank("。"));
}
