// The layout analysis of a document: for every page its text containers in layout order, found
// by grouping characters into text lines, lines into text boxes and boxes into a reading order
// (line overlap 0.5, character margin 2.0, line margin 0.5, word margin 0.1, boxes flow 0.5;
// horizontal text only; text inside forms not analysed).
#pragma once

#include "pdf/document.h"

#include <string>
#include <vector>

namespace layout {

// A text box (or a blank text line) of a page: its box in PDF coordinates (origin bottom left
// of the media box, y up) and its text, every line of it ending with a line break.
struct TextContainer {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    std::string text;
};

// One analysed page: the height of its media box and its text containers in layout order.
// A page that could not be read keeps the reason in `error` and has no containers.
struct LayoutPage {
    double height = 0;
    std::vector<TextContainer> containers;
    std::string error;

    bool failed() const { return !error.empty(); }
};

class FontCache;

// Analyses one page (fonts read once per document through the cache); throws pdf::Error when
// MuPDF cannot read the page.
LayoutPage analyse_page(const pdf::Page& page, FontCache& fonts);

// Analyses every page of a document in page order. A page that cannot be read, or whose
// analysis runs out of memory, becomes a failed layout page; Ctrl+C between pages throws
// platform::Interrupted.
std::vector<LayoutPage> analyse(const pdf::Document& doc);
// The same for the document at path; throws pdf::Error when it cannot be opened.
std::vector<LayoutPage> analyse(const std::string& path);

}  // namespace layout
