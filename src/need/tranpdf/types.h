// Values that pass between the steps of one page: the page's vertical rules and its blocks.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace need::tranpdf {

// The user's term pairs, source term -> target term. Ordered by the source term's bytes, which
// for UTF-8 is the order of code points.
using Corpus = std::map<std::string, std::string>;

// An exactly vertical line of a page's drawings: its x, the y of its upper end and its length,
// in page coordinates (points, origin top left, y down).
struct VerLine {
    double x = 0;
    double top = 0;
    double length = 0;
};

// A rectangle in page coordinates: top left (x0, y0), bottom right (x1, y1).
struct Box {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
};

// One block of a page: where it stands, its text, and its count of distinct dictionary words.
struct PageBlock {
    Box box;
    std::string text;
    int words = 0;
};

// What the analysis of one page gives the page loop.
struct PageAnalysis {
    std::vector<VerLine> ver_lines;
    std::vector<PageBlock> page_blocks;
};

}  // namespace need::tranpdf
