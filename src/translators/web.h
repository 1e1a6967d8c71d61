// What the web translator clients share: browser-like request headers, status and reply checks,
// and the checks on outside text that goes into a request header.
#pragma once

#include "platform/http.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace translators {

// The headers a browser sends with a request from the page `referer`.
platform::http::Pairs browser_headers(const std::string& referer);

// Throws Error when the reply has an error status (400 and above).
void require_success(const platform::http::Response& reply, std::string_view service);

// The reply body as JSON; throws Error when it is not JSON.
nlohmann::json read_json(const platform::http::Response& reply, std::string_view service);

// The text at `pointer` (e.g. "/data/translateText") of a JSON reply; throws Error when it is
// missing or not a text.
std::string text_at(const nlohmann::json& reply, const char* pointer, std::string_view service);

// Whether a text may stand as a header name: one or more token characters, nothing else.
bool is_header_name(std::string_view name);
// Whether a text may stand as a header value: no control characters but tab.
bool is_header_value(std::string_view value);

}  // namespace translators
