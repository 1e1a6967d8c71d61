#include "platform/http.h"
#include "platform/interrupt.h"
#include "platform/settings.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace http = platform::http;
using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

http::Request get(const std::string& url) {
    http::Request r;
    r.url = url;
    r.connect_timeout = 5;
    r.read_timeout = 5;
    return r;
}

Reply reply(int status, std::string body, http::Pairs headers = {}) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

}  // namespace

TEST(Http, GetSendsQueryInOrderAndHeadersAsGiven) {
    TestServer server;
    server.on("GET", "/t", reply(200, "ok", {{"X-One", "1"}}));

    auto request = get(server.url() + "/t");
    request.query = {{"z", "a b"}, {"a", "中"}, {"m", "x&y=z+~/"}};
    request.headers = {{"User-Agent", "velmo-test"}, {"X-Token", "t1"}, {"Accept", "text/html"}};
    const auto response = http::send(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "ok");
    EXPECT_EQ(response.header("x-one"), "1");
    EXPECT_EQ(response.header("Content-Type"), "application/json");
    EXPECT_FALSE(response.header("X-Missing"));

    ASSERT_EQ(server.request_count(), 1u);
    const RecordedRequest seen = server.requests()[0];
    EXPECT_EQ(seen.method, "GET");
    EXPECT_EQ(seen.path, "/t");
    EXPECT_EQ(seen.raw_query, "z=a+b&a=%E4%B8%AD&m=x%26y%3Dz%2B~%2F");
    EXPECT_EQ(seen.query, (http::Pairs{{"z", "a b"}, {"a", "中"}, {"m", "x&y=z+~/"}}));
    EXPECT_EQ(seen.header("User-Agent"), "velmo-test");
    EXPECT_EQ(seen.header("X-Token"), "t1");
    EXPECT_EQ(seen.header("Accept"), "text/html");  // given, so curl's own "*/*" is not sent as well
    int accepts = 0;
    for (const auto& [name, value] : seen.headers) accepts += name == "Accept";
    EXPECT_EQ(accepts, 1);
    EXPECT_EQ(seen.header("Expect"), "");
}

TEST(Http, PostSendsTheFormBodyAndAnEmptyPostSendsLengthZero) {
    TestServer server;
    server.on("POST", "/form", reply(200, "{}"));

    auto request = get(server.url() + "/form");
    request.method = "POST";
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = http::form_encode(http::Pairs{{"q", "hello world"}, {"from", "en"}});
    EXPECT_EQ(http::send(request).status, 200);

    auto empty = get(server.url() + "/form");
    empty.method = "POST";
    EXPECT_EQ(http::send(empty).status, 200);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "q=hello+world&from=en");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seen[0].header("Content-Length"), "21");
    EXPECT_EQ(seen[0].header("Expect"), "");
    EXPECT_EQ(seen[1].body, "");
    EXPECT_EQ(seen[1].header("Content-Length"), "0");
    EXPECT_EQ(seen[1].header("Content-Type"), "");  // none given, none added
}

TEST(Http, ErrorStatusIsReturnedNotThrown) {
    TestServer server;
    server.on("GET", "/boom", reply(500, "broken"));
    const auto response = http::send(get(server.url() + "/boom"));
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "broken");
    EXPECT_EQ(http::send(get(server.url() + "/unknown")).status, 404);
}

TEST(Http, RedirectsAreNotFollowed) {
    TestServer server;
    server.on("GET", "/old", reply(302, "", {{"Location", "/new"}}));
    server.on("GET", "/new", reply(200, "moved"));
    const auto response = http::send(get(server.url() + "/old"));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("Location"), "/new");
    EXPECT_EQ(server.request_count(), 1u);
}

TEST(Http, HttpsRoundTripWithTheTrustedTestCa) {
    TestServer server(TestServer::Tls::on);
    server.on("POST", "/s", reply(200, "secure"));
    platform::Settings s;
    s.ca_bundle = TestServer::ca_file();
    platform::ScopedSettings scoped(s);

    auto request = get(server.url() + "/s");
    request.method = "POST";
    request.body = "payload";
    const auto response = http::send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "secure");
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.requests()[0].body, "payload");

    // The name in the certificate counts too: localhost is in it.
    const auto by_name = http::send(get("https://localhost:" + std::to_string(server.port()) + "/s"));
    EXPECT_EQ(by_name.status, 404);  // GET is not handled, but the TLS handshake succeeded
}
