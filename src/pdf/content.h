// Drawing onto an existing page: page coordinates to PDF user space, content appended after
// what the page already shows, and resources added under a free name.
#pragma once

#include "pdf/document.h"

#include <string>
#include <string_view>

namespace pdf {

// The matrix from page coordinates (origin top left, y down) to the page's PDF user space.
fz_matrix page_to_user(const Page& page);

// Appends PDF content operators after the page's content. The old content is put inside
// q ... Q first, so whatever graphics state it leaves behind cannot change the new drawing.
void append_content(const Page& page, std::string_view operators);

// Adds font to the page's font resources and returns the name to use with Tf: `name`, or
// `name` with a number when that name already stands for another font on the page.
std::string add_font_resource(const Page& page, pdf_obj* font, const std::string& name);

// Replaces the data of a stream object of the document with bytes, uncompressed (saving
// compresses it).
void replace_stream(fz_context* ctx, pdf_document* doc, pdf_obj* stream, const std::string& bytes);

// The number as PDF content writes it: at most four decimals, no exponent.
std::string pdf_number(double value);

}  // namespace pdf
