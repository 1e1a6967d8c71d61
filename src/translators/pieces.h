// Texts that a web translator takes in one request: blank texts and per-request length limits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace translators {

// Whether the text holds nothing but white space.
bool is_blank(const std::string& text);

// Cuts a text into pieces of at most `limit` characters: each cut comes after the last "."
// within the limit, or at the limit when there is none. A text within the limit is one piece.
std::vector<std::string> cut_into_pieces(const std::string& text, std::size_t limit);

}  // namespace translators
