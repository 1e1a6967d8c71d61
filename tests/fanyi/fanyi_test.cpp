#include "need/tranpdf/fanyi.h"

#include "platform/interrupt.h"
#include "platform/settings.h"
#include "support/deepl_service.h"
#include "support/fake_time.h"
#include "support/test_server.h"
#include "support/translator_pages.h"
#include "text/utf8.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using need::tranpdf::fanyi;
using testing_support::RecordedRequest;
using testing_support::TestServer;
using translator_pages::reply;

namespace {

const std::string kFailure = "翻译器发生异常,建议更换翻译器：请查看使用说明《change指令如何更换翻译器》。";
const std::string kText = "Deep neural networks.";
const std::string kDeeplKey = "0a1b2c3d-4e5f:fx";

// Every engine's service on loopback: one TLS server for the HTTPS services, one plain server for
// Google and Baidu. Pauses are recorded with the number of requests sent before each.
class Fanyi : public testing::Test {
protected:
    static platform::Settings pointing_at(const TestServer& tls, const TestServer& plain) {
        platform::Settings s;
        s.bing_host = s.alibaba_host = s.deepl_host = s.tencent_cloud_host = s.tencent_ai_host = tls.host();
        s.google_host = s.baidu_host = plain.host();
        s.ca_bundle = TestServer::ca_file();
        return s;
    }

    Fanyi() {
        time.on_sleep = [this](double) { requests_at_pause.push_back(sent()); };
    }

    std::size_t sent() const { return tls.request_count() + plain.request_count(); }
    std::vector<RecordedRequest> all_requests() const {
        auto out = tls.requests();
        for (auto& r : plain.requests()) out.push_back(r);
        return out;
    }

    // Each service answers with its own translation.
    void serve_every_engine() {
        translator_pages::serve_bing(tls, "必应译文");
        translator_pages::serve_alibaba(tls, "阿里译文");
        plain.on("GET", "/translate_a/single", reply(200, R"([[["谷歌译文","Deep neural networks.",null,null,10]],null,"en"])"));
        plain.on("GET", "/api/trans/vip/translate",
                 reply(200, R"({"from":"en","to":"zh","trans_result":[{"src":"Deep neural networks.","dst":"百度译文"}]})"));
        testing_support::serve_deepl(tls, kDeeplKey, R"({"translations":[{"detected_source_language":"EN","text":"DeepL译文"}]})");
        tls.on("POST", "/", reply(200, R"({"Response":{"TargetText":"腾讯云译文","Source":"en","Target":"zh","RequestId":"7c1e"}})"));
        tls.on("POST", "/fcgi-bin/nlp/nlp_texttranslate",
               reply(200, R"({"ret":0,"msg":"ok","data":{"source_text":"Deep neural networks.","target_text":"腾讯AI译文"}})"));
    }

    TestServer tls{TestServer::Tls::on};
    TestServer plain;
    platform::ScopedSettings settings{pointing_at(tls, plain)};
    testing_support::FakeTime time;
    std::vector<std::size_t> requests_at_pause;
};

// The value of a query parameter, or "<absent>".
std::string query_value(const RecordedRequest& r, const std::string& name) {
    for (const auto& [key, value] : r.query)
        if (key == name) return value;
    return "<absent>";
}

struct Row {
    std::string engine;
    std::string api_key;
    std::string secret;
    std::optional<std::string> result;
    std::vector<std::string> requests;     // "METHOD /path", in order
    std::vector<std::size_t> pause_after;  // requests sent before each pause of 0.25 s
    std::function<void(const std::vector<RecordedRequest>&)> check;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.engine << " with key \"" << row.api_key << "\""; }

class FanyiDispatch : public Fanyi, public testing::WithParamInterface<Row> {};

TEST_P(FanyiDispatch, HandsTheTextToItsEngine) {
    const Row& row = GetParam();
    serve_every_engine();

    EXPECT_EQ(fanyi(kText, row.engine, row.api_key, row.secret, 0.25), row.result);

    const auto requests = all_requests();
    std::vector<std::string> seen;
    for (const auto& r : requests) seen.push_back(r.method + " " + r.path);
    EXPECT_EQ(seen, row.requests);
    EXPECT_EQ(requests_at_pause, row.pause_after);
    EXPECT_EQ(time.sleeps, std::vector<double>(row.pause_after.size(), 0.25));
    if (row.check && requests.size() == row.requests.size()) row.check(requests);
}

const std::string kBaiduId = "20240101000123456";
const std::string kCloudId = "AKIDz8krbsJ5yKBZQpn74WFkmLPx3gnPhESA";  // 36 characters
const std::string kAiId = "2107654321";                                // 10 characters

INSTANTIATE_TEST_SUITE_P(
    Engines, FanyiDispatch,
    testing::Values(
        Row{"bing", "unused-key", "unused-secret", "必应译文", {"GET /Translator", "POST /ttranslatev3"}, {2},
            [](const auto& r) {
                EXPECT_NE(r[1].body.find("text=Deep+neural+networks.&"), std::string::npos);
                EXPECT_EQ(r[1].body.find("unused"), std::string::npos);
            }},
        Row{"google", "", "", "谷歌译文", {"GET /translate_a/single"}, {0},
            [](const auto& r) { EXPECT_EQ(query_value(r[0], "q"), kText); }},
        Row{"alibaba", "", "", "阿里译文",
            {"GET /", "GET /api/translate/csrftoken", "POST /api/translate/text"}, {3},
            [](const auto& r) { EXPECT_NE(r[2].body.find(kText), std::string::npos); }},
        Row{"qq", kCloudId, "Gu5t9xGARNpq86cd98joQYCN3Cozk1qA", "腾讯云译文", {"POST /"}, {0},
            [](const auto& r) {
                const auto body = nlohmann::json::parse(r[0].body);
                EXPECT_EQ(body.value("SourceText", ""), kText);
                EXPECT_NE(r[0].header("Authorization").find(kCloudId), std::string::npos);
                EXPECT_EQ(r[0].body.find("Gu5t9x"), std::string::npos);
            }},
        Row{"qq", kAiId, "a1B2c3D4e5F6g7H8", "腾讯AI译文", {"POST /fcgi-bin/nlp/nlp_texttranslate"}, {0},
            [](const auto& r) {
                EXPECT_NE(r[0].body.find("app_id=" + kAiId), std::string::npos);
                EXPECT_NE(r[0].body.find("text=Deep+neural+networks."), std::string::npos);
            }},
        Row{"qq", "12345", "secret", std::nullopt, {}, {}, nullptr},
        Row{"baidu", kBaiduId, "baidu-secret-key", "百度译文", {"GET /api/trans/vip/translate"}, {0},
            [](const auto& r) {
                EXPECT_EQ(query_value(r[0], "q"), kText);
                EXPECT_EQ(query_value(r[0], "appid"), kBaiduId);
                EXPECT_EQ(r[0].raw_query.find("baidu-secret-key"), std::string::npos);
            }},
        // DeepL's pause is the dispatch's own, before the request; the client adds none.
        Row{"deepl", kDeeplKey, "", "DeepL译文", {"POST /v2/translate"}, {0},
            [](const auto& r) {
                EXPECT_EQ(r[0].header("Authorization"), "DeepL-Auth-Key " + kDeeplKey);
                EXPECT_EQ(r[0].raw_query, "");
                EXPECT_EQ(r[0].body, "text=Deep+neural+networks.&target_lang=ZH");
            }}),
    [](const testing::TestParamInfo<Row>& info) { return info.param.engine + std::to_string(info.index); });

TEST_F(Fanyi, OtherNamesGiveNoValueAndSendNothing) {
    serve_every_engine();
    for (const std::string name : {"Bing", " bing", "bing ", "BING", "", "tencent", "google\n"})
        EXPECT_EQ(fanyi(kText, name, kBaiduId, "secret", 0.25), std::nullopt) << "[" << name << "]";
    EXPECT_EQ(sent(), 0u);
    EXPECT_TRUE(time.sleeps.empty());
}

TEST_F(Fanyi, EveryEngineFailureGivesTheEngineNameAndTheFailureText) {
    // Nothing is served: every service answers 404 without a body.
    const std::vector<std::pair<std::string, std::string>> engines = {
        {"bing", ""}, {"google", ""}, {"alibaba", ""}, {"qq", kCloudId}, {"qq", kAiId}, {"baidu", kBaiduId}, {"deepl", "k"},
    };
    for (const auto& [engine, key] : engines)
        EXPECT_EQ(fanyi(kText, engine, key, "secret-key", 0), engine + kFailure) << engine << " " << key;
    EXPECT_EQ(text::length(kFailure), 41u);
}

TEST_F(Fanyi, AServiceThatRedirectsForeverGivesTheFailureText) {
    auto forever = [](const std::string& path) {
        testing_support::Reply moved;
        moved.status = 307;
        moved.headers = {{"Location", path}};
        return moved;
    };
    plain.on("GET", "/translate_a/single", forever("/translate_a/single"));
    tls.on("POST", "/v2/translate", forever("/v2/translate"));
    EXPECT_EQ(fanyi(kText, "google", "", "", 0), "google" + kFailure);
    EXPECT_EQ(fanyi(kText, "deepl", kDeeplKey, "", 0), "deepl" + kFailure);
    // The first request and 30 redirects each, then the call gives up.
    EXPECT_EQ(plain.request_count(), 31u);
    EXPECT_EQ(tls.request_count(), 31u);
}

TEST_F(Fanyi, APauseThatCannotBeWaitedForFailsTheCall) {
    serve_every_engine();
    // Negative, or too long for the clock to count (it would overflow and be skipped).
    for (double pause : {-1.0, -0.5, 1e300, std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(pause);
        const std::size_t before = sent();
        // DeepL: the dispatch's own pause fails before anything is sent.
        EXPECT_EQ(fanyi(kText, "deepl", "k", "", pause), "deepl" + kFailure);
        EXPECT_EQ(sent(), before);
        // Bing pauses after its request, so the request went out and the call still fails.
        EXPECT_EQ(fanyi(kText, "bing", "", "", pause), "bing" + kFailure);
        EXPECT_EQ(sent(), before + 2);
    }
    EXPECT_TRUE(time.sleeps.empty());
}

TEST_F(Fanyi, CtrlCDuringARequestGivesTheFailureTextAndIsTaken) {
    translator_pages::serve_bing(tls, "必应译文");
    tls.on("POST", "/ttranslatev3", [](const RecordedRequest&) {
        platform::request_interrupt();
        auto r = reply(200, translator_pages::bing_reply("太迟"));
        r.delay_seconds = 30;  // ends early when the server stops
        return r;
    });
    EXPECT_EQ(fanyi(kText, "bing"), "bing" + kFailure);
    // The interrupt was taken by this call: the job's next step must not see it again.
    EXPECT_FALSE(platform::interrupt_pending());
}

}  // namespace
