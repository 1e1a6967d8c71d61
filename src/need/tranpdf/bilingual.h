// The bilingual document: page i of a first document on the left, page i of a second on the right.
#pragma once

#include "platform/console.h"

#include <string>

namespace need::tranpdf {

// Writes to dst_fn one page per page of the PDF at pdfTransFn1: that page on the left and the
// page of the same number of the PDF at pdfTransFn2 on the right, both on the bottom edge, each
// clipped to its own media box, with their links. Prints a progress line per page. Throws on any
// failure (a second document with fewer pages included); dst_fn is then left as it was.
void merge_pages(platform::Console& console, const std::string& pdfTransFn1, const std::string& pdfTransFn2,
                 const std::string& dst_fn);

}  // namespace need::tranpdf
