// A page's drawings and text blocks read from one run of the page by MuPDF.
#pragma once

#include "pdf/drawings.h"
#include "pdf/text_blocks.h"

#include <vector>

namespace pdf {

struct PageReading {
    std::vector<Path> drawings;
    std::vector<TextBlock> text_blocks;
};

// Both readings at once, equal to drawings(page) and text_blocks(page); throws Error when MuPDF
// cannot run the page.
PageReading read_page(const Page& page);

}  // namespace pdf
