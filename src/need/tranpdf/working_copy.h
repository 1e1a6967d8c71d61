// The working copy of a job: the chosen pages of the input, each widened on the right.
#pragma once

#include "platform/console.h"

#include <string>

namespace need::tranpdf {

// Writes the pages start_page..end_page (counted from 1, both included; every page unless
// 0 < start_page <= end_page) of the PDF at pdfTransFn1 into a new PDF at dst_fn, each page
// widened on the right by offset points with its content where it was. Prints a progress line
// for every input page. When the page library rejects the input, takes the pages from a copy
// that the PDF engine writes anew (the repair copy, deleted afterwards). Failures are reported
// on the console only: the caller learns of them from the missing working copy.
void copy_pdf(platform::Console& console, const std::string& pdfTransFn1, const std::string& dst_fn,
              int offset = 0, int start_page = 0, int end_page = 0);

// Writes the document at pdfTransFn1 anew through the PDF engine (garbage 4, clean, deflate)
// into dst_fn. Prints the engine's failure message and returns false when that fails; dst_fn is
// then left as it was.
bool pu_pdf(platform::Console& console, const std::string& pdfTransFn1, const std::string& dst_fn);

}  // namespace need::tranpdf
