// Reading JSON from outside (the configuration, the corpus server, translation services) with
// a bound on how deeply values nest: printing or walking a value recurses once per level, so a
// file nested a hundred thousand levels deep would otherwise overflow the stack.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace text {

// Deeper than any reply or configuration velmo reads, shallow enough for every recursion over it.
inline constexpr int json_max_depth = 512;

// As nlohmann::json::parse, except that a text nesting arrays and objects deeper than
// json_max_depth, or holding a number too large for a double, is refused like one that is no
// JSON: a json::parse_error, or a discarded value when exceptions are not allowed.
nlohmann::json parse_json(std::string_view text, bool allow_exceptions = true);

}  // namespace text
