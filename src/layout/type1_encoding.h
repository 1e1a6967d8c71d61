// The encoding that a Type 1 font program carries itself, for simple fonts without an /Encoding.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace layout {

// The text of each code that the program's clear-text part assigns with "dup code /name put",
// by the glyph name rules of glyph_names.h; names those rules do not know are left out. A
// program that uses the standard encoding by name assigns nothing.
std::map<int, std::string> type1_encoding(std::string_view clear_text);

}  // namespace layout
