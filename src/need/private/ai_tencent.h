// Tencent AI open platform text translation: one signed form POST per piece of at most 1000
// characters. The app key only signs; it is never sent.
#pragma once

#include "platform/http.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace need::private_ {

// Request fields in insertion order; setting an existing name replaces it in its place.
using AiParams = platform::http::Pairs;

// How long the HTTP client waits to connect and between received bytes (0: no limit).
struct AiTimeouts {
    double connect = 0;
    double read = 0;
};

class AiTencentBase {
public:
    std::string _appId;   // trimmed app id, sent as "app_id"
    std::string _appKey;  // trimmed app key, only used to sign

    // Keeps the app id and app key without the white space at their ends.
    AiTencentBase(const std::string& appId, const std::string& appKey, AiTimeouts timeouts = {});
    // Adds the common fields to `params`, then returns its signature: 32 upper-case hex digits.
    std::string _getReqSign(AiParams& params) const;
    // Signs `params` (adding "sign"), posts them to `url` and returns the decoded reply, or the
    // time-out result {"ret": "-1000", "msg": ...} when connecting or reading timed out.
    nlohmann::json _doHttpPost(AiParams& params, const std::string& url) const;
    // Decodes an answer body: UTF-8 JSON; an empty or false value becomes an empty object.
    nlohmann::json _proccessResult(std::string_view content) const;
    // Sets "app_id", a fresh "time_stamp" and a fresh 12-letter "nonce_str"; returns `params`.
    AiParams& _proccessParams(AiParams& params) const;

private:
    AiTimeouts timeouts_;
};

// Translates a text into Chinese, piece by piece (cut at full stops, at most 1000 characters),
// each piece after a pause of `sleep_seconds`. The first failing piece fails the call.
std::string qq_trans(const std::string& content, const std::string& secretId = "", const std::string& secretKey = "",
                     double sleep_seconds = 0.2);
// The same through a client made by the caller.
std::string qq_trans(const AiTencentBase& client, const std::string& content, double sleep_seconds);

}  // namespace need::private_
