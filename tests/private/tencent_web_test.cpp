#include "need/private/service_error.h"
#include "need/private/tencent_web.h"
#include "tencent_test_support.h"

#include "platform/interrupt.h"
#include "support/fake_time.h"
#include "support/test_server.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

using need::private_::kTencentWebFailure;
using need::private_::no_miyao_qq_trans;
using need::private_::ServiceError;
using need::private_::Tencent;
using testing_support::FakeTime;
using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TestServer;
using tencent_test::reply;

namespace {

constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/73.0.3683.86 Safari/537.36";
const std::string kFailure(kTencentWebFailure);

Reply token_reply(const std::string& guid = "guid-1", const std::string& json = R"({"qtv":"qtv-1","qtk":"qtk/1+="})") {
    Reply r = reply(200, json);
    if (!guid.empty()) r.headers = {{"Set-Cookie", "fy_guid=" + guid + "; Path=/; Secure"}};
    return r;
}

Reply records(const std::string& records_json) {
    return reply(200, R"({"translate":{"errCode":0,"records":)" + records_json + "}}");
}

struct Web {
    TestServer server{TestServer::Tls::on};
    platform::ScopedSettings settings{tencent_test::settings_for(server)};
    // Fixed replies for the two endpoints; no value leaves the endpoint to the test.
    explicit Web(std::optional<Reply> token = token_reply(),
                 std::optional<Reply> translation = records(R"([{"targetText":"Hello"},{"targetText":" world"}])")) {
        if (token) server.on("POST", "/api/aaa123", *token);
        if (translation) server.on("POST", "/api/translate", *translation);
    }
    std::vector<std::string> paths() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.path);
        return out;
    }
};

}  // namespace

TEST(TencentWeb, FetchesTokensThenPostsTheTextWithThem) {
    Web web;
    FakeTime time;
    time.seconds = 1700000000.1239;

    const Tencent client;
    EXPECT_EQ(client.api_url, "https://" + web.server.host() + "/api/translate");
    EXPECT_EQ(client.fromlang, "auto");
    EXPECT_EQ(client.tolang, "en");
    EXPECT_EQ(client.sessionUuid, "1700000000123");
    EXPECT_EQ(client.fy_guid, "guid-1");
    EXPECT_EQ(client.qtv, "qtv-1");
    EXPECT_EQ(client.qtk, "qtk/1+=");
    const platform::http::Pairs expected_headers = {
        {"Cookie", "fy_guid=guid-1; qtv=qtv-1; qtk=qtk/1+=; "},
        {"Host", web.server.host()},
        {"Origin", "https://" + web.server.host()},
        {"Referer", "https://" + web.server.host() + "/"},
        {"User-Agent", kUserAgent},
    };
    EXPECT_EQ(client.headers, expected_headers);

    EXPECT_EQ(client.translate("Bonjour le monde"), "Hello world");

    const auto requests = web.server.requests();
    ASSERT_EQ(web.paths(), (std::vector<std::string>{"/api/aaa123", "/api/translate"}));
    const RecordedRequest& token = requests[0];
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.body, "");
    EXPECT_EQ(token.header("User-Agent"), kUserAgent);
    EXPECT_EQ(token.header("Cookie"), "");
    EXPECT_EQ(token.header("Origin"), "");
    EXPECT_EQ(token.header("Referer"), "");

    const RecordedRequest& translate = requests[1];
    // The test server drops the blank that closes a header value.
    EXPECT_EQ(translate.header("Cookie"), "fy_guid=guid-1; qtv=qtv-1; qtk=qtk/1+=;");
    EXPECT_EQ(translate.header("Origin"), "https://" + web.server.host());
    EXPECT_EQ(translate.header("Referer"), "https://" + web.server.host() + "/");
    EXPECT_EQ(translate.header("User-Agent"), kUserAgent);
    EXPECT_EQ(translate.header("Content-Type"), "application/x-www-form-urlencoded");
    const platform::http::Pairs form = {
        {"source", "auto"}, {"target", "en"}, {"sourceText", "Bonjour le monde"},
        {"qtv", "qtv-1"},   {"qtk", "qtk/1+="}, {"sessionUuid", "1700000000123"},
    };
    EXPECT_EQ(tencent_test::decode_form(translate.body), form);
}

TEST(TencentWeb, TheCookieTemplateKeepsItsSamplesOffTheWire) {
    const std::string cookie = Tencent::cookie_template();
    EXPECT_EQ(cookie.size(), 226u);
    EXPECT_TRUE(std::regex_match(cookie, std::regex("fy_guid=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"
                                                    "; qtv=[0-9a-f]{16}; qtk=[A-Za-z0-9+/]{150}[A-Za-z0-9+/=]{2}; ")));

    Web web;
    FakeTime time;
    no_miyao_qq_trans(std::string(1500, 'a') + "." + std::string(1000, 'b'));
    ASSERT_EQ(web.server.request_count(), 4u);
    for (const RecordedRequest& r : web.server.requests()) {
        for (std::string_view sample : {Tencent::sample_fy_guid, Tencent::sample_qtv, Tencent::sample_qtk}) {
            EXPECT_EQ(r.body.find(sample), std::string::npos);
            for (const auto& [name, value] : r.headers) EXPECT_EQ(value.find(sample), std::string::npos) << name;
        }
    }
}

TEST(TencentWeb, EachChunkGetsAPauseNewTokensAndItsOwnRequests) {
    Web web(std::nullopt, std::nullopt);
    int n = 0;
    web.server.on("POST", "/api/aaa123", [&n](const RecordedRequest&) {
        ++n;
        return token_reply("guid-" + std::to_string(n), R"({"qtv":"v)" + std::to_string(n) + R"(","qtk":"k"})");
    });
    web.server.on("POST", "/api/translate", [](const RecordedRequest& r) {
        const auto form = tencent_test::decode_form(r.body);
        return records(R"([{"targetText":"<)" + std::to_string(form[2].second.size()) + ":" + form[3].second + R"(>"}])");
    });
    FakeTime time;
    std::vector<std::size_t> seen_at_pause;
    time.on_sleep = [&](double) { seen_at_pause.push_back(web.server.request_count()); };

    // Chunks of 1500 and 500 characters; the second begins with the ".".
    const std::string text = std::string(1500, 'a') + "." + std::string(499, 'b');
    EXPECT_EQ(no_miyao_qq_trans(text, "ignored id", "ignored key", 0.4), "<1500:v1><500:v2>");
    EXPECT_EQ(time.sleeps, (std::vector<double>{0.4, 0.4}));
    EXPECT_EQ(seen_at_pause, (std::vector<std::size_t>{0, 2}));
    const auto requests = web.server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3].header("Cookie"), "fy_guid=guid-2; qtv=v2; qtk=k;");
    EXPECT_EQ(tencent_test::decode_form(requests[3].body)[2].second, "." + std::string(499, 'b'));
}

TEST(TencentWeb, EmptyInputIsOneChunk) {
    Web web;
    FakeTime time;
    EXPECT_EQ(no_miyao_qq_trans(""), "Hello world");
    EXPECT_EQ(time.sleeps, std::vector<double>{0.1});
    ASSERT_EQ(web.paths(), (std::vector<std::string>{"/api/aaa123", "/api/translate"}));
    EXPECT_EQ(tencent_test::decode_form(web.server.requests()[1].body)[2],
              std::make_pair(std::string("sourceText"), std::string()));
}

TEST(TencentWeb, TranslateRepliesGiveTheJoinedTextOrTheFailureText) {
    struct Case {
        const char* name;
        Reply reply;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"records joined", records(R"([{"targetText":"a"},{"targetText":""},{"targetText":"b"}])"), "ab"},
        {"empty records", records("[]"), ""},
        {"error status is not looked at", reply(500, R"({"translate":{"records":[{"targetText":"x"}]}})"), "x"},
        {"null records", records("null"), kFailure},
        {"records an object", records(R"({"targetText":"x"})"), kFailure},
        {"records a text", records(R"("x")"), kFailure},
        {"record without targetText", records(R"([{"targetText":"a"},{"sourceText":"b"}])"), kFailure},
        {"targetText a number", records(R"([{"targetText":1}])"), kFailure},
        {"record not an object", records(R"(["a"])"), kFailure},
        {"no records", reply(200, R"({"translate":{}})"), kFailure},
        {"no translate", reply(200, R"({"records":[]})"), kFailure},
        {"translate a text", reply(200, R"({"translate":"x"})"), kFailure},
        {"top-level array", reply(200, "[]"), kFailure},
        {"empty body", reply(200, ""), kFailure},
        {"not JSON", reply(502, "<html>bad gateway</html>", "text/html"), kFailure},
        {"invalid UTF-8", reply(200, "{\"translate\":{\"records\":[{\"targetText\":\"\xc3\"}]}}"), kFailure},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Web web(token_reply(), c.reply);
        FakeTime time;
        EXPECT_EQ(no_miyao_qq_trans("text"), c.expected);
    }
}

TEST(TencentWeb, FailedChunksEachGiveTheFailureText) {
    Web web(token_reply(), records("null"));
    FakeTime time;
    EXPECT_EQ(no_miyao_qq_trans(std::string(1500, 'a') + "." + std::string(1000, 'b')), kFailure + kFailure);
    EXPECT_EQ(web.server.request_count(), 4u);
}

TEST(TencentWeb, AnUnreachableTranslateEndpointGivesTheFailureText) {
    Web web;
    FakeTime time;
    Tencent client;
    client.api_url = "https://" + tencent_test::closed_host() + "/api/translate";
    EXPECT_EQ(client.translate("text"), kFailure);
    EXPECT_EQ(client.getHtml(client.api_url, client.headers, {{"sourceText", "x"}}), std::nullopt);
}

TEST(TencentWeb, AFailingTokenRequestFailsTheWholeCall) {
    struct Case {
        const char* name;
        Reply token;
    };
    const std::vector<Case> cases = {
        {"not JSON", token_reply("guid-1", "<html></html>")},
        {"empty body", token_reply("guid-1", "")},
        {"no qtv", token_reply("guid-1", R"({"qtk":"k"})")},
        {"no qtk", token_reply("guid-1", R"({"qtv":"v"})")},
        {"qtv a number", token_reply("guid-1", R"({"qtv":1,"qtk":"k"})")},
        {"qtk null", token_reply("guid-1", R"({"qtv":"v","qtk":null})")},
        {"a list", token_reply("guid-1", R"(["v","k"])")},
        {"no fy_guid cookie", token_reply("", R"({"qtv":"v","qtk":"k"})")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Web web(c.token);
        FakeTime time;
        EXPECT_THROW(no_miyao_qq_trans("text"), ServiceError);
        EXPECT_EQ(web.paths(), std::vector<std::string>{"/api/aaa123"});
    }

    // A later chunk's token failure loses the chunks translated before it.
    Web web(std::nullopt);
    int tokens = 0;
    web.server.on("POST", "/api/aaa123", [&tokens](const RecordedRequest&) {
        return ++tokens == 1 ? token_reply() : reply(503, "busy", "text/plain");
    });
    FakeTime time;
    EXPECT_THROW(no_miyao_qq_trans(std::string(1500, 'a') + "." + std::string(1000, 'b')), ServiceError);
    EXPECT_EQ(web.paths(), (std::vector<std::string>{"/api/aaa123", "/api/translate", "/api/aaa123"}));

    platform::Settings unreachable;
    unreachable.tencent_web_host = tencent_test::closed_host();
    platform::ScopedSettings scoped(unreachable);
    EXPECT_THROW(no_miyao_qq_trans("text"), platform::http::Error);
}

TEST(TencentWeb, CtrlCDuringTheTranslateRequestOnlyCostsThatChunk) {
    Web web(token_reply(), std::nullopt);
    web.server.on("POST", "/api/translate", [](const RecordedRequest&) {
        platform::request_interrupt();
        return reply(200, R"({"translate":{"records":[{"targetText":"late"}]}})", "application/json", 0.5);
    });
    FakeTime time;
    const Tencent client;
    EXPECT_EQ(client.translate("text"), kFailure);
    platform::clear_interrupt();
}

TEST(TencentWeb, CtrlCDuringTheTokenRequestEndsTheCall) {
    Web web(std::nullopt);
    web.server.on("POST", "/api/aaa123", [](const RecordedRequest&) {
        platform::request_interrupt();
        Reply r = token_reply();
        r.delay_seconds = 0.5;
        return r;
    });
    FakeTime time;
    EXPECT_THROW(no_miyao_qq_trans("text"), platform::Interrupted);
    platform::clear_interrupt();
}

TEST(TencentWeb, GetFilterCleansTexts) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"every blank goes", "two words", "twowords"},
        {"ends trimmed first", "\r\n\t Hello \u3000\n", "Hello"},
        {"line breaks, tabs and special spaces", "a\rb\nc\td\u3000e\u00a0f\u2002g", "abcdefg"},
        {"markup entries", "a<br>b<br/>c&nbsp;d>>e&quot;f", "abcdef"},
        {"the fold-out label", "更多展开全部内容", "更多内容"},
        {"the entity with a blank survives", "x&nb sp;y", "x&nbsp;y"},
        {"a <br> made by the last step stays", "<b r>", "<br>"},
        {"nine blanks", "a         b", "ab"},
        {"other white space inside stays", "a\u2003b", "a\u2003b"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tencent::get_filter(c.input), c.expected);
    }
    EXPECT_EQ(Tencent::get_filter(std::vector<std::string>{"Hello ", "world\n"}), "Helloworld");
    EXPECT_EQ(Tencent::get_filter(std::vector<std::string>{}), "");
}
