// The content filter that a redaction of rectangles runs over a page: MuPDF's own filter,
// driven here instead of through redaction annotations.
#pragma once

#include "pdf/document.h"

#include <vector>

namespace pdf {

// The areas to redact, as quads in the page's PDF user space, and their bounding rectangles.
struct RedactionAreas {
    std::vector<fz_quad> quads;
    std::vector<fz_rect> rects;
};

// Removes the text under the areas and blanks the image pixels under them, in the page's
// content and in the forms it draws near them; removes the links and free-text annotations
// that touch them. Each text object of the content gets an explicit identity text matrix on
// the way (see redaction.cpp). Plain C calls only: runs inside guarded.
void filter_areas(fz_context* ctx, pdf_page* page, const RedactionAreas& areas);

}  // namespace pdf
