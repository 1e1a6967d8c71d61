// Texts that a web translator takes in one request: blank texts and per-request length limits.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace translators {

// Whether the text holds nothing but white space.
bool is_blank(const std::string& text);

// Cuts a text into pieces of at most `limit` characters: each cut comes after the last "."
// within the limit, or at the limit when there is none. A text within the limit is one piece.
std::vector<std::string> cut_into_pieces(const std::string& text, std::size_t limit);

// Translates a text of any length with one request per piece (`translate_one`), pausing
// `sleep_seconds` after each, and joins the translations. Blank texts and pieces are not sent.
std::string translate_in_pieces(const std::string& text, std::size_t limit, double sleep_seconds,
                                const std::function<std::string(const std::string& piece)>& translate_one);

}  // namespace translators
