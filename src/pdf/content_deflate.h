// Compressing the pages' content streams ahead of saving.
#pragma once

#include "pdf/document.h"

namespace pdf {

// Compresses every uncompressed content stream of the document's pages with zlib at the level
// given; saving then writes them as they are. A stream that cannot be compressed here is left
// for saving, which compresses at zlib's default level.
void deflate_page_contents(fz_context* ctx, pdf_document* doc, int level);

}  // namespace pdf
