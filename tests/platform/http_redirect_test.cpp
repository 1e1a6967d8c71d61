// Redirects: followed with the method, body, cookie and credential rules of the common Python
// HTTP client, over HTTP and HTTPS, up to 30 of them.
#include "platform/http.h"
#include "platform/settings.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace http = platform::http;
using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

Reply answer(int status, std::string body = "", http::Pairs headers = {}) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

Reply moved(int status, const std::string& location, http::Pairs headers = {}) {
    headers.emplace_back("Location", location);
    return answer(status, "moved", std::move(headers));
}

http::Request request(std::string method, const std::string& url) {
    http::Request r;
    r.method = std::move(method);
    r.url = url;
    r.connect_timeout = 5;
    r.read_timeout = 5;
    return r;
}

http::Request form_post(const std::string& url) {
    http::Request r = request("POST", url);
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Kept", "yes"}};
    r.body = "text=hello+world";
    return r;
}

struct TrustTestCa {
    platform::ScopedSettings scoped{[] {
        platform::Settings s;
        s.ca_bundle = TestServer::ca_file();
        return s;
    }()};
};

}  // namespace

TEST(HttpRedirect, MethodAndBodyFollowTheStatus) {
    struct Case {
        int status;
        const char* method;       // of the request that gets the redirect
        const char* next_method;  // of the request that follows it
        bool keeps_body;
    };
    const Case cases[] = {
        {301, "POST", "GET", false}, {302, "POST", "GET", false}, {303, "POST", "GET", false},
        {307, "POST", "POST", true}, {308, "POST", "POST", true}, {301, "GET", "GET", false},
        {302, "GET", "GET", false},  {303, "GET", "GET", false},  {307, "GET", "GET", false},
    };
    for (const Case& c : cases) {
        TestServer server;
        server.on(c.method, "/from", moved(c.status, "/to"));
        server.on(c.next_method, "/to", answer(200, "arrived"));
        http::Request first = c.method == std::string("POST") ? form_post(server.url() + "/from")
                                                               : request("GET", server.url() + "/from");
        const http::Response reply = http::send(first);
        const std::string label = std::to_string(c.status) + " after " + c.method;
        EXPECT_EQ(reply.status, 200) << label;
        EXPECT_EQ(reply.body, "arrived") << label;
        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), 2u) << label;
        EXPECT_EQ(seen[1].method, c.next_method) << label;
        EXPECT_EQ(seen[1].header("X-Kept"), seen[0].header("X-Kept")) << label;
        if (c.keeps_body) {
            EXPECT_EQ(seen[1].body, "text=hello+world") << label;
            EXPECT_EQ(seen[1].header("Content-Type"), "application/x-www-form-urlencoded") << label;
        } else {
            EXPECT_EQ(seen[1].body, "") << label;
            EXPECT_EQ(seen[1].header("Content-Type"), "") << label;
            EXPECT_EQ(seen[1].header("Content-Length"), "") << label;
        }
        EXPECT_EQ(server.connection_count(), 1u) << label;
    }
}

TEST(HttpRedirect, RelativeAndAbsoluteLocationsAcrossPaths) {
    TestServer server;
    server.on("GET", "/a/b/start", moved(302, "next?step=2"));
    server.on("GET", "/a/b/next", moved(301, "../up?step=3"));
    server.on("GET", "/a/up", moved(307, "/root?step=4&q=%E4%B8%AD"));
    server.on("GET", "/root", moved(308, server.url() + "/end"));
    server.on("GET", "/end", answer(200, "end", {{"Set-Cookie", "final=1"}}));

    auto first = request("GET", server.url() + "/a/b/start");
    first.query = {{"q", "x y"}};
    const http::Response reply = http::send(first);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "end");
    EXPECT_EQ(reply.cookies, (std::map<std::string, std::string>{{"final", "1"}}));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].raw_query, "q=x+y");
    EXPECT_EQ(seen[1].path, "/a/b/next");
    EXPECT_EQ(seen[1].raw_query, "step=2");
    EXPECT_EQ(seen[2].path, "/a/up");
    EXPECT_EQ(seen[3].query, (http::Pairs{{"step", "4"}, {"q", "中"}}));
    EXPECT_EQ(seen[4].path, "/end");
    EXPECT_EQ(seen[4].raw_query, "");
}

TEST(HttpRedirect, NotFollowedWithoutLocationOrForOtherStatuses) {
    TestServer server;
    server.on("GET", "/none", answer(302, "no location"));
    server.on("GET", "/300", moved(300, "/x"));
    server.on("GET", "/304", moved(304, "/x"));
    for (const char* path : {"/none", "/300", "/304"}) {
        const http::Response reply = http::send(request("GET", server.url() + path));
        EXPECT_EQ(reply.status, std::stoi(std::string(path) == "/none" ? "302" : path + 1)) << path;
    }
    EXPECT_EQ(server.request_count(), 3u);
}

TEST(HttpRedirect, HttpToHttpsKeepsTheRequestButNotTheCredentials) {
    TrustTestCa trust;
    TestServer plain;
    TestServer secure(TestServer::Tls::on);
    // The HTTPS server is named "localhost": another host name as well as another port.
    const std::string secure_url = "https://localhost:" + std::to_string(secure.port());
    plain.on("POST", "/translate", moved(308, secure_url + "/translate", {{"Set-Cookie", "plain=1"}}));
    secure.on("POST", "/translate", answer(200, "secure answer"));

    http::Request post = form_post(plain.url() + "/translate");
    post.headers.emplace_back("Authorization", "DeepL-Auth-Key s3cr3t");
    post.headers.emplace_back("Cookie", "token=s3cr3t");
    post.headers.emplace_back("Host", plain.host());
    http::Session session;
    const http::Response reply = session.send(post);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "secure answer");

    ASSERT_EQ(plain.request_count(), 1u);
    EXPECT_EQ(plain.requests()[0].header("Authorization"), "DeepL-Auth-Key s3cr3t");
    ASSERT_EQ(secure.request_count(), 1u);
    const RecordedRequest arrived = secure.requests()[0];
    EXPECT_EQ(arrived.method, "POST");
    EXPECT_EQ(arrived.body, "text=hello+world");
    EXPECT_EQ(arrived.header("Authorization"), "");
    EXPECT_EQ(arrived.header("Cookie"), "");  // neither the caller's nor the other host's cookie
    EXPECT_EQ(arrived.header("Host"), secure.host().replace(0, 9, "localhost"));
    EXPECT_EQ(session.cookies().of("127.0.0.1"), (std::map<std::string, std::string>{{"plain", "1"}}));
}

TEST(HttpRedirect, CredentialsStayOnTheSameHostAndSessionCookiesTravel) {
    TrustTestCa trust;
    for (const auto tls : {TestServer::Tls::off, TestServer::Tls::on}) {
        TestServer server(tls);
        server.on("GET", "/login", moved(302, "/home", {{"Set-Cookie", "sid=abc"}}));
        server.on("GET", "/home", moved(303, "/page", {{"Set-Cookie", "lang=zh"}}));
        server.on("GET", "/page", answer(200, "page"));

        auto first = request("GET", server.url() + "/login");
        first.headers = {{"Authorization", "Bearer t"}};
        http::Session session;
        EXPECT_EQ(session.send(first).body, "page");
        session.send(request("GET", server.url() + "/page"));
        // A plain send has no session: the cookies live only along its own redirects.
        http::send(request("GET", server.url() + "/login"));

        const auto seen = server.requests();
        ASSERT_EQ(seen.size(), 7u);
        EXPECT_EQ(seen[1].header("Cookie"), "sid=abc");
        EXPECT_EQ(seen[2].header("Cookie"), "lang=zh; sid=abc");
        for (int i : {0, 1, 2}) EXPECT_EQ(seen[i].header("Authorization"), "Bearer t") << i;
        EXPECT_EQ(seen[3].header("Cookie"), "lang=zh; sid=abc");
        EXPECT_EQ(seen[4].header("Cookie"), "");
        EXPECT_EQ(seen[5].header("Cookie"), "sid=abc");
        EXPECT_EQ(seen[6].header("Cookie"), "lang=zh; sid=abc");
        EXPECT_EQ(server.connection_count(), 1u);
    }
}

TEST(HttpRedirect, ThirtyRedirectsAreFollowedAndTheThirtyFirstFails) {
    TrustTestCa trust;
    for (const auto tls : {TestServer::Tls::off, TestServer::Tls::on}) {
        TestServer server(tls);
        server.on("GET", "/loop", moved(302, "/loop"));
        for (int i = 0; i < 30; ++i) server.on("GET", "/" + std::to_string(i), moved(301, "/" + std::to_string(i + 1)));
        server.on("GET", "/30", answer(200, "thirty"));

        EXPECT_EQ(http::send(request("GET", server.url() + "/0")).body, "thirty");
        EXPECT_EQ(server.request_count(), 31u);

        EXPECT_THROW(http::send(request("GET", server.url() + "/loop")), http::Error);
        EXPECT_EQ(server.request_count(), 31u + 31u);
    }
}

TEST(HttpRedirect, OnlyToHttpAndHttps) {
    TestServer server;
    server.on("GET", "/file", moved(302, "file:///etc/passwd"));
    server.on("GET", "/ftp", moved(302, "ftp://127.0.0.1/x"));
    EXPECT_THROW(http::send(request("GET", server.url() + "/file")), http::Error);
    EXPECT_THROW(http::send(request("GET", server.url() + "/ftp")), http::Error);
}
