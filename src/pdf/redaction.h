// Removing what rectangles of a page show, for good.
#pragma once

#include "pdf/document.h"

#include <vector>

namespace pdf {

// Makes every text object of the page's content begin with an explicit identity text matrix,
// so that a later redaction cannot misplace text (see redaction.cpp). One rewrite of the
// page's content.
void anchor_text(const Page& page);

// Redacts the rectangles (page coordinates) in one pass over the page's content and the form
// XObjects it draws near them: text under any of them is removed, image pixels under them are
// blanked, nothing black is drawn and nothing is painted; the page's text objects are anchored
// as by anchor_text on the way. Throws Error for a rectangle without area (the page is then
// unchanged).
void redact_rects(const Page& page, const std::vector<fz_rect>& rects);

// Paints the rectangle (page coordinates) white over what the page shows.
void paint_white(const Page& page, fz_rect rect);

// One rectangle at once, in a redaction annotation of its own (its Rect): anchor_text, the
// redaction, paint_white.
void redact_rect(const Page& page, fz_rect rect);

}  // namespace pdf
