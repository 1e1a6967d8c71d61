#include "need/private/google.h"
#include "private/client_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using need::private_::google_translate;
using need::private_::Py4Js;
using need::private_::RL;
using need::private_::ServiceError;
using need::private_::TL;

namespace {

constexpr const char* kPath = "/translate_a/single";
constexpr const char* kFixedQuery =
    "client=t&sl=auto&tl=zh-CN&hl=zh-CN&dt=at&dt=bd&dt=ex&dt=ld&dt=md&dt=qca&dt=rw&dt=rm&dt=ss&dt=t"
    "&ie=UTF-8&oe=UTF-8&clearbtn=1&otf=1&pc=1&srcrom=0&ssel=0&tsel=0&kc=2";

// Tokens under the key 406644.3293161072, worked out apart from this program from the
// algorithm's description (a short script over UTF-16 units).
TEST(GoogleToken, MatchesIndependentlyWorkedValues) {
    platform::Settings s;
    s.google_tkk = "406644.3293161072";
    platform::ScopedSettings settings(s);
    const Py4Js js;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "557215.963819"},                        // the first key number alone
        {"a", "372634.236526"},
        {"Hello world", "814953.678685"},             // step 4 leaves the top bit set
        {"héllo", "892747.764735"},                   // two-byte character
        {"中文", "669165.786841"},                    // three-byte characters
        {"\xF0\x9F\x98\x80", "916699.772271"},        // U+1F600, a surrogate pair: four bytes
        {"\xED\xA0\xBD\xED\xB8\x80", "916699.772271"}, // the same pair written as two surrogates
        {"a\xED\xA0\x80", "818695.674419"},           // lone high surrogate at the end
        {"\xED\xB0\x80", "424384.19892"},             // lone low surrogate
        {"\xED\xA0\x80x", "600036.988048"},           // high surrogate followed by a letter
        {"a+b c", "222042.349998"},
    };
    for (const auto& [text, token] : cases) EXPECT_EQ(js.getTk(text), token) << text;
}

TEST(GoogleToken, WrapsAndStaysUnsigned) {
    // A key that makes step 4 all ones: 4294967295 % 1000000 = 967295.
    EXPECT_EQ(TL(u"", 406644, 273719568), "967295.587275");
    // First key at the top of the range: adding the byte wraps past 4294967295.
    EXPECT_EQ(TL(u"a", 4294967295u, 0), "161310.4294805985");
    EXPECT_EQ(TL(u"a\xD800", 406644, 3293161072u), "818695.674419");
}

TEST(GoogleToken, MixingStepWorkedByHand) {
    EXPECT_EQ(RL(1, "+-a^+6"), 1041u);            // 1 + (1 << 10) = 1025; 1025 ^ (1025 >> 6) = 1041
    EXPECT_EQ(RL(0xFFFFFFFFu, "+-a^+6"), 0xFC000410u);
    EXPECT_EQ(RL(1, "+-3^+b+-f"), 294921u);        // 9; 9 ^ 0; 9 + (9 << 15)
    EXPECT_EQ(RL(12345, ""), 12345u);
}

TEST(GoogleToken, MalformedKeySettingFails) {
    for (const char* key : {"", "406644", "406644.", ".3293161072", "406644.99999999999", "406644.-1", "4a.1"}) {
        platform::Settings s;
        s.google_tkk = key;
        platform::ScopedSettings settings(s);
        EXPECT_THROW(Py4Js(), std::invalid_argument) << key;
    }
}

class Google : public client_tests::ServiceTest<&platform::Settings::google_host> {
protected:
    Google() : ServiceTest(kPath) {}
};

TEST_F(Google, SendsTheFixedPairsThenTokenAndText) {
    answer(R"([[["a+b ","a+b c",null,null,1],["c","c"]],null,"en"])");
    std::vector<std::size_t> requests_at_pause;
    time.on_sleep = [&](double) { requests_at_pause.push_back(server.request_count()); };

    EXPECT_EQ(google_translate("a+b c", 0.4), "a+b c");

    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kPath);
    EXPECT_EQ(request.raw_query, std::string(kFixedQuery) + "&tk=222042.349998&q=a%2Bb+c");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(time.sleeps, std::vector<double>{0.4});
    EXPECT_EQ(requests_at_pause, std::vector<std::size_t>{0});
}

TEST_F(Google, EmptyTextIsStillSent) {
    answer(R"([[]])");
    EXPECT_EQ(google_translate(""), "");
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].raw_query, std::string(kFixedQuery) + "&tk=557215.963819&q=");
    EXPECT_EQ(time.sleeps, std::vector<double>{0.2});
}

TEST_F(Google, JoinsTheSegmentsWhateverTheStatus) {
    const std::vector<std::tuple<std::string, int, std::string>> cases = {
        {R"([[["你好，","Hello, "],[null,"x"],["世界","world"]],null,"en"])", 200, "你好，世界"},
        {R"([[]])", 200, ""},
        {R"([[[null],[null,"a"]]])", 200, ""},
        {R"([[["只有这一段"]],"anything",{"else":1}])", 500, "只有这一段"},
    };
    for (const auto& [body, status, expected] : cases) {
        answer(body, status);
        EXPECT_EQ(google_translate("text"), expected) << body;
    }
}

TEST_F(Google, RepliesOfTheWrongShapeFail) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"not JSON", "<html>sorry</html>"},
        {"empty body", ""},
        {"an object", R"({"sentences":[]})"},
        {"a string", R"("x")"},
        {"no element 0", "[]"},
        {"segments null", "[null]"},
        {"segments a string", R"(["x"])"},
        {"segments an object", R"([{"0":["x"]}])"},
        {"a segment not an array", R"([["x"]])"},
        {"a segment empty", R"([[["a"],[]]])"},
        {"a segment's text a number", R"([[[1]]])"},
        {"a segment's text an array", R"([[[["a"]]]])"},
        {"a segment's text an object", R"([[[{"t":"a"}]]])"},
        {"a segment's text false", R"([[[false]]])"},
        {"invalid UTF-8", "[[[\"\xed\xa0\x80\"]]]"},
        {"huge body", "[[[\"" + std::string(8 << 20, 'a') + "\"]"},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
    };
    client_tests::OutputCapture output;
    for (const auto& [name, body] : cases) {
        answer(body);
        EXPECT_THROW(google_translate("text"), ServiceError) << name;
    }
    EXPECT_EQ(output.take(), "");
    EXPECT_EQ(server.request_count(), cases.size());
}

TEST(GoogleUnreachable, FailsAfterThePause) {
    platform::ScopedSettings settings(client_tests::pointing_nowhere(&platform::Settings::google_host));
    testing_support::FakeTime time;
    EXPECT_THROW(google_translate("text", 0.1), ServiceError);
    EXPECT_EQ(time.sleeps, std::vector<double>{0.1});
}

}  // namespace
