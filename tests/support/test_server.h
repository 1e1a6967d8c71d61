// Loopback HTTP and HTTPS servers for tests (cpp-httplib on 127.0.0.1, a free port): each
// request is recorded and answered by the handler the test installs for its method and path, and
// accepted connections are counted. Connections are kept alive between requests, as services do.
#pragma once

#include "platform/http.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testing_support {

struct RecordedRequest {
    std::string method;
    std::string path;                 // without the query
    std::string raw_query;            // exactly as sent, without "?"
    platform::http::Pairs query;      // decoded, in the order sent
    platform::http::Pairs headers;    // as received
    std::string body;
    // The first header of that name (case-insensitive), or "".
    std::string header(const std::string& name) const;
};

struct Reply {
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    platform::http::Pairs headers;    // extra headers, e.g. Set-Cookie
    double delay_seconds = 0;         // wait this long before answering (for read time-outs)
};

class TestServer {
public:
    enum class Tls { off, on };
    // The server ends a connection that stays idle for `idle_seconds`.
    explicit TestServer(Tls tls = Tls::off, int idle_seconds = 5);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    using Handler = std::function<Reply(const RecordedRequest&)>;
    // Answers METHOD PATH with the handler; anything unhandled gets 404.
    void on(const std::string& method, const std::string& path, Handler handler);
    // Shorthand for a fixed reply.
    void on(const std::string& method, const std::string& path, Reply reply);

    int port() const;
    std::string host() const;   // "127.0.0.1:PORT", the form the host settings take
    std::string url() const;    // "http://127.0.0.1:PORT" or "https://..."

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;
    // Connections accepted so far (for TLS, handshakes that failed included).
    std::size_t connection_count() const;
    // From now on the server ends every connection after this many requests (0: never), saying
    // so in the last reply's "Connection: close".
    void close_connections_after(std::size_t requests);
    // From now on every new connection waits this long before the server takes it up (TLS
    // handshake included), the way a distant server's first round trips cost time.
    void delay_new_connections(double seconds);

    // The throw-away CA that signed the TLS servers' certificate (for Settings::ca_bundle). On
    // Windows there are no TLS test servers (the constructor throws for Tls::on) and this is "".
    static std::string ca_file();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A GET of url with 5-second connect and read time-outs, for tests of the HTTP layer.
inline platform::http::Request get_request(const std::string& url) {
    platform::http::Request r;
    r.url = url;
    r.connect_timeout = 5;
    r.read_timeout = 5;
    return r;
}

}  // namespace testing_support
