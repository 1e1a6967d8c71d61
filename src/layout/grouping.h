// The grouping steps of the layout analysis, from a page's characters to its text containers.
#pragma once

#include "layout/chars.h"
#include "layout/geometry.h"
#include "layout/layout.h"

#include <string>
#include <vector>

namespace layout {

// Characters on one line, with a blank put in between words; the text has no line break yet.
struct TextLine {
    Rect box;
    std::string text;
    double last_x1 = std::numeric_limits<double>::infinity();  // right edge of the last char
};

// A text box: the numbers of its lines (top to bottom once ordered) and their common box.
struct TextBox {
    Rect box;
    std::vector<int> lines;
};

// Runs of characters that sit side by side on one line, in content order.
std::vector<TextLine> group_chars(const std::vector<Char>& chars);
// Whether a text is non-empty and made only of white space (as Python's str.isspace).
bool is_blank(const std::string& text);
// Neighbouring lines of similar height and alignment grouped into boxes, in the order of their
// first lines; boxes with no area are left out.
std::vector<TextBox> group_lines(const std::vector<TextLine>& lines, const Rect& page);
// The reading order of the boxes: merges the closest pair first into a tree of groups and reads
// the tree with each group's members ordered left to right and top to bottom (boxes flow 0.5).
// Also orders every box's lines top to bottom. Returns box numbers in layout order.
std::vector<int> order_boxes(std::vector<TextBox>& boxes, const std::vector<TextLine>& lines,
                             const Rect& page);
// The whole analysis of a page's characters.
LayoutPage layout_chars(const PageChars& page);

}  // namespace layout
