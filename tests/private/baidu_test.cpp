#include "need/private/baidu.h"
#include "platform/crypto.h"
#include "private/client_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using need::private_::baidu_translate;

namespace {

constexpr const char* kPath = "/api/trans/vip/translate";
const std::string kAppId = "20230101";
const std::string kSecret = "s3cr3t-key";

class Baidu : public client_tests::ServiceTest<&platform::Settings::baidu_host> {
protected:
    Baidu() : ServiceTest(kPath) {}
};

TEST_F(Baidu, SendsTheSixPairsInOrderSignedOverTheRawUtf8Text) {
    answer(R"({"from":"en","to":"zh","trans_result":[{"src":"Hello 世界","dst":"你好世界"}]})");
    time.randoms = {7};

    EXPECT_EQ(baidu_translate("Hello 世界", kAppId, "secret"), "你好世界");

    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.path, kPath);
    // md5("20230101" "Hello 世界" "7" "secret"), worked out apart from this program.
    EXPECT_EQ(request.raw_query,
              "q=Hello+%E4%B8%96%E7%95%8C&from=auto&to=zh&appid=20230101&salt=7"
              "&sign=7f1c1931751e635ccd9fa2ebfeaeed88");
    EXPECT_EQ(request.body, "");
    EXPECT_EQ(time.random_ranges, (std::vector<std::pair<long long, long long>>{{0, 50}}));
}

TEST_F(Baidu, EmptyTextIsStillSentAndSigned) {
    answer(R"({"trans_result":[{"dst":""}]})");
    time.randoms = {0};

    EXPECT_EQ(baidu_translate("", kAppId, "secret"), "");

    ASSERT_EQ(server.request_count(), 1u);
    // md5("20230101" "" "0" "secret"), worked out apart from this program.
    EXPECT_EQ(server.requests()[0].raw_query,
              "q=&from=auto&to=zh&appid=20230101&salt=0&sign=4f68ad27ea3541adabca33832f15a1c1");
}

TEST_F(Baidu, SaltCoversBothEndsWithoutLeadingZeros) {
    answer(R"({"trans_result":[{"dst":"x"}]})");
    const std::string text = "café + ½ & symbols";
    time.randoms = {0, 50, 7, 10};

    for (int i = 0; i < 4; ++i) baidu_translate(text, kAppId, kSecret);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    const std::vector<std::string> salts = {"0", "50", "7", "10"};
    for (std::size_t i = 0; i < salts.size(); ++i) {
        const auto& query = requests[i].query;
        ASSERT_EQ(query.size(), 6u);
        EXPECT_EQ(query[0], (std::pair<std::string, std::string>{"q", text}));
        EXPECT_EQ(query[4].second, salts[i]);
        EXPECT_EQ(query[5].second, platform::crypto::md5_hex(kAppId + text + salts[i] + kSecret));
    }
    EXPECT_EQ(requests[0].raw_query.substr(0, requests[0].raw_query.find("&from")),
              "q=caf%C3%A9+%2B+%C2%BD+%26+symbols");
}

TEST_F(Baidu, PausesBeforeTheRequest) {
    answer(R"({"trans_result":[{"dst":"x"}]})");
    std::vector<std::size_t> requests_at_pause;
    time.on_sleep = [&](double) { requests_at_pause.push_back(server.request_count()); };

    baidu_translate("text", kAppId, kSecret, 0.3);

    EXPECT_EQ(time.sleeps, std::vector<double>{0.3});
    EXPECT_EQ(requests_at_pause, std::vector<std::size_t>{0});
    EXPECT_EQ(server.request_count(), 1u);
}

TEST_F(Baidu, DefaultPauseIsAFifthOfASecond) {
    answer(R"({"trans_result":[{"dst":"x"}]})");
    baidu_translate("text", kAppId, kSecret);
    EXPECT_EQ(time.sleeps, std::vector<double>{0.2});
}

TEST_F(Baidu, TakesTheFirstDstWhateverTheStatus) {
    for (int status : {200, 404, 500}) {
        answer(R"({"trans_result":[{"dst":"第一"},{"dst":"第二"}],"extra":[1,2]})", status);
        EXPECT_EQ(baidu_translate("two lines", kAppId, kSecret), "第一") << status;
    }
}

TEST_F(Baidu, RepliesWithoutATranslationFail) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"service error on 200", R"({"error_code":"54001","error_msg":"Invalid Sign"})"},
        {"empty object", "{}"},
        {"empty trans_result", R"({"trans_result":[]})"},
        {"no dst", R"({"trans_result":[{"src":"a"}]})"},
        {"dst a number", R"({"trans_result":[{"dst":5}]})"},
        {"dst null", R"({"trans_result":[{"dst":null}]})"},
        {"trans_result an object", R"({"trans_result":{"dst":"x"}})"},
        {"trans_result a string", R"({"trans_result":"dst"})"},
        {"element a string", R"({"trans_result":["dst"]})"},
        {"top level array", R"([{"trans_result":[{"dst":"x"}]}])"},
        {"top level string", R"("x")"},
        {"empty body", ""},
        {"html", "<html><body>502 Bad Gateway</body></html>"},
        {"truncated", R"({"trans_result":[{"dst":"x")"},
        {"invalid UTF-8", "{\"trans_result\":[{\"dst\":\"\xff\xfe\"}]}"},
        {"huge body", std::string(8 << 20, 'x')},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']')},
        {"unclosed nesting", std::string(100000, '[')},
    };
    client_tests::OutputCapture output;
    for (const auto& [name, body] : cases) {
        answer(body);
        const std::string message = client_tests::failure_message([] { baidu_translate("text", kAppId, kSecret); });
        EXPECT_NE(message, "") << name;
        EXPECT_EQ(message.find(kSecret), std::string::npos) << name;
        EXPECT_EQ(message.find(kAppId), std::string::npos) << name;
    }
    EXPECT_EQ(output.take(), "");
    EXPECT_EQ(server.request_count(), cases.size());
}

TEST(BaiduUnreachable, FailsAfterThePauseWithoutTheCredentials) {
    platform::ScopedSettings settings(client_tests::pointing_nowhere(&platform::Settings::baidu_host));
    testing_support::FakeTime time;
    const std::string message = client_tests::failure_message([] { baidu_translate("text", kAppId, kSecret, 0.5); });
    EXPECT_NE(message, "");
    EXPECT_EQ(message.find(kSecret), std::string::npos);
    EXPECT_EQ(message.find(kAppId), std::string::npos);
    EXPECT_EQ(time.sleeps, std::vector<double>{0.5});
}

}  // namespace
