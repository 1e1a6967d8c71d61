// Tencent Cloud machine translation: the TextTranslate action (API 2018-03-21, region
// ap-beijing) over HTTPS, signed with TC3-HMAC-SHA256, and the client that sends a long text
// in chunks of at most 1900 characters.
#pragma once

#include "need/private/service_error.h"

#include <string>

namespace need::private_ {

// The service refused the request: its error code and message (credentials blanked out).
struct TencentCloudError : ServiceError {
    TencentCloudError(std::string code, const std::string& message);
    const std::string& code() const { return code_; }

private:
    std::string code_;
};

// Translates a text of any length into Chinese: chunks cut at full stops, each sent after a
// pause of `sleep_seconds`; the translations joined. The first failing chunk fails the call.
std::string tengxun(const std::string& content, const std::string& secretId = "", const std::string& secretKey = "",
                    double sleep_seconds = 0.1);
// One TextTranslate request for one chunk; returns the service's TargetText.
std::string tengxun_fanyi(const std::string& secretId, const std::string& secretKey, const std::string& SourceText);

}  // namespace need::private_
