// HTTP through libcurl as built for Windows, against a plain server on loopback inside the test.
#include "platform/http.h"
#include "platform/interrupt.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace http = platform::http;

namespace {

// A loopback server: /echo answers with the query, a header and the body it got, and sets a
// cookie; /stall waits two seconds before it answers.
class LoopbackServer {
public:
    LoopbackServer() {
        server_.Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", "sid=abc; Path=/");
            // Echoes the decoded q parameter and the X-Test header; a missing one gives an empty
            // string.
            res.set_content("q=" + req.get_param_value("q") + " h=" + req.get_header_value("X-Test"), "text/plain");
        });
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            // 201 rather than the default 200 shows that send passes the real status through.
            res.status = 201;
            res.set_content(req.body, "text/plain");
        });
        server_.Get("/stall", [](const httplib::Request&, httplib::Response& res) {
            // Two seconds is longer than both the 0.5 s read timeout and the 1.5 s bound the
            // interrupt test checks.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            res.set_content("late", "text/plain");
        });
        // Binds to a free port on loopback only; url() builds addresses from the port chosen here.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // Listening runs on its own thread; the constructor then waits until it is running so no
        // request races the server's startup.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~LoopbackServer() {
        // stop makes listen_after_bind return, which lets the join end.
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

TEST(WindowsHttp, GetAndPostWithQueryHeadersBodyAndCookies) {
    LoopbackServer server;
    http::Request get;
    get.url = server.url("/echo");
    // The value holds a blank, '&' and non-ASCII text; the echo matching it whole shows send
    // percent-encodes it, since a raw '&' would split it into two parameters.
    get.query = {{"q", "论文 a&b"}};
    get.headers = {{"X-Test", "yes"}};
    const http::Response got = http::send(get);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, "q=论文 a&b h=yes");
    // Only the cookie's name and value are kept; "Path=/" is not part of the value.
    EXPECT_EQ(got.cookies.at("sid"), "abc");

    http::Request post;
    post.method = "POST";
    post.url = server.url("/echo");
    // The body goes out as given, already encoded, and is not encoded again.
    post.body = "text=%E8%AE%BA";
    const http::Response posted = http::send(post);
    EXPECT_EQ(posted.status, 201);
    EXPECT_EQ(posted.body, "text=%E8%AE%BA");
}

TEST(WindowsHttp, ASilentServerIsAReadTimeoutAndCtrlCAbortsTheTransfer) {
    LoopbackServer server;
    http::Request slow;
    slow.url = server.url("/stall");
    slow.read_timeout = 0.5;
    EXPECT_THROW(http::send(slow), http::ReadTimeout);

    slow.read_timeout = 0;
    // Clears any interrupt left from earlier, which would otherwise abort this request at once.
    platform::clear_interrupt();
    std::thread ctrl_c([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        platform::request_interrupt();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(http::send(slow), platform::Interrupted);
    // Ending well before the 2 s stall shows the transfer was aborted, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    ctrl_c.join();
}

}  // namespace
