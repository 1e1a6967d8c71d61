// One HTTP request over libcurl, driven through a multi handle so that the read time-out (which
// libcurl only knows in whole seconds) and Ctrl+C are checked every few tens of milliseconds. The
// multi handle lives as long as its thread: its connection cache keeps each connection open after
// its request, so the next request to the same host goes over it without a new handshake.
#include "platform/http_exchange.h"

#include "platform/http_curl.h"
#include "platform/http_sockets.h"

#include "platform/interrupt.h"
#include "platform/settings.h"

#include <curl/curl.h>

#include <chrono>
#include <future>
#include <memory>

namespace platform::http {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long one wait for socket activity may last before the time-outs and Ctrl+C are checked.
constexpr int kPollMillis = 20;
// Idle connections kept open: one per service a job talks to, with room to spare.
constexpr long kKeptConnections = 8;

// Every transfer comes through here first: a thread that comes while another opens or starts
// the library waits for it to finish.
void global_init() {
    static const CURLcode code = curl().global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) throw Error("HTTP library could not start");
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl().easy_cleanup(h); }
};
struct MultiDeleter {
    void operator()(CURLM* h) const { curl().multi_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl().slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// This thread's multi handle, whose connection cache keeps connections open between requests,
// and the sockets of those connections.
struct KeptConnections {
    KeptSockets sockets;  // outlives the multi handle, which closes the kept connections
    Multi multi;

    KeptConnections() : multi(curl().multi_init()) {
        if (!multi || curl().multi_setopt(multi.get(), CURLMOPT_MAXCONNECTS, kKeptConnections) != CURLM_OK)
            throw Error("HTTP request could not start");
    }
};

KeptConnections& kept_connections() {
    thread_local KeptConnections kept;
    return kept;
}

// Keeps the easy handle attached to the multi handle for one transfer.
class Attached {
public:
    Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (curl().multi_add_handle(multi_, easy_) != CURLM_OK) throw Error("HTTP request could not start");
    }
    ~Attached() { curl().multi_remove_handle(multi_, easy_); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

private:
    CURLM* multi_;
    CURL* easy_;
};

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

bool has_header(const Pairs& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (ascii_iequal(key, name)) return true;
    }
    return false;
}

// What the callbacks see and note during one transfer.
struct Transfer {
    Response response;
    bool discard_body = false;
    bool headers_complete = false;  // the final reply's headers have all arrived
    bool stopped_after_headers = false;
    bool interrupted = false;
    bool connected = false;
    // libcurl sends a request once more on a new connection when a kept connection closed
    // without a byte of reply; the server may have acted on the first one, so that second
    // sending is refused and the request fails as it would have on a connection of its own.
    bool resend_refused = false;
    SteadyClock::time_point last_activity = SteadyClock::now();

    void note_activity() { last_activity = SteadyClock::now(); }
};

// A status line starts a reply afresh (an interim 1xx reply's headers are dropped).
void take_status_line(Transfer& t, std::string_view line) {
    t.response.headers.clear();
    t.response.cookies.clear();
    t.response.status = 0;
    const auto space = line.find(' ');
    if (space == std::string_view::npos) return;
    long status = 0;
    for (std::size_t i = space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        status = status * 10 + (line[i] - '0');
    }
    t.response.status = status;
}

void take_cookie(Transfer& t, std::string_view value) {
    const auto pair = value.substr(0, value.find(';'));
    const auto eq = pair.find('=');
    if (eq == std::string_view::npos) return;
    const auto name = trim(pair.substr(0, eq));
    if (name.empty()) return;
    t.response.cookies[std::string(name)] = std::string(trim(pair.substr(eq + 1)));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.note_activity();
    const std::string_view raw(data, n);
    const auto line = trim(raw);
    if (raw.rfind("HTTP/", 0) == 0) {
        take_status_line(t, line);
    } else if (line.empty()) {
        // The blank line ends a header block; only a final (non-1xx) reply's block is the answer.
        if (t.response.status >= 200) {
            t.headers_complete = true;
            if (t.discard_body) {
                t.stopped_after_headers = true;
                return 0;  // stops the transfer before any of the body is read
            }
        }
    } else if ((raw.front() == ' ' || raw.front() == '\t') && !t.response.headers.empty()) {
        // An obsolete folded continuation of the previous header.
        auto& previous = t.response.headers.back().second;
        previous += ' ';
        previous += line;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
        const auto name = trim(line.substr(0, colon));
        const auto value = trim(line.substr(colon + 1));
        t.response.headers.emplace_back(std::string(name), std::string(value));
        if (ascii_iequal(name, "Set-Cookie")) take_cookie(t, value);
    }
    return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t n = size * count;
    t.note_activity();
    t.response.body.append(data, n);
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (interrupt_pending()) {
        t.interrupted = true;
        return 1;
    }
    return 0;
}

// Called once the connection (TLS included) is up, just before the request goes out; a second
// call within one transfer is libcurl sending the request again.
int on_connected(void* user, char*, char*, int, int) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.connected) {
        t.resend_refused = true;
        return CURL_PREREQFUNC_ABORT;
    }
    t.connected = true;
    t.note_activity();
    return CURL_PREREQFUNC_OK;
}

template <typename T>
void set(CURL* easy, CURLoption option, T value) {
    if (curl().easy_setopt(easy, option, value) != CURLE_OK) throw Error("HTTP request could not be set up");
}

// Given headers in order; curl's own Content-Type and Expect are suppressed unless given.
List header_list(const Request& request) {
    List list;
    auto add = [&](const std::string& line) {
        curl_slist* grown = curl().slist_append(list.get(), line.c_str());
        if (!grown) throw Error("HTTP request could not be set up");
        (void)list.release();
        list.reset(grown);
    };
    for (const auto& [name, value] : request.headers) {
        // "Name;" is how curl sends a header with an empty value ("Name:" would remove it).
        add(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!has_header(request.headers, "Expect")) add("Expect:");
    const bool sends_body = request.method != "GET" || request.body;
    if (sends_body && !has_header(request.headers, "Content-Type")) add("Content-Type:");
    return list;
}

void configure(CURL* easy, const Request& request, const std::string& url, curl_slist* headers, Transfer& t,
               char* error_buffer) {
    set(easy, CURLOPT_URL, url.c_str());
    set(easy, CURLOPT_NOSIGNAL, 1L);
    set(easy, CURLOPT_FOLLOWLOCATION, 0L);  // send() follows redirects itself, hop by hop
    set(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    set(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    set(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const auto& ca = settings().ca_bundle; !ca.empty()) set(easy, CURLOPT_CAINFO, ca.c_str());
    set(easy, CURLOPT_ERRORBUFFER, error_buffer);
    set(easy, CURLOPT_HTTPHEADER, headers);
    // A caller that asks for compressed replies gets them decoded.
    if (has_header(request.headers, "Accept-Encoding")) set(easy, CURLOPT_ACCEPT_ENCODING, "");

    if (request.method == "GET" && !request.body) {
        set(easy, CURLOPT_HTTPGET, 1L);
    } else {
        // No body still sends "Content-Length: 0".
        const char* data = request.body ? request.body->data() : "";
        const auto size = static_cast<curl_off_t>(request.body ? request.body->size() : 0);
        set(easy, CURLOPT_POST, 1L);
        set(easy, CURLOPT_POSTFIELDSIZE_LARGE, size);
        set(easy, CURLOPT_POSTFIELDS, data);
        if (request.method != "POST") set(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.connect_timeout > 0) {
        set(easy, CURLOPT_CONNECTTIMEOUT_MS, std::max(1L, static_cast<long>(request.connect_timeout * 1000)));
    }

    set(easy, CURLOPT_HEADERFUNCTION, on_header);
    set(easy, CURLOPT_HEADERDATA, &t);
    set(easy, CURLOPT_WRITEFUNCTION, on_body);
    set(easy, CURLOPT_WRITEDATA, &t);
    set(easy, CURLOPT_NOPROGRESS, 0L);
    set(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    set(easy, CURLOPT_XFERINFODATA, &t);
    set(easy, CURLOPT_PREREQFUNCTION, on_connected);
    set(easy, CURLOPT_PREREQDATA, &t);
}

enum class Outcome { finished, read_timeout, interrupted };

// Runs the transfer to its end; the curl result is left in `result` when it finished.
Outcome run(CURLM* multi, CURL* easy, Transfer& t, double read_timeout, CURLcode& result) {
    const Attached attached(multi, easy);
    const auto limit = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(read_timeout));
    curl_off_t uploaded = 0;
    for (;;) {
        int running = 0;
        if (curl().multi_perform(multi, &running) != CURLM_OK) throw Error("HTTP transfer failed");
        if (running == 0) break;
        if (interrupt_pending()) return Outcome::interrupted;
        // Bytes going out count as life too, so a long upload is not taken for a silent server.
        curl_off_t sent = 0;
        if (curl().easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &sent) == CURLE_OK && sent != uploaded) {
            uploaded = sent;
            t.note_activity();
        }
        if (read_timeout > 0 && t.connected && SteadyClock::now() - t.last_activity > limit) {
            return Outcome::read_timeout;
        }
        if (curl().multi_poll(multi, nullptr, 0, kPollMillis, nullptr) != CURLM_OK) throw Error("HTTP transfer failed");
    }
    result = CURLE_OK;
    int left = 0;
    while (CURLMsg* msg = curl().multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) result = msg->data.result;
    }
    return Outcome::finished;
}

// A short description of a failure: curl's own text names at most the host, never what was sent.
std::string describe(CURLcode code, const char* error_buffer) {
    std::string text = error_buffer[0] ? error_buffer : curl().easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return "HTTP request failed: " + text;
}

}  // namespace

std::string full_url(const Request& request) {
    if (request.query.empty()) return request.url;
    const char joint = request.url.find('?') == std::string::npos ? '?' : '&';
    return request.url + joint + form_encode(request.query);
}

void start_early() {
    static std::future<void> started = std::async(std::launch::async, [] {
        try {
            global_init();
        } catch (const Error&) {
            // the first request fails the same way
        }
    });
}

Response exchange(const Request& request) {
    global_init();
    check_interrupt();

    Easy easy(curl().easy_init());
    if (!easy) throw Error("HTTP request could not start");
    KeptConnections& kept = kept_connections();
    kept.sockets.watch(easy.get());
    kept.sockets.shut_the_closed(kept.multi.get());
    CURLM* multi = kept.multi.get();

    Transfer t;
    t.discard_body = request.discard_body;
    const std::string url = full_url(request);
    const List headers = header_list(request);
    char error_buffer[CURL_ERROR_SIZE] = {};
    configure(easy.get(), request, url, headers.get(), t, error_buffer);

    CURLcode result = CURLE_OK;
    const Outcome outcome = run(multi, easy.get(), t, request.read_timeout, result);
    if (outcome == Outcome::interrupted || t.interrupted ||
        (result == CURLE_ABORTED_BY_CALLBACK && !t.resend_refused)) {
        check_interrupt();
        throw Interrupted();
    }
    if (t.resend_refused) throw Error("HTTP request failed: the connection closed before any reply");
    if (outcome == Outcome::read_timeout) throw ReadTimeout("HTTP request failed: no data from the server in time");
    if (t.stopped_after_headers && (result == CURLE_WRITE_ERROR || result == CURLE_OK)) {
        t.response.body.clear();
        return std::move(t.response);
    }
    if (result == CURLE_OPERATION_TIMEDOUT) {
        // Only the connect time-out is given to curl; the read time-out is ours.
        throw ConnectTimeout("HTTP request failed: no connection in time");
    }
    if (result != CURLE_OK) throw Error(describe(result, error_buffer));
    if (t.response.status == 0) {
        long status = 0;
        curl().easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        t.response.status = status;
    }
    return std::move(t.response);
}

}  // namespace platform::http
