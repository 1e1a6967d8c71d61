#include "need/private/tencent_web.h"

#include "need/private/full_stop_chunks.h"
#include "need/private/space_trim.h"
#include "need/private/service_error.h"
#include "platform/clock.h"
#include "platform/interrupt.h"
#include "platform/settings.h"
#include "text/json.h"

#include <nlohmann/json.hpp>

#include <array>

namespace need::private_ {
namespace {

constexpr std::size_t kChunk = 1999;
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/73.0.3683.86 Safari/537.36";

std::string origin() { return "https://" + platform::settings().tencent_web_host; }

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string Tencent::cookie_template() {
    return "fy_guid=" + std::string(sample_fy_guid) + "; qtv=" + std::string(sample_qtv) +
           "; qtk=" + std::string(sample_qtk) + "; ";
}

Tencent::Tencent()
    : api_url(origin() + "/api/translate"),
      headers{{"Cookie", cookie_template()},
              {"Host", platform::settings().tencent_web_host},
              {"Origin", origin()},
              {"Referer", origin() + "/"},
              {"User-Agent", kUserAgent}},
      sessionUuid(std::to_string(platform::now_millis())) {
    auto [guid, fetched_qtv, fetched_qtk] = get_qtv_qtk();
    if (!guid) throw ServiceError("the Tencent web translator set no fy_guid cookie");
    fy_guid = std::move(*guid);
    qtv = std::move(fetched_qtv);
    qtk = std::move(fetched_qtk);
    std::string& cookie = headers.front().second;
    replace_all(cookie, sample_fy_guid, fy_guid);
    replace_all(cookie, sample_qtv, qtv);
    replace_all(cookie, sample_qtk, qtk);
}

std::tuple<std::optional<std::string>, std::string, std::string> Tencent::get_qtv_qtk() const {
    platform::http::Request request;
    request.method = "POST";
    request.url = origin() + "/api/aaa123";
    request.headers = {{"User-Agent", kUserAgent}};
    const platform::http::Response reply = platform::http::send(request);

    const nlohmann::json json = text::parse_json(reply.body, false);
    if (json.is_discarded()) throw ServiceError("the Tencent web translator's token reply is not JSON");
    const auto token = [&json](const char* name) {
        if (!json.is_object() || !json.contains(name) || !json[name].is_string()) {
            throw ServiceError(std::string("the Tencent web translator's token reply has no text ") + name);
        }
        return json[name].get<std::string>();
    };
    std::optional<std::string> guid;
    if (const auto it = reply.cookies.find("fy_guid"); it != reply.cookies.end()) guid = it->second;
    std::string fetched_qtv = token("qtv");
    return {std::move(guid), std::move(fetched_qtv), token("qtk")};
}

std::string Tencent::translate(const std::string& text) const {
    const platform::http::Pairs form = {
        {"source", fromlang}, {"target", tolang}, {"sourceText", text},
        {"qtv", qtv},         {"qtk", qtk},       {"sessionUuid", sessionUuid},
    };
    try {
        if (auto joined = getHtml(api_url, headers, form)) return *joined;
    } catch (...) {
        // Even Ctrl+C during this request only costs this chunk its translation.
    }
    return std::string(kTencentWebFailure);
}

std::optional<std::string> Tencent::getHtml(const std::string& url, const platform::http::Pairs& headers,
                                            const platform::http::Pairs& data) const {
    try {
        platform::http::Request request;
        request.method = "POST";
        request.url = url;
        request.headers = headers;
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        request.body = platform::http::form_encode(data);
        const nlohmann::json reply = text::parse_json(platform::http::send(request).body);
        const nlohmann::json& records = reply.at("translate").at("records");
        if (!records.is_array()) return std::nullopt;
        std::string joined;
        for (const nlohmann::json& record : records) {
            const nlohmann::json& text = record.at("targetText");
            if (!text.is_string()) return std::nullopt;
            joined += text.get_ref<const std::string&>();
        }
        return joined;
    } catch (const platform::Interrupted&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string Tencent::get_filter(std::string_view text) {
    static constexpr std::array<std::string_view, 15> filter_list = {
        "\r", "\n", "\t", "\u3000", "\u00a0", "\u2002", "<br>", "<br/>",
        "    ", "    ", "&nbsp;", ">>", "&quot;", "展开全部", " ",
    };
    std::string out = trim_space(text);
    for (std::string_view entry : filter_list) replace_all(out, entry, "");
    return out;
}

std::string Tencent::get_filter(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) joined += text;
    return get_filter(joined);
}

std::string no_miyao_qq_trans(const std::string& content, const std::string& /*secretId*/,
                              const std::string& /*secretKey*/, double sleep_seconds) {
    const std::vector<std::string> chunks = split_at_full_stops(content, kChunk, kChunk, false);
    std::string texttranslate;
    for (const std::string& chunk : chunks) {
        platform::sleep_seconds(sleep_seconds);
        const Tencent client;
        texttranslate += client.translate(chunk);
    }
    return texttranslate;
}

}  // namespace need::private_
