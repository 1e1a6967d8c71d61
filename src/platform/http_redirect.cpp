// send() and Session::send(): one request and the redirects it leads to.
#include "platform/http.h"
#include "platform/http_curl.h"
#include "platform/http_exchange.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace platform::http {
namespace {

constexpr int kMaxRedirects = 30;

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl().url_cleanup(u); }
};
struct CurlText {
    void operator()(char* text) const { curl().free(text); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// The parts of an absolute address that decide where its cookies and credentials may go.
struct Address {
    std::string url;     // the whole address, as it is requested
    std::string scheme;  // lower case
    std::string host;    // lower case
    std::string port;    // the scheme's default port when the address names none
};

std::string part(CURLU* handle, CURLUPart which, unsigned flags = 0) {
    char* raw = nullptr;
    if (curl().url_get(handle, which, &raw, flags) != CURLUE_OK || !raw) {
        throw Error("HTTP request failed: the address cannot be read");
    }
    const std::unique_ptr<char, CurlText> text(raw);
    return text.get();
}

Address read_address(CURLU* handle) {
    Address a;
    a.url = part(handle, CURLUPART_URL);
    a.scheme = ascii_lower(part(handle, CURLUPART_SCHEME));
    a.host = ascii_lower(part(handle, CURLUPART_HOST));
    a.port = part(handle, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    return a;
}

// An address as libcurl reads a request's address (a missing scheme guessed, as it does).
UrlHandle url_handle(const std::string& url) {
    UrlHandle handle(curl().url());
    if (!handle) throw Error("HTTP request could not start");
    if (curl().url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_GUESS_SCHEME) != CURLUE_OK) {
        throw Error("HTTP request failed: the address cannot be read");
    }
    return handle;
}

// The address a Location header leads to from `from`, relative references resolved.
Address resolve(const Address& from, const std::string& location) {
    const UrlHandle handle = url_handle(from.url);
    // Spaces and bytes outside ASCII are escaped the way libcurl escapes them when it follows.
    if (curl().url_set(handle.get(), CURLUPART_URL, location.c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        throw Error("HTTP request failed: a redirect names an address that cannot be read");
    }
    Address to = read_address(handle.get());
    if (to.scheme != "http" && to.scheme != "https") {
        throw Error("HTTP request failed: a redirect leads to a scheme other than HTTP");
    }
    return to;
}

bool is_redirect(const Response& reply) {
    const long s = reply.status;
    return (s == 301 || s == 302 || s == 303 || s == 307 || s == 308) && reply.header("Location");
}

// Whether the caller's credentials stay behind when going from `from` to `to`: another host
// name, scheme or port, except the step from http on port 80 to https on port 443.
bool leaves_origin(const Address& from, const Address& to) {
    if (from.host != to.host) return true;
    if (from.scheme == "http" && from.port == "80" && to.scheme == "https" && to.port == "443") return false;
    return from.scheme != to.scheme || from.port != to.port;
}

void drop_headers(Pairs& headers, std::initializer_list<std::string_view> names) {
    std::erase_if(headers, [&](const auto& header) {
        return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return ascii_iequal(header.first, n); });
    });
}

// Turns `request` into the request for the next hop after `reply` led from `from` to `to`.
void redirect(Request& request, const Response& reply, const Address& from, const Address& to) {
    const long status = reply.status;
    if ((status == 303 || status == 302) && request.method != "HEAD") request.method = "GET";
    if (status == 301 && request.method == "POST") request.method = "GET";
    if (status != 307 && status != 308) {
        drop_headers(request.headers, {"Content-Length", "Content-Type", "Transfer-Encoding"});
        request.body.reset();
    }
    if (leaves_origin(from, to)) drop_headers(request.headers, {"Authorization", "Cookie", "Host"});
    request.url = to.url;
    request.query.clear();
}

Response follow(Request request, CookieJar& jar) {
    Address here = read_address(url_handle(full_url(request)).get());
    for (int redirects = 0;; ++redirects) {
        Request hop = request;
        if (auto cookies = jar.header_for(here.host)) hop.headers.emplace_back("Cookie", std::move(*cookies));
        Response reply = exchange(hop);
        jar.keep(here.host, reply.cookies);
        if (!is_redirect(reply)) return reply;
        if (redirects == kMaxRedirects) throw Error("HTTP request failed: more than 30 redirects");
        const Address next = resolve(here, *reply.header("Location"));
        redirect(request, reply, here, next);
        here = next;
    }
}

}  // namespace

Response send(const Request& request) {
    // Like a one-off session: cookies set along the redirects of this request, and no others.
    CookieJar jar;
    return follow(request, jar);
}

Response Session::send(Request request) { return follow(std::move(request), cookies_); }

}  // namespace platform::http
