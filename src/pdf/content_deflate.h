// Compressing the pages' content streams ahead of saving, several at once.
#pragma once

#include "pdf/document.h"

namespace pdf {

// Compresses every uncompressed content stream of the document's pages with the zlib call that
// saving makes (so into the same bytes), on a few threads: saving then writes them as they are
// instead of compressing them one after the other. A stream that cannot be compressed here is
// left for saving.
void deflate_page_contents(fz_context* ctx, pdf_document* doc);

}  // namespace pdf
