// HTTP requests over libcurl. Certificates are verified (Settings::ca_bundle may name the CA file
// to trust instead of the system's); Ctrl+C aborts a transfer with platform::Interrupted.
// Redirects are followed the way the common Python client does: at most 30; 301 after a POST and
// 302 and 303 after anything but HEAD go on as a GET without the body, 307 and 308 keep method and
// body; Authorization, Cookie and Host given by the caller are not sent on to another host.
// Connections stay open between requests of one thread and are used again for the same host, so
// a series of requests to one service makes one connection and one TLS handshake.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::http {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Any failure of a request other than the two time-outs.
struct Error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// No connection within the connect time-out.
struct ConnectTimeout : Error {
    using Error::Error;
};
// Connected, but the server sent nothing for longer than the read time-out.
struct ReadTimeout : Error {
    using Error::Error;
};

struct Request {
    std::string method = "GET";          // "GET" or "POST"
    std::string url;                     // scheme, host, port and path; no query
    Pairs query;                         // appended as ?k=v&... with form_encode, in this order
    Pairs headers;                       // sent in this order
    std::optional<std::string> body;     // POST body as bytes; absent: no body
    double connect_timeout = 0;          // seconds; 0: none
    double read_timeout = 0;             // seconds between received bytes; 0: none
    bool discard_body = false;           // stop after the headers; the reply's body stays empty
};

struct Response {
    long status = 0;
    Pairs headers;                            // as received, in order (names as sent)
    std::string body;
    std::map<std::string, std::string> cookies;  // name -> value of every Set-Cookie of the reply

    // The first header of that name (ASCII case-insensitive), or nothing.
    std::optional<std::string> header(std::string_view name) const;
};

// Opens and starts the HTTP library on a thread of its own (on Linux that loads libcurl with its
// TLS and other libraries, and reads their configuration), so that the first request need not
// wait for it.
void start_early();

// Sends one request, follows its redirects and returns the final reply, whatever its status.
// Cookies set along the redirects go back to their host on the later hops.
Response send(const Request& request);

// Encodes a text for a query or form: A-Z a-z 0-9 - . _ ~ kept, space as "+", every other byte
// as upper-case %XX.
std::string form_encode(std::string_view text);
// k1=v1&k2=v2 with both sides form-encoded.
std::string form_encode(const Pairs& pairs);

// Cookies kept the simple way: each under the host name whose reply set it, and sent back only
// to that host name (any port, any path); a later cookie of the same name replaces the earlier.
class CookieJar {
public:
    using Cookies = std::map<std::string, std::string>;

    // Keeps the cookies that a reply from `host` set.
    void keep(const std::string& host, const Cookies& cookies);
    // The cookies for `host`, by name.
    const Cookies& of(const std::string& host) const;
    // The Cookie header line for `host` ("a=1; b=2"), or nothing when it has none.
    std::optional<std::string> header_for(const std::string& host) const;

private:
    std::map<std::string, Cookies> by_host_;
};

// A cookie session: sends the cookies that earlier replies set (as one Cookie header) and keeps
// the ones each reply sets, redirects included.
class Session {
public:
    Response send(Request request);
    const CookieJar& cookies() const { return cookies_; }

private:
    CookieJar cookies_;
};

}  // namespace platform::http
