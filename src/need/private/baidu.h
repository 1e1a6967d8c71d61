// Client of the Baidu general translation API: one signed request per text, into Simplified Chinese.
#pragma once

#include <string>

namespace need::private_ {

// Pauses `sleep_seconds`, then translates `content` with the app id `appid`; `secretKey` only
// signs the request and is never sent. Throws ServiceError when the reply holds no translation.
std::string baidu_translate(const std::string& content, const std::string& appid, const std::string& secretKey,
                            double sleep_seconds = 0.2);

}  // namespace need::private_
