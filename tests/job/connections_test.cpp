// A whole job's requests to its engine go over one kept-alive connection, for every engine, over
// HTTP and over HTTPS; a server that closes its connections costs one new connection each time.
#include "need/tranpdf/job.h"

#include "platform/settings.h"
#include "support/deepl_service.h"
#include "support/fake_time.h"
#include "support/files.h"
#include "support/test_server.h"
#include "support/translator_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TempDir;
using testing_support::TestServer;
using translator_pages::reply;
namespace fs = std::filesystem;

namespace {

const std::string kChinese = "这是一段翻译后的中文文本。";

struct Engine {
    std::string label;
    std::string name;
    std::string key;
    std::string secret;
    std::string platform::Settings::*host;
    TestServer::Tls tls;
    // Makes `server` answer like the service.
    std::function<void(TestServer& server)> serve;
    // The service's plain-HTTP address answers everything with a redirect to HTTPS.
    bool behind_https_redirect = false;
    // For the web translators, which start a new cookie session for every block: the path of
    // the first request of each block, which then carries no cookie of the block before.
    std::string first_path = "";
};

void PrintTo(const Engine& e, std::ostream* os) { *os << e.label; }

void serve_google(TestServer& s) {
    s.on("GET", "/translate_a/single", reply(200, R"([[[")" + kChinese + R"(","x",null,null,10]],null,"en"])"));
}
void serve_baidu(TestServer& s) {
    s.on("GET", "/api/trans/vip/translate", reply(200, R"({"trans_result":[{"src":"x","dst":")" + kChinese + R"("}]})"));
}

const Engine kEngines[] = {
    {"bing", "bing", "", "", &platform::Settings::bing_host, TestServer::Tls::on,
     [](TestServer& s) { translator_pages::serve_bing(s, kChinese); }, false, "/Translator"},
    {"alibaba", "alibaba", "", "", &platform::Settings::alibaba_host, TestServer::Tls::on,
     [](TestServer& s) { translator_pages::serve_alibaba(s, kChinese); }, false, "/"},
    {"google", "google", "", "", &platform::Settings::google_host, TestServer::Tls::off, serve_google},
    {"google_https", "google", "", "", &platform::Settings::google_host, TestServer::Tls::on, serve_google, true},
    {"baidu", "baidu", "20240101000123456", "secret", &platform::Settings::baidu_host, TestServer::Tls::off,
     serve_baidu},
    {"baidu_https", "baidu", "20240101000123456", "secret", &platform::Settings::baidu_host, TestServer::Tls::on,
     serve_baidu, true},
    {"tencent_cloud", "qq", "AKIDz8krbsJ5yKBZQpn74WFkmLPx3gnPhESA", "Gu5t9xGARNpq86cd98joQYCN3Cozk1qA",
     &platform::Settings::tencent_cloud_host, TestServer::Tls::on,
     [](TestServer& s) { s.on("POST", "/", reply(200, R"({"Response":{"TargetText":")" + kChinese + R"("}})")); }},
    {"tencent_ai", "qq", "2107654321", "a1B2c3D4e5F6g7H8", &platform::Settings::tencent_ai_host, TestServer::Tls::on,
     [](TestServer& s) {
         s.on("POST", "/fcgi-bin/nlp/nlp_texttranslate",
              reply(200, R"({"ret":0,"msg":"ok","data":{"target_text":")" + kChinese + R"("}})"));
     }},
    {"deepl", "deepl", "0a1b2c3d-4e5f:fx", "", &platform::Settings::deepl_host, TestServer::Tls::on,
     [](TestServer& s) {
         testing_support::serve_deepl(s, "0a1b2c3d-4e5f:fx", R"({"translations":[{"text":")" + kChinese + R"("}]})");
     }},
};

// Where the engine's plain address sends every request: the same path and query over HTTPS.
void redirect_everything_to(TestServer& plain, const TestServer& secure) {
    const std::string target = secure.url();
    for (const char* method : {"GET", "POST"}) {
        for (const char* path : {"/translate_a/single", "/api/trans/vip/translate"}) {
            plain.on(method, path, [target](const RecordedRequest& r) {
                Reply moved;
                moved.status = 301;
                moved.headers = {{"Location", target + r.path + (r.raw_query.empty() ? "" : "?" + r.raw_query)}};
                return moved;
            });
        }
    }
}

class JobConnections : public ::testing::TestWithParam<Engine> {
protected:
    JobConnections() {
        fs::copy_file(testing_support::kChineseFont, dir / "font.ttf");
        fs::current_path(dir.path());
        download.on("GET", "/", reply(200, "ok"));
    }
    ~JobConnections() override { fs::current_path(previous_cwd_); }

    // Runs one job over a page of a two-column paper (a few dozen blocks) with the engine;
    // returns the console's output.
    std::string run_job(const platform::Settings& settings) {
        platform::ScopedSettings scoped(settings);
        platform::MemoryConsole console;
        const auto input = dir.copy_fixture("tracemonkey-pldi-09.pdf", "paper.pdf");
        const Engine& e = GetParam();
        need::tranpdf::trans_pdf(console, {}, input.string(), e.name, e.key, e.secret, 0, "watermark", 0, 2, 2, 9);
        return console.output();
    }

    platform::Settings settings_for(const TestServer& service) const {
        platform::Settings s;
        s.*(GetParam().host) = service.host();
        s.download_site = download.url() + "/";
        s.ca_bundle = TestServer::ca_file();
        return s;
    }

    TempDir dir;
    TestServer download;
    testing_support::FakeTime time;

private:
    fs::path previous_cwd_ = fs::current_path();
};

}  // namespace

TEST_P(JobConnections, OneConnectionPerServiceForTheWholeJob) {
    const Engine& e = GetParam();
    TestServer service(e.tls);
    e.serve(service);
    TestServer plain;  // the service's plain-HTTP address, when it redirects to HTTPS
    if (e.behind_https_redirect) redirect_everything_to(plain, service);

    const std::string out = run_job(settings_for(e.behind_https_redirect ? plain : service));
    EXPECT_EQ(out.find("异常"), std::string::npos) << out;
    ASSERT_GE(service.request_count(), 10u);  // many blocks, many requests
    EXPECT_EQ(service.connection_count(), 1u) << service.request_count() << " requests";
    if (e.behind_https_redirect) {
        EXPECT_EQ(plain.request_count(), service.request_count());
        EXPECT_EQ(plain.connection_count(), 1u);
    }
    EXPECT_EQ(download.connection_count(), 1u);
    if (!e.first_path.empty()) {
        // Had the cookies stayed with the connection, only the job's first request would go
        // without one.
        std::size_t fresh = 0;
        for (const RecordedRequest& r : service.requests()) fresh += r.path == e.first_path && r.header("Cookie").empty();
        EXPECT_GE(fresh, 5u);
    }
}

TEST_P(JobConnections, AServerThatClosesCostsOneConnectionPerClose) {
    const Engine& e = GetParam();
    TestServer service(e.tls);
    e.serve(service);
    service.close_connections_after(2);
    TestServer plain;
    if (e.behind_https_redirect) {
        redirect_everything_to(plain, service);
        plain.close_connections_after(2);
    }

    const std::string out = run_job(settings_for(e.behind_https_redirect ? plain : service));
    EXPECT_EQ(out.find("异常"), std::string::npos) << out;
    const std::size_t requests = service.request_count();
    ASSERT_GE(requests, 10u);
    EXPECT_EQ(service.connection_count(), (requests + 1) / 2) << requests << " requests";
    if (e.behind_https_redirect) {
        EXPECT_EQ(plain.connection_count(), (requests + 1) / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryEngine, JobConnections, ::testing::ValuesIn(kEngines),
                         [](const ::testing::TestParamInfo<Engine>& info) { return info.param.label; });
