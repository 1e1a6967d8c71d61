// Key-less client of the Tencent web translator: per chunk, a token request for a client GUID
// cookie and two tokens, then a form POST of the text with those tokens. Translates into English.
#pragma once

#include "platform/http.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace need::private_ {

// What `translate` gives instead of a translation when the translate request fails.
inline constexpr std::string_view kTencentWebFailure = "无秘钥版本的腾讯翻译出现了问题，无法翻译，请切换其他翻译器。";

class Tencent {
public:
    // The Cookie header before construction puts the fetched values in place of these samples.
    static constexpr std::string_view sample_fy_guid = "8f3c2a71-5d4e-4b9a-a1c6-0e7f2d9b4c58";
    static constexpr std::string_view sample_qtv = "5e1a9c7b3d2f8064";
    static constexpr std::string_view sample_qtk =
        "JAIH84/kHD7TOWfJQlVfL1UtVJ7IsJuLgmQLgxFNIWBXo9UPJZj2qut7tw5KVwFl9oUBslDsPzsgotimsuaaRvL5SYkQcow2Xvn5"
        "IIdbmR5kORzL5AU235MofHIu0wqt+xhK39dfEj3E4m6VEuQcJBG8";
    // "fy_guid=<guid>; qtv=<qtv>; qtk=<qtk>; " with the samples: 226 characters.
    static std::string cookie_template();

    std::string api_url;            // the translate endpoint
    platform::http::Pairs headers;  // Cookie, Host, Origin, Referer, User-Agent, in this order
    std::string fromlang = "auto";
    std::string tolang = "en";
    std::string sessionUuid;        // milliseconds since the Unix epoch at construction
    std::string fy_guid;
    std::string qtv;
    std::string qtk;

    // Fetches the tokens and puts them into the Cookie header; throws when the token request fails.
    Tencent();
    // The token request: the "fy_guid" cookie the reply sets (if any), and the reply's "qtv" and
    // "qtk" texts; throws when the reply is not JSON or either text is missing.
    std::tuple<std::optional<std::string>, std::string, std::string> get_qtv_qtk() const;
    // The translation of `text`, or kTencentWebFailure when the translate request fails in any way.
    std::string translate(const std::string& text) const;
    // Posts the form `data` with `headers` to `url` and joins the "targetText" of the reply's
    // translate.records; no value on any failure but an interrupt.
    std::optional<std::string> getHtml(const std::string& url, const platform::http::Pairs& headers,
                                       const platform::http::Pairs& data) const;
    // `text` (or the texts joined) trimmed, then without line breaks, tabs, special spaces,
    // "<br>", "&nbsp;", "&quot;", ">>", "展开全部" and finally every blank.
    static std::string get_filter(std::string_view text);
    static std::string get_filter(const std::vector<std::string>& texts);
};

// Translates `content` into English with the web translator, chunk by chunk (cut at full stops,
// at most 1999 characters), a new client and a pause of `sleep_seconds` per chunk. The
// credentials are accepted and ignored. A failing token request fails the whole call.
std::string no_miyao_qq_trans(const std::string& content, const std::string& secretId = "",
                              const std::string& secretKey = "", double sleep_seconds = 0.1);

}  // namespace need::private_
