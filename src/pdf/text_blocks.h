// The text blocks of a page as MuPDF's structured text gives them, read the way PyMuPDF's
// "blocks" extraction of the same MuPDF release reads them.
#pragma once

#include "pdf/document.h"

#include <string>
#include <memory>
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

// Collects the text blocks of whatever is run into its device over the page rectangle, for
// reading several things from one run of a page.
class TextBlocksReader {
public:
    TextBlocksReader(fz_context* ctx, fz_rect page_rect);
    ~TextBlocksReader();
    TextBlocksReader(const TextBlocksReader&) = delete;
    TextBlocksReader& operator=(const TextBlocksReader&) = delete;
    fz_device* device() const;
    // The blocks, once the run has ended and the device has been closed.
    std::vector<TextBlock> result() const;

private:
    fz_context* ctx_;
    fz_stext_page* page_ = nullptr;
    fz_device* dev_ = nullptr;
};

}  // namespace pdf
