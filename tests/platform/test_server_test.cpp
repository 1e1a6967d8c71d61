#include "platform/http.h"
#include "platform/settings.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <chrono>

namespace http = platform::http;
using testing_support::Reply;
using testing_support::TestServer;

TEST(TestServer, RecordsTheRawQueryAsSentAndDecodesItInOrder) {
    TestServer server;
    http::Request request;
    request.url = server.url() + "/q?b=%e4%b8%ad+x&flag&a=1%2B1&b=2";
    http::send(request);
    ASSERT_EQ(server.request_count(), 1u);
    const auto seen = server.requests()[0];
    EXPECT_EQ(seen.path, "/q");
    EXPECT_EQ(seen.raw_query, "b=%e4%b8%ad+x&flag&a=1%2B1&b=2");
    EXPECT_EQ(seen.query, (http::Pairs{{"b", "中 x"}, {"flag", ""}, {"a", "1+1"}, {"b", "2"}}));
}

TEST(TestServer, KeepsAMultipartBodyWhole) {
    TestServer server;
    server.on("POST", "/upload", Reply{});
    const std::string body =
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"file\"; filename=\"a.pdf\"\r\n"
        "Content-Type: application/pdf\r\n\r\n"
        "%PDF-1.4 bytes\r\n"
        "--XyZ\r\n"
        "Content-Disposition: form-data; name=\"lang\"\r\n\r\n"
        "zh\r\n"
        "--XyZ--\r\n";
    http::Request request;
    request.method = "POST";
    request.url = server.url() + "/upload";
    request.headers = {{"Content-Type", "multipart/form-data; boundary=XyZ"}};
    request.body = body;
    EXPECT_EQ(http::send(request).status, 200);
    ASSERT_EQ(server.request_count(), 1u);
    const auto seen = server.requests()[0];
    EXPECT_EQ(seen.body, body);
    EXPECT_EQ(seen.header("Content-Type"), "multipart/form-data; boundary=XyZ");
    for (const auto& [name, value] : seen.headers) EXPECT_EQ(name.find("Test-Server"), std::string::npos) << name;
}

TEST(TestServer, StopsPromptlyWhileAReplyIsDelayed) {
    const auto start = std::chrono::steady_clock::now();
    {
        TestServer server;
        Reply slow;
        slow.delay_seconds = 30;
        server.on("GET", "/slow", slow);
        http::Request request;
        request.url = server.url() + "/slow";
        request.read_timeout = 0.2;
        EXPECT_THROW(http::send(request), http::ReadTimeout);
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

TEST(TestServer, StopsPromptlyWhileAClientKeepsItsConnectionOpen) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto tls : {TestServer::Tls::off, TestServer::Tls::on}) {
        platform::Settings s;
        s.ca_bundle = TestServer::ca_file();
        platform::ScopedSettings scoped(s);
        TestServer server(tls, /*idle_seconds=*/30);
        server.on("GET", "/x", Reply{});
        http::Request request;
        request.url = server.url() + "/x";
        EXPECT_EQ(http::send(request).status, 200);
    }
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}
