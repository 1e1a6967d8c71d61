// Cutting a TrueType font down to the glyphs a document uses.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace pdf {

// The font with only the given glyphs (and the glyphs they are built from) kept; every glyph
// keeps its id, so text written with the whole font shows the same with the subset. unicodes
// are kept in its cmap. Throws Error when the font cannot be read or subset.
std::string subset_truetype(std::string_view font, const std::set<int>& glyph_ids, const std::set<char32_t>& unicodes);

// The six capital letters that name a subset ("ABCDEF" in "ABCDEF+Name"): the same for the same
// glyphs of the same font, and different subsets get different tags.
std::string subset_tag(const std::set<int>& glyph_ids, std::string_view font);

}  // namespace pdf
