#include "text/json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string nested(int depth, const std::string& inner = "1") {
    std::string s;
    for (int i = 0; i < depth; ++i) s += i % 2 ? "{\"k\":" : "[";
    s += inner;
    for (int i = depth - 1; i >= 0; --i) s += i % 2 ? "}" : "]";
    return s;
}

TEST(ParseJson, NestingUpToTheBoundIsRead) {
    const nlohmann::json v = text::parse_json(nested(text::json_max_depth));
    EXPECT_EQ(v.dump().size(), nested(text::json_max_depth).size());
}

TEST(ParseJson, DeeperNestingIsRefusedLikeAnyBadJson) {
    for (const std::string& s : {nested(text::json_max_depth + 1), nested(100000), std::string(100000, '[')}) {
        EXPECT_THROW(text::parse_json(s), nlohmann::json::parse_error);
        EXPECT_TRUE(text::parse_json(s, false).is_discarded());
    }
}

TEST(ParseJson, BracketsInsideTextsDoNotCount) {
    const std::string deep_text = "\"" + std::string(2000, '[') + "\\\"" + std::string(2000, '{') + "\"";
    EXPECT_EQ(text::parse_json("{\"a\":" + deep_text + "}")["a"].get<std::string>().size(), 4001u);
    // A closing quote hidden by an escape keeps the scan inside the text.
    EXPECT_TRUE(text::parse_json(nested(text::json_max_depth, "\"\\\"]]]]\"")).is_array());
}

TEST(ParseJson, ANumberPastTheRangeOfADoubleIsNoJson) {
    EXPECT_THROW(text::parse_json("[999E999990000000696754471]"), nlohmann::json::parse_error);
    EXPECT_TRUE(text::parse_json("{\"a\": -1e400}", false).is_discarded());
}

TEST(ParseJson, OtherErrorsStayThoseOfTheParser) {
    EXPECT_THROW(text::parse_json("{\"a\":"), nlohmann::json::parse_error);
    EXPECT_TRUE(text::parse_json("[1,", false).is_discarded());
    EXPECT_EQ(text::parse_json("[1, {\"b\": null}]").size(), 2u);
}

}  // namespace
