// Breaking a text into lines of a given width, for Chinese text with Latin words in it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf {

struct TextLine {
    std::u32string text;
    double width = 0;  // sum of the advances of text
};

// Breaks text into lines no wider than width. Line feeds end a line; Chinese characters may
// break anywhere (closing punctuation does not start a line, opening punctuation does not end
// one, where that can be kept); Latin words break at blanks, and a word wider than a line is
// broken between characters; blanks where a line breaks are dropped. advance gives the width
// of one character. No value when a single character is wider than the line.
std::optional<std::vector<TextLine>> break_lines(std::u32string_view text, double width,
                                                 const std::function<double(char32_t)>& advance);

// Whether a line may break before and after the character, as with Chinese characters.
bool breaks_anywhere(char32_t c);

}  // namespace pdf
