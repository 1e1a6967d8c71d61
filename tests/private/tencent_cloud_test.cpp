#include "need/private/qq.h"
#include "need/private/tc3_signer.h"
#include "need/private/tencent_cloud.h"
#include "tencent_test_support.h"

#include "support/fake_time.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using need::private_::qq_translate;
using need::private_::ServiceError;
using need::private_::tengxun;
using need::private_::tengxun_fanyi;
using need::private_::TencentCloudError;
using testing_support::FakeTime;
using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TestServer;
using tencent_test::reply;

namespace {

constexpr const char* kAiPath = "/fcgi-bin/nlp/nlp_texttranslate";
const std::string kId = "AKIDabcdefghijklmnop";  // 20 characters
const std::string kKey = "TopSecretKey0123";

struct Services {
    TestServer server{TestServer::Tls::on};
    platform::ScopedSettings settings{tencent_test::settings_for(server)};
    Services() {
        // Each service answers with the length of what it was given, in brackets.
        server.on("POST", "/", [](const RecordedRequest& r) {
            const auto text = nlohmann::json::parse(r.body).at("SourceText").get<std::string>();
            nlohmann::json answer = {{"Response", {{"TargetText", "[" + std::to_string(text.size()) + "]"}, {"RequestId", "r"}}}};
            return reply(200, answer.dump());
        });
        server.on("POST", kAiPath, reply(200, R"({"ret":0,"msg":"ok","data":{"target_text":"ai"}})"));
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.path);
        return out;
    }
};

}  // namespace

TEST(TencentDispatch, TheLengthOfTheIdChoosesTheService) {
    struct Case {
        const char* name;
        std::string id;
        std::optional<std::string> result;
        std::vector<std::string> paths;
    };
    const std::vector<Case> cases = {
        {"16 characters", std::string(16, 'i'), "[4]", {"/"}},
        {"14 with a blank at each end", " " + std::string(14, 'i') + " ", "[4]", {"/"}},
        {"15 characters", std::string(15, 'i'), "ai", {kAiPath}},
        {"6 characters", "123456", "ai", {kAiPath}},
        {"6 Chinese characters (18 bytes)", "密钥密钥密钥", "ai", {kAiPath}},
        {"5 characters", "12345", std::nullopt, {}},
        {"5 Chinese characters (15 bytes)", "密钥密钥密", std::nullopt, {}},
        {"empty", "", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Services s;
        FakeTime time;
        EXPECT_EQ(qq_translate("text", c.id, "key", 0.3), c.result);
        EXPECT_EQ(s.paths(), c.paths);
        EXPECT_EQ(time.sleeps.size(), c.paths.size());
    }
}

TEST(TencentCloud, SendsASignedTextTranslateRequest) {
    Services s;
    FakeTime time;
    time.seconds = 1700000000.9;
    const std::string chunk = "Hello \"x\" 你好\n";
    EXPECT_EQ(tengxun_fanyi(kId, kKey, chunk), "[17]");  // bytes of the chunk

    ASSERT_EQ(s.server.request_count(), 1u);
    const RecordedRequest r = s.server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/");
    EXPECT_EQ(r.body, R"({"Source":"auto","Target":"zh","ProjectId":0,"SourceText":"Hello \"x\" 你好\n"})");
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("Host"), s.server.host());
    EXPECT_EQ(r.header("X-TC-Action"), "TextTranslate");
    EXPECT_EQ(r.header("X-TC-Version"), "2018-03-21");
    EXPECT_EQ(r.header("X-TC-Region"), "ap-beijing");
    EXPECT_EQ(r.header("X-TC-Timestamp"), "1700000000");

    // What arrived must carry the signature of what arrived.
    need::private_::Tc3Request arrived;
    arrived.service = "tmt";
    arrived.host = r.header("Host");
    arrived.action = r.header("X-TC-Action");
    arrived.content_type = r.header("Content-Type");
    arrived.payload = r.body;
    arrived.timestamp = 1700000000;
    const std::string authorization = r.header("Authorization");
    EXPECT_EQ(authorization, need::private_::tc3_sign(arrived, kId, kKey).authorization);
    EXPECT_EQ(authorization.rfind("TC3-HMAC-SHA256 Credential=" + kId + "/2023-11-14/tmt/tc3_request, "
                                  "SignedHeaders=content-type;host;x-tc-action, Signature=", 0), 0u);
    EXPECT_EQ(r.body.find(kKey), std::string::npos);
    for (const auto& [name, value] : r.headers) EXPECT_EQ(value.find(kKey), std::string::npos) << name;
}

TEST(TencentCloud, ChunksArePausedForSentInOrderAndJoined) {
    Services s;
    FakeTime time;
    std::vector<std::size_t> seen_at_pause;
    time.on_sleep = [&](double) { seen_at_pause.push_back(s.server.request_count()); };
    // Chunks: 1000 a's; "." and 1500 b's; "." and 500 c's.
    const std::string text = std::string(1000, 'a') + "." + std::string(1500, 'b') + "." + std::string(500, 'c');

    EXPECT_EQ(tengxun(text, kId, kKey), "[1000][1501][501]");
    EXPECT_EQ(time.sleeps, (std::vector<double>{0.1, 0.1, 0.1}));
    EXPECT_EQ(seen_at_pause, (std::vector<std::size_t>{0, 1, 2}));
    const auto requests = s.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(nlohmann::json::parse(requests[1].body)["SourceText"], "." + std::string(1500, 'b'));
}

TEST(TencentCloud, EmptyTextIsOneRequest) {
    Services s;
    FakeTime time;
    EXPECT_EQ(tengxun("", kId, kKey, 0.5), "[0]");
    EXPECT_EQ(time.sleeps, std::vector<double>{0.5});
    EXPECT_EQ(s.server.request_count(), 1u);
}

TEST(TencentCloud, AFailingSecondChunkStopsTheCall) {
    TestServer server(TestServer::Tls::on);
    platform::ScopedSettings settings(tencent_test::settings_for(server));
    int calls = 0;
    server.on("POST", "/", [&calls](const RecordedRequest&) {
        if (++calls == 2) {
            return reply(200, R"({"Response":{"Error":{"Code":"FailedOperation.NoFreeAmount","Message":"quota"},"RequestId":"r"}})");
        }
        return reply(200, R"({"Response":{"TargetText":"ok","RequestId":"r"}})");
    });
    FakeTime time;
    const std::string text = std::string(1000, 'a') + "." + std::string(1500, 'b') + "." + std::string(500, 'c');
    try {
        tengxun(text, kId, kKey, 0);
        ADD_FAILURE() << "no error";
    } catch (const TencentCloudError& e) {
        EXPECT_EQ(e.code(), "FailedOperation.NoFreeAmount");
        EXPECT_NE(std::string(e.what()).find("quota"), std::string::npos);
    }
    EXPECT_EQ(server.request_count(), 2u);
}

TEST(TencentCloud, BadRepliesAreErrorsWithoutCredentials) {
    struct Case {
        const char* name;
        Reply reply;
        const char* code;  // the TencentCloudError's code, or nullptr for another ServiceError
    };
    const std::string echo = R"({"Response":{"Error":{"Code":"AuthFailure.SecretIdNotFound","Message":"id )" + kId +
                             " key " + kKey + R"( unknown"}}})";
    const std::vector<Case> cases = {
        {"service error", reply(400, R"({"Response":{"Error":{"Code":"AuthFailure.SignatureFailure","Message":"bad"}}})"),
         "AuthFailure.SignatureFailure"},
        {"service error echoing the credentials", reply(200, echo), "AuthFailure.SecretIdNotFound"},
        {"error without code or message", reply(200, R"({"Response":{"Error":{}}})"), ""},
        {"error that is a text", reply(200, R"({"Response":{"Error":"boom","TargetText":"x"}})"), ""},
        {"no TargetText", reply(200, R"({"Response":{"RequestId":"r"}})"), nullptr},
        {"TargetText is a number", reply(200, R"({"Response":{"TargetText":1}})"), nullptr},
        {"TargetText is null", reply(200, R"({"Response":{"TargetText":null}})"), nullptr},
        {"Response is an array", reply(200, R"({"Response":[]})"), nullptr},
        {"no Response", reply(200, R"({"TargetText":"x"})"), nullptr},
        {"top-level array", reply(200, R"([{"Response":{"TargetText":"x"}}])"), nullptr},
        {"empty body", reply(200, ""), nullptr},
        {"not JSON", reply(200, "<html>oops</html>", "text/html"), nullptr},
        {"invalid UTF-8", reply(200, "{\"Response\":{\"TargetText\":\"\xff\"}}"), nullptr},
        {"gateway error", reply(502, "Bad Gateway", "text/plain"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(TestServer::Tls::on);
        platform::ScopedSettings settings(tencent_test::settings_for(server));
        server.on("POST", "/", c.reply);
        FakeTime time;
        try {
            tengxun_fanyi(kId, kKey, "text");
            ADD_FAILURE() << "no error";
        } catch (const TencentCloudError& e) {
            ASSERT_NE(c.code, nullptr) << e.what();
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(std::string(e.what()).find(kId), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find(kKey), std::string::npos) << e.what();
        } catch (const ServiceError& e) {
            EXPECT_EQ(c.code, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()).find(kId), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find(kKey), std::string::npos) << e.what();
        }
    }
}

TEST(TencentCloud, TransportFailuresAreErrorsAndCertificatesAreVerified) {
    FakeTime time;
    {
        platform::Settings settings;
        settings.tencent_cloud_host = tencent_test::closed_host();
        settings.ca_bundle = TestServer::ca_file();
        platform::ScopedSettings scoped(settings);
        EXPECT_THROW(tengxun("text", kId, kKey), platform::http::Error);
    }
    {
        TestServer server(TestServer::Tls::on);
        server.on("POST", "/", reply(200, R"({"Response":{"TargetText":"x"}})"));
        platform::Settings settings;
        settings.tencent_cloud_host = server.host();  // the test CA is not trusted here
        platform::ScopedSettings scoped(settings);
        EXPECT_THROW(tengxun("text", kId, kKey), platform::http::Error);
        EXPECT_EQ(server.request_count(), 0u);
    }
}
