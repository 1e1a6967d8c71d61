// Request signing of the Tencent Cloud API 3.0 (TC3-HMAC-SHA256): a canonical request over the
// content type, host and action headers and the body's hash, a string to sign scoped to the
// UTC date and the service, and a signing key derived from the secret key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace need::private_ {

struct Tc3Request {
    std::string service;       // product name in the credential scope, e.g. "tmt"
    std::string host;          // the Host header as sent
    std::string action;        // e.g. "TextTranslate"
    std::string content_type;  // the Content-Type header as sent
    std::string payload;       // the POST body
    std::int64_t timestamp = 0;  // X-TC-Timestamp, seconds since the Unix epoch
};

struct Tc3Signature {
    std::string canonical_request;
    std::string string_to_sign;
    std::string signature;      // lower-case hex
    std::string authorization;  // the Authorization header's value
};

// Signs one POST request with the secret key; the id only goes into the Authorization value.
Tc3Signature tc3_sign(const Tc3Request& request, std::string_view secret_id, std::string_view secret_key);
// "YYYY-MM-DD" of the UTC day that holds a Unix time.
std::string utc_date(std::int64_t timestamp);

}  // namespace need::private_
