#include "translators/alibaba.h"

#include "service_fixture.h"

using testing_support::RecordedRequest;
using testing_support::Reply;
using Fields = std::vector<std::pair<std::string, std::string>>;

namespace {

// The parts of a multipart/form-data body, name and value, in order.
Fields form_parts(const RecordedRequest& r) {
    const std::string type = r.header("Content-Type");
    const std::string marker = "boundary=";
    const std::size_t at = type.find(marker);
    if (type.rfind("multipart/form-data", 0) != 0 || at == std::string::npos) return {};
    const std::string delimiter = "--" + type.substr(at + marker.size());
    Fields out;
    std::size_t pos = r.body.find(delimiter);
    while (pos != std::string::npos) {
        const std::size_t start = pos + delimiter.size();
        if (r.body.compare(start, 2, "--") == 0) break;
        const std::size_t next = r.body.find(delimiter, start);
        if (next == std::string::npos) return {};
        const std::string part = r.body.substr(start + 2, next - start - 4);  // without the CRLFs around it
        const std::size_t head_end = part.find("\r\n\r\n");
        const std::string head = part.substr(0, head_end);
        const std::size_t name_at = head.find("name=\"") + 6;
        out.emplace_back(head.substr(name_at, head.find('"', name_at) - name_at), part.substr(head_end + 4));
        pos = next;
    }
    return out;
}

Fields expected_form(const std::string& query, const std::string& token = "c2f1-9a7e-token") {
    return {{"query", query}, {"srcLang", "auto"}, {"tgtLang", "zh"}, {"_csrf", token}, {"domain", "general"}};
}

using Alibaba = WebServiceTest;

TEST_F(Alibaba, TranslatesWithTheTokenOfTheSession) {
    serve_alibaba(server, "深度学习。");

    EXPECT_EQ(translators::alibaba("Deep learning.", 0.2), "深度学习。");

    const auto all = server.requests();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].path, "/");
    EXPECT_EQ(all[1].path, "/api/translate/csrftoken");
    EXPECT_NE(all[1].header("Cookie").find("cna=Qk9H"), std::string::npos);
    const RecordedRequest& post = all[2];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.path, "/api/translate/text");
    EXPECT_EQ(form_parts(post), expected_form("Deep learning."));
    EXPECT_EQ(post.header("X-XSRF-TOKEN"), "c2f1-9a7e-token");
    EXPECT_NE(post.header("Cookie").find("XSRF-TOKEN=c2f1"), std::string::npos);
    EXPECT_EQ(time.sleeps, std::vector<double>{0.2});
    EXPECT_EQ(requests_at_pause, std::vector<std::size_t>{3});
}

TEST_F(Alibaba, SendsTheTokenInTheHeaderTheServiceNames) {
    serve_alibaba(server, "好");
    server.on("GET", "/api/translate/csrftoken", reply(200, alibaba_csrf_reply("X-CSRF-TOKEN", "other")));
    EXPECT_EQ(translators::alibaba("Good", 0), "好");
    const auto posts = requests_to("POST", "/api/translate/text");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].header("X-CSRF-TOKEN"), "other");
    EXPECT_EQ(form_parts(posts[0]), expected_form("Good", "other"));
}

TEST_F(Alibaba, LongTextGoesInPiecesUnderOneToken) {
    serve_alibaba(server, "");
    int answers = 0;
    server.on("POST", "/api/translate/text",
              [&](const RecordedRequest&) { return reply(200, alibaba_text_reply("<" + std::to_string(++answers) + ">")); });

    // The last full stop within the first 5000 characters ends the first piece.
    const std::string first = repeat("ü", 3000) + "." + repeat("b", 1500) + ".";
    const std::string second = " " + repeat("c", 3000);
    EXPECT_EQ(translators::alibaba(first + second, 0.1), "<1><2>");

    const auto posts = requests_to("POST", "/api/translate/text");
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(form_parts(posts[0]), expected_form(first));
    EXPECT_EQ(form_parts(posts[1]), expected_form(second));
    EXPECT_EQ(requests_to("GET", "/api/translate/csrftoken").size(), 1u);
    EXPECT_EQ(requests_at_pause, (std::vector<std::size_t>{3, 4}));
}

TEST_F(Alibaba, FailuresAreErrors) {
    struct Case {
        const char* what;
        Reply token;
        Reply answer;
        std::size_t requests;
    };
    const Reply good_token = reply(200, alibaba_csrf_reply());
    const Case cases[] = {
        {"token reply without a token", reply(200, R"({"headerName":"X-XSRF-TOKEN"})"), reply(200, alibaba_text_reply("好")), 2},
        {"token reply that is not JSON", reply(200, "<html></html>", "text/html"), reply(200, alibaba_text_reply("好")), 2},
        {"token with an error status", reply(500, alibaba_csrf_reply()), reply(200, alibaba_text_reply("好")), 2},
        {"translation with status 500", good_token, reply(500, alibaba_text_reply("好")), 3},
        {"translation that is not JSON", good_token, reply(200, "busy", "text/plain"), 3},
        {"translation without a text", good_token, reply(200, R"({"success":false,"code":"ERROR"})"), 3},
    };
    for (const Case& c : cases) {
        testing_support::TestServer local(testing_support::TestServer::Tls::on);
        platform::ScopedSettings here(pointing_at(local));
        local.on("GET", "/", reply(200, alibaba_home, "text/html"));
        local.on("GET", "/api/translate/csrftoken", c.token);
        local.on("POST", "/api/translate/text", c.answer);
        EXPECT_THROW(translators::alibaba("Some text.", 0), std::exception) << c.what;
        EXPECT_EQ(local.request_count(), c.requests) << c.what;
    }
}

TEST_F(Alibaba, RefusesAHeaderFromTheReplyThatWouldInjectHeaders) {
    for (const auto& [name, token] : std::vector<std::pair<std::string, std::string>>{
             {"X-XSRF-TOKEN\r\nX-Injected: 1", "t"},
             {"X XSRF", "t"},
             {"", "t"},
             {"X-XSRF-TOKEN", "t\r\nX-Injected: 1"},
         }) {
        testing_support::TestServer local(testing_support::TestServer::Tls::on);
        platform::ScopedSettings here(pointing_at(local));
        local.on("GET", "/", reply(200, alibaba_home, "text/html"));
        local.on("GET", "/api/translate/csrftoken", reply(200, alibaba_csrf_reply(name, token)));
        local.on("POST", "/api/translate/text", reply(200, alibaba_text_reply("好")));
        EXPECT_THROW(translators::alibaba("Some text.", 0), std::exception) << name;
        EXPECT_EQ(local.request_count(), 2u) << "no translation request may go out";
    }
}

}  // namespace
