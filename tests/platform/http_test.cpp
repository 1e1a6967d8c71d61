#include "platform/http.h"
#include "platform/interrupt.h"
#include "platform/settings.h"
#include "support/loopback_listener.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <map>
#include <thread>
#include <vector>

namespace http = platform::http;
using testing_support::RecordedRequest;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

http::Request get(const std::string& url) { return testing_support::get_request(url); }

Reply reply(int status, std::string body, http::Pairs headers = {}) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A loopback listener that never accepts, with its queue filled by connections of our own, so
// that the kernel drops further connection attempts and a client waits for its time-out.
class FullBacklog {
public:
    FullBacklog() {
        listener_ = testing_support::listen_on_loopback(0, port_);
        if (listener_ < 0) return;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        for (int i = 0; i < 8 && !full_; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0) return;
            fillers_.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) continue;
            if (errno != EINPROGRESS) return;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 150) == 0) full_ = true;  // this one hangs: the queue is full
        }
    }
    ~FullBacklog() {
        for (int fd : fillers_) ::close(fd);
        if (listener_ >= 0) ::close(listener_);
    }
    bool full() const { return full_; }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    bool full_ = false;
    std::vector<int> fillers_;
};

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

TEST(Http, CookiesFromEverySetCookieAndTheSessionSendsThemBack) {
    TestServer server;
    server.on("GET", "/login", reply(200, "", {{"Set-Cookie", "sid=abc123; Path=/; HttpOnly"}, {"Set-Cookie", "lang=zh"}}));
    server.on("GET", "/again", reply(200, "", {{"Set-Cookie", "lang=en; Max-Age=60"}}));
    server.on("GET", "/page", reply(200, "page"));

    const auto plain = http::send(get(server.url() + "/login"));
    EXPECT_EQ(plain.cookies, (std::map<std::string, std::string>{{"sid", "abc123"}, {"lang", "zh"}}));

    http::Session session;
    session.send(get(server.url() + "/login"));
    session.send(get(server.url() + "/again"));
    auto request = get(server.url() + "/page");
    request.headers = {{"X-Given", "yes"}};
    session.send(request);
    EXPECT_EQ(session.cookies().of("127.0.0.1"), (std::map<std::string, std::string>{{"sid", "abc123"}, {"lang", "en"}}));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].header("Cookie"), "");  // a session's first request has nothing to send
    EXPECT_EQ(seen[2].header("Cookie"), "lang=zh; sid=abc123");
    EXPECT_EQ(seen[3].header("Cookie"), "lang=en; sid=abc123");
    EXPECT_EQ(seen[3].header("X-Given"), "yes");
}

TEST(Http, DiscardBodyStopsAfterTheHeaders) {
    TestServer server;
    server.on("GET", "/big", reply(200, std::string(1 << 20, 'x'), {{"X-Kind", "big"}}));
    auto request = get(server.url() + "/big");
    request.discard_body = true;
    const auto response = http::send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("X-Kind"), "big");
    EXPECT_EQ(response.body, "");
}

TEST(Http, RefusedConnectionIsAnError) {
    // A port bound but not listening refuses connections, and stays ours for the whole test.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";

    auto request = get(url);
    request.query = {{"secret", "s3cr3t-query"}};
    request.headers = {{"Authorization", "Bearer s3cr3t-header"}};
    try {
        http::send(request);
        ADD_FAILURE() << "no error";
    } catch (const http::ConnectTimeout&) {
        ADD_FAILURE() << "a refusal is not a time-out";
    } catch (const http::Error& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("s3cr3t"), std::string::npos) << what;
    }
    ::close(fd);
}

TEST(Http, ReadTimeoutComesOnlyAfterThatLongASilence) {
    TestServer server;
    Reply silent = reply(200, "late");
    silent.delay_seconds = 3;
    server.on("GET", "/silent", silent);
    Reply prompt = reply(200, "soon");
    prompt.delay_seconds = 0.2;
    server.on("GET", "/prompt", prompt);

    auto request = get(server.url() + "/silent");
    request.read_timeout = 0.4;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http::send(request), http::ReadTimeout);
    const double took = seconds_since(start);
    EXPECT_GE(took, 0.4);
    EXPECT_LT(took, 2.5);  // before the server would answer

    request.url = server.url() + "/prompt";
    EXPECT_EQ(http::send(request).body, "soon");
}

TEST(Http, FullListenBacklogGivesConnectTimeout) {
    FullBacklog listener;
    if (!listener.full()) GTEST_SKIP() << "this system accepts every connection on loopback";

    auto request = get("http://127.0.0.1:" + std::to_string(listener.port()) + "/x");
    request.connect_timeout = 0.3;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http::send(request), http::ConnectTimeout);
    EXPECT_LT(seconds_since(start), 5.0);
}

TEST(Http, UntrustedCertificateIsAnError) {
    TestServer server(TestServer::Tls::on);
    server.on("GET", "/s", reply(200, "secure"));
    platform::Settings s;
    s.ca_bundle = "";  // the system's CAs do not know the test CA
    platform::ScopedSettings scoped(s);
    try {
        http::send(get(server.url() + "/s"));
        ADD_FAILURE() << "no error";
    } catch (const http::ConnectTimeout&) {
        ADD_FAILURE() << "not a time-out";
    } catch (const http::ReadTimeout&) {
        ADD_FAILURE() << "not a time-out";
    } catch (const http::Error&) {
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(Http, CtrlCAbortsASlowRequest) {
    TestServer server;
    Reply slow = reply(200, "late");
    slow.delay_seconds = 5;
    server.on("GET", "/slow", slow);

    platform::clear_interrupt();
    std::thread presser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        platform::request_interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http::send(get(server.url() + "/slow")), platform::Interrupted);
    const double took = seconds_since(start);
    presser.join();
    EXPECT_LT(took, 4.0);  // before the server would answer
    EXPECT_FALSE(platform::interrupt_pending());
}

TEST(FormEncode, KeepsUnreservedAndEncodesEverythingElse) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"a b", "a+b"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"/", "%2F"},
        {"中文", "%E4%B8%AD%E6%96%87"},
        {"&", "%26"},
        {"=", "%3D"},
        {"+", "%2B"},
        {"%", "%25"},
        {"\n", "%0A"},
        {"*", "%2A"},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(http::form_encode(text), encoded) << text;
    EXPECT_EQ(http::form_encode(http::Pairs{{"b", "1 2"}, {"a", ""}, {"k=", "&"}}), "b=1+2&a=&k%3D=%26");
    EXPECT_EQ(http::form_encode(http::Pairs{}), "");
}
