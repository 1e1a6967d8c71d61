// Kept-alive connections: one per host across requests, a new one when the server has closed the
// old, and never a second sending of a request the server dropped.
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

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace http = platform::http;
using testing_support::Reply;
using testing_support::TestServer;

namespace {

http::Request get(const std::string& url) { return testing_support::get_request(url); }

http::Request post(const std::string& url, std::string body) {
    http::Request r = get(url);
    r.method = "POST";
    r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    r.body = std::move(body);
    return r;
}

Reply ok(std::string body = "ok", http::Pairs headers = {}) {
    Reply r;
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
}

// A loopback HTTP server on bare sockets for what cpp-httplib will not do: the n-th connection
// it accepts answers as many requests as scripts[n] says, then reads one more request when
// `drop_next` is set, and closes without a word.
class ScriptedServer {
public:
    struct Script {
        int answers = 1;
        bool drop_next = false;
    };

    explicit ScriptedServer(std::vector<Script> scripts) : scripts_(std::move(scripts)) {
        listener_ = testing_support::listen_on_loopback(8, port_);
        if (listener_ < 0) throw std::runtime_error("scripted server could not listen");
        thread_ = std::thread([this] { serve(); });
    }
    ~ScriptedServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::size_t connections() const { return connections_; }
    std::size_t requests() const { return requests_; }
    // Waits until the server has closed `n` connections.
    void wait_closed(std::size_t n) {
        std::unique_lock lock(mutex_);
        closed_cv_.wait_for(lock, std::chrono::seconds(5), [&] { return closed_ >= n; });
    }

private:
    bool readable(int fd) const {
        pollfd p{fd, POLLIN, 0};
        while (!stop_) {
            if (::poll(&p, 1, 20) > 0) return true;
        }
        return false;
    }

    // Reads one request (headers and a Content-Length body); false when the client went away.
    bool read_request(int fd) {
        std::string data;
        char buffer[4096];
        std::size_t header_end = std::string::npos;
        std::size_t length = 0;
        while (header_end == std::string::npos || data.size() < header_end + 4 + length) {
            if (!readable(fd)) return false;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            data.append(buffer, static_cast<std::size_t>(n));
            if (header_end == std::string::npos && (header_end = data.find("\r\n\r\n")) != std::string::npos) {
                if (const auto at = data.find("Content-Length: "); at != std::string::npos && at < header_end) {
                    length = std::stoul(data.substr(at + 16));
                }
            }
        }
        ++requests_;
        return true;
    }

    void serve() {
        while (readable(listener_)) {
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) continue;
            const Script script = connections_ < scripts_.size() ? scripts_[connections_] : Script{};
            ++connections_;
            static const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            bool alive = true;
            for (int i = 0; alive && i < script.answers; ++i) {
                alive = read_request(fd) && ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) > 0;
            }
            if (alive && script.drop_next) read_request(fd);
            ::close(fd);
            {
                std::lock_guard lock(mutex_);
                ++closed_;
            }
            closed_cv_.notify_all();
        }
    }

    std::vector<Script> scripts_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> connections_{0};
    std::atomic<std::size_t> requests_{0};
    std::mutex mutex_;
    std::condition_variable closed_cv_;
    std::size_t closed_ = 0;
};

class HttpConnections : public ::testing::TestWithParam<TestServer::Tls> {
protected:
    HttpConnections() {
        platform::Settings s;
        s.ca_bundle = TestServer::ca_file();
        settings_.emplace(s);
    }
    std::optional<platform::ScopedSettings> settings_;
};

}  // namespace

TEST_P(HttpConnections, RequestsToOneHostShareOneConnection) {
    TestServer a(GetParam());
    TestServer b(GetParam());
    for (TestServer* s : {&a, &b}) {
        s->on("GET", "/g", ok("got"));
        s->on("POST", "/p", ok("posted"));
    }
    // Interleaved, with an error status and a session in between: still one connection per host.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(http::send(get(a.url() + "/g")).body, "got");
        EXPECT_EQ(http::send(post(b.url() + "/p", "q=" + std::to_string(round))).body, "posted");
        EXPECT_EQ(http::send(get(a.url() + "/missing")).status, 404);
        http::Session session;
        EXPECT_EQ(session.send(post(a.url() + "/p", "x=1")).body, "posted");
    }
    EXPECT_EQ(a.request_count(), 9u);
    EXPECT_EQ(b.request_count(), 3u);
    EXPECT_EQ(a.connection_count(), 1u);
    EXPECT_EQ(b.connection_count(), 1u);
    EXPECT_EQ(b.requests()[2].body, "q=2");
}

TEST_P(HttpConnections, AServerThatClosesGetsANewConnectionForTheNextRequest) {
    TestServer server(GetParam());
    server.on("POST", "/p", ok());
    server.close_connections_after(2);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(http::send(post(server.url() + "/p", "n=" + std::to_string(i))).body, "ok");
    EXPECT_EQ(server.request_count(), 5u);
    EXPECT_EQ(server.connection_count(), 3u);
}

TEST_P(HttpConnections, AnIdleConnectionTheServerTimedOutIsReplacedWithoutAFailure) {
    TestServer server(GetParam(), /*idle_seconds=*/1);
    server.on("POST", "/p", ok());
    EXPECT_EQ(http::send(post(server.url() + "/p", "n=1")).body, "ok");
    // The server ends connections idle for a second; over TLS it sends its closing alert first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(http::send(post(server.url() + "/p", "n=2")).body, "ok");
    EXPECT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.connection_count(), 2u);
}

TEST_P(HttpConnections, CookiesOfOneSessionDoNotReachTheNextOverTheSameConnection) {
    TestServer server(GetParam());
    server.on("GET", "/set", ok("", {{"Set-Cookie", "sid=first; Path=/"}}));
    server.on("GET", "/page", ok());
    {
        http::Session first;
        first.send(get(server.url() + "/set"));
        first.send(get(server.url() + "/page"));
    }
    http::Session second;
    second.send(get(server.url() + "/page"));
    http::send(get(server.url() + "/page"));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[1].header("Cookie"), "sid=first");
    EXPECT_EQ(seen[2].header("Cookie"), "");
    EXPECT_EQ(seen[3].header("Cookie"), "");
    EXPECT_EQ(server.connection_count(), 1u);
}

TEST_P(HttpConnections, AnAbortedTransferLeavesTheNextRequestAFreshConnection) {
    TestServer server(GetParam());
    Reply slow = ok("late");
    slow.delay_seconds = 3;
    server.on("GET", "/slow", slow);
    server.on("GET", "/fast", ok("fast"));
    EXPECT_EQ(http::send(get(server.url() + "/fast")).body, "fast");
    auto request = get(server.url() + "/slow");
    request.read_timeout = 0.3;
    EXPECT_THROW(http::send(request), http::ReadTimeout);
    // The late reply must not be taken for the answer to the next request.
    EXPECT_EQ(http::send(get(server.url() + "/fast")).body, "fast");
    EXPECT_EQ(server.connection_count(), 2u);
}

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, HttpConnections, ::testing::Values(TestServer::Tls::off, TestServer::Tls::on),
                         [](const auto& info) { return info.param == TestServer::Tls::on ? "Https" : "Http"; });

TEST(HttpConnections, AConnectionTheServerClosedWhileIdleIsReplacedWithoutAFailure) {
    // The first connection answers once and is closed by the server without notice.
    ScriptedServer server({{.answers = 1}, {.answers = 2}});
    EXPECT_EQ(http::send(post(server.url() + "/p", "a=1")).body, "ok");
    server.wait_closed(1);
    EXPECT_EQ(http::send(post(server.url() + "/p", "a=2")).body, "ok");
    EXPECT_EQ(http::send(post(server.url() + "/p", "a=3")).body, "ok");
    EXPECT_EQ(server.requests(), 3u);
    EXPECT_EQ(server.connections(), 2u);
}

TEST(HttpConnections, ARequestTheServerDroppedUnansweredIsNotSentAgain) {
    // The first connection answers once, reads the second request and closes without a reply.
    ScriptedServer server({{.answers = 1, .drop_next = true}});
    EXPECT_EQ(http::send(post(server.url() + "/p", "a=1")).body, "ok");
    try {
        http::send(post(server.url() + "/p", "a=2"));
        ADD_FAILURE() << "no error";
    } catch (const platform::Interrupted&) {
        ADD_FAILURE() << "not an interrupt";
    } catch (const http::ReadTimeout&) {
        ADD_FAILURE() << "not a time-out";
    } catch (const http::Error&) {
    }
    server.wait_closed(1);
    EXPECT_EQ(server.requests(), 2u);
    // The next request goes out normally on a new connection.
    EXPECT_EQ(http::send(post(server.url() + "/p", "a=3")).body, "ok");
    EXPECT_EQ(server.requests(), 3u);
}
