// The characters of a page as the layout analysis sees them: every glyph that the page's own
// content shows (text inside the forms it draws is left out), with its box in PDF coordinates
// (origin bottom left of the media box) sized from the font's metrics, and its text.
#pragma once

#include "layout/fonts.h"
#include "pdf/document.h"

#include <string>
#include <vector>

namespace layout {

struct Char {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    std::string text;

    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

struct PageChars {
    double width = 0;   // of the (rotated) media box
    double height = 0;
    std::vector<Char> chars;  // in the order the content shows them
};

// Interprets the page's content; throws pdf::Error when MuPDF cannot.
PageChars read_chars(const pdf::Page& page, FontCache& fonts);

}  // namespace layout
