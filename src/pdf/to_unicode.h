// ToUnicode CMaps: what text a font's codes copy out as.
#pragma once

#include <map>
#include <string>

namespace pdf {

// A ToUnicode CMap stream's text that maps each code to its character; codes are written with
// code_bytes bytes (2 for glyph ids of a CID font, 1 for a simple font).
std::string to_unicode_cmap(const std::map<int, char32_t>& codes, int code_bytes);

}  // namespace pdf
