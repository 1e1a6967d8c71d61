#include "need/private/ai_tencent.h"
#include "need/private/service_error.h"
#include "tencent_test_support.h"

#include "support/fake_time.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>

using need::private_::AiParams;
using need::private_::AiTencentBase;
using need::private_::AiTimeouts;
using need::private_::qq_trans;
using need::private_::ServiceError;
using testing_support::FakeTime;
using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TestServer;
using tencent_test::reply;

namespace {

constexpr const char* kPath = "/fcgi-bin/nlp/nlp_texttranslate";

Reply translated(const std::string& text) {
    return reply(200, R"({"ret":0,"msg":"ok","data":{"source_text":"x","target_text":")" + text + R"("}})");
}

// A loopback port that takes connections into its queue but never answers, so a TLS client
// waits in its handshake until its connect time-out.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("no loopback listener");
        }
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

struct AiServer {
    TestServer server{TestServer::Tls::on};
    platform::ScopedSettings settings{tencent_test::settings_for(server)};
};

}  // namespace

TEST(TencentAi, SignsAndPostsTheFieldsInTheirOrder) {
    AiServer s;
    s.server.on("POST", kPath, translated("你好"));
    FakeTime time;
    time.seconds = 1699999999.75;  // the pause of 0.25 s brings it to 1700000000.0
    time.randoms = {0, 1, 25, 26, 51, 30, 2, 3, 4, 5, 6, 7};

    EXPECT_EQ(qq_trans("Hello world/ ~é.", "  2107 5 \t", " a b/c~é+\n", 0.25), "你好");

    EXPECT_EQ(time.sleeps, std::vector<double>{0.25});
    ASSERT_EQ(s.server.request_count(), 1u);
    const RecordedRequest r = s.server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
    // Signing text, worked out independently (Python's urlencode and quote(safe='/')):
    // app_id=2107+5&nonce_str=abzAZEcdefgh&source=en&target=zh&text=Hello+world%2F+~%C3%A9.
    // &time_stamp=1700000000&app_key=a%20b/c~%C3%A9%2B
    EXPECT_EQ(r.body,
              "source=en&target=zh&text=Hello+world%2F+~%C3%A9.&app_id=2107+5&time_stamp=1700000000"
              "&nonce_str=abzAZEcdefgh&sign=80307B89C336D96C63E4E41F75F783BD");
    for (const auto& range : time.random_ranges) EXPECT_EQ(range, std::make_pair(0LL, 51LL));
    EXPECT_EQ(time.random_ranges.size(), 12u);
}

TEST(TencentAi, TheAppKeyNeverGoesOnTheWire) {
    AiServer s;
    s.server.on("POST", kPath, translated("x"));
    FakeTime time;
    qq_trans("text", "app123", "SeCrEtKeY", 0);
    const RecordedRequest r = s.server.requests().at(0);
    EXPECT_EQ(r.body.find("SeCrEtKeY"), std::string::npos);
    for (const auto& [name, value] : r.headers) EXPECT_EQ(value.find("SeCrEtKeY"), std::string::npos) << name;
}

TEST(TencentAi, EveryRequestIsSignedAnewWithAFreshNonceAndTime) {
    AiServer s;
    s.server.on("POST", kPath, [](const RecordedRequest& r) {
        return translated(std::to_string(tencent_test::decode_form(r.body)[2].second.size()));
    });
    FakeTime time;
    time.seconds = 1700000000.0;
    for (int i = 0; i < 12; ++i) time.randoms.push_back(i);
    for (int i = 0; i < 12; ++i) time.randoms.push_back(51 - i);

    // Two pieces: characters 0 to 499 (ending with the ".") and 500 to 1499.
    const std::string text = std::string(499, 'a') + "." + std::string(1000, 'b');
    EXPECT_EQ(qq_trans(text, "app123", "key", 1.5), "5001000");

    const auto requests = s.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto first = tencent_test::decode_form(requests[0].body);
    const auto second = tencent_test::decode_form(requests[1].body);
    ASSERT_EQ(first.size(), 7u);
    ASSERT_EQ(second.size(), 7u);
    const std::vector<std::string> order = {"source", "target", "text", "app_id", "time_stamp", "nonce_str", "sign"};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(first[i].first, order[i]);
        EXPECT_EQ(second[i].first, order[i]);
    }
    EXPECT_EQ(first[2].second, text.substr(0, 500));
    EXPECT_EQ(second[2].second, text.substr(500));
    EXPECT_EQ(first[4].second, "1700000001");
    EXPECT_EQ(second[4].second, "1700000003");
    EXPECT_EQ(first[5].second, "abcdefghijkl");
    EXPECT_EQ(second[5].second, "ZYXWVUTSRQPO");
    const std::regex sign("[0-9A-F]{32}");
    EXPECT_TRUE(std::regex_match(first[6].second, sign));
    EXPECT_TRUE(std::regex_match(second[6].second, sign));
    EXPECT_NE(first[6].second, second[6].second);
}

TEST(TencentAi, PausesComeBeforeEveryRequestAndAFailingPieceStopsTheCall) {
    AiServer s;
    int calls = 0;
    s.server.on("POST", kPath, [&calls](const RecordedRequest&) {
        return ++calls == 2 ? reply(200, R"({"ret":16389,"msg":"no auth"})") : translated("ok");
    });
    FakeTime time;
    std::vector<std::size_t> seen_at_pause;
    time.on_sleep = [&](double) { seen_at_pause.push_back(s.server.request_count()); };
    const std::string text = std::string(999, 'a') + "." + std::string(999, 'b') + "." + std::string(10, 'c');

    EXPECT_THROW(qq_trans(text, "app123", "key", 0.2), ServiceError);
    EXPECT_EQ(s.server.request_count(), 2u);  // no third request
    EXPECT_EQ(seen_at_pause, (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(time.sleeps, (std::vector<double>{0.2, 0.2}));
}

TEST(TencentAi, EmptyTextIsOneEmptyPiece) {
    AiServer s;
    s.server.on("POST", kPath, translated(""));
    FakeTime time;
    EXPECT_EQ(qq_trans("", "app123", "key", 0.1), "");
    ASSERT_EQ(s.server.request_count(), 1u);
    EXPECT_EQ(tencent_test::decode_form(s.server.requests()[0].body)[2], std::make_pair(std::string("text"), std::string()));
}

TEST(TencentAi, RepliesWithoutATargetTextFailTheCall) {
    struct Case {
        const char* name;
        Reply reply;
    };
    const std::vector<Case> cases = {
        {"empty object", reply(200, "{}")},
        {"null", reply(200, "null")},
        {"empty array", reply(200, "[]")},
        {"false", reply(200, "false")},
        {"no data", reply(200, R"({"ret":0,"msg":"ok"})")},
        {"data is a text", reply(200, R"({"data":"你好"})")},
        {"data without target_text", reply(200, R"({"data":{}})")},
        {"target_text is a number", reply(200, R"({"data":{"target_text":5}})")},
        {"target_text is null", reply(200, R"({"data":{"target_text":null}})")},
        {"array of replies", reply(200, R"([{"data":{"target_text":"x"}}])")},
        {"empty body", reply(200, "")},
        {"not JSON", reply(200, "<html>busy</html>")},
        {"truncated JSON", reply(200, R"({"data":{"target_text":"x")")},
        {"not UTF-8", reply(200, "{\"data\":{\"target_text\":\"\xff\"}}")},
        {"server error page", reply(502, "<html>bad gateway</html>", "text/html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AiServer s;
        s.server.on("POST", kPath, c.reply);
        FakeTime time;
        try {
            qq_trans("text", "app123", "kEy-Secret", 0);
            ADD_FAILURE() << "no error";
        } catch (const ServiceError& e) {
            EXPECT_EQ(std::string(e.what()).find("kEy-Secret"), std::string::npos);
        }
    }
}

TEST(TencentAi, AReplyWithAnErrorCodeButATextStillCounts) {
    AiServer s;
    s.server.on("POST", kPath, reply(500, R"({"ret":16394,"msg":"later","data":{"target_text":"照样"}})"));
    FakeTime time;
    EXPECT_EQ(qq_trans("text", "app123", "key", 0), "照样");
}

TEST(TencentAi, DecodingTurnsEmptyValuesIntoAnEmptyMapping) {
    const AiTencentBase client("app", "key");
    for (const char* body : {"{}", "null", "[]", "false", "0", "0.0", "\"\""}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(client._proccessResult(body), nlohmann::json::object());
    }
    EXPECT_EQ(client._proccessResult(R"({"ret":0})"), nlohmann::json({{"ret", 0}}));
    EXPECT_EQ(client._proccessResult("1"), nlohmann::json(1));
    EXPECT_EQ(client._proccessResult("[0]"), nlohmann::json::array({0}));
    EXPECT_THROW(client._proccessResult(""), ServiceError);
    EXPECT_THROW(client._proccessResult("{"), ServiceError);
    EXPECT_THROW(client._proccessResult("\"\xc3\""), ServiceError);
}

TEST(TencentAi, ClientTrimsOnlyTheEnds) {
    const AiTencentBase client(" \t\u3000ab c\u00a0\n", "\r\n k e y ");
    EXPECT_EQ(client._appId, "ab c");
    EXPECT_EQ(client._appKey, "k e y");
}

TEST(TencentAi, CommonFieldsReplaceEarlierOnesInTheirPlace) {
    FakeTime time;
    time.seconds = 1234.999;
    const AiTencentBase client("app", "key");
    AiParams params = {{"nonce_str", "old"}, {"text", "t"}, {"app_id", "old"}};
    const std::string sign = client._getReqSign(params);
    ASSERT_EQ(params.size(), 4u);  // the caller's mapping keeps what signing added
    EXPECT_EQ(params[0], std::make_pair(std::string("nonce_str"), std::string("aaaaaaaaaaaa")));
    EXPECT_EQ(params[1].first, "text");
    EXPECT_EQ(params[2], std::make_pair(std::string("app_id"), std::string("app")));
    EXPECT_EQ(params[3], std::make_pair(std::string("time_stamp"), std::string("1234")));
    EXPECT_EQ(sign.size(), 32u);
}

TEST(TencentAi, ReadTimeOutGivesTheTimeOutResultAndThenFailsOnMissingData) {
    AiServer s;
    s.server.on("POST", kPath, reply(200, R"({"data":{"target_text":"late"}})", "application/json", 1.0));
    const AiTencentBase client("app123", "key", AiTimeouts{0, 0.2});
    AiParams params = {{"source", "en"}, {"target", "zh"}, {"text", "t"}};
    const nlohmann::json result =
        client._doHttpPost(params, "https://" + s.server.host() + kPath);
    EXPECT_EQ(result, nlohmann::json({{"ret", "-1000"}, {"msg", "connection or read data timeout"}}));
    EXPECT_TRUE(result["ret"].is_string());
    EXPECT_EQ(params.back().first, "sign");

    EXPECT_THROW(qq_trans(client, "t", 0), ServiceError);
}

TEST(TencentAi, ConnectTimeOutGivesTheTimeOutResultAndThenFailsOnMissingData) {
    SilentListener silent;
    platform::Settings settings;
    settings.tencent_ai_host = silent.host();
    settings.ca_bundle = TestServer::ca_file();
    platform::ScopedSettings scoped(settings);
    const AiTencentBase client("app123", "key", AiTimeouts{0.3, 0});
    AiParams params = {{"source", "en"}, {"target", "zh"}, {"text", "t"}};
    EXPECT_EQ(client._doHttpPost(params, "https://" + silent.host() + kPath),
              nlohmann::json({{"ret", "-1000"}, {"msg", "connection or read data timeout"}}));

    FakeTime time;
    EXPECT_THROW(qq_trans(client, "t", 0), ServiceError);
}

TEST(TencentAi, OtherTransportFailuresAreErrors) {
    platform::Settings settings;
    settings.tencent_ai_host = tencent_test::closed_host();
    settings.ca_bundle = TestServer::ca_file();
    platform::ScopedSettings scoped(settings);
    FakeTime time;
    EXPECT_THROW(qq_trans("text", "app123", "key", 0), platform::http::Error);
}

TEST(TencentAi, CertificatesAreVerified) {
    TestServer server(TestServer::Tls::on);
    server.on("POST", kPath, translated("x"));
    platform::Settings settings;
    settings.tencent_ai_host = server.host();  // the system's CAs do not know the test CA
    platform::ScopedSettings scoped(settings);
    FakeTime time;
    EXPECT_THROW(qq_trans("text", "app123", "key", 0), platform::http::Error);
    EXPECT_EQ(server.request_count(), 0u);
}
