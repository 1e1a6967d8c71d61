#include "translators/web.h"

#include "text/json.h"
#include "translators/error.h"

#include <algorithm>

namespace translators {

platform::http::Pairs browser_headers(const std::string& referer) {
    // The services answer script clients differently from browsers.
    return {
        {"User-Agent",
         "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/120.0.0.0 Safari/537.36"},
        {"Accept-Language", "zh-CN,zh;q=0.9,en;q=0.8"},
        {"Referer", referer},
    };
}

void require_success(const platform::http::Response& reply, std::string_view service) {
    if (reply.status >= 400)
        throw Error(std::string(service) + " answered with status " + std::to_string(reply.status));
}

nlohmann::json read_json(const platform::http::Response& reply, std::string_view service) {
    nlohmann::json value = text::parse_json(reply.body, false);
    if (value.is_discarded()) throw Error(std::string(service) + " sent a reply that is not JSON");
    return value;
}

std::string text_at(const nlohmann::json& reply, const char* pointer, std::string_view service) {
    const nlohmann::json::json_pointer at(pointer);
    if (!reply.contains(at) || !reply[at].is_string())
        throw Error(std::string(service) + " sent a reply without " + pointer);
    return reply[at].get<std::string>();
}

bool is_header_name(std::string_view name) {
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.find(c) != std::string_view::npos;
    });
}

bool is_header_value(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7f;
    });
}

}  // namespace translators
