// Cutting a TrueType font down to the glyphs a document uses.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace pdf {

struct Subset {
    std::string font;             // the subset font file
    std::map<int, int> glyph_ids;  // each glyph asked for: its id in the whole font -> in the subset
};

// The font with only the given glyphs (and the glyphs they are built from) kept, numbered anew
// from 0 so that the subset holds no room for the glyphs left out. `glyphs` maps each glyph id
// to a character that the font's cmap maps to it, which the subset's cmap keeps and through
// which the new ids are found. Throws Error when the font cannot be read or subset.
Subset subset_truetype(std::string_view font, const std::map<int, char32_t>& glyphs);

// The six capital letters that name a subset ("ABCDEF" in "ABCDEF+Name"): the same for the same
// glyphs of the same font, and different subsets get different tags.
std::string subset_tag(const std::set<int>& glyph_ids, std::string_view font);

}  // namespace pdf
