#include "text/json.h"

#include <string>

namespace text {
namespace {

// Where the nesting first goes past the bound, or npos. Brackets inside strings do not count;
// the parser sees strings the same way up to its first error, so nothing deeper can parse.
std::size_t too_deep_at(std::string_view text) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > json_max_depth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string_view::npos;
}

}  // namespace

nlohmann::json parse_json(std::string_view text, bool allow_exceptions) {
    if (const std::size_t at = too_deep_at(text); at != std::string_view::npos) {
        if (!allow_exceptions) return nlohmann::json(nlohmann::json::value_t::discarded);
        throw nlohmann::json::parse_error::create(
            101, at + 1, "syntax error: nested more than " + std::to_string(json_max_depth) + " levels deep",
            nullptr);
    }
    try {
        return nlohmann::json::parse(text, nullptr, allow_exceptions);
    } catch (const nlohmann::json::out_of_range& e) {
        // A number past the range of a double: the reader's only failure that is not a
        // parse_error, and as much a text that cannot be read.
        throw nlohmann::json::parse_error::create(101, 0, e.what(), nullptr);
    }
}

}  // namespace text
