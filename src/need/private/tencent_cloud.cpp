#include "need/private/tencent_cloud.h"

#include "need/private/full_stop_chunks.h"
#include "need/private/tc3_signer.h"
#include "platform/clock.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "text/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace need::private_ {
namespace {

constexpr std::size_t kChunk = 1900;
constexpr std::size_t kFallbackCut = 1899;
constexpr const char* kContentType = "application/json; charset=utf-8";

// The text with every occurrence of a non-empty secret replaced, so that a service that echoes
// a credential cannot carry it into a message.
std::string blank_out(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

std::optional<std::string> string_member(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string target_text(const platform::http::Response& reply, const std::string& secretId,
                        const std::string& secretKey) {
    const nlohmann::json json = text::parse_json(reply.body, false);
    if (json.is_discarded()) {
        throw ServiceError("Tencent Cloud answered with HTTP status " + std::to_string(reply.status) +
                           " and a body that is not JSON");
    }
    const nlohmann::json* response = nullptr;
    if (json.is_object() && json.contains("Response") && json["Response"].is_object()) response = &json["Response"];
    if (response && response->contains("Error")) {
        const nlohmann::json& error = (*response)["Error"];
        const std::string code = string_member(error, "Code").value_or("");
        const std::string message = string_member(error, "Message").value_or("");
        throw TencentCloudError(blank_out(blank_out(code, secretId), secretKey),
                                blank_out(blank_out(message, secretId), secretKey));
    }
    if (response) {
        if (auto text = string_member(*response, "TargetText")) return *text;
    }
    throw ServiceError("Tencent Cloud answered with HTTP status " + std::to_string(reply.status) +
                       " but without a TargetText");
}

}  // namespace

TencentCloudError::TencentCloudError(std::string code, const std::string& message)
    : ServiceError("Tencent Cloud refused the request: " + code + ": " + message), code_(std::move(code)) {}

std::string tengxun(const std::string& content, const std::string& secretId, const std::string& secretKey,
                    double sleep_seconds) {
    const std::vector<std::string> chunks = split_at_full_stops(content, kChunk, kFallbackCut, false);
    std::string result;
    for (const std::string& chunk : chunks) {
        platform::sleep_seconds(sleep_seconds);
        result += tengxun_fanyi(secretId, secretKey, chunk);
    }
    return result;
}

std::string tengxun_fanyi(const std::string& secretId, const std::string& secretKey, const std::string& SourceText) {
    const std::string& host = platform::settings().tencent_cloud_host;
    // Member order as the service documents it.
    nlohmann::ordered_json body;
    body["Source"] = "auto";
    body["Target"] = "zh";
    body["ProjectId"] = 0;
    body["SourceText"] = SourceText;

    Tc3Request signing;
    signing.service = "tmt";
    signing.host = host;
    signing.action = "TextTranslate";
    signing.content_type = kContentType;
    signing.payload = body.dump();
    signing.timestamp = static_cast<std::int64_t>(std::floor(platform::now_seconds()));
    const Tc3Signature signature = tc3_sign(signing, secretId, secretKey);

    platform::http::Request request;
    request.method = "POST";
    request.url = "https://" + host + "/";
    request.headers = {
        {"Authorization", signature.authorization},
        {"Content-Type", kContentType},
        {"Host", host},
        {"X-TC-Action", signing.action},
        {"X-TC-Timestamp", std::to_string(signing.timestamp)},
        {"X-TC-Version", "2018-03-21"},
        {"X-TC-Region", "ap-beijing"},
    };
    request.body = signing.payload;
    return target_text(platform::http::send(request), secretId, secretKey);
}

}  // namespace need::private_
