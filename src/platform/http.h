// One HTTP request over libcurl. Certificates are verified (Settings::ca_bundle may name the CA
// file to trust instead of the system's); Ctrl+C aborts a transfer with platform::Interrupted.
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

// Sends one request and returns the reply, whatever its status.
Response send(const Request& request);

// Encodes a text for a query or form: A-Z a-z 0-9 - . _ ~ kept, space as "+", every other byte
// as upper-case %XX.
std::string form_encode(std::string_view text);
// k1=v1&k2=v2 with both sides form-encoded.
std::string form_encode(const Pairs& pairs);

// A cookie session: sends the cookies that earlier replies set (as one Cookie header) and keeps
// the ones each reply sets.
class Session {
public:
    Response send(Request request);
    const std::map<std::string, std::string>& cookies() const { return cookies_; }

private:
    std::map<std::string, std::string> cookies_;
};

}  // namespace platform::http
