// White space as the credentials and cleaned texts of the clients understand it: every
// character that Unicode counts as white space (no-break and ideographic spaces included).
#pragma once

#include <string>
#include <string_view>

namespace need::private_ {

// Whether a code point is white space.
bool is_space(char32_t c);
// UTF-8 text without the white space at both ends; throws text::DecodeError on invalid UTF-8.
std::string trim_space(std::string_view utf8);

}  // namespace need::private_
