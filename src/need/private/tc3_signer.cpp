#include "need/private/tc3_signer.h"

#include "platform/crypto.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace need::private_ {
namespace {

constexpr std::string_view kAlgorithm = "TC3-HMAC-SHA256";
constexpr std::string_view kSignedHeaders = "content-type;host;x-tc-action";

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::string utc_date(std::int64_t timestamp) {
    using namespace std::chrono;
    const year_month_day day{floor<days>(sys_seconds{seconds{timestamp}})};
    char out[16];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return out;
}

Tc3Signature tc3_sign(const Tc3Request& request, std::string_view secret_id, std::string_view secret_key) {
    namespace crypto = platform::crypto;
    Tc3Signature out;
    // Header names and values go in lower case; the path is always "/" and a POST has no query.
    out.canonical_request = "POST\n/\n\ncontent-type:" + lower(request.content_type) + "\nhost:" + lower(request.host) +
                            "\nx-tc-action:" + lower(request.action) + "\n\n" + std::string(kSignedHeaders) + "\n" +
                            crypto::sha256_hex(request.payload);

    const std::string date = utc_date(request.timestamp);
    const std::string scope = date + "/" + request.service + "/tc3_request";
    out.string_to_sign = std::string(kAlgorithm) + "\n" + std::to_string(request.timestamp) + "\n" + scope + "\n" +
                         crypto::sha256_hex(out.canonical_request);

    const std::string secret_date = crypto::hmac_sha256("TC3" + std::string(secret_key), date);
    const std::string secret_service = crypto::hmac_sha256(secret_date, request.service);
    const std::string secret_signing = crypto::hmac_sha256(secret_service, "tc3_request");
    out.signature = crypto::to_hex(crypto::hmac_sha256(secret_signing, out.string_to_sign));

    out.authorization = std::string(kAlgorithm) + " Credential=" + std::string(secret_id) + "/" + scope +
                        ", SignedHeaders=" + std::string(kSignedHeaders) + ", Signature=" + out.signature;
    return out;
}

}  // namespace need::private_
