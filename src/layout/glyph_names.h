// Characters from glyph names, the way character codes of simple fonts without a ToUnicode map
// get their text: the Adobe Glyph List, "uniXXXX" and "uXXXX" names, ligature names joined by
// underscores, and the four Latin base encodings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace layout {

// The text of a glyph name, or nothing when the name is not one the list or the naming rules
// know (a suffix after a full stop is ignored).
std::optional<std::string> glyph_text(std::string_view name);

// The glyph names of a base encoding by code ("StandardEncoding", "MacRomanEncoding",
// "WinAnsiEncoding", "PDFDocEncoding"; any other name gives the standard encoding).
const std::array<const char*, 256>& base_encoding(std::string_view name);

}  // namespace layout
