// The text blocks of a page as MuPDF's structured text gives them, read the way PyMuPDF's
// "blocks" extraction of the same MuPDF release reads them.
#pragma once

#include "pdf/document.h"

#include <string>
#include <vector>

namespace pdf {

// One block: its rectangle in page coordinates (unrotated page, origin top left, y down), its
// text (every line followed by a line break), its number and its type (0 text, 1 image).
struct TextBlock {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    std::string text;
    int number = 0;
    int type = 0;
};

// The page's blocks in MuPDF's order, white space kept, ligatures expanded, images reported as
// blocks; throws Error when MuPDF cannot run the page.
std::vector<TextBlock> text_blocks(const Page& page);

}  // namespace pdf
