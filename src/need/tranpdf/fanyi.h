// The engine dispatch: hands a text to the translation engine the configuration names.
#pragma once

#include <optional>
#include <string>

namespace need::tranpdf {

// What follows the engine name in place of a translation when the engine fails.
inline constexpr const char* kEngineFailureText =
    "翻译器发生异常,建议更换翻译器：请查看使用说明《change指令如何更换翻译器》。";

// Translates `text` with the engine `translation` ("bing", "google", "alibaba", "qq", "baidu" or
// "deepl", compared exactly), handing on the credentials and the pause in `seconds`. Gives the
// engine name followed by kEngineFailureText when the engine fails in any way (Ctrl+C
// included), and no value for any other name or when "qq" has no service for its credentials.
std::optional<std::string> fanyi(const std::string& text, const std::string& translation = "bing",
                                 const std::string& api_key = "", const std::string& secretKey = "",
                                 double seconds = 0);

}  // namespace need::tranpdf
