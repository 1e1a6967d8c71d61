// The "qq" engine: the Tencent service that the form of the credential id selects.
#pragma once

#include <optional>
#include <string>

namespace need::private_ {

// Translates `content` into Chinese: an id of 16 characters or more goes to Tencent Cloud
// machine translation, one of 6 to 15 to the Tencent AI open platform (blanks at the ends
// count). A shorter id gives no value and sends nothing. Failures are thrown.
std::optional<std::string> qq_translate(const std::string& content, const std::string& secretId = "",
                                        const std::string& secretKey = "", double sleep_seconds = 0.1);

}  // namespace need::private_
