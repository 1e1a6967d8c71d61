#include "support/test_server.h"

#include <httplib.h>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

namespace fs = std::filesystem;

bool iequal(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// httplib parses multipart bodies itself and then drops the raw bytes; a pre-routing hook hides
// the content type under this name so the body arrives whole, and recording puts it back.
constexpr const char* kHiddenContentType = "X-Test-Server-Content-Type";

// Headers httplib adds to a request on its own.
bool is_local_header(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT" ||
           name == kHiddenContentType;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

platform::http::Pairs decode_query(const std::string& raw) {
    platform::http::Pairs pairs;
    std::size_t start = 0;
    while (start <= raw.size()) {
        const auto end = std::min(raw.find('&', start), raw.size());
        const std::string part = raw.substr(start, end - start);
        if (!part.empty()) {
            const auto eq = part.find('=');
            if (eq == std::string::npos) {
                pairs.emplace_back(form_decode(part), "");
            } else {
                pairs.emplace_back(form_decode(part.substr(0, eq)), form_decode(part.substr(eq + 1)));
            }
        }
        start = end + 1;
    }
    return pairs;
}

RecordedRequest record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    const auto question = req.target.find('?');
    r.path = req.path;
    r.raw_query = question == std::string::npos ? "" : req.target.substr(question + 1);
    r.query = decode_query(r.raw_query);
    for (const auto& [name, value] : req.headers) {
        if (is_local_header(name)) continue;
        r.headers.emplace_back(name, value);
    }
    if (req.has_header(kHiddenContentType)) {
        for (auto& [name, value] : r.headers) {
            if (iequal(name, "Content-Type")) value = req.get_header_value(kHiddenContentType);
        }
    }
    r.body = req.body;
    return r;
}

#ifndef _WIN32
// A throw-away CA and a certificate for 127.0.0.1 and localhost signed by it, made once per
// process with the openssl command line and removed at exit.
class Certificates {
public:
    Certificates() {
        char pattern[] = "/tmp/velmo-test-tls-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("cannot make a folder for test certificates");
        dir_ = pattern;
        std::ofstream(dir_ / "server.ext") << "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
                                              "basicConstraints=CA:FALSE\n"
                                              "keyUsage=critical,digitalSignature,keyEncipherment\n"
                                              "extendedKeyUsage=serverAuth\n";
        const std::string d = dir_.string();
        const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
        run("openssl req -x509" + key + " -keyout " + d + "/ca.key -out " + d +
            "/ca.pem -days 30 -subj '/CN=velmo test CA'"
            " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
        run("openssl req" + key + " -keyout " + d + "/server.key -out " + d + "/server.csr -subj '/CN=localhost'");
        run("openssl x509 -req -in " + d + "/server.csr -CA " + d + "/ca.pem -CAkey " + d + "/ca.key -CAcreateserial -out " +
            d + "/server.pem -days 30 -extfile " + d + "/server.ext");
    }
    ~Certificates() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string ca() const { return (dir_ / "ca.pem").string(); }
    std::string cert() const { return (dir_ / "server.pem").string(); }
    std::string key() const { return (dir_ / "server.key").string(); }

private:
    static void run(const std::string& command) {
        if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
            throw std::runtime_error("openssl failed to make test certificates");
        }
    }
    fs::path dir_;
};

const Certificates& certificates() {
    static const Certificates certs;
    return certs;
}
#endif

// The pool that runs a server's connections, counting them: the server hands it one task per
// connection it accepts.
class CountingPool : public httplib::TaskQueue {
public:
    CountingPool(std::atomic<std::size_t>& accepted, const std::atomic<double>& delay)
        : accepted_(accepted), delay_(delay) {}
    void enqueue(std::function<void()> task) override {
        ++accepted_;
        const double delay = delay_;
        if (delay > 0) {
            task = [delay, task = std::move(task)] {
                std::this_thread::sleep_for(std::chrono::duration<double>(delay));
                task();
            };
        }
        pool_.enqueue(std::move(task));
    }
    void shutdown() override { pool_.shutdown(); }

private:
    std::atomic<std::size_t>& accepted_;
    const std::atomic<double>& delay_;
    httplib::ThreadPool pool_{CPPHTTPLIB_THREAD_POOL_COUNT};
};

// Ends, from our side, every connection that this process accepted on `port`. A server thread
// waiting on an idle kept-alive connection would otherwise stop only after the keep-alive
// time-out, and clients keep their connections open.
void shut_connections_on(int port) {
#ifdef _WIN32
    // Windows lists no open sockets of a process: an idle connection ends at the keep-alive time-out.
    (void)port;
#else
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", ec)) {
        int fd = -1;
        try {
            fd = std::stoi(entry.path().filename().string());
        } catch (const std::exception&) {
            continue;
        }
        sockaddr_storage local{}, peer{};
        socklen_t local_len = sizeof local, peer_len = sizeof peer;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 || local.ss_family != AF_INET ||
            ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port) != port ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) {
            continue;  // not a socket, another port, or the listener itself
        }
        ::shutdown(fd, SHUT_RDWR);
    }
#endif
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (iequal(key, name)) return value;
    }
    return "";
}

struct TestServer::Impl {
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    int port = 0;
    bool tls = false;

    mutable std::mutex mutex;
    std::vector<RecordedRequest> requests;
    std::map<std::pair<std::string, std::string>, Handler> handlers;
    std::atomic<std::size_t> connections{0};
    std::atomic<double> connection_delay{0};
    std::size_t close_after = 0;                     // requests per connection; 0: no limit
    std::map<std::string, std::size_t> per_client;   // requests so far by client address and port

    // Ends delayed replies early when the server stops.
    std::mutex stop_mutex;
    std::condition_variable stop_cv;
    bool stopping = false;

    void serve(const httplib::Request& req, httplib::Response& res) {
        RecordedRequest r = record(req);
        Handler handler;
        bool last_on_connection = false;
        {
            std::lock_guard lock(mutex);
            requests.push_back(r);
            if (auto it = handlers.find({r.method, r.path}); it != handlers.end()) handler = it->second;
            // A client's address and port name its connection while that connection lasts.
            const std::size_t served = ++per_client[req.remote_addr + " " + std::to_string(req.remote_port)];
            last_on_connection = close_after > 0 && served % close_after == 0;
        }
        if (last_on_connection) res.set_header("Connection", "close");
        if (!handler) {
            res.status = 404;
            return;
        }
        const Reply reply = handler(r);
        if (reply.delay_seconds > 0) {
            std::unique_lock lock(stop_mutex);
            stop_cv.wait_for(lock, std::chrono::duration<double>(reply.delay_seconds), [&] { return stopping; });
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        if (reply.content_type.empty()) {
            res.body = reply.body;
        } else {
            res.set_content(reply.body, reply.content_type.c_str());
        }
    }
};

TestServer::TestServer(Tls tls, int idle_seconds) : impl_(std::make_unique<Impl>()) {
    impl_->tls = tls == Tls::on;
    if (impl_->tls) {
#ifdef _WIN32
        // The Windows tests are built without OpenSSL, which cpp-httplib's TLS server needs.
        throw std::runtime_error("no TLS test servers on Windows");
#else
        const auto& certs = certificates();
        impl_->server = std::make_unique<httplib::SSLServer>(certs.cert().c_str(), certs.key().c_str());
#endif
    } else {
        impl_->server = std::make_unique<httplib::Server>();
    }
    auto& server = *impl_->server;
    // The server owns and deletes the pool it is given.
    server.new_task_queue = [impl = impl_.get()] { return new CountingPool(impl->connections, impl->connection_delay); };
    if (!server.is_valid()) throw std::runtime_error("test server could not be set up");
    server.set_keep_alive_timeout(idle_seconds);
    // Replies go out in more than one write; without this a kept-alive connection waits for the
    // client's delayed acknowledgement between them.
    server.set_tcp_nodelay(true);
    // No limit of its own on requests per connection: close_connections_after() sets one.
    server.set_keep_alive_max_count(1000000);
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        // The request object is not const in the server; only the hook's view of it is.
        auto& writable = const_cast<httplib::Request&>(req);
        const std::string type = req.get_header_value("Content-Type");
        if (type.rfind("multipart/", 0) == 0) {
            writable.headers.erase("Content-Type");
            writable.set_header(kHiddenContentType, type);
            writable.set_header("Content-Type", "application/octet-stream");
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    Impl* impl = impl_.get();
    auto handler = [impl](const httplib::Request& req, httplib::Response& res) { impl->serve(req, res); };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);

    impl_->port = server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("test server could not bind to a port");
    impl_->thread = std::thread([impl] { impl->server->listen_after_bind(); });
    // stop() only works once the server runs, so wait for that before handing it out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server.is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TestServer::~TestServer() {
    {
        std::lock_guard lock(impl_->stop_mutex);
        impl_->stopping = true;
    }
    impl_->stop_cv.notify_all();
    impl_->server->stop();
    shut_connections_on(impl_->port);
    if (impl_->thread.joinable()) impl_->thread.join();
}

void TestServer::on(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->handlers[{method, path}] = std::move(handler);
}

void TestServer::on(const std::string& method, const std::string& path, Reply reply) {
    on(method, path, [reply](const RecordedRequest&) { return reply; });
}

int TestServer::port() const { return impl_->port; }

std::string TestServer::host() const { return "127.0.0.1:" + std::to_string(impl_->port); }

std::string TestServer::url() const { return (impl_->tls ? "https://" : "http://") + host(); }

std::vector<RecordedRequest> TestServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t TestServer::request_count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests.size();
}

std::size_t TestServer::connection_count() const { return impl_->connections; }

void TestServer::close_connections_after(std::size_t requests) {
    std::lock_guard lock(impl_->mutex);
    impl_->close_after = requests;
}

void TestServer::delay_new_connections(double seconds) { impl_->connection_delay = seconds; }

#ifdef _WIN32
std::string TestServer::ca_file() { return ""; }  // no TLS servers: the system's store
#else
std::string TestServer::ca_file() { return certificates().ca(); }
#endif

}  // namespace testing_support
