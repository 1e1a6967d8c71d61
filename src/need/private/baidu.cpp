#include "need/private/baidu.h"

#include "need/private/service_reply.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/settings.h"

namespace need::private_ {

std::string baidu_translate(const std::string& content, const std::string& appid, const std::string& secretKey,
                            double sleep_seconds) {
    platform::sleep_seconds(sleep_seconds);

    const std::string salt = std::to_string(platform::random_int(0, 50));
    // The signature covers the raw text, not its escaped image in the query.
    const std::string sign = platform::crypto::md5_hex(appid + content + salt + secretKey);

    platform::http::Request request;
    request.url = "http://" + platform::settings().baidu_host + "/api/trans/vip/translate";
    request.query = {{"q", content},      {"from", "auto"}, {"to", "zh"},
                     {"appid", appid},    {"salt", salt},   {"sign", sign}};

    // The status says nothing here: the service reports its errors in a body without "trans_result".
    const ServiceReply reply("Baidu");
    const nlohmann::json body = reply.parse(reply.send(request, {appid, secretKey}).body);
    const nlohmann::json& first = reply.first(reply.member(body, "trans_result"), "\"trans_result\"");
    return reply.text(reply.member(first, "dst"), "\"dst\"");
}

}  // namespace need::private_
