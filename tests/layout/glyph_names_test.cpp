// Texts from glyph names and from a Type 1 program's own encoding, for simple fonts without a
// ToUnicode map.
#include "layout/glyph_names.h"
#include "layout/type1_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(GlyphNames, Table) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"A", "A"},
        {"fi", "\xEF\xAC\x81"},                  // the ligature character, not "fi"
        {"equivalence", "\xE2\x89\xA1"},
        {"A.sc", "A"},                           // a suffix after a full stop is ignored
        {"f_f_i", "ffi"},                        // ligature names join their parts
        {"uni0041", "A"},
        {"uni00410042", "AB"},
        {"u1F600", "\xF0\x9F\x98\x80"},
        {"greatermuch", std::nullopt},           // TeX names are not in the list
        {"prime", std::nullopt},
        {"uniD800", std::nullopt},               // surrogates are no characters
        {"uni004", std::nullopt},
        {"f_greatermuch", std::nullopt},         // one unknown part fails the whole name
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(layout::glyph_text(c.name), c.text) << c.name;
}

TEST(GlyphNames, BaseEncodings) {
    EXPECT_STREQ(layout::base_encoding("WinAnsiEncoding")[0x80], "Euro");
    EXPECT_STREQ(layout::base_encoding("MacRomanEncoding")[0x80], "Adieresis");
    EXPECT_STREQ(layout::base_encoding("StandardEncoding")[0xAE], "fi");
    EXPECT_EQ(layout::base_encoding("StandardEncoding")[0x80], nullptr);
    EXPECT_STREQ(layout::base_encoding("NoSuchEncoding")[0x27], "quoteright");  // the standard one
}

TEST(Type1Encoding, ReadsThePutEntries) {
    auto enc = layout::type1_encoding(
        "/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n"
        "dup 65 /A put\ndup 3 /asteriskmath put\ndup 66 /greatermuch put\n(a ) string) pop\n"
        "readonly def\n");
    EXPECT_EQ(enc, (std::map<int, std::string>{{3, "\xE2\x88\x97"}, {65, "A"}}));
    EXPECT_TRUE(layout::type1_encoding("/Encoding StandardEncoding def\ncurrentdict end\n").empty());
}

}  // namespace
