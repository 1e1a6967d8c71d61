#include "need/private/qq.h"

#include "need/private/ai_tencent.h"
#include "need/private/tencent_cloud.h"
#include "text/utf8.h"

namespace need::private_ {

std::optional<std::string> qq_translate(const std::string& content, const std::string& secretId,
                                        const std::string& secretKey, double sleep_seconds) {
    const std::size_t id_length = text::length(secretId);
    if (id_length > 15) return tengxun(content, secretId, secretKey, sleep_seconds);
    if (id_length > 5) return qq_trans(content, secretId, secretKey, sleep_seconds);
    return std::nullopt;
}

}  // namespace need::private_
