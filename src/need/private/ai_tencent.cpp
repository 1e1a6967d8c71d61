#include "need/private/ai_tencent.h"

#include "need/private/full_stop_chunks.h"
#include "need/private/space_trim.h"
#include "need/private/service_error.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "platform/settings.h"
#include "text/json.h"
#include "text/utf8.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace need::private_ {
namespace {

constexpr std::size_t kPiece = 1000;
constexpr int kNonceLetters = 12;
constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

void set_param(AiParams& params, const std::string& name, std::string value) {
    for (auto& [key, old] : params) {
        if (key == name) {
            old = std::move(value);
            return;
        }
    }
    params.emplace_back(name, std::move(value));
}

// Percent-encoding of the app key in the signing text: like the form encoding, except that
// "/" stays and a space is %20.
std::string encode_app_key(std::string_view key) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : key) {
        if (std::isalnum(c) || c == '_' || c == '.' || c == '-' || c == '~' || c == '/') {
            out.push_back(static_cast<char>(c));
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// What Python would call false: null, false, zero, and empty texts, arrays and objects.
bool is_empty_value(const nlohmann::json& v) {
    switch (v.type()) {
    case nlohmann::json::value_t::null: return true;
    case nlohmann::json::value_t::boolean: return !v.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return v == 0;
    case nlohmann::json::value_t::number_float: return v.get<double>() == 0.0;
    case nlohmann::json::value_t::string: return v.get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object: return v.empty();
    default: return false;
    }
}

std::string target_text(const nlohmann::json& reply) {
    if (reply.is_object()) {
        const auto data = reply.find("data");
        if (data != reply.end() && data->is_object()) {
            const auto text = data->find("target_text");
            if (text != data->end() && text->is_string()) return text->get<std::string>();
        }
    }
    throw ServiceError("the Tencent AI open platform answered without data.target_text");
}

}  // namespace

AiTencentBase::AiTencentBase(const std::string& appId, const std::string& appKey, AiTimeouts timeouts)
    : _appId(trim_space(appId)), _appKey(trim_space(appKey)), timeouts_(timeouts) {}

std::string AiTencentBase::_getReqSign(AiParams& params) const {
    _proccessParams(params);
    AiParams sorted = params;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::string signing = platform::http::form_encode(sorted) + "&app_key=" + encode_app_key(_appKey);
    std::string sign = platform::crypto::md5_hex(signing);
    std::transform(sign.begin(), sign.end(), sign.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return sign;
}

nlohmann::json AiTencentBase::_doHttpPost(AiParams& params, const std::string& url) const {
    set_param(params, "sign", _getReqSign(params));
    platform::http::Request request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = platform::http::form_encode(params);
    request.connect_timeout = timeouts_.connect;
    request.read_timeout = timeouts_.read;
    try {
        return _proccessResult(platform::http::send(request).body);
    } catch (const platform::http::ConnectTimeout&) {
    } catch (const platform::http::ReadTimeout&) {
    }
    return nlohmann::json{{"ret", "-1000"}, {"msg", "connection or read data timeout"}};
}

nlohmann::json AiTencentBase::_proccessResult(std::string_view content) const {
    if (!text::is_valid_utf8(content)) throw ServiceError("the Tencent AI open platform answered with invalid UTF-8");
    nlohmann::json reply;
    try {
        reply = text::parse_json(content);
    } catch (const nlohmann::json::parse_error& e) {
        throw ServiceError("the Tencent AI open platform answered with a body that is not JSON (at byte " +
                           std::to_string(e.byte) + ")");
    }
    if (is_empty_value(reply)) return nlohmann::json::object();
    return reply;
}

AiParams& AiTencentBase::_proccessParams(AiParams& params) const {
    set_param(params, "app_id", _appId);
    set_param(params, "time_stamp", std::to_string(static_cast<long long>(std::floor(platform::now_seconds()))));
    std::string nonce;
    for (int i = 0; i < kNonceLetters; ++i) {
        nonce += kLetters[static_cast<std::size_t>(platform::random_int(0, static_cast<long long>(kLetters.size()) - 1))];
    }
    set_param(params, "nonce_str", nonce);
    return params;
}

std::string qq_trans(const std::string& content, const std::string& secretId, const std::string& secretKey,
                     double sleep_seconds) {
    const AiTencentBase client(secretId, secretKey);
    return qq_trans(client, content, sleep_seconds);
}

std::string qq_trans(const AiTencentBase& client, const std::string& content, double sleep_seconds) {
    const std::vector<std::string> pieces = split_at_full_stops(content, kPiece, kPiece, true);
    const std::string url = "https://" + platform::settings().tencent_ai_host + "/fcgi-bin/nlp/nlp_texttranslate";
    std::string result;
    for (const std::string& piece : pieces) {
        platform::sleep_seconds(sleep_seconds);
        AiParams params = {{"source", "en"}, {"target", "zh"}, {"text", piece}};
        result += target_text(client._doHttpPost(params, url));
    }
    return result;
}

}  // namespace need::private_
