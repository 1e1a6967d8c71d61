#include "need/private/deepl.h"
#include "private/client_test_support.h"
#include "support/deepl_service.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using need::private_::DeeplTranslator;
using need::private_::ServiceError;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

constexpr const char* kPath = "/v2/translate";
// Shaped like a real free-endpoint key, ":" included so that its escaped image differs.
const std::string kKey = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9:fx";
const std::string kEscapedKey = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9%3Afx";

class Deepl : public client_tests::ServiceTest<&platform::Settings::deepl_host, TestServer::Tls::on> {
protected:
    Deepl() : ServiceTest(kPath) {}
    // The service as it answers today: it takes only a POST with the key in the header.
    void answer(std::string body, int status = 200) { testing_support::serve_deepl(server, kKey, std::move(body), status); }
};

TEST_F(Deepl, AutoLeavesTheSourceLanguageOut) {
    answer(R"({"translations":[{"detected_source_language":"EN","text":"你好，世界"}]})");
    const DeeplTranslator translator(kKey);

    EXPECT_EQ(translator.translate("Hello, world", translator.AUTO, translator.ZH), "你好，世界");

    ASSERT_EQ(server.request_count(), 1u);
    const auto request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, kPath);
    EXPECT_EQ(request.raw_query, "");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.body, "text=Hello%2C+world&target_lang=ZH");
    // The key goes in the header only; neither the address nor the form carries it.
    EXPECT_EQ(request.header("Authorization"), "DeepL-Auth-Key " + kKey);
    EXPECT_EQ(request.body.find(kEscapedKey), std::string::npos);
    EXPECT_EQ(translator.BASE_URL, "https://" + server.host() + "/v2");
    // DeepL has no pause of its own: the caller pauses.
    EXPECT_TRUE(time.sleeps.empty());
}

TEST_F(Deepl, SendsAGivenSourceLanguageBetweenTextAndTarget) {
    answer(R"({"translations":[{"text":"Ciao"}]})");
    const DeeplTranslator translator(kKey);

    translator.translate("Hallo", translator.DE, translator.EN);
    translator.translate();
    translator.translate("");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "text=Hallo&source_lang=DE&target_lang=EN");
    // The defaults: "Happy coding!" from an undetermined language into Italian.
    EXPECT_EQ(requests[1].body, "text=Happy+coding%21&target_lang=IT");
    EXPECT_EQ(requests[2].body, "text=&target_lang=IT");
    for (const auto& r : requests) EXPECT_EQ(r.raw_query, "");
}

TEST_F(Deepl, TheStandInRefusesTheFormsTheServiceNoLongerTakes) {
    answer(R"({"translations":[{"text":"ok"}]})");
    namespace http = platform::http;
    auto form = [](http::Pairs fields) { return http::form_encode(fields); };
    struct Case {
        const char* name;
        std::string method;
        http::Pairs query;
        std::string body;
        bool key_header;
        long status;
    };
    const std::vector<Case> cases = {
        {"GET with the fields in the query", "GET", {{"text", "a"}, {"target_lang", "ZH"}}, "", true, 405},
        {"key in the query", "POST", {{"auth_key", kKey}}, form({{"text", "a"}, {"target_lang", "ZH"}}), true, 403},
        {"key in the form", "POST", {}, form({{"auth_key", kKey}, {"text", "a"}, {"target_lang", "ZH"}}), true, 403},
        {"no key", "POST", {}, form({{"text", "a"}, {"target_lang", "ZH"}}), false, 403},
        {"today's form", "POST", {}, form({{"text", "a"}, {"target_lang", "ZH"}}), true, 200},
    };
    for (const Case& c : cases) {
        http::Request request;
        request.method = c.method;
        request.url = server.url() + kPath;
        request.query = c.query;
        if (c.key_header) request.headers.emplace_back("Authorization", "DeepL-Auth-Key " + kKey);
        if (c.method == "POST") {
            request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
            request.body = c.body;
        }
        EXPECT_EQ(http::send(request).status, c.status) << c.name;
    }
}

TEST_F(Deepl, ConstantsNameTheirLanguages) {
    const DeeplTranslator t(kKey);
    const std::vector<std::pair<std::string, std::string>> constants = {
        {t.EN, "EN"}, {t.FR, "FR"}, {t.IT, "IT"}, {t.JA, "JA"}, {t.ES, "ES"}, {t.NL, "NL"},
        {t.PL, "PL"}, {t.PT, "PT"}, {t.RU, "RU"}, {t.ZH, "ZH"}, {t.DE, "DE"}, {t.AUTO, ""}};
    for (const auto& [value, expected] : constants) EXPECT_EQ(value, expected);
}

TEST_F(Deepl, ErrorStatusFailsEvenWithAUsableBody) {
    const DeeplTranslator translator(kKey);
    for (int status : {400, 403, 456, 500, 599}) {
        answer(R"({"translations":[{"text":"looks fine"}]})", status);
        EXPECT_THROW(translator.translate("text", translator.AUTO, translator.ZH), ServiceError) << status;
    }
    // Outside 400 to 599 the body decides.
    answer(R"({"translations":[{"text":"fine"}]})", 203);
    EXPECT_EQ(translator.translate("text", translator.AUTO, translator.ZH), "fine");
}

TEST_F(Deepl, RepliesWithoutExactlyOneTranslationFail) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no translations", R"({"message":"Quota exceeded"})"},
        {"empty translations", R"({"translations":[]})"},
        {"two translations", R"({"translations":[{"text":"a"},{"text":"b"}]})"},
        {"no text", R"({"translations":[{"detected_source_language":"EN"}]})"},
        {"text a number", R"({"translations":[{"text":1}]})"},
        {"translations an object", R"({"translations":{"text":"a"}})"},
        {"element an array", R"({"translations":[["a"]]})"},
        {"top level array", R"([{"translations":[{"text":"a"}]}])"},
        {"not JSON", "Internal error"},
        {"empty body", ""},
        {"invalid UTF-8", "{\"translations\":[{\"text\":\"\xc3\x28\"}]}"},
        {"huge body", "{\"translations\":[{\"text\":\"" + std::string(8 << 20, 'a')},
        {"echoes the key", "{\"auth_key\":\"" + kKey + "\"}"},
    };
    const DeeplTranslator translator(kKey);
    client_tests::OutputCapture output;
    for (const auto& [name, body] : cases) {
        answer(body);
        const std::string message =
            client_tests::failure_message([&] { translator.translate("text", translator.AUTO, translator.ZH); });
        EXPECT_NE(message, "") << name;
        EXPECT_EQ(message.find("0a1b2c3d"), std::string::npos) << name;
    }
    EXPECT_EQ(output.take(), "");
    EXPECT_EQ(server.request_count(), cases.size());
}

TEST(DeeplTls, AnUntrustedCertificateFailsWithoutTheKey) {
    TestServer server(TestServer::Tls::on);
    testing_support::serve_deepl(server, kKey, R"({"translations":[{"text":"a"}]})");
    // Without the test CA the loopback certificate cannot be verified.
    platform::ScopedSettings settings(client_tests::pointing_at(server, &platform::Settings::deepl_host, false));
    const std::string message = client_tests::failure_message([] { DeeplTranslator(kKey).translate("text", "", "ZH"); });
    EXPECT_NE(message, "");
    EXPECT_EQ(message.find("0a1b2c3d"), std::string::npos);
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(DeeplTls, AnUnreachableHostFailsWithoutTheKey) {
    platform::ScopedSettings settings(client_tests::pointing_nowhere(&platform::Settings::deepl_host));
    const std::string message = client_tests::failure_message([] { DeeplTranslator(kKey).translate("text", "", "ZH"); });
    EXPECT_NE(message, "");
    EXPECT_EQ(message.find("0a1b2c3d"), std::string::npos);
}

}  // namespace
