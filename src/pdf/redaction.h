// Removing what a rectangle of a page shows, for good.
#pragma once

#include "pdf/document.h"

namespace pdf {

// Redacts one rectangle (page coordinates) at once: the text under it is removed from the
// page's content, image pixels under it are blanked, nothing black is drawn; then the
// rectangle is painted white. Throws Error for a rectangle without area.
void redact_rect(const Page& page, fz_rect rect);

}  // namespace pdf
